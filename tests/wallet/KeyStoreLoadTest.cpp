/*
 * Tests that every store the start cannot use is reported in a single critical message box. In
 * each such case the form is not built, the program ends with refusedStartStatus and the file is
 * left byte for byte. Most cases write a document with writeStore, run startExpectingQuit and
 * compare the one dialog it saw. Other tests place a directory, a dangling link, a pipe or a
 * linked second home where the store should be; they hold the store's lock from a helper process
 * or inject file-system faults through FileFaults. A further pair check that lockHeldOn reports
 * the lock held exactly while a WalletMain lives.
 */
#include "ModalScript.h"
#include "WalletFixture.h"

#include "tests/support/FakeRandom.h"
#include "tests/support/FileFaults.h"

#include "wallet/WalletMain.h"
#include "wallet/core/KeyStore.h"
#include "wallet/core/StartOutcome.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

using namespace kox::test;

namespace {

// What one start produced: the dialogs it showed, whether the tab form existed after construction,
// and the exit code, which stays -1 until runUntilQuit sets it.
struct Start {
    std::vector<SeenModal> seen;
    bool formBuilt = false;
    int exitCode = -1;
};

// Starts the wallet on the Documents folder as it is, answers every box with Ok, and runs the
// event loop until the program quits (it must, when the store cannot be used).
Start startExpectingQuit()
{
    Start start;
    // The script answers up to two boxes with Ok; tests that expect one box then check the count
    // seen, so an extra box fails the count instead of going unanswered.
    ModalScript script({ModalScript::press(QMessageBox::Ok), ModalScript::press(QMessageBox::Ok)});
    WalletMain window;
    window.show();
    // Read before the event loop runs, because a refused start shows its box and quits from within
    // the loop.
    start.formBuilt = window.findChild<QTabWidget*>("tabWidget") != nullptr;
    start.exitCode = runUntilQuit(5000);
    // Copied out before the script goes out of scope at the end of this function.
    start.seen = script.seen();
    return start;
}

// Box title for stores read in the current form, which has a numeric main_account.
QString const wallet = "Wallet";
// Box title for documents taken for the older single-account form.
QString const conversion = "Conversion";
QString const noAccountId = "Senseless wallet record found: no account ID";
QString const badAccountId = "Unable to decode your account ID, it looks like your wallet data was corrupted.";
// Shown with the account's address appended, as are the messages for a missing public key.
QString const noKeys = "Senseless wallet record found: no keys data for account ";
QString const noPublicKey =
    "Senseless wallet record found: encrypted private key is present, but no public key available for account ";
QString const badPrivateKey = "Unable to read private key, it looks like your wallet data was corrupted";
QString const keyMismatch = "Private key doesn't match your account ID, it looks like your wallet data was corrupted";
QString const badEncryptedKey = "Unable to decode encrypted key, it looks like your wallet data was corrupted";
QString const badMetadata = "Unable to decode encrypted wallet metadata";
QString const badAccounts = "Incorrect wallet JSON: unable to fetch accounts";

class KeyStoreLoad : public WalletTest {
protected:
    TestKey const k1 = testKey(1);
    TestKey const k2 = testKey(2);
};

} // namespace

