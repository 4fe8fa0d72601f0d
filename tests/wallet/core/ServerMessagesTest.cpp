/*
 * Tests the readers that turn server JSON into wallet values: the number helpers int64Of, int32Of
 * and dropsOf, and the readers for account info, account history, subscription, closed-ledger,
 * transaction-stream and submit replies. Each test parses literal JSON with parsed(), passes it to
 * one reader and compares the fields it returns. Members that are missing, of the wrong type or
 * out of range read as zero, empty or nullopt. For ledger figures they also clear wellFormed. Long
 * server texts are cut to longestShownServerText characters followed by "...".
 */
#include "wallet/core/JsonRead.h"
#include "wallet/core/ServerMessages.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Severity = OperationResult::Severity;

// A parse error is recorded as a non-fatal failure that names the text. Qt then yields an empty
// object, so the test goes on and fails on its values.
QJsonObject parsed(char const* text)
{
    QJsonParseError error;
    QJsonObject const object = QJsonDocument::fromJson(text, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return object;
}

QString indented(char const* text)
{
    // Writes the JSON back out in Qt's indented form, which is the form a history row is expected
    // to show the raw transaction in.
    return QString::fromUtf8(QJsonDocument(parsed(text)).toJson(QJsonDocument::Indented));
}

// The texts of each row, column by column.
std::vector<QStringList> rowTexts(std::vector<HistoryRow> const& rows)
{
    std::vector<QStringList> texts;
    for (HistoryRow const& row : rows) {
        QStringList columns;
        // Going up to HistoryRow::columnCount compares every column, including the last one, which
        // holds the raw JSON.
        for (int column = 0; column < HistoryRow::columnCount; ++column)
            columns << row.text(column);
        texts.push_back(columns);
    }
    return texts;
}

} // namespace

TEST(JsonRead, NumbersAreCutTowardZeroAndWhatDoesNotFitIsZero)
{
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        QJsonValue value;
        qint64 asInt64;
        std::int32_t asInt32;
    };
    // Fractions are cut toward zero. int32 takes exactly the range from -2147483648 to 2147483647,
    // so 2147483648 is 0 there but still fits in int64. 9223372036854774784 is the largest double
    // below 2^63, and 2^63 itself does not fit. Its negative is exactly the qint64 minimum.
    // Non-numbers, infinities and NaN all read as 0.
    Case const cases[] = {
        {12.0, 12, 12},
        {12.9, 12, 12},
        {-12.9, -12, -12},
        {2147483647.0, 2147483647, 2147483647},
        {2147483648.0, 2147483648LL, 0},
        {-2147483648.0, -2147483648LL, std::numeric_limits<std::int32_t>::min()},
        {-2147483649.0, -2147483649LL, 0},
        {9223372036854774784.0, 9223372036854774784LL, 0},
        {9223372036854775808.0, 0, 0},
        {-9223372036854775808.0, std::numeric_limits<qint64>::min(), 0},
        {1e300, 0, 0},
        {inf, 0, 0},
        {-inf, 0, 0},
        {std::nan(""), 0, 0},
        {QJsonValue("12"), 0, 0},
        {QJsonValue(true), 0, 0},
        {QJsonValue(), 0, 0},
        {QJsonValue(QJsonValue::Undefined), 0, 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(int64Of(c.value), c.asInt64) << c.value.toDouble();
        EXPECT_EQ(int32Of(c.value), c.asInt32) << c.value.toDouble();
    }
}

TEST(JsonRead, DropsOfDecimalStrings)
{
    struct Case {
        QJsonValue value;
        qint64 drops;
    };
    // Drops are read only from decimal strings, so the JSON number 1500000 reads as 0. Fractions
    // are cut ("1.9" gives 1) and exponents are accepted ("1e6" gives 1000000). Text that is out
    // of range or cannot be parsed reads as 0. The qint64 maximum reads exactly, while one more
    // reads as 0.
    Case const cases[] = {
        {"1500000", 1500000},
        {"0", 0},
        {"-25", -25},
        // Whole numbers beyond 2^53 keep their last digit.
        {"100000000000000001", 100000000000000001LL},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", 0},
        {"1.9", 1},
        {"1e6", 1000000},
        {"1e400", 0},
        {"-1e400", 0},
        {"nan", 0},
        {"inf", 0},
        {"ten", 0},
        {"", 0},
        {1500000.0, 0},
        {QJsonValue(), 0},
    };
    for (Case const& c : cases)
        EXPECT_EQ(dropsOf(c.value), c.drops) << c.value.toString().toStdString();
}

