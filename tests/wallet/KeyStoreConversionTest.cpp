/*
 * Tests that a store in the older encrypted form is converted to the current encrypted form on
 * start once the right pass phrase is given, and that cancelling or a failed conversion leaves the
 * file's bytes unchanged. Each case writes a store through the fixture and sets up a ModalScript
 * that answers the modal dialogs in order and records them. It then constructs WalletMain, whose
 * constructor runs the whole start, dialogs included. The last test checks how readIterations
 * reads a stored iteration count.
 */
#include "ModalScript.h"
#include "WalletFixture.h"

#include "wallet/WalletMain.h"
#include "wallet/core/KeyStoreCrypto.h"
#include "wallet/core/KeyStoreDocument.h"
#include "wallet/core/StartOutcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTabWidget>

using namespace kox::test;

namespace {

// Fixture for the conversion tests; k1 is the one account that every older store here is built
// from.
class OlderEncryptedStore : public EncryptingWalletTest {
protected:

    TestKey const k1 = testKey(1);
};

} // namespace

TEST_F(OlderEncryptedStore, RightPassPhraseConvertsItIntoTheCurrentEncryptedForm)
{
    QByteArray const older = legacyEncryptedStore(k1, "old pass", 20);
    // One scripted run of the start: a label for the trace, and the pass phrases answered in
    // order.
    struct Case {
        char const* what;
        std::vector<ModalScript::Step> steps;
    };
    // The second case shows that a wrong pass phrase and an empty one each bring back the
    // pass-phrase dialog instead of ending the start.
    Case const cases[] = {
        {"right at once", {ModalScript::passPhrase("old pass")}},
        {"wrong, empty, then right", {ModalScript::passPhrase("old pas"), ModalScript::passPhrase(""), ModalScript::passPhrase("old pass")}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // TEST_F runs SetUp once before the body, so each case calls it again to begin from a
        // fresh store folder.
        WalletTest::SetUp();
        writeStore(older);
        // The script must exist before WalletMain is constructed, because every dialog is shown
        // and answered inside the constructor.
        ModalScript script(c.steps);
        WalletMain window;
        // There is exactly one dialog per scripted step, and all of them are EnterPassword; no
        // error box comes between the tries.
        ASSERT_EQ(script.seen().size(), c.steps.size());
        for (SeenModal const& seen : script.seen())
            EXPECT_EQ(seen.className, "EnterPassword");
        ASSERT_NE(window.findChild<QTabWidget*>("tabWidget"), nullptr);
        EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + k1.address + ", offline]");

        QJsonObject const document = readStoreObject();
        // keys() is sorted, so an exact match means the converted document holds only these three
        // members and nothing else from the older form.
        EXPECT_EQ(document.keys(), QStringList({"accounts", "encryption", "main_account"}));
        EXPECT_EQ(document.value("main_account").toInt(-1), 0);
        QJsonObject const encryption = document.value("encryption").toObject();
        EXPECT_NE(encryption.value("salt").toString(), "0011223344556677");
        // The written iteration count must lie between 4 and 12, far below the 500000 that
        // readIterations assumes when no count is stored.
        EXPECT_GE(encryption.value("iterations").toInt(), 4);
        EXPECT_LE(encryption.value("iterations").toInt(), 12);
        QJsonArray const records = document.value("accounts").toArray();
        ASSERT_EQ(records.size(), 1);
        QJsonObject const record = records.at(0).toObject();
        EXPECT_EQ(record.keys(), QStringList({"account_id", "encrypted_private_key", "public_key"}));
        EXPECT_EQ(record.value("account_id").toString(), k1.address);
        // The wrapped key of the converted record is always written as exactly 1024 characters.
        EXPECT_EQ(record.value("encrypted_private_key").toString().size(), 1024);
        EXPECT_EQ(record.value("public_key").toString().toStdString(), k1.publicHex);
        // The secret's hex text must appear nowhere in the raw file, not only not under a known
        // member.
        EXPECT_FALSE(readStore().contains(QByteArray::fromStdString(k1.secretHex)));
        // After conversion the in-memory secret is zeroed, so the key stays locked until
        // unlockMainAccount is called.
        EXPECT_EQ(window.keyStore().records()[0].secretKey, zeroSecretKey());

        // The same pass phrase opens the converted store.
        ModalScript unlocking({ModalScript::passPhrase("old pass")});
        // unlockMainAccount asks for the pass phrase through a modal dialog, which the unlocking
        // script answers; the old pass phrase must open the new form and give back k1's secret.
        ASSERT_EQ(window.keyStore().unlockMainAccount(), OperationResult::none);
        EXPECT_EQ(ondine::secretKeyToHex(window.keyStore().records()[0].secretKey), k1.secretHex);
    }
}

