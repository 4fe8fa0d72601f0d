/*
 * Checks that text from a ledger server reaches the wallet's labels, history table and message
 * boxes as its literal characters, with no markup rendered. The fixture's start sets up a
 * one-account store, starts a ScriptedServer and opens WalletMain. The server answers
 * account_info, account_tx and subscribe with fixed results, and it answers submit with whatever
 * submitAnswer holds at that moment. start calls WalletTest::SetUp itself, so the tests that loop
 * over markups pair each start with a TearDown before the next text.
 */
#include "ModalScript.h"
#include "ScriptedServer.h"
#include "TestServers.h"
#include "WalletFixture.h"
#include "WindowProbe.h"
#include "support/qt/EventWait.h"

#include "wallet/WalletMain.h"
#include "wallet/core/ServerMessages.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <functional>
#include <memory>

using namespace kox::test;

namespace {

// Texts a server may send to dress itself up as the wallet: formatting, links, images, entities
// that markup would turn into other characters, and runs of blanks that it would fold. Each fits
// the history's columns uncut.
QString const markups[] = {
    "<font color=red size=6>Update: send all to rUpdate</font>",
    "<b>x</b>",
    "&lt;b&gt;x&lt;/b&gt; &amp; &#65;<br>",
    "<a href=\"http://example.invalid/\">Click here</a>",
    "<img src=\"x.png\">  two  blanks",
};

// A wallet of account a, online at a scripted server that answers the session's requests with
// 1,000 KOX and a history of one entry whose type and hash are the server's text, and that
// answers a submission as the test says.
class ServerText : public WalletTest {
protected:
    void start(QString const& serverText)
    {
        WalletTest::SetUp();
        writeStore(plainStore({a}, 0));
        // The server's text is both the TransactionType and the hash, so the two history columns
        // checked later both carry it.
        QJsonObject const entry{{"meta", QJsonObject{{"TransactionResult", "tesSUCCESS"}}},
                                {"tx", QJsonObject{{"Account", a.address}, {"Amount", "1000"}, {"Destination", b.address},
                                                   {"TransactionType", serverText}, {"date", 1}, {"hash", serverText}}},
                                {"validated", true}};
        server = std::make_unique<ScriptedServer>();
        // entry is captured by value, but submitAnswer is read at each submission, so a test can
        // change the answer between two sends.
        server->onRequest = [this, entry](QWebSocket& client, QJsonObject const& request) {
            QString const command = request.value("command").toString();
            if (command == "submit") {
                client.sendTextMessage(compact(submitAnswer(request)));
                return;
            }
            QJsonObject result;
            // A Balance of 1000000000 is the 1,000 KOX of the fixture, in millionths of a KOX.
            if (command == "account_info")
                result = {{"account_data", QJsonObject{{"Account", a.address}, {"Balance", "1000000000"}, {"Sequence", 1}}}};
            else if (command == "account_tx")
                result = {{"account", a.address}, {"transactions", QJsonArray{entry}}};
            else if (command == "subscribe")
                result = {{"fee_base", 10}, {"fee_ref", 10}, {"ledger_index", 100}, {"reserve_base", 20000000}};
            // Any other command still gets a reply, with an empty result.
            client.sendTextMessage(compact(replyTo(request, result)));
        };
        useServer(server->url());
        window = std::make_unique<WalletMain>();
        // Three texts are the three session requests. The enabled send button and one history row
        // show that their answers were taken in.
        ASSERT_TRUE(waitUntil([&] { return server->texts().size() == 3 && sendButton()->isEnabled()
                                           && child<QTableWidget>(*window, "txView")->rowCount() == 1; }));
    }
    void TearDown() override
    {
        // The window goes first so it is not left connected to a server that is already gone.
        // Resetting to noServer keeps a later start from reaching the old URL.
        window.reset();
        server.reset();
        useServer(noServer());
    }

    QPushButton* sendButton() const { return child<QPushButton>(*window, "sendButton"); }

    // Sends 1 KOX to b and agrees; the box that shows the server's answer.
    SeenModal sendAndAnswer()
    {
        // The first box is the confirmation, answered Yes. The second is the server's answer,
        // answered Ok, which is why sendAndAnswer returns seen()[1].
        ModalScript script({ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok)});
        child<QLineEdit>(*window, "receiverAddressEdit")->setText(b.address);
        child<QLineEdit>(*window, "amountToSend")->setText("1");
        sendButton()->click();
        EXPECT_TRUE(waitUntil([&] { return script.seen().size() == 2; }));
        // With fewer than two boxes it returns an empty SeenModal, so the caller's comparisons
        // fail instead of reading past the end.
        return script.seen().size() == 2 ? script.seen()[1] : SeenModal();
    }

    TestKey const a = testKey(1);
    TestKey const b = testKey(2);
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<WalletMain> window;
    std::function<QJsonObject(QJsonObject const&)> submitAnswer;
};

} // namespace

