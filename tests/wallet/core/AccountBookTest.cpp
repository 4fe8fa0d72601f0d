/*
 * Tests the wallet's core account model without widgets. TransactionHistory is checked for
 * newest-first order, one row per hash, caps by row count and by a budget of kept bytes, and
 * lookups when hashes collide. HistoryRow is checked for its column texts and for how much of a
 * transaction it keeps. The MessageText functions are checked as they cut transaction texts out of
 * raw server replies, and AccountBook as it routes replies and payments to the accounts they name.
 * historyOf feeds a history both ways the wallet does, a refill with replace and then single rows
 * with addNewest, and hashes reads the result back newest first.
 */
#include "tests/support/CollidingHashes.h"
#include "tests/support/HeapInUse.h"
#include "tests/support/MemoryBound.h"
#include "wallet/core/AccountBook.h"
#include "wallet/core/HistoryRow.h"
#include "wallet/core/MessageText.h"
#include "wallet/core/ServerMessages.h"
#include "wallet/core/SipHash.h"
#include "wallet/core/TransactionHash.h"
#include "wallet/core/TransactionHistory.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

// Parses text into an object and fails the test on a parse error; a valid top level that is not an
// object yields an empty object.
QJsonObject parsed(QByteArray const& text)
{
    QJsonParseError error;
    QJsonObject const object = QJsonDocument::fromJson(text, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.constData();
    return object;
}

// Qt's indented JSON of the object, the form the rows' Json column is compared with throughout.
QString indented(QJsonObject const& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// A payment of 1000 from rA to rB by default; the amount shows as 0.001000 in the columns.
QJsonObject payment(char const* hash, char const* from = "rA", char const* to = "rB")
{
    return {{"Account", from}, {"Amount", "1000"}, {"Destination", to}, {"TransactionType", "Payment"}, {"date", 1}, {"hash", hash}};
}

HistoryRow row(char const* hash)
{
    // The third argument true makes the amount show negative, as the column test below shows for
    // 1500000.
    return HistoryRow(1, 1000, true, payment(hash));
}

// The hashes of a history, newest first.
QStringList hashes(TransactionHistory const& history)
{
    QStringList list;
    for (std::size_t index = 0; index < history.size(); ++index)
        list << history.at(index).hash();
    return list;
}

// A history refilled with the first hashes, then streamed the others, one by one.
TransactionHistory historyOf(std::vector<char const*> const& refill, std::vector<char const*> const& added,
                             std::size_t capacity)
{
    // The capacity is the most rows the history keeps; a refill or stream beyond it drops the
    // oldest.
    TransactionHistory history(capacity);
    std::vector<HistoryRow> rows;
    for (char const* hash : refill)
        rows.push_back(row(hash));
    // The refill's first row is the newest, so {"B", "A"} reads back as B then A.
    history.replace(std::move(rows));
    // Each streamed row goes in front, unless its hash is already held.
    for (char const* hash : added)
        history.addNewest(row(hash));
    return history;
}

QStringList texts(HistoryRow const& row)
{
    QStringList columns;
    for (int column = 0; column < HistoryRow::columnCount; ++column)
        columns << row.text(column);
    return columns;
}

QByteArray accountTxReply(QByteArray const& transactions)
{
    // Wraps transaction entries in an account_tx result for rA; the id is not read by these tests.
    return R"({"id": 3, "result": {"account": "rA", "transactions": [)" + transactions + "]}}";
}

} // namespace

TEST(TransactionHistory, NewRowsGoInFrontEachHashOnceAndTheOldestGoBeyondTheCapacity)
{
    // maxRows is the default cap, large enough that the row count never binds in the cases that
    // use it.
    std::size_t const large = TransactionHistory::maxRows;
    // Hashes are compared as exact text: upper and lower case differ, as do a hash one digit
    // shorter and one with a single digit in the other case.
    char const* const upperHex = "E3FE6EA3D48F0C2B639448020EA4F03D4F4F8FFDB243A852A0F59177921B4879";
    char const* const lowerHex = "e3fe6ea3d48f0c2b639448020ea4f03d4f4f8ffdb243a852a0f59177921b4879";
    char const* const shorterHex = "E3FE6EA3D48F0C2B639448020EA4F03D4F4F8FFDB243A852A0F59177921B487";
    char const* const mixedHex = "E3FE6EA3D48F0C2B639448020EA4F03D4F4F8FFDB243A852A0F59177921b4879";
    struct Case {
        char const* name;
        std::size_t capacity;
        std::vector<char const*> refill;
        std::vector<char const*> added;
        QStringList expected;
        QStringList gone;
    };
    // For example, "a dropped hash can come again" with cap 3: A, B, C, D leaves D, C, B with A
    // dropped, and A again leaves A, D, C with B dropped.
    Case const cases[] = {
        {"empty, then streamed", large, {}, {"A", "B", "C"}, {"C", "B", "A"}, {}},
        {"a stream repeats itself", large, {}, {"A", "B", "A", "B"}, {"B", "A"}, {}},
        {"streamed onto a refill", large, {"B", "A"}, {"C", "A", "B", "D"}, {"D", "C", "B", "A"}, {}},
        {"a refill keeps a repeated hash, and takes no more of it", large, {"A", "B", "A"}, {"A"}, {"A", "B", "A"}, {}},
        {"a hash that is empty counts as any other", large, {}, {"", "", "A"}, {"A", ""}, {}},
        {"a hex hash is not its text in another case, nor one digit shorter", large, {upperHex, lowerHex},
         {upperHex, shorterHex, lowerHex, shorterHex}, {shorterHex, upperHex, lowerHex}, {mixedHex}},
        {"streamed past the cap", 3, {}, {"A", "B", "C", "D", "E"}, {"E", "D", "C"}, {"A", "B"}},
        {"a refill longer than the cap keeps its newest rows", 3, {"E", "D", "C", "B", "A"}, {}, {"E", "D", "C"}, {"B", "A"}},
        {"a dropped hash can come again", 3, {}, {"A", "B", "C", "D", "A"}, {"A", "D", "C"}, {"B"}},
        {"a repeated hash stays while one of its rows does", 3, {"C", "A", "A"}, {"D"}, {"D", "C", "A"}, {}},
        {"and goes with the last of them", 3, {"C", "A", "A"}, {"D", "E"}, {"E", "D", "C"}, {"A"}},
    };
    for (Case const& c : cases) {
        TransactionHistory const history = historyOf(c.refill, c.added, c.capacity);
        EXPECT_EQ(hashes(history), c.expected) << c.name;
        // Every hash read back is found by contains, so the index agrees with the rows.
        for (QString const& hash : c.expected)
            EXPECT_TRUE(history.contains(hash)) << c.name << ": " << hash.toStdString();
        // Z is never added, so every case also checks that an unseen hash is not found.
        for (QString const& hash : c.gone + QStringList{"Z"})
            EXPECT_FALSE(history.contains(hash)) << c.name << ": " << hash.toStdString();
    }
}

namespace {

// A payment row whose kept text takes exactly bytes.
HistoryRow sizedRow(QString const& hash, int bytes)
{
    // The text up to the padding's value is 56 bytes for hash A. For 300 bytes, 242 x characters
    // follow, and the closing quote and brace make up the last 2.
    QByteArray text = R"({"TransactionType": "Payment", "hash": ")" + hash.toUtf8() + R"(", "Padding": ")";
    text += QByteArray(bytes - text.size() - 2, 'x') + "\"}";
    // The object holds no Padding; the row keeps the given text, and its kept bytes count that
    // text.
    return HistoryRow(1, 1, false, QJsonObject{{"TransactionType", "Payment"}, {"hash", hash}}, text);
}

} // namespace

