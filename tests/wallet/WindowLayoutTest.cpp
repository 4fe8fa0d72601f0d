/*
 * Checks that a shown WalletMain window and the SwitchAccount dialog fit their texts. The network
 * status shows whole even with the longest refusal text. Ledger-info labels keep their horizontal
 * place as a ScriptedServer sends closes of very different widths. The busy indicator opens
 * centred over the window. Each account address shows without sideways scrolling. Every test runs
 * the Qt event loop through waitUntil and runEventsFor before reading geometry, so layouts have
 * settled. expectWholeTextShown is the shared measure.
 */
#include "ScriptedServer.h"
#include "TestServers.h"
#include "WalletFixture.h"
#include "WindowProbe.h"
#include "support/qt/EventWait.h"

#include "wallet/BusyIndicator.h"
#include "wallet/SwitchAccount.h"
#include "wallet/WalletMain.h"

#include <QApplication>
#include <QJsonArray>
#include <QListView>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using namespace kox::test;

namespace {

// The fixture adds nothing to OneAccountWalletTest; it only gives these tests their suite name.
class WindowLayout : public OneAccountWalletTest {};

// The label's whole text shows within it, wrapped where it wraps, and the label within the
// window.
void expectWholeTextShown(QWidget const& window, QLabel const& label)
{
    // The text is measured with the label's own font against its contents rect, which excludes
    // margins and frame.
    QRect const room = label.contentsRect();
    // The measuring box is the label's width and 100000 pixels high, so height never limits it:
    // with word wrap on, lines break at that width and the height grows, while without wrap the
    // width shows how far the single line runs past the label.
    QRect const needed = label.fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000),
                                                          label.wordWrap() ? Qt::TextWordWrap : 0, label.text());
    EXPECT_LE(needed.width(), room.width()) << label.text().toStdString();
    EXPECT_LE(needed.height(), room.height()) << label.text().toStdString();
    // The label's rect in window coordinates, from its top-left mapped through its parents, so a
    // label that holds its text but sits partly past the window's edge still fails.
    QRect const inWindow(label.mapTo(&window, QPoint(0, 0)), label.size());
    EXPECT_TRUE(window.rect().contains(inWindow)) << label.text().toStdString();
}

// Builds a ledger-close stream message; the one fee value fills both fee_base and fee_ref.
QJsonObject ledgerClosed(qint64 index, QString const& hash, qint64 time, int transactions, qint64 fee, qint64 reserve)
{
    return {{"type", "ledgerClosed"}, {"ledger_index", index},  {"ledger_hash", hash},   {"ledger_time", time},
            {"txn_count", transactions}, {"fee_base", fee}, {"fee_ref", fee}, {"reserve_base", reserve}};
}

} // namespace

