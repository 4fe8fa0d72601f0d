#include "ScriptedServer.h"
#include "SlowLink.h"
#include "TestServers.h"
#include "TestTls.h"
#include "WindowProbe.h"
#include "support/qt/EventWait.h"
#include "support/qt/ServerProcess.h"

#include "wallet/WalletMain.h"
#include "wallet/core/ServerConnection.h"

#include <QPushButton>

#include <chrono>
#include <memory>
#include <utility>

using namespace kox::test;
using std::chrono::milliseconds;

namespace {

class StalledServer : public OneAccountWalletTest {
protected:
    QString status(WalletMain const& window) const { return statusTexts(window).value(2); }
    bool online(WalletMain const& window) const { return window.windowTitle() == "KOX Wallet [" + a.address + "]"; }
};

} // namespace

// The project's own server, stopped as a hung one is: its sockets stay open and the system takes
// what the wallet sends, but nothing answers, a new connection's handshake included.
TEST_F(StalledServer, AFrozenServerTakesTheWindowOfflineAndOnceItRunsAgainTheReconnectionBringsItBack)
{
    ServerProcess server(KOX_LEDGER_SERVER_PROGRAM, {"--close-interval", "0.2", "--account", a.address + "=1234500000"});
    ASSERT_FALSE(server.url().isEmpty()) << server.failure().toStdString();
    useServer(server.url());
    WalletMain window;
    window.serverConnection().progressWaits = {milliseconds(500), milliseconds(1500), milliseconds(3000)};
    window.serverConnection().ownBoundReconnectDelay = milliseconds(200);
    ASSERT_TRUE(waitUntil([&] {
        return statusTexts(window).value(0) == "Balance: 1234.500000 KOX" && status(window).endsWith(" closed") && online(window);
    })) << statusTexts(window).join(" | ").toStdString();

    server.freeze();
    ASSERT_TRUE(waitUntil([&] { return status(window) == "Network status: The server stopped answering."; }))
        << status(window).toStdString();
    EXPECT_FALSE(online(window));
    EXPECT_FALSE(child<QPushButton>(window, "sendButton")->isEnabled());

    // The reconnection waits for the frozen server's answer to its handshake.
    ASSERT_TRUE(waitUntil([&] { return status(window) == "Network status: Reconnecting"; })) << status(window).toStdString();
    server.thaw();
    EXPECT_TRUE(waitUntil([&] {
        return statusTexts(window).value(0) == "Balance: 1234.500000 KOX" && status(window).endsWith(" closed") && online(window);
    })) << statusTexts(window).join(" | ").toStdString();
    EXPECT_GE(server.connections(), 2);
}

// A server that has little news and a slow way to the wallet: its closes come far more rarely
// than the quiet before a ping, and a large message takes seconds to come, sent as a ping leaves
// the wallet, so that its pong comes behind the message, long after the ping's wait.
TEST_F(StalledServer, AnHonestServerThatIsQuietOrSlowIsNeverGivenUp)
{
    struct Case {
        char const* name;
        // The server's frames of a message; 0 for one frame, as Qt's server sends it.
        quint64 frameSize;
        bool tls;
    };
    Case const cases[] = {
        {"a large message in one frame", 0, false},
        {"a large message in frames of 64 KiB", 64 * 1024, false},
        // What the socket has of a frame is what TLS has decrypted of it.
        {"a large message in one frame over wss", 0, true},
    };
    QJsonObject large = ledgerClosed(4322, "FEDCBA9876");
    large.insert("padding", QString(2 * 1024 * 1024, 'x'));
    QByteArray const largeText = compact(large);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        QSslConfiguration const tls = selfSignedTls();
        std::unique_ptr<ScriptedServer> const scripted = c.tls ? std::make_unique<ScriptedServer>(tls) : std::make_unique<ScriptedServer>();
        ScriptedServer& server = *scripted;
        TrustedForTests const trusted(tls);
        QUrl url = server.url();
        url.setScheme(c.tls ? "wss" : "ws");
        server.onConnection = [&](QWebSocket& client) {
            if (c.frameSize > 0)
                client.setOutgoingFrameSize(c.frameSize);
            client.sendTextMessage(nextLedger);
        };
        // Some 640 KiB a second: the large message takes more than three seconds.
        SlowLink link(url, 32 * 1024, milliseconds(50));
        useServer(link.url());
        WalletMain window;
        ServerConnection& connection = window.serverConnection();
        connection.progressWaits = {milliseconds(200), milliseconds(1500), milliseconds(15000)};
        ASSERT_TRUE(waitUntil([&] { return status(window) == nextLedgerStatus; })) << status(window).toStdString();
        int pongs = 0;
        QObject::connect(&connection.socket(), &QWebSocket::pong, [&pongs] { ++pongs; });
        // A ping is the wallet's only write of a few bytes: its header and mask, and over wss
        // what TLS adds to them. A request is a hundred bytes or more.
        bool largeSent = false;
        QObject::connect(&connection.socket(), &QWebSocket::bytesWritten, [&](qint64 bytes) {
            if (bytes < 64 && !std::exchange(largeSent, true))
                server.sendToAll(QString::fromUtf8(largeText));
        });
        ASSERT_TRUE(waitUntil([&] { return status(window) == "Network status: ledger FEDCBA closed"; }, 30000))
            << status(window).toStdString();
        EXPECT_GE(pongs, 1);
        // The pings go on after the large message as before it.
        pongs = 0;
        runEventsFor(1500);
        EXPECT_GE(pongs, 2);
        server.sendToAll(compact(ledgerClosed(4323, "0123456789")));
        ASSERT_TRUE(waitUntil([&] { return status(window) == "Network status: ledger 012345 closed"; })) << status(window).toStdString();

        EXPECT_EQ(server.connections(), 1);
        EXPECT_TRUE(online(window));
    }
}
