#include "ServerClient.h"
#include "support/qt/EventWait.h"
#include "support/qt/FrameHeader.h"
#include "support/qt/ClientUpgradeRequest.h"

#include "Commands.h"
#include "LedgerServer.h"
#include "ReadGrants.h"

#include "tests/support/GoldenPayment.h"
#include "tests/support/NumberedKeys.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace kox::test;

namespace {

// A client that writes its frames as bytes, so that it can stop in the middle of one.
struct RawClient {
    explicit RawClient(QUrl const& url)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { reply += socket.readAll(); });
        socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
        socket.write(clientUpgradeRequest(url.host().toLatin1()));
    }
    bool upgraded() const { return reply.startsWith("HTTP/1.1 101") && reply.contains("\r\n\r\n"); }
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }

    QTcpSocket socket;
    QByteArray reply;
};

// A text frame of that many bytes of payload, masked as a client's is: a JSON string of x.
QByteArray textFrame(qint64 length)
{
    QByteArray payload(static_cast<int>(length), 'x');
    payload.front() = '"';
    payload.back() = '"';
    return frameHeader(true, false, length, true) + payload;
}

// A client that sends the first half of a frame of 200,000 bytes, past the usual buffer, and then
// the rest a byte every half second while its connection lasts: too slowly to end it in a test.
struct SlowSender {
    explicit SlowSender(QUrl const& url) : client(url) {}
    void start()
    {
        client.socket.write(frame.left(half));
        QObject::connect(&trickle, &QTimer::timeout, [this] {
            if (client.connected() && trickled < half)
                client.socket.write(frame.mid(half + trickled++, 1));
        });
        trickle.start(500);
    }

    static constexpr int half = 100000;
    RawClient client;
    QByteArray const frame = textFrame(2 * half);
    int trickled = 0;
    QTimer trickle;
};

// A WebSocket server whose every connection reads under grants; it keeps the length of each
// message each connection received, in the order they came.
class GrantedReads : public ::testing::Test {
protected:
    void start(int most, int longestMs)
    {
        grants = std::make_unique<ledger::ReadGrants>(most, longestMs);
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        QObject::connect(&listener, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = listener.nextPendingConnection()) {
                socket->setParent(nullptr);
                grants->watch(socket);
                server.handleConnection(socket);
            }
        });
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket* serverSide = server.nextPendingConnection()) {
                serverSides.emplace_back(serverSide);
                grants->follow(*serverSide);
                QObject::connect(serverSide, &QWebSocket::textMessageReceived,
                                 [this, serverSide](QString const& text) {
                                     received[serverSide->peerPort()].push_back(text.size());
                                     arrivals.push_back(serverSide->peerPort());
                                 });
                QObject::connect(serverSide, &QWebSocket::textFrameReceived, [this, serverSide](QString const& frame, bool last) {
                    qint64& kept = keptOfMessage[serverSide->peerPort()];
                    kept = last ? 0 : kept + frame.size();
                });
            }
        });
        url.setScheme("ws");
        url.setHost(listener.serverAddress().toString());
        url.setPort(listener.serverPort());
    }

    std::vector<int> const& receivedFrom(QAbstractSocket const& client) { return received[client.localPort()]; }
    std::vector<int> const& receivedFrom(QWebSocket const& client) { return received[client.localPort()]; }

    QTcpServer listener;
    QWebSocketServer server{QStringLiteral("granted"), QWebSocketServer::NonSecureMode};
    std::unique_ptr<ledger::ReadGrants> grants;
    std::vector<std::unique_ptr<QWebSocket>> serverSides;
    std::map<quint16, std::vector<int>> received;
    // The connection of each message received, in the order they came.
    std::vector<quint16> arrivals;
    // By connection, the characters Qt keeps of the message not yet whole.
    std::map<quint16, qint64> keptOfMessage;
    QUrl url;
};

} // namespace

