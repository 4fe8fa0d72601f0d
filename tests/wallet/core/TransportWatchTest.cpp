#include "TestTls.h"
#include "support/HeapInUse.h"
#include "support/qt/EventWait.h"
#include "support/qt/RawFrameServer.h"

#include "wallet/core/TransportWatch.h"

#include <QTimer>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

using namespace kox::test;

namespace {

// A socket under a watch and the reactions of the watch's give-ups; each give-up ends the
// connection, as the watch's owner must.
struct Watched {
    QWebSocket socket;
    std::vector<ErrorReaction> givenUp;
    TransportWatch watch{socket, [this](ErrorReaction const& reaction) {
                             givenUp.push_back(reaction);
                             socket.abort();
                         }};
};

} // namespace

TEST(TransportWatch, AServerThatPingsButStopsReadingIsGivenUpOnceTheQueuePassesItsBound)
{
    // Pings as fast as the socket takes them bring the wallet large reads, whose pongs alone pass
    // the bound; a trickle brings small ones, and only the queue that grows read after read
    // passes it.
    struct Case {
        char const* name;
        void (RawFrameConnection::*send)(qint64);
        // Whether the watch sees the queue grow: the first read of a flood can be enough.
        bool growsInSight;
    };
    Case const cases[] = {{"a flood", &RawFrameConnection::sendPings, false},
                          {"a trickle", &RawFrameConnection::tricklePings, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        overWsAndWss([&c](RawFrameServer& server) {
            // Each ping of two bytes is answered with a pong of six: forty-eight MiB of pongs,
            // were the wallet to answer them all.
            server.onConnection = [&c](RawFrameConnection& client, int) {
                client.stopReading();
                (client.*c.send)(8 * 1024 * 1024);
            };
            Watched watched;
            qint64 largestQueue = 0;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout,
                             [&] { largestQueue = std::max(largestQueue, watched.watch.sendQueueBytes()); });
            watch.start(1);
            // Given up so soon after it connects that a wait for the connection could miss it.
            watched.watch.open(server.url());
            ASSERT_TRUE(waitUntil([&] { return !watched.givenUp.empty(); }, 60000))
                << watched.watch.sendQueueBytes() << " bytes queued";
            runEventsFor(200);

            EXPECT_EQ(server.connections(), 1);
            ASSERT_EQ(watched.givenUp.size(), 1u);
            EXPECT_EQ(watched.givenUp[0].statusText, "The server stopped reading what the wallet sends.");
            EXPECT_TRUE(watched.givenUp[0].reconnects);
            EXPECT_EQ(watched.watch.sendQueueBytes(), 0);
            // The bound and the pongs of one read past it.
            EXPECT_LE(largestQueue, largestSendQueueKept + 3 * largestServerFrame);
            if (c.growsInSight) {
                EXPECT_GT(largestQueue, largestSendQueue / 2);
            }
        });
    }
}

TEST(TransportWatch, AHandshakeReplyTooLongOrTooSlowIsGivenUpWithinItsBound)
{
    struct Case {
        char const* name;
        HandshakeReply reply;
        char const* status;
    };
    Case const cases[] = {
        {"a status line without end", HandshakeReply::StatusWithoutEnd, "The server's answer to the connection request was too long."},
        {"headers without end", HandshakeReply::EndlessHeaders, "The server's answer to the connection request was too long."},
        {"a reason phrase of a MiB", HandshakeReply::LongReason, "The server's answer to the connection request was too long."},
        {"no answer", HandshakeReply::Silence, "The server did not answer the connection request in time."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RawFrameServer server;
        server.handshakeReply = [&c](int) { return c.reply; };
        Watched watched;
        watched.watch.handshakeWait = std::chrono::milliseconds(500);
        int errors = 0;
        QObject::connect(&watched.socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                         [&errors] { ++errors; });
        std::size_t const before = heapInUse();
        std::size_t largestHeap = before;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] { largestHeap = std::max(largestHeap, heapInUse()); });
        watch.start(1);
        watched.watch.open(server.url());
        ASSERT_TRUE(waitUntil([&] { return !watched.givenUp.empty(); }));
        runEventsFor(700);

        ASSERT_EQ(watched.givenUp.size(), 1u);
        EXPECT_EQ(watched.givenUp[0].statusText.toStdString(), c.status);
        EXPECT_TRUE(watched.givenUp[0].reconnects);
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(watched.socket.state(), QAbstractSocket::UnconnectedState);
        EXPECT_EQ(server.connections(), 0);
        // At most a MiB of the reply reached Qt, which keeps header lines at some five times their
        // size (5.4 MB measured).
        EXPECT_LT(largestHeap - before, std::size_t(8) << 20);
    }
}

TEST(TransportWatch, AUrlThatCannotBeOpenedIsReportedOnceAndNeverGivenUpLater)
{
    // An empty server list picks an empty URL.
    for (QUrl const& url : {QUrl(), QUrl("http://127.0.0.1:1/")}) {
        SCOPED_TRACE(url.toString().toStdString());
        Watched watched;
        watched.watch.handshakeWait = std::chrono::milliseconds(100);
        int errors = 0;
        QObject::connect(&watched.socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                         [&errors] { ++errors; });
        watched.watch.open(url);
        runEventsFor(400);
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(watched.givenUp.size(), 0u);
    }
}

TEST(TransportWatch, AServerThatRefusesTheHandshakeOverAndOverIsHeardOnce)
{
    RawFrameServer server;
    server.handshakeReply = [](int) { return HandshakeReply::RefusalsWithoutEnd; };
    Watched watched;
    std::vector<QString> errors;
    QObject::connect(&watched.socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                     [&] { errors.push_back(watched.socket.errorString()); });
    watched.watch.open(server.url());
    ASSERT_TRUE(waitUntil([&] { return !errors.empty(); }));
    runEventsFor(500);

    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains("404 (Not Found)")) << errors[0].toStdString();
    EXPECT_EQ(watched.socket.state(), QAbstractSocket::UnconnectedState);
}
