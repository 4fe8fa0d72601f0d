#include "QtLogCapture.h"
#include "ScriptedServer.h"
#include "TestServers.h"
#include "WalletFixture.h"
#include "WindowProbe.h"
#include "support/qt/EventWait.h"
#include "support/qt/RawFrameServer.h"

#include "wallet/WalletMain.h"
#include "wallet/core/ServerConnection.h"

#include <QJsonArray>


using namespace kox::test;

namespace {

class MessageLimits : public OneAccountWalletTest {};

// What an over-long message starts with: a ledger close, as the wallet would take it whole.
QByteArray const oversizedHead = R"({"type": "ledgerClosed", "ledger_index": 9999, "padding": ")";

struct Oversized {
    char const* name;
    qint64 length;
    qint64 frameLength;
};
// Eight times the limit: as a message of frames each well within it, and as one frame.
Oversized const oversized[] = {
    {"a message of small frames", 8 * largestServerMessage, 1 << 20},
    {"one frame", 8 * largestServerMessage, 8 * largestServerMessage},
};

bool loggedTheEnd(QStringList const& lines)
{
    return lines.filter("The connection was ended: the server sent more than the 8388608 bytes a message may have").size() == 1;
}

} // namespace

TEST_F(MessageLimits, AMessageOrFrameFarOverTheLimitEndsTheConnectionAndTheWalletComesBack)
{
    for (Oversized const& c : oversized) {
        SCOPED_TRACE(c.name);
        RawFrameServer server;
        RawFrameConnection* first = nullptr;
        server.onConnection = [&](RawFrameConnection& connection, int number) {
            if (number == 1) {
                first = &connection;
                connection.sendText(oversizedHead, c.length, c.frameLength);
            } else {
                connection.sendText(nextLedger);
            }
        };
        useServer(server.url());
        QtLogCapture log;
        WalletMain window;
        window.serverConnection().ownBoundReconnectDelay = std::chrono::milliseconds(10);
        ASSERT_TRUE(waitUntil([&] { return statusTexts(window).value(2) == nextLedgerStatus; }));

        // The wallet ended the first connection long before the message was whole, and took
        // the next server's ledger.
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->disconnected());
        EXPECT_LT(first->payloadWritten(), c.length / 2);
        EXPECT_EQ(server.connections(), 2);
        EXPECT_EQ(statusTexts(window).value(1), "Current ledger: 4321");
        EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + a.address + "]");
        // The end is in the log, and nothing of the message's text.
        EXPECT_TRUE(loggedTheEnd(log.lines())) << log.lines().join('\n').left(2000).toStdString();
        for (QString const& line : log.lines()) {
            EXPECT_FALSE(line.contains("9999")) << line.left(200).toStdString();
            EXPECT_LT(line.size(), 300);
        }
    }
}

TEST_F(MessageLimits, AMessageOfTheLargestSizeIsTakenWhole)
{
    QByteArray const tail = R"(", "ledger_hash": "FEDCBA9876", "txn_count": 3})";
    RawFrameServer server;
    server.onConnection = [&](RawFrameConnection& connection, int) {
        connection.sendText(oversizedHead, largestServerMessage, 1 << 20, tail);
    };
    useServer(server.url());
    QtLogCapture log;
    WalletMain window;
    ASSERT_TRUE(waitUntil([&] { return statusTexts(window).value(2) == "Network status: ledger FEDCBA closed"; }));
    EXPECT_EQ(statusTexts(window).value(1), "Current ledger: 9999");
    EXPECT_EQ(server.connections(), 1);
    EXPECT_TRUE(log.lines().filter("The connection was ended").isEmpty()) << log.lines().join('\n').left(2000).toStdString();
}

TEST_F(MessageLimits, AServerThatKeepsSendingTooMuchIsTriedFourTimesMoreAndTheWalletStaysUsable)
{
    RawFrameServer server;
    bool behaves = false;
    server.onConnection = [&](RawFrameConnection& connection, int) {
        if (behaves)
            connection.sendText(nextLedger);
        else
            connection.sendText(oversizedHead, 8 * largestServerMessage, 8 * largestServerMessage);
    };
    useServer(server.url());
    QtLogCapture log;
    WalletMain window;
    expectGivenUpFiveTimesThenBack(
        window, [&] { return server.connections(); }, "The server sent a message larger than the wallet takes.", behaves);
    // Once an end for each of the five tries; the server that behaves sends nothing too large.
    EXPECT_EQ(log.lines().filter("The connection was ended").size(), 5);
}

TEST_F(MessageLimits, AHistoryPastTheLimitAfterTheWindowWentOnlineIsTriedFourTimesMore)
{
    // The account's state is answered, which takes the window online, and then its history in a
    // reply larger than the wallet takes.
    ScriptedServer server;
    bool behaves = false;
    QString const padding(largestServerMessage + 1024, 'x');
    server.onConnection = [&](QWebSocket& client) {
        if (behaves)
            client.sendTextMessage(nextLedger);
    };
    server.onRequest = [&](QWebSocket& client, QJsonObject const& request) {
        if (behaves)
            return;
        QString const command = request.value("command").toString();
        if (command == "account_info")
            client.sendTextMessage(compact(replyTo(
                request, {{"account_data", QJsonObject{{"Account", a.address}, {"Balance", "1000000000"}, {"Sequence", 1}}}})));
        else if (command == "account_tx")
            client.sendTextMessage(compact(
                replyTo(request, {{"account", a.address}, {"transactions", QJsonArray()}, {"marker", padding}})));
    };
    useServer(server.url());
    WalletMain window;
    expectGivenUpFiveTimesThenBack(
        window, [&] { return server.connections(); }, "The server sent a message larger than the wallet takes.", behaves);
}

TEST_F(MessageLimits, QtCountsAMessageInUtf16UnitsSoItsUtf8CanBeThreeTimesTheLimit)
{
    // A ledger close padded with a three-byte character, in frames of 3 KiB: Qt refuses a frame
    // once the units it has decoded and the frame's bytes pass the limit.
    QByteArray head = R"({"type": "ledgerClosed", "ledger_index": 9999, "ledger_hash": "FEDCBA9876", "padding": ")";
    // Whole characters in every frame.
    while (head.size() % 3 != 0)
        head.prepend(' ');
    QByteArray const tail = "\"}";
    qint64 const frame = 3 * 1024;
    struct Case {
        char const* name;
        qint64 units;
        bool taken;
    };
    Case const cases[] = {
        {"some 24 MiB of UTF-8 within the limit", largestServerMessage - 4096, true},
        {"just over the limit", largestServerMessage + 1024, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 const characters = c.units - head.size() - tail.size();
        QByteArray const message = head + QByteArray("\xE2\x82\xAC").repeated(static_cast<int>(characters)) + tail;
        RawFrameServer server;
        server.onConnection = [&](RawFrameConnection& connection, int number) {
            if (number == 1)
                connection.sendText(message, message.size(), frame);
            else
                connection.sendText(nextLedger);
        };
        useServer(server.url());
        QtLogCapture log;
        WalletMain window;
        window.serverConnection().ownBoundReconnectDelay = std::chrono::milliseconds(10);
        QString const status = c.taken ? "Network status: ledger FEDCBA closed" : nextLedgerStatus;
        ASSERT_TRUE(waitUntil([&] { return statusTexts(window).value(2) == status; }, 60000));
        EXPECT_GT(message.size(), 3 * (largestServerMessage - 4096) - 200);
        EXPECT_EQ(server.connections(), c.taken ? 1 : 2);
        EXPECT_EQ(loggedTheEnd(log.lines()), !c.taken);
    }
}
