/*
 * Drives WalletMain without a network: startSession invokes the onConnected slot so a session's
 * requests go into an unconnected socket, and feed invokes onTextMessageReceived with each reply
 * or stream message. Request ids follow the session's order, so a test can answer a pending id or
 * deliberately use one that is not pending. Effects are read from the status bar texts, the ledger
 * labels, the fee placeholder and the history table, while ModalScript records any modal box and
 * QtLogCapture collects what was logged. The last tests build TransactionHistory and TxTable by
 * hand to check the memory painting takes and how rows leave a history that has a byte budget.
 */
#include "ModalScript.h"
#include "QtLogCapture.h"
#include "TestServers.h"
#include "WalletFixture.h"
#include "WindowProbe.h"
#include "support/HeapInUse.h"
#include "support/MemoryBound.h"

#include "wallet/TxTable.h"
#include "wallet/WalletMain.h"
#include "wallet/core/LogBudget.h"
#include "wallet/core/LogExcerpt.h"
#include "wallet/core/TransactionHistory.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

using namespace kox::test;

namespace {

// The text that the hidden JSON column holds, and that the transaction view shows, for a row kept
// whole.
QString indented(QJsonObject const& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// Hands the window a message as its socket would.
void feed(WalletMain& window, QString const& text)
{
    // Invoked by name with a direct connection, the slot runs at once, so its effects are visible
    // when feed returns; a renamed slot makes invokeMethod return false and fails the test.
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "onTextMessageReceived", Qt::DirectConnection, Q_ARG(QString, text)));
}

void feed(WalletMain& window, QJsonObject const& message)
{
    feed(window, compact(message));
}

// The requests of a new connection, sent into an unconnected socket: ids 1 and 2 ask for the
// two accounts' state, 3 and 4 for their histories, 5 subscribes.
void startSession(WalletMain& window)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "onConnected", Qt::DirectConnection));
}

QJsonObject reply(int id, QJsonObject const& result)
{
    // The envelope of a successful response; the window matches it to a request by its id.
    return {{"id", id}, {"result", result}, {"status", "success"}, {"type", "response"}};
}

QJsonObject accountInfo(int id, QString const& account, char const* balance, int sequence)
{
    // Balance is a string of drops: "250000000" shows as 250.000000 KOX.
    return reply(id, {{"account_data", QJsonObject{{"Account", account}, {"Balance", balance}, {"Sequence", sequence}}}});
}

QJsonObject payment(QString const& from, QString const& to, char const* drops, char const* hash, int date)
{
    // The date counts seconds from 01/01/2000 00:00:00 as the history shows it: 0 is 01/01/2000
    // 00:00:00, 86399 is 23:59:59 and 604303682 is 24/02/2019 06:08:02. Flags 2147483648 is 2^31,
    // written as a double.
    return {{"Account", from}, {"Amount", drops}, {"Destination", to}, {"Fee", "10"}, {"Flags", 2147483648.0},
            {"Sequence", 7}, {"TransactionType", "Payment"}, {"date", date}, {"hash", hash}};
}

QJsonObject historyEntry(QJsonObject const& tx, bool validated = true, char const* result = "tesSUCCESS")
{
    // The defaults make an entry the history keeps; tests clear validated or change the result to
    // see entries left out.
    return {{"meta", QJsonObject{{"TransactionResult", result}}}, {"tx", tx}, {"validated", validated}};
}

QJsonObject accountTx(int id, QString const& account, QJsonArray const& entries)
{
    return reply(id, {{"account", account}, {"transactions", entries}});
}

QJsonObject accountRoot(char const* change, QString const& account, char const* balance, int sequence)
{
    QJsonObject const fields{{"Account", account}, {"Balance", balance}, {"Sequence", sequence}};
    bool const created = QString(change) == "CreatedNode";
    // A created account has its fields under NewFields and a changed one under FinalFields, and
    // the payment test reads balances from both.
    return {{change, QJsonObject{{"LedgerEntryType", "AccountRoot"}, {created ? "NewFields" : "FinalFields", fields}}}};
}

QJsonObject transactionMessage(QJsonObject const& tx, QJsonArray const& nodes, char const* result = "tesSUCCESS",
                               qint64 ledgerIndex = 12345678)
{
    // ledger_index defaults to 12345678 so that a test can see the stream update the ledger field.
    return {{"type", "transaction"}, {"engine_result", result}, {"ledger_index", ledgerIndex}, {"transaction", tx},
            {"meta", QJsonObject{{"AffectedNodes", nodes}, {"TransactionResult", result}}}};
}

// The visible texts of the history table, row by row, and the hidden JSON column apart.
std::vector<QStringList> historyTexts(WalletMain const& window)
{
    auto* table = child<QTableWidget>(window, "txView");
    std::vector<QStringList> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < 5; ++column)
            texts << (table->item(row, column) ? table->item(row, column)->text() : QString("<none>"));
        rows.push_back(texts);
    }
    return rows;
}

bool isOnline(WalletMain const& window, QString const& address)
{
    // Online means all three at once: the title names the main account, Send is enabled and the
    // second tab can be opened.
    return window.windowTitle() == "KOX Wallet [" + address + "]"
           && child<QPushButton>(window, "sendButton")->isEnabled()
           && child<QTabWidget>(window, "tabWidget")->isTabEnabled(1);
}

class Replies : public WalletTest {
protected:
    void SetUp() override
    {
        WalletTest::SetUp();
        // Two accounts, with a as the main one, so requests 1 to 5 are a's state, b's state, a's
        // history, b's history and the subscription.
        writeStore(plainStore({a, b}, 0));
    }

    TestKey const a = testKey(1);
    TestKey const b = testKey(2);
};

} // namespace

