/*
 * Tests the proxy dialog on its own and through the wallet window's proxy command. The dialog
 * tests type into its address, port and type fields by object name and call apply. They then read
 * Qt's application-wide proxy and what a newly built dialog shows, so each check depends on the
 * state the previous apply left. The command tests trigger the window's proxy action with a
 * ModalScript that answers the dialog and any message box in turn, then compare the settings
 * file's Proxy object, the installed proxy and the number of connections a test server has seen.
 * Both fixtures reset the application proxy before and after each test because it is process-wide.
 */
#include "support/qt/EventWait.h"
#include "ModalScript.h"
#include "ScriptedServer.h"
#include "TestServers.h"
#include "WalletFixture.h"
#include "WindowProbe.h"

#include "support/qt/ProxyDouble.h"
#include "tests/support/FileFaults.h"

#include "LedgerServer.h"

#include "wallet/ProxySettings.h"
#include "wallet/WalletMain.h"
#include "wallet/core/SettingsFile.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPushButton>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

using namespace kox::test;

namespace {

// The application proxy is global to the process, so it is cleared on both sides of each test to
// keep one test's apply from reaching the next.
class ProxyDialog : public ::testing::Test {
protected:
    void SetUp() override { QNetworkProxy::setApplicationProxy(QNetworkProxy()); }
    void TearDown() override { QNetworkProxy::setApplicationProxy(QNetworkProxy()); }
};

// The dialog's three inputs as the user sees them: address and port as typed text, and the type as
// the combo box's index rather than its item text.
struct Form {
    QString address;
    QString port;
    int type;
};

// Looks the widgets up by object name; findChild gives null when no child has that name, so these
// names must stay in step with the dialog's form.
Form formOf(ProxySettings const& dialog)
{
    return {dialog.findChild<QLineEdit*>("lineProxyAddress")->text(), dialog.findChild<QLineEdit*>("lineProxyPort")->text(),
            dialog.findChild<QComboBox*>("comboProxyType")->currentIndex()};
}

// Takes a plain QWidget so the same helper serves a ProxySettings built by the test and the dialog
// a ModalScript callback receives.
void fill(QWidget* dialog, Form const& form)
{
    dialog->findChild<QLineEdit*>("lineProxyAddress")->setText(form.address);
    dialog->findChild<QLineEdit*>("lineProxyPort")->setText(form.port);
    dialog->findChild<QComboBox*>("comboProxyType")->setCurrentIndex(form.type);
}

} // namespace

