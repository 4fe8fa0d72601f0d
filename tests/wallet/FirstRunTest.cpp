/*
 * Starts the wallet with no key store and answers its import dialogs with ModalScript steps, which
 * run while each modal is open, before the WalletMain constructor returns. Each test then reads
 * the saved store through storedAddress, which allows only one record, and requires that record's
 * address to match the one derived from its secret. The tests also check the window's accounts and
 * title. Tests that loop over several inputs rerun the fixture's SetUp before building each
 * window.
 */
#include "ModalScript.h"
#include "WalletFixture.h"

#include "wallet/WalletMain.h"
#include "wallet/core/StartOutcome.h"

#include "protocol/SecretKey.h"
#include "protocol/Tokens.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QTabWidget>

using namespace kox::test;

namespace {

class FirstRun : public WalletTest {
protected:
    // The one record of the store, checked to be a plain key of its own account.
    static QString storedAddress()
    {
        QJsonObject const document = readStoreObject();
        EXPECT_EQ(document.keys(), QStringList({"accounts", "main_account"}));
        EXPECT_EQ(document.value("main_account").toInt(-1), 0);
        QJsonArray const records = document.value("accounts").toArray();
        EXPECT_EQ(records.size(), 1);
        QJsonObject const record = records.at(0).toObject();
        EXPECT_EQ(record.keys(), QStringList({"account_id", "private_key"}));
        // The address is derived again from the stored hex secret through its public key, so a
        // record whose account_id does not belong to its key fails here.
        auto const secret = ondine::secretKeyFromHex(record.value("private_key").toString().toStdString());
        EXPECT_TRUE(secret);
        // An unreadable secret has already failed the test, and it gives an empty address.
        if (!secret)
            return {};
        QString const derived = QString::fromStdString(ondine::accountToText(ondine::accountIdOf(ondine::derivePublicKey(*secret))));
        EXPECT_EQ(record.value("account_id").toString(), derived);
        return derived;
    }

    static ModalScript::Step typeKey(QString const& text) { return ModalScript::enterText("keyInput", text); }
};

} // namespace

TEST_F(FirstRun, CancelledImportMakesANewAccountAndSavesIt)
{
    bool hintShown = false;
    // The hint's visibility is read inside the step, while the dialog is still shown, because the
    // label is no longer visible once reject hides the dialog.
    ModalScript script({[&](QWidget* dialog) {
        hintShown = dialog->findChild<QLabel*>("importDescription2")->isVisible();
        static_cast<QDialog*>(dialog)->reject();
    }});
    WalletMain window;
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(script.seen()[0].className, "ImportDialog");
    EXPECT_TRUE(hintShown);

    QString const address = storedAddress();
    EXPECT_EQ(window.accountAddresses(), QJsonArray({address}));
    EXPECT_NE(window.findChild<QTabWidget*>("tabWidget"), nullptr);
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + address + ", offline]");
    // Only the owner may read and write the store, and no other permission bit may be set.
    EXPECT_EQ(QFileInfo(documentsPath("keyStore.json")).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST_F(FirstRun, ImportedKeyBecomesTheAccount)
{
    TestKey const key = testKey(7);
    ModalScript script({typeKey(key.wif)});
    WalletMain window;
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(storedAddress(), key.address);
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + key.address + ", offline]");
}

TEST_F(FirstRun, KeyPastedWithBlanksAndALineBreakAroundItIsTaken)
{
    // A person who pastes a key with what the copy took along gets that key as the account, not
    // the import again, and never a random key for giving up.
    TestKey const key = testKey(7);
    // The three pastes are a trailing newline, a leading blank with CRLF, and a leading tab with a
    // trailing no-break space (U+00A0).
    for (QString const& pasted : {key.wif + "\n", " " + key.wif + "\r\n", "\t" + key.wif + QChar(0x00A0)}) {
        SCOPED_TRACE(pasted.toStdString());
        WalletTest::SetUp();
        ModalScript script({typeKey(pasted)});
        WalletMain window;
        ASSERT_EQ(script.seen().size(), 1u);
        EXPECT_EQ(storedAddress(), key.address);
    }
}

