#include "ModalScript.h"
#include "QtLogCapture.h"
#include "ScriptedServer.h"
#include "TestServers.h"
#include "WalletFixture.h"
#include "WindowProbe.h"
#include "support/qt/EventWait.h"

#include "wallet/WalletMain.h"
#include "wallet/core/ServerMessages.h"

#include <QAction>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

using namespace kox::test;

namespace {

QJsonObject const applied{{"engine_result", "tesSUCCESS"}, {"engine_result_code", 0},
                          {"engine_result_message", "The transaction was applied."}};

// A wallet of account a, online at a scripted server that answers the session's requests (1,000
// KOX, ledger 100) and does with a submission what the test says.
class UnansweredPayment : public WalletTest {
protected:
    void SetUp() override
    {
        WalletTest::SetUp();
        writeStore(plainStore({a}, 0));
        server.onRequest = [this](QWebSocket& client, QJsonObject const& request) {
            QString const command = request.value("command").toString();
            QJsonObject result;
            if (command == "account_info")
                result = {{"account_data", QJsonObject{{"Account", a.address}, {"Balance", "1000000000"}, {"Sequence", 1}}}};
            else if (command == "account_tx")
                result = {{"account", a.address}, {"transactions", QJsonArray()}};
            else if (command == "subscribe")
                result = {{"fee_base", 10}, {"fee_ref", 10}, {"ledger_index", 100}, {"reserve_base", 20000000}};
            if (command == "submit") {
                submit = request;
                if (onSubmit)
                    onSubmit(client);
            } else {
                client.sendTextMessage(compact(replyTo(request, result)));
            }
        };
        useServer(server.url());
        window = std::make_unique<WalletMain>();
        ASSERT_TRUE(waitUntil([&] { return statusTexts(*window).value(0) == "Balance: 1000.000000 KOX"
                                           && child<QPushButton>(*window, "sendButton")->isEnabled()
                                           && server.texts().size() == 3; }));
    }
    void TearDown() override
    {
        window.reset();
        useServer(noServer());
    }

    // Sends 1 KOX to b from the Send tab and agrees; answers the boxes that opened after the
    // question, once no more come.
    std::vector<SeenModal> sendAndWatch(std::function<void()> const& afterSending, std::size_t boxes)
    {
        ModalScript script({ModalScript::press(QMessageBox::Yes)});
        submit = {};
        child<QLineEdit>(*window, "receiverAddressEdit")->setText(b.address);
        child<QLineEdit>(*window, "amountToSend")->setText("1");
        child<QPushButton>(*window, "sendButton")->click();
        EXPECT_TRUE(waitUntil([&] { return !submit.isEmpty(); }));
        afterSending();
        EXPECT_TRUE(waitUntil([&] { return script.seen().size() >= 1 + boxes; }));
        runEventsFor(300);
        std::vector<SeenModal> const& seen = script.seen();
        // Without the question there is nothing after it; the wait above has already failed.
        if (seen.empty())
            return {};
        return {seen.begin() + 1, seen.end()};
    }

    // Requests of this command that the server received after the last submission.
    int askedAfterSubmit(QString const& command) const
    {
        int asked = 0;
        for (QJsonObject const& request : server.requests()) {
            if (request.value("command") == "submit")
                asked = 0;
            asked += request.value("command") == command;
        }
        return asked;
    }

    void reply(QWebSocket& client, QJsonObject const& result) { client.sendTextMessage(compact(replyTo(submit, result))); }

    TestKey const a = testKey(1);
    TestKey const b = testKey(2);
    ScriptedServer server;
    std::unique_ptr<WalletMain> window;
    QJsonObject submit;
    std::function<void(QWebSocket&)> onSubmit;
};

QStringList textsOf(std::vector<SeenModal> const& boxes)
{
    QStringList texts;
    for (SeenModal const& box : boxes)
        texts << box.title + ": " + box.text;
    return texts;
}

QString boxText(OperationResult const& result)
{
    return result.title + ": " + result.text;
}

} // namespace

