// The key store on its own, with scripted answers instead of dialogs: what it asks of a person,
// and the file it keeps, wherever that is.

#include "EndlessPipe.h"
#include "ScriptedPrompts.h"
#include "StoreContent.h"
#include "WalletFixture.h"
#include "tests/support/MemoryBound.h"

#include "tests/support/qt/ProcessMemory.h"

#include "wallet/core/KeyStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sys/file.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace kox::test;

namespace {

using Severity = OperationResult::Severity;

// A store whose file lies in a folder of the test's own, under a name of its own. New
// encryptions stretch a few rounds only.
class KeyStoreOnItsOwn : public EncryptingWalletTest {
protected:
    QString path() const { return folder.filePath("wallet.json"); }
    KeyStore::Location location() const
    {
        return [this] { return path(); };
    }

    QTemporaryDir folder;
    TestKey const k1 = testKey(1);
    TestKey const k2 = testKey(2);
};

std::string const checking = "busy: Checking your pass phrase...";
std::string const encrypting = "busy: Encrypting your wallet...";
std::string const untypable = "new pass phrase again: This pass phrase holds a line break, a tab or another control "
                              "character, which cannot be typed again when the wallet asks for it. Please enter a pass "
                              "phrase without one.";

} // namespace

TEST_F(KeyStoreOnItsOwn, ALockFileThatNamesNoOwnerIsTakenOverOnlyOnceItIsOldAndNoOneHoldsIt)
{
    // What a wallet killed, or a machine that lost power, between making its lock file and
    // writing its name into it leaves behind.
    struct Case {
        char const* name;
        QByteArray content;
        qint64 ageSeconds;
        bool heldOpen;
        bool takenOver;
    };
    Case const cases[] = {
        {"empty, an hour old", "", 3600, false, true},
        {"cut in its first line, an hour old", "12", 3600, false, true},
        {"empty, just made: a wallet may be writing it", "", 0, false, false},
        {"empty and old, but a live process holds it", "", 3600, true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path(), plainStore({k1}, 0));
        QString const lockName = path() + ".lock";
        QFile lockFile(lockName);
        ASSERT_TRUE(lockFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lockFile.write(c.content);
        lockFile.flush();
        ASSERT_TRUE(lockFile.setFileTime(QDateTime::currentDateTime().addSecs(-c.ageSeconds),
                                         QFileDevice::FileModificationTime));
        if (c.heldOpen)
            ASSERT_EQ(flock(lockFile.handle(), LOCK_EX | LOCK_NB), 0);
        else
            lockFile.close();
        ScriptedPrompts prompts;
        QString newAddress;
        {
            KeyStore store(prompts, location());
            OperationResult const loaded = store.load(newAddress);
            if (c.takenOver) {
                ASSERT_EQ(loaded, OperationResult::none);
                EXPECT_EQ(store.address(0), k1.address);
            } else {
                EXPECT_EQ(loaded.text, "Another KOX Wallet is already using your wallet file " + path() +
                                           ". Close it before starting the wallet again.");
            }
        }
        lockFile.close();
        QFile::remove(lockName);
    }
}

TEST_F(KeyStoreOnItsOwn, KeepsItsFileLockAndLeftoversWhereItIsToldAndNothingInDocuments)
{
    writeFile(path(), plainStore({k1}, 0));
    writeFile(path() + ".saving", plainStore({k2}, 0));
    ScriptedPrompts prompts;
    QString newAddress;
    {
        KeyStore store(prompts, location());
        ASSERT_EQ(store.load(newAddress), OperationResult::none);
        EXPECT_TRUE(prompts.told.empty());
        EXPECT_FALSE(QFileInfo::exists(path() + ".saving"));
        EXPECT_TRUE(QFileInfo::exists(path() + ".lock"));
        EXPECT_EQ(store.address(0), k1.address);

        KeyStore second(prompts, location());
        OperationResult const refused = second.load(newAddress);
        EXPECT_EQ(refused.title, "Wallet");
        EXPECT_EQ(refused.text, "Another KOX Wallet is already using your wallet file " + path() +
                                    ". Close it before starting the wallet again.");
        // Refused, the second store never writes over the file.
        EXPECT_NE(second.save(false), OperationResult::none);
        ASSERT_EQ(store.switchMainAccount(0), OperationResult::none);
    }
    EXPECT_FALSE(QFileInfo::exists(path() + ".lock"));
    EXPECT_EQ(fileContent(path()), plainStore({k1}, 0));
    EXPECT_EQ(QDir(documentsPath("")).entryList({"keyStore.json*"}, QDir::AllEntries | QDir::Hidden), QStringList());

    KeyStore after(prompts, location());
    EXPECT_EQ(after.load(newAddress), OperationResult::none);
}

TEST_F(KeyStoreOnItsOwn, AsksAPersonOnlyWhatEachStepNeedsAndDoesTheLongWorkAsBusy)
{
    QByteArray const olderEncrypted = legacyEncryptedStore(k1, "old", 20);
    QJsonObject olderBadSalt = QJsonDocument::fromJson(olderEncrypted).object();
    olderBadSalt["salt"] = "0102";
    // Every step but the load itself comes after a load that asks nothing.
    enum Step { load, unlock, exportKey, addKey, encrypt };
    struct Case {
        char const* what;
        QByteArray file;   // empty: none, a first run
        Step step;
        std::deque<std::string> passPhrases;
        std::deque<std::pair<std::string, std::string>> newPassPhrases;
        std::deque<std::string> keyTexts;
        QString result;   // the result's text
        std::vector<std::string> asked;
    };
    Case const cases[] = {
        {"unlock of a plain key", plainStore({k1}, 0), unlock, {}, {}, {}, "none", {}},
        {"unlock, wrong pass phrase first", encryptedStore({k1, k2}, 1, "pw"), unlock, {"wrong", "pw"}, {}, {}, "none",
         {"pass phrase", checking, "pass phrase", checking}},
        {"unlock cancelled", encryptedStore({k1}, 0, "pw"), unlock, {}, {}, {}, "password", {"pass phrase"}},
        {"export of a wrapped key", encryptedStore({k1}, 0, "pw"), exportKey, {"pw"}, {}, {}, "none", {"pass phrase", checking}},
        {"a key added to an encrypted store", encryptedStore({k1}, 0, "pw"), addKey, {}, {}, {}, "none", {}},
        {"older encrypted store converted", olderEncrypted, load, {"wrong", "old"}, {}, {}, "none",
         {"pass phrase", checking, "pass phrase", checking, encrypting}},
        {"older encrypted store whose salt is no salt", QJsonDocument(olderBadSalt).toJson(), load, {"old"}, {}, {},
         "Unable to decode encrypted wallet metadata", {}},
        {"encrypting", plainStore({k1, k2}, 0), encrypt, {}, {{"pw", "pw"}}, {}, "Your wallet file was successfully encrypted.",
         {"new pass phrase", encrypting}},
        {"encrypting, the confirmation differs", plainStore({k1}, 0), encrypt, {}, {{"pw", "pW"}}, {},
         "Entered passwords do not match.", {"new pass phrase"}},
        {"encrypting cancelled", plainStore({k1}, 0), encrypt, {}, {}, {}, "password", {"new pass phrase"}},
        {"encrypting, a pass phrase pasted with its line break first", plainStore({k1}, 0), encrypt, {},
         {{"pw\n", "pw\n"}, {"pw", "pw"}}, {}, "Your wallet file was successfully encrypted.",
         {"new pass phrase", untypable, encrypting}},
        {"encrypting, a tab in the confirmation, then cancelled", plainStore({k1}, 0), encrypt, {}, {{"pw", "pw\t"}}, {},
         "password", {"new pass phrase", untypable}},
        {"unlock of a store encrypted under a phrase with a line break", encryptedStore({k1}, 0, "pw\n"), unlock,
         {"pw", "pw\n"}, {}, {}, "none", {"pass phrase", checking, "pass phrase", checking}},
        {"older encrypted store under a phrase with a line break, converted", legacyEncryptedStore(k1, "old\r\n", 20), load,
         {"old\r\n"}, {}, {}, "none", {"pass phrase", checking, encrypting}},
        {"encrypting an encrypted store", encryptedStore({k1}, 0, "pw"), encrypt, {}, {{"pw", "pw"}}, {},
         "Changing passphrase is not yet implemented.", {}},
        {"first run, a text that is no key, then a key", {}, load, {}, {}, {"not a key", k2.wif.toStdString()},
         "call request handlers", {"key to import", "key to import again"}},
        {"first run, a new key", {}, load, {}, {}, {}, "call request handlers", {"key to import"}},
        {"first run, a key pasted with blanks and a line break around it", {}, load, {}, {},
         {" \t" + k2.wif.toStdString() + "\r\n"}, "call request handlers", {"key to import"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        if (!c.file.isEmpty())
            writeFile(path(), c.file);
        ScriptedPrompts prompts;
        KeyStore store(prompts, location());
        QString text;
        if (c.step != load) {
            ASSERT_EQ(store.load(text), OperationResult::none);
            ASSERT_TRUE(prompts.asked.empty());
        }
        prompts.passPhrases = c.passPhrases;
        prompts.newPassPhrases = c.newPassPhrases;
        prompts.keyTexts = c.keyTexts;
        OperationResult result;
        switch (c.step) {
        case load:
            result = store.load(text);
            break;
        case unlock:
            result = store.unlockMainAccount();
            break;
        case exportKey:
            result = store.exportSecretKeyText(text);
            break;
        case addKey:
            result = store.addRandomAccount(text);
            break;
        case encrypt:
            result = store.encrypt();
            break;
        }
        EXPECT_EQ(result.text, c.result);
        EXPECT_EQ(prompts.asked, c.asked);
        // But for an unlock, whose caller uses the key, no key of an encrypted store is left open.
        if (c.step != unlock) {
            for (AccountRecord const& record : store.records())
                if (!record.encryptedSecretKey.empty()) {
                    EXPECT_EQ(record.secretKey, zeroSecretKey());
                }
        }
    }
}

TEST_F(KeyStoreOnItsOwn, ThroughAWholeLifeTheFileKeepsWhatTheStoreWasToldAndOpensAgain)
{
    ScriptedPrompts prompts;
    QString k3Address;
    {
        KeyStore store(prompts, location());
        prompts.keyTexts = {k1.wif.toStdString()};
        QString newAddress;
        ASSERT_EQ(store.load(newAddress), OperationResult::callRequestHandlers);
        EXPECT_EQ(newAddress, k1.address);
        ASSERT_EQ(store.addRandomAccount(k3Address), OperationResult::none);
        ASSERT_EQ(store.importSecretKey(SecureString(k2.wif.toStdString().c_str()), newAddress), OperationResult::none);
        OperationResult const again = store.importSecretKey(SecureString(k1.wif.toStdString().c_str()), newAddress);
        EXPECT_EQ(again.text, "This key already exists in your wallet");
        EXPECT_EQ(again.severity, Severity::warning);
        ASSERT_EQ(store.switchMainAccount(2), OperationResult::none);

        prompts.newPassPhrases = {{"pass phrase", "pass phrase"}};
        EXPECT_EQ(store.encrypt().text, "Your wallet file was successfully encrypted.");
        prompts.passPhrases = {"pass phrase"};
        QString exported;
        ASSERT_EQ(store.exportSecretKeyText(exported), OperationResult::none);
        EXPECT_EQ(exported, k2.wif);
        EXPECT_EQ(store.mainRecord().secretKey, zeroSecretKey());
    }
    QJsonObject const document = QJsonDocument::fromJson(fileContent(path())).object();
    EXPECT_EQ(document.value("main_account").toInt(-1), 2);
    EXPECT_TRUE(document.contains("encryption"));

    ScriptedPrompts later;
    KeyStore reopened(later, location());
    QString newAddress;
    ASSERT_EQ(reopened.load(newAddress), OperationResult::none);
    EXPECT_TRUE(later.asked.empty());
    ASSERT_EQ(reopened.records().size(), 3u);
    EXPECT_EQ(reopened.address(0), k1.address);
    EXPECT_EQ(reopened.address(1), k3Address);
    EXPECT_EQ(reopened.address(2), k2.address);
    EXPECT_EQ(reopened.mainAccount(), 2u);
    for (AccountRecord const& record : reopened.records()) {
        EXPECT_FALSE(record.encryptedSecretKey.empty());
        EXPECT_EQ(record.secretKey, zeroSecretKey());
    }
    later.passPhrases = {"pass phrase"};
    ASSERT_EQ(reopened.unlockMainAccount(), OperationResult::none);
    EXPECT_EQ(ondine::secretKeyToHex(reopened.mainRecord().secretKey), k2.secretHex);
    reopened.wipeUnlockedKey();
    EXPECT_EQ(reopened.mainRecord().secretKey, zeroSecretKey());
}

TEST_F(KeyStoreOnItsOwn, OneFileReachedThroughLinksIsOpenedByOneWalletAtATime)
{
    // Another home's store linked to this one's, or this one's linked elsewhere, directly or
    // through a chain of links: the wallet that comes second meets the first one's lock and
    // stops before it reads the file, so it can never save over the accounts the first one adds.
    QTemporaryDir otherHome;
    QString const link = otherHome.filePath("keyStore.json");
    QString const chain = otherHome.filePath("chain.json");
    QString const real = path();
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(QFile::link(link, chain));
    struct Case {
        char const* what;
        QString first;
        QString second;
    };
    Case const cases[] = {
        {"the second through a link", real, link},
        {"the second through a chain of links", real, chain},
        {"the first through a link", link, real},
        {"both through links", chain, link},
    };
    auto const named = [&](QString const& place) {
        return place == real ? real : place + " (the link to " + QFileInfo(real).canonicalFilePath() + ")";
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(real, plainStore({k1}, 0));
        ScriptedPrompts prompts;
        QString newAddress;
        KeyStore first(prompts, [&] { return c.first; });
        ASSERT_EQ(first.load(newAddress), OperationResult::none);
        KeyStore second(prompts, [&] { return c.second; });
        OperationResult const refused = second.load(newAddress);
        EXPECT_EQ(refused.title, "Wallet");
        EXPECT_EQ(refused.text, "Another KOX Wallet is already using your wallet file " + named(c.second) +
                                    ". Close it before starting the wallet again.");
        EXPECT_TRUE(second.records().empty());

        ASSERT_EQ(first.addRandomAccount(newAddress), OperationResult::none);
        EXPECT_NE(second.save(false), OperationResult::none);
        LoadedCopy const onDisk = loadCopy(fileContent(real));
        ASSERT_EQ(onDisk.records.size(), 2u);
        EXPECT_EQ(QString::fromStdString(ondine::accountToText(onDisk.records[1].accountId)), newAddress);
        EXPECT_TRUE(QFileInfo::exists(real + ".lock"));
        EXPECT_FALSE(QFileInfo::exists(link + ".lock") || QFileInfo::exists(chain + ".lock"));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
}

TEST_F(KeyStoreOnItsOwn, AStoreSavesOnlyTheFileItLocked)
{
    // The link is turned to another file while the wallet runs: that file is not the one it
    // locked, and may be another wallet's.
    QTemporaryDir otherHome;
    QString const link = otherHome.filePath("keyStore.json");
    QString const other = otherHome.filePath("other.json");
    writeFile(path(), plainStore({k1}, 0));
    writeFile(other, plainStore({k2}, 0));
    ASSERT_TRUE(QFile::link(path(), link));
    ScriptedPrompts prompts;
    KeyStore store(prompts, [&] { return link; });
    QString newAddress;
    ASSERT_EQ(store.load(newAddress), OperationResult::none);
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(other, link));

    OperationResult const refused = store.addRandomAccount(newAddress);
    EXPECT_EQ(refused.title, "Wallet");
    EXPECT_EQ(refused.text, "Your wallet file " + link + " now leads to " + QFileInfo(other).canonicalFilePath() +
                                ", not to the file " + QFileInfo(path()).canonicalFilePath() +
                                " that this wallet opened, so nothing is saved. Close the wallet and start it again.");
    EXPECT_EQ(store.records().size(), 1u);
    EXPECT_EQ(fileContent(other), plainStore({k2}, 0));
    EXPECT_EQ(fileContent(path()), plainStore({k1}, 0));
}

TEST_F(KeyStoreOnItsOwn, AFilePastTheBoundIsRefusedAfterReadingNoMoreThanTheBoundAndLeftAsItIs)
{
    // Whole stores that only their size tells apart, and a link to a file without end, which the
    // wallet reads no further than the bound: the process grows by megabytes, not gigabytes. The
    // file without end is a pipe of the test's own, as /dev/zero would take a lock beside it.
    QByteArray const store = plainStore({k1}, 0);
    QTemporaryDir elsewhere;
    EndlessPipe const endless(elsewhere.filePath("zeros"));
    struct Case {
        char const* what;
        QByteArray content; // empty: the file is a link to the endless file
        bool opens;
    };
    Case const cases[] = {
        {"a store padded with blanks up to the bound", store.leftJustified(largestKeyStoreFile, ' '), true},
        {"a store padded with blanks one byte past it", store.leftJustified(largestKeyStoreFile + 1, ' '), false},
        {"a link to a file without end", {}, false},
    };
    constexpr double mostGrowthMiB = 256;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        if (!c.content.isEmpty())
            writeFile(path(), c.content);
        else
            ASSERT_TRUE(QFile::link(endless.path(), path()));
        ScriptedPrompts prompts;
        QString newAddress;
        resetPeak();
        qint64 const resident = statusKiB("VmRSS");
        {
            KeyStore store(prompts, location());
            OperationResult const loaded = store.load(newAddress);
            EXPECT_TRUE(withinBound("the key store's peak resident size", peakMiBAbove(resident), mostGrowthMiB, "MiB"));
            if (c.opens) {
                ASSERT_EQ(loaded, OperationResult::none);
                EXPECT_EQ(store.address(0), k1.address);
            } else {
                EXPECT_EQ(loaded.title, "Wallet");
                EXPECT_EQ(loaded.text, "Unable to read your wallet file " + path() +
                                           ": it is larger than a wallet file can be (16 MiB).");
                EXPECT_EQ(loaded.severity, Severity::critical);
                EXPECT_TRUE(store.records().empty());
                EXPECT_NE(store.save(false), OperationResult::none);
            }
            // Never taken for a first run.
            EXPECT_TRUE(prompts.asked.empty());
        }
        if (c.content.isEmpty()) {
            EXPECT_EQ(QFileInfo(path()).symLinkTarget(), endless.path());
            EXPECT_TRUE(endless.stillAPipe());
            EXPECT_FALSE(QFileInfo::exists(endless.path() + ".lock"));
        } else {
            EXPECT_EQ(fileContent(path()), c.content);
        }
        EXPECT_FALSE(QFileInfo::exists(path() + ".saving"));
    }
}

TEST_F(KeyStoreOnItsOwn, EveryVersionOfTheFileThatHeldPlainKeysIsOverwrittenWhenASaveReplacesIt)
{
    // A life as a person lives it: a first run, new accounts, an import, a switch, then the
    // encryption. A second name for each version's bytes shows what became of them once a save
    // replaced it.
    ScriptedPrompts prompts;
    KeyStore store(prompts, location());
    struct Version {
        std::string step;
        QString bytes;
        int size;
    };
    std::vector<Version> versions;
    auto const keep = [&](std::string const& step) {
        QString const bytes = folder.filePath(QString("version-%1").arg(versions.size()));
        addHardLink(path(), bytes);
        versions.push_back({step, bytes, static_cast<int>(fileContent(path()).size())});
    };
    QString address;
    ASSERT_EQ(store.load(address), OperationResult::callRequestHandlers);
    keep("first run");
    ASSERT_EQ(store.addRandomAccount(address), OperationResult::none);
    keep("a new account");
    ASSERT_EQ(store.addRandomAccount(address), OperationResult::none);
    keep("another new account");
    ASSERT_EQ(store.importSecretKey(SecureString(k1.wif.toStdString().c_str()), address), OperationResult::none);
    keep("an import");
    ASSERT_EQ(store.switchMainAccount(2), OperationResult::none);
    keep("a switch");
    prompts.newPassPhrases = {{"pass phrase", "pass phrase"}};
    ASSERT_EQ(store.encrypt().text, "Your wallet file was successfully encrypted.");
    for (Version const& version : versions)
        EXPECT_EQ(fileContent(version.bytes), QByteArray(version.size, '0')) << version.step;
    for (QString const& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(fileContent(folder.filePath(name)).contains("\"private_key\"")) << name.toStdString();

    // Once the file holds no plain key, there is nothing to wipe, and the saves leave the old
    // bytes to the file system as any other file's.
    keep("encrypted");
    ASSERT_EQ(store.addRandomAccount(address), OperationResult::none);
    EXPECT_TRUE(fileContent(versions.back().bytes).contains("encrypted_private_key"));
}

TEST_F(KeyStoreOnItsOwn, PlainKeysOfAnOlderFormOrBesideWrappedOnesAreOverwrittenToo)
{
    QJsonObject mixed = encryptedStoreObject({k1}, 0, "pw");
    QJsonArray accounts = mixed.value("accounts").toArray();
    accounts.append(QJsonObject{{"account_id", k2.address}, {"private_key", QString::fromStdString(k2.secretHex)}});
    mixed["accounts"] = accounts;
    struct Case {
        char const* what;
        QByteArray file;
        bool addAccount;   // else the load itself saves
    };
    Case const cases[] = {
        {"the older plain form, converted at its load",
         QJsonDocument(QJsonObject{{"account_id", k1.address}, {"private_key", QString::fromStdString(k1.secretHex)}}).toJson(), false},
        {"an encrypted store with a plain record, when an account is added", QJsonDocument(mixed).toJson(), true},
    };
    QString const oldBytes = folder.filePath("old-bytes");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path(), c.file);
        addHardLink(path(), oldBytes);
        ScriptedPrompts prompts;
        KeyStore store(prompts, location());
        QString address;
        ASSERT_EQ(store.load(address), OperationResult::none);
        if (c.addAccount) {
            ASSERT_EQ(store.addRandomAccount(address), OperationResult::none);
        }
        EXPECT_EQ(fileContent(oldBytes), QByteArray(c.file.size(), '0'));
    }
}

TEST_F(KeyStoreOnItsOwn, NoStoreIsEncryptedUnderAPhraseThatCannotBeTypedWhateverThePromptsLetThrough)
{
    // Prompts that take any phrase: the store itself still refuses it.
    class TakingAnyPhrase : public ScriptedPrompts {
    public:
        bool askNewPassPhrase(SecureString& passPhrase, SecureString& confirmation, PassPhraseCheck const&) override
        {
            return ScriptedPrompts::askNewPassPhrase(passPhrase, confirmation, [](SecureString const&) { return QString(); });
        }
    };
    writeFile(path(), plainStore({k1}, 0));
    TakingAnyPhrase prompts;
    KeyStore store(prompts, location());
    QString address;
    ASSERT_EQ(store.load(address), OperationResult::none);
    prompts.newPassPhrases = {{"pw\n", "pw\n"}};
    OperationResult const refused = store.encrypt();
    EXPECT_EQ("new pass phrase again: " + refused.text.toStdString(), untypable);
    EXPECT_EQ(refused.severity, Severity::warning);
    EXPECT_FALSE(store.encrypted());
    EXPECT_EQ(fileContent(path()), plainStore({k1}, 0));
}

TEST_F(KeyStoreOnItsOwn, AStoreEncryptedUnderAPhraseThatCannotBeTypedOpensWithItAfterItsConversion)
{
    // An older store, encrypted by an earlier version under a phrase pasted with its line break,
    // is converted under the same phrase, which keeps opening it.
    std::string const pasted = "p\xC3\xA4\xF0\x9F\x98\x80ss\n";
    writeFile(path(), legacyEncryptedStore(k1, pasted, 20));
    {
        ScriptedPrompts prompts;
        prompts.passPhrases = {pasted};
        KeyStore store(prompts, location());
        QString address;
        ASSERT_EQ(store.load(address), OperationResult::none);
    }
    ScriptedPrompts prompts;
    KeyStore store(prompts, location());
    QString address;
    ASSERT_EQ(store.load(address), OperationResult::none);
    ASSERT_TRUE(store.encrypted());
    prompts.passPhrases = {pasted};
    ASSERT_EQ(store.unlockMainAccount(), OperationResult::none);
    EXPECT_EQ(ondine::secretKeyToHex(store.mainRecord().secretKey), k1.secretHex);
}