// Checks the fixed texts, the size and the three type entries, whose order the later tests rely
// on: index 0 is no proxy, 1 is SOCKS5 and 2 is HTTP.
TEST_F(ProxyDialog, FormTexts)
{
    ProxySettings dialog;
    EXPECT_EQ(dialog.objectName(), "ProxySettings");
    EXPECT_EQ(dialog.windowTitle(), "Options");
    EXPECT_EQ(dialog.size(), QSize(480, 205));
    EXPECT_EQ(dialog.minimumSize(), QSize(480, 205));
    EXPECT_EQ(dialog.findChild<QLabel*>("label")->text(), "Proxy IP address");
    EXPECT_EQ(dialog.findChild<QLabel*>("label_2")->text(), "Proxy IP port");
    EXPECT_EQ(dialog.findChild<QLabel*>("label_3")->text(), "Proxy type");
    auto* address = dialog.findChild<QLineEdit*>("lineProxyAddress");
    EXPECT_EQ(address->toolTip(), "Put your proxy address here or set it to 0.0.0.0 to reset program proxy.");
    auto* types = dialog.findChild<QComboBox*>("comboProxyType");
    ASSERT_EQ(types->count(), 3);
    EXPECT_EQ(types->itemText(0), "NoProxy");
    EXPECT_EQ(types->itemText(1), "Socks5Proxy");
    EXPECT_EQ(types->itemText(2), "HttpProxy");
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The dialog is not run with exec, so result() is only what the last button click set; Cancel
    // after Ok must turn Accepted into Rejected.
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(ProxyDialog, ApplyInstallsWhatTheFormShowsAndReopeningShowsIt)
{
    // Each case pairs what is typed with the proxy Qt must then hold and with what a dialog opened
    // afterwards shows.
    struct Case {
        char const* what;
        Form form;
        QNetworkProxy::ProxyType type;
        QString host;
        quint16 port;
        Form reopened;
    };
    // What a new dialog shows while no proxy is installed; the two cases that switch the proxy off
    // expect this rather than the values they typed.
    Form const defaults{"0.0.0.0", "9050", 0};
    Case const cases[] = {
        {"SOCKS5 on a loopback port", {"127.0.0.1", "9050", 1}, QNetworkProxy::Socks5Proxy, "127.0.0.1", 9050, {"127.0.0.1", "9050", 1}},
        {"HTTP", {"proxy.example", "3128", 2}, QNetworkProxy::HttpProxy, "proxy.example", 3128, {"proxy.example", "3128", 2}},
        {"address 0.0.0.0 switches it off", {"0.0.0.0", "9050", 1}, QNetworkProxy::NoProxy, "", 0, defaults},
        {"the first type switches it off", {"10.0.0.1", "8080", 0}, QNetworkProxy::NoProxy, "", 0, defaults},
        {"a port that is no number", {"127.0.0.1", "abc", 1}, QNetworkProxy::Socks5Proxy, "127.0.0.1", 0, {"127.0.0.1", "0", 1}},
        {"a port above 65535", {"127.0.0.1", "70000", 2}, QNetworkProxy::HttpProxy, "127.0.0.1", 0, {"127.0.0.1", "0", 2}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ProxySettings dialog;
            fill(&dialog, c.form);
            dialog.apply();
        }
        QNetworkProxy const proxy = QNetworkProxy::applicationProxy();
        EXPECT_EQ(proxy.type(), c.type);
        EXPECT_EQ(proxy.hostName(), c.host);
        EXPECT_EQ(proxy.port(), c.port);
        // The form has no user or password field, so no case may leave credentials in the
        // installed proxy.
        EXPECT_TRUE(proxy.user().isEmpty());
        EXPECT_TRUE(proxy.password().isEmpty());
        // Built after the first dialog is gone, this one can show the typed values only by reading
        // back what apply left installed.
        ProxySettings reopened;
        Form const shown = formOf(reopened);
        EXPECT_EQ(shown.address, c.reopened.address);
        EXPECT_EQ(shown.port, c.reopened.port);
        EXPECT_EQ(shown.type, c.reopened.type);
    }
}

TEST_F(ProxyDialog, TheTypeIsTheEntrysPlaceNotItsText)
{
    // A translated list keeps its order: the first entry is no proxy whatever it reads.
    {
        ProxySettings dialog;
        auto* types = dialog.findChild<QComboBox*>("comboProxyType");
        // Giving entry 1 the text "NoProxy" would switch the proxy off if the type were chosen by
        // text; choosing index 1 must still give SOCKS5.
        types->setItemText(0, "Kein Proxy");
        types->setItemText(1, "NoProxy");
        fill(&dialog, {"127.0.0.1", "9050", 1});
        dialog.apply();
    }
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::Socks5Proxy);
    {
        ProxySettings dialog;
        // Only entry 0 is renamed here; index 0 must still switch the proxy off, though its text
        // no longer says so.
        dialog.findChild<QComboBox*>("comboProxyType")->setItemText(0, "Kein Proxy");
        fill(&dialog, {"127.0.0.1", "9050", 0});
        dialog.apply();
    }
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
}

namespace {

// Runs the real window against a test server and the settings file in the documents folder, with a
// one-account store.
class ProxyCommand : public WalletTest {
protected:
    void SetUp() override
    {
        WalletTest::SetUp();
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
        // plainStore's second argument picks the main account, here key a at index 0.
        writeStore(plainStore({a}, 0));
    }
    void TearDown() override
    {
        // The test's choice of server is undone before the proxy is cleared, so the next test
        // starts with neither.
        useServer(noServer());
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
    }

    // A missing file, invalid JSON or an absent Proxy member all give an empty object here, since
    // Qt turns a null document and an undefined value into empty objects.
    static QJsonObject storedProxy()
    {
        return QJsonDocument::fromJson(fileContent(documentsPath("KOXSettings.json"))).object().value("Proxy").toObject();
    }

    TestKey const a = testKey(1);
};

} // namespace