TEST_F(FirstRun, TextThatIsNoSecretKeyTokenAsksAgainWithoutAWord)
{
    TestKey const key = testKey(7);
    QString wrongChecksum = key.wif;
    // Changes only the last character, to 'z', or to 'y' when it already is 'z', so the text
    // differs from the good key in exactly one place.
    wrongChecksum[wrongChecksum.size() - 1] = wrongChecksum.endsWith('z') ? 'y' : 'z';
    ondine::Blob const payload(32, 0x11);
    // Token text encoded from 32 bytes of 0x11 under the AccountSecretKey tag. The cases expect
    // the dialog to ask again after it.
    QString const otherTag = QString::fromStdString(ondine::tokenToText(ondine::TokenTag::AccountSecretKey, payload.data(), payload.size()));
    struct Case {
        char const* what;
        std::vector<ModalScript::Step> steps;
        std::size_t dialogs;
        QString address;   // empty: a random account
    };
    // Every refused text reopens the import dialog with no message box in between, so the dialog
    // count equals the number of steps, and the last step decides the account.
    Case const cases[] = {
        {"wrong checksum, then Cancel", {typeKey(wrongChecksum), ModalScript::reject()}, 2, ""},
        {"other tag, empty text, then a good key", {typeKey(otherTag), typeKey(""), typeKey(key.wif)}, 3, key.address},
        {"an address, then a good key", {typeKey(key.address), typeKey(key.wif)}, 2, key.address},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp is rerun before each case builds its own script and window.
        WalletTest::SetUp();
        ModalScript script(c.steps);
        WalletMain window;
        ASSERT_EQ(script.seen().size(), c.dialogs);
        for (SeenModal const& seen : script.seen())
            EXPECT_EQ(seen.className, "ImportDialog");
        QString const address = storedAddress();
        // After Cancel the account is random, so only the checks inside storedAddress apply.
        if (!c.address.isEmpty()) {
            EXPECT_EQ(address, c.address);
        }
    }
}

TEST_F(FirstRun, KeyThatCannotBeSavedIsNeverUsed)
{
    QString const path = documentsPath("keyStore.json");
    for (bool import : {false, true}) {
        SCOPED_TRACE(import ? "imported key" : "new key");
        WalletTest::SetUp();
        // While the dialog is open, something takes the store's place so the save must fail.
        ModalScript script({[&](QWidget* dialog) {
                                // A directory at the store's path makes the later save fail with
                                // 'Is a directory'.
                                QDir().mkpath(path);
                                if (import)
                                    ModalScript::enterText("keyInput", testKey(7).wif)(dialog);
                                else
                                    static_cast<QDialog*>(dialog)->reject();
                            },
                            ModalScript::press(QMessageBox::Ok)});
        WalletMain window;
        bool const formBuilt = window.findChild<QTabWidget*>("tabWidget") != nullptr;
        // The form is looked for before this, right after construction. The exit status comes from
        // running the event loop until the wallet quits.
        int const exitCode = runUntilQuit(5000);
        ASSERT_EQ(script.seen().size(), 2u);
        EXPECT_EQ(script.seen()[1].title, "Wallet");
        EXPECT_EQ(script.seen()[1].text, "Unable to save your wallet file " + path + ": Is a directory");
        EXPECT_EQ(script.seen()[1].icon, QMessageBox::Critical);
        // No form, no accounts, and the directory left in place show that the key that could not
        // be saved was never put to use.
        EXPECT_FALSE(formBuilt);
        EXPECT_EQ(exitCode, refusedStartStatus);
        EXPECT_TRUE(window.accountAddresses().isEmpty());
        EXPECT_TRUE(QFileInfo(path).isDir());
    }
}
