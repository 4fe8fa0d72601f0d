#include "support/qt/EventWait.h"
#include "QtLogCapture.h"
#include "ScriptedServer.h"
#include "TestServers.h"
#include "TestTls.h"
#include "WalletFixture.h"
#include "WindowProbe.h"

#include "wallet/WalletMain.h"
#include "wallet/core/Requests.h"

#include <QAction>
#include <QJsonArray>
#include <QTimer>

using namespace kox::test;

namespace {

QString const refusedStatus = "Network status: The connection was refused by the peer. Please try again later. ";
QString const closedStatus = "Network status: Connection was closed by remote host.";

class Network : public WalletTest {
protected:
    void SetUp() override
    {
        WalletTest::SetUp();
        writeStore(plainStore({a, b}, 0));
    }
    void TearDown() override { useServer(noServer()); }

    QString status(WalletMain const& window) const { return statusTexts(window).value(2); }

    TestKey const a = testKey(1);
    TestKey const b = testKey(2);
};

// The five requests of a new connection for the accounts a and b, from the first id on.
QStringList sessionRequests(int firstId, QString const& a, QString const& b)
{
    return {requestText(firstId, RequestKind::AccountInfo, accountInfoMembers(a)),
            requestText(firstId + 1, RequestKind::AccountInfo, accountInfoMembers(b)),
            requestText(firstId + 2, RequestKind::AccountTx, accountTxMembers(a)),
            requestText(firstId + 3, RequestKind::AccountTx, accountTxMembers(b)),
            requestText(firstId + 4, RequestKind::Subscribe, subscribeMembers({a, b}))};
}

} // namespace

TEST_F(Network, ConnectingSendsTheSessionRequestsAndEachConnectionAgainWithNewIds)
{
    ScriptedServer server;
    // Histories are answered, and empty; nothing else is.
    server.onRequest = [&](QWebSocket& client, QJsonObject const& request) {
        if (request.value("command") == "account_tx")
            client.sendTextMessage(
                compact(replyTo(request, {{"account", request.value("account")}, {"transactions", QJsonArray()}})));
    };
    useServer(server.url());
    WalletMain window;
    ASSERT_TRUE(waitUntil([&] { return server.texts().size() == 5; }));
    EXPECT_EQ(server.texts(), sessionRequests(1, a.address, b.address));
    EXPECT_EQ(server.requests()[4].value("accounts").toArray(), QJsonArray({a.address, b.address}));
    EXPECT_EQ(server.connections(), 1);

    child<QAction>(window, "actionReconnect")->trigger();
    EXPECT_EQ(status(window), "Network status: Reconnecting");
    // The wallet's own close is no end to react to: it counts no reconnection.
    EXPECT_EQ(window.serverConnection().reconnectCount, 0);
    ASSERT_TRUE(waitUntil([&] { return server.texts().size() == 10; }));
    EXPECT_EQ(server.texts().mid(5), sessionRequests(6, a.address, b.address));
    EXPECT_EQ(server.connections(), 2);

    // A message is handled once however often the connection came back: a transaction the
    // wallet cannot apply asks for the two histories once.
    ASSERT_TRUE(waitUntil([&] { return status(window) == "Network status: New transaction entry received"; }));
    server.sendToAll(QJsonObject{{"type", "transaction"},
                                 {"engine_result", "tesSUCCESS"},
                                 {"transaction", QJsonObject{{"TransactionType", "OfferCreate"}}}});
    ASSERT_TRUE(waitUntil([&] { return server.texts().size() >= 12; }));
    runEventsFor(300);
    EXPECT_EQ(server.texts().mid(10), QStringList({requestText(11, RequestKind::AccountTx, accountTxMembers(a.address)),
                                                   requestText(12, RequestKind::AccountTx, accountTxMembers(b.address))}));

    // No reply to a request of the earlier connection can come over this one: one that comes
    // anyway is taken for no request. The same question of this connection is answered.
    QJsonObject const result{{"account_data", QJsonObject{{"Account", a.address}, {"Balance", "7000000"}}}};
    QtLogCapture log;
    server.sendToAll(replyTo(server.requests()[0], result));
    ASSERT_TRUE(waitUntil([&] { return !log.lines().isEmpty(); }));
    EXPECT_TRUE(log.lines()[0].startsWith("Unrequested message received: ")) << log.lines()[0].toStdString();
    EXPECT_EQ(statusTexts(window).value(0), "Balance: 0.000000 KOX");
    server.sendToAll(replyTo(server.requests()[5], result));
    ASSERT_TRUE(waitUntil([&] { return status(window) == "Network status: Account info retrieved"; }));
    EXPECT_EQ(statusTexts(window).value(0), "Balance: 7.000000 KOX");
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + a.address + "]");
}