TEST(TransactionHistory, RowsBeyondTheBudgetOfKeptBytesGoOldestFirstAndTheNewestAlwaysStays)
{
    struct Row {
        char const* hash;
        int bytes;
    };
    struct Case {
        char const* name;
        std::vector<Row> refill;
        std::vector<Row> added;
        QStringList expected;
    };
    Case const cases[] = {
        {"within the budget", {}, {{"A", 300}, {"B", 300}, {"C", 400}}, {"C", "B", "A"}},
        {"one past it drops the oldest", {}, {{"A", 300}, {"B", 300}, {"C", 300}, {"D", 300}}, {"D", "C", "B"}},
        {"a large row drops several at once", {{"C", 300}, {"B", 300}, {"A", 300}}, {{"E", 900}}, {"E"}},
        {"a row beyond the budget stays alone", {{"A", 300}}, {{"E", 1500}}, {"E"}},
        {"and goes with the next row", {}, {{"E", 1500}, {"F", 100}}, {"F"}},
        {"a refill keeps its newest rows within the budget", {{"D", 300}, {"C", 300}, {"B", 300}, {"A", 300}}, {}, {"D", "C", "B"}},
        {"and its newest row whatever it takes", {{"E", 1500}, {"D", 300}}, {}, {"E"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A budget of 1000 kept bytes, with the row cap at its default.
        TransactionHistory history(TransactionHistory::maxRows, 1000);
        std::vector<HistoryRow> rows;
        for (Row const& row : c.refill)
            rows.push_back(sizedRow(row.hash, row.bytes));
        history.replace(std::move(rows));
        for (Row const& row : c.added)
            EXPECT_TRUE(history.addNewest(sizedRow(row.hash, row.bytes)));
        // For example, "a large row drops several at once": C, B and A hold 900, and E adds 900
        // for 1800; dropping A leaves 1500, B 1200, C 900, so E stays alone.
        EXPECT_EQ(hashes(history), c.expected);
        std::size_t kept = 0;
        for (std::size_t index = 0; index < history.size(); ++index)
            kept += history.at(index).keptBytes();
        // The history's running total must equal the sum over the rows it still holds.
        EXPECT_EQ(history.keptBytes(), kept);
        // The budget can be exceeded only when one row alone is held.
        EXPECT_TRUE(kept <= 1000 || history.size() == 1);
        // A dropped row's hash leaves the index with it.
        for (char const* hash : {"A", "B", "C", "D", "E", "F"})
            EXPECT_EQ(history.contains(hash), c.expected.contains(hash)) << hash;
    }
    EXPECT_EQ(sizedRow("A", 300).keptBytes(), 300u);
}

TEST(TransactionHistory, TheDefaultCapHoldsALongHistoryWhole)
{
    TransactionHistory history;
    std::vector<HistoryRow> rows;
    for (std::size_t n = 0; n < TransactionHistory::maxRows; ++n)
        rows.push_back(HistoryRow(1, 1, false, QJsonObject{{"hash", QString::number(n)}}));
    history.replace(std::move(rows));
    ASSERT_EQ(history.size(), TransactionHistory::maxRows);
    // With the history full, one more row pushes out the oldest, so the last row becomes maxRows -
    // 2.
    EXPECT_TRUE(history.addNewest(row("new")));
    EXPECT_EQ(history.size(), TransactionHistory::maxRows);
    EXPECT_EQ(history.at(0).hash(), "new");
    EXPECT_EQ(history.at(history.size() - 1).hash(), QString::number(TransactionHistory::maxRows - 2));
    EXPECT_FALSE(history.contains(QString::number(TransactionHistory::maxRows - 1)));
}

namespace {

HistoryRow hashRow(QString const& hash, QByteArray const& text = QByteArray())
{
    // An empty text means the row keeps what Qt writes for the object.
    return HistoryRow(1, 1000, true, QJsonObject{{"hash", hash}}, text);
}

QString collidingHash(std::uint32_t n)
{
    return QString::fromStdString(kox::test::qtCollidingHash(n));
}

// A row whose JSON text holds no hash: a history that read the texts to compare rows would take
// it for every other row of its kind, and find none of them.
HistoryRow collidingRow(std::uint32_t n)
{
    // The kept text holds no hash, so only the hash the row was given can tell the rows apart.
    return hashRow(collidingHash(n), "{}");
}

} // namespace

TEST(TransactionHistory, RowsWhoseHashesCollideUnderQtsHashAreFoundAndToldApartWithoutReadingTheirJson)
{
    struct Case {
        char const* name;
        std::size_t capacity;
        std::uint32_t refilled;
        std::uint32_t streamed;
    };
    Case const cases[] = {
        {"refilled, then streamed", TransactionHistory::maxRows, 2000, 2000},
        {"streamed past the cap", 1000, 0, 3000},
        {"refilled past the cap, then streamed", 1000, 2500, 500},
    };
    // A precondition: all 3000 generated hashes share one qHash value with hash 0, so a lookup
    // keyed by that hash would check every row in turn.
    for (std::uint32_t n = 1; n < 3000; ++n)
        ASSERT_EQ(qHash(collidingHash(n)), qHash(collidingHash(0))) << n;
    for (Case const& c : cases) {
        // For example, "streamed past the cap" sends 3000 rows into a cap of 1000, which keeps
        // hashes 2999 down to 2000.
        TransactionHistory history(c.capacity);
        std::vector<HistoryRow> rows;
        for (std::uint32_t n = 0; n < c.refilled; ++n)
            rows.push_back(collidingRow(n));
        history.replace(std::move(rows));
        std::uint32_t const sent = c.refilled + c.streamed;
        for (std::uint32_t n = c.refilled; n < sent; ++n)
            ASSERT_TRUE(history.addNewest(collidingRow(n))) << c.name << ": " << n;

        // The streamed rows, the last first, then the refill's, as many as the cap holds.
        QStringList expected;
        // Counts down from sent - 1 to refilled: the streamed rows, newest first.
        for (std::uint32_t n = sent; n-- > c.refilled;)
            expected << collidingHash(n);
        for (std::uint32_t n = 0; n < c.refilled; ++n)
            expected << collidingHash(n);
        // Only the first capacity entries stay. With cap 1000, 2500 refilled and 500 streamed,
        // that is 2999 down to 2500 and then 0 to 499.
        expected = expected.mid(0, static_cast<int>(c.capacity));
        EXPECT_EQ(hashes(history), expected) << c.name;
        for (QString const& hash : expected) {
            EXPECT_TRUE(history.contains(hash)) << c.name;
            // A hash already held is refused however many others share its Qt hash.
            EXPECT_FALSE(history.addNewest(hashRow(hash, "{}"))) << c.name;
        }
        EXPECT_EQ(history.size(), static_cast<std::size_t>(expected.size())) << c.name;
        // Hash 2^31 is never sent, so it must not be found among colliding rows.
        EXPECT_FALSE(history.contains(collidingHash(1u << 31))) << c.name;
        // Not a QSet: Qt's hash would make the test as slow as the fault it looks for.
        std::set<QString> const kept(expected.begin(), expected.end());
        std::vector<std::uint32_t> dropped;
        for (std::uint32_t n = 0; n < sent; ++n)
            if (kept.count(collidingHash(n)) == 0)
                dropped.push_back(n);
        for (std::uint32_t n : dropped)
            EXPECT_FALSE(history.contains(collidingHash(n))) << c.name << ": " << n;
        // A dropped hash may come back and goes in front, as any new one.
        if (!dropped.empty()) {
            EXPECT_TRUE(history.addNewest(collidingRow(dropped.front()))) << c.name;
            EXPECT_EQ(history.at(0).hash(), collidingHash(dropped.front())) << c.name;
        }
    }
}

// No key spares a history every collision; those that happen by chance cost a comparison of the
// kept hashes, and each row keeps its own place in the index.
TEST(TransactionHistory, HashesThatShareAKeyAreToldApart)
{
    // A fixed key makes the search below deterministic and the pair it finds the same in every
    // run.
    SipHashKey const key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
    // Two hex hashes of one key: keys of 32 bits share a value among some hundred thousand hashes.
    auto const hexHash = [](qulonglong n) { return QString::number(n, 16).toUpper().rightJustified(64, QLatin1Char('0')); };
    std::unordered_map<uint, qulonglong> seen;
    // Room for 2^18 keys, so the search does not rehash as it goes.
    seen.reserve(1 << 18);
    QString first;
    QString second;
    // Stops at the first n whose key was already seen; first is the earlier hash of that key,
    // second the later one.
    for (qulonglong n = 0; second.isEmpty(); ++n) {
        auto const [place, fresh] = seen.emplace(TransactionHash(hexHash(n)).key(key), n);
        if (!fresh) {
            first = hexHash(place->second);
            second = hexHash(n);
        }
    }
    // A cap of two rows, with the index keyed by the fixed key.
    TransactionHistory history(2, key);
    EXPECT_TRUE(history.addNewest(hashRow(first)));
    // The index holds a row under second's key, and the hash comparison still says no.
    EXPECT_FALSE(history.contains(second));
    EXPECT_TRUE(history.addNewest(hashRow(second)));
    EXPECT_FALSE(history.addNewest(hashRow(first)));
    EXPECT_FALSE(history.addNewest(hashRow(second)));
    EXPECT_EQ(hashes(history), QStringList({second, first}));
    // The oldest goes, and the other of its key stays.
    EXPECT_TRUE(history.addNewest(row("C")));
    EXPECT_FALSE(history.contains(first));
    EXPECT_TRUE(history.contains(second));
    // first comes back in front and pushes out second, now the oldest.
    EXPECT_TRUE(history.addNewest(hashRow(first)));
    EXPECT_EQ(hashes(history), QStringList({first, "C"}));
    EXPECT_FALSE(history.contains(second));
}

// A row made from the server's text shows what a row made from the parsed object would: the
// indented JSON of the very object the reply held.
TEST(HistoryRow, TheJsonMadeWhenOpenedIsTheParsedTransactionsIndentedText)
{
    // The texts cover numbers Qt reads as doubles, string escapes, surrogates and NUL, names
    // differing only in case, irregular white space and no hash at all. The row's Json column must
    // equal Qt's indented writing of Qt's own parse in each case.
    char const* const transactions[] = {
        R"({"Account": "rA", "Amount": "1500000", "Destination": "rB", "TransactionType": "Payment", "date": 604303682, "hash": "AAAA"})",
        R"({"Flags": 2147483648, "Big": 18446744073709551616, "Exact": 9007199254740993, "Negative": -0.0, "Small": 1.5e-7})",
        R"({"Memo": "caf\u00e9 \ud83d\ude00 \"quoted\" \\ back\/slash {not [a] brace}", "Lone": "a\ud800b", "Nul": "\u0000"})",
        R"({"hash": "FIRST", "Paths": [[{"account": "rC"}], []], "Hash": "LAST", "Empty": {}})",
        R"({"t\u0078": "escaped name", "TransactionType": 7})",
        R"({"hash": "E3FE6EA3D48F0C2B639448020EA4F03D4F4F8FFDB243A852A0F59177921B4879", "TransactionType": "Payment"})",
        R"({"hash": "e3fe6ea3d48f0c2b639448020ea4f03d4f4f8ffdb243a852a0f59177921b4879"})",
        R"({"hash": 5})",
        "{\n    \"hash\" :\t\"SPACED\" ,\r\n  \"Amount\" : { \"currency\" : \"USD\" }\n}",
        R"({})",
    };
    for (char const* tx : transactions) {
        // Each entry wraps the transaction as a validated account_tx entry with a success result.
        QByteArray const entry = QByteArray(R"({"meta": {"TransactionResult": "tesSUCCESS"}, "validated": true, "tx": )") + tx + "}";
        // Two copies of the entry, so each must be cut from the reply on its own.
        QByteArray const reply = accountTxReply(entry + "," + entry);
        QJsonObject const transaction = parsed(tx);
        // From the reply's text, and from the object alone.
        for (AccountHistory const& history : {readAccountTx(parsed(reply), reply), readAccountTx(parsed(reply))}) {
            ASSERT_EQ(history.rows.size(), 2u) << tx;
            for (HistoryRow const& shown : history.rows) {
                EXPECT_EQ(shown.text(HistoryRow::Json), indented(transaction)) << tx;
                // A hash that is missing or not a string reads as empty, as QJsonValue::toString
                // gives for it.
                EXPECT_EQ(shown.hash(), transaction.value("hash").toString()) << tx;
                EXPECT_EQ(shown.text(HistoryRow::Hash), transaction.value("hash").toString()) << tx;
                EXPECT_EQ(shown.text(HistoryRow::Type), transaction.value("TransactionType").toString()) << tx;
            }
        }
    }
}

