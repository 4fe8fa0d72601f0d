/*
 * Checks the wallet's server connection from its request table to its reconnection policy: wire
 * text of requests, the id each request takes, which requests are sent again or held back, how
 * replies and stream messages are routed by id and then by type, which errors reconnect, and how
 * pickServer chooses. Most tests drive ServerConnection's public fields (pendingRequests,
 * nextRequestId, reconnectCount, the waits and delays) directly, without a socket. The helpers
 * below turn both the wallet's table and the requests a server received into "id command subject"
 * strings, so the two can be compared as plain vectors.
 */
#include "QtLogCapture.h"
#include "ScriptedServer.h"
#include "TestTls.h"
#include "support/qt/EventWait.h"
#include "support/qt/RawFrameServer.h"

#include "wallet/core/LogExcerpt.h"
#include "wallet/core/Requests.h"
#include "wallet/core/ServerConnection.h"
#include "wallet/core/ServerMessages.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace kox::test;

namespace {

QJsonObject parsed(QByteArray const& text)
{
    // A text that is not a JSON object, such as "[1, 2]" or invalid JSON, gives an empty object;
    // route then sees no id and no type, and its log quotes the raw text passed beside it.
    return QJsonDocument::fromJson(text).object();
}

// A request as "id command subject": the account it asks about, the accounts of a
// subscription; nothing for a submission.
std::string describe(int id, RequestKind kind, QString const& subject)
{
    // The subject is joined after a space even when empty, so a submission reads "6 submit " with
    // a trailing space, the same form the JSON overload produces for a request with no account
    // member.
    return (QString::number(id) + ' ' + commandOf(kind) + ' ' + subject).toStdString();
}

std::string describe(QJsonObject const& request)
{
    // Built from what the server received, so it reads the JSON members rather than the wallet's
    // table.
    QString const command = request.value("command").toString();
    QString subject = request.value("account").toString();
    // A subscription carries its accounts in an array instead of "account"; for {"id": 5,
    // "command": "subscribe", "accounts": ["rA", "rB"]} this gives "5 subscribe rA rB".
    if (command == "subscribe") {
        QStringList accounts;
        for (QJsonValue const account : request.value("accounts").toArray())
            accounts << account.toString();
        subject = accounts.join(' ');
    }
    return (QString::number(request.value("id").toInt()) + ' ' + command + ' ' + subject).toStdString();
}

bool opened(ServerConnection& connection, QUrl const& url)
{
    connection.open(url);
    // False when the connection is not up within waitUntil's default wait, which lets callers
    // ASSERT on it.
    return waitUntil([&] { return connection.isConnected(); });
}

std::vector<std::string> tableOf(ServerConnection const& connection)
{
    std::vector<std::string> entries;
    // Entries come in the table's own iteration order; the expected lists in these tests are
    // written in ascending id.
    for (auto const& [id, request] : connection.pendingRequests)
        entries.push_back(describe(id, request.kind, request.subject));
    return entries;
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
    // Each expected text has four-space indents, members in alphabetical order with "id" merged in
    // among them, and a final newline.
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
    // Two accounts give two requests, ids 1 and 2, one per account.
    connection.requestAccountInfo({"rA", "rB"});
    connection.requestAccountTx({"rA", "rB"});
    // One subscription covers both accounts in a single request.
    connection.subscribe({"rA", "rB"});
    // send is called directly because submitTransaction refuses while unconnected, as checked
    // below.
    connection.send(RequestKind::Submit, submitMembers("ABCD"));
    // An empty account list adds no entry and takes no id, which is why nextRequestId is 7 after
    // six entries.
    connection.requestAccountInfo({});

    std::vector<std::string> const expected{"1 account_info rA", "2 account_info rB", "3 account_tx rA",
                                            "4 account_tx rB",    "5 subscribe rA rB", "6 submit "};
    EXPECT_EQ(tableOf(connection), expected);
    EXPECT_EQ(connection.nextRequestId, 7);

    // A payment is the one request that is not left waiting on a socket that cannot send it.
    EXPECT_FALSE(connection.submitTransaction("ABCD"));
    // The refused payment leaves the table as it was.
    EXPECT_EQ(tableOf(connection), expected);
}

TEST(ServerConnection, ARequestThatWaitsIsNotSentAgainAndSubmissionsAlwaysGo)
{
    ScriptedServer server;
    ServerConnection connection;
    ASSERT_TRUE(opened(connection, server.url()));
    // Feeds a reply straight into route instead of through the server, which removes the request
    // with that id from the table.
    auto replyTo = [&](int id) {
        EXPECT_EQ(connection.route(parsed(QString(R"({"id": %1, "result": {}})").arg(id).toUtf8()), "").action,
                  MessageRoute::Reply);
    };
    struct Step {
        char const* name;
        std::function<void()> act;
        // The requests that went out, as "id command subject".
        std::vector<std::string> sent;
        std::vector<std::string> pendingAfter;
    };
    // The rules traced: a pending account_info for the same account is not sent again, and a
    // repeated account within one call counts once (rC, rC gives one request); the same account
    // under another command is sent; once id 1 is answered, rA is asked again under id 5; an
    // identical subscription waits, while one with a new account replaces the waiting one (6
    // leaves, 7 enters); submissions are never held back.
    Step const steps[] = {
        {"two accounts", [&] { connection.requestAccountInfo({"rA", "rB"}); },
         {"1 account_info rA", "2 account_info rB"}, {"1 account_info rA", "2 account_info rB"}},
        {"one of them again, and another", [&] { connection.requestAccountInfo({"rB", "rC", "rC"}); },
         {"3 account_info rC"}, {"1 account_info rA", "2 account_info rB", "3 account_info rC"}},
        {"another command for the same account", [&] { connection.requestAccountTx({"rA", "rA"}); },
         {"4 account_tx rA"}, {"1 account_info rA", "2 account_info rB", "3 account_info rC", "4 account_tx rA"}},
        {"answered, so asked again", [&] {
             replyTo(1);
             connection.requestAccountInfo({"rA", "rB"});
         },
         {"5 account_info rA"}, {"2 account_info rB", "3 account_info rC", "4 account_tx rA", "5 account_info rA"}},
        {"a subscription twice", [&] {
             connection.subscribe({"rA", "rB"});
             connection.subscribe({"rA", "rB"});
         },
         {"6 subscribe rA rB"},
         {"2 account_info rB", "3 account_info rC", "4 account_tx rA", "5 account_info rA", "6 subscribe rA rB"}},
        {"a subscription with a new account takes the waiting one's place", [&] { connection.subscribe({"rA", "rB", "rD"}); },
         {"7 subscribe rA rB rD"},
         {"2 account_info rB", "3 account_info rC", "4 account_tx rA", "5 account_info rA", "7 subscribe rA rB rD"}},
        {"the same payment twice", [&] {
             EXPECT_TRUE(connection.submitTransaction("ABCD"));
             EXPECT_TRUE(connection.submitTransaction("ABCD"));
         },
         {"8 submit ", "9 submit "},
         {"2 account_info rB", "3 account_info rC", "4 account_tx rA", "5 account_info rA", "7 subscribe rA rB rD",
          "8 submit ", "9 submit "}},
    };
    // How many texts the server had received before the current step.
    int received = 0;
    for (Step const& step : steps) {
        step.act();
        // Waits for at least the expected number of new texts; the short run of events after it
        // lets an extra, unexpected send arrive too before the comparison.
        ASSERT_TRUE(waitUntil([&] { return server.texts().size() >= received + static_cast<int>(step.sent.size()); }))
            << step.name;
        runEventsFor(50);
        std::vector<QJsonObject> const requests = server.requests();
        std::vector<std::string> sent;
        // Only the requests beyond those counted in earlier steps belong to this step.
        for (auto request = requests.begin() + received; request != requests.end(); ++request)
            sent.push_back(describe(*request));
        received = server.texts().size();
        EXPECT_EQ(sent, step.sent) << step.name;
        EXPECT_EQ(tableOf(connection), step.pendingAfter) << step.name;
    }
}

TEST(ServerConnection, UnansweredRequestsAreGivenUpAtTheThirdCloseAndOnlySubmissionsAreCounted)
{
    ScriptedServer server;
    ServerConnection connection;
    ASSERT_TRUE(opened(connection, server.url()));
    auto submitted = [&] {
        EXPECT_TRUE(connection.submitTransaction("ABCD"));
        // The id just taken is one below nextRequestId, as long as no wrap happened.
        return connection.nextRequestId - 1;
    };
    auto asked = [&](char const* account) {
        connection.requestAccountInfo({account});
        return connection.nextRequestId - 1;
    };
    auto pendingIds = [&] {
        std::vector<int> ids;
        for (auto const& entry : connection.pendingRequests)
            ids.push_back(entry.first);
        return ids;
    };

    // Ids 1 and 2 are submissions, 3 is an account_info.
    int const first = submitted();
    int const answered = submitted();
    int const accountInfo = asked("rA");
    EXPECT_EQ(connection.route(parsed(R"({"id": 2, "result": {"engine_result": "tesSUCCESS"}})"), "").action, MessageRoute::Reply);
    ASSERT_EQ(answered, 2);
    // One call of expireUnansweredRequests stands for one close; it returns how many submissions
    // it gave up, while other requests leave without being counted.
    auto const close = [&](int expired, std::vector<int> const& pendingAfter) {
        EXPECT_EQ(connection.expireUnansweredRequests(), expired);
        EXPECT_EQ(pendingIds(), pendingAfter);
    };

    // Requests 1 and 3 have seen one close; request 4 below is made after it.
    close(0, {first, accountInfo});
    int const later = submitted();
    close(0, {first, accountInfo, later});
    // The account_info goes in silence.
    close(1, {later});
    // Request 4's third close.
    close(1, {});

    // With the connection lost, no submission can be answered any more.
    int const other = asked("rA");
    int const lost = submitted();
    submitted();
    EXPECT_EQ(pendingIds(), (std::vector<int>{other, lost, lost + 1}));
    // Only the two submissions go; the account_info stays for the closes to handle.
    EXPECT_EQ(connection.forgetUnansweredSubmissions(), 2);
    EXPECT_EQ(pendingIds(), std::vector<int>{other});
    // Nothing left to forget, so a second call returns 0.
    EXPECT_EQ(connection.forgetUnansweredSubmissions(), 0);
    // A reply that comes anyway is one nobody asked for.
    QtLogCapture log;
    // Id 7 was forgotten above, so its reply routes to Nothing and the log quotes the text passed
    // as the second argument.
    EXPECT_EQ(connection.route(parsed(R"({"id": 7, "result": {"engine_result": "tesSUCCESS"}})"), "late").action,
              MessageRoute::Nothing);
    EXPECT_EQ(log.lines(), QStringList{"Unrequested message received: late"});
}

TEST(ServerConnection, RequestsThatNoCloseEndsAreGivenUpAtTheirTimeLimitAndSubmissionsReported)
{
    ScriptedServer server;
    ServerConnection connection;
    // Shortened so the time limit passes within the test; ids become 1 (account_info), 2 and 3
    // (submissions).
    connection.requestReplyWait = std::chrono::milliseconds(100);
    std::vector<int> reported;
    connection.onSubmissionsTimedOut = [&](int count) { reported.push_back(count); };
    ASSERT_TRUE(opened(connection, server.url()));
    connection.requestAccountInfo({"rA"});
    ASSERT_TRUE(connection.submitTransaction("ABCD"));
    ASSERT_TRUE(connection.submitTransaction("ABCD"));
    // Answered in time: not given up.
    ASSERT_EQ(connection.route(parsed(R"({"id": 3, "result": {"engine_result": "tesSUCCESS"}})"), "").action,
              MessageRoute::Reply);
    // The limit gives up requests 1 and 2, and reports 1 because only request 2 is a submission.
    ASSERT_TRUE(waitUntil([&] { return !reported.empty(); }));
    EXPECT_TRUE(connection.pendingRequests.empty());
    // Lets any second report arrive; none does.
    runEventsFor(300);
    EXPECT_EQ(reported, std::vector<int>{1});

    // A request made later gets its own time, and one that is not a submission goes in silence.
    connection.requestAccountInfo({"rA"});
    ASSERT_EQ(connection.pendingRequests.size(), 1u);
    // The new account_info leaves once its own limit passes, with no report since it is not a
    // submission.
    EXPECT_TRUE(waitUntil([&] { return connection.pendingRequests.empty(); }));
    runEventsFor(300);
    EXPECT_EQ(reported, std::vector<int>{1});
}

TEST(ServerConnection, ANewConnectionStartsWithAnEmptyTableAndIdsCountOn)
{
    ScriptedServer server;
    ServerConnection connection;
    ASSERT_TRUE(opened(connection, server.url()));
    // With an empty table, a close gives up nothing.
    EXPECT_EQ(connection.expireUnansweredRequests(), 0);
    connection.requestAccountInfo({"rA"});
    connection.requestAccountTx({"rA"});
    connection.subscribe({"rA"});
    ASSERT_TRUE(connection.submitTransaction("ABCD"));
    ASSERT_EQ(connection.pendingRequests.size(), 4u);
    EXPECT_EQ(connection.expireUnansweredRequests(), 0);
    // Two closes: none of the four has reached its third yet.
    EXPECT_EQ(connection.expireUnansweredRequests(), 0);

    // Drops the connection from the server's side so the wallet sees an end it did not ask for.
    server.abortAll();
    ASSERT_TRUE(waitUntil([&] { return !connection.isConnected(); }));
    ASSERT_TRUE(opened(connection, server.url()));
    // The four requests of the earlier connection do not carry over into the new one.
    EXPECT_TRUE(connection.pendingRequests.empty());

    // The same questions go out again, under new ids.
    connection.requestAccountInfo({"rA"});
    connection.subscribe({"rA"});
    // Ids continue at 5 rather than starting over at 1.
    EXPECT_EQ(tableOf(connection), (std::vector<std::string>{"5 account_info rA", "6 subscribe rA"}));
    // The two closes of the earlier connection count for nothing here.
    EXPECT_EQ(connection.expireUnansweredRequests(), 0);
    EXPECT_EQ(connection.expireUnansweredRequests(), 0);
    EXPECT_EQ(connection.pendingRequests.size(), 2u);
    // Third close of this connection, which takes both; it returns 0 since neither is a
    // submission.
    EXPECT_EQ(connection.expireUnansweredRequests(), 0);
    EXPECT_TRUE(connection.pendingRequests.empty());
    // A reply to a request of the earlier connection matches nothing.
    QtLogCapture log;
    // Id 1 belonged to the earlier connection, so its reply is unrequested here.
    EXPECT_EQ(connection.route(parsed(R"({"id": 1, "result": {}})"), "old").action, MessageRoute::Nothing);
    EXPECT_EQ(log.lines(), QStringList{"Unrequested message received: old"});
}

TEST(ServerConnection, IdsStartAgainAtOnePastTheLargestAndSkipThoseThatWait)
{
    // Each case seeds nextRequestId and the waiting ids, then asks for three accounts at once.
    struct Case {
        char const* name;
        int next;
        std::vector<int> waiting;
        // The ids that the account_info requests for rA, rB and rC get.
        std::vector<int> ids;
        int nextAfter;
    };
    // Traced: from INT_MAX - 1 the ids run INT_MAX - 1, INT_MAX, then wrap to 1, never to 0 or a
    // negative; with INT_MAX, 1, 2 and 4 waiting, INT_MAX - 1 is taken, INT_MAX, 1 and 2 are
    // skipped to reach 3, 4 is skipped to reach 5, and the next id is 6.
    Case const cases[] = {
        {"the largest, then one", INT_MAX - 1, {}, {INT_MAX - 1, INT_MAX, 1}, 2},
        {"waiting ids on both sides of the wrap", INT_MAX - 1, {INT_MAX, 1, 2, 4}, {INT_MAX - 1, 3, 5}, 6},
        {"waiting ids where counting goes on", 7, {7, 8}, {9, 10, 11}, 12},
    };
    for (Case const& c : cases) {
        ServerConnection connection;
        connection.nextRequestId = c.next;
        for (int id : c.waiting)
            connection.pendingRequests[id] = {RequestKind::Submit, QString()};
        connection.requestAccountInfo({"rA", "rB", "rC"});
        std::vector<std::string> expected;
        for (int id : c.waiting)
            expected.push_back(describe(id, RequestKind::Submit, ""));
        char const* const accounts[] = {"rA", "rB", "rC"};
        for (std::size_t index = 0; index < c.ids.size(); ++index)
            expected.push_back(describe(c.ids[index], RequestKind::AccountInfo, accounts[index]));
        std::vector<std::string> table = tableOf(connection);
        // Both sides are sorted as strings, so the check does not depend on the order in which ids
        // were issued or stored.
        std::sort(table.begin(), table.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(table, expected) << c.name;
        EXPECT_EQ(connection.nextRequestId, c.nextAfter) << c.name;
    }
}

TEST(ServerConnection, NothingGoesOutOrWaitsOnceTheQueueOfAServerThatStoppedReadingIsFull)
{
    // The body runs once over plain WebSocket and once over TLS.
    overWsAndWss([](RawFrameServer& server) {
        // The system's buffers between the two are kept small, whatever TCP's are set to on the
        // machine, so that the submissions below fill the wallet's queue.
        server.onConnection = [](RawFrameConnection& client, int) {
            // The server never reads, so everything the wallet writes stays in its buffers.
            client.stopReading();
            client.keepSystemReceiveBuffer(64 * 1024);
        };
        ServerConnection connection;
        ASSERT_TRUE(opened(connection, server.url()));
        // Sets the wallet socket's own send buffer to the same small size, so what the system
        // absorbs is about the same on any machine.
        ASSERT_TRUE(keepSystemSendBuffer(connection.socket(), 64 * 1024));

        // Far more than the system's buffers between the two take, were the wallet to go on.
        QString const blob(64 * 1024, 'A');
        // One more submission in its frame, whose header has at most 14 bytes, and over TLS the
        // records' headers and tags for what is encrypted after the check: some 30 bytes every
        // 16 KiB.
        qint64 const oneSubmission =
            requestText(INT_MAX, RequestKind::Submit, submitMembers(blob)).toUtf8().size() + 14 + 4096;
        int sent = 0;
        qint64 largestQueue = 0;
        // Counts the submissions accepted and records the largest queue seen after each.
        auto const submit = [&] {
            bool const went = connection.submitTransaction(blob);
            sent += went ? 1 : 0;
            largestQueue = std::max(largestQueue, connection.sendQueueBytes());
            return went;
        };
        int attempts = 0;
        // Submits until submitTransaction refuses; the cap of 2000 ends a run where it never
        // refuses, and the assertion below then fails, since attempts ends above 2000.
        while (attempts++ < 2000 && submit())
            QCoreApplication::processEvents();
        ASSERT_LT(attempts, 2000) << connection.sendQueueBytes() << " bytes queued";
        // Each accepted submission waits for a reply; refused ones leave no entry.
        EXPECT_EQ(connection.pendingRequests.size(), static_cast<std::size_t>(sent));
        // Nor does any other request wait that did not go out.
        connection.requestAccountInfo({"rA"});
        connection.subscribe({"rA"});
        EXPECT_EQ(connection.pendingRequests.size(), static_cast<std::size_t>(sent));

        // However long the payments go on, the queue stays within its bound.
        for (int more = 0; more < 200; ++more) {
            submit();
            QCoreApplication::processEvents();
            largestQueue = std::max(largestQueue, connection.sendQueueBytes());
        }
        // The queue may pass largestSendQueue by no more than one submission's bytes.
        EXPECT_LE(largestQueue, largestSendQueue + oneSubmission);
        // The queue must also have passed the bound, so the limit was really reached rather than
        // never tested.
        EXPECT_GT(largestQueue, largestSendQueue);
        EXPECT_EQ(connection.pendingRequests.size(), static_cast<std::size_t>(sent));
        // Refusing payments does not close the connection.
        EXPECT_TRUE(connection.isConnected());
    });
}

TEST(ServerConnection, RoutesMessagesByIdThenByType)
{
    // Each case routes one message against a fresh table of four pending requests and checks the
    // action, the kind for replies, what stays pending and what is logged.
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
    // Traced rules: a known id with a result object is a Reply of its kind and leaves the table;
    // "error": null counts as no error; an error removes the request and gives SubmitError only
    // for a submission, even with a result beside it; a null or missing result removes the request
    // and logs; an unknown, text or out-of-int id is unrequested and logged, yet a "type" still
    // routes it; without an id the type alone decides.
    for (Case const& c : cases) {
        // A fresh, unconnected connection per case, so requests stay pending and removals do not
        // carry over between cases.
        ServerConnection connection;
        connection.requestAccountInfo({"rA"});
        connection.requestAccountTx({"rA"});
        connection.subscribe({"rA"});
        connection.send(RequestKind::Submit, submitMembers("AB"));
        QtLogCapture log;
        // The second argument is the text the log lines quote.
        MessageRoute const route = connection.route(parsed(c.message), c.message);
        EXPECT_EQ(route.action, c.action) << c.name;
        // The kind is only checked for replies.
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
    // Refusals and hosts not found end without reconnecting; every other case reconnects, and
    // generic errors quote the socket's text after "The following error occurred: " with a closing
    // period.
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
    // Ends reported by close code all reconnect; only CloseCodeTooMuchData marks the wallet's own
    // bound.
    Close const closes[] = {
        {QWebSocketProtocol::CloseCodeTooMuchData, "The server sent a message larger than the wallet takes."},
        {QWebSocketProtocol::CloseCodeGoingAway, "Connection was closed by remote host."},
        {QWebSocketProtocol::CloseCodeNormal, "Connection was closed by remote host."},
    };
    for (Close const& c : closes) {
        ErrorReaction const reaction = closeReaction(c.code);
        EXPECT_EQ(reaction.statusText.toStdString(), c.status);
        EXPECT_TRUE(reaction.reconnects) << c.status;
        EXPECT_EQ(reaction.onOwnBound, c.code == QWebSocketProtocol::CloseCodeTooMuchData) << c.status;
    }
    // No socket error counts as the wallet's own bound.
    for (Case const& c : cases)
        EXPECT_FALSE(errorReaction(c.error, "socket says why").onOwnBound) << c.status;

    // The socket's text can be a server's reason phrase of any length: the status shows its
    // start.
    QString const reason(1 << 20, 'r');
    ErrorReaction const long_ = errorReaction(QAbstractSocket::UnknownSocketError, reason);
    EXPECT_EQ(long_.statusText, "The following error occurred: " + shortenedText(reason, longestShownServerText) + ".");
    // The prefix is 30 characters and the period one, so 40 leaves nine more for whatever
    // shortening adds beyond longestShownServerText.
    EXPECT_LT(long_.statusText.size(), longestShownServerText + 40);
}

TEST(ServerConnection, AConnectionItsWatchGivesUpOnIsAbortedAndItsEndIsHeardOnceFromOnGivenUp)
{
    overWsAndWss([](RawFrameServer& server) {
        // Pings as fast as the socket takes them, unread: the watch gives up on the connection
        // once its queue of pongs passes the bound.
        server.onConnection = [](RawFrameConnection& client, int) {
            client.stopReading();
            // Each ping makes the wallet queue a pong it cannot deliver, since the server does not
            // read.
            client.sendPings(manyPings);
        };
        ServerConnection connection;
        std::vector<ErrorReaction> givenUp;
        connection.onGivenUp = [&](ErrorReaction const& reaction) { givenUp.push_back(reaction); };
        connection.open(server.url());
        // A generous wait, as filling the queue with pongs takes a while; the message shows how
        // far the queue got.
        ASSERT_TRUE(waitUntil([&] { return !givenUp.empty(); }, 60000)) << connection.sendQueueBytes() << " bytes queued";
        // Lets a second report arrive if there were one.
        runEventsFor(200);

        ASSERT_EQ(givenUp.size(), 1u);
        EXPECT_EQ(givenUp[0].statusText, "The server stopped reading what the wallet sends.");
        EXPECT_TRUE(givenUp[0].reconnects);
        EXPECT_TRUE(givenUp[0].onOwnBound);
        EXPECT_FALSE(connection.isConnected());
        // The queue is emptied with the abort.
        EXPECT_EQ(connection.sendQueueBytes(), 0);
        // The window hears of the end once, from onGivenUp.
        EXPECT_FALSE(connection.claimServerClose());
    });
}

TEST(ServerConnection, ReconnectsAtMostFourTimesInARow)
{
    // Aggregates of status text and whether to reconnect.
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
    // Traced: each reconnecting end adds one, and the end that brings the counter to 5 no longer
    // reconnects; a refusal from 0 takes it to 4 without reconnecting, from INT_MAX - 2 it stops
    // at INT_MAX, and a later end stays at INT_MAX without overflowing.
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
            // The reconnection runs inside afterError here, so the flag can be checked at once
            // without an event loop.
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
        // Held in a std::function so the lambda can call afterError with itself as the
        // reconnection.
        std::function<void()> reconnect = [&] {
            ++reconnections;
            connection.afterError(c.inner, reconnect);
        };
        // Traced for the first case: the outer end makes the counter 1 and reconnects; each inner
        // end adds one and reconnects again until the one that makes it 5, so four reconnections.
        // In the second case the inner refusal takes the counter from 1 to 5 and stops.
        connection.afterError({"closed", true}, reconnect);
        EXPECT_EQ(reconnections, c.reconnections) << c.name;
        EXPECT_EQ(connection.reconnectCount, c.counterAfter) << c.name;
    }
}

TEST(ServerConnection, AfterTheWalletsOwnBoundAReconnectionWaitsLongerWithEachAttemptOfTheRun)
{
    ServerConnection connection;
    // With a base of 3 ms, each later attempt of the run waits twice as long: 3, 6, 12, 24 ms.
    connection.ownBoundReconnectDelay = std::chrono::milliseconds(3);
    std::vector<std::chrono::milliseconds> const delays{connection.reconnectDelay(0), connection.reconnectDelay(1),
                                                        connection.reconnectDelay(2), connection.reconnectDelay(3)};
    using ms = std::chrono::milliseconds;
    EXPECT_EQ(delays, (std::vector<ms>{ms(3), ms(6), ms(12), ms(24)}));

    ErrorReaction const tooLarge = closeReaction(QWebSocketProtocol::CloseCodeTooMuchData);
    int reconnections = 0;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        // After the wallet's own bound the reconnection is scheduled, never run from inside
        // afterError.
        connection.afterError(tooLarge, [&] { ++reconnections; });
        // Never at once, from inside the end.
        EXPECT_EQ(reconnections, attempt - 1) << attempt;
        // The fifth end brings the counter to 5, so nothing is scheduled and the wait is skipped.
        if (attempt <= 4) {
            ASSERT_TRUE(waitUntil([&] { return reconnections == attempt; })) << attempt;
        }
    }
    runEventsFor(300);
    EXPECT_EQ(reconnections, 4);
    EXPECT_EQ(connection.reconnectCount, 5);

    // A new attempt takes the place of one that waits.
    connection.reconnectCount = 0;
    connection.afterError(tooLarge, [&] { ++reconnections; });
    // Opening anew replaces the waiting reconnection, so the count stays at 4.
    connection.open(QUrl("ws://127.0.0.1:1/"));
    runEventsFor(300);
    EXPECT_EQ(reconnections, 4);
}

TEST(ServerConnection, OnlyAConnectionThatLastedStartsANewRunWithItsEnd)
{
    ScriptedServer server;
    ErrorReaction const closed = errorReaction(QAbstractSocket::RemoteHostClosedError, QString());
    struct Case {
        char const* name;
        std::chrono::milliseconds provedAfter;
        bool connects;
        int counterAfter;
    };
    Case const cases[] = {
        {"connected, not long enough", std::chrono::hours(1), true, 4},
        {"connected for as long as proof asks", std::chrono::milliseconds(0), true, 1},
        {"never connected", std::chrono::milliseconds(0), false, 4},
    };
    for (Case const& c : cases) {
        ServerConnection connection;
        // How long a connection must have lasted for its end to start a new run.
        connection.provedAfter = c.provedAfter;
        if (c.connects) {
            ASSERT_TRUE(opened(connection, server.url())) << c.name;
        }
        connection.reconnectCount = 3;
        connection.afterError(closed, [] {});
        // Traced from 3: lasting less than an hour only adds one (4); a connection that meets a
        // zero wait starts a new run (1); without a connection there is nothing to prove, so 4.
        EXPECT_EQ(connection.reconnectCount, c.counterAfter) << c.name;
        // The proof is used up with the end it answered for.
        connection.afterError(closed, [] {});
        // The second end finds no proof left and just adds one.
        EXPECT_EQ(connection.reconnectCount, c.counterAfter + 1) << c.name;
    }
}

TEST(ServerConnection, PicksEachServerOfTheList)
{
    QList<QUrl> const one{QUrl("wss://a.example/")};
    // A list of one gives that server; an empty list gives an empty QUrl.
    EXPECT_EQ(pickServer(one), one[0]);
    EXPECT_EQ(pickServer({}), QUrl());

    QList<QUrl> const two{QUrl("wss://a.example/"), QUrl("wss://b.example/")};
    QSet<QString> picked;
    // Over 200 draws from two servers, each must be picked at least once.
    for (int draw = 0; draw < 200; ++draw)
        picked.insert(pickServer(two).toString());
    EXPECT_EQ(picked, QSet<QString>({"wss://a.example/", "wss://b.example/"}));
}
