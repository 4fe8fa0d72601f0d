/*
 * Drives the wallet's Send and Preview buttons against a local ledger server. Each test starts
 * from a plain store holding account a, with a funded at 1,000 KOX and b at 50 KOX, and waits
 * until the window shows the balance and enables Send. ModalScript answers the dialogs in the
 * order they open, and each test then checks what those dialogs showed, the form's fields, the
 * ledger's accounts and the server's request counts. Some tests push a ledgerClosed message
 * straight into the window's onTextMessageReceived to set fees or to announce a close. A test that
 * changes the locale starts a new window, and TearDown resets the locale to C.
 */
#include "ModalScript.h"
#include "TestServers.h"
#include "WalletFixture.h"
#include "WindowProbe.h"
#include "support/qt/EventWait.h"

#include "LedgerServer.h"
#include "protocol/STTx.h"
#include "protocol/Tokens.h"
#include "wallet/WalletMain.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>

#include <algorithm>
#include <functional>
#include <optional>

using namespace kox::test;

namespace {

// A wallet of the accounts a and b, online at a local ledger server that funds a with 1,000 KOX.
// A store encrypted in a test stretches its pass phrase a few rounds only.
class Send : public EncryptingWalletTest {
protected:
    void SetUp() override
    {
        EncryptingWalletTest::SetUp();
        writeStore(plainStore({a}, 0));
        auto ledger = std::make_unique<ledger::Ledger>();
        QString failure;
        // Balances are in drops, a million to the KOX: 1000000000 is 1,000 KOX and 50000000 is 50
        // KOX. Both accounts start at sequence 1, which later tests check.
        ASSERT_TRUE(ledger->addAccount(a.address, 1000000000, 1, failure));
        ASSERT_TRUE(ledger->addAccount(b.address, 50000000, 1, failure));
        server = std::make_unique<ledger::LedgerServer>(std::move(ledger), 300);
        ASSERT_TRUE(server->listen(0, failure)) << failure.toStdString();
        useServer(server->url());
        window = std::make_unique<WalletMain>();
        // Waiting for both the balance and an enabled Send means each test starts online and with
        // a known balance.
        ASSERT_TRUE(waitUntil([&] { return statusTexts(*window).value(0) == "Balance: 1000.000000 KOX"
                                           && child<QPushButton>(*window, "sendButton")->isEnabled(); }));
    }
    void TearDown() override
    {
        // The window goes before the server, and the default server and locale are restored, so
        // the next test starts from the same state.
        window.reset();
        server.reset();
        useServer(noServer());
        QLocale::setDefault(QLocale::c());
        EncryptingWalletTest::TearDown();
    }

    // The wallet started again in another locale, online.
    void restartIn(QLocale const& locale)
    {
        // The old window goes first, so the new window is built under the new default locale.
        window.reset();
        QLocale::setDefault(locale);
        window = std::make_unique<WalletMain>();
        // Only an enabled Send is awaited here, so a test that needs the balance waits for it
        // itself.
        ASSERT_TRUE(waitUntil([&] { return child<QPushButton>(*window, "sendButton")->isEnabled(); }));
    }

