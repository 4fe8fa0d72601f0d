// Server messages of any text through the code the window runs for each: the match against the
// pending requests, then the reader of the reply or stream message it is routed to. With four
// requests pending, one of each kind, every route is within reach. The history rows made from
// the message's own text show what rows made from the parsed objects show.

#include "support/FuzzCheck.h"

#include "wallet/core/JsonText.h"
#include "wallet/core/MessageText.h"
#include "wallet/core/ServerConnection.h"
#include "wallet/core/ServerMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// The diagnostics of messages that go nowhere would drown the fuzzer's own output.
void dropMessages(QtMsgType, QMessageLogContext const&, QString const&) {}

bool shown(OperationResult const& result)
{
    return result.severity >= OperationResult::Severity::nothing && result.severity <= OperationResult::Severity::critical;
}

// Every text of a row can be made, and the row kept from the message's text shows what the row
// made from the parsed object shows. A row that kept its transaction whole opens on the very
// object the message held; the two texts may differ in length, so one row may keep it whole
// where the other does not.
void checkRows(HistoryRow const& kept, HistoryRow const& parsed, QJsonObject const& transaction)
{
    FUZZ_CHECK(kept.text(HistoryRow::Hash) == kept.hash());
    FUZZ_CHECK(!kept.text(HistoryRow::Date).isEmpty() && !kept.text(HistoryRow::Amount).isEmpty());
    for (int column = 0; column < HistoryRow::Json; ++column)
        FUZZ_CHECK(kept.text(column) == parsed.text(column));
    QString const indented = QString::fromUtf8(QJsonDocument(transaction).toJson(QJsonDocument::Indented));
    // Qt orders names that hold a zero character by a comparison that stops at it in one parse
    // and not in another: the same members may then come in another order.
    if (indented.contains(QLatin1String("\\u0000")))
        return;
    for (HistoryRow const* row : {&kept, &parsed})
        FUZZ_CHECK(!row->keptWhole() || row->text(HistoryRow::Json) == indented);
    if (kept.keptWhole() == parsed.keptWhole())
        FUZZ_CHECK(kept.text(HistoryRow::Json) == parsed.text(HistoryRow::Json));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static ServerConnection* const connection = [] {
        qInstallMessageHandler(dropMessages);
        return new ServerConnection;
    }();
    connection->pendingRequests = {{1, {RequestKind::AccountInfo, QString()}},
                                   {2, {RequestKind::AccountTx, QString()}},
                                   {3, {RequestKind::Submit, QString()}},
                                   {4, {RequestKind::Subscribe, QString()}}};

    QString const text = QString::fromUtf8(reinterpret_cast<char const*>(data), static_cast<int>(size));
    QByteArray const utf8 = text.toUtf8();
    QJsonObject const message = readJsonObject(utf8).value_or(QJsonObject());
    // Any text at all is walked safely; one Qt parsed is cut where Qt found the transactions.
    (void)streamTransactionText(QByteArray(reinterpret_cast<char const*>(data), static_cast<int>(size)));
    if (auto const texts = accountTxTransactionTexts(utf8); texts && !message.isEmpty()) {
        QJsonArray const transactions = message.value("result").toObject().value("transactions").toArray();
        FUZZ_CHECK(texts->size() == static_cast<std::size_t>(transactions.size()));
        for (std::size_t index = 0; index < texts->size(); ++index)
            if (!(*texts)[index].isEmpty())
                FUZZ_CHECK(readJsonObject((*texts)[index])
                           == transactions.at(static_cast<int>(index)).toObject().value("tx").toObject());
    }
    std::size_t const pendingBefore = connection->pendingRequests.size();
    MessageRoute const route = connection->route(message, text);
    FUZZ_CHECK(connection->pendingRequests.size() + (route.action == MessageRoute::Reply ? 1 : 0) <= pendingBefore);
    switch (route.action) {
    case MessageRoute::Reply:
        switch (route.kind) {
        case RequestKind::AccountInfo:
            (void)readAccountInfo(message);
            break;
        case RequestKind::AccountTx: {
            std::vector<HistoryRow> const kept = readAccountTx(message, utf8).rows;
            std::vector<HistoryRow> const parsed = readAccountTx(message).rows;
            // The transactions of the rows: those of validated, successful entries.
            std::vector<QJsonObject> shown;
            for (QJsonValue const entry : message.value("result").toObject().value("transactions").toArray())
                if (entry.toObject().value("validated").toBool()
                    && entry.toObject().value("meta").toObject().value("TransactionResult").toString() == "tesSUCCESS")
                    shown.push_back(entry.toObject().value("tx").toObject());
            FUZZ_CHECK(kept.size() == shown.size() && parsed.size() == shown.size());
            for (std::size_t index = 0; index < shown.size(); ++index)
                checkRows(kept[index], parsed[index], shown[index]);
            break;
        }
        case RequestKind::Submit:
            FUZZ_CHECK(shown(submitOutcome(message)));
            break;
        case RequestKind::Subscribe: {
            // No fee a payment cannot carry is taken.
            std::optional<qint64> const feeRef = readSubscribed(message).feeRef;
            FUZZ_CHECK(!feeRef || *feeRef >= lowestReferenceFee);
            break;
        }
        }
        break;
    case MessageRoute::SubmitError:
        FUZZ_CHECK(shown(submitErrorOutcome(message)));
        break;
    case MessageRoute::LedgerClosed: {
        std::optional<qint64> const feeRef = readLedgerClosed(message).feeRef;
        FUZZ_CHECK(!feeRef || *feeRef >= lowestReferenceFee);
        break;
    }
    case MessageRoute::Transaction: {
        TransactionNews const news = readTransaction(message, utf8);
        checkRows(HistoryRow(news.date, news.amount, true, news.transaction, news.transactionText),
                  HistoryRow(news.date, news.amount, true, news.transaction), news.transaction);
        break;
    }
    case MessageRoute::Nothing:
        break;
    }
    return 0;
}
