/*
 * Turns the server's JSON replies and stream messages into the wallet's records, and submit
 * replies into results to show. Member access goes through helpers that read a missing or mistyped
 * member as an empty object or text, so a malformed message never stops a reader. The ledger
 * readers set wellFormed instead, by checking each member's type. Submission results carry code 1
 * for any failure or unknown outcome, and 0 only for an applied transaction.
 */
#include "wallet/ServerMessages.h"

#include "wallet/JsonRead.h"
#include "wallet/MessageText.h"

#include <QJsonArray>
#include <QJsonValue>

#include <optional>
#include <utility>

namespace {

QString const success = QStringLiteral("tesSUCCESS");
QString const transactionError = QStringLiteral("Transaction error");
QString const committingFailure = QStringLiteral("Failure while committing transaction to the KOX network: ");

// A missing member, or one of another type, gives an empty object, so nested reads simply come out
// empty.
QJsonObject objectOf(QJsonObject const& object, char const* key)
{
    return object.value(QLatin1String(key)).toObject();
}

// Likewise, a missing or non-string member gives an empty text.
QString textOf(QJsonObject const& object, char const* key)
{
    return object.value(QLatin1String(key)).toString();
}

// The first non-empty text among the members.
QString firstText(std::initializer_list<std::pair<QJsonObject const*, char const*>> members)
{
    // The list's order is the priority; when every text is empty, the answer is empty.
    for (auto const& [object, key] : members) {
        QString const text = textOf(*object, key);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

// Stops at the first key whose value fails the check; an empty key list passes.
bool everyMember(QJsonObject const& object, std::initializer_list<char const*> keys, bool (*reads)(QJsonValue const&))
{
    for (char const* key : keys)
        if (!reads(object.value(QLatin1String(key))))
            return false;
    return true;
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
    std::optional<std::vector<QByteArray>> texts;
    // The raw texts are sought only when there is both a text and an array to pair them with.
    if (!text.isEmpty() && !transactions.isEmpty())
        texts = accountTxTransactionTexts(text);
    // Texts are matched to entries by index, so a count that differs from the array's drops them
    // all, and every row gets an empty text.
    if (texts && texts->size() != static_cast<std::size_t>(transactions.size()))
        texts.reset();
    history.rows.reserve(static_cast<std::size_t>(transactions.size()));
    for (int index = 0; index < transactions.size(); ++index) {
        QJsonObject const entry = transactions.at(index).toObject();
        // Unvalidated or unsuccessful entries are skipped, but the index still advances, which
        // keeps the pairing with the texts.
        if (!entry.value(QLatin1String("validated")).toBool()
            || textOf(objectOf(entry, "meta"), "TransactionResult") != success)
            continue;
        QJsonObject const tx = objectOf(entry, "tx");
        // The third value is true when the account is not the destination, so a payment it
        // received gives false.
        history.rows.emplace_back(int32Of(tx.value(QLatin1String("date"))), dropsOf(tx.value(QLatin1String("Amount"))),
                                  textOf(tx, "Destination") != history.account, tx,
                                  texts ? std::move((*texts)[static_cast<std::size_t>(index)]) : QByteArray());
    }
    return history;
}

LedgerFigures readSubscribed(QJsonObject const& reply)
{
    QJsonObject const result = objectOf(reply, "result");
    LedgerFigures figures{int64Of(result.value(QLatin1String("fee_base"))), int64Of(result.value(QLatin1String("fee_ref"))),
                          int64Of(result.value(QLatin1String("ledger_index"))),
                          int64Of(result.value(QLatin1String("reserve_base")))};
    // The figures are filled even when a member fails its check; only wellFormed tells the caller
    // so.
    figures.wellFormed = everyMember(result, {"fee_base", "fee_ref", "ledger_index", "reserve_base"}, absentOrInt64);
    return figures;
}

ClosedLedger readLedgerClosed(QJsonObject const& message)
{
    ClosedLedger ledger{int64Of(message.value(QLatin1String("ledger_index"))),
                        int64Of(message.value(QLatin1String("fee_base"))),
                        int64Of(message.value(QLatin1String("fee_ref"))),
                        int64Of(message.value(QLatin1String("reserve_base"))),
                        textOf(message, "ledger_hash"),
                        int64Of(message.value(QLatin1String("ledger_time"))),
                        int32Of(message.value(QLatin1String("txn_count")))};
    // The five numeric members are checked by absentOrInt64; txn_count and ledger_hash get checks
    // of their own type.
    ledger.wellFormed = everyMember(message, {"ledger_index", "fee_base", "fee_ref", "reserve_base", "ledger_time"}, absentOrInt64)
                        && absentOrInt32(message.value(QLatin1String("txn_count")))
                        && absentOrString(message.value(QLatin1String("ledger_hash")));
    return ledger;
}

TransactionNews readTransaction(QJsonObject const& message, QByteArray const& text)
{
    TransactionNews news;
    // A missing engine_result counts as a failure.
    news.succeeded = message.value(QLatin1String("engine_result")).toString() == success;
    news.ledgerIndex = int64Of(message.value(QLatin1String("ledger_index")));
    QJsonObject const tx = objectOf(message, "transaction");
    // An Amount given as an object is not native drops, so such a payment is not native.
    news.nativePayment = textOf(tx, "TransactionType") == QLatin1String("Payment")
                         && !tx.value(QLatin1String("Amount")).isObject();
    // A failed or non-native transaction keeps only succeeded, ledgerIndex and nativePayment.
    if (!news.succeeded || !news.nativePayment)
        return news;

    for (QJsonValue const element : objectOf(message, "meta").value(QLatin1String("AffectedNodes")).toArray()) {
        QJsonObject const node = element.toObject();
        bool const created = node.value(QLatin1String("CreatedNode")).isObject();
        // A node without CreatedNode is read as ModifiedNode, so a DeletedNode yields no
        // LedgerEntryType and is skipped.
        QJsonObject const entry = objectOf(node, created ? "CreatedNode" : "ModifiedNode");
        if (textOf(entry, "LedgerEntryType") != QLatin1String("AccountRoot"))
            continue;
        // Created roots hold their values in NewFields, modified ones in FinalFields, the state
        // after the transaction.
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

// Each of these leaves the payment's fate open, so it sends the user to the history as a warning.
OperationResult const submissionCutOff{
    QStringLiteral("The connection was lost before the network answered. The history shows whether the payment was applied."),
    transactionError, 1};
OperationResult const submissionUnanswered{
    QStringLiteral("The network did not answer. The history shows whether the payment was applied."), transactionError, 1};
OperationResult const submitReplyUnreadable{
    QStringLiteral("The network's answer could not be read. The history shows whether the payment was applied."),
    transactionError, 1};

OperationResult submitOutcome(QJsonObject const& reply)
{
    // A reply that names no result says nothing of the payment: reading it as a failure could
    // report an applied payment as refused.
    QJsonValue const resultValue = reply.value(QLatin1String("result"));
    if (!resultValue.isObject())
        return submitReplyUnreadable;
    QJsonObject const result = resultValue.toObject();
    bool const failed = textOf(result, "status") == QLatin1String("error");
    // An error status decides first; any other reply must carry engine_result as a text, or
    // nothing is known.
    if (!failed && !result.value(QLatin1String("engine_result")).isString())
        return submitReplyUnreadable;
    if (failed)
        return {committingFailure + firstText({{&result, "error_message"}, {&reply, "error_message"}, {&result, "error"}}),
                transactionError, 1};
    if (textOf(result, "engine_result") != success)
        return {QStringLiteral("Error while processing transaction by the KOX network: ") + textOf(result, "engine_result_message"),
                transactionError, 1};
    // Only tesSUCCESS gives code 0, an information box.
    return {textOf(result, "engine_result_message"), QStringLiteral("Transaction applied"), 0};
}

OperationResult submitErrorOutcome(QJsonObject const& reply)
{
    // Only the reply's top level is read, error_message before error.
    return {committingFailure + firstText({{&reply, "error_message"}, {&reply, "error"}}), transactionError, 1};
}