TEST_F(KeyStoreLoad, EveryUnusableStoreIsReportedAndLeftAsItIs)
{
    QString const a1 = k1.address;
    QString const s1 = QString::fromStdString(k1.secretHex);
    QString const s2 = QString::fromStdString(k2.secretHex);
    QString const p1 = QString::fromStdString(k1.publicHex);
    // Template for an encryption block whose salt is %1. It ends with a comma so that it can be
    // spliced in just before "accounts".
    QString const block = R"("encryption": {"encrypted_master_private_key": "AABB", "iterations": 700000,
        "master_public_key": "-----BEGIN RSA PUBLIC KEY-----\nMIIB\n-----END RSA PUBLIC KEY-----\n", "salt": "%1"},)";
    // A salt of 16 hex digits is the accepted length; 8, 3 and 9-byte salts are refused in the
    // cases below.
    QString const goodBlock = block.arg("0102030405060708");
    // Builds a current-form store with the good block and one encrypted record for a1, varying
    // only the wrapped key and the public key.
    auto encryptedRecord = [&](QString const& wrapped, QString const& publicKey) {
        return QString(R"({"main_account": 0, %1 "accounts": [{"account_id": "%2", "encrypted_private_key": "%3", "public_key": "%4"}]})")
            .arg(goodBlock, a1, wrapped, publicKey);
    };
    // Fixes the public key to p1 and varies the master key and the count. The count is spliced in
    // unquoted, so a case can pass any JSON value text, such as a quoted string, null or true.
    auto withBlock = [&](QString const& masterKey, QString const& count) {
        return QString(R"({"main_account": 0, "encryption": {"encrypted_master_private_key": "%1", "iterations": %2,
            "master_public_key": "PEM", "salt": "0102030405060708"},
            "accounts": [{"account_id": "%3", "encrypted_private_key": "AABB", "public_key": "%4"}]})")
            .arg(masterKey, count, a1, p1);
    };
    auto withMasterKey = [&](QString const& masterKey) { return withBlock(masterKey, "700000"); };
    auto withCount = [&](QString const& count) { return withBlock("AABB", count); };
    // The older encrypted single-account form, with no main_account; its count is raw JSON text as
    // well.
    auto legacy = [&](QString const& saltHex, QString const& ciphertext, QString const& count) {
        return QString(R"({"account_id": "%1", "encrypted_private_key": "%2", "salt": "%3", "iterations": %4})")
            .arg(a1, ciphertext, saltHex, count);
    };
    // A valid plain store, used only to build the one case that only its size refuses.
    QString const whole = QString(R"({"main_account": 0, "accounts": [{"account_id": "%1", "private_key": "%2"}]})").arg(a1, s1);
    QString const tooLarge = "Unable to read your wallet file " + documentsPath("keyStore.json") +
                             ": it is larger than a wallet file can be (16 MiB).";
    // Like all zeros, this 64-digit value is refused as badPrivateKey even though it has the right
    // length.
    QString const order = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141";
    // Has the prefix and length of a compressed point yet is still refused, so the point itself is
    // checked, not only its shape.
    QString const offCurve = "02" + QString(64, 'F');

    struct Case {
        QString document;
        QString title;
        QString text;
    };
    // Each case is one whole document and the one box it must bring. A missing accounts array, an
    // empty one or an object all give badAccounts. A trailing blank after a key gives
    // badPrivateKey, a number where key text should be gives badPrivateKey, and a second record
    // for the same address with k2's key gives keyMismatch.
    Case const cases[] = {
        {R"({"main_account": 0})", wallet, badAccounts},
        {R"({"main_account": 0, "accounts": []})", wallet, badAccounts},
        {R"({"main_account": 0, "accounts": {"0": {}}})", wallet, badAccounts},
        {R"({"main_account": 0, "accounts": [{}]})", wallet, noAccountId},
        {QString(R"({"main_account": 0, "accounts": [{"account_id": "rNot0Address", "private_key": "%1"}]})").arg(s1), wallet, badAccountId},
        {QString(R"({"main_account": 0, "accounts": [{"account_id": "%1"}]})").arg(a1), wallet, noKeys + a1},
        {QString(R"({"main_account": 0, "accounts": [{"account_id": "%1", "encrypted_private_key": "AA"}]})").arg(a1), wallet, noPublicKey + a1},
        {QString(R"({"main_account": 0, "accounts": [{"account_id": "%1", "private_key": "1234"}]})").arg(a1), wallet, badPrivateKey},
        {QString(R"({"main_account": 0, "accounts": [{"account_id": "%1", "private_key": 5}]})").arg(a1), wallet, badPrivateKey},
        {QString(R"({"main_account": 0, "accounts": [{"account_id": "%1", "private_key": "%2"}]})").arg(a1, QString(64, '0')), wallet, badPrivateKey},
        {QString(R"({"main_account": 0, "accounts": [{"account_id": "%1", "private_key": "%2"}]})").arg(a1, order), wallet, badPrivateKey},
        {QString(R"({"main_account": 0, "accounts": [{"account_id": "%1", "private_key": "%2 "}]})").arg(a1, s1), wallet, badPrivateKey},
        {QString(R"({"main_account": 0, "accounts": [{"account_id": "%1", "private_key": "%2"}]})").arg(a1, s2), wallet, keyMismatch},
        {QString(R"({"main_account": 0, "accounts": [{"account_id": "%1", "private_key": "%2"}, {"account_id": "%1", "private_key": "%3"}]})")
             .arg(a1, s1, s2), wallet, keyMismatch},
        // Encrypted records need a whole encryption block beside them.
        {QString(R"({"main_account": 0, "accounts": [{"account_id": "%1", "private_key": null, "encrypted_private_key": "AA", "public_key": "%2"}]})")
             .arg(a1, p1), wallet, badMetadata},
        {QString(R"({"main_account": 0, %1 "accounts": [{"account_id": "%2", "private_key": "%3"}]})").arg(block.arg("123"), a1, s1), wallet, badMetadata},
        {QString(R"({"main_account": 0, %1 "accounts": [{"account_id": "%2", "private_key": "%3"}]})").arg(block.arg("01020304"), a1, s1), wallet, badMetadata},
        {QString(R"({"main_account": 0, %1 "accounts": [{"account_id": "%2", "private_key": "%3"}]})").arg(block.arg("XYXYXYXYXYXYXYXY"), a1, s1), wallet, badMetadata},
        {QString(R"({"main_account": 0, "encryption": {"encrypted_master_private_key": "AABB", "salt": "0102030405060708"},
             "accounts": [{"account_id": "%1", "private_key": "%2"}]})").arg(a1, s1), wallet, badMetadata},
        {QString(R"({"main_account": 0, "encryption": {"encrypted_master_private_key": "AABB", "salt": "0102030405060708",
             "master_public_key": "PEM", "iterations": -3}, "accounts": [{"account_id": "%1", "private_key": "%2"}]})").arg(a1, s1), wallet, badMetadata},
        // The key text counts up to its first zero character, as far as a save writes it.
        {QString(R"({"main_account": 0, "encryption": {"encrypted_master_private_key": "AABB", "salt": "0102030405060708",
             "master_public_key": "\u0000PEM"}, "accounts": [{"account_id": "%1", "private_key": "%2"}]})").arg(a1, s1), wallet, badMetadata},
        // A public key must be a whole compressed point.
        {encryptedRecord("AABB", p1.left(64)), wallet, badEncryptedKey},
        {encryptedRecord("AABB", "04" + p1.mid(2)), wallet, badEncryptedKey},
        {encryptedRecord("AABB", offCurve), wallet, badEncryptedKey},
        {encryptedRecord("AABB", p1 + "00"), wallet, badEncryptedKey},
        {encryptedRecord("", p1), wallet, badEncryptedKey},
        {encryptedRecord("ABC", p1), wallet, badEncryptedKey},
        // As a plain record's key, an encrypted record's public key must be its account's.
        {encryptedRecord("AABB", QString::fromStdString(k2.publicHex)), wallet, keyMismatch},
        // The main account must index the accounts.
        {QString(R"({"main_account": 1, "accounts": [{"account_id": "%1", "private_key": "%2"}]})").arg(a1, s1), wallet, badAccounts},
        {QString(R"({"main_account": -1, "accounts": [{"account_id": "%1", "private_key": "%2"}]})").arg(a1, s1), wallet, badAccounts},
        {QString(R"({"main_account": 0.5, "accounts": [{"account_id": "%1", "private_key": "%2"}]})").arg(a1, s1), wallet, badAccounts},
        {QString(R"({"main_account": 1e300, "accounts": [{"account_id": "%1", "private_key": "%2"}]})").arg(a1, s1), wallet, badAccounts},
        // Anything without a numeric main account is taken for the older single-account form.
        {"not a JSON document", conversion, noAccountId},
        {"", conversion, noAccountId},
        {"[1, 2, 3]", conversion, noAccountId},
        {QString(R"({"main_account": "0", "accounts": [{"account_id": "%1", "private_key": "%2"}]})").arg(a1, s1), conversion, noAccountId},
        {QString(R"({"account_id": "%1"})").arg(a1), conversion, noKeys + a1},
        {QString(R"({"account_id": "1x", "private_key": "%1"})").arg(s1), conversion, badAccountId},
        {QString(R"({"account_id": "%1", "private_key": "%2"})").arg(a1, s2), conversion, keyMismatch},
        {QString(R"({"account_id": "%1", "private_key": "77"})").arg(a1), conversion, badPrivateKey},
        // The older encrypted form: its salt, ciphertext and count are checked before any pass
        // phrase is asked for.
        {legacy("01020304050607", "AABB", "10"), conversion, badMetadata},
        {legacy("010203040506070809", "AABB", "10"), conversion, badMetadata},
        {legacy("0102030405060708ZZ", "AABB", "10"), conversion, badMetadata},
        {legacy("0102030405060708", "AABBZZ", "10"), conversion, badEncryptedKey},
        {legacy("0102030405060708", "", "10"), conversion, badEncryptedKey},
        {legacy("0102030405060708", "AABB", "-1"), conversion, badMetadata},
        {legacy("0102030405060708", "AABB", "10000001"), conversion, badMetadata},
        {legacy("0102030405060708", "AABB", "\"10\""), conversion, badMetadata},
        // Hex members are read whole: text that is not pairs of hex digits is corrupted data, not
        // a shorter value.
        {QString(R"({"main_account": 0, %1 "accounts": [{"account_id": "%2", "private_key": "%3"}]})").arg(block.arg("0102030405060708AZ"), a1, s1), wallet, badMetadata},
        {QString(R"({"main_account": 0, %1 "accounts": [{"account_id": "%2", "private_key": "%3"}]})").arg(block.arg("01020304 05060708"), a1, s1), wallet, badMetadata},
        {withMasterKey("AABB  CC"), wallet, badMetadata},
        {withMasterKey("AABBXX"), wallet, badMetadata},
        {encryptedRecord("AABBXX", p1), wallet, badEncryptedKey},
        {encryptedRecord("AA  BB", p1), wallet, badEncryptedKey},
        {encryptedRecord("AABB", p1 + "ZZ"), wallet, badEncryptedKey},
        // A stored count that is not a whole number in 1..10000000 is refused: writing back any
        // other count would lock the user out.
        {withCount("\"700000\""), wallet, badMetadata},
        {withCount("0.5"), wallet, badMetadata},
        {withCount("10000001"), wallet, badMetadata},
        {withCount("1e300"), wallet, badMetadata},
        {withCount("null"), wallet, badMetadata},
        {withCount("true"), wallet, badMetadata},
        // A whole store that only its size refuses: one blank past the bound.
        {whole.leftJustified(static_cast<int>(largestKeyStoreFile) + 1, ' '), wallet, tooLarge},
    };
    for (Case const& c : cases) {
        // Only the first 400 characters go into the trace, since the size case is over 16 MiB
        // long.
        SCOPED_TRACE(c.document.left(400).toStdString());
        WalletTest::SetUp();
        writeStore(c.document.toUtf8());
        Start const start = startExpectingQuit();
        ASSERT_EQ(start.seen.size(), 1u);
        EXPECT_EQ(start.seen[0].className, "QMessageBox");
        EXPECT_EQ(start.seen[0].title, c.title);
        EXPECT_EQ(start.seen[0].text, c.text);
        EXPECT_EQ(start.seen[0].icon, QMessageBox::Critical);
        EXPECT_FALSE(start.formBuilt);
        EXPECT_EQ(start.exitCode, refusedStartStatus);
        // A refused start never writes the store: the bytes read back are the bytes written.
        EXPECT_EQ(readStore(), c.document.toUtf8());
    }
}