    void fill(QString const& receiver, QString const& amount, QString const& fee = "", QString const& tag = "",
              QString const& invoice = "")
    {
        child<QLineEdit>(*window, "receiverAddressEdit")->setText(receiver);
        child<QLineEdit>(*window, "amountToSend")->setText(amount);
        // An empty fee clears what an earlier payment left in the field, since the field is kept
        // after a send.
        child<QLineEdit>(*window, "sendTransactionFeeValue")->setText(fee);
        child<QLineEdit>(*window, "destinationTag")->setText(tag);
        child<QLineEdit>(*window, "invoiceIdEdit")->setText(invoice);
    }
    QString field(char const* name) { return child<QLineEdit>(*window, name)->text(); }
    // Types the text into the field key by key, as a keyboard would, through its validator.
    void type(char const* name, QString const& text)
    {
        auto* edit = child<QLineEdit>(*window, name);
        // Clears the field first, so the typed text is the whole field.
        edit->clear();
        // Key_unknown carrying the character as text lets characters without a key of their own,
        // such as Arabic-Indic digits, be typed.
        for (QChar const c : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    bool submitPending() const
    {
        auto const& pending = window->serverConnection().pendingRequests;
        // Looks for a submit among the connection's outstanding requests, so that a payment which
        // was refused before sending leaves none behind.
        return std::any_of(pending.begin(), pending.end(), [](auto const& entry) { return entry.second.kind == RequestKind::Submit; });
    }
    // A zeroed secret key means the key is not held unlocked in memory.
    bool mainKeyIsZero() const { return window->keyStore().records()[0].secretKey == zeroSecretKey(); }

    TestKey const a = testKey(1);
    TestKey const b = testKey(2);
    std::unique_ptr<ledger::LedgerServer> server;
    std::unique_ptr<WalletMain> window;
};

} // namespace

TEST_F(Send, ChecksComeInOrderEachWithItsMessage)
{
    QString const funds = "Transaction amount is greater than amount of available funds. This could happen if your available "
                          "balance doesn't comply with either fee or reserve requirements.";
    QString const badInvoice = "Invoice ID must be either empty or provide 256-bit hex encoded value.";
    struct Case {
        char const* name;
        QString receiver;
        QString amount;
        QString fee;
        QString invoice;
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };
    // Balance 1,000 KOX, reserve 20 KOX, fee 10 drops.
    Case const cases[] = {
        {"to self first", a.address, "abc", "", "xyz", "Error", "Sending to self basically has no sense and is not supported.",
         QMessageBox::Critical},
        {"invoice before funds", b.address, "5000", "", "xyz", "Warning", badInvoice, QMessageBox::Warning},
        {"funds before the address", "nonsense", "5000", "", "", "Warning", funds, QMessageBox::Warning},
        {"funds to the drop", b.address, "979.999991", "", "", "Warning", funds, QMessageBox::Warning},
        {"beyond the native range", b.address, "100000000001", "", "", "Warning", funds, QMessageBox::Warning},
        {"bad address", "nonsense", "1", "", "", "Payment", "Invalid receiver address", QMessageBox::Critical},
        {"nothing to send", b.address, "", "", "", "Payment", "You can send only positive amounts.", QMessageBox::Critical},
    };
    for (Case const& c : cases) {
        fill(c.receiver, c.amount, c.fee, "", c.invoice);
        // One Ok press per case; a second dialog would fail the size check that follows.
        ModalScript script({ModalScript::press(QMessageBox::Ok)});
        child<QPushButton>(*window, "sendButton")->click();
        ASSERT_EQ(script.seen().size(), 1u) << c.name;
        EXPECT_EQ(script.seen()[0].title, c.title) << c.name;
        EXPECT_EQ(script.seen()[0].text, c.text) << c.name;
        EXPECT_EQ(script.seen()[0].icon, c.icon) << c.name;
        // A refused payment leaves the amount as typed.
        EXPECT_EQ(field("amountToSend"), c.amount) << c.name;
    }
}

TEST_F(Send, NoSendsNothingAndYesSubmitsThePaymentThatTheLedgerApplies)
{
    // In a locale with a decimal comma, the confirmation shows the amount as typed.
    restartIn(QLocale(QLocale::German, QLocale::Germany));
    // In German, 1,5 is 1.5 KOX.
    fill(b.address, "1,5");
    ModalScript refuse({ModalScript::press(QMessageBox::No)});
    child<QPushButton>(*window, "sendButton")->click();
    ASSERT_EQ(refuse.seen().size(), 1u);
    EXPECT_EQ(refuse.seen()[0].title, "Confirmation");
    EXPECT_EQ(refuse.seen()[0].text,
              "I'm about to send 1,5 KOX to " + b.address + ". Do you agree?\n\nFee: 0.000010 KOX (the network's fee)");
    EXPECT_EQ(field("amountToSend"), "1,5");
    // Pressing No submitted nothing, so a's sequence is still 1.
    EXPECT_EQ(server->ledger().account(a.address)->sequence, 1u);

    ModalScript agree({ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok)});
    child<QPushButton>(*window, "sendButton")->click();
    // The form is cleared and Send disabled as soon as the payment goes out, before the applied
    // box appears.
    EXPECT_EQ(field("receiverAddressEdit"), "");
    EXPECT_EQ(field("amountToSend"), "");
    EXPECT_FALSE(child<QPushButton>(*window, "sendButton")->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return agree.seen().size() == 2; }));
    EXPECT_EQ(agree.seen()[1].title, "Transaction applied");
    EXPECT_EQ(agree.seen()[1].text, "The transaction was applied. Only final in a validated ledger.");

    // The ledger closes with it: the stream brings the new balance and the history row.
    auto* table = child<QTableWidget>(*window, "txView");
    // 1,000 KOX minus 1.5 KOX and the 0.000010 KOX fee leaves 998.499990 KOX.
    ASSERT_TRUE(waitUntil([&] { return table->rowCount() == 1 && statusTexts(*window).value(0) == "Balance: 998.499990 KOX"; }));
    EXPECT_EQ(table->item(0, 1)->text(), "Payment");
    EXPECT_EQ(table->item(0, 3)->text(), "-1.500000 KOX");
    // b's 50,000,000 drops plus 1,500,000 drops make 51,500,000.
    EXPECT_EQ(server->ledger().account(b.address)->balance, 51500000);
    EXPECT_TRUE(child<QPushButton>(*window, "sendButton")->isEnabled());
}