TEST_F(Replies, EachStateReplyAndLedgerCloseTakesTheWindowOnline)
{
    struct Case {
        char const* name;
        QJsonObject message;
        char const* status;
    };
    // Any of these replies brings the window online, even for an account outside the wallet, and
    // an error member that is null counts as success. A closed ledger's hash is shown by its first
    // six characters, so "ABCDEF0123" reads ABCDEF and the two-character "AB" stays whole.
    Case const cases[] = {
        {"account_info", accountInfo(1, a.address, "1", 1), "Network status: Account info retrieved"},
        {"account_info of another account", accountInfo(2, "rNotInThisWallet", "1", 1), "Network status: Account info retrieved"},
        {"account_tx", accountTx(3, a.address, {}), "Network status: New transaction entry received"},
        {"account_tx of another account", accountTx(4, "rNotInThisWallet", {}), "Network status: New transaction entry received"},
        {"subscribe", reply(5, {{"fee_ref", 10}}), "Network status: Subscribed to ledger and account notifications"},
        {"subscribe, error null", QJsonObject{{"id", 5}, {"error", QJsonValue::Null}, {"result", QJsonObject{}}},
         "Network status: Subscribed to ledger and account notifications"},
        {"ledgerClosed", ledgerClosed(8, "ABCDEF0123"), "Network status: ledger ABCDEF closed"},
        {"ledgerClosed with a short hash", ledgerClosed(8, "AB"), "Network status: ledger AB closed"},
    };
    for (Case const& c : cases) {
        // Each case gets a new window, so one message's effect cannot carry into the next.
        WalletMain window;
        startSession(window);
        // Starting a session alone must not bring the window online; only the fed message may.
        ASSERT_FALSE(isOnline(window, a.address));
        ModalScript script;
        feed(window, c.message);
        EXPECT_TRUE(isOnline(window, a.address)) << c.name;
        EXPECT_EQ(statusTexts(window).value(2), c.status) << c.name;
        EXPECT_TRUE(script.seen().empty()) << c.name;
    }
}

TEST_F(Replies, MessagesThatGoNowhereAreLoggedAndChangeNothing)
{
    struct Case {
        char const* name;
        QString text;
        QString log;
    };
    // Id 7 is not among the session's ids 1 to 5.
    QString const unrequested = compact(accountInfo(7, a.address, "5", 1));
    // The log keeps 120 characters of a server's text, followed by the text's full length; the
    // malformed ledger close is logged as it came, spacing included. An error reply and an unknown
    // stream type are dropped without a line.
    Case const cases[] = {
        {"not JSON", "not json", "Malformed JSON message received: not json"},
        {"neither id nor type", R"({"result": {}})", R"(Malformed JSON message received: {"result": {}})"},
        // Longer than the log shows of a server's text.
        {"unrequested id", unrequested,
         "Unrequested message received: " + unrequested.left(120) + QString("... (%1 characters)").arg(unrequested.size())},
        {"null result", R"({"id": 1, "result": null})", "Something went wrong, NULL data received instead of proper response"},
        // As it came, not as Qt would write the object anew.
        {"a malformed ledger close", R"({ "type" : "ledgerClosed", "fee_ref": "10" })",
         R"(Malformed ledger message received: { "type" : "ledgerClosed", "fee_ref": "10" })"},
        {"error", R"({"id": 5, "error": "noNetwork"})", ""},
        {"unknown stream", R"({"type": "serverStatus"})", ""},
    };
    for (Case const& c : cases) {
        WalletMain window;
        startSession(window);
        ModalScript script;
        QtLogCapture log;
        feed(window, c.text);
        // An empty expected log means no line at all, not one empty line.
        EXPECT_EQ(log.lines(), c.log.isEmpty() ? QStringList() : QStringList{c.log}) << c.name;
        EXPECT_EQ(statusTexts(window),
                  QStringList({"Balance: 0.000000 KOX", "Current ledger: -1", "Network status: Initialization is in progress"}))
            << c.name;
        EXPECT_TRUE(script.seen().empty()) << c.name;
    }
}

TEST_F(Replies, AFloodOfMessagesThatGoNowhereWritesAtMostTheLogBudget)
{
    WalletMain window;
    startSession(window);
    QtLogCapture log;
    QString const kinds[] = {"{}", "[]", "x", R"({"id": 77, "result": {}})", R"({"id": 78})",
                             R"({"type": "ledgerClosed", "ledger_index": "8"})"};
    // The six kinds cycle 1000 times each; each kind on its own is a message the window logs and
    // otherwise ignores.
    int const messages = 6000;
    auto const start = std::chrono::steady_clock::now();
    for (int message = 0; message < messages; ++message)
        feed(window, kinds[message % std::size(kinds)]);
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Once the budget has had time to fill again, the next line says how many were left out. The
    // event loop does not run meanwhile: the window's first connection, due half a second after
    // it opens, would change its status while a slow machine still floods it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The last message comes after the pause, so the budget can report the lines it held back.
    feed(window, "{}");

    QRegularExpression const leftOut("^(\\d+) more lines about the server's messages were left out of the log$");
    int written = 0;
    long long counted = 0;
    // Summary lines are counted for the number they report; every other line is one message
    // written.
    for (QString const& line : log.lines()) {
        QRegularExpressionMatch const match = leftOut.match(line);
        if (match.hasMatch())
            counted += match.captured(1).toLongLong();
        else
            ++written;
    }
    // At least a full burst is written, and no more than the burst plus what the budget refills
    // over the flood and the pause, with one to spare. The 6000 messages and the final one, 6001
    // in all, must each be either written or counted as left out.
    EXPECT_GE(written, static_cast<int>(LogBudget::burst));
    EXPECT_LE(written, LogBudget::burst + LogBudget::perSecond * (seconds + 0.3) + 1);
    EXPECT_EQ(written + counted, messages + 1);
    EXPECT_EQ(statusTexts(window).value(2), "Network status: Initialization is in progress");
}

