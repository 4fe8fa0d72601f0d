/*
 * Checks that saving the key store writes back the JSON it was loaded from, either byte for byte
 * or in one canonical form. Each test writes a store file, opens a WalletMain so the file is
 * loaded, and calls save on the window's key store. It then compares the file with what was
 * expected, either as raw bytes or as a parsed object. It also checks the file's permissions, that
 * an older single-account file is rewritten as soon as the window opens, and that an overwriting
 * save wipes the bytes it replaces.
 */
#include "ModalScript.h"
#include "WalletFixture.h"

#include "wallet/WalletMain.h"

#include <QAction>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTabWidget>

using namespace kox::test;

namespace {

// Two fixed test keys and the permission set every written store must end up with.
class KeyStoreSave : public WalletTest {
protected:
    TestKey const k1 = testKey(1);
    TestKey const k2 = testKey(2);

    // Only read and write for the owner. ReadUser and WriteUser are Qt's flags for the current
    // user, so a check that masks a file's permissions must match this exactly, with nothing for
    // group or others.
    QFileDevice::Permissions const ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
};

// Replaces every placeholder name in text with its value in UTF-8. The placeholders in each test
// are distinct and none is a prefix of another, so the order of replacement does not matter.
QByteArray fill(QByteArray text, std::vector<std::pair<char const*, QString>> const& values)
{
    for (auto const& [name, value] : values)
        text.replace(name, value.toUtf8());
    return text;
}

} // namespace

TEST_F(KeyStoreSave, PlainStoreIsWrittenBackByteForByte)
{
    // The indentation, key order and trailing newline here are the layout the save must reproduce
    // exactly, because the result is compared as raw bytes.
    QByteArray const store = fill(R"({
    "accounts": [
        {
            "account_id": "@A1",
            "private_key": "@S1"
        },
        {
            "account_id": "@A2",
            "private_key": "@S2"
        }
    ],
    "main_account": 1
}
)", {{"@A1", k1.address}, {"@S1", QString::fromStdString(k1.secretHex)},
     {"@A2", k2.address}, {"@S2", QString::fromStdString(k2.secretHex)}});
    writeStore(store);
    WalletMain window;
    // main_account is an index into accounts, so 1 selects k2, which is why k2's address appears
    // in the title.
    EXPECT_EQ(window.keyStore().mainAccount(), 1u);
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + k2.address + ", offline]");
    ASSERT_EQ(window.keyStore().save(false), OperationResult::none);
    EXPECT_EQ(readStore(), store);
    // Masking with 0x7777 keeps only the permission flags before they are compared with ownerOnly.
    EXPECT_EQ(QFileInfo(documentsPath("keyStore.json")).permissions() & 0x7777, ownerOnly);
}

TEST_F(KeyStoreSave, EncryptedStoreIsWrittenBackByteForByte)
{
    QByteArray const store = fill(R"({
    "accounts": [
        {
            "account_id": "@A1",
            "encrypted_private_key": "@W1",
            "public_key": "@P1"
        },
        {
            "account_id": "@A2",
            "encrypted_private_key": "@W2",
            "public_key": "@P2"
        }
    ],
    "encryption": {
        "encrypted_master_private_key": "00112233445566778899AABBCCDDEEFF",
        "iterations": 1234567,
        "master_public_key": "-----BEGIN RSA PUBLIC KEY-----\nMIICCgKCAgEA\n-----END RSA PUBLIC KEY-----\n",
        "salt": "0102030405060708"
    },
    "main_account": 0
}
)", {{"@A1", k1.address}, {"@W1", QString(1024, 'A')}, {"@P1", QString::fromStdString(k1.publicHex)},
     {"@A2", k2.address}, {"@W2", QString(1024, 'B')}, {"@P2", QString::fromStdString(k2.publicHex)}});
    // The wrapped keys are 1024-character strings and the encryption block is written in its saved
    // member order, so the byte comparison also covers long values and nested objects.
    writeStore(store);
    WalletMain window;
    // The main account's key is already wrapped: there is nothing left to encrypt.
    EXPECT_FALSE(window.findChild<QAction*>("actionEncrypt_wallet")->isEnabled());
    ASSERT_EQ(window.keyStore().save(false), OperationResult::none);
    EXPECT_EQ(readStore(), store);
}