TEST(HistoryRow, ColumnsShowTheDateTypeHashAndSignedAmount)
{
    QJsonObject const tx = payment("H1");
    // Amounts show with six decimals, 1500000 as 1.500000, negative when the third argument is
    // true; 20 shows as 0.000020.
    EXPECT_EQ(texts(HistoryRow(604303682, 1500000, true, tx)),
              QStringList({"24/02/2019 06:08:02", "Payment", "H1", "-1.500000 KOX", indented(tx)}));
    EXPECT_EQ(texts(HistoryRow(0, 20, false, tx)), QStringList({"01/01/2000 00:00:00", "Payment", "H1", "0.000020 KOX", indented(tx)}));
}

namespace {

QByteArray compactText(QJsonObject const& object)
{
    // Qt's compact text, with no spaces.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The largest native payment a server sends: every field a payment may have, the memos a
// transaction may carry at their limit of 1,024 bytes (empty ones, the most JSON for their
// bytes), eight signers and six paths of eight steps, each of the widest numbers and texts.
QJsonObject largestNativePayment()
{
    // A 34-character account, the widest in these fields.
    QString const account = "r" + QString(33, 'X');
    QString const currency = "0158415500000000C1F76FF6ECB0BAC600000000";
    QJsonObject const issued{{"currency", currency}, {"issuer", account}, {"value", "-9999999999999999e80"}};
    QJsonArray memos;
    // 512 empty memos give the most JSON for the bytes a transaction may carry.
    for (int n = 0; n < 512; ++n)
        memos.append(QJsonObject{{"Memo", QJsonObject()}});
    QJsonArray signers;
    for (int n = 0; n < 8; ++n)
        signers.append(QJsonObject{{"Signer", QJsonObject{{"Account", account}, {"SigningPubKey", QString(66, '0')},
                                                          {"TxnSignature", QString(144, 'D')}}}});
    QJsonArray path;
    for (int n = 0; n < 8; ++n)
        path.append(QJsonObject{{"account", account}, {"currency", currency}, {"issuer", account}, {"type", 49},
                                {"type_hex", "0000000000000031"}});
    QJsonArray paths;
    for (int n = 0; n < 6; ++n)
        paths.append(path);
    // 2^32 - 1, the widest unsigned 32-bit value, written in each numeric field.
    double const widest = 4294967295.0;
    return {{"Account", account}, {"AccountTxnID", QString(64, 'A')}, {"Amount", "100000000000000000"}, {"DeliverMin", issued},
            {"Destination", account}, {"DestinationTag", widest}, {"Fee", "100000000000000000"}, {"Flags", widest},
            {"InvoiceID", QString(64, 'B')}, {"LastLedgerSequence", widest}, {"Memos", memos}, {"OperationLimit", widest},
            {"Paths", paths}, {"PreviousTxnID", QString(64, 'C')}, {"SendMax", issued}, {"Sequence", widest},
            {"Signers", signers}, {"SigningPubKey", QString(66, '0')}, {"SourceTag", widest}, {"TransactionType", "Payment"},
            {"TxnSignature", QString(144, 'E')}, {"date", widest}, {"hash", QString(64, 'F')}, {"inLedger", widest},
            {"ledger_index", widest}};
}

// The object padded with a member that makes its compact text that many bytes long.
QJsonObject paddedTo(QJsonObject object, int bytes)
{
    // The text's length with an empty Padding member: the compact text plus the 13 bytes of
    // ,"Padding":"" inserted into it.
    int const unpadded = compactText(object).size() + static_cast<int>(std::strlen(R"(,"Padding":"")"));
    // Each x adds one byte, and Qt's ordering of keys does not change the length, so the compact
    // text comes out exactly bytes long.
    object.insert("Padding", QString(bytes - unpadded, 'x'));
    return object;
}

// What a row that could not keep its transaction shows when it is opened.
QString keptMembers(char const* drops, QString const& type, int date, QString const& hash)
{
    // A row that does not keep the whole transaction opens to only these four members, with the
    // amount as the integer text it was given.
    return indented({{"Amount", drops}, {"TransactionType", type}, {"date", date}, {"hash", hash}});
}

} // namespace

TEST(HistoryRow, ATransactionWithinTheBoundIsKeptWholeAndBeyondItTheRowKeepsWhatItsColumnsShow)
{
    int const bound = HistoryRow::longestKeptText;
    QJsonObject const largest = largestNativePayment();
    // As a server that spaces its JSON out would write it; no text of it holds these characters.
    QByteArray spaced = compactText(largest);
    // Spaces after every colon and comma that precede a name or object, so the text grows but
    // parses to the same object.
    spaced.replace("\":", "\": ").replace(",\"", ", \"").replace(",{", ", {");
    QJsonObject const offer{{"TransactionType", "OfferCreate"}, {"hash", "H2"}};
    struct Case {
        char const* name;
        QJsonObject transaction;
        // As the server wrote it; empty: as Qt writes the object.
        QByteArray text;
        bool whole;
    };
    Case const cases[] = {
        {"an ordinary payment", payment("H1"), {}, true},
        {"the largest native payment", largest, compactText(largest), true},
        {"the largest, spaced out", largest, spaced, true},
        {"a text as long as the bound", paddedTo(payment("H1"), bound), {}, true},
        {"a byte longer", paddedTo(payment("H1"), bound + 1), {}, false},
        {"padded with a megabyte", paddedTo(payment("H1"), 1 << 20), compactText(paddedTo(payment("H1"), 1 << 20)), false},
        {"another type", offer, {}, true},
        {"another type, padded", paddedTo(offer, 1 << 20), {}, false},
    };
    // Preconditions: the spaced text is still under the bound yet longer than the compact one, so
    // the bound applies to the text as the server wrote it.
    ASSERT_LT(spaced.size(), bound);
    ASSERT_GT(spaced.size(), compactText(largest).size());
    for (Case const& c : cases) {
        HistoryRow const kept(604303682, 1500000, true, c.transaction, c.text);
        QString const type = c.transaction.value("TransactionType").toString();
        QString const hash = c.transaction.value("hash").toString();
        EXPECT_EQ(kept.keptWhole(), c.whole) << c.name;
        // Past the bound, the Json column falls back to the four members, while the other columns
        // are unchanged.
        EXPECT_EQ(texts(kept), QStringList({"24/02/2019 06:08:02", type, hash, "-1.500000 KOX",
                                            c.whole ? indented(c.transaction) : keptMembers("1500000", type, 604303682, hash)}))
            << c.name;
    }
}

TEST(HistoryRow, ATypeOrHashOfAnyLengthIsKeptCutToItsBound)
{
    // 40 characters outside the basic plane, each two UTF-16 units, so 80 units in all.
    QString const faces = QStringLiteral("\U0001F600").repeated(40);
    struct Case {
        char const* name;
        QString text;
        QString shown;
    };
    // The bound is 64 UTF-16 units. "T" + faces puts T at 0 and a pair at each of 1-2 through
    // 63-64, so a cut at 64 would split the 32nd face; the row keeps T and 31 faces, 63 units,
    // then the ellipsis.
    Case const cases[] = {
        {"empty", "", ""},
        {"short", "Payment2", "Payment2"},
        {"not ASCII", QStringLiteral("Paym\u00e9nt"), QStringLiteral("Paym\u00e9nt")},
        {"as long as the bound", QString(64, 'T'), QString(64, 'T')},
        {"longer", QString(65, 'T'), QString(64, 'T') + "..."},
        {"a megabyte", QString(1 << 20, 'T'), QString(64, 'T') + "..."},
        {"characters of two halves", faces, faces.left(64) + "..."},
        {"a cut between the halves of one", "T" + faces, "T" + faces.left(62) + "..."},
    };
    for (Case const& c : cases) {
        QJsonObject const transaction{{"TransactionType", c.text}, {"hash", c.text}};
        HistoryRow const kept(1, 20, false, transaction);
        EXPECT_EQ(kept.text(HistoryRow::Type), c.shown) << c.name;
        EXPECT_EQ(kept.text(HistoryRow::Hash), c.shown) << c.name;
        // Whether the whole transaction was kept decides what the Json column shows.
        EXPECT_EQ(kept.text(HistoryRow::Json), kept.keptWhole() ? indented(transaction) : keptMembers("20", c.shown, 1, c.shown))
            << c.name;
    }
}

// The columns show what the row read when it was made: painting a cell reads no JSON. The
// server's text, here one that does not match the object, is what an opened row shows.
TEST(HistoryRow, ColumnsShowWhatWasReadWhenTheRowWasMade)
{
    QByteArray const text = R"({"TransactionType": "OfferCreate", "hash": "OTHER"})";
    HistoryRow const kept(1, 20, false, payment("H1"), text);
    // Type, hash and amount come from the object, Payment and H1, while the Json column is the
    // server's text parsed and indented.
    EXPECT_EQ(texts(kept), QStringList({"01/01/2000 00:00:01", "Payment", "H1", "0.000020 KOX", indented(parsed(text))}));
}

// A history's budget bounds what its rows hold. The text Qt's compact writer makes, like a
// buffer that was reserved larger, has room for about twice what it holds; a row that kept that
// room would hold some 1.8 times what the budget counted.
TEST(TransactionHistory, TheBudgetCountsTheBytesItsRowsHold)
{
    struct Case {
        char const* name;
        char const* type;
        // The server's text, with this much room behind it; none: Qt writes the object.
        std::optional<int> room;
    };
    Case const cases[] = {
        {"a payment Qt writes", "Payment", std::nullopt},
        {"a payment in a roomy buffer", "Payment", 9000},
        {"another type Qt writes", "OfferCreate", std::nullopt},
    };
    // 200 rows of about 9 kB each, large enough that the heap's growth is mostly their texts.
    int const rows = 200;
    // The row itself, its hash and its entry in the index, besides the text.
    std::size_t const besidesTheText = 1024;
    // What the first history and row of a process set up once (the random engine that keys the
    // index, Qt's JSON writer) is not the rows'.
    TransactionHistory().addNewest(HistoryRow(1, 1, false, paddedTo(payment("H"), 9073)));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t const before = kox::test::heapInUse();
        TransactionHistory history;
        {
            QJsonObject transaction = paddedTo({{"TransactionType", c.type}, {"hash", "H"}}, 9073);
            for (int n = 0; n < rows; ++n) {
                // Hashes 0 to 199 replace H, so each text is 9073 to 9075 bytes and the kept total
                // is at least 200 × 9073 = 1,814,600.
                transaction.insert("hash", QString::number(n));
                QByteArray text;
                if (c.room) {
                    // The buffer's capacity is 9000 bytes past what it then holds, the room a row
                    // must not keep.
                    text.reserve(9073 + *c.room);
                    text += compactText(transaction);
                }
                history.addNewest(HistoryRow(1, 1, false, transaction, text));
            }
        }
        ASSERT_EQ(history.size(), static_cast<std::size_t>(rows));
        EXPECT_GE(history.keptBytes(), static_cast<std::size_t>(rows) * 9073);
        // Heap growth must stay within the kept bytes plus 1024 per row, 204,800 bytes here.
        EXPECT_TRUE(kox::test::withinBound("the history's heap", kox::test::heapInUse() - before, history.keptBytes() + rows * besidesTheText, "bytes"));
    }
}