// Messages that fit the usual buffer go through as they come; one larger comes whole under a grant,
// which goes back once it has come, up to the largest a request may be, in one frame or in many.
TEST_F(GrantedReads, AMessageLargerThanUsualComesUnderAGrantThatGoesBackAndOneThatFitsNeedsNone)
{
    start(ledger::mostGrants, ledger::longestGrantMs);
    QWebSocket client;
    client.open(url);
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    int const usual = static_cast<int>(ledger::usualReadBuffer);
    int const oneFrame = static_cast<int>(ledger::largestRequest);
    // Qt reads a frame's header as it comes, and takes the frame once its payload is whole in the
    // buffer; it keeps the frames of a text message as UTF-16 until the last.
    struct Case {
        char const* name;
        int length;
        int frame;
        bool fits;
    };
    Case const cases[] = {
        {"a wallet's request", 300, oneFrame, true},
        {"the largest frame that fits the usual buffer", usual, oneFrame, true},
        {"one byte past it", usual + 1, oneFrame, false},
        {"a third of a megabyte", 370000, oneFrame, false},
        {"the largest request", static_cast<int>(ledger::largestRequest), oneFrame, false},
        {"frames that fit the usual buffer together", usual / 4, usual / 16, true},
        {"a third of a megabyte in frames that each fit", 370000, 16 * 1024, false},
        {"the largest request in frames of a byte's fewer than the usual buffer", static_cast<int>(ledger::largestRequest), usual - 1,
         false},
    };
    std::size_t count = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        client.setOutgoingFrameSize(static_cast<quint64>(c.frame));
        int largestGranted = 0;
        QTimer watch;
        watchLargest(watch, largestGranted, [&] { return grants->granted(); });
        client.sendTextMessage(QString(c.length, 'x'));
        ASSERT_TRUE(waitUntil([&] { return receivedFrom(client).size() == count + 1; }, 30000));
        ++count;
        EXPECT_EQ(receivedFrom(client).back(), c.length);
        EXPECT_TRUE(waitUntil([&] { return grants->granted() == 0; }));
        EXPECT_EQ(grants->waiting(), 0);
        if (c.fits) {
            EXPECT_EQ(largestGranted, 0);
        }
    }
}

// Many clients sending large messages at once, in one frame or in many, hold no more grants than
// the budget, and each has its messages come, the small one behind its large one too.
TEST_F(GrantedReads, ManySendingLargeMessagesAtOnceShareTheBudgetAndEachIsRead)
{
    int const most = 2;
    start(most, ledger::longestGrantMs);
    std::vector<std::unique_ptr<QWebSocket>> clients;
    for (int n = 0; n < 8; ++n) {
        clients.push_back(std::make_unique<QWebSocket>());
        clients.back()->setOutgoingFrameSize(n % 2 == 0 ? static_cast<quint64>(ledger::largestRequest) : 4096);
        clients.back()->open(url);
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](auto const& client) { return client->state() == QAbstractSocket::ConnectedState; });
    }));
    int largestGranted = 0;
    QTimer watch;
    watchLargest(watch, largestGranted, [&] { return grants->granted(); });
    for (auto const& client : clients) {
        client->sendTextMessage(QString(300000, 'x'));
        client->sendTextMessage(QStringLiteral("small"));
    }
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::all_of(clients.begin(), clients.end(), [&](auto const& client) { return receivedFrom(*client).size() == 2; });
        },
        60000));
    for (auto const& client : clients)
        EXPECT_EQ(receivedFrom(*client), (std::vector<int>{300000, 5}));
    EXPECT_LE(largestGranted, most);
    EXPECT_EQ(grants->granted(), 0);
    EXPECT_EQ(grants->waiting(), 0);
}

// One grant, held by a client that sends its frame a byte at a time: the grant's time ends its
// connection, and the client that waited for the grant all along, longer than Qt waits on an
// unfinished frame, has its frame read then, before the one that asked after it. A small message
// of another client is read at once meanwhile.
TEST_F(GrantedReads, AGrantHeldTooLongEndsItsConnectionAndTheClientsWaitingForItAreThenReadInTurnWhileSmallOnesPassAtOnce)
{
    int const longestMs = 8000;
    start(1, longestMs);
    SlowSender slow(url);
    RawClient waiting(url);
    RawClient next(url);
    QWebSocket small;
    small.open(url);
    ASSERT_TRUE(waitUntil([&] {
        return slow.client.upgraded() && waiting.upgraded() && next.upgraded() && small.state() == QAbstractSocket::ConnectedState;
    }));

    slow.start();
    ASSERT_TRUE(waitUntil([&] { return grants->granted() == 1; }));
    qint64 const length = 200000;
    waiting.socket.write(textFrame(length));
    ASSERT_TRUE(waitUntil([&] { return grants->waiting() == 1; }));
    next.socket.write(textFrame(length));
    ASSERT_TRUE(waitUntil([&] { return grants->waiting() == 2; }));
    small.sendTextMessage(QStringLiteral("small"));
    ASSERT_TRUE(waitUntil([&] { return receivedFrom(small).size() == 1; }));
    EXPECT_TRUE(receivedFrom(waiting.socket).empty());

    EXPECT_TRUE(waitUntil([&] { return receivedFrom(waiting.socket).size() == 1; }, 4 * longestMs));
    EXPECT_FALSE(slow.client.connected());
    EXPECT_TRUE(receivedFrom(slow.client.socket).empty());
    EXPECT_TRUE(waiting.connected());
    ASSERT_EQ(receivedFrom(waiting.socket).size(), 1u);
    EXPECT_EQ(receivedFrom(waiting.socket).front(), length);
    ASSERT_TRUE(waitUntil([&] { return receivedFrom(next.socket).size() == 1; }));
    EXPECT_EQ(arrivals, (std::vector<quint16>{small.localPort(), waiting.socket.localPort(), next.socket.localPort()}));
    EXPECT_TRUE(waitUntil([&] { return grants->granted() == 0; }));
}

