#include "ModalScript.h"
#include "WalletFixture.h"

#include "wallet/WalletMain.h"
#include "wallet/core/KeyStoreCrypto.h"

#include "tests/support/CryptoReference.h"

#include "foundation/Hex.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>

using namespace kox::test;

namespace {

class WalletEncryption : public EncryptingWalletTest {
protected:

    static void encrypt(WalletMain& window) { window.findChild<QAction*>("actionEncrypt_wallet")->trigger(); }

    // The window's records are all plain and hold these keys.
    static void expectPlain(WalletMain const& window, std::vector<TestKey> const& keys)
    {
        ASSERT_EQ(window.keyStore().records().size(), keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_TRUE(window.keyStore().records()[i].encryptedSecretKey.empty()) << i;
            EXPECT_EQ(ondine::secretKeyToHex(window.keyStore().records()[i].secretKey), keys[i].secretHex) << i;
        }
    }

    TestKey const k1 = testKey(1);
    TestKey const k2 = testKey(2);
};

QString storedHex(QJsonObject const& object, char const* key)
{
    return object.value(key).toString();
}

} // namespace

TEST_F(WalletEncryption, UnlockAsksOnlyForAnEncryptedKeyAndUntilItOpens)
{
    QJsonObject swapped = encryptedStoreObject({k1, k2}, 0, "right");
    {
        QJsonArray records = swapped.value("accounts").toArray();
        QJsonObject first = records.at(0).toObject();
        QJsonObject second = records.at(1).toObject();
        QJsonValue const firstWrapped = first.value("encrypted_private_key");
        first["encrypted_private_key"] = second.value("encrypted_private_key");
        second["encrypted_private_key"] = firstWrapped;
        records = QJsonArray{first, second};
        swapped["accounts"] = records;
    }
    struct Case {
        char const* what;
        QByteArray store;
        std::vector<ModalScript::Step> steps;
        OperationResult result;
        std::size_t dialogs;
    };
    Case const cases[] = {
        {"plain store", plainStore({k1}, 0), {}, OperationResult::none, 0},
        {"cancel", encryptedStore({k1, k2}, 0, "right"), {ModalScript::reject()}, OperationResult::password, 1},
        {"wrong, then cancel", encryptedStore({k1, k2}, 0, "right"), {ModalScript::passPhrase("wrong"), ModalScript::reject()},
         OperationResult::password, 2},
        {"wrong, empty, then right", encryptedStore({k1, k2}, 0, "right"),
         {ModalScript::passPhrase("wrong"), ModalScript::passPhrase(""), ModalScript::passPhrase("right")}, OperationResult::none, 3},
        {"another record's wrapped key under the right pass phrase", QJsonDocument(swapped).toJson(),
         {ModalScript::passPhrase("right"), ModalScript::passPhrase("right"), ModalScript::reject()}, OperationResult::password, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        WalletTest::SetUp();
        writeStore(c.store);
        WalletMain window;
        ModalScript script(c.steps);
        EXPECT_EQ(window.keyStore().unlockMainAccount(), c.result);
        ASSERT_EQ(script.seen().size(), c.dialogs);
        for (SeenModal const& seen : script.seen()) {
            EXPECT_EQ(seen.className, "EnterPassword");
            EXPECT_EQ(seen.title, "Authentication");
        }
        ondine::SecretKey const& key = window.keyStore().records()[0].secretKey;
        bool const opened = c.result == OperationResult::none;
        EXPECT_EQ(ondine::secretKeyToHex(key), opened ? k1.secretHex : ondine::secretKeyToHex(zeroSecretKey()));
        // Used once, the key of an encrypted record goes back to zero; a plain key stays.
        window.keyStore().wipeUnlockedKey();
        bool const plain = window.keyStore().records()[0].encryptedSecretKey.empty();
        EXPECT_EQ(ondine::secretKeyToHex(key), plain ? k1.secretHex : ondine::secretKeyToHex(zeroSecretKey()));
        EXPECT_EQ(readStore(), c.store);
    }
}

TEST_F(WalletEncryption, PassPhrasesThatDoNotMatchOrAreEmptyLeaveTheStorePlain)
{
    QByteArray const store = plainStore({k1, k2}, 0);
    struct Case {
        char const* what;
        std::vector<ModalScript::Step> steps;
        QString text;   // empty: no box
    };
    Case const cases[] = {
        {"first cancelled", {ModalScript::reject()}, ""},
        {"confirmation cancelled", {ModalScript::passPhrase("one"), ModalScript::reject()}, ""},
        {"different", {ModalScript::passPhrase("one"), ModalScript::passPhrase("two"), ModalScript::press(QMessageBox::Ok)},
         "Entered passwords do not match."},
        {"one is a prefix of the other", {ModalScript::passPhrase("one"), ModalScript::passPhrase("one "), ModalScript::press(QMessageBox::Ok)},
         "Entered passwords do not match."},
        {"both empty", {ModalScript::passPhrase(""), ModalScript::passPhrase(""), ModalScript::press(QMessageBox::Ok)},
         "The pass phrase must not be empty."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        WalletTest::SetUp();
        writeStore(store);
        WalletMain window;
        ModalScript script(c.steps);
        encrypt(window);
        EXPECT_TRUE(script.allStepsUsed());
        std::size_t const dialogs = c.text.isEmpty() ? c.steps.size() : c.steps.size() - 1;
        ASSERT_EQ(script.seen().size(), c.steps.size());
        for (std::size_t i = 0; i < dialogs; ++i)
            EXPECT_EQ(script.seen()[i].className, "EnterPassword");
        if (!c.text.isEmpty()) {
            EXPECT_EQ(script.seen().back().title, "Error");
            EXPECT_EQ(script.seen().back().text, c.text);
            EXPECT_EQ(script.seen().back().icon, QMessageBox::Warning);
        }
        EXPECT_EQ(readStore(), store);
        expectPlain(window, {k1, k2});
    }
}

TEST_F(WalletEncryption, FailureAtAnyStepLeavesAPlainStoreThatCanBeEncryptedLater)
{
    QByteArray const store = plainStore({k1, k2}, 1);
    QString const leftover = documentsPath("keyStore.json.wipe");
    struct Case {
        char const* what;
        crypto_seam::Step step;
        int successes;
        bool failSave;
        QString text;
    };
    Case const cases[] = {
        {"key pair", crypto_seam::Step::makeMasterKeyPair, 0, false, "Unable to generate RSA key pair"},
        {"master key", crypto_seam::Step::encryptWithPassphrase, 0, false, "Error while encrypting RSA private key"},
        {"second account's key", crypto_seam::Step::wrapSecretKey, 1, false, "Error while encrypting your wallet"},
        {"save", crypto_seam::Step::none, 0, true,
         "Unable to save your wallet file " + documentsPath("keyStore.json") + ": Directory not empty"},
    };
    writeStore(store);
    WalletMain window;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        crypto_seam::failStep(c.step, c.successes);
        // Something the save cannot clear holds the name it needs to wipe the old bytes.
        if (c.failSave) {
            ASSERT_TRUE(QDir().mkpath(leftover + "/blocked"));
        }
        ModalScript script({ModalScript::passPhrase("pw"), ModalScript::passPhrase("pw"), ModalScript::press(QMessageBox::Ok)});
        encrypt(window);
        QDir(leftover).removeRecursively();
        ASSERT_EQ(script.seen().size(), 3u);
        EXPECT_EQ(script.seen()[2].title, c.failSave ? "Wallet" : "Error");
        EXPECT_EQ(script.seen()[2].text, c.text);
        EXPECT_EQ(script.seen()[2].icon, QMessageBox::Critical);
        EXPECT_EQ(readStore(), store);
        expectPlain(window, {k1, k2});
        ASSERT_EQ(window.keyStore().save(false), OperationResult::none);
        EXPECT_EQ(readStore(), store);
    }

    crypto_seam::failStep(crypto_seam::Step::none);
    ModalScript script({ModalScript::passPhrase("pass phrase"), ModalScript::passPhrase("pass phrase"), ModalScript::press(QMessageBox::Ok)});
    encrypt(window);
    ASSERT_EQ(script.seen().size(), 3u);
    EXPECT_EQ(script.seen()[2].title, "Information");
    EXPECT_EQ(script.seen()[2].text, "Your wallet file was successfully encrypted.");
    EXPECT_EQ(script.seen()[2].icon, QMessageBox::Information);

    QByteArray const saved = readStore();
    QJsonObject const document = readStoreObject();
    EXPECT_EQ(document.keys(), QStringList({"accounts", "encryption", "main_account"}));
    EXPECT_EQ(document.value("main_account").toInt(-1), 1);
    QJsonObject const encryption = document.value("encryption").toObject();
    EXPECT_EQ(encryption.keys(), QStringList({"encrypted_master_private_key", "iterations", "master_public_key", "salt"}));
    int const iterations = encryption.value("iterations").toInt();
    EXPECT_TRUE(storedHex(encryption, "master_public_key").startsWith("-----BEGIN RSA PUBLIC KEY-----\n"));
    QRegularExpression const hexDigits("^[0-9A-F]*$");
    std::vector<TestKey> const keys{k1, k2};
    QJsonArray const records = document.value("accounts").toArray();
    ASSERT_EQ(records.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QJsonObject const record = records.at(i).toObject();
        EXPECT_EQ(record.keys(), QStringList({"account_id", "encrypted_private_key", "public_key"}));
        EXPECT_EQ(storedHex(record, "encrypted_private_key").size(), 1024);
        EXPECT_TRUE(hexDigits.match(storedHex(record, "encrypted_private_key")).hasMatch());
        EXPECT_EQ(storedHex(record, "public_key").toStdString(), keys[i].publicHex);
        EXPECT_FALSE(saved.contains(QByteArray::fromStdString(keys[i].secretHex)));
        EXPECT_FALSE(window.keyStore().records()[i].encryptedSecretKey.empty());
        EXPECT_EQ(window.keyStore().records()[i].secretKey, zeroSecretKey());
    }

    // The master key opens, by the reference stretching, to its PEM text and one zero byte, and
    // that key opens every wrapped key.
    ondine::Blob const masterKey = ondine::fromHex(storedHex(encryption, "encrypted_master_private_key").toStdString()).first;
    ondine::Blob const text = referenceAesDecrypt(
        referenceStretch("pass phrase", ondine::fromHex(storedHex(encryption, "salt").toStdString()).first, iterations), masterKey);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), 0);
    std::string const pem(text.begin(), text.end() - 1);
    EXPECT_EQ(pem.rfind("-----BEGIN RSA PRIVATE KEY-----\n", 0), 0u);
    EXPECT_EQ(pem.find('\0'), std::string::npos);
    for (int i = 0; i < 2; ++i) {
        ondine::Blob const wrapped = ondine::fromHex(storedHex(records.at(i).toObject(), "encrypted_private_key").toStdString()).first;
        EXPECT_EQ(ondine::toHex(referenceRsaDecrypt(pem, wrapped)), keys[i].secretHex);
    }

    // A second run only says that the pass phrase cannot be changed.
    {
        ModalScript again({ModalScript::press(QMessageBox::Ok)});
        encrypt(window);
        ASSERT_EQ(again.seen().size(), 1u);
        EXPECT_EQ(again.seen()[0].title, "Error");
        EXPECT_EQ(again.seen()[0].text, "Changing passphrase is not yet implemented.");
        EXPECT_EQ(again.seen()[0].icon, QMessageBox::Critical);
        EXPECT_EQ(readStore(), saved);
    }
    ModalScript unlocking({ModalScript::passPhrase("pass phrase")});
    ASSERT_EQ(window.keyStore().unlockMainAccount(), OperationResult::none);
    EXPECT_EQ(ondine::secretKeyToHex(window.keyStore().records()[1].secretKey), k2.secretHex);
    window.keyStore().wipeUnlockedKey();
    EXPECT_EQ(window.keyStore().records()[1].secretKey, zeroSecretKey());
}