TEST_F(Replies, AMessageThatNamesAMemberTwiceIsMalformedAndChangesNothing)
{
    // Each text names "@" where its twin names a member again, by a name Qt could take for
    // another's, or by names Qt orders so that it misses a member: with the twin's name, the
    // message changes the window; with the repeat, it is logged as malformed and changes nothing.
    struct Case {
        char const* name;
        QString text;
        char const* repeat;
        char const* twin;
        QString twinStatus;
    };
    QString const tx = compact(payment(b.address, a.address, "20", "BBBB", 0));
    QString const paid = compact(transactionMessage(payment(b.address, a.address, "20", "CCCC", 0),
                                                    {accountRoot("ModifiedNode", a.address, "70", 8)}));
    Case const cases[] = {
        {"account_info", QString(R"({"id": 1, "result": {"account_data": {"Account": "%1", "Balance": "5000000"}}, "@": {"account_data": {}}})").arg(a.address),
         "result", "extra", "Network status: Account info retrieved"},
        {"account_tx, a nested name", QString(R"({"id": 3, "result": {"account": "%1", "transactions": [{"meta": {"TransactionResult": "tesSUCCESS"}, "validated": true, "tx": %2, "@": {"hash": "X"}}]}})").arg(a.address, tx),
         "tx", "note", "Network status: New transaction entry received"},
        {"subscribe", R"({"id": 5, "result": {"fee_ref": 10, "@": 20}})", "fee_ref", "fee_base",
         "Network status: Subscribed to ledger and account notifications"},
        {"ledgerClosed", R"({"type": "ledgerClosed", "ledger_index": 8, "ledger_hash": "ABCDEF0123", "@": 9})", "ledger_index",
         "txn_count", "Network status: ledger ABCDEF closed"},
        {"a repeat spelled with an escape", R"({"type": "ledgerClosed", "ledger_index": 8, "ledger_hash": "ABCDEF0123", "@": 9})",
         "ledger\\u005findex", "ledger\\u005fcount", "Network status: ledger ABCDEF closed"},
        {"a lone surrogate", R"({"type": "ledgerClosed", "ledger_index": 8, "ledger_hash": "ABCDEF0123", "@": 9})", "\\udfff",
         "txn_count", "Network status: ledger ABCDEF closed"},
        {"U+FFFD", R"({"type": "ledgerClosed", "ledger_index": 8, "ledger_hash": "ABCDEF0123", "@": 9})", "\xEF\xBF\xBD",
         "txn_count", "Network status: ledger ABCDEF closed"},
        {"names above U+D7FF, raw and escaped", R"({"type": "ledgerClosed", "ledger_index": 8, "ledger_hash": "ABCDEF0123", "@": 9})",
         "\xEE\x80\x80\": 1, \"\\ud800\\udc00", "txn_count", "Network status: ledger ABCDEF closed"},
        {"unrequested", R"({"id": 70, "type": "ledgerClosed", "ledger_index": 8, "ledger_hash": "ABCDEF0123", "result": {"x": [1], "@": {}}})",
         "x", "y", "Network status: ledger ABCDEF closed"},
        {"transaction", QString(paid).replace(R"("type":)", R"("@": {"a": [1]}, "type":)"), "meta", "note",
         "Network status: Initialization is in progress"},
    };
    QStringList const untouched{"Balance: 0.000000 KOX", "Current ledger: -1", "Network status: Initialization is in progress"};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The same text is used twice: once with "@" spelled as the case's repeat and once as its
        // twin, so the two messages differ only in the spelling of that one name.
        QString const repeated = QString(c.text).replace("\"@\"", QString("\"%1\"").arg(c.repeat));
        QString const twin = QString(c.text).replace("\"@\"", QString("\"%1\"").arg(c.twin));
        {
            WalletMain window;
            startSession(window);
            ModalScript script;
            QtLogCapture log;
            feed(window, repeated);
            // The single log line carries logExcerpt of the text as it came, and status, history
            // and modal boxes are all left untouched.
            EXPECT_EQ(log.lines(), QStringList{"Malformed JSON message received: " + logExcerpt(repeated)});
            EXPECT_EQ(statusTexts(window), untouched);
            EXPECT_TRUE(historyTexts(window).empty());
            EXPECT_TRUE(script.seen().empty());
        }
        WalletMain window;
        startSession(window);
        ModalScript script;
        QStringList const before = statusTexts(window);
        feed(window, twin);
        EXPECT_EQ(statusTexts(window).value(2), c.twinStatus);
        // The twin must show the case's status and change at least one status text or the history.
        EXPECT_TRUE(statusTexts(window) != before || !historyTexts(window).empty());
    }
}

TEST_F(Replies, AnAnsweredIdLeavesThePendingTable)
{
    struct Case {
        char const* name;
        QJsonObject first;
    };
    // Whatever form the first answer to id 1 takes, whether error, null result or a proper reply,
    // id 1 stops being pending, so a second reply with it is logged as unrequested.
    Case const cases[] = {
        {"error reply", QJsonObject{{"id", 1}, {"error", "actNotFound"}}},
        {"null result", QJsonObject{{"id", 1}, {"result", QJsonValue::Null}}},
        {"reply", accountInfo(1, a.address, "3000000", 1)},
    };
    for (Case const& c : cases) {
        WalletMain window;
        startSession(window);
        feed(window, c.first);
        QtLogCapture log;
        feed(window, accountInfo(1, a.address, "5000000", 1));
        // The first 30 characters are exactly the "Unrequested message received: " prefix,
        // trailing space included.
        EXPECT_EQ(log.lines().value(0).left(30), "Unrequested message received: ") << c.name;
    }
}

TEST_F(Replies, AccountInfoSetsTheBalanceOfItsAccount)
{
    WalletMain window;
    startSession(window);
    feed(window, accountInfo(1, a.address, "250000000", 7));
    // 250000000 drops is 250.000000 KOX.
    EXPECT_EQ(statusTexts(window).value(0), "Balance: 250.000000 KOX");
    // Another account's balance is kept, not shown.
    feed(window, accountInfo(2, b.address, "5", 1));
    // b is not the main account, so its balance does not reach the status bar.
    EXPECT_EQ(statusTexts(window).value(0), "Balance: 250.000000 KOX");
    // Going offline forgets the main balance until the next reply.
    QMetaObject::invokeMethod(&window, "doReconnect", Qt::DirectConnection);
    EXPECT_EQ(statusTexts(window).value(0), "Balance: 0.000000 KOX");
    EXPECT_EQ(statusTexts(window).value(2), "Network status: Reconnecting");
}

