#include "ModalScript.h"
#include "ScriptedServer.h"
#include "TestServers.h"
#include "TestTls.h"
#include "WalletFixture.h"
#include "WindowProbe.h"
#include "support/qt/EventWait.h"
#include "support/qt/RawFrameServer.h"

#include "wallet/WalletMain.h"
#include "wallet/core/ServerConnection.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

using namespace kox::test;

namespace {

// A payment of the account's that the network did not apply: the wallet asks for its balance.
QJsonObject failedPayment(QString const& account)
{
    return {{"type", "transaction"}, {"engine_result", "tecUNFUNDED_PAYMENT"}, {"ledger_index", 1},
            {"transaction", QJsonObject{{"TransactionType", "Payment"}, {"Account", account}, {"Amount", "1"}}}};
}

// A transaction the wallet cannot apply itself: it asks for the histories.
QJsonObject offer(QString const& account)
{
    return {{"type", "transaction"}, {"engine_result", "tesSUCCESS"}, {"ledger_index", 1},
            {"transaction", QJsonObject{{"TransactionType", "OfferCreate"}, {"Account", account}}}};
}

QJsonObject accountInfoResult(QString const& account, char const* balance)
{
    return {{"account_data", QJsonObject{{"Account", account}, {"Balance", balance}, {"Sequence", 1}}}};
}

int countOf(std::vector<QJsonObject> const& requests, char const* command)
{
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [command](QJsonObject const& request) { return request.value("command") == command; }));
}

class RequestBounds : public WalletTest {
protected:
    void TearDown() override { useServer(noServer()); }

    static bool showsLedger(WalletMain const& window, qint64 index, QString const& address)
    {
        return statusTexts(window).value(1) == "Current ledger: " + QString::number(index)
               && child<QLabel>(window, "latestLedgerNum")->text() == QString::number(index)
               && window.windowTitle() == "KOX Wallet [" + address + "]";
    }

    TestKey const a = testKey(1);
    TestKey const b = testKey(2);
};

} // namespace

TEST_F(RequestBounds, TwoFailedPaymentsAskForTheBalanceOnceAndItsReplyShows)
{
    writeStore(plainStore({a}, 0));
    char const* balance = "1000000000";
    ScriptedServer server;
    server.onRequest = [&](QWebSocket& client, QJsonObject const& request) {
        QString const command = request.value("command").toString();
        QJsonObject result;
        if (command == "account_info")
            result = accountInfoResult(a.address, balance);
        else if (command == "account_tx")
            result = {{"account", a.address}, {"transactions", QJsonArray()}};
        else
            result = {{"fee_base", 10}, {"fee_ref", 10}, {"ledger_index", 100}, {"reserve_base", 20000000}};
        client.sendTextMessage(compact(replyTo(request, result)));
    };
    useServer(server.url());
    WalletMain window;
    ASSERT_TRUE(waitUntil([&] { return statusTexts(window).value(0) == "Balance: 1000.000000 KOX"; }));
    ASSERT_EQ(server.texts().size(), 3);

    // Both messages are on the wire before the wallet's question reaches the server, so the
    // reply comes after both.
    balance = "990000000";
    server.sendToAll(failedPayment(a.address));
    server.sendToAll(failedPayment(a.address));
    ASSERT_TRUE(waitUntil([&] { return statusTexts(window).value(0) == "Balance: 990.000000 KOX"; }));
    runEventsFor(300);
    EXPECT_EQ(countOf(server.requests(), "account_info"), 2);
    EXPECT_EQ(server.texts().size(), 4);
    EXPECT_EQ(statusTexts(window).value(2), "Network status: Account info retrieved");
}

TEST_F(RequestBounds, AFloodOfFailedPaymentsThatNoOneAnswersAsksAgainOnlyAsTheWaitsExpire)
{
    writeStore(plainStore({a, b}, 0));
    // The first close names ledger 100, or one far ahead, after which every close names a
    // smaller one: the waits count the closes as they come all the same.
    for (qint64 const firstLedger : {qint64(100), qint64(1000000000000000)}) {
        SCOPED_TRACE(firstLedger);
        ScriptedServer server;
        useServer(server.url());
        WalletMain window;
        ASSERT_TRUE(waitUntil([&] { return server.texts().size() == 5; }));

        // Ten ledgers close after the first during the flood: every third close gives up the
        // questions that went out before the three, and the next failed payment asks them again.
        int const ledgers = 10;
        int const perLedger = 2000;
        qint64 largestTable = 0;
        QTimer watch;
        watchLargest(watch, largestTable,
                     [&] { return static_cast<qint64>(window.serverConnection().pendingRequests.size()); });
        server.sendToAll(ledgerClosed(firstLedger));
        for (int ledger = 1; ledger <= ledgers; ++ledger) {
            for (int message = 0; message < perLedger; ++message)
                server.sendToAll(failedPayment(message % 2 == 0 ? a.address : b.address));
            server.sendToAll(ledgerClosed(100 + ledger));
        }
        ASSERT_TRUE(waitUntil([&] { return showsLedger(window, 100 + ledgers, a.address); }, 60000));
        runEventsFor(300);

        // Two questions an account and the subscription, at most.
        std::size_t const accounts = 2;
        EXPECT_LE(largestTable, static_cast<qint64>(2 * accounts + 1));
        EXPECT_LE(window.serverConnection().pendingRequests.size(), 2 * accounts + 1);
        // The session's questions, then those the expiries let go again.
        std::vector<QJsonObject> const requests = server.requests();
        EXPECT_EQ(countOf(requests, "account_info"), static_cast<int>(accounts) * (1 + (ledgers + 1) / requestReplyLedgers));
        EXPECT_EQ(countOf(requests, "account_tx"), static_cast<int>(accounts));
        EXPECT_EQ(countOf(requests, "subscribe"), 1);
        EXPECT_TRUE(showsLedger(window, 100 + ledgers, a.address));
    }
}