TEST_F(WalletEncryption, RealCountsAndTheOldPlainBytesWipedWhileTheWindowKeepsPainting)
{
    crypto_seam::reset();
    QByteArray const store = plainStore({k1, k2}, 0);
    writeStore(store);
    WalletMain window;
    window.show();
    BytesWatch const old(documentsPath("keyStore.json"));

    // The window keeps handling events while the key pair and the stretching are made.
    int ticks = 0;
    bool indicatorShown = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "busyIndicator" && top->isVisible() && top->isModal())
                indicatorShown = true;
    });
    ModalScript script({ModalScript::passPhrase("pass phrase"), ModalScript::passPhrase("pass phrase"), [&](QWidget* box) {
                            ticker.stop();
                            ModalScript::press(QMessageBox::Ok)(box);
                        }});
    ticker.start(20);
    encrypt(window);
    ASSERT_EQ(script.seen().size(), 3u);
    EXPECT_EQ(script.seen()[2].text, "Your wallet file was successfully encrypted.");
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(indicatorShown);

    QByteArray const saved = readStore();
    QJsonObject const encryption = readStoreObject().value("encryption").toObject();
    int const iterations = encryption.value("iterations").toInt();
    EXPECT_GE(iterations, 700000);
    EXPECT_LE(iterations, 2000000);
    EXPECT_EQ(storedHex(encryption, "salt").size(), 16);
    for (TestKey const& key : {k1, k2})
        EXPECT_FALSE(saved.contains(QByteArray::fromStdString(key.secretHex)));
    EXPECT_TRUE(old.wiped(store.size()));
}

