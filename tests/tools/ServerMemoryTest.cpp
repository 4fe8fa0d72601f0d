#include "ServerClient.h"
#include "support/qt/EventWait.h"
#include "support/qt/FrameHeader.h"
#include "support/qt/ProcessMemory.h"
#include "support/qt/ServerProcess.h"
#include "support/qt/ClientUpgradeRequest.h"

#include "Commands.h"

#include "tests/support/GoldenPayment.h"
#include "tests/support/MemoryBound.h"
#include "tests/support/NumberedKeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace kox::test;

namespace {

namespace golden = kox::test::golden;

constexpr int followers = 300;
constexpr int accountsEach = 10000;
// The accounts of one subscribe: the bound is reached within a few of them and passed by the rest.
constexpr int accountsARequest = 500;

// The accounts the follower numbered so follows, none of them another's.
std::vector<QString> addressesOf(int follower)
{
    std::vector<QString> addresses;
    for (int account = 0; account < accountsEach; ++account)
        addresses.push_back(QString::fromStdString(
            ondine::accountToText(countedAccount(static_cast<std::uint64_t>(follower) * accountsEach + account + 1))));
    return addresses;
}

QString subscription(int id, std::vector<QString> const& addresses, std::size_t from, std::size_t count)
{
    QJsonArray accounts;
    for (std::size_t n = from; n < from + count; ++n)
        accounts.append(addresses[n]);
    QJsonObject const request{{"id", id}, {"command", "subscribe"}, {"accounts", accounts}, {"streams", QJsonArray{"ledger"}}};
    return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
}

QJsonObject const balanceQuestion{{"id", 1}, {"command", "account_info"}, {"account", golden::senderAddress}};

bool allConnected(std::vector<std::unique_ptr<ServerClient>> const& clients)
{
    return std::all_of(clients.begin(), clients.end(),
                       [](auto const& client) { return client->socket.state() == QAbstractSocket::ConnectedState; });
}

bool allAnswered(std::vector<std::unique_ptr<ServerClient>> const& clients, int id)
{
    return std::all_of(clients.begin(), clients.end(), [id](auto const& client) { return client->hasReply(id); });
}

QJsonObject replyTo(ServerClient const& client, int id)
{
    auto const reply = std::find_if(client.messages.begin(), client.messages.end(),
                                    [id](QJsonObject const& message) { return message.value("id") == id; });
    return reply == client.messages.end() ? QJsonObject() : *reply;
}

// The server is a program of its own, so the figures are its memory alone; its clients are here,
// connected once a first client was served, and one more that asks while they send.
class ServerFollowers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server.url().isEmpty()) << server.failure().toStdString();
        pid = server.processId();
        {
            // What serving a first client sets up once stays: the figure to come back to is after it.
            ServerClient first(server.url());
            ASSERT_TRUE(waitUntil([&] { return first.socket.state() == QAbstractSocket::ConnectedState; }));
            first.send(balanceQuestion);
            ASSERT_TRUE(waitUntil([&] { return first.hasReply(1); }));
        }
        runEventsFor(500);
        before = statusKiB("VmRSS", pid);
        for (int n = 0; n < followers; ++n)
            clients.push_back(std::make_unique<ServerClient>(server.url()));
        ASSERT_TRUE(waitUntil([&] { return allConnected(clients); }, 60000));
        another = std::make_unique<ServerClient>(server.url());
        ASSERT_TRUE(waitUntil([&] { return another->socket.state() == QAbstractSocket::ConnectedState; }, 30000))
            << another->socket.errorString().toStdString();
    }

    // The other client is answered and hears the ledger stream.
    void expectAnotherServed()
    {
        another->send(balanceQuestion);
        another->send({{"id", 2}, {"command", "subscribe"}, {"streams", QJsonArray{"ledger"}}});
        EXPECT_TRUE(waitUntil([&] { return another->hasReply(1) && another->hasReply(2) && another->count("ledgerClosed") >= 2; }, 30000));
        EXPECT_EQ(replyTo(*another, 1).value("status"), "success");
    }

    // With all of them still open, the other client hears the stream on; then they leave, and what
    // they made the server hold goes back to the system.
    void expectPeakWithinBoundAndFreedOnceTheyLeave(char const* what)
    {
        ASSERT_TRUE(allConnected(clients));
        int const heard = another->count("ledgerClosed");
        EXPECT_TRUE(waitUntil([&] { return another->count("ledgerClosed") >= heard + 2; }, 30000));
        double const peakMiB = static_cast<double>(statusKiB("VmHWM", pid)) / 1024;
        clients.clear();
        another.reset();
        qint64 const leftMost = before + 10 * 1024;
        bool const freed = waitUntil([&] { return statusKiB("VmRSS", pid) <= leftMost; }, 30000);
        double const afterMiB = static_cast<double>(statusKiB("VmRSS", pid)) / 1024;
        std::printf("%d clients, %s: the server's peak %.0f MiB, resident %.0f MiB before them and %.0f MiB after\n", followers,
                    what, peakMiB, static_cast<double>(before) / 1024, afterMiB);
        if (residentSizeIsWhatIsHeld) {
            // Well under 100 MB: the server itself, the clients' sockets, what they follow and what
            // they sent that waits.
            EXPECT_TRUE(withinBound("the server's peak resident size", peakMiB, 64, "MiB"));
            EXPECT_TRUE(freed) << withinBound("the server's resident size once they left, above where it stood",
                                              afterMiB - static_cast<double>(before) / 1024, 10, "MiB");
        }
    }

    ServerProcess server{KOX_LEDGER_SERVER_PROGRAM,
                         {"--close-interval", "0.2", "--account", QStringLiteral("%1=1000000000").arg(golden::senderAddress)}};
    QString pid;
    qint64 before = 0;
    std::vector<std::unique_ptr<ServerClient>> clients;
    std::unique_ptr<ServerClient> another;
};

} // namespace