TEST_F(Replies, LedgerFiguresFillTheLedgerTabAndTheFeePlaceholder)
{
    WalletMain window;
    startSession(window);
    // A fee_ref of 15 drops gives the placeholder 0.000015, and ledger_index 1000 fills both the
    // label and the status text.
    feed(window, reply(5, {{"fee_base", 10}, {"fee_ref", 15}, {"ledger_index", 1000}, {"reserve_base", 20000000}}));
    EXPECT_EQ(child<QLineEdit>(window, "sendTransactionFeeValue")->placeholderText(), "0.000015");
    EXPECT_EQ(child<QLabel>(window, "latestLedgerNum")->text(), "1000");
    EXPECT_EQ(statusTexts(window).value(1), "Current ledger: 1000");

    feed(window, ledgerClosed(1001, "ABCDEF0123456789"));
    struct LedgerValue {
        char const* label;
        char const* text;
    };
    // A reserve of 20000000 drops shows as 20.000000 KOX, and a fee of 10 drops as 0.000010 KOX.
    LedgerValue const values[] = {
        {"latestLedgerNum", "1001"},           {"latestLedgerHash", "ABCDEF0123456789"},
        {"closeTime", "24/02/2019 06:08:02"},  {"transactionsCount", "12"},
        {"baseFeeValue", "0.000010 KOX"},      {"feeRefValue", "0.000010 KOX"},
        {"baseReserveValue", "20.000000 KOX"},
    };
    for (LedgerValue const& value : values)
        EXPECT_EQ(child<QLabel>(window, value.label)->text(), value.text) << value.label;
    // The ledger close's fee of 10 drops replaces the subscribe reply's 15 in the placeholder.
    EXPECT_EQ(child<QLineEdit>(window, "sendTransactionFeeValue")->placeholderText(), "0.000010");
    EXPECT_EQ(statusTexts(window), QStringList({"Balance: 0.000000 KOX", "Current ledger: 1001", "Network status: ledger ABCDEF closed"}));
}

TEST_F(Replies, LedgerFiguresOfAnotherTypeLeaveTheWindowsFiguresAsTheyWere)
{
    WalletMain window;
    startSession(window);
    feed(window, reply(5, {{"fee_base", 10}, {"fee_ref", 15}, {"ledger_index", 1000}, {"reserve_base", 20000000}}));
    feed(window, ledgerClosed(1001, "ABCDEF0123456789"));
    QJsonObject retyped = ledgerClosed(1002, "0123456789ABCDEF");
    // A fee given as a string, and a ledger index of 1e300, which is beyond any integer index,
    // each make the whole close be refused, so the labels keep ledger 1001's values.
    retyped.insert("fee_ref", "10");
    feed(window, retyped);
    QJsonObject inflated = ledgerClosed(1003, "FEDCBA9876543210");
    inflated.insert("ledger_index", 1e300);
    feed(window, inflated);
    EXPECT_EQ(child<QLabel>(window, "latestLedgerNum")->text(), "1001");
    EXPECT_EQ(child<QLabel>(window, "latestLedgerHash")->text(), "ABCDEF0123456789");
    EXPECT_EQ(child<QLabel>(window, "feeRefValue")->text(), "0.000010 KOX");

    // So does a subscribe reply of a new session (its ids go on from 6: 10 subscribes).
    startSession(window);
    feed(window, reply(10, {{"fee_base", 10}, {"fee_ref", "99"}, {"ledger_index", 1004}, {"reserve_base", 20000000}}));
    EXPECT_EQ(child<QLabel>(window, "latestLedgerNum")->text(), "1001");
    EXPECT_EQ(child<QLineEdit>(window, "sendTransactionFeeValue")->placeholderText(), "0.000010");
}

TEST_F(Replies, AReferenceFeeBelowADropIsNotTakenAndAnEmptyFeeFieldPaysTheLastGoodOne)
{
    // The network's last good fee is 10 drops when the figure comes, by a subscribe reply or a
    // ledger close. Past the top the fee is taken, but a payment must type its fee.
    struct Value {
        qint64 feeRef;
        char const* shown;
        bool confirmed;
    };
    // Values at or below zero are not taken and leave the last good 10 drops. From 1 drop up to
    // 1000000 drops (1.000000 KOX), the fee is taken and offered for confirmation. A fee of
    // 1000001 drops is shown, but a payment with an empty fee field is refused with a warning.
    Value const values[] = {
        {-10, "0.000010", true},
        {0, "0.000010", true},
        {1, "0.000001", true},
        {1000000, "1.000000", true},
        {1000001, "1.000001", false},
    };
    for (bool const bySubscribe : {true, false}) {
        for (Value const& v : values) {
            SCOPED_TRACE((bySubscribe ? "subscribe, fee_ref " : "ledgerClosed, fee_ref ") + std::to_string(v.feeRef));
            WalletMain window;
            startSession(window);
            feed(window, accountInfo(1, a.address, "1000000000", 1));
            // This close sets the last good fee that the refused values fall back to.
            feed(window, ledgerClosed(1001));
            if (bySubscribe) {
                feed(window, reply(5, {{"fee_base", 10}, {"fee_ref", v.feeRef}, {"ledger_index", 1002}, {"reserve_base", 20000000}}));
            } else {
                QJsonObject close = ledgerClosed(1002);
                close.insert("fee_ref", v.feeRef);
                feed(window, close);
            }
            EXPECT_EQ(statusTexts(window).value(1), "Current ledger: 1002");
            EXPECT_EQ(child<QLabel>(window, "feeRefValue")->text().toStdString(), std::string(v.shown) + " KOX");
            EXPECT_EQ(child<QLineEdit>(window, "sendTransactionFeeValue")->placeholderText().toStdString(), v.shown);

            // The fee field is left empty, so sending uses the network's fee that the placeholder
            // shows.
            child<QLineEdit>(window, "receiverAddressEdit")->setText(b.address);
            child<QLineEdit>(window, "amountToSend")->setText("1");
            // A confirmation is answered No, so nothing is sent; the warning is dismissed with Ok.
            ModalScript script({ModalScript::press(v.confirmed ? QMessageBox::No : QMessageBox::Ok)});
            child<QPushButton>(window, "sendButton")->click();
            ASSERT_EQ(script.seen().size(), 1u);
            if (v.confirmed)
                EXPECT_TRUE(script.seen()[0].text.endsWith(QString("Fee: ") + v.shown + " KOX (the network's fee)"))
                    << script.seen()[0].text.toStdString();
            else
                EXPECT_EQ(script.seen()[0].text, "The network's reference fee is unusually high: type the fee you agree to pay.");
        }
    }
}

