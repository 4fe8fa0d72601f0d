#include "DoublesApart.h"
#include "TestServers.h"
#include "TestTls.h"
#include "WalletFixture.h"
#include "WindowProbe.h"
#include "support/HeapInUse.h"
#include "support/MemoryBound.h"
#include "support/qt/EventWait.h"
#include "support/qt/RawFrameServer.h"

#include "wallet/WalletMain.h"
#include "wallet/core/ServerConnection.h"

#include <QAction>
#include <QNetworkProxy>
#include <QTimer>

#include <cstddef>
#include <memory>

using namespace kox::test;

namespace {

class TransportBounds : public OneAccountWalletTest {
protected:
    void TearDown() override
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
        OneAccountWalletTest::TearDown();
    }
};

} // namespace

TEST_F(TransportBounds, AServerThatPingsButStopsReadingIsLeftWithTheQueueBoundedAndTheWalletComesBack)
{
    overWsAndWss([&](RawFrameServer& server) {
        bool behaves = false;
        WalletMain* shown = nullptr;
        server.onConnection = [&](RawFrameConnection& connection, int) {
            if (behaves) {
                connection.sendText(nextLedger);
                return;
            }
            // Pongs of 192 MiB, were the wallet to answer every ping, a few in each read. The
            // system's buffers between the two are kept small, so that each of the attempts fills
            // the wallet's queue within seconds, even on one loaded core, however large TCP's are.
            connection.stopReading();
            connection.keepSystemReceiveBuffer(64 * 1024);
            ASSERT_TRUE(keepSystemSendBuffer(shown->serverConnection().socket(), 64 * 1024));
            connection.tricklePings(manyPings);
        };
        useServer(server.url());
        WalletMain window;
        shown = &window;
        qint64 largestQueue = 0;
        QTimer watch;
        watchLargest(watch, largestQueue, [&] { return window.serverConnection().sendQueueBytes(); });
        expectGivenUpFiveTimesThenBack(
            window, [&] { return server.connections(); }, "The server stopped reading what the wallet sends.", behaves);
        EXPECT_LE(largestQueue, largestSendQueueKept + 3 * largestServerFrame);
    });
}

TEST_F(TransportBounds, AHandshakeReplyWithoutEndIsGivenUpRunAfterRunWithinOneAttemptsBoundAndTheWalletComesBack)
{
    struct Case {
        char const* name;
        char const* reply;
    };
    Case const cases[] = {
        {"a status line without end", "status-without-end"},
        {"headers without end", "endless-headers"},
        // Qt would report it as a refusal, after which the wallet tries no more.
        {"a reason phrase of a MiB", "long-reason"},
    };
    QString const tooLong = "The server's answer to the connection request was too long.";
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DoubleProcess> const server =
            doublesApart({"--handshake", c.reply, "--send-on-connection", nextLedger.toBase64()});
        useServer(server->url());
        std::size_t const before = heapInUse();
        std::size_t largestHeap = before;
        WalletMain window;
        window.serverConnection().ownBoundReconnectDelay = std::chrono::milliseconds(10);
        QTimer watch;
        watchLargest(watch, largestHeap, heapInUse);
        // Three runs of attempts, the later ones asked for with Reconnect: what Qt keeps of each
        // attempt's handshake goes with it.
        int earlier = 0;
        for (int run = 1; run <= 2; ++run) {
            if (run > 1)
                child<QAction>(window, "actionReconnect")->trigger();
            ASSERT_TRUE(waitUntil(
                [&] { return server->handshakes() == earlier + 5 && statusTexts(window).value(2) == "Network status: " + tooLong; },
                30000));
            runEventsFor(300);
            earlier = server->handshakes();
        }
        child<QAction>(window, "actionReconnect")->trigger();
        expectGivenUpFiveTimesThenBack(
            window, [&] { return server->handshakes() - earlier; }, tooLong, [&] { ASSERT_TRUE(server->behave()); });
        // The window, and one attempt at a time with what Qt may keep of its reply. Were Qt to
        // keep every attempt's headers, fifteen attempts would hold far more than this.
        EXPECT_TRUE(withinBound("the wallet's heap", largestHeap - before, std::size_t(8) << 20, "bytes"));
    }
}

TEST_F(TransportBounds, AProxyWhoseAnswerToConnectNeverEndsIsGivenUpRunAfterRunWithinItsBoundAndTheWalletComesBack)
{
    struct Case {
        char const* name;
        char const* answer;
    };
    Case const cases[] = {
        {"a header line without end", "header-line-without-end"},
        {"header lines without end", "headers-without-end"},
    };
    QString const tooLong = "The proxy's answer to the connection request was too long.";
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The proxy passes a connection on to the server beside it, once it behaves.
        std::unique_ptr<DoubleProcess> const proxy = doublesApart({"--proxy", c.answer, "--send-on-connection", nextLedger.toBase64()});
        QNetworkProxy::setApplicationProxy(proxy->proxy());
        // A host that is not loopback, so that Qt takes the proxy; the proxy looks nothing up.
        useServerBehindProxy(QUrl("wss://kox-ledger.example/"));
        auto const attempts = [&] { return static_cast<int>(proxy->requests().size()); };
        std::size_t const before = heapInUse();
        std::size_t largestHeap = before;
        {
            WalletMain window;
            window.serverConnection().ownBoundReconnectDelay = std::chrono::milliseconds(10);
            QTimer watch;
            watchLargest(watch, largestHeap, heapInUse);
            ASSERT_TRUE(waitUntil([&] { return attempts() == 5 && statusTexts(window).value(2) == "Network status: " + tooLong; },
                                  30000));
            runEventsFor(300);
            int const earlier = attempts();
            // Back through the proxy once it passes the connection on: over ws, as the test
            // server does not hold the named host's certificate.
            useServerBehindProxy(QUrl("ws://kox-ledger.example/"));
            child<QAction>(window, "actionReconnect")->trigger();
            expectGivenUpFiveTimesThenBack(
                window, [&] { return attempts() - earlier; }, tooLong, [&] { ASSERT_TRUE(proxy->behave()); });
            EXPECT_EQ(proxy->passed(), 1);
        }
        for (QByteArray const& request : proxy->requests())
            EXPECT_TRUE(request.startsWith("CONNECT kox-ledger.example:")) << request.toStdString();
        // The window, and the relay's read of each answer and its buffers. Qt, reading such an
        // answer itself, kept some 40 MB a second of it for as long as the attempt lasted.
        EXPECT_TRUE(withinBound("the wallet's heap", largestHeap - before, std::size_t(8) << 20, "bytes"));
    }
}