// The account's sequence number moves on only when the ledger reports the payment. A network may
// announce a close before the payment it holds, and Send is back then: a second payment signed in
// that moment carries the first one's number, and the network refuses it.
TEST_F(Send, ASecondPaymentSignedBeforeTheFirstIsReportedCarriesItsSequenceAndIsRefused)
{
    fill(b.address, "1");
    {
        // This script answers only the confirmation. The first payment's outcome box can open
        // after the script is gone, so the next script answers that box as well.
        ModalScript first({ModalScript::press(QMessageBox::Yes)});
        child<QPushButton>(*window, "sendButton")->click();
        ASSERT_EQ(first.seen().size(), 1u);
    }
    ASSERT_FALSE(child<QPushButton>(*window, "sendButton")->isEnabled());

    // The ledger's present figures, sent as a close announcement, re-enable Send before the first
    // payment has been reported in a history row.
    QJsonObject close = server->ledger().ledgerFigures();
    close.insert("type", "ledgerClosed");
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "onTextMessageReceived", Qt::DirectConnection,
                                          Q_ARG(QString, QString::fromUtf8(QJsonDocument(close).toJson()))));
    ASSERT_TRUE(child<QPushButton>(*window, "sendButton")->isEnabled());
    EXPECT_EQ(child<QTableWidget>(*window, "txView")->rowCount(), 0);

    fill(b.address, "2");
    // One Yes for the second confirmation and two Oks for the two outcome boxes, one for each
    // payment.
    ModalScript second({ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok),
                        ModalScript::press(QMessageBox::Ok)});
    child<QPushButton>(*window, "sendButton")->click();
    ASSERT_TRUE(waitUntil([&] { return second.seen().size() == 3; }));
    EXPECT_EQ(second.seen()[0].title, "Confirmation");
    QStringList outcomes{second.seen()[1].text, second.seen()[2].text};
    // The two outcomes can arrive in either order, so they are sorted before comparing.
    outcomes.sort();
    EXPECT_EQ(outcomes, QStringList({"Error while processing transaction by the KOX network: This sequence number has "
                                     "already passed.",
                                     "The transaction was applied. Only final in a validated ledger."}));
    // Only one payment was applied, so a's sequence moved from 1 to 2 once.
    EXPECT_EQ(server->ledger().account(a.address)->sequence, 2u);
    // 50 KOX plus the first payment's 1 KOX; the refused 2 KOX never arrives.
    ASSERT_TRUE(waitUntil([&] { return server->ledger().account(b.address)->balance == 51000000; }));
}

TEST_F(Send, APaymentAgreedToAfterTheConnectionDroppedIsNotSent)
{
    // Kept so the server can listen again on the same port and the wallet's reconnect finds it.
    quint16 const port = static_cast<quint16>(server->url().port());
    fill(b.address, "2", "", "7");
    ModalScript script({[this](QWidget* box) {
                            // The server drops the wallet while the question is open and refuses it
                            // coming back, but keeps its ledger and goes on closing.
                            server->dropOffNetwork();
                            // The wait runs inside the open question, so the wallet sees the drop
                            // before the user agrees.
                            EXPECT_TRUE(waitUntil([&] {
                                return statusTexts(*window).value(2).contains("refused") && !window->serverConnection().isConnected();
                            })) << statusTexts(*window).join(" | ").toStdString();
                            ModalScript::press(QMessageBox::Yes)(box);
                        },
                        ModalScript::press(QMessageBox::Ok)});
    child<QPushButton>(*window, "sendButton")->click();
    ASSERT_EQ(script.seen().size(), 2u);
    EXPECT_EQ(script.seen()[1].title, "Transaction error");
    EXPECT_EQ(script.seen()[1].text, "Not connected to the KOX network; the transaction was not sent.");
    EXPECT_EQ(script.seen()[1].icon, QMessageBox::Warning);
    // The refused payment keeps the receiver, amount and tag so the user can send it again.
    EXPECT_EQ(field("receiverAddressEdit"), b.address);
    EXPECT_EQ(field("amountToSend"), "2");
    EXPECT_EQ(field("destinationTag"), "7");
    EXPECT_FALSE(submitPending());

    // The ledger never heard of it, though it kept closing.
    std::uint32_t const closed = server->ledger().closedIndex();
    // A later close shows the server kept running while no submit arrived.
    ASSERT_TRUE(waitUntil([&] { return server->ledger().closedIndex() > closed; }));
    EXPECT_EQ(server->requestsReceived("submit"), 0);
    for (TestKey const* key : {&a, &b}) {
        ledger::Account const* account = server->ledger().account(key->address);
        ASSERT_NE(account, nullptr);
        // a keeps 1,000,000,000 drops and b keeps 50,000,000.
        EXPECT_EQ(account->balance, key == &a ? 1000000000 : 50000000);
        EXPECT_EQ(account->sequence, 1u);
        EXPECT_TRUE(account->history.empty());
    }

    // Back on the network, the wallet shows the same ledger, and the form it kept sends once.
    QString failure;
    ASSERT_TRUE(server->listen(port, failure)) << failure.toStdString();
    child<QAction>(*window, "actionReconnect")->trigger();
    ASSERT_TRUE(waitUntil([&] { return statusTexts(*window).value(0) == "Balance: 1000.000000 KOX"
                                       && child<QPushButton>(*window, "sendButton")->isEnabled(); }));
    EXPECT_EQ(child<QTableWidget>(*window, "txView")->rowCount(), 0);
    ModalScript again({ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok)});
    child<QPushButton>(*window, "sendButton")->click();
    ASSERT_TRUE(waitUntil([&] { return again.seen().size() == 2; }));
    EXPECT_EQ(again.seen()[1].title, "Transaction applied");
    ASSERT_TRUE(waitUntil([&] { return server->ledger().account(b.address)->history.size() == 1; }));
    EXPECT_EQ(server->requestsReceived("submit"), 1);
    // 50 KOX plus the 2 KOX sent after reconnecting make 52,000,000 drops.
    EXPECT_EQ(server->ledger().account(b.address)->balance, 52000000);
    EXPECT_EQ(server->ledger().account(a.address)->sequence, 2u);
}

