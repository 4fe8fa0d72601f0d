#include "ModalScript.h"
#include "WalletFixture.h"

#include "wallet/WalletMain.h"

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>

using namespace kox::test;

namespace {

class KeyActions : public WalletTest {
protected:
    void SetUp() override
    {
        WalletTest::SetUp();
        writeStore(plainStore({k1}, 0));
    }

    static void trigger(WalletMain& window, char const* action) { window.findChild<QAction*>(action)->trigger(); }
    static QJsonArray storedRecords() { return readStoreObject().value("accounts").toArray(); }

    TestKey const k1 = testKey(1);
    TestKey const k2 = testKey(2);
};

} // namespace

TEST_F(KeyActions, GeneratingAsksFirstAndAppendsTheNewAccount)
{
    WalletMain window;
    QString const title = window.windowTitle();
    {
        ModalScript script({ModalScript::press(QMessageBox::No)});
        trigger(window, "actionGenerateNew");
        ASSERT_EQ(script.seen().size(), 1u);
        EXPECT_EQ(script.seen()[0].title, "Confirmation");
        EXPECT_EQ(script.seen()[0].text, "Are you sure you need another account?");
        EXPECT_EQ(script.seen()[0].icon, QMessageBox::Information);
        EXPECT_EQ(script.seen()[0].textFormat, Qt::PlainText);
        EXPECT_EQ(readStore(), plainStore({k1}, 0));
    }
    ModalScript script({ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionGenerateNew");
    QJsonArray const records = storedRecords();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records.at(0).toObject().value("account_id").toString(), k1.address);
    QString const added = records.at(1).toObject().value("account_id").toString();
    EXPECT_EQ(readStoreObject().value("main_account").toInt(-1), 0);
    EXPECT_EQ(window.accountAddresses(), QJsonArray({k1.address, added}));
    EXPECT_EQ(window.mainAccountIndex(), 0u);
    EXPECT_EQ(window.windowTitle(), title);
    ASSERT_EQ(script.seen().size(), 2u);
    EXPECT_EQ(script.seen()[1].title, "Success");
    EXPECT_EQ(script.seen()[1].text, "Your new account " + added + " has been generated and saved successfully.");
}

TEST_F(KeyActions, AccountThatCannotBeSavedIsDroppedWithoutASuccessText)
{
    WalletMain window;
    QString const path = documentsPath("keyStore.json");
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    ModalScript script({ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionGenerateNew");
    ASSERT_EQ(script.seen().size(), 2u);
    EXPECT_EQ(script.seen()[1].title, "Wallet");
    EXPECT_EQ(script.seen()[1].text, "Unable to save your wallet file " + path);
    EXPECT_EQ(script.seen()[1].icon, QMessageBox::Critical);
    EXPECT_EQ(window.accountAddresses(), QJsonArray({k1.address}));

    ModalScript importing({ModalScript::enterText("keyInput", k2.wif), ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionImport_key");
    ASSERT_EQ(importing.seen().size(), 2u);
    EXPECT_EQ(importing.seen()[1].text, "Unable to save your wallet file " + path);
    EXPECT_EQ(window.accountAddresses(), QJsonArray({k1.address}));
}

TEST_F(KeyActions, ImportingAddsTheAccountAndRefusesDuplicates)
{
    WalletMain window;
    bool hintHidden = false;
    ModalScript script({[&](QWidget* dialog) {
                            hintHidden = dialog->findChild<QLabel*>("importDescription2")->isHidden();
                            ModalScript::enterText("keyInput", k2.wif)(dialog);
                        },
                        ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionImport_key");
    EXPECT_TRUE(hintHidden);
    ASSERT_EQ(script.seen().size(), 2u);
    EXPECT_EQ(script.seen()[1].title, "Import");
    EXPECT_EQ(script.seen()[1].text, "Key import was done successfully and account " + k2.address + " has been created.");
    EXPECT_EQ(readStore(), plainStore({k1, k2}, 0));
    EXPECT_EQ(window.mainAccountIndex(), 0u);

    for (TestKey const& existing : {k1, k2}) {
        ModalScript again({ModalScript::enterText("keyInput", existing.wif), ModalScript::press(QMessageBox::Ok)});
        trigger(window, "actionImport_key");
        ASSERT_EQ(again.seen().size(), 2u);
        EXPECT_EQ(again.seen()[1].title, "Key import");
        EXPECT_EQ(again.seen()[1].text, "This key already exists in your wallet");
        EXPECT_EQ(again.seen()[1].icon, QMessageBox::Warning);
        EXPECT_EQ(readStore(), plainStore({k1, k2}, 0));
    }
}

TEST_F(KeyActions, ImportOfNoTokenAsksAgainAndCancelEndsSilently)
{
    WalletMain window;
    struct Case {
        char const* what;
        std::vector<ModalScript::Step> steps;
        std::size_t opened;
    };
    Case const cases[] = {
        {"cancel at once", {ModalScript::reject()}, 1},
        {"no token, then cancel", {ModalScript::enterText("keyInput", "not a key"), ModalScript::reject()}, 2},
        {"an address, then cancel", {ModalScript::enterText("keyInput", k2.address), ModalScript::reject()}, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ModalScript script(c.steps);
        trigger(window, "actionImport_key");
        ASSERT_EQ(script.seen().size(), c.opened);
        for (SeenModal const& seen : script.seen())
            EXPECT_EQ(seen.className, "ImportDialog");
        EXPECT_EQ(readStore(), plainStore({k1}, 0));
    }
}

TEST_F(KeyActions, EncryptedStoreTakesNoPlainKey)
{
    QByteArray const store = QJsonDocument(QJsonObject{
        {"main_account", 0},
        {"encryption", QJsonObject{{"salt", "0102030405060708"}, {"encrypted_master_private_key", "AB"},
                                   {"master_public_key", "PEM"}, {"iterations", 700000}}},
        {"accounts", QJsonArray{QJsonObject{{"account_id", k1.address}, {"encrypted_private_key", QString(1024, 'A')},
                                            {"public_key", QString::fromStdString(k1.publicHex)}}}}}).toJson();
    writeStore(store);
    WalletMain window;

    ModalScript generating({ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionGenerateNew");
    ASSERT_EQ(generating.seen().size(), 2u);
    EXPECT_EQ(generating.seen()[1].title, "New key");
    EXPECT_EQ(generating.seen()[1].text, "Error while encrypting new key, operation has been aborted");

    ModalScript importing({ModalScript::enterText("keyInput", k2.wif), ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionImport_key");
    ASSERT_EQ(importing.seen().size(), 2u);
    EXPECT_EQ(importing.seen()[1].title, "Key import");
    EXPECT_EQ(importing.seen()[1].text, "Error while encrypting new key, operation has been aborted");

    EXPECT_EQ(readStore(), store);
    EXPECT_EQ(window.accountAddresses(), QJsonArray({k1.address}));
}
