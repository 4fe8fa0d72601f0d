#include "TestServers.h"
#include "TestTls.h"
#include "WalletFixture.h"
#include "WindowProbe.h"
#include "support/HeapInUse.h"
#include "support/qt/EventWait.h"
#include "support/qt/RawFrameServer.h"

#include "wallet/WalletMain.h"
#include "wallet/core/ServerConnection.h"

#include <QAction>
#include <QTimer>

#include <algorithm>
#include <cstddef>

using namespace kox::test;

namespace {

QByteArray const ledgerClosed = R"({"type": "ledgerClosed", "ledger_index": 4321, "ledger_hash": "ABCDEF0123", "txn_count": 2})";
QString const nextLedgerStatus = "Network status: ledger ABCDEF closed";

class TransportBounds : public OneAccountWalletTest {
protected:
    // Tries the server as the policy has it, a first time and four times more, and then stays
    // offline saying why; once the server behaves, the user's Reconnect takes the window online.
    template <typename Server>
    void expectGivenUpFiveTimesThenBack(WalletMain& window, Server const& attempts, QString const& status, bool& behaves)
    {
        QString const shown = "Network status: " + status;
        ASSERT_TRUE(waitUntil([&] { return attempts() == 5 && statusTexts(window).value(2) == shown; }, 30000))
            << statusTexts(window).join(" | ").toStdString() << " after " << attempts() << " attempts";
        runEventsFor(1000);
        EXPECT_EQ(attempts(), 5);
        EXPECT_EQ(statusTexts(window).value(2), shown);
        EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + a.address + ", offline]");

        behaves = true;
        child<QAction>(window, "actionReconnect")->trigger();
        ASSERT_TRUE(waitUntil([&] { return statusTexts(window).value(2) == nextLedgerStatus; }));
        EXPECT_EQ(attempts(), 6);
        EXPECT_EQ(statusTexts(window).value(1), "Current ledger: 4321");
        EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + a.address + "]");
    }
};

} // namespace

TEST_F(TransportBounds, AServerThatPingsButStopsReadingIsLeftWithTheQueueBoundedAndTheWalletComesBack)
{
    overWsAndWss([&](RawFrameServer& server) {
        bool behaves = false;
        server.onConnection = [&](RawFrameConnection& connection, int) {
            if (behaves) {
                connection.sendText(ledgerClosed);
                return;
            }
            // Pongs of 48 MiB, were the wallet to answer every ping, a few in each read.
            connection.stopReading();
            connection.tricklePings(8 * 1024 * 1024);
        };
        useServer(server.url());
        WalletMain window;
        qint64 largestQueue = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout,
                         [&] { largestQueue = std::max(largestQueue, window.serverConnection().sendQueueBytes()); });
        watch.start(1);
        expectGivenUpFiveTimesThenBack(
            window, [&] { return server.connections(); }, "The server stopped reading what the wallet sends.", behaves);
        EXPECT_LE(largestQueue, largestSendQueueKept + 3 * largestServerFrame);
    });
}

TEST_F(TransportBounds, AHandshakeReplyWithoutEndIsGivenUpWithinItsBoundAndTheWalletComesBack)
{
    struct Case {
        char const* name;
        HandshakeReply reply;
    };
    Case const cases[] = {
        {"a status line without end", HandshakeReply::StatusWithoutEnd},
        {"headers without end", HandshakeReply::EndlessHeaders},
        // Qt would report it as a refusal, after which the wallet tries no more.
        {"a reason phrase of a MiB", HandshakeReply::LongReason},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RawFrameServer server;
        bool behaves = false;
        server.handshakeReply = [&](int) { return behaves ? HandshakeReply::Accept : c.reply; };
        server.onConnection = [](RawFrameConnection& connection, int) { connection.sendText(ledgerClosed); };
        useServer(server.url());
        std::size_t const before = heapInUse();
        std::size_t largestHeap = before;
        WalletMain window;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] { largestHeap = std::max(largestHeap, heapInUse()); });
        watch.start(1);
        expectGivenUpFiveTimesThenBack(
            window, [&] { return server.handshakes(); }, "The server's answer to the connection request was too long.",
            behaves);
        // The window, its socket and at most a MiB of each reply.
        EXPECT_LT(largestHeap - before, std::size_t(32) << 20);
    }
}