TEST(ServerMessages, AccountInfoReadsAccountSequenceAndBalance)
{
    // The first reply has every member in its proper type. The second has each member wrong: an
    // Account that is a number reads as empty, a Sequence of 2^32 is too large and reads as 0, and
    // a Balance given as a number rather than a decimal string reads as 0, as in dropsOf.
    AccountState const state = readAccountInfo(
        parsed(R"({"id": 1, "result": {"account_data": {"Account": "rA", "Sequence": 7, "Balance": "250000000"}}})"));
    EXPECT_EQ(state.account, "rA");
    EXPECT_EQ(state.sequence, 7);
    EXPECT_EQ(state.balance, 250000000);

    AccountState const odd = readAccountInfo(
        parsed(R"({"id": 1, "result": {"account_data": {"Account": 5, "Sequence": 4294967296, "Balance": 12}}})"));
    EXPECT_EQ(odd.account, "");
    EXPECT_EQ(odd.sequence, 0);
    EXPECT_EQ(odd.balance, 0);
}

TEST(ServerMessages, AccountTxKeepsValidatedSuccessfulEntriesInOrder)
{
    char const* const sent = R"({"Account": "rA", "Amount": "1500000", "Destination": "rB", "TransactionType": "Payment", "date": 604303682, "hash": "AAAA"})";
    char const* const received = R"({"Account": "rC", "Amount": "20", "Destination": "rA", "TransactionType": "Payment", "date": 0, "hash": "BBBB"})";
    // Only entries whose validated is the boolean true and whose result is exactly "tesSUCCESS"
    // are kept, in reply order. CCCC is not validated, DDDD failed, EEEE has validated as a string
    // and FFFF has the result in the wrong case, which leaves AAAA and BBBB.
    QByteArray const reply = QByteArray(R"({"id": 3, "result": {"account": "rA", "transactions": [)")
                             + R"({"validated": true, "meta": {"TransactionResult": "tesSUCCESS"}, "tx": )" + sent + "},"
                             + R"({"validated": false, "meta": {"TransactionResult": "tesSUCCESS"}, "tx": {"hash": "CCCC"}},)"
                             + R"({"validated": true, "meta": {"TransactionResult": "tecUNFUNDED_PAYMENT"}, "tx": {"hash": "DDDD"}},)"
                             + R"({"validated": "true", "meta": {"TransactionResult": "tesSUCCESS"}, "tx": {"hash": "EEEE"}},)"
                             + R"({"validated": true, "meta": {"TransactionResult": "TESSUCCESS"}, "tx": {"hash": "FFFF"}},)"
                             + R"({"validated": true, "meta": {"TransactionResult": "tesSUCCESS"}, "tx": )" + received + "}"
                             + "]}}";
    AccountHistory const history = readAccountTx(parsed(reply.constData()));
    EXPECT_EQ(history.account, "rA");
    // The columns are date, type, hash, amount and raw transaction. The date counts seconds from
    // the start shown by the row whose date is 0. An amount of 1500000 drops shows as 1.500000, so
    // one unit is a million drops. It is negative when the account sends and positive when it
    // receives, as with 20 drops shown as 0.000020.
    std::vector<QStringList> const expected{
        {"24/02/2019 06:08:02", "Payment", "AAAA", "-1.500000 KOX", indented(sent)},
        {"01/01/2000 00:00:00", "Payment", "BBBB", "0.000020 KOX", indented(received)},
    };
    EXPECT_EQ(rowTexts(history.rows), expected);
}