TEST_F(KeyStoreLoad, AStoreThatNamesAMemberTwiceIsUnreadableAndLeftAsItIs)
{
    QString const a1 = k1.address;
    QString const s1 = QString::fromStdString(k1.secretHex);
    QString const s2 = QString::fromStdString(k2.secretHex);
    QString const documents[] = {
        QString(R"({"main_account": 0, "accounts": [{"account_id": "%1", "private_key": "%2", "private_key": "%3"}]})").arg(a1, s1, s2),
        QString(R"({"main_account": 0, "accounts": [{"account_id": "%1", "private_key": "%2"}], "accounts": []})").arg(a1, s1),
        QString(R"({"main_account": 0, "main_\u0061ccount": 0, "accounts": [{"account_id": "%1", "private_key": "%2"}]})").arg(a1, s1),
        QString(R"({"account_id": "%1", "private_key": "%2", "account_id": "%1"})").arg(a1, s1),
        QString(R"({"main_account": 0, "\ud800": 0, "accounts": [{"account_id": "%1", "private_key": "%2"}]})").arg(a1, s1),
        QString("{\"main_account\": 0, \"accounts\": [{\"account_id\": \"%1\", \"private_key\": \"%2\", \"\xEE\x80\x80\": 1, "
                "\"\\ud800\\udc00\": 2}]}")
            .arg(a1, s1),
    };
    for (QString const& document : documents) {
        SCOPED_TRACE(document.toStdString());
        WalletTest::SetUp();
        writeStore(document.toUtf8());
        Start const start = startExpectingQuit();
        ASSERT_EQ(start.seen.size(), 1u);
        EXPECT_EQ(start.seen[0].title, wallet);
        // Every one of these documents gets this same text, naming the store's path.
        EXPECT_EQ(start.seen[0].text,
                  "Unable to read your wallet file " + documentsPath("keyStore.json") +
                      ": it names a member twice in one object, holds a member name that is not plain Unicode text or "
                      "has a character above U+D7FF, or nests deeper than 1024 levels.");
        EXPECT_EQ(start.seen[0].icon, QMessageBox::Critical);
        EXPECT_FALSE(start.formBuilt);
        EXPECT_EQ(readStore(), document.toUtf8());
    }
}

