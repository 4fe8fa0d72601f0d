#include "QtLogCapture.h"
#include "ScriptedServer.h"
#include "support/qt/EventWait.h"

#include "wallet/core/Requests.h"
#include "wallet/core/ServerConnection.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <climits>

using namespace kox::test;

namespace {

QJsonObject parsed(char const* text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

TEST(Requests, WireTextIsIndentedWithSortedMembers)
{
    struct Case {
        int id;
        RequestKind kind;
        QJsonObject members;
        char const* text;
    };
    Case const cases[] = {
        {1, RequestKind::AccountInfo, accountInfoMembers("rA"),
         "{\n    \"account\": \"rA\",\n    \"command\": \"account_info\",\n    \"id\": 1\n}\n"},
        {3, RequestKind::AccountTx, accountTxMembers("rA"),
         "{\n    \"account\": \"rA\",\n    \"command\": \"account_tx\",\n    \"forward\": false,\n    \"id\": 3,\n"
         "    \"ledger_index_max\": -1,\n    \"ledger_index_min\": -1\n}\n"},
        {7, RequestKind::Submit, submitMembers("12000022"),
         "{\n    \"command\": \"submit\",\n    \"fail_hard\": true,\n    \"id\": 7,\n    \"tx_blob\": \"12000022\"\n}\n"},
        {5, RequestKind::Subscribe, subscribeMembers({"rA", "rB"}),
         "{\n    \"accounts\": [\n        \"rA\",\n        \"rB\"\n    ],\n    \"command\": \"subscribe\",\n    \"id\": 5,\n"
         "    \"streams\": [\n        \"ledger\"\n    ]\n}\n"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(requestText(c.id, c.kind, c.members).toStdString(), c.text) << commandOf(c.kind).toStdString();
}

TEST(ServerConnection, EveryRequestGetsTheNextIdAndStaysPendingWhileUnconnected)
{
    ServerConnection connection;
    ASSERT_FALSE(connection.isConnected());
    connection.requestAccountInfo({"rA", "rB"});
    connection.requestAccountTx({"rA", "rB"});
    connection.subscribe({"rA", "rB"});
    connection.send(RequestKind::Submit, submitMembers("ABCD"));
    connection.requestAccountInfo({});

    std::map<int, RequestKind> const expected{
        {1, RequestKind::AccountInfo}, {2, RequestKind::AccountInfo}, {3, RequestKind::AccountTx},
        {4, RequestKind::AccountTx},   {5, RequestKind::Subscribe},   {6, RequestKind::Submit},
    };
    EXPECT_EQ(connection.pendingRequests, expected);
    EXPECT_EQ(connection.nextRequestId, 7);

    // A payment is the one request that is not left waiting on a socket that cannot send it.
    EXPECT_FALSE(connection.submitTransaction("ABCD", 100));
    EXPECT_EQ(connection.pendingRequests, expected);
}

TEST(ServerConnection, UnansweredSubmissionsAreGivenUpAfterThreeLedgersOrWithTheirConnection)
{
    ScriptedServer server;
    ServerConnection connection;
    connection.socket.open(server.url());
    ASSERT_TRUE(waitUntil([&] { return connection.isConnected(); }));
    auto submitted = [&](qint64 ledger) {
        EXPECT_TRUE(connection.submitTransaction("ABCD", ledger));
        return connection.nextRequestId - 1;
    };
    auto pendingIds = [&] {
        std::vector<int> ids;
        for (auto const& entry : connection.pendingRequests)
            ids.push_back(entry.first);
        return ids;
    };

    int const atHundred = submitted(100);
    // Sent before any ledger was known: its wait starts with the first close.
    int const beforeAnyLedger = submitted(-1);
    int const answered = submitted(100);
    connection.requestAccountInfo({"rA"});
    int const accountInfo = connection.nextRequestId - 1;
    EXPECT_EQ(connection.route(parsed(R"({"id": 3, "result": {"engine_result": "tesSUCCESS"}})"), "").action, MessageRoute::Reply);
    ASSERT_EQ(answered, 3);

    struct Step {
        qint64 closed;
        int expired;
        std::vector<int> pendingAfter;
    };
    Step const steps[] = {
        {101, 0, {atHundred, beforeAnyLedger, accountInfo}},
        {102, 0, {atHundred, beforeAnyLedger, accountInfo}},
        // A close the server repeats, or one from before, counts no further.
        {102, 0, {atHundred, beforeAnyLedger, accountInfo}},
        {99, 0, {atHundred, beforeAnyLedger, accountInfo}},
        {103, 1, {beforeAnyLedger, accountInfo}},
        {104, 1, {accountInfo}},
        {200, 0, {accountInfo}},
    };
    for (Step const& step : steps) {
        EXPECT_EQ(connection.expireUnansweredSubmissions(step.closed), step.expired) << step.closed;
        EXPECT_EQ(pendingIds(), step.pendingAfter) << step.closed;
    }

    // With the connection lost, no submission can be answered any more; other requests stay.
    int const first = submitted(200);
    submitted(200);
    EXPECT_EQ(pendingIds(), (std::vector<int>{accountInfo, first, first + 1}));
    EXPECT_EQ(connection.forgetUnansweredSubmissions(), 2);
    EXPECT_EQ(pendingIds(), std::vector<int>{accountInfo});
    EXPECT_EQ(connection.forgetUnansweredSubmissions(), 0);
    // A reply that comes anyway is one nobody asked for.
    QtLogCapture log;
    EXPECT_EQ(connection.route(parsed(R"({"id": 5, "result": {"engine_result": "tesSUCCESS"}})"), "late").action,
              MessageRoute::Nothing);
    EXPECT_EQ(log.lines(), QStringList{"Unrequested message received: late"});
}

TEST(ServerConnection, RoutesMessagesByIdThenByType)
{
    struct Case {
        char const* name;
        char const* message;
        MessageRoute::Action action;
        RequestKind kind;
        std::vector<int> pendingAfter;
        QString log;
    };
    // Pending before each case: 1 account_info, 2 account_tx, 3 subscribe, 4 submit.
    Case const cases[] = {
        {"reply to account_info", R"({"id": 1, "result": {}})", MessageRoute::Reply, RequestKind::AccountInfo, {2, 3, 4}, ""},
        {"reply to account_tx", R"({"id": 2, "result": {}})", MessageRoute::Reply, RequestKind::AccountTx, {1, 3, 4}, ""},
        {"reply to subscribe, error null", R"({"id": 3, "error": null, "result": {}})", MessageRoute::Reply,
         RequestKind::Subscribe, {1, 2, 4}, ""},
        {"reply to submit", R"({"id": 4, "result": {}})", MessageRoute::Reply, RequestKind::Submit, {1, 2, 3}, ""},
        {"error reply", R"({"id": 3, "error": "noNetwork"})", MessageRoute::Nothing, {}, {1, 2, 4}, ""},
        {"error reply to submit", R"({"id": 4, "error": "invalidParams", "result": {}})", MessageRoute::SubmitError, {},
         {1, 2, 3}, ""},
        {"error reply, unrequested", R"({"id": 9, "error": "noNetwork"})", MessageRoute::Nothing, {}, {1, 2, 3, 4}, ""},
        {"null result", R"({"id": 2, "result": null})", MessageRoute::Nothing, {}, {1, 3, 4},
         "Something went wrong, NULL data received instead of proper response"},
        {"missing result", R"({"id": 1})", MessageRoute::Nothing, {}, {2, 3, 4},
         "Something went wrong, NULL data received instead of proper response"},
        {"unrequested id", R"({"id": 7, "result": {"x": 1}})", MessageRoute::Nothing, {}, {1, 2, 3, 4},
         R"(Unrequested message received: {"id": 7, "result": {"x": 1}})"},
        {"unrequested id with a type", R"({"id": 7, "result": {}, "type": "ledgerClosed"})", MessageRoute::LedgerClosed, {},
         {1, 2, 3, 4}, R"(Unrequested message received: {"id": 7, "result": {}, "type": "ledgerClosed"})"},
        {"id as text", R"({"id": "1", "result": {}})", MessageRoute::Nothing, {}, {1, 2, 3, 4},
         R"(Unrequested message received: {"id": "1", "result": {}})"},
        {"id beyond int", R"({"id": 4294967297, "result": {}})", MessageRoute::Nothing, {}, {1, 2, 3, 4},
         R"(Unrequested message received: {"id": 4294967297, "result": {}})"},
        {"ledger stream", R"({"type": "ledgerClosed"})", MessageRoute::LedgerClosed, {}, {1, 2, 3, 4}, ""},
        {"transaction stream", R"({"type": "transaction"})", MessageRoute::Transaction, {}, {1, 2, 3, 4}, ""},
        {"other stream", R"({"type": "serverStatus"})", MessageRoute::Nothing, {}, {1, 2, 3, 4}, ""},
        {"neither id nor type", R"({"result": {}})", MessageRoute::Nothing, {}, {1, 2, 3, 4},
         R"(Malformed JSON message received: {"result": {}})"},
        {"not an object", R"([1, 2])", MessageRoute::Nothing, {}, {1, 2, 3, 4}, "Malformed JSON message received: [1, 2]"},
    };
    for (Case const& c : cases) {
        ServerConnection connection;
        connection.requestAccountInfo({"rA"});
        connection.requestAccountTx({"rA"});
        connection.subscribe({"rA"});
        connection.send(RequestKind::Submit, submitMembers("AB"));
        QtLogCapture log;
        MessageRoute const route = connection.route(parsed(c.message), c.message);
        EXPECT_EQ(route.action, c.action) << c.name;
        if (c.action == MessageRoute::Reply) {
            EXPECT_EQ(route.kind, c.kind) << c.name;
        }
        std::vector<int> pending;
        for (auto const& entry : connection.pendingRequests)
            pending.push_back(entry.first);
        EXPECT_EQ(pending, c.pendingAfter) << c.name;
        EXPECT_EQ(log.lines(), c.log.isEmpty() ? QStringList() : QStringList{c.log}) << c.name;
    }
}

TEST(ServerConnection, ErrorsNameTheirCauseAndSayWhetherToReconnect)
{
    struct Case {
        QAbstractSocket::SocketError error;
        char const* status;
        bool reconnects;
    };
    Case const cases[] = {
        {QAbstractSocket::ConnectionRefusedError, "The connection was refused by the peer. Please try again later. ", false},
        {QAbstractSocket::HostNotFoundError, "The host was not found. Please check your internet connection settings.", false},
        {QAbstractSocket::RemoteHostClosedError, "Connection was closed by remote host.", true},
        {QAbstractSocket::SslHandshakeFailedError, "The following error occurred: socket says why.", true},
        {QAbstractSocket::SocketTimeoutError, "The following error occurred: socket says why.", true},
    };
    for (Case const& c : cases) {
        ErrorReaction const reaction = errorReaction(c.error, "socket says why");
        EXPECT_EQ(reaction.statusText.toStdString(), c.status);
        EXPECT_EQ(reaction.reconnects, c.reconnects) << c.status;
    }

    // Ends that no socket error reports, by their close code.
    struct Close {
        QWebSocketProtocol::CloseCode code;
        char const* status;
    };
    Close const closes[] = {
        {QWebSocketProtocol::CloseCodeTooMuchData, "The server sent a message larger than the wallet takes."},
        {QWebSocketProtocol::CloseCodeGoingAway, "Connection was closed by remote host."},
        {QWebSocketProtocol::CloseCodeNormal, "Connection was closed by remote host."},
    };
    for (Close const& c : closes) {
        ErrorReaction const reaction = closeReaction(c.code);
        EXPECT_EQ(reaction.statusText.toStdString(), c.status);
        EXPECT_TRUE(reaction.reconnects) << c.status;
    }
}

TEST(ServerConnection, ReconnectsAtMostFourTimesInARow)
{
    ErrorReaction const closed{"closed", true};
    ErrorReaction const refused{"refused", false};
    struct Step {
        ErrorReaction const& error;
        bool reconnects;
        int counterAfter;
    };
    struct Case {
        char const* name;
        int counterBefore;
        std::vector<Step> steps;
    };
    Case const cases[] = {
        {"closed five times",
         0,
         {{closed, true, 1}, {closed, true, 2}, {closed, true, 3}, {closed, true, 4}, {closed, false, 5}}},
        {"refused, then closed", 0, {{refused, false, 4}, {closed, false, 5}}},
        {"closed after a refusal elsewhere", 3, {{closed, true, 4}, {closed, false, 5}}},
        {"the counter saturates", INT_MAX - 2, {{refused, false, INT_MAX}, {closed, false, INT_MAX}}},
    };
    for (Case const& c : cases) {
        ServerConnection connection;
        connection.reconnectCount = c.counterBefore;
        for (Step const& step : c.steps) {
            bool reconnected = false;
            connection.afterError(step.error, [&] { reconnected = true; });
            EXPECT_EQ(reconnected, step.reconnects) << c.name;
            EXPECT_EQ(connection.reconnectCount, step.counterAfter) << c.name;
        }
    }
}

TEST(ServerConnection, AnErrorFromInsideTheReconnectionEndsTheRunAsWell)
{
    // The reopening call can fail at once and report its own error from inside.
    struct Case {
        char const* name;
        ErrorReaction inner;
        int reconnections;
        int counterAfter;
    };
    Case const cases[] = {
        {"closed again and again", {"closed", true}, 4, 5},
        {"refused inside", {"refused", false}, 1, 5},
    };
    for (Case const& c : cases) {
        ServerConnection connection;
        int reconnections = 0;
        std::function<void()> reconnect = [&] {
            ++reconnections;
            connection.afterError(c.inner, reconnect);
        };
        connection.afterError({"closed", true}, reconnect);
        EXPECT_EQ(reconnections, c.reconnections) << c.name;
        EXPECT_EQ(connection.reconnectCount, c.counterAfter) << c.name;
    }
}

TEST(ServerConnection, PicksEachServerOfTheList)
{
    QList<QUrl> const one{QUrl("wss://a.example/")};
    EXPECT_EQ(pickServer(one), one[0]);
    EXPECT_EQ(pickServer({}), QUrl());

    QList<QUrl> const two{QUrl("wss://a.example/"), QUrl("wss://b.example/")};
    QSet<QString> picked;
    for (int draw = 0; draw < 200; ++draw)
        picked.insert(pickServer(two).toString());
    EXPECT_EQ(picked, QSet<QString>({"wss://a.example/", "wss://b.example/"}));
}
