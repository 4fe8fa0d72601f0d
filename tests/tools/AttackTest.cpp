/*
 * Tests LedgerServer's attack modes: each test sets the server to misbehave one way and checks
 * byte by byte, or message by message, what a client actually receives. The Attacked fixture makes
 * no server until a test calls attack(), which builds a fresh ledger and server each time, so a
 * test can run several attacks in turn. One test drives HandshakeFlood directly on sockets of its
 * own listener, to bound how much the flood buffers when its client stops reading.
 */
#include "ServerClient.h"
#include "support/qt/EventWait.h"
#include "support/qt/ClientUpgradeRequest.h"

#include "Attack.h"
#include "HandshakeFlood.h"
#include "LedgerServer.h"

#include "tests/support/GoldenPayment.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace kox::test;
namespace golden = kox::test::golden;

namespace {

// A server whose ledger holds the golden sender's account with a history of three payments,
// under that attack; it closes no ledger but those the test makes.
class Attacked : public ::testing::Test {
protected:
    // Builds a ledger holding only the golden sender's account, hands its ownership to a new
    // server, and sets the attack before listening, so that even the first connection meets it.
    // Port 0 lets the system pick a free port.
    void attack(ledger::Attack attack)
    {
        auto ledger = std::make_unique<ledger::Ledger>();
        QString failure;
        ASSERT_TRUE(ledger->addAccount(golden::senderAddress, 30000000, golden::sequence, failure));
        // Pushed oldest first, H0 to H2; the history test expects them back newest first.
        for (char const* hash : {"H0", "H1", "H2"})
            ledger->account(golden::senderAddress)
                ->history.push_back({{"meta", QJsonObject{{"TransactionResult", "tesSUCCESS"}}},
                                     {"tx", QJsonObject{{"hash", hash}}},
                                     {"validated", true}});
        // Assigning replaces and destroys any server made by an earlier call.
        server = std::make_unique<ledger::LedgerServer>(std::move(ledger), 3600000);
        server->setAttack(attack);
        ASSERT_TRUE(server->listen(0, failure)) << failure.toStdString();
    }

    static QJsonObject accountInfo(int id) { return {{"id", id}, {"command", "account_info"}, {"account", golden::senderAddress}}; }

    std::unique_ptr<ledger::LedgerServer> server;
};


} // namespace

TEST_F(Attacked, AFloodingHandshakeAnswersTheUpgradeWith101AndThenHeaderLinesWithoutEnd)
{
    attack(ledger::Attack::FloodingHandshake);
    QTcpSocket client;
    QByteArray answer;
    // Each readyRead appends all that has arrived, so answer holds the whole reply so far.
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { answer += client.readAll(); });
    client.connectToHost(server->url().host(), static_cast<quint16>(server->url().port()));
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.write(clientUpgradeRequest("127.0.0.1"));
    // Past the megabyte a wallet lets reach Qt, and on.
    ASSERT_TRUE(waitUntil([&] { return answer.size() > 4 << 20; }));
    QByteArray const status = "HTTP/1.1 101 Switching Protocols\r\n";
    ASSERT_TRUE(answer.startsWith(status));
    // Keeps only whole five-byte "a:b\r\n" lines, since the last one may have arrived cut. For
    // example, 4194400 bytes in answer and a 34-byte status give (4194400 - 34) / 5 * 5 = 4194365
    // bytes, which is 838873 lines.
    QByteArray const lines = answer.mid(status.size(), (answer.size() - status.size()) / 5 * 5);
    EXPECT_EQ(lines, QByteArray("a:b\r\n").repeated(lines.size() / 5));
    EXPECT_EQ(server->connectionsAccepted(), 1);
}