// A directory at the store's path exists but cannot be read as a store. It must be reported
// instead of treated as a first run, and the directory must still be there afterwards.
TEST_F(KeyStoreLoad, StoreThatExistsButCannotBeReadIsNeverReplaced)
{
    ASSERT_TRUE(QDir().mkpath(documentsPath("keyStore.json")));
    Start const start = startExpectingQuit();
    ASSERT_EQ(start.seen.size(), 1u);
    EXPECT_EQ(start.seen[0].className, "QMessageBox") << "no first-run import dialog";
    EXPECT_EQ(start.seen[0].title, wallet);
    EXPECT_TRUE(start.seen[0].text.startsWith("Unable to read your wallet file " + documentsPath("keyStore.json")))
        << start.seen[0].text.toStdString();
    EXPECT_FALSE(start.formBuilt);
    EXPECT_TRUE(QFileInfo(documentsPath("keyStore.json")).isDir());
}

// A link whose target is missing is not a first run either, and the start must not create the
// missing folder by following the link.
TEST_F(KeyStoreLoad, DanglingLinkInThePlaceOfTheStoreIsNotAFirstRun)
{
    ASSERT_TRUE(QDir().mkpath(documentsPath("")));
    ASSERT_TRUE(QFile::link(documentsPath("gone/keyStore.json"), documentsPath("keyStore.json")));
    Start const start = startExpectingQuit();
    ASSERT_EQ(start.seen.size(), 1u);
    EXPECT_EQ(start.seen[0].className, "QMessageBox");
    EXPECT_TRUE(start.seen[0].text.startsWith("Unable to read your wallet file"));
    EXPECT_FALSE(QFileInfo::exists(documentsPath("gone")));
}

