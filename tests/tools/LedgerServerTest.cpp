#include "support/qt/EventWait.h"

#include "LedgerServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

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