TEST_F(Network, ARefusedConnectionStopsReconnectingUntilTheReconnectCommand)
{
    WalletMain window;
    ASSERT_TRUE(waitUntil([&] { return status(window) == refusedStatus; }));
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + a.address + ", offline]");

    // A server that comes up later is not tried on its own.
    ScriptedServer server;
    useServer(server.url());
    runEventsFor(1000);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(status(window), refusedStatus);

    child<QAction>(window, "actionReconnect")->trigger();
    ASSERT_TRUE(waitUntil([&] { return server.texts().size() == 5; }));
    EXPECT_EQ(server.texts().first(), requestText(1, RequestKind::AccountInfo, accountInfoMembers(a.address)));
}

TEST_F(Network, ARunOfEndedConnectionsReconnectsFourTimes)
{
    // Dropped without a word, or ended with a closing handshake (a server going away): the
    // socket reports the first as an error and the second as a disconnection alone.
    struct Case {
        char const* name;
        void (ScriptedServer::*end)();
    };
    for (Case const& c : {Case{"dropped", &ScriptedServer::abortAll}, Case{"closed", &ScriptedServer::closeAll}}) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        server.onConnection = [&server, &c](QWebSocket&) {
            QTimer::singleShot(0, &server, [&server, &c] { (server.*c.end)(); });
        };
        useServer(server.url());
        WalletMain window;
        ASSERT_TRUE(waitUntil([&] { return server.connections() == 5 && status(window) == closedStatus; }));
        runEventsFor(1500);
        EXPECT_EQ(server.connections(), 5);
        EXPECT_EQ(status(window), closedStatus);
        EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + a.address + ", offline]");

        // The command starts a new run.
        server.onConnection = nullptr;
        child<QAction>(window, "actionReconnect")->trigger();
        ASSERT_TRUE(waitUntil([&] { return server.connections() == 6; }));
    }
}

TEST_F(Network, AServerThatDropsEachConnectionAfterALedgerIsTriedFourTimesMoreUnlessAConnectionLasts)
{
    // Each connection gets a ledger close, which takes the window online, then drops.
    ScriptedServer server;
    server.onConnection = [&server](QWebSocket& client) {
        client.sendTextMessage(compact(ledgerClosed(5)));
        QTimer::singleShot(50, &server, [&server] { server.abortAll(); });
    };
    useServer(server.url());
    WalletMain window;
    ASSERT_TRUE(waitUntil([&] { return server.connections() == 5 && status(window) == closedStatus; }));
    runEventsFor(1500);
    EXPECT_EQ(server.connections(), 5);
    EXPECT_EQ(status(window), closedStatus);
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + a.address + ", offline]");

    // The command starts a new run, at once.
    child<QAction>(window, "actionReconnect")->trigger();
    ASSERT_TRUE(waitUntil([&] { return server.connections() == 10 && status(window) == closedStatus; }));
    runEventsFor(500);
    EXPECT_EQ(server.connections(), 10);

    // A connection that lasted as long as proof asks starts the run again with its end.
    window.serverConnection().provedAfter = std::chrono::milliseconds(0);
    child<QAction>(window, "actionReconnect")->trigger();
    EXPECT_TRUE(waitUntil([&] { return server.connections() >= 20; }));
}

TEST_F(Network, AnUntrustedCertificateGivesTheSocketsErrorAndNoRequests)
{
    ScriptedServer server(selfSignedTls());
    QUrl url = server.url();
    url.setScheme("wss");
    useServer(url);
    WalletMain window;
    ASSERT_TRUE(waitUntil([&] {
        return status(window).startsWith("Network status: The following error occurred: ") && status(window).endsWith(".");
    }));
    runEventsFor(1000);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_TRUE(server.texts().isEmpty());
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + a.address + ", offline]");
}