TEST_F(Replies, AnEmptyFeeFieldBeforeTheNetworkGaveAFeeIsNamedAsTheWalletsStartingFee)
{
    // The starting fee and a network's fee of one drop look the same: the confirmation says whose
    // it is.
    QString const starting = "Fee: 0.000001 KOX (the wallet's starting fee: the network has not given its fee yet)";
    QString const networks = "Fee: 0.000001 KOX (the network's fee)";
    // A subscribe reply with the fee given, or none when it is left out.
    auto subscribed = [](std::optional<int> feeRef) {
        QJsonObject figures{{"fee_base", 10}, {"ledger_index", 1002}, {"reserve_base", 20000000}};
        if (feeRef)
            figures.insert("fee_ref", *feeRef);
        return reply(5, figures);
    };
    auto closed = [](std::optional<int> feeRef) {
        QJsonObject close = ledgerClosed(1003);
        // The fixture's close carries a fee_ref of its own; it is removed so that only the case's
        // value, or none, is present.
        close.remove("fee_ref");
        if (feeRef)
            close.insert("fee_ref", *feeRef);
        return close;
    };
    struct Case {
        char const* what;
        std::vector<QJsonObject> messages;
        QString feeLine;
    };
    // A fee_ref of 0 is not usable, so a subscribe reply of 0 followed by a close without a fee
    // leaves the starting fee. A usable one drop from either message is named as the network's
    // fee, though the amount is the same 0.000001.
    Case const cases[] = {
        {"a subscribe reply without a fee", {subscribed(std::nullopt)}, starting},
        {"a subscribe reply and a close whose fees are not usable", {subscribed(0), closed(std::nullopt)}, starting},
        {"a subscribe reply of a drop", {subscribed(1)}, networks},
        {"a ledger close of a drop after a subscribe reply without a fee", {subscribed(std::nullopt), closed(1)}, networks},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        WalletMain window;
        startSession(window);
        feed(window, accountInfo(1, a.address, "1000000000", 1));
        for (QJsonObject const& message : c.messages)
            feed(window, message);
        // Every case shows 0.000001 in the placeholder; only the confirmation's wording tells the
        // starting fee from the network's fee.
        EXPECT_EQ(child<QLineEdit>(window, "sendTransactionFeeValue")->placeholderText(), "0.000001");

        child<QLineEdit>(window, "receiverAddressEdit")->setText(b.address);
        child<QLineEdit>(window, "amountToSend")->setText("1");
        ModalScript script({ModalScript::press(QMessageBox::No)});
        child<QPushButton>(window, "sendButton")->click();
        ASSERT_EQ(script.seen().size(), 1u);
        EXPECT_EQ(script.seen()[0].title, "Confirmation");
        EXPECT_TRUE(script.seen()[0].text.endsWith("\n\n" + c.feeLine)) << script.seen()[0].text.toStdString();
    }
}

TEST_F(Replies, AccountTxFillsTheHistoryWithValidatedSuccessfulEntries)
{
    QJsonObject const sent = payment(a.address, b.address, "1500000", "AAAA", 604303682);
    QJsonObject const received = payment(b.address, a.address, "20", "BBBB", 0);
    WalletMain window;
    startSession(window);
    // Of the four entries, only the validated tesSUCCESS ones stay: CCCC is not validated and DDDD
    // failed with tecUNFUNDED_PAYMENT. Amounts are signed for the main account, so a's
    // 1500000-drop payment to b is -1.500000 KOX and b's 20 drops to a is 0.000020 KOX.
    feed(window, accountTx(3, a.address,
                           {historyEntry(sent), historyEntry(payment(a.address, b.address, "1", "CCCC", 1), false),
                            historyEntry(payment(a.address, b.address, "1", "DDDD", 1), true, "tecUNFUNDED_PAYMENT"),
                            historyEntry(received)}));
    std::vector<QStringList> const expected{
        {"24/02/2019 06:08:02", "Payment", "AAAA", "-1.500000 KOX", indented(sent)},
        {"01/01/2000 00:00:00", "Payment", "BBBB", "0.000020 KOX", indented(received)},
    };
    EXPECT_EQ(historyTexts(window), expected);
    auto* table = child<QTableWidget>(window, "txView");
    // Column 4 holds the JSON and is hidden; a double click opens it in the transaction view.
    EXPECT_TRUE(table->isColumnHidden(4));
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "Transaction ID");

    // The other account's history is kept apart.
    feed(window, accountTx(4, b.address, {historyEntry(payment(b.address, a.address, "1", "EEEE", 1))}));
    EXPECT_EQ(historyTexts(window), expected);

    // A later reply replaces the history as a whole: here one that the transaction stream asked
    // for (ids 6 and 7) after a transaction it could not apply.
    feed(window, transactionMessage({{"TransactionType", "OfferCreate"}, {"hash", "FFFF"}}, {}));
    feed(window, accountTx(6, a.address, {historyEntry(received)}));
    EXPECT_EQ(historyTexts(window), std::vector<QStringList>({expected[1]}));
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Date");
}

