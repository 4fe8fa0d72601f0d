#include "support/qt/EventWait.h"

#include "LedgerServer.h"

#include "tests/support/GoldenPayment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

#include <algorithm>

#include <gtest/gtest.h>

using namespace kox::test;

namespace {

// A client that keeps every message the server sends it.
struct Client {
    explicit Client(QUrl const& url)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](QString const& text) { messages.push_back(QJsonDocument::fromJson(text.toUtf8()).object()); });
        socket.open(url);
    }
    void send(QJsonObject const& request) { socket.sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson())); }
    int count(char const* type) const
    {
        return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                              [type](QJsonObject const& message) { return message.value("type") == type; }));
    }

    QWebSocket socket;
    std::vector<QJsonObject> messages;
};

} // namespace

TEST(LedgerServer, AnswersOverAWebSocketAndPushesClosedLedgersToItsSubscribers)
{
    ledger::LedgerServer server(std::make_unique<ledger::Ledger>(), 100);
    QString failure;
    ASSERT_TRUE(server.listen(0, failure)) << failure.toStdString();
    EXPECT_EQ(server.url().host(), "127.0.0.1");

    Client follower(server.url());
    Client other(server.url());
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

    Client receiver(server.url());
    Client sender(server.url());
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
    for (Client* follower : {&receiver, &sender}) {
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