TEST(ServerMessages, SubscribeAndLedgerClosedReadTheLedgerFigures)
{
    LedgerFigures const figures = readSubscribed(
        parsed(R"({"id": 5, "result": {"fee_base": 10, "fee_ref": 12, "ledger_index": 123456, "reserve_base": 20000000}})"));
    EXPECT_EQ(figures.feeBase, 10);
    EXPECT_EQ(figures.feeRef, 12);
    EXPECT_EQ(figures.ledgerIndex, 123456);
    EXPECT_EQ(figures.reserveBase, 20000000);

    ClosedLedger const ledger = readLedgerClosed(parsed(
        R"({"type": "ledgerClosed", "ledger_index": 99, "fee_base": 10, "fee_ref": 10, "reserve_base": 5, "ledger_time": 604303682, "ledger_hash": "ABCDEF0123", "txn_count": 12})"));
    EXPECT_EQ(ledger.ledgerIndex, 99);
    EXPECT_EQ(ledger.feeBase, 10);
    EXPECT_EQ(ledger.feeRef, 10);
    EXPECT_EQ(ledger.reserveBase, 5);
    EXPECT_EQ(ledger.ledgerTime, 604303682);
    EXPECT_EQ(ledger.ledgerHash, "ABCDEF0123");
    EXPECT_EQ(ledger.txnCount, 12);

    // A ledger_index given as a string reads as 0. A fee_ref of 1e30 is out of range and reads as
    // nullopt. A txn_count of 3000000000 does not fit 32 bits and reads as 0. A ledger_hash that
    // is a number reads as empty.
    ClosedLedger const odd = readLedgerClosed(
        parsed(R"({"type": "ledgerClosed", "ledger_index": "99", "fee_ref": 1e30, "txn_count": 3000000000, "ledger_hash": 7})"));
    EXPECT_EQ(odd.ledgerIndex, 0);
    EXPECT_EQ(odd.feeRef, std::nullopt);
    EXPECT_EQ(odd.txnCount, 0);
    EXPECT_EQ(odd.ledgerHash, "");

    // A hash of megabytes is kept by what a label shows of it.
    QString const megabyte = QString(1 << 20, 'A');
    // A hash longer than longestShownServerText is cut to that many characters followed by "...".
    // A hash of exactly that length stays whole, which pins where the cut starts.
    EXPECT_EQ(readLedgerClosed(QJsonObject{{"ledger_hash", megabyte}}).ledgerHash,
              megabyte.left(longestShownServerText) + "...");
    QString const longest = QString(longestShownServerText, 'A');
    EXPECT_EQ(readLedgerClosed(QJsonObject{{"ledger_hash", longest}}).ledgerHash, longest);
}

TEST(ServerMessages, AReferenceFeeBelowADropIsNoFee)
{
    struct Case {
        char const* figure;
        std::optional<qint64> feeRef;
    };
    // The fee is cut toward zero, and anything below one drop is nullopt, with a missing fee_ref
    // also nullopt. A fee that is zero or negative still leaves the message well formed, so
    // refusing a fee here is apart from malformed input.
    Case const cases[] = {
        {R"("fee_ref": -10)", std::nullopt},
        {R"("fee_ref": 0)", std::nullopt},
        {R"("fee_ref": 0.5)", std::nullopt},
        {R"("fee_base": 10)", std::nullopt},
        {R"("fee_ref": 1)", 1},
        {R"("fee_ref": 1.9)", 1},
        {R"("fee_ref": 1000000)", 1000000},
        // Taken, but not paid unless typed (PaymentForm.h).
        {R"("fee_ref": 1000001)", 1000001},
    };
    for (Case const& c : cases) {
        QByteArray const figure(c.figure);
        // The same member is put into a subscribe result and into a closed-ledger message.
        // ledger_index 5 checks that the other members are still read next to it.
        LedgerFigures const subscribed = readSubscribed(parsed((R"({"id": 5, "result": {)" + figure + "}}").constData()));
        EXPECT_EQ(subscribed.feeRef, c.feeRef) << c.figure;
        EXPECT_TRUE(subscribed.wellFormed) << c.figure;
        ClosedLedger const closed = readLedgerClosed(parsed((R"({"type": "ledgerClosed", "ledger_index": 5, )" + figure + "}").constData()));
        EXPECT_EQ(closed.feeRef, c.feeRef) << c.figure;
        EXPECT_EQ(closed.ledgerIndex, 5) << c.figure;
        EXPECT_TRUE(closed.wellFormed) << c.figure;
    }
}

