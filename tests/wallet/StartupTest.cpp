/*
 * Checks the wallet window as it stands right after construction, with one plain key in the store
 * and no server reachable. It covers the offline display and enabled states, the menu layout, the
 * locale-dependent amount tooltip, exit, and the dialogs of the About and copy-address actions. It
 * also checks that a grab of the window draws something. The fixture writes the store in SetUp,
 * and each test then builds its own WalletMain. ModalScript objects catch the dialogs a window
 * opens, answer them as scripted and record each one seen.
 */
#include "ModalScript.h"
#include "WalletFixture.h"
#include "WindowProbe.h"

#include "wallet/WalletMain.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

using namespace kox::test;

namespace {

// key is initialised at construction, before SetUp runs, so the store written there already holds
// it.
class Startup : public WalletTest {
protected:
    void SetUp() override
    {
        WalletTest::SetUp();
        // Written before any WalletMain is built in the tests below.
        writeStore(plainStore({key}, 0));
    }

    TestKey const key = testKey(1);
};

} // namespace

TEST_F(Startup, OfflineDisplayStateRightAfterStart)
{
    // Built before the window, so any box the constructor opened would be recorded; an empty list
    // shows startup opens none.
    ModalScript script;
    WalletMain window;
    EXPECT_TRUE(script.seen().empty());

    // While no server has answered, the title adds ", offline" after the address.
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + key.address + ", offline]");
    // Before any server reply, the balance reads zero and the ledger -1.
    EXPECT_EQ(statusTexts(window),
              QStringList({"Balance: 0.000000 KOX", "Current ledger: -1", "Network status: Initialization is in progress"}));

    auto* tabs = child<QTabWidget>(window, "tabWidget");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(tabs->isTabEnabled(0));
    // Offline, only the first tab can be used.
    EXPECT_FALSE(tabs->isTabEnabled(1));
    EXPECT_FALSE(tabs->isTabEnabled(2));
    // The disabled tab disables all it holds; the buttons themselves tell whether they were
    // switched off one by one.
    QWidget const* sendTab = child<QWidget>(window, "sendTab");
    EXPECT_FALSE(child<QPushButton>(window, "sendButton")->isEnabledTo(sendTab));
    EXPECT_FALSE(child<QPushButton>(window, "previewButton")->isEnabledTo(sendTab));
    // Clear stays usable offline; only preview and send are switched off one by one.
    EXPECT_TRUE(child<QPushButton>(window, "clearButton")->isEnabledTo(sendTab));
    EXPECT_EQ(child<QLineEdit>(window, "sendTransactionFeeValue")->placeholderText(), "0.000001");

    struct LedgerValue {
        char const* label;
        char const* text;
    };
    // These are the values each ledger label shows before any server message. Both fees read
    // 0.000001 KOX.
    LedgerValue const ledger[] = {
        {"latestLedgerNum", "-1"},          {"latestLedgerHash", ""},
        {"closeTime", "01/01/2000 00:00:00"}, {"transactionsCount", "0"},
        {"baseFeeValue", "0.000001 KOX"},   {"feeRefValue", "0.000001 KOX"},
        {"baseReserveValue", "0.000010 KOX"},
    };
    // The label name is streamed so a failure says which label differs.
    for (LedgerValue const& value : ledger)
        EXPECT_EQ(child<QLabel>(window, value.label)->text(), value.text) << value.label;

    // Encryption is offered because the store was written plain.
    EXPECT_TRUE(child<QAction>(window, "actionEncrypt_wallet")->isEnabled());
}