TEST_F(ServerFollowers, ThreeHundredFollowingTenThousandAccountsEachInRequestsOfFiveHundredKeepTheServerSmallAndAnotherIsServed)
{
    int const requestsEach = accountsEach / accountsARequest;
    for (int n = 0; n < followers; ++n) {
        std::vector<QString> const addresses = addressesOf(n);
        for (int request = 0; request < requestsEach; ++request)
            clients[n]->socket.sendTextMessage(
                subscription(request + 1, addresses, static_cast<std::size_t>(request) * accountsARequest, accountsARequest));
    }
    expectAnotherServed();
    ASSERT_TRUE(waitUntil([&] { return allAnswered(clients, requestsEach); }, 120000));
    // Each follows the bound and is told of the rest that it follows no more.
    int const followed = static_cast<int>(ledger::mostFollowedAccounts) / accountsARequest;
    for (auto const& client : clients)
        for (int id = 1; id <= requestsEach; ++id) {
            QJsonObject const reply = replyTo(*client, id);
            EXPECT_EQ(reply.value("status"), id <= followed ? "success" : "error") << id;
            if (id > followed) {
                EXPECT_EQ(reply.value("error"), "slowDown") << id;
            }
        }
    expectPeakWithinBoundAndFreedOnceTheyLeave("each following 10000 accounts in subscribes of 500");
}

// Each sends its accounts as one message, of some 370 KB: far more than a subscribe the server
// takes needs, but within what a request may be, so the server reads it whole to refuse it. It
// comes in one frame, as Qt sends it, or in frames of 16 KiB.
class OneSubscribeEach : public ServerFollowers, public ::testing::WithParamInterface<quint64> {};

TEST_P(OneSubscribeEach, OfTenThousandAccountsFromThreeHundredKeepsTheServerSmallEachIsRefusedAndAnotherIsServed)
{
    for (int n = 0; n < followers; ++n) {
        clients[n]->socket.setOutgoingFrameSize(GetParam());
        clients[n]->socket.sendTextMessage(subscription(1, addressesOf(n), 0, accountsEach));
    }
    expectAnotherServed();
    ASSERT_TRUE(waitUntil([&] { return allAnswered(clients, 1); }, 180000));
    for (auto const& client : clients) {
        QJsonObject const reply = replyTo(*client, 1);
        EXPECT_EQ(reply.value("status"), "error");
        EXPECT_EQ(reply.value("error"), "slowDown");
    }
    expectPeakWithinBoundAndFreedOnceTheyLeave(GetParam() > 16 * 1024 ? "each sending 10000 accounts in one subscribe of one frame"
                                                                   : "each sending 10000 accounts in one subscribe of 16 KiB frames");
}

INSTANTIATE_TEST_SUITE_P(ServerMemory, OneSubscribeEach, ::testing::Values(QWebSocket::maxOutgoingFrameSize(), 16 * 1024),
                         [](::testing::TestParamInfo<quint64> const& info) { return info.param > 16 * 1024 ? "InOneFrame" : "InFramesOf16KiB"; });

// A frame's header says how long its payload is: one longer than a request may be ends the
// connection there, before the server holds any of it, however much the client goes on sending.
TEST(ServerMemory, AFrameAnnouncedLongerThanARequestEndsTheConnectionBeforeItsPayloadIsHeld)
{
    ServerProcess server(KOX_LEDGER_SERVER_PROGRAM, {"--close-interval", "3600"});
    ASSERT_FALSE(server.url().isEmpty()) << server.failure().toStdString();
    QString const pid = server.processId();
    qint64 const before = statusKiB("VmRSS", pid);

    QTcpSocket client;
    QByteArray reply;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { reply += client.readAll(); });
    client.connectToHost(server.url().host(), static_cast<quint16>(server.url().port()));
    ASSERT_TRUE(client.waitForConnected(15000));
    client.write(clientUpgradeRequest(server.url().host().toLatin1()));
    ASSERT_TRUE(waitUntil([&] { return reply.contains("\r\n\r\n"); }));
    ASSERT_TRUE(reply.startsWith("HTTP/1.1 101"));
    // 500 MB announced, and 64 MiB of it sent while the connection lasts.
    client.write(frameHeader(true, false, 500000000, true));
    QByteArray const piece(1 << 20, 'x');
    for (int sent = 0; sent < 64 && client.state() == QAbstractSocket::ConnectedState; ++sent) {
        client.write(piece);
        waitUntil([&] { return client.bytesToWrite() < (4 << 20) || client.state() != QAbstractSocket::ConnectedState; });
    }
    EXPECT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 30000));
    double const peakMiB = static_cast<double>(statusKiB("VmHWM", pid) - before) / 1024;
    std::printf("a frame of 500 MB announced: the server's peak rose %.0f MiB\n", peakMiB);
    if (residentSizeIsWhatIsHeld) {
        EXPECT_TRUE(withinBound("the server's peak resident size", peakMiB, 16, "MiB"));
    }
}