TEST_F(Send, TheConfirmationNamesTheFeeTagAndInvoiceIdThatAreSigned)
{
    QString const invoice = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";
    struct Case {
        char const* name;
        char const* fee;  // nullptr: the field as the payment before left it
        char const* tag;  // typed key by key
        QString invoice;
        char const* tagField;  // what the field holds once typed
        QString lines;         // after the question
        qint64 signedFee;
        qint64 signedTag;  // 0: none
    };
    // The payments go out one after the other, each of 1 KOX.
    Case const cases[] = {
        {"nothing optional", "", "", "", "", "Fee: 0.000010 KOX (the network's fee)", 10, 0},
        {"a fee typed 0 is the network's", "0", "", "", "", "Fee: 0.000010 KOX (the network's fee)", 10, 0},
        {"a typed fee", "2", "", "", "", "Fee: 2.000000 KOX", 2000000, 0},
        {"the fee the last payment left in its field", nullptr, "77", "", "77", "Fee: 2.000000 KOX\nDestination tag: 77",
         2000000, 77},
        // The field takes no digit past its top: what it kept is what is named, and signed.
        {"a tag typed past its top", "", "4294967296", "", "429496729",
         "Fee: 0.000010 KOX (the network's fee)\nDestination tag: 429496729", 10, 429496729},
        {"a tag typed one past its top", "", "2147483648", "", "214748364",
         "Fee: 0.000010 KOX (the network's fee)\nDestination tag: 214748364", 10, 214748364},
        {"an invoice ID", "", "", invoice, "", "Fee: 0.000010 KOX (the network's fee)\nInvoice ID: " + invoice.toUpper(), 10,
         0},
        {"all of them", "0.000012", "1234567", invoice, "1234567",
         "Fee: 0.000012 KOX\nDestination tag: 1234567\nInvoice ID: " + invoice.toUpper(), 12, 1234567},
    };
    auto* table = child<QTableWidget>(*window, "txView");
    // Counts payments applied so far, which is both b's history length and the table's row count
    // to wait for.
    std::size_t sent = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        child<QLineEdit>(*window, "receiverAddressEdit")->setText(b.address);
        child<QLineEdit>(*window, "amountToSend")->setText("1");
        // nullptr leaves the fee from the case before, which was 2.
        if (c.fee != nullptr)
            child<QLineEdit>(*window, "sendTransactionFeeValue")->setText(c.fee);
        type("destinationTag", c.tag);
        ASSERT_EQ(field("destinationTag"), c.tagField);
        child<QLineEdit>(*window, "invoiceIdEdit")->setText(c.invoice);

        ModalScript script({ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok)});
        child<QPushButton>(*window, "sendButton")->click();
        ASSERT_FALSE(script.seen().empty());
        EXPECT_EQ(script.seen()[0].title, "Confirmation");
        EXPECT_EQ(script.seen()[0].text.toStdString(),
                  ("I'm about to send 1 KOX to " + b.address + ". Do you agree?\n\n" + c.lines).toStdString());
        // The box is asked to show its text as plain text.
        EXPECT_EQ(script.seen()[0].textFormat, Qt::PlainText);

        // The ledger applies the transaction the user agreed to.
        ++sent;
        ASSERT_TRUE(waitUntil([&] { return script.seen().size() == 2 && server->ledger().account(b.address)->history.size() == sent
                                           && table->rowCount() == static_cast<int>(sent)
                                           && child<QPushButton>(*window, "sendButton")->isEnabled(); }));
        EXPECT_EQ(script.seen()[1].title, "Transaction applied");
        QJsonObject const tx = server->ledger().account(b.address)->history.back().value("tx").toObject();
        // The signed Fee is a string of drops, such as 2000000 for 2 KOX.
        EXPECT_EQ(tx.value("Fee").toString(), QString::number(c.signedFee));
        EXPECT_EQ(tx.contains("DestinationTag"), c.signedTag != 0);
        // An absent tag reads as 0, which the cases use for no tag.
        EXPECT_EQ(static_cast<qint64>(tx.value("DestinationTag").toDouble()), c.signedTag);
        // An absent InvoiceID reads as an empty string, which matches an empty invoice.
        EXPECT_EQ(tx.value("InvoiceID").toString(), c.invoice.toUpper());
    }
}

TEST_F(Send, AnUnusuallyHighNetworkFeeIsPaidOnlyWhenTyped)
{
    // A ledger close that asks for 2 KOX a transaction.
    QString const close = R"({"type": "ledgerClosed", "ledger_index": 5000, "ledger_hash": "ABCDEF", "fee_base": 10,
                              "fee_ref": 2000000, "reserve_base": 20000000, "txn_count": 0})";
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "onTextMessageReceived", Qt::DirectConnection, Q_ARG(QString, close)));
    fill(b.address, "1");
    ModalScript refused({ModalScript::press(QMessageBox::Ok)});
    // Without a typed fee the payment is refused with a warning, and no confirmation is asked.
    child<QPushButton>(*window, "sendButton")->click();
    ASSERT_EQ(refused.seen().size(), 1u);
    EXPECT_EQ(refused.seen()[0].title, "Payment");
    EXPECT_EQ(refused.seen()[0].text, "The network's reference fee is unusually high: type the fee you agree to pay.");
    EXPECT_EQ(refused.seen()[0].icon, QMessageBox::Warning);

    // Typing the fee lets the payment reach the confirmation, where No ends it without sending.
    fill(b.address, "1", "2");
    ModalScript asked({ModalScript::press(QMessageBox::No)});
    child<QPushButton>(*window, "sendButton")->click();
    ASSERT_EQ(asked.seen().size(), 1u);
    EXPECT_EQ(asked.seen()[0].title, "Confirmation");
}