TEST(MessageText, TransactionsAreCutFromTheReplyAsQtReadsIt)
{
    struct Case {
        char const* name;
        QByteArray reply;
        // Per element, the transaction's text, or "" for none.
        std::vector<QByteArray> expected;
        // Qt 5.15's parser loses the nested value that a repeated member replaces, which the
        // leak checker reports: the texts of these cases are the ones Qt keeps, the last, and
        // the fuzzing of server messages compares them with Qt's parse.
        bool repeatsMembers = false;
    };
    Case const cases[] = {
        {"compact", R"({"result":{"transactions":[{"tx":{"a":1}},{"meta":{},"tx":{"b":"}"}}]}})", {R"({"a":1})", R"({"b":"}"})"}},
        {"spaced", "{ \"result\" : { \"transactions\" : [ { \"tx\" :\n{ \"a\" : [ 1 , 2 ] } } ] } }", {"{ \"a\" : [ 1 , 2 ] }"}},
        {"strings with quotes and brackets", R"({"result": {"note": "]}\"{[", "transactions": [{"tx": {"m": "\\\"}"}}]}})",
         {R"({"m": "\\\"}"})"}},
        {"the last tx of an entry", R"({"result": {"transactions": [{"tx": {"old": 1}, "tx": {"new": 2}}]}})", {R"({"new": 2})"}, true},
        {"the last transactions of a result", R"({"result": {"transactions": [{"tx": {}}], "transactions": [{"tx": {"b": 1}}, {}]}})",
         {R"({"b": 1})", ""}, true},
        {"the last result", R"({"result": {"transactions": [{"tx": {"a": 1}}]}, "result": {"transactions": []}})", {}, true},
        {"entries and tx of other types", R"({"result": {"transactions": [5, {"tx": "text"}, {"tx": {"a": 1}, "tx": 7}, null]}})",
         {"", "", "", ""}, true},
        {"a tx member inside the transaction is its own", R"({"result": {"transactions": [{"tx": {"tx": {"inner": 1}}}]}})",
         {R"({"tx": {"inner": 1}})"}},
    };
    for (Case const& c : cases) {
        // The result has one text per entry of the last transactions array; an entry without an
        // object tx gives an empty text.
        auto const cut = accountTxTransactionTexts(c.reply);
        ASSERT_TRUE(cut.has_value()) << c.name;
        EXPECT_EQ(*cut, c.expected) << c.name;
        if (c.repeatsMembers)
            continue;
        // Each text reads as the object Qt found there.
        QJsonArray const transactions = parsed(c.reply).value("result").toObject().value("transactions").toArray();
        ASSERT_EQ(cut->size(), static_cast<std::size_t>(transactions.size())) << c.name;
        for (int index = 0; index < transactions.size(); ++index) {
            QByteArray const& text = (*cut)[static_cast<std::size_t>(index)];
            if (!text.isEmpty()) {
                // The cut text must parse to the same object Qt found under tx, which is the last
                // tx of the entry.
                EXPECT_EQ(parsed(text), transactions.at(index).toObject().value("tx").toObject()) << c.name;
            }
        }
    }
}