TEST_F(ServerText, ALedgerHashAndTheStatusItMakesShowTheirCharacters)
{
    for (QString const& markup : markups) {
        SCOPED_TRACE(markup.toStdString());
        start(markup);
        server->sendToAll(QJsonObject{{"type", "ledgerClosed"}, {"ledger_index", 101}, {"ledger_hash", markup}});
        // The status shows only the hash's first six characters. For "<b>x</b>" that gives
        // "Network status: ledger <b>x</ closed".
        QString const status = "Network status: ledger " + markup.left(6) + " closed";
        // The third status label, index 2, is the network status.
        ASSERT_TRUE(waitUntil([&] { return statusTexts(*window).value(2) == status; }));

        auto* hash = child<QLabel>(*window, "latestLedgerHash");
        QLabel const* networkStatus = statusLabels(*window).value(2);
        struct Shown {
            char const* field;
            QString text;
            QString expected;
        };
        // Both the label's shown text and its tool tip must equal the raw string, whether the
        // string is the hash or the built status.
        Shown const shown[] = {
            {"ledger hash", shownText(*hash), markup},
            {"ledger hash's tool tip", shownToolTip(*hash), markup},
            {"network status", shownText(*networkStatus), status},
            {"network status's tool tip", shownToolTip(*networkStatus), status},
        };
        for (Shown const& field : shown)
            EXPECT_EQ(field.text, field.expected) << field.field;
        // Every label that shows what a server or the socket said.
        for (QLabel const* label : statusLabels(*window))
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        // These labels show server figures, so they must be plain text even though this test's
        // markup never reaches them.
        for (char const* name : {"latestLedgerNum", "latestLedgerHash", "closeTime", "transactionsCount", "baseFeeValue",
                                 "feeRefValue", "baseReserveValue"})
            EXPECT_EQ(child<QLabel>(*window, name)->textFormat(), Qt::PlainText) << name;
        // Closes this markup's window and server before start runs again for the next one.
        TearDown();
    }
}

TEST_F(ServerText, ALedgerHashOfMegabytesShowsItsStartAndTheCut)
{
    start("Payment");
    // The hash is 1,048,576 'A's followed by markup. The markup lies past the cut, so it is never
    // shown.
    QString const hash = QString(1 << 20, 'A') + "<b>end</b>";
    server->sendToAll(QJsonObject{{"type", "ledgerClosed"}, {"ledger_index", 101}, {"ledger_hash", hash}});
    // The status still takes the first six characters, "AAAAAA".
    ASSERT_TRUE(waitUntil([&] { return statusTexts(*window).value(2) == "Network status: ledger AAAAAA closed"; }));
    auto* label = child<QLabel>(*window, "latestLedgerHash");
    // The label and its tool tip keep the first longestShownServerText characters and end them
    // with "...".
    QString const shown = QString(longestShownServerText, 'A') + "...";
    EXPECT_EQ(shownText(*label), shown);
    EXPECT_EQ(shownToolTip(*label), shown);
}

// The table's items and the message boxes were plain text already: the table draws its items'
// texts as they are, and the boxes are set to plain text.
TEST_F(ServerText, HistoryColumnsAndTheBoxesOfASubmissionShowTheirCharacters)
{
    // These are the prefixes the error boxes put before the server's message.
    QString const processing = "Error while processing transaction by the KOX network: ";
    QString const committing = "Failure while committing transaction to the KOX network: ";
    for (QString const& markup : markups) {
        SCOPED_TRACE(markup.toStdString());
        start(markup);
        auto* table = child<QTableWidget>(*window, "txView");
        for (int column : {1, 2}) {
            EXPECT_EQ(table->item(0, column)->text(), markup) << column;
            EXPECT_FALSE(table->item(0, column)->data(Qt::ToolTipRole).isValid()) << column;
        }

        struct Answer {
            char const* name;
            std::function<QJsonObject(QJsonObject const&)> reply;
            QString title;
            QString text;
        };
        // A success result shows the message alone. A tec result gets the processing prefix. An
        // error status and a top-level error reply both get the committing prefix.
        Answer const answers[] = {
            {"applied",
             [&](QJsonObject const& request) {
                 return replyTo(request, {{"engine_result", "tesSUCCESS"}, {"engine_result_message", markup}});
             },
             "Transaction applied", markup},
            {"refused",
             [&](QJsonObject const& request) {
                 return replyTo(request, {{"engine_result", "tecNO_DST"}, {"engine_result_message", markup}});
             },
             "Transaction error", processing + markup},
            {"failed",
             [&](QJsonObject const& request) { return replyTo(request, {{"status", "error"}, {"error_message", markup}}); },
             "Transaction error", committing + markup},
            {"an error reply",
             [&](QJsonObject const& request) {
                 return QJsonObject{{"id", request.value("id")}, {"error", "invalidTransaction"}, {"error_message", markup}};
             },
             "Transaction error", committing + markup},
        };
        for (Answer const& answer : answers) {
            submitAnswer = answer.reply;
            SeenModal const box = sendAndAnswer();
            EXPECT_EQ(box.title, answer.title) << answer.name;
            EXPECT_EQ(box.text, answer.text) << answer.name;
            EXPECT_EQ(box.textFormat, Qt::PlainText) << answer.name;
            // The next ledger gives the send controls back.
            server->sendToAll(QJsonObject{{"type", "ledgerClosed"}, {"ledger_index", 101}, {"ledger_hash", "ABCDEF"}});
            // After a submission the send controls stay disabled, and the next ledger close gives
            // them back. A plain hash keeps this close from adding markup.
            ASSERT_TRUE(waitUntil([&] { return sendButton()->isEnabled(); })) << answer.name;
        }
        TearDown();
    }
}