TEST_F(Replies, PaymentBetweenTwoOwnAccountsAddsOneRowToEachHistoryOnce)
{
    QJsonObject const tx = payment(a.address, b.address, "1000", "H1", 86399);
    // The DirectoryNode names a's account with a balance of 1, but it is not an AccountRoot. a's
    // balance therefore comes from 8990 drops, and b's created root gives 1000 drops.
    QJsonObject const message = transactionMessage(
        tx, {accountRoot("ModifiedNode", a.address, "8990", 8), accountRoot("CreatedNode", b.address, "1000", 1),
             QJsonObject{{"ModifiedNode", QJsonObject{{"LedgerEntryType", "DirectoryNode"},
                                                      {"FinalFields", QJsonObject{{"Account", a.address}, {"Balance", "1"}}}}}}});
    struct Case {
        int mainAccount;
        char const* amount;
        char const* balance;
    };
    Case const cases[] = {{0, "-0.001000 KOX", "Balance: 0.008990 KOX"}, {1, "0.001000 KOX", "Balance: 0.001000 KOX"}};
    for (Case const& c : cases) {
        // SetUp runs again to write a store with the other account as main before a new window
        // opens.
        WalletTest::SetUp();
        writeStore(plainStore({a, b}, c.mainAccount));
        WalletMain window;
        startSession(window);
        feed(window, message);
        std::vector<QStringList> const expected{{"01/01/2000 23:59:59", "Payment", "H1", c.amount, indented(tx)}};
        EXPECT_EQ(historyTexts(window), expected) << c.mainAccount;
        // The stream changes the ledger field alone; the title and the balance wait for the
        // next status update.
        EXPECT_EQ(statusTexts(window), QStringList({"Balance: 0.000000 KOX", "Current ledger: 12345678",
                                                    "Network status: Initialization is in progress"}));
        // The window is not online, because no status reply or ledger close has come in this
        // session.
        EXPECT_FALSE(isOnline(window, c.mainAccount == 0 ? a.address : b.address));

        // The same message a second time adds no row.
        feed(window, message);
        EXPECT_EQ(historyTexts(window), expected) << c.mainAccount;
        // The close shows the balance the transaction left: 8990 drops is 0.008990 KOX for a, and
        // 1000 drops is 0.001000 KOX for b.
        feed(window, ledgerClosed(12345679, "ABCDEF"));
        EXPECT_EQ(statusTexts(window).value(0), c.balance) << c.mainAccount;
    }
}

TEST_F(Replies, PaymentOfOtherAccountsChangesOnlyTheLedgerField)
{
    WalletMain window;
    startSession(window);
    // Neither account belongs to the wallet, so only the stream's ledger index of 77 is taken.
    feed(window, transactionMessage(payment("rSomeone", "rElse", "5", "H2", 1),
                                    {accountRoot("ModifiedNode", "rSomeone", "1", 2)}, "tesSUCCESS", 77));
    EXPECT_TRUE(historyTexts(window).empty());
    EXPECT_EQ(statusTexts(window).value(1), "Current ledger: 77");
}

TEST_F(Replies, UnsuccessfulTransactionAsksForEveryBalanceAgain)
{
    WalletMain window;
    startSession(window);
    feed(window, accountInfo(1, a.address, "7", 1));
    feed(window, accountInfo(2, b.address, "7", 1));
    QJsonObject const failed = transactionMessage(payment(a.address, b.address, "5", "H3", 1),
                                                  {accountRoot("ModifiedNode", a.address, "1", 2)}, "tecUNFUNDED_PAYMENT");
    // A failed transaction adds no row and, unlike a successful one, leaves the ledger field at
    // -1.
    feed(window, failed);
    EXPECT_TRUE(historyTexts(window).empty());
    EXPECT_EQ(statusTexts(window).value(1), "Current ledger: -1");
    // Ids 6 and 7 now wait for the two accounts' state; while they wait, another such message
    // asks nothing more.
    feed(window, failed);
    // Reply 6 is a's state and sets the balance to 42 drops, which is 0.000042 KOX.
    feed(window, accountInfo(6, a.address, "42", 3));
    EXPECT_EQ(statusTexts(window).value(0), "Balance: 0.000042 KOX");
    QtLogCapture log;
    // Reply 7 is still pending and logs nothing. Id 8 was never asked for, so it gives the one
    // logged line, which shows that the second failed message sent no more requests.
    feed(window, accountInfo(7, b.address, "1", 1));
    feed(window, accountInfo(8, b.address, "1", 1));
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(Replies, DoubleClickOnAnyCellOpensThatRowsTransaction)
{
    QJsonObject const first = payment(a.address, b.address, "1500000", "AAAA", 604303682);
    QJsonObject const second = payment(b.address, a.address, "20", "BBBB", 0);
    WalletMain window;
    // Shown so that the table has a geometry for the cell rectangles and the mouse events.
    window.show();
    startSession(window);
    feed(window, accountTx(3, a.address, {historyEntry(first), historyEntry(second)}));
    auto* table = child<QTableWidget>(window, "txView");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        int row;
        int column;
        QString json;
    };
    // Cells in different columns of the same row open the same JSON.
    Case const cases[] = {{0, 0, indented(first)}, {0, 3, indented(first)}, {1, 2, indented(second)}};
    for (Case const& c : cases) {
        QString shown;
        // The dialog's text is read inside the script, while the modal is open, and the dialog is
        // then closed.
        ModalScript script({[&shown](QWidget* dialog) {
            shown = dialog->findChild<QTextBrowser*>("txBrowser")->toPlainText();
            static_cast<QDialog*>(dialog)->accept();
        }});
        QRect const cell = table->visualItemRect(table->item(c.row, c.column));
        // A double click as the platform delivers it: a click, then the double-click event.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        ASSERT_EQ(script.seen().size(), 1u) << c.row << "," << c.column;
        EXPECT_EQ(script.seen()[0].className, "TransactionView");
        EXPECT_EQ(script.seen()[0].title, "Transaction data");
        EXPECT_EQ(shown, c.json) << c.row << "," << c.column;
    }
}

