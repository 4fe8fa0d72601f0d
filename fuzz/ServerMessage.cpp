// Server messages of any text through the code the window runs for each: the match against the
// pending requests, then the reader of the reply or stream message it is routed to. With four
// requests pending, one of each kind, every route is within reach.

#include "support/FuzzCheck.h"

#include "wallet/ServerConnection.h"
#include "wallet/ServerMessages.h"

#include <QJsonDocument>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

// The diagnostics of messages that go nowhere would drown the fuzzer's own output.
void dropMessages(QtMsgType, QMessageLogContext const&, QString const&) {}

bool shown(OperationResult const& result)
{
    return result.code >= -1 && result.code <= 2;
}

// Every text of a row can be made, and its JSON reads back as the transaction's object.
void checkRow(HistoryRow const& row)
{
    FUZZ_CHECK(row.text(HistoryRow::Hash) == row.hash());
    FUZZ_CHECK(!row.text(HistoryRow::Date).isEmpty() && !row.text(HistoryRow::Amount).isEmpty());
    FUZZ_CHECK(QJsonDocument::fromJson(row.text(HistoryRow::Json).toUtf8()).isObject());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static ServerConnection* const connection = [] {
        qInstallMessageHandler(dropMessages);
        return new ServerConnection;
    }();
    connection->pendingRequests = {{1, RequestKind::AccountInfo},
                                   {2, RequestKind::AccountTx},
                                   {3, RequestKind::Submit},
                                   {4, RequestKind::Subscribe}};

    QString const text = QString::fromUtf8(reinterpret_cast<char const*>(data), static_cast<int>(size));
    QJsonObject const message = QJsonDocument::fromJson(text.toUtf8()).object();
    std::size_t const pendingBefore = connection->pendingRequests.size();
    MessageRoute const route = connection->route(message, text);
    FUZZ_CHECK(connection->pendingRequests.size() + (route.action == MessageRoute::Reply ? 1 : 0) <= pendingBefore);
    switch (route.action) {
    case MessageRoute::Reply:
        switch (route.kind) {
        case RequestKind::AccountInfo:
            (void)readAccountInfo(message);
            break;
        case RequestKind::AccountTx:
            for (HistoryRow const& row : readAccountTx(message).rows)
                checkRow(row);
            break;
        case RequestKind::Submit:
            FUZZ_CHECK(shown(submitOutcome(message)));
            break;
        case RequestKind::Subscribe:
            (void)readSubscribed(message);
            break;
        }
        break;
    case MessageRoute::SubmitError:
        FUZZ_CHECK(shown(submitErrorOutcome(message)));
        break;
    case MessageRoute::LedgerClosed:
        (void)readLedgerClosed(message);
        break;
    case MessageRoute::Transaction: {
        TransactionNews const news = readTransaction(message);
        checkRow(HistoryRow(news.date, news.amount, true, news.transaction));
        break;
    }
    case MessageRoute::Nothing:
        break;
    }
    return 0;
}