TEST_F(ProxyCommand, AcceptingSavesAndReconnectsThroughTheNewProxyAndRejectingChangesNothing)
{
    ScriptedServer server;
    useServer(server.url());
    WalletMain window;
    // The three texts are the one account's state request, its history request and the
    // subscription; waiting for them makes sure the first session is complete before the proxy
    // changes.
    ASSERT_TRUE(waitUntil([&] { return server.connections() == 1 && server.texts().size() == 3; }));
    // Kept to compare the file byte for byte after the rejected dialog.
    QByteArray const before = fileContent(documentsPath("KOXSettings.json"));

    // Rejected: nothing is saved, and the connection stays.
    {
        // Typing values before rejecting checks that reject discards them instead of saving or
        // installing what the form holds.
        ModalScript script({[](QWidget* dialog) {
            fill(dialog, {"127.0.0.1", "9050", 1});
            static_cast<QDialog*>(dialog)->reject();
        }});
        child<QAction>(window, "actionProxy")->trigger();
        ASSERT_EQ(script.seen().size(), 1u);
        EXPECT_EQ(script.seen()[0].className, "ProxySettings");
        EXPECT_EQ(script.seen()[0].title, "Options");
    }
    // Events run for half a second so that a reconnect, had one been started, would show in the
    // connection count.
    runEventsFor(500);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(fileContent(documentsPath("KOXSettings.json")), before);
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);

    // Accepted without a change: saved as no proxy, and a new connection is made.
    {
        // The form still shows the defaults, so accepting stores no proxy and still reconnects.
        ModalScript script({ModalScript::accept()});
        child<QAction>(window, "actionProxy")->trigger();
    }
    ASSERT_TRUE(waitUntil([&] { return server.connections() == 2; }));
    // The stored proxyType is QNetworkProxy's enum value, not the combo index: NoProxy is 2,
    // Socks5Proxy 1 and HttpProxy 3, so index 0 is saved as 2.
    EXPECT_EQ(storedProxy(), QJsonObject({{"proxyType", 2}, {"proxyAddress", ""}, {"proxyPort", 0}}));

    // A SOCKS5 proxy: saved, installed, and reconnected (Qt reaches a loopback server without any
    // proxy, so the test server still sees the new connection).
    {
        ModalScript script({[](QWidget* dialog) {
            fill(dialog, {"127.0.0.1", "9050", 1});
            static_cast<QDialog*>(dialog)->accept();
        }});
        child<QAction>(window, "actionProxy")->trigger();
    }
    // Combo index 1 is saved as Socks5Proxy's value 1, with the typed address and port.
    EXPECT_EQ(storedProxy(), QJsonObject({{"proxyType", 1}, {"proxyAddress", "127.0.0.1"}, {"proxyPort", 9050}}));
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::Socks5Proxy);
    ASSERT_TRUE(waitUntil([&] { return server.connections() == 3; }));
}

TEST_F(ProxyCommand, AProxyTheFileDidNotTakeIsToldAndTheWalletGoesOnWithTheStoredOne)
{
    QString const path = documentsPath("KOXSettings.json");
    // FileFaults watches the documents folder as a plain path, since that folder holds the
    // settings file.
    std::string const documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    // Settings that hold no proxy.
    QByteArray const before = "{\n    \"Dummy\": 0\n}\n";
    writeFile(path, before);
    // The calls of a proxy save: its rename puts the new file in place, and the sync after it
    // confirms the folder.
    std::size_t renameIndex = 0;
    std::size_t folderSyncIndex = 0;
    {
        // A proxy save made while FileFaults only records gives the order of the file calls. The
        // loop keeps the last index of each step, so the sync chosen is the last one, and the
        // assertion requires it to come after the rename. These indices hold for the window's save
        // only if it makes the same calls in the same order.
        SettingsFile probe;
        FileFaults watching(documents);
        probe.write(SettingsFile::SaveProxy);
        for (std::size_t i = 0; i < watching.calls().size(); ++i) {
            if (watching.calls()[i].step == FileFaults::Step::Rename)
                renameIndex = i;
            if (watching.calls()[i].step == FileFaults::Step::Sync)
                folderSyncIndex = i;
        }
        ASSERT_GT(folderSyncIndex, renameIndex);
    }
    ScriptedServer server;
    useServer(server.url());
    WalletMain window;
    // Waiting for the first connection gives each case a connected window whose count can then
    // grow by exactly one.
    ASSERT_TRUE(waitUntil([&] { return server.connections() == 1; }));
    struct Case {
        char const* name;
        std::size_t failing;
        QString box;
        QNetworkProxy::ProxyType inUse;
    };
    // When the rename fails, the old file stays, so the wallet installs what the file holds, which
    // is no proxy. When only the folder sync fails, the new file is in place and the typed SOCKS5
    // proxy is in use, with a warning that the write may not survive.
    Case const cases[] = {
        {"the new file does not take the old one's place", renameIndex,
         "Unable to save the proxy in your settings file " + path + ", so the wallet goes on with the proxy the file holds.",
         QNetworkProxy::NoProxy},
        {"the disk does not confirm the folder", folderSyncIndex,
         "Your settings file " + path + " was changed, but the disk did not confirm that it was written: the change may not "
         "survive a power cut.",
         QNetworkProxy::Socks5Proxy},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restores the file and loads its proxy again, so the wallet's settings match
        // the file before the failing save, whatever the previous case left.
        writeFile(path, before);
        settingsFile.read(SettingsFile::LoadProxy);
        int const connections = server.connections();
        FileFaults faults(documents);
        // The call at that index fails with EIO; the other calls go through.
        faults.failCall(c.failing, EIO);
        // The script answers the two modals in the order they open: the proxy dialog, then the
        // warning, which is dismissed with Ok.
        ModalScript script({[](QWidget* dialog) {
                                fill(dialog, {"127.0.0.1", "9050", 1});
                                static_cast<QDialog*>(dialog)->accept();
                            },
                            ModalScript::press(QMessageBox::Ok)});
        child<QAction>(window, "actionProxy")->trigger();
        EXPECT_TRUE(faults.struck());
        ASSERT_EQ(script.seen().size(), 2u);
        EXPECT_EQ(script.seen()[1].title, "Settings");
        EXPECT_EQ(script.seen()[1].text, c.box);
        EXPECT_EQ(script.seen()[1].icon, QMessageBox::Warning);
        EXPECT_EQ(QNetworkProxy::applicationProxy().type(), c.inUse);
        // The connection is made anew all the same, through the proxy in use.
        ASSERT_TRUE(waitUntil([&] { return server.connections() == connections + 1; }));
    }
}