// What a newcomer meets in the form, kept as it is: a digit typed past the tag's top and a
// seventh decimal are not taken; a tag pasted past the top, or with a space or any other character
// among its digits, is not taken either, so an empty field stays empty; and a tag of 0, like an
// empty field, signs no tag at all.
TEST_F(Send, TheFieldsTakeNoTagPastTheTopNorASeventhDecimalAndATagOfZeroIsNoTag)
{
    // Opens Preview, copies its JSON and rejects it, so nothing is submitted.
    auto const previewedJson = [&] {
        QString json;
        ModalScript script({[&](QWidget* dialog) {
            json = dialog->findChild<QTextBrowser*>("txBrowser")->toPlainText();
            static_cast<QDialog*>(dialog)->reject();
        }});
        child<QPushButton>(*window, "previewButton")->click();
        EXPECT_EQ(script.seen().size(), 1u);
        return json;
    };
    fill(b.address, "1");
    // 21474836479 would pass the top at its last digit, so 2147483647 stays.
    type("destinationTag", "21474836479");
    EXPECT_EQ(field("destinationTag"), "2147483647");
    // The seventh decimal, 7, is refused, leaving six.
    type("amountToSend", "1.1234567");
    EXPECT_EQ(field("amountToSend"), "1.123456");
    type("sendTransactionFeeValue", "0.0000123");
    EXPECT_EQ(field("sendTransactionFeeValue"), "0.000012");
    // The amount here, 1.123456 KOX, stays in its field for every case that follows.
    EXPECT_TRUE(previewedJson().contains("\"DestinationTag\" : 2147483647"));

    struct Case {
        char const* name;
        std::function<void(QLineEdit*)> enter;
        QString shown;
    };
    auto const pasted = [](QString const& text) {
        return [text](QLineEdit* edit) {
            QGuiApplication::clipboard()->setText(text);
            // A paste the validator refuses leaves the cleared field empty.
            edit->paste();
        };
    };
    Case const cases[] = {
        {"pasted past the top", pasted("99999999999"), ""},
        {"pasted with a space inside", pasted("12 34"), ""},
        {"pasted with a space before", pasted(" 42"), ""},
        {"pasted with a space after", pasted("42 "), ""},
        {"pasted with a line break after", pasted("42\n"), ""},
        {"pasted with a group separator", pasted("1,234"), ""},
        {"pasted with a letter", pasted("42a"), ""},
        {"pasted with a hash", pasted("#42"), ""},
        {"zero", [](QLineEdit* edit) { edit->setText("0"); }, "0"},
        {"empty", [](QLineEdit*) {}, ""},
    };
    for (Case const& c : cases) {
        auto* tag = child<QLineEdit>(*window, "destinationTag");
        tag->clear();
        c.enter(tag);
        EXPECT_EQ(tag->text(), c.shown) << c.name;
        QString const json = previewedJson();
        // 1.123456 KOX is signed as 1123456 drops.
        EXPECT_TRUE(json.contains("\"Amount\" : \"1123456\"")) << c.name << ": " << json.toStdString();
        // A zero tag is shown but signs no DestinationTag, as an empty field does.
        EXPECT_FALSE(json.contains("DestinationTag")) << c.name << ": " << json.toStdString();
    }
    // Previews never submit, so a's sequence is still 1.
    EXPECT_EQ(server->ledger().account(a.address)->sequence, 1u);

    // Where a full stop groups the digits, a grouped number is not taken either.
    restartIn(QLocale(QLocale::German, QLocale::Germany));
    for (QString const text : {"1.234", "12 34"}) {
        auto* tag = child<QLineEdit>(*window, "destinationTag");
        pasted(text)(tag);
        // In German the full stop groups digits, so 1.234 is refused as a grouped number.
        EXPECT_EQ(tag->text(), "") << text.toStdString();
    }
}

TEST_F(Send, PreviewShowsTheSignedJsonAndHexAndSubmitsWhenAccepted)
{
    // Invoice ID of 64 lower-case hex digits, which the preview shows upper case.
    fill(b.address, "3", "0.000012", "77", QString(64, 'a'));
    QString json;
    QString hex;
    ModalScript script({[&](QWidget* dialog) {
                            auto* browser = dialog->findChild<QTextBrowser*>("txBrowser");
                            json = browser->toPlainText();
                            // switchFormat turns the same browser from JSON to hex.
                            dialog->findChild<QPushButton*>("switchFormat")->click();
                            hex = browser->toPlainText();
                            // Accepting the preview submits the transaction, and the Ok press
                            // answers the applied box.
                            static_cast<QDialog*>(dialog)->accept();
                        },
                        ModalScript::press(QMessageBox::Ok)});
    child<QPushButton>(*window, "previewButton")->click();
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(script.seen()[0].className, "TransactionPreview");
    EXPECT_TRUE(json.contains("\"hash\" : \"")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"DestinationTag\" : 77")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"InvoiceID\" : \"" + QString(64, 'A') + "\"")) << json.toStdString();
    EXPECT_TRUE(QRegularExpression("^12000022[0-9A-F]+$").match(hex).hasMatch()) << hex.toStdString();
    ASSERT_TRUE(waitUntil([&] { return script.seen().size() == 2; }));
    EXPECT_EQ(script.seen()[1].title, "Transaction applied");
    // After the send the fee field keeps its value while the tag is cleared.
    EXPECT_EQ(field("sendTransactionFeeValue"), "0.000012");
    EXPECT_EQ(field("destinationTag"), "");
    // 50 KOX plus 3 KOX make 53,000,000 drops.
    ASSERT_TRUE(waitUntil([&] { return server->ledger().account(b.address)->balance == 53000000; }));
}