TEST_F(Startup, MenusHoldTheirActionsInOrder)
{
    WalletMain window;
    // A separator becomes "|". A submenu is named by its menu's object name and a plain action by
    // its own, each followed by its text, so both identity and caption are checked.
    auto names = [](QList<QAction*> const& actions) {
        QStringList list;
        for (QAction const* action : actions)
            list << (action->isSeparator() ? QString("|")
                     : action->menu()     ? action->menu()->objectName() + " " + action->text()
                                          : action->objectName() + " " + action->text());
        return list;
    };
    EXPECT_EQ(names(child<QMenuBar>(window, "menuBar")->actions()),
              QStringList({"menuFile Actions", "menuSettings Settings", "menuHelp Help"}));
    EXPECT_EQ(names(child<QMenu>(window, "menuFile")->actions()),
              QStringList({"menuKey_management Key management", "actionCopy_account_address Copy account address",
                           "actionSwitch_account Switch account", "|", "actionReconnect Reconnect", "actionExit Exit"}));
    EXPECT_EQ(names(child<QMenu>(window, "menuKey_management")->actions()),
              QStringList({"actionExport_key Export current", "actionImport_key Import key",
                           "actionGenerateNew Generate new", "actionEncrypt_wallet Encrypt wallet"}));
    EXPECT_EQ(names(child<QMenu>(window, "menuSettings")->actions()), QStringList({"actionProxy Proxy settings"}));
    EXPECT_EQ(names(child<QMenu>(window, "menuHelp")->actions()), QStringList({"actionAbout About"}));
}

TEST_F(Startup, AmountToolTipNamesTheLocalesDecimalPoint)
{
    struct Case {
        QLocale locale;
        char const* toolTip;
    };
    Case const cases[] = {
        {QLocale::c(), "Use . as decimal point character"},
        {QLocale(QLocale::German, QLocale::Germany), "Use , as decimal point character"},
    };
    // Each pass sets the default locale, runs SetUp again for a fresh store, and only then builds
    // the window.
    for (Case const& c : cases) {
        QLocale::setDefault(c.locale);
        WalletTest::SetUp();
        writeStore(plainStore({key}, 0));
        WalletMain window;
        EXPECT_EQ(child<QLineEdit>(window, "amountToSend")->toolTip(), c.toolTip);
    }
    // Restores the C locale so later tests in the same process see the usual decimal point.
    QLocale::setDefault(QLocale::c());
}

TEST_F(Startup, ExitEndsTheEventLoop)
{
    WalletMain window;
    window.show();
    // A zero-delay single shot fires only once runUntilQuit's loop is running, so the quit from
    // Exit reaches that loop; 0 is the code the loop returns.
    QTimer::singleShot(0, &window, [&] { child<QAction>(window, "actionExit")->trigger(); });
    EXPECT_EQ(runUntilQuit(5000), 0);
}

TEST_F(Startup, AboutOpensTheAboutDialog)
{
    WalletMain window;
    // The dialog is modal, so trigger returns only after the script has accepted it, and seen
    // already holds it.
    ModalScript script({ModalScript::accept()});
    child<QAction>(window, "actionAbout")->trigger();
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(script.seen()[0].className, "AboutDialog");
    EXPECT_EQ(script.seen()[0].title, "About KOXWallet");
}

TEST_F(Startup, CopyAddressPutsTheMainAddressOnTheClipboard)
{
    // The clipboard is seeded with other text, so a copy that did nothing would fail the check.
    QGuiApplication::clipboard()->setText("something else");
    WalletMain window;
    ModalScript script({ModalScript::press(QMessageBox::Ok)});
    child<QAction>(window, "actionCopy_account_address")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), key.address);
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(script.seen()[0].title, "Copy account ID");
    EXPECT_EQ(script.seen()[0].text, "Your address is in clipboard now.");
    EXPECT_EQ(script.seen()[0].icon, QMessageBox::Information);
}

TEST_F(Startup, WindowDrawsSomethingWorthAScreenshot)
{
    WalletMain window;
    window.show();
    QTemporaryDir folder;
    QString const file = folder.filePath("wallet.png");
    // grab renders the shown window to a pixmap, which is saved as PNG and read back below.
    ASSERT_TRUE(window.grab().save(file, "PNG"));

    QImage const shot(file);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 750);
    EXPECT_GE(shot.height(), 360);
    // Text, frames and the table give many colours; a blank grab has one or two.
    QSet<QRgb> colours;
    // Sampling every second pixel each way, a quarter of the image, is enough to count colours.
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 8);
}
