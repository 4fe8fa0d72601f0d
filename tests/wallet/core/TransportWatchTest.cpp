#include "DoublesApart.h"
#include "TestTls.h"
#include "support/HeapInUse.h"
#include "support/MemoryBound.h"
#include "support/qt/EventWait.h"
#include "support/qt/RawFrameServer.h"

#include "wallet/core/TransportWatch.h"

#include <QTimer>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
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

// What Qt's own socket, without a watch, holds once it has taken the whole of a handshake reply
// that does not end: the heap that the socket's open grew by. The server that writes the reply
// runs apart, so the figure holds nothing of its socket.
std::size_t keptByQt(QByteArray const& reply)
{
    std::unique_ptr<DoubleProcess> const server = doublesApart({"--fixed-reply", reply.toBase64()});
    QWebSocket socket;
    std::size_t const before = heapInUse();
    socket.open(server->url());
    auto* const transport = socket.findChild<QAbstractSocket*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_NE(transport, nullptr);
    if (!transport)
        return 0;
    // Once Qt has taken every line the reply holds, what is left in the buffer is no line.
    EXPECT_TRUE(waitUntil([&] { return server->written() && transport->bytesAvailable() == 0; }));
    runEventsFor(100);
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectingState);
    std::size_t const kept = heapInUse() - before;
    socket.abort();
    return kept;
}

} // namespace

TEST(TransportWatch, WhatQtKeepsOfTheHandshakeRepliesThatReachItIsWithinTheBound)
{
    // Header lines Qt keeps an entry for, each as short as it may be, or lines that only grow the
    // last entry; all that the watch lets reach Qt of them, past the status line.
    qint64 const reaching = handshakeReads * handshakeReadBuffer;
    auto const repeated = [reaching](QByteArray const& line) {
        return line.repeated(static_cast<int>(reaching / line.size()));
    };
    QByteArray numberedNames;
    for (int n = 0; numberedNames.size() + 16 < reaching; ++n)
        numberedNames += QByteArray::number(n, 36) + ":b\r\n";
    struct Case {
        char const* name;
        QByteArray lines;
    };
    Case const cases[] = {
        {"a:b", repeated("a:b\r\n")},
        {"an empty value", repeated("a:\r\n")},
        {"lines ended by LF alone", repeated("a:b\n")},
        {"names of their own", numberedNames},
        {"long lines", repeated("X-Padding: " + QByteArray(64, 'p') + "\r\n")},
        {"continuation lines", "a:b\r\n" + QByteArray(" x\r\n").repeated(static_cast<int>(reaching / 4 - 2))},
    };
    // What the socket holds anyway for a reply that says no more than its status line.
    std::size_t const socketAlone = keptByQt("HTTP/1.1 101 Switching Protocols\r\n");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.lines.size(), reaching);
        std::size_t const kept = keptByQt("HTTP/1.1 101 Switching Protocols\r\n" + c.lines);
        EXPECT_TRUE(withinBound("the heap Qt's socket keeps of the reply", kept - std::min(kept, socketAlone),
                                largestHandshakeKept, "bytes"));
    }
}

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
            // Each ping of two bytes is answered with a pong of six: 192 MiB of pongs, were the
            // wallet to answer them all.
            server.onConnection = [&c](RawFrameConnection& client, int) {
                client.stopReading();
                (client.*c.send)(manyPings);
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
        char const* reply;
        char const* status;
        // Long for the replies that only the read bound may give up, which it does within a few
        // reads whatever the machine's load.
        std::chrono::milliseconds wait;
    };
    std::chrono::milliseconds const readsOnly(30000);
    char const* const tooLong = "The server's answer to the connection request was too long.";
    Case const cases[] = {
        {"a status line without end", "status-without-end", tooLong, readsOnly},
        {"headers without end", "endless-headers", tooLong, readsOnly},
        {"a reason phrase of a MiB", "long-reason", tooLong, readsOnly},
        {"no answer", "silence", "The server did not answer the connection request in time.", std::chrono::milliseconds(500)},
    };
    // The server's own writing is its process's: however much of it the server keeps queued,
    // the wallet's share stays the same.
    struct Window {
        char const* name;
        QStringList options;
    };
    Window const windows[] = {{"the server's usual window", {}},
                              {"a server that keeps 64 MiB queued", {"--write-window", "67108864", "4194304"}}};
    for (Case const& c : cases) {
        for (Window const& w : windows) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            overWsAndWssApart(QStringList{"--handshake", c.reply} + w.options, [&c, tooLong](DoubleProcess& server) {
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
                EXPECT_EQ(server.handshakes(), 1);
                EXPECT_EQ(server.connections(), 0);
                // What Qt may keep of the reply, and the socket with its transport and TLS (some
                // 250 KiB).
                if (c.status == tooLong) {
                    EXPECT_TRUE(withinBound("the wallet's heap", largestHeap - before, largestHandshakeKept + (256 << 10), "bytes"));
                }
            });
        }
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