TEST_F(Send, FromAnEncryptedStoreThePassPhraseUnlocksTheKeyForOnePaymentOnly)
{
    {
        // The new pass phrase and its confirmation, then Ok on the result.
        ModalScript encrypting({ModalScript::passPhrase("pass phrase"), ModalScript::passPhrase("pass phrase"),
                                ModalScript::press(QMessageBox::Ok)});
        child<QAction>(*window, "actionEncrypt_wallet")->trigger();
        ASSERT_EQ(encrypting.seen().size(), 3u);
        ASSERT_EQ(encrypting.seen()[2].icon, QMessageBox::Information) << encrypting.seen()[2].text.toStdString();
    }
    ASSERT_FALSE(window->keyStore().records()[0].encryptedSecretKey.empty());
    // Encrypting leaves the plain key zeroed, so each payment needs the pass phrase.
    ASSERT_TRUE(mainKeyIsZero());

    // Cancel at the pass phrase ends the payment quietly.
    fill(b.address, "1.5");
    {
        // Rejecting the pass phrase dialog is the cancel.
        ModalScript cancelled({ModalScript::reject()});
        child<QPushButton>(*window, "sendButton")->click();
        ASSERT_EQ(cancelled.seen().size(), 1u);
        EXPECT_EQ(cancelled.seen()[0].className, "EnterPassword");
        EXPECT_EQ(field("receiverAddressEdit"), b.address);
        EXPECT_EQ(field("amountToSend"), "1.5");
        EXPECT_TRUE(child<QPushButton>(*window, "sendButton")->isEnabled());
        // A cancel leaves the key zeroed, the form as filled and no submit sent.
        EXPECT_TRUE(mainKeyIsZero());
        EXPECT_FALSE(submitPending());
        EXPECT_EQ(server->requestsReceived("submit"), 0);
    }

    // A wrong pass phrase asks again; the right one signs, and the key is zero again before
    // the user is even asked to agree.
    bool wipedWhenAsked = false;
    ModalScript script({ModalScript::passPhrase("wrong"), ModalScript::passPhrase("pass phrase"),
                        [&](QWidget* box) {
                            // Read while the confirmation is open, to show that the key is wiped
                            // before the user agrees.
                            wipedWhenAsked = mainKeyIsZero();
                            ModalScript::press(QMessageBox::Yes)(box);
                        },
                        ModalScript::press(QMessageBox::Ok)});
    child<QPushButton>(*window, "sendButton")->click();
    ASSERT_GE(script.seen().size(), 3u);
    EXPECT_EQ(script.seen()[0].className, "EnterPassword");
    EXPECT_EQ(script.seen()[1].className, "EnterPassword");
    EXPECT_EQ(script.seen()[2].title, "Confirmation");
    EXPECT_TRUE(wipedWhenAsked);
    EXPECT_TRUE(mainKeyIsZero());
    EXPECT_EQ(field("amountToSend"), "");
    ASSERT_TRUE(waitUntil([&] { return script.seen().size() == 4; }));
    EXPECT_EQ(script.seen()[3].title, "Transaction applied");

    auto* table = child<QTableWidget>(*window, "txView");
    // The same figures as an unencrypted payment: 1,000 KOX minus 1.5 KOX and 0.000010 KOX is
    // 998.499990 KOX.
    ASSERT_TRUE(waitUntil([&] { return table->rowCount() == 1 && statusTexts(*window).value(0) == "Balance: 998.499990 KOX"; }));
    EXPECT_EQ(table->item(0, 3)->text(), "-1.500000 KOX");
    EXPECT_EQ(server->requestsReceived("submit"), 1);
    EXPECT_EQ(server->ledger().account(b.address)->balance, 51500000);
    EXPECT_EQ(server->ledger().account(a.address)->sequence, 2u);
    EXPECT_TRUE(mainKeyIsZero());

    // Preview asks for it as Send does, before the preview shows; a wrong one asks again.
    ASSERT_TRUE(waitUntil([&] { return child<QPushButton>(*window, "previewButton")->isEnabled(); }));
    fill(b.address, "2");
    // The third dialog is the preview itself; rejecting it submits nothing, so the submit count
    // stays at 1.
    ModalScript previewing({ModalScript::passPhrase("wrong"), ModalScript::passPhrase("pass phrase"), ModalScript::reject()});
    child<QPushButton>(*window, "previewButton")->click();
    ASSERT_EQ(previewing.seen().size(), 3u);
    EXPECT_EQ(previewing.seen()[0].className, "EnterPassword");
    EXPECT_EQ(previewing.seen()[1].className, "EnterPassword");
    EXPECT_EQ(previewing.seen()[2].className, "TransactionPreview");
    EXPECT_TRUE(mainKeyIsZero());
    EXPECT_EQ(server->requestsReceived("submit"), 1);
}

