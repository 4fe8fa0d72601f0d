#include "ServerClient.h"
#include "support/qt/EventWait.h"
#include "support/qt/ProgramApart.h"

#include "Hostility.h"
#include "LedgerServer.h"
#include "PausableConnections.h"

#include "tests/support/GoldenPayment.h"

#include <QFile>
#include <QJsonObject>
#include <QTcpSocket>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace kox::test;

namespace {

namespace golden = kox::test::golden;

QJsonObject const balanceQuestion{{"id", 1}, {"command", "account_info"}, {"account", golden::senderAddress}};

bool allConnected(std::vector<std::unique_ptr<ServerClient>> const& clients)
{
    return std::all_of(clients.begin(), clients.end(),
                       [](auto const& client) { return client->socket.state() == QAbstractSocket::ConnectedState; });
}

// A server that takes three clients at once, with none carried or with each carried (as a
// hostile server's are, so that it can stop reading them).
class ClientBound : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        auto ledger = std::make_unique<ledger::Ledger>();
        QString failure;
        ASSERT_TRUE(ledger->addAccount(golden::senderAddress, 1000000000, 1, failure));
        server = std::make_unique<ledger::LedgerServer>(std::move(ledger), 3600000, bound);
        ASSERT_TRUE(server->listen(0, failure)) << failure.toStdString();
        // Its messages go out as they are: the hostility only has clients carried.
        if (GetParam())
            server->setHostility(std::make_unique<ledger::Hostility>(1));
        for (int n = 0; n < bound; ++n)
            clients.push_back(std::make_unique<ServerClient>(server->url()));
        ASSERT_TRUE(waitUntil([&] { return allConnected(clients); }));
        server->setHostility(nullptr);
    }

    // The text a client reports when the server refuses its handshake; empty when it was served.
    static QString refusal(ServerClient& client)
    {
        EXPECT_TRUE(waitUntil([&] {
            return client.socket.state() == QAbstractSocket::ConnectedState || client.socket.state() == QAbstractSocket::UnconnectedState;
        }));
        return client.socket.state() == QAbstractSocket::ConnectedState ? QString() : client.socket.errorString();
    }

    static constexpr int bound = 3;
    std::unique_ptr<ledger::LedgerServer> server;
    std::vector<std::unique_ptr<ServerClient>> clients;
};

} // namespace

TEST_P(ClientBound, OnePastTheBoundIsRefusedAtItsHandshakeWithTheReasonAndOneIsServedOnceAnotherLeaves)
{
    ServerClient past(server->url());
    EXPECT_TRUE(refusal(past).contains("503 (The server serves at most 3 clients at once; try again later)"))
        << refusal(past).toStdString();
    EXPECT_EQ(server->connectionsHeld(), bound);
    // Those it holds are served meanwhile.
    clients.back()->send(balanceQuestion);
    EXPECT_TRUE(waitUntil([&] { return clients.back()->hasReply(1); }));

    clients.front()->socket.close();
    ASSERT_TRUE(waitUntil([&] { return server->connectionsHeld() == bound - 1; }));
    ServerClient next(server->url());
    EXPECT_EQ(refusal(next), QString());
    next.send(balanceQuestion);
    EXPECT_TRUE(waitUntil([&] { return next.hasReply(1); }));
    EXPECT_EQ(server->connectionsHeld(), bound);
}