TEST_F(KeyStoreLoad, AWalletKilledWhileItHoldsTheStoreLetsTheNextStartOpenIt)
{
    // Another process holds the store as a wallet does, until it is killed, as an out-of-memory
    // kill or a power cut of a container ends a wallet: the system ends the lock with it, every
    // time, whatever pid the next start gets.
    QByteArray const store = plainStore({k1}, 0);
    writeStore(store);
    QString const path = documentsPath("keyStore.json");
    // A second round shows that a lock from a killed holder does not linger and block a later
    // start.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess holder;
        // The helper prints "locked" once it holds the lock; the test waits for that line so that
        // the start runs only while the lock is surely held.
        holder.start(KOX_SAVE_WRITER, {"lock", path});
        ASSERT_TRUE(holder.waitForReadyRead(30000));
        ASSERT_EQ(holder.readLine(), "locked\n");
        Start const refused = startExpectingQuit();
        ASSERT_EQ(refused.seen.size(), 1u);
        EXPECT_EQ(refused.seen[0].title, wallet);
        EXPECT_EQ(refused.seen[0].text, heldText(path));
        EXPECT_EQ(refused.seen[0].icon, QMessageBox::Critical);
        EXPECT_FALSE(refused.formBuilt);

        // The test kills the helper and waits for it to finish, so the system has ended its lock
        // before the next WalletMain is constructed.
        holder.kill();
        ASSERT_TRUE(holder.waitForFinished(30000));
        // An empty script: any dialog at all would fail the empty check.
        ModalScript script;
        WalletMain window;
        EXPECT_TRUE(script.seen().empty());
        EXPECT_NE(window.findChild<QTabWidget*>("tabWidget"), nullptr);
        EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + k1.address + ", offline]");
    }
    EXPECT_EQ(readStore(), store);
}