TEST_F(Send, AKeyImportedIntoAnEncryptedStoreAfterAPaymentAsksNoPassPhraseAndPaysFromItsAccount)
{
    // The window goes first so the restart reads the encrypted store written next.
    window.reset();
    writeStore(encryptedStore({a}, 0, "pw"));
    restartIn(QLocale::c());
    auto const pay = [&](QString const& receiver, QString const& amount) {
        ASSERT_TRUE(waitUntil([&] { return child<QPushButton>(*window, "sendButton")->isEnabled(); }));
        fill(receiver, amount);
        // The pass phrase, the confirmation and the applied box, in that order.
        ModalScript script({ModalScript::passPhrase("pw"), ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok)});
        child<QPushButton>(*window, "sendButton")->click();
        ASSERT_TRUE(waitUntil([&] { return script.seen().size() == 3; }));
        EXPECT_EQ(script.seen()[0].className, "EnterPassword");
        EXPECT_EQ(script.seen()[2].title, "Transaction applied");
        // After each payment the main key is zeroed again.
        EXPECT_EQ(window->keyStore().mainRecord().secretKey, zeroSecretKey());
    };
    pay(b.address, "1.5");
    ASSERT_TRUE(waitUntil([&] { return server->ledger().account(b.address)->balance == 51500000; }));

    // The payment's pass phrase opened the master key: the import is sealed without another.
    {
        // Two modals only, the key input and the result: no pass phrase dialog is opened.
        ModalScript importing({ModalScript::enterText("keyInput", b.wif), ModalScript::press(QMessageBox::Ok)});
        child<QAction>(*window, "actionImport_key")->trigger();
        ASSERT_EQ(importing.seen().size(), 2u);
        EXPECT_EQ(importing.seen()[1].title, "Import");
    }
    ModalScript switching({[](QWidget* dialog) {
        auto* list = dialog->findChild<QListView*>("accountsList");
        // Row 1 is the imported account b, after a in row 0.
        list->setCurrentIndex(list->model()->index(1, 0));
        static_cast<QDialog*>(dialog)->accept();
    }});
    child<QAction>(*window, "actionSwitch_account")->trigger();
    ASSERT_EQ(window->keyStore().mainAccount(), 1u);
    // b's 51,500,000 drops read as 51.500000 KOX.
    ASSERT_TRUE(waitUntil([&] { return statusTexts(*window).value(0) == "Balance: 51.500000 KOX"; }));

    // The key sealed in this session opens under the pass phrase and signs.
    pay(a.address, "2");
    // 51,500,000 drops minus 2,000,000 sent and the 10 drop fee leave 49,499,990.
    ASSERT_TRUE(waitUntil([&] { return server->ledger().account(b.address)->balance == 49499990; }));
    EXPECT_EQ(server->requestsReceived("submit"), 2);
}

namespace {

// The drops of the amount member of a signed blob's transaction; -1 when the blob does not read.
qint64 signedDrops(QString const& hex, char const* member)
{
    // A hex string that does not decode gives no blob.
    std::optional<ondine::Blob> const blob = ondine::hexToBlob(hex.toStdString());
    if (!blob)
        return -1;
    try {
        // Parsing a malformed blob can throw, and the catch turns that into -1.
        ondine::STTx const tx(ondine::SerialIter(blob->data(), blob->size()));
        ondine::STAmount const amount = tx.getAmount(std::string(member) == "Fee" ? ondine::fdFee : ondine::fdAmount);
        // Only a native amount gives drops: the mantissa, with its sign applied; any other amount
        // gives -1.
        return amount.native() ? static_cast<qint64>(amount.mantissa()) * (amount.negative() ? -1 : 1) : -1;
    } catch (std::exception const&) {
        return -1;
    }
}

} // namespace

