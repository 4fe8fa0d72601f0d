/*
 * Checks the requests WalletMain sends to a ScriptedServer when accounts are added, and what its
 * history table shows when the main account is switched. Generating or importing an account makes
 * the window ask for that account's info and transactions and then subscribe again to every
 * account, the new one last. Request ids run on from the three requests sent at start. TearDown
 * points the wallet back at no server, so no later test starts with this test's server address.
 */
#include "support/qt/EventWait.h"
#include "ModalScript.h"
#include "ScriptedServer.h"
#include "TestServers.h"
#include "WalletFixture.h"
#include "WindowProbe.h"

#include "wallet/WalletMain.h"
#include "wallet/core/Requests.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QTableWidget>

using namespace kox::test;

namespace {

class KeyActionsOnline : public WalletTest {
protected:
    void TearDown() override { useServer(noServer()); }

    static void trigger(WalletMain& window, char const* action) { child<QAction>(window, action)->trigger(); }

    TestKey const a = testKey(1);
    TestKey const b = testKey(2);
};

} // namespace

TEST_F(KeyActionsOnline, GeneratedAndImportedAccountsAreAskedForAndSubscribed)
{
    writeStore(plainStore({a}, 0));
    ScriptedServer server;
    useServer(server.url());
    WalletMain window;
    // One account at start gives three requests, so the requests of the first action carry the ids
    // 4 to 6.
    ASSERT_TRUE(waitUntil([&] { return server.texts().size() == 3; }));

    {
        // Answering No adds no account, so no request follows; the next request ids still start at
        // 4.
        ModalScript script({ModalScript::press(QMessageBox::No)});
        trigger(window, "actionGenerateNew");
    }
    // Yes confirms the new account, Ok closes the success box.
    ModalScript generating({ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionGenerateNew");
    ASSERT_EQ(window.accountAddresses().size(), 2);
    QString const added = window.accountAddresses().at(1).toString();
    ASSERT_TRUE(waitUntil([&] { return server.texts().size() == 6; }));
    // The subscribe request names all accounts, old and new, not only the one just added.
    EXPECT_EQ(server.texts().mid(3), QStringList({requestText(4, RequestKind::AccountInfo, accountInfoMembers(added)),
                                                  requestText(5, RequestKind::AccountTx, accountTxMembers(added)),
                                                  requestText(6, RequestKind::Subscribe, subscribeMembers({a.address, added}))}));

    ModalScript importing({ModalScript::enterText("keyInput", b.wif), ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionImport_key");
    ASSERT_TRUE(waitUntil([&] { return server.texts().size() == 9; }));
    EXPECT_EQ(server.texts().mid(6),
              QStringList({requestText(7, RequestKind::AccountInfo, accountInfoMembers(b.address)),
                           requestText(8, RequestKind::AccountTx, accountTxMembers(b.address)),
                           requestText(9, RequestKind::Subscribe, subscribeMembers({a.address, added, b.address}))}));
    // After 300 ms of events the count is still 9: the import sent nothing beyond its three
    // requests.
    runEventsFor(300);
    EXPECT_EQ(server.texts().size(), 9);
}

TEST_F(KeyActionsOnline, SwitchShowsTheNewMainAccountsHistoryOnline)
{
    writeStore(plainStore({a, b}, 0));
    ScriptedServer server;
    // Only b has a history.
    server.onRequest = [&](QWebSocket& client, QJsonObject const& request) {
        if (request.value("command") != "account_tx" || request.value("account") != b.address)
            return;
        QJsonObject const tx{{"Account", a.address}, {"Amount", "1500000"}, {"Destination", b.address}, {"Fee", "10"},
                             {"Flags", 2147483648.0}, {"Sequence", 7}, {"TransactionType", "Payment"},
                             {"date", 604303682}, {"hash", "AB12"}};
        QJsonObject const entry{{"meta", QJsonObject{{"TransactionResult", "tesSUCCESS"}}}, {"tx", tx}, {"validated", true}};
        client.sendTextMessage(QString::fromUtf8(
            QJsonDocument(replyTo(request, {{"account", b.address}, {"transactions", QJsonArray{entry}}})).toJson()));
    };
    useServer(server.url());
    WalletMain window;
    // b's history arrives at start, but the table shows only the main account a, which has none,
    // so it stays empty.
    ASSERT_TRUE(waitUntil([&] { return statusTexts(window).value(2) == "Network status: New transaction entry received"; }));
    auto* table = child<QTableWidget>(window, "txView");
    EXPECT_EQ(table->rowCount(), 0);

    // Returns a dialog step that selects the given row of the account list and accepts.
    auto chooseRow = [](int row) {
        return [row](QWidget* dialog) {
            auto* list = dialog->findChild<QListView*>("accountsList");
            list->setCurrentIndex(list->model()->index(row, 0));
            static_cast<QDialog*>(dialog)->accept();
        };
    };
    ModalScript toB({chooseRow(1)});
    trigger(window, "actionSwitch_account");
    // The title carries no ", offline" here, as the window is connected.
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + b.address + "]");
    EXPECT_EQ(statusTexts(window).value(2), "Network status: Account switched");
    ASSERT_EQ(table->rowCount(), 1);
    // Column 2 of the row holds the transaction hash sent by the server.
    EXPECT_EQ(table->item(0, 2)->text(), "AB12");

    ModalScript toA({chooseRow(0)});
    trigger(window, "actionSwitch_account");
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + a.address + "]");
    // Switching back to a empties the table again, as a has no history.
    EXPECT_EQ(table->rowCount(), 0);
}
