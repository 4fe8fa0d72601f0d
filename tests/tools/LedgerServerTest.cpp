#include "ServerClient.h"
#include "support/qt/EventWait.h"
#include "support/qt/ProcessMemory.h"
#include "support/MemoryBound.h"
#include "support/qt/DoubleProcess.h"
#include "support/qt/SilentClient.h"

#include "Commands.h"
#include "Hostility.h"
#include "LedgerServer.h"

#include "tests/support/GoldenPayment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

using namespace kox::test;


TEST(LedgerServer, AnswersOverAWebSocketAndPushesClosedLedgersToItsSubscribers)
{
    ledger::LedgerServer server(std::make_unique<ledger::Ledger>(), 100);
    QStringList traced;
    server.trace = [&](QString const& line) { traced << line; };
    QString failure;
    ASSERT_TRUE(server.listen(0, failure)) << failure.toStdString();
    EXPECT_EQ(server.url().host(), "127.0.0.1");

    ServerClient follower(server.url());
    ServerClient other(server.url());
    ASSERT_TRUE(waitUntil([&] {
        return follower.socket.state() == QAbstractSocket::ConnectedState && other.socket.state() == QAbstractSocket::ConnectedState;
    }));
    follower.send({{"id", 1}, {"command", "subscribe"}, {"streams", QJsonArray{"ledger"}}});
    other.send({{"id", 1}, {"command", "ledger_accept"}});
    ASSERT_TRUE(waitUntil([&] { return follower.count("ledgerClosed") >= 2 && !other.messages.empty(); }));

    EXPECT_EQ(follower.messages.front().value("id"), 1);
    EXPECT_EQ(follower.messages.front().value("status"), "success");
    std::vector<QJsonObject> closes;
    for (QJsonObject const& message : follower.messages)
        if (message.value("type") == "ledgerClosed")
            closes.push_back(message);
    EXPECT_EQ(closes[1].value("ledger_index").toInt(), closes[0].value("ledger_index").toInt() + 1);
    EXPECT_NE(closes[1].value("ledger_hash"), closes[0].value("ledger_hash"));
    EXPECT_TRUE(closes[0].contains("txn_count"));
    EXPECT_TRUE(closes[0].contains("fee_ref"));

    // Only followers hear of closed ledgers.
    EXPECT_EQ(other.count("ledgerClosed"), 0);
    EXPECT_EQ(other.messages.front().value("error"), "unknownCmd");
    // Which of the two connected first is the system's affair.
    EXPECT_EQ(traced.filter(" opened"), QStringList({"connection 1 opened", "connection 2 opened"}));
    traced.replaceInStrings(QRegularExpression("[12]"), "N");
    traced.sort();
    EXPECT_EQ(traced, QStringList({"connection N opened", "connection N opened", "connection N: other", "connection N: subscribe"}));
    EXPECT_EQ(server.connectionsAccepted(), 2);
}