TEST_F(RequestBounds, AServerThatStopsReadingLeavesTheQueueBoundedAndAPaymentIsNotSent)
{
    // Many accounts, so that each round of questions is large.
    std::vector<TestKey> keys;
    for (int scalar = 1; scalar <= 20; ++scalar)
        keys.push_back(testKey(scalar));
    writeStore(plainStore(keys, 0));
    overWsAndWss([&](RawFrameServer& server) {
        RawFrameConnection* client = nullptr;
        server.onConnection = [&](RawFrameConnection& connection, int) {
            client = &connection;
            connection.stopReading();
            connection.keepSystemReceiveBuffer(64 * 1024);
            // The main account's balance, as if its request had been read, so that a payment
            // can be made.
            connection.sendText(compact(QJsonObject{{"id", 1}, {"result", accountInfoResult(a.address, "1000000000")}}));
            connection.sendText(compact(ledgerClosed(100)));
        };
        useServer(server.url());
        WalletMain window;
        ASSERT_TRUE(waitUntil([&] { return statusTexts(window).value(0) == "Balance: 1000.000000 KOX"; }));
        // The system takes what the wallet sends into a buffer on each side, whose size is the
        // machine's: the wallet's grows by itself to some 4 MiB, over TLS even after the flood,
        // and the server's starts at what TCP is set to, megabytes on some machines. Kept small on
        // both sides, the flood fills the wallet's queue over either transport.
        ASSERT_TRUE(keepSystemSendBuffer(window.serverConnection().socket(), 64 * 1024));

        // Every third ledger lets every account be asked about again: some 6 MB of questions,
        // far more than the buffers between the two hold, were it all to go out.
        qint64 ledger = 100;
        auto const flood = [&](int ledgers) {
            for (int more = 0; more < ledgers; ++more) {
                client->sendText(compact(failedPayment(a.address)));
                client->sendText(compact(offer(a.address)));
                client->sendText(compact(ledgerClosed(++ledger)));
            }
            return waitUntil([&] { return showsLedger(window, ledger, a.address); }, 120000);
        };
        qint64 largestQueue = 0;
        QTimer watch;
        watchLargest(watch, largestQueue, [&] { return window.serverConnection().sendQueueBytes(); });
        ASSERT_TRUE(flood(3000));
        largestQueue = std::max(largestQueue, window.serverConnection().sendQueueBytes());
        // Its bound and one request more: the largest here, an account_tx request, and its frame;
        // over TLS, the records' headers and tags for what is encrypted after the check, some 30
        // bytes every 16 KiB.
        EXPECT_LE(largestQueue, largestSendQueue + 300 + 4096);
        EXPECT_GT(largestQueue, largestSendQueue / 2);

        // The payment cannot go out: the user is told, as over a lost connection. The system
        // takes some KB more now and then, and a flood can end with room left in the queue, so
        // rounds of questions (some 6 KB each) fill it again as the user confirms.
        auto const confirmOverAFullQueue = [&](QWidget* box) {
            for (int round = 0; round < 400 && window.serverConnection().sendQueueBytes() <= largestSendQueue; ++round)
                ASSERT_TRUE(flood(static_cast<int>(requestReplyLedgers)));
            EXPECT_GT(window.serverConnection().sendQueueBytes(), largestSendQueue);
            ModalScript::press(QMessageBox::Yes)(box);
        };
        ModalScript script({confirmOverAFullQueue, ModalScript::press(QMessageBox::Ok)});
        child<QLineEdit>(window, "receiverAddressEdit")->setText(b.address);
        child<QLineEdit>(window, "amountToSend")->setText("1");
        child<QPushButton>(window, "sendButton")->click();
        ASSERT_EQ(script.seen().size(), 2u);
        EXPECT_EQ(script.seen()[1].text, "Not connected to the KOX network; the transaction was not sent.");
        EXPECT_EQ(child<QLineEdit>(window, "amountToSend")->text(), "1");
        auto const& pending = window.serverConnection().pendingRequests;
        EXPECT_TRUE(std::none_of(pending.begin(), pending.end(),
                                 [](auto const& entry) { return entry.second.kind == RequestKind::Submit; }));
    });
}
