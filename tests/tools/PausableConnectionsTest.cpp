/*
 * Tests that a PausableConnections placed in front of a QWebSocketServer can stop one server-side
 * socket reading while it still sends, and carries a close from either end to the other. The
 * fixture listens through `connections`, keeps each accepted server-side socket and records the
 * length of every message those sockets receive. The first test pauses reading, floods megabytes
 * until the client's own queue backs up, then resumes reading and expects every message; the
 * second closes one connection from each end.
 */
#include "support/qt/EventWait.h"

#include "PausableConnections.h"

#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kox::test;

namespace {

// A WebSocket server whose every connection is carried, and so can go unread.
class CarriedConnections : public ::testing::Test {
protected:
    void SetUp() override
    {
        connections.setCarrying(true);
        QString failure;
        ASSERT_TRUE(connections.listen(0, failure)) << failure.toStdString();
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            // The vector owns each accepted socket, so it lives as long as the fixture.
            serverSides.emplace_back(server.nextPendingConnection());
            QObject::connect(serverSides.back().get(), &QWebSocket::textMessageReceived,
                             [this](QString const& text) { received.push_back(text.size()); });
        });
    }

    QWebSocketServer server{QStringLiteral("pausing"), QWebSocketServer::NonSecureMode};
    // Members are built in declaration order, so `server` exists before `connections` takes a
    // reference to it.
    ledger::PausableConnections connections{server};
    std::vector<std::unique_ptr<QWebSocket>> serverSides;
    // The length of each message the server's sockets received.
    std::vector<int> received;
};

} // namespace

TEST_F(CarriedConnections, WhatAnUnreadClientSendsBacksUpInItsOwnQueueUntilReadingResumesWhileItIsStillSentTo)
{
    QWebSocket client;
    std::vector<QString> toClient;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](QString const& text) { toClient.push_back(text); });
    client.open(connections.url());
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState && serverSides.size() == 1; }));
    QWebSocket& serverSide = *serverSides.front();
    client.sendTextMessage(QStringLiteral("read"));
    // One message read before the pause shows the connection reads; `received` then holds exactly
    // one length.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));

    connections.setReading(serverSide, false);
    // Megabytes until they back up in the client's own queue: past what the system's buffers
    // between the two hold, whatever TCP's are set to on the machine (64 MiB each way on some),
    // and 256 at most.
    QString const megabyte(1 << 20, QLatin1Char('x'));
    int sent = 0;
    bool backedUp = false;
    while (!backedUp && sent < 256) {
        client.sendTextMessage(megabyte);
        ++sent;
        // Backed up means the client's write buffer did not drain within two seconds.
        backedUp = !waitUntil([&] { return client.bytesToWrite() == 0; }, 2000);
    }
    ASSERT_TRUE(backedUp) << sent << " MiB sent";
    serverSide.sendTextMessage(QStringLiteral("still sent to"));
    ASSERT_TRUE(waitUntil([&] { return toClient.size() == 1; }));
    runEventsFor(500);
    EXPECT_EQ(received.size(), 1u);
    EXPECT_GT(client.bytesToWrite(), 0);

    connections.setReading(serverSide, true);
    // One for "read" plus one per megabyte sent, e.g. 1 + 40 = 41 if backing up took 40 MiB.
    ASSERT_TRUE(waitUntil([&] { return received.size() == std::size_t(1 + sent); }, 60000));
    EXPECT_EQ(received.back(), megabyte.size());
    EXPECT_EQ(client.bytesToWrite(), 0);
}

TEST_F(CarriedConnections, EitherEndClosingClosesTheOther)
{
    QWebSocket closedByTheServer;
    QWebSocket closingItself;
    closedByTheServer.open(connections.url());
    // Waiting for the first accept before opening the second makes `serverSides[0]` the side of
    // `closedByTheServer`.
    ASSERT_TRUE(waitUntil([&] { return serverSides.size() == 1; }));
    closingItself.open(connections.url());
    ASSERT_TRUE(waitUntil([&] { return serverSides.size() == 2; }));

    QWebSocket& first = *serverSides[0];
    QWebSocket& second = *serverSides[1];
    first.close();
    closingItself.close();
    ASSERT_TRUE(waitUntil([&] {
        return closedByTheServer.state() == QAbstractSocket::UnconnectedState &&
               closingItself.state() == QAbstractSocket::UnconnectedState && first.state() == QAbstractSocket::UnconnectedState &&
               second.state() == QAbstractSocket::UnconnectedState;
    }));
}