TEST(LedgerServer, APaymentWhoseFeeIsClaimedReachesItsFollowersAndBothHistoriesWithItsResult)
{
    namespace golden = kox::test::golden;
    auto ledger = std::make_unique<ledger::Ledger>();
    QString failure;
    // Enough for the fee, not for the 25 KOX above the reserve.
    ASSERT_TRUE(ledger->addAccount(golden::senderAddress, 30000000, golden::sequence, failure));
    ASSERT_TRUE(ledger->addAccount(golden::destinationAddress, 5000000, 1, failure));
    // No close but the one the test makes.
    ledger::LedgerServer server(std::move(ledger), 3600000);
    ASSERT_TRUE(server.listen(0, failure)) << failure.toStdString();

    ServerClient receiver(server.url());
    ServerClient sender(server.url());
    ASSERT_TRUE(waitUntil([&] {
        return receiver.socket.state() == QAbstractSocket::ConnectedState && sender.socket.state() == QAbstractSocket::ConnectedState;
    }));
    receiver.send({{"id", 1}, {"command", "subscribe"}, {"accounts", QJsonArray{golden::destinationAddress}}});
    sender.send({{"id", 1}, {"command", "subscribe"}, {"accounts", QJsonArray{golden::senderAddress}}});
    ASSERT_TRUE(waitUntil([&] { return receiver.messages.size() == 1 && sender.messages.size() == 1; }));
    sender.send({{"id", 2}, {"command", "submit"}, {"tx_blob", QString::fromStdString(golden::plainPayment().hex)}, {"fail_hard", true}});
    ASSERT_TRUE(waitUntil([&] { return sender.messages.size() == 2; }));
    EXPECT_EQ(sender.messages[1].value("result").toObject().value("engine_result"), "tecUNFUNDED_PAYMENT");

    server.closeLedger();
    for (ServerClient* follower : {&receiver, &sender}) {
        ASSERT_TRUE(waitUntil([&] { return follower->count("transaction") == 1; }));
        auto const pushed = std::find_if(follower->messages.begin(), follower->messages.end(),
                                         [](QJsonObject const& message) { return message.value("type") == "transaction"; });
        EXPECT_EQ(pushed->value("engine_result"), "tecUNFUNDED_PAYMENT");
        EXPECT_EQ(pushed->value("transaction").toObject().value("hash"), QString::fromStdString(golden::plainPayment().id));
    }
    for (char const* account : {golden::senderAddress, golden::destinationAddress}) {
        std::size_t const before = sender.messages.size();
        sender.send({{"id", 3}, {"command", "account_tx"}, {"account", account}, {"ledger_index_min", -1}, {"ledger_index_max", -1},
                     {"forward", false}});
        ASSERT_TRUE(waitUntil([&] { return sender.messages.size() == before + 1; }));
        QJsonArray const transactions = sender.messages.back().value("result").toObject().value("transactions").toArray();
        ASSERT_EQ(transactions.size(), 1) << account;
        QJsonObject const entry = transactions[0].toObject();
        EXPECT_EQ(entry.value("meta").toObject().value("TransactionResult"), "tecUNFUNDED_PAYMENT") << account;
        EXPECT_EQ(entry.value("tx").toObject().value("hash"), QString::fromStdString(golden::plainPayment().id)) << account;
        EXPECT_EQ(entry.value("validated"), true) << account;
    }
    EXPECT_EQ(server.ledger().account(golden::senderAddress)->balance, 30000000 - 12);
    EXPECT_EQ(server.ledger().account(golden::senderAddress)->sequence, golden::sequence + 1);
}

namespace {

// The first seed whose first misbehaviour is a flood, of that kind.
std::uint32_t seedThatFloodsFirst(bool unread)
{
    for (std::uint32_t seed = 1;; ++seed) {
        ledger::Hostility::Outgoing const out = ledger::Hostility(seed).distort(QJsonObject{{"id", 1}});
        if (out.failedTransactions > 0 && out.unread == unread)
            return seed;
    }
}

class HostileFlood : public ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(HostileFlood, FailedTransactionsOfTheClientsAccountComeWhileItsRequestsGoUnansweredOrUnreadForSomeLedgers)
{
    bool const unread = GetParam();
    namespace golden = kox::test::golden;
    auto ledger = std::make_unique<ledger::Ledger>();
    QString failure;
    ASSERT_TRUE(ledger->addAccount(golden::senderAddress, 30000000, golden::sequence, failure));
    // No close but those the test makes.
    ledger::LedgerServer server(std::move(ledger), 3600000);
    std::uint32_t const seed = seedThatFloodsFirst(unread);
    ledger::Hostility::Outgoing const flood = ledger::Hostility(seed).distort(QJsonObject{{"id", 1}});
    server.setHostility(std::make_unique<ledger::Hostility>(seed));
    ASSERT_TRUE(server.listen(0, failure)) << failure.toStdString();

    // The reply to the subscription is the first message, and the flood follows it.
    ServerClient client(server.url());
    ASSERT_TRUE(waitUntil([&] { return client.socket.state() == QAbstractSocket::ConnectedState; }));
    client.send({{"id", 1}, {"command", "subscribe"}, {"accounts", QJsonArray{golden::senderAddress}}});
    ASSERT_TRUE(waitUntil([&] { return client.count("transaction") == flood.failedTransactions; }));
    EXPECT_TRUE(client.hasReply(1));
    for (QJsonObject const& message : client.messages) {
        if (message.value("type") != "transaction")
            continue;
        EXPECT_NE(message.value("engine_result"), "tesSUCCESS");
        EXPECT_EQ(message.value("transaction").toObject().value("Account"), golden::senderAddress);
    }
    // From here on what it sends goes out as it is.
    server.setHostility(nullptr);

