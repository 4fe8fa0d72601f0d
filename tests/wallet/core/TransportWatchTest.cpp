#include "TestTls.h"
#include "support/HeapInUse.h"
#include "support/qt/EventWait.h"
#include "support/qt/RawFrameServer.h"

#include "wallet/core/TransportWatch.h"

#include <QTimer>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <vector>

using namespace kox::test;

namespace {

// A socket under a watch, the reactions of the watch's give-ups and what the socket had yet to
// write at the last; each give-up ends the connection, as the watch's owner must.
struct Watched {
    QWebSocket socket;
    std::vector<ErrorReaction> givenUp;
    qint64 queuedAtGiveUp = -1;
    TransportWatch watch{socket, [this](ErrorReaction const& reaction) {
                             givenUp.push_back(reaction);
                             queuedAtGiveUp = watch.sendQueueBytes();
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
    };
    Case const cases[] = {{"a flood", &RawFrameConnection::sendPings}, {"a trickle", &RawFrameConnection::tricklePings}};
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
            watchLargest(watch, largestQueue, [&] { return watched.watch.sendQueueBytes(); });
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
            // Given up for the queue, once it passed the bound, and with the pongs of one read
            // past it at most. What the timer saw can only be less than the queue held; the queue
            // at the give-up is measured, whatever the machine's load.
            EXPECT_GT(watched.queuedAtGiveUp, largestSendQueueKept);
            EXPECT_LE(watched.queuedAtGiveUp, largestSendQueueKept + 3 * largestServerFrame);
            EXPECT_LE(largestQueue, largestSendQueueKept + 3 * largestServerFrame);
        });
    }
}

TEST(TransportWatch, AHandshakeReplyTooLongOrTooSlowIsGivenUpWithinItsBound)
{
    struct Case {
        char const* name;
        HandshakeReply reply;
        char const* status;
        // Long for the replies that only the read bound may give up: on a loaded machine under a
        // sanitizer, reading a MiB in 64 reads can take longer than a short wait.
        std::chrono::milliseconds wait;
    };
    std::chrono::milliseconds const readsOnly(30000);
    char const* const tooLong = "The server's answer to the connection request was too long.";
    Case const cases[] = {
        {"a status line without end", HandshakeReply::StatusWithoutEnd, tooLong, readsOnly},
        {"headers without end", HandshakeReply::EndlessHeaders, tooLong, readsOnly},
        {"a reason phrase of a MiB", HandshakeReply::LongReason, tooLong, readsOnly},
        {"no answer", HandshakeReply::Silence, "The server did not answer the connection request in time.",
         std::chrono::milliseconds(500)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RawFrameServer server;
        server.handshakeReply = [&c](int) { return c.reply; };
        Watched watched;
        watched.watch.handshakeWait = c.wait;
        int errors = 0;
        QObject::connect(&watched.socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                         [&errors] { ++errors; });
        std::size_t const before = heapInUse();
        std::size_t largestHeap = before;
        QTimer watch;
        watchLargest(watch, largestHeap, heapInUse);
        watched.watch.open(server.url());
        ASSERT_TRUE(waitUntil([&] { return !watched.givenUp.empty(); }, 40000));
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