// A client that waits for a grant is read no further, however small the frames of its message:
// what Qt keeps of the message stays within a few times the usual buffer.
TEST_F(GrantedReads, AClientWaitingForAGrantIsReadNoFurtherInFramesAsSmallAsItLikes)
{
    start(1, ledger::longestGrantMs);
    SlowSender holder(url);
    QWebSocket waiter;
    waiter.setOutgoingFrameSize(4096);
    waiter.open(url);
    ASSERT_TRUE(waitUntil([&] { return holder.client.upgraded() && waiter.state() == QAbstractSocket::ConnectedState; }));
    holder.start();
    ASSERT_TRUE(waitUntil([&] { return grants->granted() == 1; }));

    waiter.sendTextMessage(QString(370000, 'x'));
    ASSERT_TRUE(waitUntil([&] { return grants->waiting() == 1; }));
    runEventsFor(1000);
    EXPECT_EQ(grants->waiting(), 1);
    EXPECT_LT(keptOfMessage[waiter.localPort()] * static_cast<qint64>(sizeof(QChar)), 3 * ledger::usualReadBuffer);
    EXPECT_TRUE(receivedFrom(waiter).empty());
}

// An opening handshake is read within the usual buffer: one longer than it gets no grant.
TEST_F(GrantedReads, AnOpeningHandshakeLongerThanTheUsualBufferGetsNoGrant)
{
    start(ledger::mostGrants, ledger::longestGrantMs);
    QTcpSocket client;
    client.connectToHost(url.host(), static_cast<quint16>(url.port()));
    ASSERT_TRUE(client.waitForConnected(15000));
    client.write("GET / HTTP/1.1\r\nHost: " + url.host().toLatin1() + "\r\n");
    for (int line = 0; line < 4000; ++line)
        client.write("X-Padding-" + QByteArray::number(line) + ": " + QByteArray(40, 'p') + "\r\n");
    // The server's socket fills within milliseconds; whatever the system's buffers, most of the
    // lines stay with the client.
    runEventsFor(2000);
    EXPECT_EQ(grants->granted(), 0);
    EXPECT_EQ(grants->waiting(), 0);
}

// The server reads the largest requests it takes from many clients at once: each is answered.
TEST(GrantedServer, ManyClientsSendingLargeRequestsAtOnceAreEachAnswered)
{
    namespace golden = kox::test::golden;
    auto ledger = std::make_unique<ledger::Ledger>();
    QString failure;
    ASSERT_TRUE(ledger->addAccount(golden::senderAddress, 1000000000, golden::sequence, failure));
    ledger::LedgerServer server(std::move(ledger), 3600000);
    ASSERT_TRUE(server.listen(0, failure)) << failure.toStdString();

    // More clients than the grants, each following as many accounts as a client may in one
    // subscribe, and submitting a payment in a request as large as one may be.
    int const clientCount = 3 * ledger::mostGrants;
    std::vector<std::unique_ptr<ServerClient>> clients;
    for (int n = 0; n < clientCount; ++n) {
        clients.push_back(std::make_unique<ServerClient>(server.url()));
        clients.back()->socket.setOutgoingFrameSize(static_cast<quint64>(ledger::largestRequest));
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](auto const& client) { return client->socket.state() == QAbstractSocket::ConnectedState; });
    }));
    QJsonObject submit{{"id", 2}, {"command", "submit"}, {"tx_blob", QString::fromStdString(golden::plainPayment().hex)}};
    int const unpadded = static_cast<int>(QJsonDocument(submit).toJson(QJsonDocument::Compact).size());
    submit.insert("padding", QString(static_cast<int>(ledger::largestRequest) - unpadded - 13, 'p'));
    QString const largestSubmit = QString::fromUtf8(QJsonDocument(submit).toJson(QJsonDocument::Compact));
    ASSERT_EQ(largestSubmit.size(), ledger::largestRequest);
    for (int n = 0; n < clientCount; ++n) {
        QJsonArray accounts;
        for (std::size_t account = 0; account < ledger::mostFollowedAccounts; ++account)
            accounts.append(QString::fromStdString(
                ondine::accountToText(countedAccount(static_cast<std::uint64_t>(n) * ledger::mostFollowedAccounts + account + 1))));
        clients[n]->send({{"id", 1}, {"command", "subscribe"}, {"accounts", accounts}});
        clients[n]->socket.sendTextMessage(largestSubmit);
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(clients.begin(), clients.end(), [](auto const& client) { return client->hasReply(1) && client->hasReply(2); });
        },
        120000));
    for (auto const& client : clients) {
        for (QJsonObject const& reply : client->messages)
            EXPECT_EQ(reply.value("status"), "success") << QJsonDocument(reply).toJson().toStdString();
        EXPECT_EQ(client->socket.state(), QAbstractSocket::ConnectedState);
    }
    EXPECT_EQ(server.requestsReceived("submit"), clientCount);
}