TEST_F(WindowLayout, TheNetworkStatusShowsWholeHoweverLongItIs)
{
    WalletMain window;
    window.show();
    // If several direct labels start with the network-status prefix, the last one found is kept.
    QLabel* status = nullptr;
    for (QLabel* label : child<QStatusBar>(window, "statusBar")->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->text().startsWith("Network status: "))
            status = label;
    ASSERT_NE(status, nullptr);
    expectWholeTextShown(window, *status);
    // Before any connection attempt has ended, the tool tip carries the initial status text in
    // full.
    EXPECT_EQ(status->toolTip(), "Network status: Initialization is in progress");

    // Nothing listens where the wallet connects: the longest of the texts the policy gives.
    QString const refused = "Network status: The connection was refused by the peer. Please try again later. ";
    // The wait ends only once the exact refusal text, trailing space included, is shown.
    ASSERT_TRUE(waitUntil([&] { return status->text() == refused; }));
    // The label's text changed in the same event that is now measured, so further events run to
    // let the status bar lay out again.
    runEventsFor(100);
    expectWholeTextShown(window, *status);
    EXPECT_EQ(status->toolTip(), refused);
    // The other status fields must still fit after the long text has taken its room.
    for (QLabel* label : child<QStatusBar>(window, "statusBar")->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        expectWholeTextShown(window, *label);
}

TEST_F(WindowLayout, LedgerInfoValuesKeepTheirPlaceFromOneCloseToTheNext)
{
    ScriptedServer server;
    // Called before WalletMain is built, so the window's connection goes to the scripted server.
    useServer(server.url());
    WalletMain window;
    window.show();
    // Wide enough for every value, as a person may make it: the room left over moved them.
    window.resize(1100, 400);
    // sendToAll reaches only open connections, so the test waits until the wallet's is open.
    ASSERT_TRUE(waitUntil([&] { return server.connections() == 1; }));
    auto* tabs = child<QTabWidget>(window, "tabWidget");
    char const* const values[] = {"latestLedgerNum", "latestLedgerHash", "closeTime",       "transactionsCount",
                                  "baseFeeValue",    "feeRefValue",      "baseReserveValue"};

    // Narrow digits and wide letters, few figures and many.
    QJsonObject const closes[] = {
        ledgerClosed(7, QString(64, '1'), 0, 0, 10, 20000000),
        ledgerClosed(123456789, QString(64, 'D'), 700000000, 12345, 1000000000, 200000000000),
        ledgerClosed(80, QString("0123456789ABCDEF").repeated(4), 86400, 3, 12, 5000000),
    };
    // The x of each value label at the first close; emplace keeps the first entry, so later closes
    // compare against it. If latestLedgerNum starts at x=312 with index 7, it must still be at 312
    // with index 123456789.
    std::map<QString, int> firstPlace;
    for (QJsonObject const& close : closes) {
        QString const hash = close.value("ledger_hash").toString();
        server.sendToAll(close);
        // The hash label changing to this close's hash is taken as the sign that the message was
        // applied.
        ASSERT_TRUE(waitUntil([&] { return child<QLabel>(window, "latestLedgerHash")->text() == hash; }));
        // Index 2 is made current and 50 ms of events run before each round of reads, so the
        // labels are measured as laid out on that tab.
        tabs->setCurrentIndex(2);
        runEventsFor(50);
        for (char const* name : values) {
            auto* label = child<QLabel>(window, name);
            int const left = label->mapTo(&window, QPoint(0, 0)).x();
            auto const [place, first] = firstPlace.emplace(name, left);
            EXPECT_EQ(left, place->second) << name << " " << label->text().toStdString();
            expectWholeTextShown(window, *label);
        }
    }
    // At the window's own size sixty-four digits may not fit: they show whole on hover.
    EXPECT_EQ(child<QLabel>(window, "latestLedgerHash")->toolTip(), closes[2].value("ledger_hash").toString());
}

TEST_F(WindowLayout, TheBusyIndicatorOpensCentredOverTheWindow)
{
    WalletMain window;
    // A fixed size and place make the centre known: 750 by 360 at (180, 140) puts it near (555,
    // 320), before any frame.
    window.resize(750, 360);
    window.move(180, 140);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));

    // The indicator is looked at from the event loop it runs; the work waits until then.
    std::atomic<bool> seen{false};
    QRect indicator;
    QTimer look;
    // Every 10 ms the timer looks for a visible top-level widget named busyIndicator and records
    // its frame geometry.
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "busyIndicator" && top->isVisible()) {
                indicator = top->frameGeometry();
                seen = true;
            }
    });
    look.start(10);
    runWhileBusy(&window, "Checking your pass phrase...", [&] {
        // The work waits at most 1000 rounds of 10 ms, ten seconds, and returns as soon as the
        // indicator was seen, which ends the busy state.
        for (int wait = 0; wait < 1000 && !seen; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    look.stop();
    ASSERT_TRUE(seen);
    QPoint const centre = window.frameGeometry().center();
    // A window frame the platform adds once a window shows may move the centre by its width.
    EXPECT_LE((indicator.center() - centre).manhattanLength(), 6) << indicator.x() << "," << indicator.y();
    // Besides being centred, the indicator must lie wholly within the window's frame.
    EXPECT_TRUE(window.frameGeometry().contains(indicator));
}

TEST(SwitchAccountList, ShowsEveryAddressWholeWithoutScrollingSideways)
{
    struct Case {
        char const* name;
        int accounts;
    };
    // Few enough to fit the list's height, and enough to need a scroll bar down it.
    for (Case const& c : {Case{"three", 3}, Case{"twenty", 20}}) {
        QJsonArray addresses;
        for (int scalar = 1; scalar <= c.accounts; ++scalar)
            addresses.append(testKey(scalar).address);
        // The dialog is made with no parent, so it shows as a window of its own.
        SwitchAccount dialog(nullptr, addresses, 0);
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return dialog.isVisible(); }));
        runEventsFor(50);
        auto* list = child<QListView>(dialog, "accountsList");
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << c.name;
        // A maximum of 0 means no sideways range at all, even when the bar is hidden.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << c.name;
        for (int row = 0; row < c.accounts; ++row) {
            QString const text = addresses.at(row).toString();
            // Each address's advance width in the list's font fits the viewport, so no address is
            // cut.
            EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(text)) << c.name << " " << row;
        }
        // The vertical scroll bar shows only for the twenty-account case.
        EXPECT_EQ(list->verticalScrollBar()->isVisible(), c.accounts == 20) << c.name;
    }
}