TEST_F(Send, WhatIsSignedIsTheNumberShownOrNothingInEveryLocale)
{
    QChar const arabicPoint(0x066B);
    QString const arabicFive(QChar(0x0665));
    struct Locale {
        char const* name;
        QLocale locale;
    };
    Locale const locales[] = {
        {"C", QLocale::c()},
        {"English", QLocale(QLocale::English, QLocale::UnitedStates)},
        {"German", QLocale(QLocale::German, QLocale::Germany)},
        {"Arabic", QLocale(QLocale::Arabic, QLocale::Egypt)},
    };
    struct Case {
        QString text;
        // The one locale whose ASCII digits and decimal separator make it exactly this number.
        QStringList signedIn;
        qint64 drops;
    };
    // Each case lists the locales where it reads as a number, and drops is what it signs there.
    Case const cases[] = {
        {"+5", {}, 0},
        {"1" + arabicFive, {}, 0},
        {QString(QChar(0x0660)) + arabicPoint + arabicFive, {}, 0},
        {"12,5", {"German"}, 12500000},
        {"12.5", {"C", "English"}, 12500000},
        {"1" + QString(arabicPoint) + "5", {"Arabic"}, 1500000},
        {"1.2.3", {}, 0},
        {" 5", {}, 0},
        {"5 ", {}, 0},
        {"1e3", {}, 0},
    };
    struct Field {
        char const* name;
        char const* label;
        char const* jsonMember;
    };
    Field const fields[] = {
        {"amountToSend", "Amount to send", "Amount"},
        {"sendTransactionFeeValue", "Transaction fee", "Fee"},
    };
    // Every locale, case, field, and Send or Preview combination runs on one window per locale.
    for (Locale const& locale : locales) {
        restartIn(locale.locale);
        // The locale's own decimal point, in quotes, which a refusal names.
        QString const separator = "\"" + QString(locale.locale.decimalPoint()) + "\"";
        for (Case const& c : cases) {
            bool const signs = c.signedIn.contains(locale.name);
            for (Field const& f : fields) {
                for (bool const confirm : {true, false}) {
                    SCOPED_TRACE(std::string(locale.name) + ", " + f.name + " \"" + c.text.toStdString() + "\", " +
                                 (confirm ? "Send" : "Preview"));
                    // The amount is set to 1 first, so when the fee is the field under test the
                    // amount still reads.
                    fill(b.address, "1");
                    type(f.name, c.text);
                    // Every keystroke stays: no mark is dropped to make another number.
                    ASSERT_EQ(field(f.name), c.text);
                    std::optional<QString> json;
                    QString hex;
                    // A preview gives up its JSON and hex and is rejected; a confirmation is
                    // answered No; anything else, a warning included, is rejected.
                    ModalScript script({[&](QWidget* modal) {
                        if (auto* browser = modal->findChild<QTextBrowser*>("txBrowser")) {
                            json = browser->toPlainText();
                            modal->findChild<QPushButton*>("switchFormat")->click();
                            hex = browser->toPlainText();
                        }
                        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->button(QMessageBox::No))
                            ModalScript::press(QMessageBox::No)(modal);
                        else
                            ModalScript::reject()(modal);
                    }});
                    child<QPushButton>(*window, confirm ? "sendButton" : "previewButton")->click();
                    ASSERT_EQ(script.seen().size(), 1u);
                    SeenModal const& seen = script.seen()[0];
                    if (!signs) {
                        EXPECT_EQ(seen.title, "Payment");
                        EXPECT_EQ(seen.icon, QMessageBox::Warning);
                        EXPECT_TRUE(seen.text.startsWith(QString(f.label) + ": \"" + c.text + "\" is not an amount."))
                            << seen.text.toStdString();
                        EXPECT_TRUE(seen.text.contains(separator)) << seen.text.toStdString();
                    } else if (confirm) {
                        // Only a fee under test changes the fee line: 12500000 drops show as
                        // 12.500000 KOX.
                        QString const fee = std::string(f.jsonMember) == "Fee"
                                                ? QString::number(c.drops / 1e6, 'f', 6) + " KOX"
                                                : "0.000010 KOX (the network's fee)";
                        EXPECT_EQ(seen.title, "Confirmation");
                        EXPECT_EQ(seen.text, "I'm about to send " + field("amountToSend") + " KOX to " + b.address +
                                                 ". Do you agree?\n\nFee: " + fee);
                    } else {
                        ASSERT_TRUE(json.has_value()) << seen.className.toStdString();
                        EXPECT_TRUE(json->contains(QString("\"%1\" : \"%2\"").arg(f.jsonMember).arg(c.drops)))
                            << json->toStdString();
                        // The blob that would be sent carries the same number.
                        EXPECT_EQ(signedDrops(hex, f.jsonMember), c.drops) << hex.toStdString();
                    }
                    // The field still holds the text as typed after either outcome.
                    EXPECT_EQ(field(f.name), c.text);
                }
            }
        }
    }
    // Every confirmation got No and every preview was rejected, so nothing reached the ledger.
    EXPECT_FALSE(submitPending());
    EXPECT_EQ(server->requestsReceived("submit"), 0);
}

TEST_F(Send, ATypedFeeThatDoesNotReadIsRefusedNotReplacedByTheNetworksFee)
{
    struct Case {
        char const* fee;
        char const* shownFee;  // in the preview's JSON, or nothing when refused
    };
    // The reference fee is 10 drops.
    Case const cases[] = {
        {"+1.5", nullptr},
        {"1,5", nullptr},
        {"0.0000001", nullptr},
        {"", "10"},
        {"0", "10"},
        {"0.000012", "12"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fee);
        fill(b.address, "1", c.fee);
        std::optional<QString> json;
        ModalScript script({[&](QWidget* modal) {
            if (auto* browser = modal->findChild<QTextBrowser*>("txBrowser"))
                json = browser->toPlainText();
            ModalScript::reject()(modal);
        }});
        child<QPushButton>(*window, "previewButton")->click();
        ASSERT_EQ(script.seen().size(), 1u);
        if (c.shownFee == nullptr) {
            EXPECT_EQ(script.seen()[0].title, "Payment");
            EXPECT_TRUE(script.seen()[0].text.startsWith(QString("Transaction fee: \"") + c.fee + "\""))
                << script.seen()[0].text.toStdString();
            // A refused fee opens no preview.
            EXPECT_FALSE(json.has_value());
        } else {
            ASSERT_TRUE(json.has_value());
            EXPECT_TRUE(json->contains(QString("\"Fee\" : \"%1\"").arg(c.shownFee))) << json->toStdString();
        }
    }
    EXPECT_EQ(server->requestsReceived("submit"), 0);
}