TEST_F(WalletEncryption, APassPhraseThatCannotBeTypedAgainIsRefusedInEitherEntryAndAskedForAgain)
{
    QString const typable = QString::fromUtf8("p\xC3\xA4\xF0\x9F\x98\x80ss");
    QString const pasted = typable + "\n";
    QString const why = "This pass phrase holds a line break, a tab or another control character, which cannot be "
                        "typed again when the wallet asks for it. Please enter a pass phrase without one.";
    writeStore(plainStore({k1}, 0));
    WalletMain window;
    // The same dialog opens again, saying why, with its field emptied.
    std::vector<std::pair<QString, QString>> reopened;
    auto const retyped = [&](QWidget* dialog) {
        reopened.push_back({dialog->findChild<QLabel*>("encryptedIntroLabel")->text(),
                            dialog->findChild<QLineEdit*>("passwordInput")->text()});
        ModalScript::passPhrase(typable)(dialog);
    };
    ModalScript script({ModalScript::passPhrase(pasted), retyped, ModalScript::passPhrase(typable + "\t"), retyped,
                        ModalScript::press(QMessageBox::Ok)});
    encrypt(window);
    ASSERT_EQ(script.seen().size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(script.seen()[i].className, "EnterPassword");
    EXPECT_EQ(script.seen()[4].text, "Your wallet file was successfully encrypted.");
    ASSERT_EQ(reopened.size(), 2u);
    for (auto const& [label, field] : reopened) {
        EXPECT_EQ(label, why);
        EXPECT_EQ(field, "");
    }

    ModalScript unlocking({ModalScript::passPhrase(typable)});
    ASSERT_EQ(window.keyStore().unlockMainAccount(), OperationResult::none);
    EXPECT_EQ(ondine::secretKeyToHex(window.keyStore().mainRecord().secretKey), k1.secretHex);
    window.keyStore().wipeUnlockedKey();
}

TEST_F(WalletEncryption, AStoreEncryptedEarlierUnderAPhraseWithALineBreakStillOpensWithIt)
{
    // An earlier version took the pasted line break into the phrase: the phrase that opens a
    // store is taken as it is entered.
    std::string const pasted = "p\xC3\xA4\xF0\x9F\x98\x80ss\n";
    writeStore(encryptedStore({k1}, 0, pasted));
    WalletMain window;
    ModalScript script({ModalScript::passPhrase(QString::fromUtf8("p\xC3\xA4\xF0\x9F\x98\x80ss")),
                        ModalScript::passPhrase(QString::fromStdString(pasted))});
    ASSERT_EQ(window.keyStore().unlockMainAccount(), OperationResult::none);
    EXPECT_EQ(script.seen().size(), 2u);
    EXPECT_EQ(ondine::secretKeyToHex(window.keyStore().mainRecord().secretKey), k1.secretHex);
    window.keyStore().wipeUnlockedKey();
}