TEST_F(Replies, AStreamedPaymentGoesOnTopOfTheShownHistory)
{
    QJsonObject const older = payment(b.address, a.address, "20", "OLD1", 0);
    QJsonObject const old = payment(a.address, b.address, "30", "OLD2", 1);
    QJsonObject const fresh = payment(a.address, b.address, "40", "NEW", 2);
    WalletMain window;
    startSession(window);
    feed(window, accountTx(3, a.address, {historyEntry(old), historyEntry(older)}));
    auto* table = child<QTableWidget>(window, "txView");
    // A row is selected so the test can check that adding a streamed row clears the selection.
    table->selectRow(1);
    feed(window, transactionMessage(fresh, {accountRoot("ModifiedNode", a.address, "5", 9)}));
    // The streamed payment goes above the rows in the order they were received; it is not sorted
    // in among them.
    std::vector<QStringList> const expected{
        {"01/01/2000 00:00:02", "Payment", "NEW", "-0.000040 KOX", indented(fresh)},
        {"01/01/2000 00:00:01", "Payment", "OLD2", "-0.000030 KOX", indented(old)},
        {"01/01/2000 00:00:00", "Payment", "OLD1", "0.000020 KOX", indented(older)},
    };
    EXPECT_EQ(historyTexts(window), expected);
    EXPECT_TRUE(table->selectedItems().isEmpty());
}

TEST_F(Replies, AStreamedPaymentAddsOneRowAndLeavesTheShownRowsAsTheyAre)
{
    WalletMain window;
    startSession(window);
    feed(window, accountTx(3, a.address, {historyEntry(payment(a.address, b.address, "30", "OLD2", 1)),
                                          historyEntry(payment(b.address, a.address, "20", "OLD1", 0))}));
    auto* table = child<QTableWidget>(window, "txView");
    // Pointers to existing cells, checked after the insertion to show that they moved down one row
    // and were not rebuilt.
    std::vector<QTableWidgetItem*> const shown{table->item(0, 0), table->item(0, 4), table->item(1, 2)};
    feed(window, transactionMessage(payment(a.address, b.address, "40", "NEW", 2), {}));
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 2)->text(), "NEW");
    EXPECT_EQ(std::vector<QTableWidgetItem*>({table->item(1, 0), table->item(1, 4), table->item(2, 2)}), shown);
}

TEST_F(Replies, AHistoryAtItsCapDropsItsOldestRowForAStreamedOne)
{
    int const cap = static_cast<int>(TransactionHistory::maxRows);
    QJsonArray entries;
    // Hashes and dates count down from cap to 1, so the last row, cap - 1, is the oldest, with
    // hash "1".
    for (int n = cap; n > 0; --n)
        entries.append(historyEntry(payment(a.address, b.address, "1", QByteArray::number(n).constData(), n)));
    WalletMain window;
    startSession(window);
    feed(window, accountTx(3, a.address, entries));
    auto* table = child<QTableWidget>(window, "txView");
    ASSERT_EQ(table->rowCount(), cap);
    // Row cap - 2 holds hash "2"; once the oldest leaves, the same cell must be in the last row.
    QTableWidgetItem const* secondOldest = table->item(cap - 2, 2);

    feed(window, transactionMessage(payment(b.address, a.address, "5", "NEW", cap + 1), {}));
    ASSERT_EQ(table->rowCount(), cap);
    EXPECT_EQ(table->item(0, 2)->text(), "NEW");
    // 5 drops from b to a is 0.000005 KOX.
    EXPECT_EQ(table->item(0, 3)->text(), "0.000005 KOX");
    EXPECT_EQ(table->item(cap - 1, 2), secondOldest);
    EXPECT_EQ(table->item(cap - 1, 2)->text(), "2");
    // The dropped transaction is new again to the history.
    feed(window, transactionMessage(payment(a.address, b.address, "1", "1", 1), {}));
    EXPECT_EQ(table->item(0, 2)->text(), "1");
}