TEST(MessageText, ANameWrittenWithEscapesOrATextThatIsNoReplyIsNotFollowed)
{
    // A name matched must be written without escapes; a reply that breaks off or is malformed
    // gives no result at all.
    QByteArray const unfollowed[] = {
        R"({"result": {"transactions": [{"t\u0078": {"a": 1}}]}})",
        R"({"r\u0065sult": {"transactions": []}, "result": {"transactions": [{"tx": {}}]}})",
        R"({"result": {"tr\ansactions": []}})",
        R"({"result": {"transactions": [{"tx": {"a": "unterminated}]}})",
        R"({"result": {"transactions": [{"tx" {}}]}})",
        R"({"result": {"transactions": [}]}})",
        R"({"result")",
    };
    for (QByteArray const& reply : unfollowed)
        EXPECT_FALSE(accountTxTransactionTexts(reply).has_value()) << reply.constData();
    // An empty text, an array or a bare number is no reply: no result.
    for (QByteArray const& reply : {QByteArray(), QByteArray("[]"), QByteArray("  7")})
        EXPECT_EQ(accountTxTransactionTexts(reply), std::optional<std::vector<QByteArray>>()) << reply.constData();
    // A reply whose result is not an object gives an empty list of texts, not no result.
    EXPECT_EQ(accountTxTransactionTexts(R"({"id": 1, "result": 5})"), std::optional<std::vector<QByteArray>>(std::vector<QByteArray>()));
}