TEST_F(KeyStoreLoad, ASecondHomeWhoseStoreIsALinkToThisOneStopsAtTheLockOfTheWalletRunningOnIt)
{
    struct Case {
        char const* what;
        bool symbolic;
    };
    Case const cases[] = {{"a symbolic link", true}, {"a hard link", false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        WalletTest::SetUp();
        QByteArray const store = plainStore({k1}, 0);
        writeStore(store);
        QTemporaryDir secondHome;
        QString const linked = secondHome.filePath("Documents/keyStore.json");
        ASSERT_TRUE(QDir().mkpath(secondHome.filePath("Documents")));
        if (c.symbolic)
            ASSERT_TRUE(QFile::link(documentsPath("keyStore.json"), linked));
        else
            addHardLink(documentsPath("keyStore.json"), linked);
        // The message names the symbolic link together with its canonical target, but a hard link
        // only by its own name.
        QString const named = c.symbolic ? linked + " (the link to " + QFileInfo(documentsPath("keyStore.json")).canonicalFilePath() + ")"
                                         : linked;
        // The Documents folder is the home's: the second window is a wallet of the second home.
        auto const startInTheSecondHome = [&] {
            QByteArray const home = qgetenv("HOME");
            qputenv("HOME", secondHome.path().toUtf8());
            Start const second = startExpectingQuit();
            qputenv("HOME", home);
            return second;
        };

        // The first wallet stays alive through the second start and holds the lock on the shared
        // file.
        WalletMain first;
        Start const second = startInTheSecondHome();
        ASSERT_EQ(second.seen.size(), 1u);
        EXPECT_EQ(second.seen[0].title, wallet);
        EXPECT_EQ(second.seen[0].text, heldText(named));
        EXPECT_FALSE(second.formBuilt);

        QString added;
        {
            ModalScript script({ModalScript::press(QMessageBox::Ok)});
            // After this save the first home's file holds two accounts while the hard link still
            // holds the old bytes, so the save replaces the store instead of writing into it in
            // place.
            ASSERT_EQ(first.keyStore().addRandomAccount(added), OperationResult::none);
            // The other name holds the plain store it held: left whole, and the user told so.
            EXPECT_EQ(script.seen().size(), c.symbolic ? 0u : 1u);
        }
        // The account the first wallet reported saved is in the file.
        QJsonArray const accounts = readStoreObject().value("accounts").toArray();
        ASSERT_EQ(accounts.size(), 2);
        EXPECT_EQ(accounts.at(1).toObject().value("account_id").toString(), added);
        if (c.symbolic) {
            // Through the symbolic link the second home reaches the file the first wallet still
            // locks, so it is refused again.
            EXPECT_EQ(startInTheSecondHome().seen.size(), 1u);
        } else {
            EXPECT_EQ(fileContent(linked), store);
        }
    }
}

TEST_F(KeyStoreLoad, AStoreThatCannotBeLockedOrReadSaysWhyAndTheProgramEnds)
{
    // A file system that gives no lock (a network one whose lock service is down), or a file the
    // user may not read: the person is told what to fix. A file on a read-only disk is locked
    // all the same, and opens.
    QByteArray const store = plainStore({k1}, 0);
    // FileFaults is set on the Documents folder, and calls are matched against the store's path.
    std::string const documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    std::string const storeFile = documentsPath("keyStore.json").toStdString();
    QString const path = documentsPath("keyStore.json");
    enum Fault { noLock, unreadable, readOnlyDisk };
    struct Case {
        char const* what;
        Fault fault;
        QString text;   // empty: the store opens
    };
    Case const cases[] = {
        {"a file system that gives no lock", noLock,
         "Unable to lock your wallet file " + path + ": No locks available. The wallet opens the file only once it holds its "
         "lock, so that no second KOX Wallet can save over the accounts it adds. On a network file system, make sure its "
         "lock service runs; or copy the file to a disk of this computer."},
        {"a file the user may not read", unreadable, "Unable to read your wallet file " + path + ": Permission denied"},
        {"a read-only disk", readOnlyDisk, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        WalletTest::SetUp();
        writeStore(store);
        // A clean start under FileFaults records the index of the first open of the store. The
        // read-only case then fails only that call with EROFS, and the start must still open the
        // store and hold its lock.
        std::size_t firstOpen = 0;
        {
            FileFaults watching(documents);
            WalletMain window;
            // The calls are read while watching is alive, and only the index is kept once it ends.
            std::vector<FileFaults::Call> const& calls = watching.calls();
            auto const opened = std::find_if(calls.begin(), calls.end(), [&](FileFaults::Call const& call) {
                return call.step == FileFaults::Step::Open && call.path == storeFile;
            });
            ASSERT_NE(opened, calls.end());
            firstOpen = static_cast<std::size_t>(opened - calls.begin());
        }
        Start start;
        {
            FileFaults faults(documents);
            if (c.fault == noLock)
                faults.failEvery(FileFaults::Step::Lock, ENOLCK);
            else if (c.fault == unreadable)
                faults.failEvery(FileFaults::Step::Open, EACCES);
            else
                faults.failCall(firstOpen, EROFS);
            // An empty expected text means the store must open with no dialog and with its lock
            // held despite the fault.
            if (c.text.isEmpty()) {
                ModalScript script;
                WalletMain window;
                EXPECT_TRUE(script.seen().empty());
                EXPECT_NE(window.findChild<QTabWidget*>("tabWidget"), nullptr);
                EXPECT_TRUE(lockHeldOn(path));
            } else {
                start = startExpectingQuit();
            }
            // struck() confirms that the injected fault was actually hit, so a passing case cannot
            // come from a fault that missed the store.
            EXPECT_TRUE(faults.struck());
        }
        // Read after the fault scope ends, so the read itself meets no injected failure.
        EXPECT_EQ(readStore(), store);
        if (c.text.isEmpty())
            continue;
        ASSERT_EQ(start.seen.size(), 1u);
        EXPECT_EQ(start.seen[0].title, wallet);
        EXPECT_EQ(start.seen[0].text, c.text);
        EXPECT_EQ(start.seen[0].icon, QMessageBox::Critical);
        EXPECT_FALSE(start.formBuilt);
        EXPECT_EQ(start.exitCode, refusedStartStatus);
    }
}

TEST_F(KeyStoreLoad, AHomeWhoseNameIsNotUtf8ReachesTheStoreInIt)
{
    // A home named on a Latin-1 system: its name holds a byte that is no UTF-8. The wallet opens
    // the store there, makes no folder beside it, and shows the byte as \xF6 in a message.
    QTemporaryDir base;
    // The home name is raw bytes with one byte that is not UTF-8, made with POSIX calls on those
    // bytes.
    QByteArray const home = QFile::encodeName(base.path()) + "/h\xF6me";
    QByteArray const documents = home + "/Documents";
    QByteArray const storeName = documents + "/keyStore.json";
    ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
    ASSERT_EQ(::mkdir(documents.constData(), 0700), 0);
    QByteArray const store = plainStore({k1}, 0);
    // O_EXCL makes sure the file is newly created at exactly this byte path.
    int const written = ::open(storeName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(written, 0);
    ASSERT_EQ(::write(written, store.constData(), static_cast<std::size_t>(store.size())), store.size());
    ::close(written);

    QByteArray const ownHome = qgetenv("HOME");
    qputenv("HOME", home);
    {
        ModalScript script;
        WalletMain window;
        EXPECT_TRUE(script.seen().empty());
        EXPECT_NE(window.findChild<QTabWidget*>("tabWidget"), nullptr);
        EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + k1.address + ", offline]");
        // decodeName turns the byte path back into the QString form through which the wallet
        // itself reached the file.
        EXPECT_TRUE(lockHeldOn(QFile::decodeName(storeName)));
    }
    // The store is replaced by a FIFO, which must be refused as a pipe instead of being opened for
    // reading.
    ASSERT_EQ(::unlink(storeName.constData()), 0);
    ASSERT_EQ(::mkfifo(storeName.constData(), 0600), 0);
    Start const refused = startExpectingQuit();
    qputenv("HOME", ownHome);

    ASSERT_EQ(refused.seen.size(), 1u);
    // The byte that is not UTF-8 appears in the message as the escape \xF6, next to the path's
    // readable parts.
    EXPECT_EQ(refused.seen[0].text, "Unable to read your wallet file " + base.path() + "/h\\xF6me/Documents/keyStore.json: "
                                    "it is a pipe, not a file.");
    // The base folder holds only the home directory, so the start made no folder beside it.
    EXPECT_EQ(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
}

TEST_F(KeyStoreLoad, NoRandomSourceAtStartIsReportedAndTheProgramEnds)
{
    // The store reads, but each history draws the key of its index from the random engine.
    QByteArray const store = plainStore({k1, k2}, 0);
    // Two accounts, so the start needs the random source after the store has been read.
    writeStore(store);
    Start start;
    {
        // While the fake random source built from 0 is in scope, the start reports Insufficient
        // entropy and ends.
        ScopedFakeRandom const failing(0);
        start = startExpectingQuit();
    }
    ASSERT_EQ(start.seen.size(), 1u);
    EXPECT_EQ(start.seen[0].title, wallet);
    EXPECT_EQ(start.seen[0].text, "Insufficient entropy");
    EXPECT_EQ(start.seen[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(start.formBuilt);
    EXPECT_EQ(start.exitCode, refusedStartStatus);
    EXPECT_EQ(readStore(), store);
}

TEST_F(KeyStoreLoad, LockIsHeldWhileTheWindowLivesAndFreedAfter)
{
    // The lock is held while the window lives and is gone after it is destroyed. No .lock file
    // exists beside the store, so the lock is taken on the store file itself.
    writeStore(plainStore({k1}, 0));
    {
        WalletMain window;
        EXPECT_TRUE(lockHeldOn(documentsPath("keyStore.json")));
    }
    EXPECT_FALSE(lockHeldOn(documentsPath("keyStore.json")));
    EXPECT_FALSE(QFileInfo::exists(documentsPath("keyStore.json.lock")));
}