// A server that pads its transactions past what a row keeps: the rows still show each payment's
// date, type, hash and amount, and its view says why it shows no more.
TEST_F(Replies, PaddedTransactionsShowTheirColumnsAndTheirViewSaysTheTextWasTooLong)
{
    auto const padded = [](QJsonObject tx) {
        // The padding is 1 << 20 = 1048576 characters, more than a row keeps whole.
        tx.insert("Padding", QString(1 << 20, 'x'));
        return tx;
    };
    QJsonObject const ordinary = payment(a.address, b.address, "30", "OLD", 1);
    WalletMain window;
    window.show();
    startSession(window);
    feed(window, accountTx(3, a.address, {historyEntry(padded(payment(b.address, a.address, "20", "OLDER", 0))),
                                          historyEntry(ordinary)}));
    for (int n = 0; n < 3; ++n)
        feed(window, transactionMessage(padded(payment(a.address, b.address, "1500000", QByteArray::number(n).constData(), 86400 * n)),
                                        {accountRoot("ModifiedNode", a.address, "5", 9)}));
    // What a row keeps of a text that is too long: amount, type, date and hash, with everything
    // else dropped.
    auto const kept = [](char const* drops, int date, QString const& hash) {
        return indented({{"Amount", drops}, {"TransactionType", "Payment"}, {"date", date}, {"hash", hash}});
    };
    // The three streamed payments stand on top, newest first, and the history reply's two follow
    // in its order, OLDER before OLD even though OLDER is older. Dates 86400 and 172800 are one
    // and two days after 01/01/2000.
    std::vector<QStringList> const expected{
        {"03/01/2000 00:00:00", "Payment", "2", "-1.500000 KOX", kept("1500000", 172800, "2")},
        {"02/01/2000 00:00:00", "Payment", "1", "-1.500000 KOX", kept("1500000", 86400, "1")},
        {"01/01/2000 00:00:00", "Payment", "0", "-1.500000 KOX", kept("1500000", 0, "0")},
        {"01/01/2000 00:00:00", "Payment", "OLDER", "0.000020 KOX", kept("20", 0, "OLDER")},
        {"01/01/2000 00:00:01", "Payment", "OLD", "-0.000030 KOX", indented(ordinary)},
    };
    EXPECT_EQ(historyTexts(window), expected);

    auto* table = child<QTableWidget>(window, "txView");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case {
        int row;
        QString label;
    };
    // Row 0 is padded and its view says so; row 4 was kept whole and gets the plain label.
    Case const cases[] = {
        {0, "The server's text of this transaction was too long to keep whole. Its date, type, hash and amount:"},
        {4, "Transaction data:"},
    };
    for (Case const& c : cases) {
        QString label;
        QString shown;
        ModalScript script({[&](QWidget* dialog) {
            label = dialog->findChild<QLabel*>("txDataLabel")->text();
            shown = dialog->findChild<QTextBrowser*>("txBrowser")->toPlainText();
            static_cast<QDialog*>(dialog)->accept();
        }});
        QRect const cell = table->visualItemRect(table->item(c.row, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        ASSERT_EQ(script.seen().size(), 1u) << c.row;
        EXPECT_EQ(label, c.label) << c.row;
        EXPECT_EQ(shown, expected[static_cast<std::size_t>(c.row)][4]) << c.row;
    }
}

// Qt 5.15's JSON parser loses the value that a repeated member replaces, so a row that read its
// text again to paint a cell would lose it at every repaint, here with a text no message brings
// any more. Painting reads what the row kept when it was made.
TEST(HistoryTable, RepaintingAndHoveringTakesNoMemory)
{
    QJsonArray nested;
    // 600 nested pairs make the first Memos a large value, which the repeated Memos member
    // replaces.
    for (int n = 0; n < 600; ++n)
        nested.append(QJsonArray{n, "a text long enough to count"});
    QByteArray const repeated = R"({"TransactionType": "Payment", "hash": "H1", "Memos": )"
                                + QJsonDocument(nested).toJson(QJsonDocument::Compact) + R"(, "Memos": 1})";
    // The text must be short enough for the row to keep it whole rather than in the trimmed form.
    ASSERT_LT(repeated.size(), HistoryRow::longestKeptText);
    TransactionHistory history;
    std::vector<HistoryRow> rows;
    rows.emplace_back(1, 20, false, QJsonObject{{"TransactionType", "Payment"}, {"hash", "H1"}, {"Memos", 1}}, repeated);
    history.replace(std::move(rows));
    TxTable table;
    table.setColumnCount(HistoryRow::columnCount);
    table.resize(700, 200);
    table.showHistory(history);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.item(0, 1)->text(), "Payment");

    auto const paintAndHover = [&] {
        // Each visible column up to the hidden JSON one is hovered, asked for a tooltip and
        // repainted.
        for (int column = 0; column < HistoryRow::Json; ++column) {
            QPoint const centre = table.visualItemRect(table.item(0, column)).center();
            QTest::mouseMove(table.viewport(), centre);
            QHelpEvent hover(QEvent::ToolTip, centre, table.viewport()->mapToGlobal(centre));
            QApplication::sendEvent(table.viewport(), &hover);
            table.viewport()->repaint();
        }
    };
    // Fonts and caches settle in the first rounds.
    for (int round = 0; round < 3; ++round)
        paintAndHover();
    // The heap is measured after the warm-up rounds, so only the growth over 20 more rounds is
    // checked.
    std::size_t const before = heapInUse();
    for (int round = 0; round < 20; ++round)
        paintAndHover();
    std::size_t const after = heapInUse();
    // after - min(after, before) is zero when the heap shrank, so the unsigned difference cannot
    // wrap; growth above 100000 bytes fails.
    EXPECT_TRUE(withinBound("the table's heap", after - std::min(after, before), 100000, "bytes"));
}

// A new row that takes the place of several old ones in the history's budget of bytes: the table
// shows the history as it now is, whatever the new row dropped.
TEST(HistoryTable, ANewRowShowsAtTheTopAndTheRowsItDroppedGoFromTheBottom)
{
    // Each text is 57 bytes plus its hash and its padding: 358 for an old row with padding 300,
    // and 160, 460 or 1260 for the new row.
    auto const sized = [](QString const& hash, int padding) {
        QByteArray const text = R"({"TransactionType": "Payment", "hash": ")" + hash.toUtf8() + R"(", "Padding": ")"
                                + QByteArray(padding, 'x') + "\"}";
        return HistoryRow(1, 1, false, QJsonObject{{"TransactionType", "Payment"}, {"hash", hash}}, text);
    };
    struct Case {
        char const* name;
        int padding;
        QStringList shown;
    };
    Case const cases[] = {
        {"dropping none", 100, {"NEW", "C", "B", "A"}},
        {"dropping one", 400, {"NEW", "C", "B"}},
        {"dropping all", 1200, {"NEW"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The row limit is the usual one, so the 1300-byte budget alone decides which rows stay;
        // the three old texts take 1074 bytes.
        TransactionHistory history(TransactionHistory::maxRows, 1300);
        history.replace({sized("C", 300), sized("B", 300), sized("A", 300)});
        TxTable table;
        table.setColumnCount(HistoryRow::columnCount);
        table.showHistory(history);
        // The top row's hash cell, kept to check that rows that stay keep their cells and move
        // down one.
        QTableWidgetItem const* oldTop = table.item(0, HistoryRow::Hash);
        ASSERT_TRUE(history.addNewest(sized("NEW", c.padding)));
        table.showNewestRow(history);
        QStringList shown;
        for (int row = 0; row < table.rowCount(); ++row)
            shown << table.item(row, HistoryRow::Hash)->text();
        EXPECT_EQ(shown, c.shown);
        // The rows that stay are the cells they were.
        if (c.shown.size() > 1) {
            EXPECT_EQ(table.item(1, HistoryRow::Hash), oldTop);
        }
    }
}