TEST_F(ProxyCommand, AnHttpProxySetInTheSettingsCarriesTheWalletToTheLocalLedgerServer)
{
    // 1234500000 drops is shown as 1234.500000 KOX, at a million drops to the unit.
    auto ledger = std::make_unique<ledger::Ledger>();
    QString failure;
    ASSERT_TRUE(ledger->addAccount(a.address, 1234500000, 4, failure)) << failure.toStdString();
    ledger::LedgerServer server(std::move(ledger), 200);
    ASSERT_TRUE(server.listen(0, failure)) << failure.toStdString();
    // ProxyDouble passes the connections it is asked for on to the ledger server's port.
    ProxyDouble proxy(static_cast<quint16>(server.url().port()));
    useServer(server.url());
    WalletMain window;
    ASSERT_TRUE(waitUntil([&] { return statusTexts(window).value(0) == "Balance: 1234.500000 KOX"; }));
    // The server is on loopback, so Qt connects straight to it and the proxy has seen nothing yet.
    EXPECT_TRUE(proxy.requests().isEmpty());

    // From now on the server is named by a host that is not loopback, so that Qt takes the
    // proxy, which looks nothing up and passes the connection to the local server.
    useServerBehindProxy(QUrl("ws://kox-ledger.example/"));
    {
        ModalScript script({[&proxy](QWidget* dialog) {
            // Index 2 is the HTTP entry; the proxy's own port is typed as text, as a user would
            // type it.
            fill(dialog, {"127.0.0.1", QString::number(proxy.proxy().port()), 2});
            static_cast<QDialog*>(dialog)->accept();
        }});
        child<QAction>(window, "actionProxy")->trigger();
    }
    // HTTP is stored as QNetworkProxy::HttpProxy, whose value is 3.
    EXPECT_EQ(storedProxy(),
              QJsonObject({{"proxyType", 3}, {"proxyAddress", "127.0.0.1"}, {"proxyPort", proxy.proxy().port()}}));
    ASSERT_TRUE(waitUntil([&] { return proxy.passed() == 1 && statusTexts(window).value(0) == "Balance: 1234.500000 KOX"; }));
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + a.address + "]");
    // The wallet's relay asked the proxy, naming the server and nothing of the relay's own.
    ASSERT_EQ(proxy.requests().size(), 1);
    // A ws URL without a port means port 80, which is why the tunnel names port 80.
    EXPECT_EQ(proxy.requests()[0], "CONNECT kox-ledger.example:80 HTTP/1.1\r\nHost: kox-ledger.example:80");
    // The ledgers keep coming through it.
    QString const seen = statusTexts(window).value(2);
    EXPECT_TRUE(waitUntil([&] {
        QString const status = statusTexts(window).value(2);
        return status.startsWith("Network status: ledger ") && status != seen;
    }));
    EXPECT_EQ(proxy.passed(), 1);
}
