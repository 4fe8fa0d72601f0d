#include "DoublesApart.h"
#include "support/HeapInUse.h"
#include "support/MemoryBound.h"
#include "support/qt/EventWait.h"
#include "support/qt/RawFrameServer.h"

#include "wallet/core/ServerConnection.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kox::test;

TEST(ConnectionAttempts, EachAttemptHasASocketOfItsOwnThatGoesWithAllQtKeptOfItsHandshake)
{
    ServerConnection connection;
    std::vector<ErrorReaction> givenUp;
    connection.onGivenUp = [&](ErrorReaction const& reaction) { givenUp.push_back(reaction); };
    std::vector<QPointer<QWebSocket>> sockets;
    // Header lines without end: Qt keeps each one in the socket's table until the socket goes.
    // The server runs apart, with what it holds to write.
    std::unique_ptr<DoubleProcess> const server = doublesApart({"--handshake", "endless-headers"});
    auto const before = static_cast<qint64>(heapInUse());
    for (int attempt = 1; attempt <= 10; ++attempt) {
        connection.open(server->url());
        sockets.emplace_back(&connection.socket());
        ASSERT_TRUE(waitUntil([&] { return givenUp.size() == std::size_t(attempt); }, 30000)) << "attempt " << attempt;
    }
    runEventsFor(200);
    EXPECT_EQ(server->handshakes(), 10);

    for (ErrorReaction const& reaction : givenUp)
        EXPECT_EQ(reaction.statusText, "The server's answer to the connection request was too long.");
    // Every attempt but the latest is gone with its socket; the latest goes with the next one.
    for (std::size_t i = 0; i + 1 < sockets.size(); ++i)
        EXPECT_TRUE(sockets[i].isNull()) << "attempt " << i + 1;
    ASSERT_FALSE(sockets.back().isNull());
    EXPECT_EQ(sockets.back().data(), &connection.socket());
    // What is left is the latest attempt's at most, however many came before it.
    EXPECT_TRUE(withinBound("the wallet's heap", static_cast<qint64>(heapInUse()) - before, largestHandshakeKept, "bytes"));
}

TEST(ConnectionAttempts, NothingOfAReplacedAttemptIsToldAndItsSocketOutlivesTheHandlerItRuns)
{
    // Each connection sends two messages at once: a handler of the first attempt's first message
    // replaces the attempt and runs an event loop of its own, as a message box does, in which the
    // next attempt connects and is heard.
    RawFrameServer server;
    server.onConnection = [](RawFrameConnection& client, int number) {
        client.sendText("first of " + QByteArray::number(number));
        client.sendText("second of " + QByteArray::number(number));
    };
    ServerConnection connection;
    std::vector<QString> heard;
    int connected = 0;
    int ended = 0;
    connection.onConnected = [&] { ++connected; };
    connection.onDisconnected = [&] { ++ended; };
    connection.onError = [&](QAbstractSocket::SocketError) { ++ended; };
    QPointer<QWebSocket> first;
    bool firstOutlivedItsHandler = false;
    connection.onTextMessage = [&](QString const& text) {
        heard.push_back(text);
        if (text != "first of 1")
            return;
        first = &connection.socket();
        connection.open(server.url());
        EXPECT_TRUE(waitUntil([&] { return heard.size() == 3; }));
        firstOutlivedItsHandler = !first.isNull();
    };
    connection.open(server.url());
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 3; }));
    runEventsFor(300);

    EXPECT_TRUE(firstOutlivedItsHandler);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(heard, (std::vector<QString>{"first of 1", "first of 2", "second of 2"}));
    EXPECT_EQ(connected, 2);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(connection.isConnected());
}