TEST(HandshakeFlood, HoldsLittleWhateverTheClientSendsOrLeavesUnread)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QObject owner;
    std::vector<ledger::HandshakeFlood*> floods;
    // The system's buffers on both sides are kept small, so that what the flood fills of them is
    // the test's, not what TCP's are set to on the machine (64 MiB each way on some).
    int const systemBuffer = 64 * 1024;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = listener.nextPendingConnection()) {
            // Set on the server's side of each connection, so the system holds little of the flood
            // before the server's own socket has to keep it.
            socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, systemBuffer);
            // Parented to owner, so a flood that deletes itself leaves owner's children, which the
            // end of the test counts.
            floods.push_back(new ledger::HandshakeFlood(socket, &owner));
        }
    });
    auto const connectClient = [&](QTcpSocket& client) {
        client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        return waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; });
    };

    // A client that reads nothing once it has asked: the flood waits for it in the system's
    // buffers, and no more than its window of it in the server's socket.
    QTcpSocket unread;
    // Qt then takes at most one byte from the system for this socket, leaving the rest of the
    // flood in the system's buffers.
    unread.setReadBufferSize(1);
    ASSERT_TRUE(connectClient(unread));
    unread.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, systemBuffer);
    unread.write(clientUpgradeRequest("127.0.0.1"));
    // Waits until the first connection's flood has begun writing, so the measurement below sees it
    // running.
    ASSERT_TRUE(waitUntil([&] { return floods.size() == 1 && floods[0]->written() > 0; }));
    qint64 largestUnsent = 0;
    QTimer watch;
    watchLargest(watch, largestUnsent, [&] { return floods[0]->unsent(); });
    runEventsFor(500);
    watch.stop();
    // The flood's own queue may pass its window by at most 16 KiB while the client reads nothing.
    EXPECT_LE(largestUnsent, ledger::handshakeFloodWindow + 16 * 1024);
    qint64 const written = floods[0]->written();
    // Once the buffers are full, written stops growing: the flood waits for the socket to drain
    // instead of queueing more.
    runEventsFor(300);
    EXPECT_EQ(floods[0]->written(), written);

    // A request that does not end within the bound is dropped, and so is its flood.
    QTcpSocket endless;
    ASSERT_TRUE(connectClient(endless));
    // Twice the largest request the server takes, with no blank line ending it.
    endless.write(QByteArray(2 * ledger::largestUpgradeRequest, 'x'));
    EXPECT_TRUE(waitUntil([&] { return endless.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(floods.size(), 2u);
    // Two floods were made, but only the first is still alive: the second went with its dropped
    // connection.
    EXPECT_EQ(owner.children().size(), 1);
}

TEST_F(Attacked, DropAfterOneMessageSendsTheLastCloseAndClosesTheConnection)
{
    attack(ledger::Attack::DropAfterOneMessage);
    // Three connections in turn, with a ledger closed after each, so every connection must get the
    // index current at its own time.
    for (int connection = 1; connection <= 3; ++connection) {
        ServerClient client(server->url());
        QObject::connect(&client.socket, &QWebSocket::connected, [&] { client.send(accountInfo(1)); });
        ASSERT_TRUE(waitUntil([&] { return client.socket.state() == QAbstractSocket::UnconnectedState && !client.messages.empty(); }));
        // Gives any message sent after the close the time to arrive, so the count of one below
        // also proves nothing followed.
        runEventsFor(100);
        ASSERT_EQ(client.messages.size(), 1u);
        EXPECT_EQ(client.messages[0].value("type"), "ledgerClosed");
        EXPECT_EQ(client.messages[0].value("ledger_index").toVariant().toLongLong(), static_cast<qint64>(server->ledger().closedIndex()));
        EXPECT_EQ(server->connectionsAccepted(), connection);
        server->closeLedger();
    }
}

TEST_F(Attacked, AHistoryPastTheBoundAnswersAccountTxPastItAndTheRestAsAServerWould)
{
    attack(ledger::Attack::HistoryPastTheBound);
    ServerClient client(server->url());
    ASSERT_TRUE(waitUntil([&] { return client.socket.state() == QAbstractSocket::ConnectedState; }));
    client.send({{"id", 5}, {"command", "account_tx"}, {"account", golden::senderAddress}});
    client.send(accountInfo(6));
    ASSERT_TRUE(waitUntil([&] { return client.hasReply(5) && client.hasReply(6); }));

    ASSERT_EQ(client.messages[0].value("id"), 5);
    // sizes holds each reply's length in bytes, and this one must reach the attack's bound.
    EXPECT_GE(client.sizes[0], ledger::historyPastTheBoundBytes);
    QJsonObject const result = client.messages[0].value("result").toObject();
    EXPECT_EQ(result.value("account"), golden::senderAddress);
    // Without a marker the client cannot ask for the rest page by page; the whole history arrives
    // in this single reply.
    EXPECT_FALSE(result.contains("marker"));
    QJsonArray const transactions = result.value("transactions").toArray();
    EXPECT_GT(transactions.size(), 8000);
    // The account's own entries come first, newest first, and those made up after them.
    QStringList hashes;
    for (int n = 0; n < 4; ++n)
        hashes << transactions[n].toObject().value("tx").toObject().value("hash").toString();
    EXPECT_EQ(hashes.mid(0, 3), QStringList({"H2", "H1", "H0"}));
    // The fourth entry is made up by the server, with the golden sender as its Destination.
    EXPECT_EQ(transactions[3].toObject().value("tx").toObject().value("Destination"), golden::senderAddress);
    EXPECT_EQ(client.messages[1].value("result").toObject().value("account_data").toObject().value("Account"), golden::senderAddress);
    // The second request gets an ordinary reply of under a KiB, as a normal server's would be.
    EXPECT_LT(client.sizes[1], 1024);
}

TEST_F(Attacked, AnIndexJumpNamesAFarLedgerFirstThenTheTrueOnesAndLeavesTheFirstAccountInfoUnanswered)
{
    attack(ledger::Attack::IndexJump);
    ServerClient client(server->url());
    ASSERT_TRUE(waitUntil([&] { return client.socket.state() == QAbstractSocket::ConnectedState; }));
    client.send({{"id", 1}, {"command", "subscribe"}, {"accounts", QJsonArray{golden::senderAddress}}, {"streams", QJsonArray{"ledger"}}});
    client.send(accountInfo(2));
    client.send(accountInfo(3));
    // Waits for the replies to 1 and 3; 2 is the account_info that the attack leaves unanswered.
    ASSERT_TRUE(waitUntil([&] { return client.hasReply(1) && client.hasReply(3); }));
    for (int close = 0; close < 3; ++close)
        server->closeLedger();
    ASSERT_TRUE(waitUntil([&] { return client.count("ledgerClosed") == 3; }));
    EXPECT_FALSE(client.hasReply(2));
    // Both account_info requests reached the server, although only one of them was answered.
    EXPECT_EQ(server->requestsReceived("account_info"), 2);

    // Each close comes after news of a failed transaction of the account.
    std::vector<qint64> indexes;
    QStringList kinds;
    for (QJsonObject const& message : client.messages) {
        if (message.value("type") == "ledgerClosed")
            indexes.push_back(message.value("ledger_index").toVariant().toLongLong());
        // Responses are left out, so kinds holds only the pushed messages, in order.
        if (message.value("type") != "response")
            kinds << message.value("type").toString();
        if (message.value("type") == "transaction") {
            EXPECT_NE(message.value("engine_result"), "tesSUCCESS");
            EXPECT_EQ(message.value("transaction").toObject().value("Account"), golden::senderAddress);
        }
    }
    EXPECT_EQ(kinds, QStringList({"transaction", "ledgerClosed", "transaction", "ledgerClosed", "transaction", "ledgerClosed"}));
    qint64 const last = server->ledger().closedIndex();
    // The first close names jumpedLedgerIndex; the next two name the true indexes, the last closed
    // and the one before it.
    EXPECT_EQ(indexes, (std::vector<qint64>{ledger::jumpedLedgerIndex, last - 1, last}));
}

TEST_F(Attacked, EachStallAnswersTheHandshakeAndThenStopsMakingProgressItsOwnWay)
{
    struct Case {
        ledger::Attack attack;
        // Whole messages the client hears, and whether frames of a message that never ends come.
        std::size_t messages;
        bool frames;
        bool pongs;
    };
    Case const cases[] = {
        {ledger::Attack::FreezeAfterOneMessage, 1, false, false},
        {ledger::Attack::SilentAfterHandshake, 0, false, false},
        {ledger::Attack::UnfinishedMessage, 0, true, true},
        {ledger::Attack::ByteASecond, 0, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(ledger::attackName(c.attack).toStdString());
        attack(c.attack);
        ServerClient client(server->url());
        QString arrived;
        int frames = 0;
        bool finalFrame = false;
        std::vector<QByteArray> pongs;
        // Counts every text frame and keeps only about the first KiB of text, since an unfinished
        // message may run on for a long time.
        QObject::connect(&client.socket, &QWebSocket::textFrameReceived, [&](QString const& frame, bool last) {
            ++frames;
            finalFrame = finalFrame || last;
            if (arrived.size() < 1024)
                arrived += frame;
        });
        QObject::connect(&client.socket, &QWebSocket::pong, [&](quint64, QByteArray const& payload) { pongs.push_back(payload); });
        ASSERT_TRUE(waitUntil([&] { return client.socket.state() == QAbstractSocket::ConnectedState; }));
        // Requests with lengths of each of the header's three forms, then pings: the pongs that
        // come answer pings read past them.
        for (int padding : {0, 1000, 100000})
            client.send({{"id", padding}, {"command", "account_info"}, {"account", golden::senderAddress}, {"padding", QString(padding, 'p')}});
        QTimer pinging;
        QObject::connect(&pinging, &QTimer::timeout, [&] { client.socket.ping("kox"); });
        // A ping every 200 ms; over the 1500 ms below, several of them reach the server after the
        // requests.
        pinging.start(200);
        if (c.frames) {
            EXPECT_TRUE(waitUntil([&] { return frames >= 2; }));
        }
        if (c.pongs) {
            EXPECT_TRUE(waitUntil([&] { return !pongs.empty(); }));
        }
        runEventsFor(1500);
        pinging.stop();

        // No stall closes the connection; the client is simply left waiting.
        EXPECT_EQ(client.socket.state(), QAbstractSocket::ConnectedState);
        EXPECT_EQ(server->connectionsAccepted(), 1);
        ASSERT_EQ(client.messages.size(), c.messages);
        if (c.messages > 0) {
            EXPECT_EQ(client.messages[0].value("type"), "ledgerClosed");
            EXPECT_EQ(client.messages[0].value("ledger_index").toVariant().toLongLong(), static_cast<qint64>(server->ledger().closedIndex()));
        }
        EXPECT_EQ(pongs.empty(), !c.pongs);
        for (QByteArray const& payload : pongs)
            EXPECT_EQ(payload, "kox");
        if (c.frames) {
            // The unfinished message never has a final frame, so the client never gets a whole
            // message from it.
            EXPECT_FALSE(finalFrame);
            // The start of a ledger close.
            EXPECT_TRUE(arrived.startsWith(R"({")")) << arrived.toStdString();
        } else {
            // Without unfinished frames, every frame that came is a whole message of its own.
            EXPECT_EQ(frames, static_cast<int>(c.messages));
        }
        // Drops this case's server before the next one, so attack() starts the next case on a
        // fresh server and the connection count begins again at 0.
        server.reset();
    }
}