TEST_F(KeyStoreSave, ReadingIsLenientAndWritingCanonical)
{
    QString const p1 = QString::fromStdString(k1.publicHex);
    struct Case {
        char const* what;
        QJsonObject stored;
        QJsonObject saved;
    };
    // What the loader accepts: lower-case hex and no iteration count. savedBlock is the same block
    // as saving writes it, with the hex in upper case and an iterations member of 500000 added.
    QJsonObject const block{{"salt", "0a3c9dd425ce94ec"}, {"encrypted_master_private_key", "abcd"}, {"master_public_key", "PEM"}};
    QJsonObject const savedBlock{{"salt", "0A2DDEF73CBBB261"}, {"encrypted_master_private_key", "ABCD"},
                                 {"master_public_key", "PEM"}, {"iterations", 500000}};
    QJsonObject zeroCountBlock = block;
    zeroCountBlock.insert("iterations", 0);
    // The secret in lower case, to show that reading accepts it while the saved file holds it in
    // its usual case.
    QString const lowerSecret = QString::fromStdString(k1.secretHex).toLower();
    Case const cases[] = {
        {"lower-case hex and extra members",
         {{"main_account", 0}, {"comment", "x"}, {"accounts", QJsonArray{QJsonObject{{"private_key", lowerSecret}, {"account_id", k1.address}, {"note", 1}}}}},
         {{"main_account", 0}, {"accounts", QJsonArray{QJsonObject{{"account_id", k1.address}, {"private_key", QString::fromStdString(k1.secretHex)}}}}}},
        {"a plain record drops the encrypted key and public key it also holds",
         {{"main_account", 0}, {"accounts", QJsonArray{QJsonObject{{"account_id", k1.address}, {"private_key", lowerSecret},
                                                                   {"encrypted_private_key", "AA"}, {"public_key", p1}}}}},
         {{"main_account", 0}, {"accounts", QJsonArray{QJsonObject{{"account_id", k1.address}, {"private_key", QString::fromStdString(k1.secretHex)}}}}}},
        {"a null plain key marks an encrypted record; a missing count becomes 500000",
         {{"main_account", 0}, {"encryption", block},
          {"accounts", QJsonArray{QJsonObject{{"account_id", k1.address}, {"private_key", QJsonValue()},
                                              {"encrypted_private_key", "aa"}, {"public_key", p1.toLower()}}}}},
         {{"main_account", 0}, {"encryption", savedBlock},
          {"accounts", QJsonArray{QJsonObject{{"account_id", k1.address}, {"encrypted_private_key", "AA"}, {"public_key", p1}}}}}},
        {"a count of 0 becomes 500000",
         {{"main_account", 0}, {"encryption", zeroCountBlock},
          {"accounts", QJsonArray{QJsonObject{{"account_id", k1.address}, {"encrypted_private_key", "AA"}, {"public_key", p1}}}}},
         {{"main_account", 0}, {"encryption", savedBlock},
          {"accounts", QJsonArray{QJsonObject{{"account_id", k1.address}, {"encrypted_private_key", "AA"}, {"public_key", p1}}}}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's setup is run again before each case, so each case writes and loads its own
        // store.
        WalletTest::SetUp();
        writeStore(QJsonDocument(c.stored).toJson());
        ModalScript script;
        WalletMain window;
        // No modal dialog may appear while any of these stores loads. Leniency here means loading
        // without asking the user anything.
        ASSERT_TRUE(script.seen().empty());
        ASSERT_EQ(window.keyStore().save(false), OperationResult::none);
        // Compared as parsed objects, so these cases check members and values, not layout.
        EXPECT_EQ(readStoreObject(), c.saved);
    }
}

TEST_F(KeyStoreSave, OlderSingleAccountFormIsConvertedAtStart)
{
    writeStore(QJsonDocument(QJsonObject{{"account_id", k1.address}, {"private_key", QString::fromStdString(k1.secretHex)}}).toJson());
    ModalScript script;
    WalletMain window;
    EXPECT_TRUE(script.seen().empty());
    EXPECT_NE(window.findChild<QTabWidget*>("tabWidget"), nullptr);
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + k1.address + ", offline]");
    // The file already matches the multi-account store for k1 with main account 0, without any
    // save call, so the conversion is written out while the window starts.
    EXPECT_EQ(readStore(), plainStore({k1}, 0));
    EXPECT_EQ(QFileInfo(documentsPath("keyStore.json")).permissions() & 0x7777, ownerOnly);
}

TEST_F(KeyStoreSave, OverwritingFirstLeavesTheSameDocumentAndWipesTheOldBytes)
{
    QByteArray const store = plainStore({k1, k2}, 0);
    writeStore(store);
    WalletMain window;
    // A first save gives the canonical bytes, which are the baseline for the overwriting save.
    ASSERT_EQ(window.keyStore().save(false), OperationResult::none);
    QByteArray const plainSave = readStore();

    // Watches the bytes the current file holds, so the test can check afterwards that they were
    // overwritten.
    BytesWatch const old(documentsPath("keyStore.json"));
    ASSERT_EQ(window.keyStore().save(true), OperationResult::none);
    EXPECT_EQ(readStore(), plainSave);
    // The old content must have been wiped across its full length, measured by the size of the
    // first save.
    EXPECT_TRUE(old.wiped(plainSave.size()));
}
