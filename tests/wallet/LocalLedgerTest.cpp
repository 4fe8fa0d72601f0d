#include "TestServers.h"
#include "WalletFixture.h"
#include "WindowProbe.h"
#include "support/qt/EventWait.h"

#include "LedgerServer.h"
#include "wallet/WalletMain.h"

#include <QJsonArray>
#include <QLabel>
#include <QTableWidget>

using namespace kox::test;

namespace {

class LocalLedger : public WalletTest {
protected:
    void TearDown() override { useServer(noServer()); }
    TestKey const a = testKey(1);
};

} // namespace

TEST_F(LocalLedger, TheWalletShowsTheBalanceHistoryAndLedgersOfTheLocalServer)
{
    writeStore(plainStore({a}, 0));
    auto ledger = std::make_unique<ledger::Ledger>();
    QString failure;
    ASSERT_TRUE(ledger->addAccount(a.address, 1234500000, 4, failure)) << failure.toStdString();
    QJsonObject const funding{{"Account", testKey(2).address}, {"Amount", "1234500000"}, {"Destination", a.address},
                              {"TransactionType", "Payment"}, {"date", 604303682}, {"hash", "F00D"}};
    ledger->account(a.address)->history.push_back(
        {{"meta", QJsonObject{{"TransactionResult", "tesSUCCESS"}}}, {"tx", funding}, {"validated", true}});
    ledger::LedgerServer server(std::move(ledger), 200);
    ASSERT_TRUE(server.listen(0, failure)) << failure.toStdString();
    useServer(server.url());

    WalletMain window;
    ASSERT_TRUE(waitUntil([&] { return statusTexts(window).value(2).startsWith("Network status: ledger "); }));
    EXPECT_EQ(statusTexts(window).value(0), "Balance: 1234.500000 KOX");
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + a.address + "]");
    EXPECT_TRUE(waitUntil([&] {
        return statusTexts(window).value(2) == "Network status: ledger " + server.ledger().closedHash().left(6) + " closed";
    }));
    auto* table = child<QTableWidget>(window, "txView");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 2)->text(), "F00D");
    EXPECT_EQ(table->item(0, 3)->text(), "1234.500000 KOX");
    EXPECT_EQ(child<QLabel>(window, "feeRefValue")->text(), "0.000010 KOX");
}