TEST(ServerMessages, LedgerFiguresOfAnotherTypeOrOutOfRangeMarkTheMessageMalformed)
{
    // Missing members read as 0 by rule; members that are there must be what they are meant to be.
    struct Case {
        char const* ledgerClosed;
        bool wellFormed;
    };
    // null counts as a wrong type rather than as a missing member. Arrays, objects, strings and
    // numbers out of range also clear wellFormed, while a message with nothing but its type stays
    // well formed.
    Case const cases[] = {
        {R"({"type": "ledgerClosed", "ledger_index": 99, "fee_ref": 10, "ledger_hash": "AB", "txn_count": 3})", true},
        {R"({"type": "ledgerClosed", "ledger_index": 5, "ledger_hash": "ABCDEF"})", true},
        {R"({"type": "ledgerClosed"})", true},
        {R"({"type": "ledgerClosed", "ledger_index": "99"})", false},
        {R"({"type": "ledgerClosed", "fee_ref": "10"})", false},
        {R"({"type": "ledgerClosed", "fee_base": null})", false},
        {R"({"type": "ledgerClosed", "reserve_base": [20000000]})", false},
        {R"({"type": "ledgerClosed", "fee_ref": 1e30})", false},
        {R"({"type": "ledgerClosed", "txn_count": 3000000000})", false},
        {R"({"type": "ledgerClosed", "ledger_hash": 7})", false},
        {R"({"type": "ledgerClosed", "ledger_time": {"value": 1}})", false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(readLedgerClosed(parsed(c.ledgerClosed)).wellFormed, c.wellFormed) << c.ledgerClosed;

    // The subscribe result follows the same rule: a fee_ref as a string, or a ledger_index out of
    // range, clears wellFormed.
    EXPECT_TRUE(readSubscribed(parsed(R"({"id": 5, "result": {"fee_base": 10, "fee_ref": 12}})")).wellFormed);
    EXPECT_FALSE(readSubscribed(parsed(R"({"id": 5, "result": {"fee_base": 10, "fee_ref": "12"}})")).wellFormed);
    EXPECT_FALSE(readSubscribed(parsed(R"({"id": 5, "result": {"ledger_index": 1e300}})")).wellFormed);
}

TEST(ServerMessages, TransactionStreamReadsAccountRootsOfNativePayments)
{
    char const* const tx = R"({"Account": "rA", "Amount": "1000", "Destination": "rB", "TransactionType": "Payment", "date": 86399, "hash": "H1"})";
    // Account roots are read from the FinalFields of a ModifiedNode and the NewFields of a
    // CreatedNode, and nodes of other entry types are skipped. In the last node the CreatedNode is
    // not an object, yet its AccountRoot ModifiedNode is still read. That gives three roots, in
    // node order.
    QByteArray const message = QByteArray(R"({"type": "transaction", "engine_result": "tesSUCCESS", "ledger_index": 12345678, "transaction": )")
                               + tx + R"(, "meta": {"AffectedNodes": [)"
                               + R"({"ModifiedNode": {"LedgerEntryType": "AccountRoot", "FinalFields": {"Account": "rA", "Balance": "8990", "Sequence": 8}}},)"
                               + R"({"CreatedNode": {"LedgerEntryType": "AccountRoot", "NewFields": {"Account": "rB", "Balance": "1000", "Sequence": 1}}},)"
                               + R"({"ModifiedNode": {"LedgerEntryType": "DirectoryNode", "FinalFields": {"Account": "rA", "Balance": "1"}}},)"
                               + R"({"CreatedNode": "not an object", "ModifiedNode": {"LedgerEntryType": "AccountRoot", "FinalFields": {"Account": "rC", "Balance": "5", "Sequence": 2}}})"
                               + "]}}";
    TransactionNews const news = readTransaction(parsed(message.constData()));
    EXPECT_TRUE(news.succeeded);
    EXPECT_TRUE(news.nativePayment);
    // ASSERT stops the test here so the indexing below cannot go past the end.
    ASSERT_EQ(news.accountRoots.size(), 3u);
    EXPECT_EQ(news.accountRoots[0].account, "rA");
    EXPECT_EQ(news.accountRoots[0].balance, 8990);
    EXPECT_EQ(news.accountRoots[0].sequence, 8);
    EXPECT_EQ(news.accountRoots[1].account, "rB");
    EXPECT_EQ(news.accountRoots[1].balance, 1000);
    EXPECT_EQ(news.accountRoots[2].account, "rC");
    EXPECT_EQ(news.account, "rA");
    EXPECT_EQ(news.destination, "rB");
    EXPECT_EQ(news.hash, "H1");
    EXPECT_EQ(news.date, 86399);
    EXPECT_EQ(news.amount, 1000);
    EXPECT_EQ(news.transaction, parsed(tx));
    EXPECT_EQ(news.ledgerIndex, 12345678);

    struct Case {
        char const* message;
        bool succeeded;
        bool nativePayment;
    };
    // succeeded holds only when engine_result is "tesSUCCESS", so a missing result counts as
    // failure. nativePayment holds for a Payment whose Amount is not an object, and also for one
    // with no Amount at all. Other transaction types never count.
    Case const kinds[] = {
        {R"({"type": "transaction", "engine_result": "tecUNFUNDED_PAYMENT", "transaction": {"TransactionType": "Payment", "Amount": "1"}})", false, true},
        {R"({"type": "transaction", "transaction": {"TransactionType": "Payment", "Amount": "1"}})", false, true},
        {R"({"type": "transaction", "engine_result": "tesSUCCESS", "transaction": {"TransactionType": "Payment", "Amount": {"currency": "USD", "value": "1"}}})", true, false},
        {R"({"type": "transaction", "engine_result": "tesSUCCESS", "transaction": {"TransactionType": "OfferCreate"}})", true, false},
        {R"({"type": "transaction", "engine_result": "tesSUCCESS", "transaction": {"TransactionType": "Payment"}})", true, true},
    };
    for (Case const& c : kinds) {
        TransactionNews const read = readTransaction(parsed(c.message));
        EXPECT_EQ(read.succeeded, c.succeeded) << c.message;
        EXPECT_EQ(read.nativePayment, c.nativePayment) << c.message;
    }
}

TEST(ServerMessages, SubmitOutcomes)
{
    struct Case {
        char const* reply;
        OperationResult outcome;
    };
    QString const committing = "Failure while committing transaction to the KOX network: ";
    // An exact "tesSUCCESS" gives an information outcome with the server's text. Any other engine
    // result, even in lowercase, gives a warning with the processing prefix. A status of "error"
    // overrides the engine result and uses the committing prefix. Its text is the inner
    // error_message, then the outer one, then the error code. A missing or non-string engine
    // result, or a result that is not an object, gives submitReplyUnreadable.
    Case const cases[] = {
        {R"({"id": 6, "result": {"status": "success", "engine_result": "tesSUCCESS", "engine_result_message": "The transaction was applied."}})",
         {"The transaction was applied.", "Transaction applied", Severity::information}},
        {R"({"id": 6, "result": {"status": "success", "engine_result": "tecUNFUNDED_PAYMENT", "engine_result_message": "Insufficient KOX balance to send."}})",
         {"Error while processing transaction by the KOX network: Insufficient KOX balance to send.", "Transaction error", Severity::warning}},
        {R"({"id": 6, "result": {"engine_result": "tessuccess"}})",
         {"Error while processing transaction by the KOX network: ", "Transaction error", Severity::warning}},
        {R"({"id": 6, "result": {"status": "error", "error_message": "Invalid tx_blob.", "engine_result": "tesSUCCESS"}})",
         {committing + "Invalid tx_blob.", "Transaction error", Severity::warning}},
        {R"({"id": 6, "error_message": "Outer message.", "result": {"status": "error", "error": "invalidTransaction"}})",
         {committing + "Outer message.", "Transaction error", Severity::warning}},
        {R"({"id": 6, "result": {"status": "error", "error": "invalidTransaction"}})",
         {committing + "invalidTransaction", "Transaction error", Severity::warning}},
        // A reply that names no engine result says nothing of the payment, applied or not.
        {R"({"id": 6, "result": {"status": "success", "engine_result": 0, "engine_result_message": "The transaction was applied."}})",
         submitReplyUnreadable},
        {R"({"id": 6, "result": {"engine_result": ["tesSUCCESS"]}})", submitReplyUnreadable},
        {R"({"id": 6, "result": {"status": "success"}})", submitReplyUnreadable},
        {R"({"id": 6, "result": {}})", submitReplyUnreadable},
        {R"({"id": 6, "result": [{"engine_result": "tesSUCCESS"}]})", submitReplyUnreadable},
        {R"({"id": 6, "result": "tesSUCCESS"})", submitReplyUnreadable},
    };
    for (Case const& c : cases)
        EXPECT_EQ(submitOutcome(parsed(c.reply)), c.outcome) << c.reply;

    struct ErrorCase {
        char const* reply;
        QString text;
    };
    // For replies with a top-level error, the error_message is shown, and an empty one falls back
    // to the error code. When the error code is not a string, only the prefix is left.
    ErrorCase const errors[] = {
        {R"({"id": 6, "error": "invalidParams", "error_message": "Missing field 'tx_blob'."})", committing + "Missing field 'tx_blob'."},
        {R"({"id": 6, "error": "invalidParams", "error_message": ""})", committing + "invalidParams"},
        {R"({"id": 6, "error": "highFee"})", committing + "highFee"},
        {R"({"id": 6, "error": {"code": 1}})", committing},
    };
    for (ErrorCase const& c : errors)
        EXPECT_EQ(submitErrorOutcome(parsed(c.reply)), (OperationResult{c.text, "Transaction error", Severity::warning})) << c.reply;
}

// A server's message of any length shows as its first characters, never cut inside a character.
TEST(ServerMessages, ABoxShowsTheStartOfAServersLongMessage)
{
    // A character beyond the basic plane takes two UTF-16 units and sits just at the limit.
    // Cutting at longestShownServerText units would split it, so the expected text drops it and
    // keeps the characters before it.
    QString const words = QString(longestShownServerText - 1, QLatin1Char('w')) + QString::fromUtf8("\U0001F600") + QString(100000, 'x');
    QString const cut = QString(longestShownServerText - 1, QLatin1Char('w')) + "...";
    QString const committing = "Failure while committing transaction to the KOX network: ";
    QString const processing = "Error while processing transaction by the KOX network: ";
    // Builds a submit reply whose inner member holds the long words, adding engine_result only
    // when one is given.
    auto const reply = [&](char const* member, char const* result) {
        QJsonObject inner{{member, words}};
        if (result)
            inner.insert("engine_result", result);
        return QJsonObject{{"id", 6}, {"result", inner}};
    };
    EXPECT_EQ(submitOutcome(reply("engine_result_message", "tesSUCCESS")).text, cut);
    EXPECT_EQ(submitOutcome(reply("engine_result_message", "tecNO_DST")).text, processing + cut);
    QJsonObject failed = reply("error_message", nullptr);
    // The result built by the lambda is replaced by an error status so that the committing prefix
    // applies.
    failed["result"] = QJsonObject{{"status", "error"}, {"error_message", words}};
    EXPECT_EQ(submitOutcome(failed).text, committing + cut);
    EXPECT_EQ(submitErrorOutcome(QJsonObject{{"id", 6}, {"error", "x"}, {"error_message", words}}).text, committing + cut);

    // A text of exactly longestShownServerText characters stays whole, with no "..." added.
    QString const whole = QString(longestShownServerText, QLatin1Char('w'));
    EXPECT_EQ(submitErrorOutcome(QJsonObject{{"id", 6}, {"error_message", whole}}).text, committing + whole);
}
