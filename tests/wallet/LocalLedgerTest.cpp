/*
 * Runs the wallet window against an in-process ledger server on a local port. Each test builds a
 * Ledger with accounts and history, hands it to a LedgerServer, and points the wallet at that
 * server with useServer. It then waits for the window's status labels, title and transaction table
 * to show what the ledger holds. One test checks a single funded account. The other checks a
 * history too large for one message, which must stay on one connection and show only its newest
 * page.
 */
#include "TestServers.h"
#include "WalletFixture.h"
#include "WindowProbe.h"
#include "support/qt/EventWait.h"

#include "bench/AccountTxReply.h"

#include "Commands.h"
#include "LedgerServer.h"
#include "wallet/WalletMain.h"
#include "wallet/core/TransportWatch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTableWidget>

using namespace kox::test;

namespace {

class LocalLedger : public WalletTest {
protected:
    // Resets the server setting after each test, so that no later test points at a server that has
    // already been closed.
    void TearDown() override { useServer(noServer()); }
    TestKey const a = testKey(1);
};

} // namespace

TEST_F(LocalLedger, TheWalletShowsTheBalanceHistoryAndLedgersOfTheLocalServer)
{
    writeStore(plainStore({a}, 0));
    auto ledger = std::make_unique<ledger::Ledger>();
    QString failure;
    // 1234500000 drops shows as "1234.500000 KOX" below, which means 1,000,000 drops to one KOX.
    ASSERT_TRUE(ledger->addAccount(a.address, 1234500000, 4, failure)) << failure.toStdString();
    QJsonObject const funding{{"Account", testKey(2).address}, {"Amount", "1234500000"}, {"Destination", a.address},
                              {"TransactionType", "Payment"}, {"date", 604303682}, {"hash", "F00D"}};
    // The funding payment is added straight to the account's history, marked validated and
    // successful, so the table has exactly one row to show.
    ledger->account(a.address)->history.push_back(
        {{"meta", QJsonObject{{"TransactionResult", "tesSUCCESS"}}}, {"tx", funding}, {"validated", true}});
    ledger::LedgerServer server(std::move(ledger), 200);
    // Port 0 lets the system choose a free port, and url() then reports the address the wallet
    // should use.
    ASSERT_TRUE(server.listen(0, failure)) << failure.toStdString();
    useServer(server.url());

    WalletMain window;
    ASSERT_TRUE(waitUntil([&] { return statusTexts(window).value(2).startsWith("Network status: ledger "); }));
    EXPECT_EQ(statusTexts(window).value(0), "Balance: 1234.500000 KOX");
    // Once the network status shows a ledger, the title no longer carries ", offline".
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + a.address + "]");
    EXPECT_TRUE(waitUntil([&] {
        // The status names the closed ledger by the first six characters of its hash.
        return statusTexts(window).value(2) == "Network status: ledger " + server.ledger().closedHash().left(6) + " closed";
    }));
    auto* table = child<QTableWidget>(window, "txView");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 2)->text(), "F00D");
    EXPECT_EQ(table->item(0, 3)->text(), "1234.500000 KOX");
    EXPECT_EQ(child<QLabel>(window, "feeRefValue")->text(), "0.000010 KOX");
}

// Years of payments: a history whose whole reply would pass the largest message the wallet takes.
TEST_F(LocalLedger, AnAccountWithALongHistoryStaysOnlineOnOneConnectionAndShowsItsNewestPage)
{
    writeStore(plainStore({a}, 0));
    // The payments' main account is a's, their other account the payer's.
    TestKey const payer = testKey(2);
    // These asserts make sure bench::accountPayment's transactions run from payer to a, because
    // the ledger applies them between exactly these two accounts.
    ASSERT_EQ(payer.address, bench::otherAccountAddress());
    ASSERT_EQ(a.address, bench::mainAccountAddress());
    auto ledger = std::make_unique<ledger::Ledger>();
    QString failure;
    ASSERT_TRUE(ledger->addAccount(a.address, 1234500000, 4, failure)) << failure.toStdString();
    ASSERT_TRUE(ledger->addAccount(payer.address, 100000000000000, 1, failure)) << failure.toStdString();
    int const payments = 9500;
    // Each payment is applied with a fee of 10, and a ledger is closed after every hundred
    // payments: 9500 payments close 95 ledgers.
    for (int n = 0; n < payments; ++n) {
        QJsonObject const tx = bench::accountPayment(n, false);
        ledger->apply(tx, payer.address, a.address, 10, tx.value("Amount").toString().toLongLong(),
                      {"tesSUCCESS", 0, "The transaction was applied."});
        // A hundred payments a ledger.
        if (n % 100 == 99)
            ledger->close(604303682 + static_cast<std::uint32_t>(n));
    }
    std::vector<QJsonObject> const& history = ledger->account(a.address)->history;
    ASSERT_EQ(history.size(), static_cast<std::size_t>(payments));
    qint64 wholeHistory = 0;
    for (QJsonObject const& entry : history)
        wholeHistory += QJsonDocument(entry).toJson(QJsonDocument::Compact).size();
    ASSERT_GT(wholeHistory, largestServerMessage);
    QString const newest = history.back().value("tx").toObject().value("hash").toString();
    // The table lists the newest transaction first, so its last row should be the entry
    // accountTxPageLimit places from the end of the history.
    QString const oldestShown = history[history.size() - ledger::accountTxPageLimit].value("tx").toObject().value("hash").toString();

    ledger::LedgerServer server(std::move(ledger), 200);
    ASSERT_TRUE(server.listen(0, failure)) << failure.toStdString();
    useServer(server.url());
    WalletMain window;
    auto* table = child<QTableWidget>(window, "txView");
    ASSERT_TRUE(waitUntil([&] { return table->rowCount() == ledger::accountTxPageLimit; }, 30000)) << table->rowCount() << " rows";
    // Some ledgers later it is still on the connection it opened.
    std::uint32_t const shown = server.ledger().closedIndex();
    ASSERT_TRUE(waitUntil([&] {
        return child<QLabel>(window, "latestLedgerNum")->text().toLongLong() >= static_cast<qint64>(shown) + 5;
    }, 30000));
    // A single accepted connection shows that the wallet neither dropped nor reopened its
    // connection while it fetched the long history.
    EXPECT_EQ(server.connectionsAccepted(), 1);
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + a.address + "]");
    ASSERT_EQ(table->rowCount(), ledger::accountTxPageLimit);
    EXPECT_EQ(table->item(0, 2)->text(), newest);
    EXPECT_EQ(table->item(ledger::accountTxPageLimit - 1, 2)->text(), oldestShown);
}
