/*
 * Turns server replies and stream messages, already parsed as JSON, into the plain values declared
 * in the header, and turns submit replies into the message boxes the user sees. Lookups go through
 * objectOf and textOf, which read a missing or mistyped member as empty, so a chain of lookups
 * yields empty fields instead of failing. Ledger figures go through FigureReader, which also notes
 * whether each member that is present has the expected type. With the raw reply text, account_tx
 * and transaction readers also keep each transaction's own text.
 */
#include "wallet/core/ServerMessages.h"

#include "wallet/core/JsonRead.h"
#include "wallet/core/LogExcerpt.h"
#include "wallet/core/MessageText.h"

#include <QJsonArray>
#include <QJsonValue>

#include <optional>
#include <utility>

namespace {

// The engine result of an applied transaction; history rows, stream news and submit outcomes are
// all compared against it.
QString const success = QStringLiteral("tesSUCCESS");
QString const transactionError = QStringLiteral("Transaction error");
QString const committingFailure = QStringLiteral("Failure while committing transaction to the KOX network: ");

// What went wrong with a payment, or may have: the user is told, nothing else stops.
OperationResult transactionWarning(QString const& text)
{
    return {text, transactionError, OperationResult::Severity::warning};
}

// A server's words as a box shows them. No real message runs beyond a few lines, and a box of
// megabytes would stall the window while it lays the text out.
QString boxText(QString const& serverText)
{
    return shortenedText(serverText, longestShownServerText);
}

// A missing member, or one that is not an object, reads as an empty object, so nested lookups such
// as the one in readAccountInfo never fail.
QJsonObject objectOf(QJsonObject const& object, char const* key)
{
    return object.value(QLatin1String(key)).toObject();
}

// A member that is not a string reads as empty.
QString textOf(QJsonObject const& object, char const* key)
{
    return object.value(QLatin1String(key)).toString();
}

// The first non-empty text among the members.
QString firstText(std::initializer_list<std::pair<QJsonObject const*, char const*>> members)
{
    // Earlier pairs win: in submitOutcome the result's error_message is taken before the reply's,
    // and both before the bare error code. When all are empty, the answer is an empty string.
    for (auto const& [object, key] : members) {
        QString const text = textOf(*object, key);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

// Reads figures of a ledger, each member looked up once, and notes whether every member that is
// there reads as what it is meant to be.
class FigureReader {
public:
    // Keeps a reference, so the object must outlive the reader.
    explicit FigureReader(QJsonObject const& object) : object_(object) {}

    qint64 int64(char const* key) { return int64Of(checked(key, absentOrInt64)); }
    std::int32_t int32(char const* key) { return int32Of(checked(key, absentOrInt32)); }
    QString text(char const* key) { return checked(key, absentOrString).toString(); }
    bool wellFormed() const { return wellFormed_; }

private:
    // Once a member fails its check, wellFormed_ stays false. The value is returned either way, so
    // the caller still reads it through int64Of, int32Of or toString.
    QJsonValue checked(char const* key, bool (*expected)(QJsonValue const&))
    {
        QJsonValue value = object_.value(QLatin1String(key));
        wellFormed_ = wellFormed_ && expected(value);
        return value;
    }

    QJsonObject const& object_;
    bool wellFormed_ = true;
};

// The fee is kept when it is at least lowestReferenceFee. For example, a fee_ref of 10 gives 10,
// while 0 or -5 gives nothing.
std::optional<qint64> payableFee(qint64 drops)
{
    if (drops < lowestReferenceFee)
        return std::nullopt;
    return drops;
}

} // namespace

AccountState readAccountInfo(QJsonObject const& reply)
{
    QJsonObject const data = objectOf(objectOf(reply, "result"), "account_data");
    return {textOf(data, "Account"), int32Of(data.value(QLatin1String("Sequence"))), dropsOf(data.value(QLatin1String("Balance")))};
}

AccountHistory readAccountTx(QJsonObject const& reply, QByteArray const& text)
{
    QJsonObject const result = objectOf(reply, "result");
    AccountHistory history{textOf(result, "account"), {}};
    QJsonArray const transactions = result.value(QLatin1String("transactions")).toArray();
    // The text is split only when there is text and at least one transaction to match it to.
    std::optional<std::vector<QByteArray>> texts;
    if (!text.isEmpty() && !transactions.isEmpty())
        texts = accountTxTransactionTexts(text);
    // The texts are matched to entries by position. If the counts differ, no text can be trusted
    // to match its entry: with 3 entries and 2 texts, every row gets an empty text.
    if (texts && texts->size() != static_cast<std::size_t>(transactions.size()))
        texts.reset();
    history.rows.reserve(static_cast<std::size_t>(transactions.size()));
    // The index follows array positions, not rows, so skipped entries keep later texts aligned
    // with their own transactions.
    for (int index = 0; index < transactions.size(); ++index) {
        QJsonObject const entry = transactions.at(index).toObject();
        if (!entry.value(QLatin1String("validated")).toBool()
            || textOf(objectOf(entry, "meta"), "TransactionResult") != success)
            continue;
        QJsonObject const tx = objectOf(entry, "tx");
        // The third argument is true when the destination is not the history's own account.
        history.rows.emplace_back(int32Of(tx.value(QLatin1String("date"))), dropsOf(tx.value(QLatin1String("Amount"))),
                                  textOf(tx, "Destination") != history.account, tx,
                                  texts ? std::move((*texts)[static_cast<std::size_t>(index)]) : QByteArray());
    }
    return history;
}

LedgerFigures readSubscribed(QJsonObject const& reply)
{
    QJsonObject const result = objectOf(reply, "result");
    FigureReader read(result);
    // Braced initialisation evaluates its elements left to right, so all four reads finish before
    // wellFormed is taken below.
    LedgerFigures figures{read.int64("fee_base"), payableFee(read.int64("fee_ref")), read.int64("ledger_index"),
                          read.int64("reserve_base")};
    figures.wellFormed = read.wellFormed();
    return figures;
}

ClosedLedger readLedgerClosed(QJsonObject const& message)
{
    FigureReader read(message);
    ClosedLedger ledger{read.int64("ledger_index"), read.int64("fee_base"),   payableFee(read.int64("fee_ref")),
                        read.int64("reserve_base"), read.text("ledger_hash"), read.int64("ledger_time"),
                        read.int32("txn_count")};
    // The window keeps the hash until the next ledger and shows no more of it than this: a hash
    // of megabytes is kept by what is shown.
    ledger.ledgerHash = shortenedText(ledger.ledgerHash, longestShownServerText);
    ledger.wellFormed = read.wellFormed();
    return ledger;
}

TransactionNews readTransaction(QJsonObject const& message, QByteArray const& text)
{
    TransactionNews news;
    // Only tesSUCCESS counts as success; any other engine result, or none, is false.
    news.succeeded = message.value(QLatin1String("engine_result")).toString() == success;
    news.ledgerIndex = int64Of(message.value(QLatin1String("ledger_index")));
    QJsonObject const tx = objectOf(message, "transaction");
    // An object Amount is an issued currency, while a native amount is not an object, so only the
    // latter counts.
    news.nativePayment = textOf(tx, "TransactionType") == QLatin1String("Payment")
                         && !tx.value(QLatin1String("Amount")).isObject();
    // For a failed or non-native transaction, only succeeded, ledgerIndex and nativePayment are
    // filled in; the rest keeps its defaults.
    if (!news.succeeded || !news.nativePayment)
        return news;

    for (QJsonValue const element : objectOf(message, "meta").value(QLatin1String("AffectedNodes")).toArray()) {
        QJsonObject const node = element.toObject();
        // A created node carries NewFields and a modified one FinalFields. Any other node reads as
        // an empty entry, whose empty type fails the AccountRoot test and is skipped.
        bool const created = node.value(QLatin1String("CreatedNode")).isObject();
        QJsonObject const entry = objectOf(node, created ? "CreatedNode" : "ModifiedNode");
        if (textOf(entry, "LedgerEntryType") != QLatin1String("AccountRoot"))
            continue;
        QJsonObject const fields = objectOf(entry, created ? "NewFields" : "FinalFields");
        news.accountRoots.push_back({textOf(fields, "Account"), dropsOf(fields.value(QLatin1String("Balance"))),
                                     int32Of(fields.value(QLatin1String("Sequence")))});
    }
    news.account = textOf(tx, "Account");
    news.destination = textOf(tx, "Destination");
    news.hash = textOf(tx, "hash");
    news.date = int32Of(tx.value(QLatin1String("date")));
    news.transactionType = textOf(tx, "TransactionType");
    news.amount = dropsOf(tx.value(QLatin1String("Amount")));
    news.transaction = tx;
    if (!text.isEmpty())
        news.transactionText = streamTransactionText(text);
    return news;
}

OperationResult const submissionCutOff = transactionWarning(
    QStringLiteral("The connection was lost before the network answered. The history shows whether the payment was applied."));
OperationResult const submissionUnanswered =
    transactionWarning(QStringLiteral("The network did not answer. The history shows whether the payment was applied."));
OperationResult const submitReplyUnreadable = transactionWarning(
    QStringLiteral("The network's answer could not be read. The history shows whether the payment was applied."));

OperationResult submitOutcome(QJsonObject const& reply)
{
    // A reply that names no result says nothing of the payment: reading it as a failure could
    // report an applied payment as refused.
    QJsonValue const resultValue = reply.value(QLatin1String("result"));
    // A reply without a result object says nothing of the payment.
    if (!resultValue.isObject())
        return submitReplyUnreadable;
    QJsonObject const result = resultValue.toObject();
    bool const failed = textOf(result, "status") == QLatin1String("error");
    // A reply that is not an error but carries no engine_result string is unreadable, not a
    // failure.
    if (!failed && !result.value(QLatin1String("engine_result")).isString())
        return submitReplyUnreadable;
    if (failed)
        return transactionWarning(committingFailure +
                                  boxText(firstText({{&result, "error_message"}, {&reply, "error_message"}, {&result, "error"}})));
    // The engine gave a result other than tesSUCCESS, so the server's explanation is shown, cut by
    // boxText.
    if (textOf(result, "engine_result") != success)
        return transactionWarning(QStringLiteral("Error while processing transaction by the KOX network: ") +
                                  boxText(textOf(result, "engine_result_message")));
    return {boxText(textOf(result, "engine_result_message")), QStringLiteral("Transaction applied"),
            OperationResult::Severity::information};
}

// Error replies are read only at their top level, first error_message and then the error code.
OperationResult submitErrorOutcome(QJsonObject const& reply)
{
    return transactionWarning(committingFailure + boxText(firstText({{&reply, "error_message"}, {&reply, "error"}})));
}