TEST_F(UnansweredPayment, AReplyThatNeverComesIsReportedOnceTheThirdLedgerClosesAndTheAccountsAreAskedForAgain)
{
    struct Case {
        char const* name;
        // A close before the payment; its ledger, if any.
        std::optional<qint64> before;
        qint64 after[3];
    };
    // The index is the server's word: after one far ahead, every close names a smaller one.
    Case const cases[] = {
        {"ledgers in order", std::nullopt, {101, 102, 103}},
        {"after a close far ahead", qint64(1000000000000000), {101, 102, 103}},
        {"the same ledger again and again", std::nullopt, {100, 100, 100}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) {
            server.sendToAll(ledgerClosed(*c.before));
            ASSERT_TRUE(waitUntil([&] { return statusTexts(*window).value(1) == "Current ledger: " + QString::number(*c.before); }));
        }
        auto const boxes = sendAndWatch([&] {
            server.sendToAll(ledgerClosed(c.after[0]));
            server.sendToAll(ledgerClosed(c.after[1]));
            runEventsFor(300);
            EXPECT_EQ(askedAfterSubmit("account_info"), 0);
            server.sendToAll(ledgerClosed(c.after[2]));
        }, 1);
        EXPECT_EQ(textsOf(boxes), QStringList{boxText(submissionUnanswered)});
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(askedAfterSubmit("account_info"), 1);
        EXPECT_EQ(askedAfterSubmit("account_tx"), 1);
        // A reply that comes after all is one nobody waits for any more.
        QtLogCapture log;
        server.sendToAll(replyTo(submit, applied));
        runEventsFor(300);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith("Unrequested message received: ")) << log.lines()[0].toStdString();
    }
}

TEST_F(UnansweredPayment, AServerThatStopsClosingLedgersHoldsAPaymentNoLongerThanItsTimeLimit)
{
    window->serverConnection().requestReplyWait = std::chrono::milliseconds(200);
    auto const boxes = sendAndWatch([] {}, 1);
    EXPECT_EQ(textsOf(boxes), QStringList{boxText(submissionUnanswered)});
    EXPECT_EQ(askedAfterSubmit("account_info"), 1);
    EXPECT_EQ(askedAfterSubmit("account_tx"), 1);
    EXPECT_TRUE(window->serverConnection().pendingRequests.size() <= 2u);
}

TEST_F(UnansweredPayment, TheConnectionLostBeforeTheReplyIsReportedOnceAndTheReconnectionAsksForTheAccounts)
{
    struct Case {
        char const* name;
        // The server ends the connection as the submission arrives (dropping it or with a
        // closing handshake); else the user reconnects.
        void (ScriptedServer::*serverEnds)();
        // A reply to the submission, over the new connection.
        bool lateReply;
    };
    Case const cases[] = {
        {"dropped after the text went out", &ScriptedServer::abortAll, false},
        {"dropped, then a reply after all", &ScriptedServer::abortAll, true},
        {"closed by the server going away", &ScriptedServer::closeAll, false},
        {"the user reconnects", nullptr, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        int const connections = server.connections();
        onSubmit = [&](QWebSocket&) {
            if (c.serverEnds)
                QTimer::singleShot(0, &server, [this, &c] { (server.*c.serverEnds)(); });
        };
        auto const boxes = sendAndWatch([&] {
            if (!c.serverEnds)
                child<QAction>(*window, "actionReconnect")->trigger();
            EXPECT_TRUE(waitUntil([&] { return server.connections() == connections + 1
                                               && askedAfterSubmit("subscribe") == 1; }));
            if (c.lateReply)
                server.sendToAll(replyTo(submit, applied));
        }, 1);
        EXPECT_EQ(textsOf(boxes), QStringList{boxText(submissionCutOff)});
        EXPECT_EQ(askedAfterSubmit("account_info"), 1);
        EXPECT_EQ(askedAfterSubmit("account_tx"), 1);
        // Online again: the next payment can go.
        EXPECT_TRUE(waitUntil([&] { return child<QPushButton>(*window, "sendButton")->isEnabled(); }));
    }
}

TEST_F(UnansweredPayment, EachReplyIsShownOnceAndOneThatNamesNoResultAsksForTheAccounts)
{
    struct Case {
        char const* name;
        std::vector<QJsonObject> replies;
        QString box;
        bool refreshed;
    };
    QJsonObject retyped = applied;
    retyped.insert("engine_result", 0);
    Case const cases[] = {
        {"a reply", {applied}, "Transaction applied: The transaction was applied.", false},
        {"a reply twice", {applied, applied}, "Transaction applied: The transaction was applied.", false},
        {"a reply whose result is of another type", {retyped}, boxText(submitReplyUnreadable), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        onSubmit = [&](QWebSocket& client) {
            for (QJsonObject const& result : c.replies)
                reply(client, result);
        };
        auto const boxes = sendAndWatch([] {}, 1);
        EXPECT_EQ(textsOf(boxes), QStringList{c.box});
        EXPECT_EQ(askedAfterSubmit("account_info") > 0, c.refreshed);
        EXPECT_EQ(askedAfterSubmit("account_tx") > 0, c.refreshed);
        // The next online update lets the next payment go.
        server.sendToAll(ledgerClosed(101));
        ASSERT_TRUE(waitUntil([&] { return child<QPushButton>(*window, "sendButton")->isEnabled(); }));
    }
}