// Connections past the bound hold a few sockets at most, however many come and stay silent.
TEST_P(ClientBound, RefusalsWaitingForTheirRequestAreBoundedTheLongestWaitingGoingFirst)
{
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    auto const openSilent = [&] {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(server->url().host(), static_cast<quint16>(server->url().port()));
        return silent.back().get();
    };
    for (int n = 0; n < ledger::mostRefusals; ++n)
        ASSERT_TRUE(openSilent()->waitForConnected(15000));
    // Each is held open, waiting: only the next pushes the first one out.
    runEventsFor(300);
    for (auto const& socket : silent)
        EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
    openSilent();
    EXPECT_TRUE(waitUntil([&] { return silent.front()->state() == QAbstractSocket::UnconnectedState; }));
    for (std::size_t n = 1; n < silent.size(); ++n)
        EXPECT_EQ(silent[n]->state(), QAbstractSocket::ConnectedState) << n;

    // A request with no end within the bound of one is dropped unanswered, and a client past the
    // bound still hears why it is refused.
    QTcpSocket* const endless = openSilent();
    ASSERT_TRUE(endless->waitForConnected(15000));
    endless->write(QByteArray(9 * 1024, 'a'));
    EXPECT_TRUE(waitUntil([&] { return endless->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(endless->readAll(), QByteArray());
    ServerClient past(server->url());
    EXPECT_TRUE(refusal(past).contains("at most 3 clients")) << refusal(past).toStdString();
    EXPECT_EQ(server->connectionsHeld(), bound);
}

INSTANTIATE_TEST_SUITE_P(LedgerServer, ClientBound, ::testing::Values(false, true),
                         [](::testing::TestParamInfo<bool> const& info) { return info.param ? "Carried" : "HandedOver"; });

// Started with a limit of open files lower than its bound of carried connections takes, the server
// program raises it, as far as the system lets it.
TEST(ClientBoundProgram, MakesRoomInItsLimitOfOpenFilesForItsBoundOfCarriedConnections)
{
    ProgramApart server;
    QString failure;
    ASSERT_FALSE(startListening(server, "/bin/sh", {"-c", "ulimit -Sn 256 && exec \"$0\" --port 0", KOX_LEDGER_SERVER_PROGRAM}, failure)
                     .isEmpty())
        << failure.toStdString();
    QFile limits(QStringLiteral("/proc/%1/limits").arg(server.processId()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    QList<QByteArray> figures;
    for (QByteArray const& line : limits.readAll().split('\n'))
        if (line.startsWith("Max open files"))
            figures = line.mid(static_cast<int>(sizeof "Max open files") - 1).simplified().split(' ');
    ASSERT_GE(figures.size(), 2);
    qint64 const soft = figures[0].toLongLong();
    qint64 const hard = figures[1] == "unlimited" ? std::numeric_limits<qint64>::max() : figures[1].toLongLong();
    EXPECT_GE(soft, std::min<qint64>(hard, 3 * ledger::mostClients + ledger::mostRefusals)) << soft << " of " << hard;
    stopProgram(server);
}

// A connection whose handshake fails holds nothing once it has ended, whoever ended it.
TEST(ClientBoundHandshakes, OneThatFailsLeavesTheBoundFree)
{
    ledger::LedgerServer server(std::make_unique<ledger::Ledger>(), 3600000, 1);
    QString failure;
    ASSERT_TRUE(server.listen(0, failure)) << failure.toStdString();
    struct Case {
        char const* name;
        QByteArray request;
    };
    Case const cases[] = {
        {"not an upgrade", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        {"not HTTP", "hello\r\n\r\n"},
        {"cut short, the client gone", "GET / HTTP/1.1\r\nHost: 127"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket socket;
        socket.connectToHost(server.url().host(), static_cast<quint16>(server.url().port()));
        ASSERT_TRUE(socket.waitForConnected(15000));
        ASSERT_TRUE(waitUntil([&] { return server.connectionsHeld() == 1; }));
        socket.write(c.request);
        // A whole request the server refuses ends the connection from its side.
        if (c.request.endsWith("\r\n\r\n")) {
            EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
        }
        socket.abort();
        EXPECT_TRUE(waitUntil([&] { return server.connectionsHeld() == 0; }));
    }
    ServerClient client(server.url());
    ASSERT_TRUE(waitUntil([&] { return client.socket.state() == QAbstractSocket::ConnectedState; }));
    client.send(balanceQuestion);
    EXPECT_TRUE(waitUntil([&] { return client.hasReply(1); }));
}

// Connections that never send their opening handshake cannot hold the bound for ever: each is
// ended once its wait is over, and its place serves the next client. A connection whose handshake
// was answered in time is never ended so, however long it stays.
TEST(ClientBoundHandshakes, OneNeverSentIsEndedAtItsWaitAndOneAnsweredStays)
{
    int const waitMs = 300;
    ledger::LedgerServer server(std::make_unique<ledger::Ledger>(), 3600000, 1);
    server.setLongestUpgrade(waitMs);
    QString failure;
    ASSERT_TRUE(server.listen(0, failure)) << failure.toStdString();
    QTcpSocket silent;
    silent.connectToHost(server.url().host(), static_cast<quint16>(server.url().port()));
    ASSERT_TRUE(silent.waitForConnected(15000));
    ASSERT_TRUE(waitUntil([&] { return server.connectionsHeld() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(waitUntil([&] { return server.connectionsHeld() == 0; }));

    ServerClient client(server.url());
    ASSERT_TRUE(waitUntil([&] { return client.socket.state() == QAbstractSocket::ConnectedState; }));
    runEventsFor(10 * waitMs);
    EXPECT_EQ(client.socket.state(), QAbstractSocket::ConnectedState);
    client.send(balanceQuestion);
    EXPECT_TRUE(waitUntil([&] { return client.hasReply(1); }));
}