// A wrong pass phrase and then a cancel end the start quietly: the form is never built, the exit
// code is 0 rather than refusedStartStatus, and the file is unchanged.
TEST_F(OlderEncryptedStore, CancelEndsTheProgramWithoutAWordAndKeepsTheFile)
{
    QByteArray const older = legacyEncryptedStore(k1, "old pass", 20);
    writeStore(older);
    ModalScript script({ModalScript::passPhrase("wrong"), ModalScript::reject()});
    WalletMain window;
    // This is read right after construction, before runUntilQuit lets the event loop carry out the
    // quit.
    bool const formBuilt = window.findChild<QTabWidget*>("tabWidget") != nullptr;
    int const exitCode = runUntilQuit(15000);
    ASSERT_EQ(script.seen().size(), 2u);
    for (SeenModal const& seen : script.seen())
        EXPECT_EQ(seen.className, "EnterPassword");
    EXPECT_FALSE(formBuilt);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(readStore(), older);
}

TEST_F(OlderEncryptedStore, KeyOfAnotherAccountOrAFailedEncryptionIsReportedAndKeepsTheFile)
{
    // Takes an older store of k1 and swaps in k2's address, so the right pass phrase decrypts a
    // key that does not belong to the named account.
    QJsonObject foreign = QJsonDocument::fromJson(legacyEncryptedStore(k1, "old pass", 20)).object();
    foreign["account_id"] = testKey(2).address;
    struct Case {
        char const* what;
        QByteArray older;
        crypto_seam::Step failing;
        QString text;
    };
    // Each case makes one step of the conversion fail and expects that step's own message under
    // the title Conversion; the first case fails no step and gets the mismatch instead.
    Case const cases[] = {
        {"another account's key", QJsonDocument(foreign).toJson(), crypto_seam::Step::none,
         "Private key doesn't match your account ID, it looks like your wallet data was corrupted"},
        {"key pair", legacyEncryptedStore(k1, "old pass", 20), crypto_seam::Step::makeMasterKeyPair,
         "Unable to generate RSA key pair"},
        {"master key", legacyEncryptedStore(k1, "old pass", 20), crypto_seam::Step::encryptWithPassphrase,
         "Error while encrypting RSA private key"},
        {"account key", legacyEncryptedStore(k1, "old pass", 20), crypto_seam::Step::wrapSecretKey,
         "Error while encrypting your wallet"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        WalletTest::SetUp();
        writeStore(c.older);
        // crypto_seam::failStep(Step::none) makes no step fail, which lets the foreign-key case
        // reach its check with no injected fault.
        crypto_seam::failStep(c.failing);
        // The pass phrase is right in every case, so each failure comes after decryption; Ok
        // dismisses the error box.
        ModalScript script({ModalScript::passPhrase("old pass"), ModalScript::press(QMessageBox::Ok)});
        WalletMain window;
        int const exitCode = runUntilQuit(15000);
        ASSERT_EQ(script.seen().size(), 2u);
        EXPECT_EQ(script.seen()[1].title, "Conversion");
        EXPECT_EQ(script.seen()[1].text, c.text);
        EXPECT_EQ(script.seen()[1].icon, QMessageBox::Critical);
        EXPECT_EQ(exitCode, refusedStartStatus);
        EXPECT_EQ(readStore(), c.older);
    }
}

// readIterations gives 500000 when the member is missing or 0, returns whole numbers from 1 to
// 10000000 as they are, and gives nullopt for anything else: out of range, fractional, huge, a
// string, null, false or an array.
TEST(StoredIterations, MissingOrZeroMeansTheOlderCountAndAnythingButAWholeCountInRangeIsRefused)
{
    struct Case {
        QJsonObject holder;
        std::optional<int> count;
    };
    Case const cases[] = {
        {{}, 500000},
        {{{"iterations", 0}}, 500000},
        {{{"iterations", 1}}, 1},
        {{{"iterations", 1234567}}, 1234567},
        {{{"iterations", 10000000}}, 10000000},
        {{{"iterations", 10000001}}, std::nullopt},
        {{{"iterations", -1}}, std::nullopt},
        {{{"iterations", 2.5}}, std::nullopt},
        {{{"iterations", 1e300}}, std::nullopt},
        {{{"iterations", "700000"}}, std::nullopt},
        {{{"iterations", QJsonValue()}}, std::nullopt},
        {{{"iterations", false}}, std::nullopt},
        {{{"iterations", QJsonArray{700000}}}, std::nullopt},
    };
    // The case's compact JSON goes with any failure so that the failing holder is named.
    for (Case const& c : cases)
        EXPECT_EQ(readIterations(c.holder), c.count) << QJsonDocument(c.holder).toJson(QJsonDocument::Compact).toStdString();
}