TEST(MessageText, TheStreamedTransactionIsTheLastOfItsName)
{
    struct Case {
        QByteArray message;
        QByteArray expected;
    };
    // Only the last top-level transaction counts; if it is not an object the text is empty, and
    // the one nested in meta is never read.
    Case const cases[] = {
        {R"({"type": "transaction", "transaction": {"hash": "H"}, "meta": {"transaction": {}}})", R"({"hash": "H"})"},
        {R"({"transaction": {"hash": "1"}, "transaction": {"hash": "2"}})", R"({"hash": "2"})"},
        {R"({"transaction": {"hash": "1"}, "transaction": "2"})", ""},
        {R"({"tr\u0061nsaction": {"hash": "1"}})", ""},
        {R"({"type": "transaction"})", ""},
        {"not json", ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(streamTransactionText(c.message), c.expected) << c.message.constData();
}

namespace {

AccountBook threeAccounts()
{
    // Three accounts at indices 0, 1 and 2 in the order added.
    AccountBook book;
    for (char const* address : {"rA", "rB", "rC"})
        book.add(address);
    return book;
}

} // namespace

TEST(AccountBook, RepliesChangeTheAccountTheyName)
{
    AccountBook book = threeAccounts();
    // An info reply carries address, sequence and balance and returns the index it changed; an
    // unknown address changes nothing.
    EXPECT_EQ(book.applyAccountInfo({"rB", 7, 250000000}), std::optional<std::size_t>(1));
    EXPECT_EQ(book.applyAccountInfo({"rSomeoneElse", 9, 5}), std::nullopt);
    EXPECT_EQ(book.at(1).balance, 250000000);
    EXPECT_EQ(book.at(1).sequence, 7);
    EXPECT_EQ(book.at(0).balance, 0);
    // Forgetting the balance sets it to 0 and keeps the sequence.
    book.forgetBalance(1);
    EXPECT_EQ(book.at(1).balance, 0);
    EXPECT_EQ(book.at(1).sequence, 7);

    // A transactions reply replaces the account's history in the order given, and an empty one
    // empties it.
    EXPECT_EQ(book.applyAccountTx({"rC", {row("X"), row("Y")}}), std::optional<std::size_t>(2));
    EXPECT_EQ(book.applyAccountTx({"rSomeoneElse", {row("Z")}}), std::nullopt);
    EXPECT_EQ(hashes(book.at(2).history), QStringList({"X", "Y"}));
    EXPECT_TRUE(book.at(0).history.empty());
    EXPECT_EQ(book.applyAccountTx({"rC", {}}), std::optional<std::size_t>(2));
    EXPECT_TRUE(book.at(2).history.empty());

    EXPECT_EQ(book.addresses(), QJsonArray({"rA", "rB", "rC"}));
    EXPECT_EQ(book.indexOf("rC"), std::optional<std::size_t>(2));
    // removeLast drops rC from the addresses and from lookups.
    book.removeLast();
    EXPECT_EQ(book.addresses(), QJsonArray({"rA", "rB"}));
    EXPECT_EQ(book.indexOf("rC"), std::nullopt);
}

TEST(AccountBook, APaymentGoesIntoTheHistoriesOfTheOwnAccountsItJoinsOnce)
{
    struct Case {
        char const* name;
        char const* from;
        char const* to;
        std::vector<std::size_t> added;
        std::vector<char const*> amounts;
    };
    // A payment to itself goes into the one history once, shown as sent.
    Case const cases[] = {
        {"between two own accounts", "rA", "rC", {0, 2}, {"-0.001000 KOX", "", "0.001000 KOX"}},
        {"from one", "rB", "rOther", {1}, {"", "-0.001000 KOX", ""}},
        {"to one", "rOther", "rA", {0}, {"0.001000 KOX", "", ""}},
        {"to itself", "rB", "rB", {1}, {"", "-0.001000 KOX", ""}},
        {"of others", "rOther", "rElse", {}, {"", "", ""}},
    };
    for (Case const& c : cases) {
        AccountBook fresh = threeAccounts();
        TransactionNews news;
        // A succeeded native payment of 1000 with hash H.
        news.succeeded = news.nativePayment = true;
        news.account = c.from;
        news.destination = c.to;
        news.hash = "H";
        news.amount = 1000;
        news.transaction = payment("H", c.from, c.to);
        // Account roots carry address, balance and sequence: the sender's at 8990 and 8, and rC's
        // at 1000 and 1, the latter in every case's news.
        news.accountRoots = {{c.from, 8990, 8}, {"rC", 1000, 1}};
        // The indices of the own accounts whose histories took the payment; the sender's shows the
        // amount negative and the receiver's positive.
        EXPECT_EQ(fresh.applyPayment(news), c.added) << c.name;
        for (std::size_t account = 0; account < 3; ++account) {
            TransactionHistory const& history = fresh.at(account).history;
            EXPECT_EQ(history.empty() ? QString() : history.at(0).text(HistoryRow::Amount), c.amounts[account]) << c.name;
        }
        // The same message again adds nothing.
        EXPECT_TRUE(fresh.applyPayment(news).empty()) << c.name;
        for (std::size_t account = 0; account < 3; ++account)
            EXPECT_LE(fresh.at(account).history.size(), 1u) << c.name;
        // rC's root is applied even when the payment joins no own account.
        EXPECT_EQ(fresh.at(2).balance, 1000) << c.name;
        EXPECT_EQ(fresh.at(2).sequence, 1) << c.name;
        // Only when the sender is one of the book's accounts is its balance checked.
        if (auto const sender = fresh.indexOf(c.from)) {
            EXPECT_EQ(fresh.at(*sender).balance, 8990) << c.name;
        }
    }
}