    for (int id = 100; id < 105; ++id)
        client.send({{"id", id}, {"command", "account_info"}, {"account", golden::senderAddress}});
    ASSERT_TRUE(waitUntil([&] { return client.socket.bytesToWrite() == 0; }));
    runEventsFor(300);
    EXPECT_EQ(server.requestsReceived("account_info"), unread ? 0 : 5);
    for (int id = 100; id < 105; ++id)
        EXPECT_FALSE(client.hasReply(id)) << id;

    // Once that many ledgers have closed it answers again, and reads what was left unread.
    for (int closed = 0; closed < flood.quietLedgers; ++closed)
        server.closeLedger();
    client.send({{"id", 200}, {"command", "account_info"}, {"account", golden::senderAddress}});
    ASSERT_TRUE(waitUntil([&] { return client.hasReply(200); }));
    EXPECT_EQ(server.requestsReceived("account_info"), 6);
    // What it read while quiet it never answers; what it had not read is read now, and answered.
    for (int id = 100; id < 105; ++id)
        EXPECT_EQ(client.hasReply(id), unread) << id;
}

INSTANTIATE_TEST_SUITE_P(LedgerServer, HostileFlood, ::testing::Values(false, true),
                         [](::testing::TestParamInfo<bool> const& info) { return info.param ? "Unread" : "Unanswered"; });

namespace {

// What the system's buffers between the server and a client that never reads may hold, however
// large TCP's are set (64 MiB each way on some machines): a flood that is to pass what the server
// keeps for the client passes this first.
constexpr qint64 systemBuffers = qint64(256) << 20;

QByteArray request(QJsonObject const& members, int size)
{
    QByteArray text = QJsonDocument(members).toJson(QJsonDocument::Compact);
    if (size > text.size()) {
        QJsonObject padded = members;
        padded.insert("padding", QString(size - text.size() - 14, 'p'));
        text = QJsonDocument(padded).toJson(QJsonDocument::Compact);
    }
    return text;
}

} // namespace

// A client that sends and never reads costs the server a few MiB, whatever it asks, and the
// server goes on serving its other clients meanwhile.
TEST(LedgerServer, AClientThatSendsAndNeverReadsIsBoundedAndTheOthersAreServedMeanwhile)
{
    namespace golden = kox::test::golden;
    auto ledger = std::make_unique<ledger::Ledger>();
    QString failure;
    ASSERT_TRUE(ledger->addAccount(golden::senderAddress, 30000000, golden::sequence, failure));
    // A full page of history: a reply of some 200 KB to a request of some 80 bytes.
    for (int n = 0; n < ledger::accountTxPageLimit; ++n)
        ledger->account(golden::senderAddress)
            ->history.push_back({{"meta", QJsonObject{{"TransactionResult", "tesSUCCESS"}}},
                                 {"tx", QJsonObject{{"hash", QString::number(n)}, {"padding", QString(900, 'p')}}},
                                 {"validated", true}});
    ledger::LedgerServer server(std::move(ledger), 3600000);
    ASSERT_TRUE(server.listen(0, failure)) << failure.toStdString();
    QJsonObject const history{{"command", "account_tx"}, {"account", golden::senderAddress}};

    struct Case {
        char const* name;
        QByteArray message;
        int count;
        // Whether what it sends unanswered passes what the server keeps waiting for it.
        bool dropped;
    };
    // Each would have the server queue some 150 to 300 MB to it, or more. The questions of a
    // megabyte pile up only once their answers, some 200 KB each, fill the system's buffers and
    // what the server queues: twice as many as that takes are sent at most, as the flood ends at
    // the drop.
    int const pastTheBuffers = 2 * static_cast<int>((ledger::largestUnsentReplies + systemBuffers) / (200 * 1000));
    Case const cases[] = {
        {"unknown commands of a megabyte", request({{"id", 1}, {"command", "ledger_accept"}}, 1 << 20), 150, false},
        {"many small questions of long answers", request(history, 0), 1500, false},
        {"questions of a megabyte with long answers", request(history, 1 << 20), pastTheBuffers, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        int const dropsBefore = server.clientsDropped();
        // The flooder runs apart, with all it queues; the other client here takes two small
        // replies.
        QTemporaryFile message;
        ASSERT_TRUE(message.open());
        message.write(c.message);
        message.flush();
        kox::test::resetPeak();
        qint64 const before = kox::test::statusKiB("VmRSS");
        kox::test::DoubleProcess flooder(KOX_TEST_DOUBLES_PROGRAM,
                                         {"--silent-client", server.url().toString(), QString::number(c.count), message.fileName()});
        ASSERT_FALSE(flooder.url().isEmpty()) << flooder.failure().toStdString();
        ServerClient other(server.url());
        ASSERT_TRUE(waitUntil([&] { return other.socket.state() == QAbstractSocket::ConnectedState; }));
        // Asked while the flood goes on, and again once it has gone in.
        other.send({{"id", 1}, {"command", "account_info"}, {"account", golden::senderAddress}});
        ASSERT_TRUE(waitUntil([&] { return other.hasReply(1); }));
        ASSERT_TRUE(waitUntil([&] { return flooder.done() || flooder.ended(); }, 120000)) << flooder.sent() << " sent";
        runEventsFor(300);
        other.send({{"id", 2}, {"command", "account_info"}, {"account", golden::senderAddress}});
        ASSERT_TRUE(waitUntil([&] { return other.hasReply(2); }));
        EXPECT_EQ(flooder.ended(), c.dropped);
        EXPECT_EQ(server.clientsDropped(), dropsBefore + (c.dropped ? 1 : 0));
        double const peakMiB = static_cast<double>(kox::test::statusKiB("VmHWM") - before) / 1024;
        std::printf("%s: %d sent, %s; peak rose %.0f MiB\n", c.name, flooder.sent(), flooder.ended() ? "dropped" : "not dropped",
                    peakMiB);
        if (kox::test::residentSizeIsWhatIsHeld) {
            // What the server may queue and keep waiting for the client, and what its socket
            // reads at once.
            EXPECT_TRUE(kox::test::withinBound("the server's peak resident size", peakMiB, 64, "MiB"));
        }
    }
}

TEST(LedgerServer, AFollowerThatNeverReadsIsDroppedOnceWhatItIsSentPilesUp)
{
    ledger::LedgerServer server(std::make_unique<ledger::Ledger>(), 3600000);
    QString failure;
    ASSERT_TRUE(server.listen(0, failure)) << failure.toStdString();
    kox::test::SilentClient follower(server.url(), request({{"id", 1}, {"command", "subscribe"}, {"streams", QJsonArray{"ledger"}}}, 0), 1);
    ServerClient other(server.url());
    ASSERT_TRUE(waitUntil([&] { return follower.done() && other.socket.state() == QAbstractSocket::ConnectedState; }));
    other.send({{"id", 1}, {"command", "subscribe"}, {"streams", QJsonArray{"ledger"}}});
    ASSERT_TRUE(waitUntil([&] { return other.hasReply(1); }));

    // Each close some 400 bytes: past the bound, and past what the system's buffers between the
    // two hold, long before the last. The loop ends at the drop.
    int const closes = 3 * static_cast<int>((ledger::largestUnsentMessages + systemBuffers) / 400);
    for (int closed = 1; closed <= closes && server.clientsDropped() == 0; ++closed) {
        server.closeLedger();
        // The one that reads takes each 2 MB or so of closes, after its subscribe's reply, before
        // more come, however slowly the machine lets it read, so that only the one that never
        // reads falls behind.
        if (closed % 5000 == 0) {
            ASSERT_TRUE(waitUntil([&] { return other.messages.size() > std::size_t(closed); }, 60000));
        }
    }
    EXPECT_EQ(server.clientsDropped(), 1);
    // The one that reads hears of every close.
    EXPECT_TRUE(waitUntil([&] { return other.count("ledgerClosed") >= 1000; }));
}
