#include "ScriptedServer.h"
#include "support/qt/EventWait.h"
#include "support/qt/RawFrameServer.h"

#include "Attack.h"
#include "LedgerServer.h"

#include "wallet/core/ServerConnection.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace kox::test;
using std::chrono::milliseconds;

namespace {

// The waits cut to fractions of a second, for the servers that stall; those that answer are given
// seconds, so that a loaded machine does not take them for stalled.
ProgressWaits const shortWaits{milliseconds(200), milliseconds(300), milliseconds(800)};
ProgressWaits const answeredWaits{milliseconds(300), milliseconds(2000), milliseconds(2000)};

// The ledger server, in this process, under that attack.
std::unique_ptr<ledger::LedgerServer> attackingServer(ledger::Attack attack)
{
    auto server = std::make_unique<ledger::LedgerServer>(std::make_unique<ledger::Ledger>(), 3600000);
    server->setAttack(attack);
    QString failure;
    EXPECT_TRUE(server->listen(0, failure)) << failure.toStdString();
    return server;
}

// A connection under the short waits, with the ends it was given up on.
struct Watched {
    explicit Watched(ProgressWaits const& waits = shortWaits)
    {
        connection.progressWaits = waits;
        connection.onConnected = [this] { ++connected; };
        connection.onGivenUp = [this](ErrorReaction const& reaction) { givenUp.push_back(reaction); };
    }

    ServerConnection connection;
    int connected = 0;
    std::vector<ErrorReaction> givenUp;
};

} // namespace

TEST(ProgressWatch, AConnectionThatStopsMakingProgressIsGivenUpWithItsOwnStatus)
{
    char const* const stopped = "The server stopped answering.";
    char const* const unfinished = "The server did not finish sending a message in time.";
    struct Case {
        ledger::Attack attack;
        char const* status;
    };
    // The last two answer every ping, and send frames all the while.
    Case const cases[] = {
        {ledger::Attack::FreezeAfterOneMessage, stopped},
        {ledger::Attack::SilentAfterHandshake, stopped},
        {ledger::Attack::UnfinishedMessage, unfinished},
        {ledger::Attack::ByteASecond, unfinished},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(ledger::attackName(c.attack).toStdString());
        std::unique_ptr<ledger::LedgerServer> const server = attackingServer(c.attack);
        Watched watched;
        watched.connection.open(server->url());
        ASSERT_TRUE(waitUntil([&] { return !watched.givenUp.empty(); }));
        runEventsFor(1000);

        EXPECT_EQ(watched.connected, 1);
        ASSERT_EQ(watched.givenUp.size(), 1u);
        EXPECT_EQ(watched.givenUp[0].statusText.toStdString(), c.status);
        EXPECT_TRUE(watched.givenUp[0].reconnects);
        EXPECT_TRUE(watched.givenUp[0].onOwnBound);
        EXPECT_FALSE(watched.connection.isConnected());
        EXPECT_EQ(server->connectionsAccepted(), 1);
    }
}

TEST(ProgressWatch, AServerThatAnswersIsKeptHoweverRarelyItHasNews)
{
    // Ten times the quiet before a ping, and longer than the ping's and the message's waits.
    int const watchedFor = 3000;

    // Pongs alone: the server sends nothing, and Qt's server answers each ping.
    {
        ScriptedServer server;
        Watched watched(answeredWaits);
        watched.connection.open(server.url());
        ASSERT_TRUE(waitUntil([&] { return watched.connection.isConnected(); }));
        int pongs = 0;
        QObject::connect(&watched.connection.socket(), &QWebSocket::pong, [&pongs] { ++pongs; });
        runEventsFor(watchedFor);
        EXPECT_TRUE(watched.givenUp.empty());
        EXPECT_TRUE(watched.connection.isConnected());
        EXPECT_GE(pongs, 2);
    }
    // Messages more often than the quiet before a ping, from a server that answers no ping.
    {
        RawFrameServer server;
        QTimer news;
        server.onConnection = [&news](RawFrameConnection& client, int) {
            QObject::connect(&news, &QTimer::timeout, &client, [&client] { client.sendText(R"({"type": "ledgerClosed"})"); });
            news.start(50);
        };
        Watched watched(answeredWaits);
        int messages = 0;
        watched.connection.onTextMessage = [&messages](QString const&) { ++messages; };
        watched.connection.open(server.url());
        ASSERT_TRUE(waitUntil([&] { return watched.connection.isConnected(); }));
        runEventsFor(watchedFor);
        EXPECT_TRUE(watched.givenUp.empty());
        EXPECT_TRUE(watched.connection.isConnected());
        EXPECT_GE(messages, 10);
    }
}

TEST(ProgressWatch, AConnectionProvesItselfByAnsweringNotByStayingOpen)
{
    // Each connection is open longer than proof asks; only one of them answers all the while.
    ErrorReaction const closed = errorReaction(QAbstractSocket::RemoteHostClosedError, QString());
    std::unique_ptr<ledger::LedgerServer> const frozen = attackingServer(ledger::Attack::FreezeAfterOneMessage);
    ScriptedServer answering;
    struct Case {
        char const* name;
        QUrl url;
        ProgressWaits waits;
        bool closedByServer;
        int counterAfter;
    };
    Case const cases[] = {
        {"answered once, then frozen", frozen->url(), shortWaits, false, 4},
        {"pongs all the while, then closed", answering.url(), answeredWaits, true, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Watched watched(c.waits);
        ServerConnection& connection = watched.connection;
        connection.provedAfter = milliseconds(300);
        connection.reconnectCount = 3;
        int ends = 0;
        auto const end = [&](ErrorReaction const& reaction) {
            ++ends;
            connection.afterError(reaction, [] {});
        };
        connection.onGivenUp = end;
        connection.onError = [&](QAbstractSocket::SocketError) { end(closed); };
        connection.open(c.url);
        ASSERT_TRUE(waitUntil([&] { return connection.isConnected(); }));
        if (c.closedByServer)
            QTimer::singleShot(2000, &answering, [&answering] { answering.abortAll(); });
        ASSERT_TRUE(waitUntil([&] { return ends > 0; }));
        runEventsFor(300);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(connection.reconnectCount, c.counterAfter);
    }
}
