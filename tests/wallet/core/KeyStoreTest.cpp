// The key store on its own, with scripted answers instead of dialogs: what it asks of a person,
// and the file it keeps, wherever that is.

#include "NoRegularFiles.h"
#include "ScriptedPrompts.h"
#include "StoreContent.h"
#include "WalletFixture.h"
#include "tests/support/MemoryBound.h"

#include "tests/support/CryptoReference.h"
#include "tests/support/qt/ProcessMemory.h"

#include "foundation/Hex.h"
#include "wallet/core/KeyStore.h"
#include "wallet/core/KeyStoreCrypto.h"
#include "wallet/core/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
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

TEST_F(KeyStoreOnItsOwn, ALockFileBesideTheStoreDecidesNothingWhateverItNames)
{
    // What wallets that locked with a file of their own left beside the store. Its contents
    // never decide: a wallet restarted in a PID namespace of its own finds its own pid and name
    // in the one its killed predecessor wrote, and a home restored from a backup, or shared
    // between machines, holds one that names another host.
    QByteArray const self = QByteArray::number(QCoreApplication::applicationPid()) + "\n" +
                            QCoreApplication::applicationName().toUtf8() + "\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    struct Case {
        char const* what;
        QByteArray content;
        bool heldOpen;
    };
    Case const cases[] = {
        {"naming this very process", self, false},
        {"naming a process of another host", "4242\nKOXWallet\nanother-host.example\n", false},
        {"naming no one, just made", "", false},
        {"locked by a live process", self, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path(), plainStore({k1}, 0));
        QString const lockName = path() + ".lock";
        QFile lockFile(lockName);
        ASSERT_TRUE(lockFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lockFile.write(c.content);
        lockFile.flush();
        if (c.heldOpen)
            ASSERT_EQ(flock(lockFile.handle(), LOCK_EX | LOCK_NB), 0);
        else
            lockFile.close();
        ScriptedPrompts prompts;
        QString newAddress;
        {
            KeyStore store(prompts, location());
            ASSERT_EQ(store.load(newAddress), OperationResult::none) << store.load(newAddress).text.toStdString();
            EXPECT_EQ(store.address(0), k1.address);
            EXPECT_TRUE(lockHeldOn(path()));
        }
        EXPECT_FALSE(lockHeldOn(path()));
        EXPECT_EQ(fileContent(lockName), c.content);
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
        EXPECT_TRUE(lockHeldOn(path()));
        EXPECT_EQ(store.address(0), k1.address);

        KeyStore second(prompts, location());
        OperationResult const refused = second.load(newAddress);
        EXPECT_EQ(refused.title, "Wallet");
        EXPECT_EQ(refused.text, heldText(path()));
        // Refused, the second store never writes over the file.
        EXPECT_NE(second.save(false), OperationResult::none);
        // The lock moves to the file each save puts under the name.
        ASSERT_EQ(store.switchMainAccount(0), OperationResult::none);
        EXPECT_TRUE(lockHeldOn(path()));
        EXPECT_EQ(second.load(newAddress).text, heldText(path()));
    }
    EXPECT_FALSE(lockHeldOn(path()));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"wallet.json"});
    EXPECT_EQ(fileContent(path()), plainStore({k1}, 0));
    EXPECT_EQ(QDir(documentsPath("")).entryList({"keyStore.json*"}, QDir::AllEntries | QDir::Hidden), QStringList());

    KeyStore after(prompts, location());
    EXPECT_EQ(after.load(newAddress), OperationResult::none);
}

TEST_F(KeyStoreOnItsOwn, AStartAfterASaveCutShortOnADiskWithoutHardLinksOpensTheWholeNewStore)
{
    // The save had overwritten the old plain store in place, and was killed before its rename:
    // the new store is whole beside the zeros, and it is what the start reads, locks and keeps.
    writeFile(path(), QByteArray(plainStore({k1}, 0).size(), '0'));
    writeFile(path() + ".saving", plainStore({k1, k2}, 1));
    ScriptedPrompts prompts;
    KeyStore store(prompts, location());
    QString newAddress;
    ASSERT_EQ(store.load(newAddress), OperationResult::none);
    EXPECT_TRUE(prompts.told.empty());
    EXPECT_TRUE(prompts.asked.empty());
    ASSERT_EQ(store.records().size(), 2u);
    EXPECT_EQ(store.mainAccount(), 1u);
    EXPECT_EQ(fileContent(path()), plainStore({k1, k2}, 1));
    EXPECT_FALSE(QFileInfo::exists(path() + ".saving"));
    EXPECT_TRUE(lockHeldOn(path()));
    EXPECT_EQ(KeyStore(prompts, location()).load(newAddress).text, heldText(path()));
}

namespace {

// Prompts that do something else first, each time a key to import is asked for, as a person may
// start a second wallet while the first one's dialog is open.
class PromptsAfter : public ScriptedPrompts {
public:
    explicit PromptsAfter(std::function<void()> first) : first_(std::move(first)) {}
    std::optional<OperationResult> askKeyToImport(KeyAttempt const& attempt) override
    {
        first_();
        return ScriptedPrompts::askKeyToImport(attempt);
    }

private:
    std::function<void()> first_;
};

} // namespace

TEST_F(KeyStoreOnItsOwn, OfTwoFirstRunsAtOnceTheOneThatSavesSecondSavesNothingOverTheOther)
{
    // Two wallets started at once on a home with no store: both ask for a key, and the one that
    // answers second must not replace the store, and the key, that the first reported saved.
    for (bool const imports : {false, true}) {
        SCOPED_TRACE(imports ? "the second imports a key" : "the second makes a new key");
        QFile::remove(path());
        ScriptedPrompts firstPrompts;
        firstPrompts.keyTexts = {k1.wif.toStdString()};
        KeyStore first(firstPrompts, location());
        QString firstAddress;
        PromptsAfter secondPrompts([&] { ASSERT_EQ(first.load(firstAddress), OperationResult::callRequestHandlers); });
        if (imports)
            secondPrompts.keyTexts = {k2.wif.toStdString()};
        KeyStore second(secondPrompts, location());
        QString secondAddress;
        OperationResult const refused = second.load(secondAddress);
        EXPECT_EQ(refused.text, "Another KOX Wallet made your wallet file " + path() + " while this one was starting, so "
                                "this one saves nothing over it. Close this wallet: the other one uses the file.");
        EXPECT_EQ(refused.severity, Severity::critical);
        EXPECT_EQ(fileContent(path()), plainStore({k1}, 0));
        EXPECT_TRUE(lockHeldOn(path()));
        EXPECT_FALSE(QFileInfo::exists(path() + ".saving"));
    }
}

TEST_F(KeyStoreOnItsOwn, AFirstRunLeavesTheNewStoreOfAnotherFirstRunStillSavingAlone)
{
    // Of two first runs at once, the other is between the write of its new store beside the file
    // and its rename when this one starts, and maybe still when this one saves: no lock lies on a
    // file yet, and the names beside it are the saving wallet's until its turn ends. This one
    // neither wipes nor removes the other's new store on its way to the name.
    QByteArray const othersStore = plainStore({k1}, 0);
    QString const othersNewFile = path() + ".saving";
    struct Case {
        char const* what;
        bool othersSaveEnds;
        QString refusal;
    };
    Case const cases[] = {
        {"the other's save ends while this one asks for a key", true,
         "Another KOX Wallet made your wallet file " + path() +
             " while this one was starting, so this one saves nothing over it. Close this wallet: the other one uses the file."},
        {"the other's save still runs when this one saves", false,
         "Unable to save your wallet file " + path() + " while another program saves it."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        writeFile(othersNewFile, othersStore);
        std::optional<SaveLock> othersTurn(std::in_place, path());
        ASSERT_TRUE(othersTurn->turnTaken());
        PromptsAfter prompts([&] {
            if (!c.othersSaveEnds)
                return;
            ASSERT_TRUE(QFile::rename(othersNewFile, path()));
            othersTurn.reset();
        });
        KeyStore store(prompts, location());
        QString newAddress;
        OperationResult const refused = store.load(newAddress);
        EXPECT_EQ(refused.text.toStdString(), c.refusal.toStdString());
        EXPECT_EQ(refused.severity, Severity::critical);
        EXPECT_TRUE(store.records().empty());
        EXPECT_EQ(fileContent(c.othersSaveEnds ? path() : othersNewFile), othersStore);
        othersTurn.reset();
        QFile::remove(othersNewFile);
    }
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
        {"a key added to an encrypted store", encryptedStore({k1}, 0, "pw"), addKey, {"pw"}, {}, {}, "none",
         {"pass phrase", checking}},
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
    // through a chain of links, or a second name for the same file: the wallet that comes second
    // meets the first one's lock and stops before it reads the file, so it can never save over
    // the accounts the first one adds.
    QTemporaryDir otherHome;
    QString const link = otherHome.filePath("keyStore.json");
    QString const chain = otherHome.filePath("chain.json");
    QString const hardLink = otherHome.filePath("hard-link.json");
    QString const real = path();
    ASSERT_TRUE(QFile::link(link, chain));
    struct Case {
        char const* what;
        QString first;
        QString second;
        QString linkLeadsTo;
    };
    Case const cases[] = {
        {"the second through a link", real, link, real},
        {"the second through a chain of links", real, chain, real},
        {"the first through a link", link, real, real},
        {"both through links", chain, link, real},
        {"the second through another name of the file", real, hardLink, real},
        {"the first through another name of the file", hardLink, real, real},
        {"the second through a link to another name of the file", real, link, hardLink},
    };
    auto const named = [&](QString const& place) {
        return QFileInfo(place).isSymLink() ? place + " (the link to " + QFileInfo(place).canonicalFilePath() + ")" : place;
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(real, plainStore({k1}, 0));
        addHardLink(real, hardLink);
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(c.linkLeadsTo, link));
        ScriptedPrompts prompts;
        QString newAddress;
        KeyStore first(prompts, [&] { return c.first; });
        ASSERT_EQ(first.load(newAddress), OperationResult::none);
        KeyStore second(prompts, [&] { return c.second; });
        OperationResult const refused = second.load(newAddress);
        EXPECT_EQ(refused.title, "Wallet");
        EXPECT_EQ(refused.text, heldText(named(c.second)));
        EXPECT_TRUE(second.records().empty());

        ASSERT_EQ(first.addRandomAccount(newAddress), OperationResult::none);
        EXPECT_NE(second.save(false), OperationResult::none);
        LoadedCopy const onDisk = loadCopy(fileContent(c.first));
        ASSERT_EQ(onDisk.records.size(), 2u);
        EXPECT_EQ(QString::fromStdString(ondine::accountToText(onDisk.records[1].accountId)), newAddress);
        EXPECT_TRUE(lockHeldOn(c.first));
        EXPECT_FALSE(QFileInfo::exists(real + ".lock") || QFileInfo::exists(link + ".lock") || QFileInfo::exists(hardLink + ".lock"));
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
    // Whole stores that only their size tells apart, which the wallet reads no further than the
    // bound: the process grows by megabytes, not by the file's size.
    QByteArray const store = plainStore({k1}, 0);
    struct Case {
        char const* what;
        QByteArray content;
        bool opens;
    };
    Case const cases[] = {
        {"a store padded with blanks up to the bound", store.leftJustified(largestKeyStoreFile, ' '), true},
        {"a store padded with blanks one byte past it", store.leftJustified(largestKeyStoreFile + 1, ' '), false},
    };
    constexpr double mostGrowthMiB = 256;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path(), c.content);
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
        EXPECT_EQ(fileContent(path()), c.content);
        EXPECT_FALSE(QFileInfo::exists(path() + ".saving"));
    }
}

TEST_F(KeyStoreOnItsOwn, WhatIsNoRegularFileInTheStoresPlaceIsRefusedAtOnceWithWhatItIs)
{
    // Each is refused before anything is read from it, however it is reached, and is never taken
    // for a first run nor replaced.
    NoRegularFiles const places;
    for (NoRegularFiles::Case const& c : places.cases()) {
        SCOPED_TRACE(c.what);
        places.place(c, path());
        ScriptedPrompts prompts;
        KeyStore store(prompts, location());
        OperationResult loaded;
        expectNoWaitOn(path(), [&] {
            QString newAddress;
            loaded = store.load(newAddress);
        });
        EXPECT_EQ(loaded.title, "Wallet");
        EXPECT_EQ(loaded.text,
                  "Unable to read your wallet file " + NoRegularFiles::linkNamed(c, path()) + ": it is " + c.kind + ", not a file.");
        EXPECT_EQ(loaded.severity, Severity::critical);
        EXPECT_TRUE(prompts.asked.empty());
        EXPECT_NE(store.save(false), OperationResult::none);
        places.expectLeftAsItWas(c, path());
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
        BytesWatch bytes;
        int size;
    };
    std::vector<Version> versions;
    auto const keep = [&](std::string const& step) {
        versions.push_back({step, BytesWatch(path()), static_cast<int>(fileContent(path()).size())});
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
        EXPECT_TRUE(version.bytes.wiped(version.size)) << version.step;
    for (QString const& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(fileContent(folder.filePath(name)).contains("\"private_key\"")) << name.toStdString();

    // Once the file holds no plain key, there is nothing to wipe, and the saves leave the old
    // bytes to the file system as any other file's.
    keep("encrypted");
    ASSERT_EQ(store.addRandomAccount(address), OperationResult::none);
    EXPECT_TRUE(versions.back().bytes.content().contains("encrypted_private_key"));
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
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path(), c.file);
        BytesWatch const oldBytes(path());
        ScriptedPrompts prompts;
        KeyStore store(prompts, location());
        QString address;
        ASSERT_EQ(store.load(address), OperationResult::none);
        if (c.addAccount) {
            prompts.passPhrases = {"pw"};
            ASSERT_EQ(store.addRandomAccount(address), OperationResult::none);
        }
        EXPECT_TRUE(oldBytes.wiped(c.file.size()));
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

namespace {

// What a store says when its master public key is not its master private key's.
QString mismatchedMasterKey(QString const& path)
{
    return "The master public key in your wallet file " + path +
           " does not match its master private key: the file is damaged or was edited. Nothing was added to it, as no "
           "pass phrase could ever open a key sealed under that master key. The keys already in the file are as they were.";
}

} // namespace

TEST_F(KeyStoreOnItsOwn, NoKeyIsSealedUnderAMasterPublicKeyThatTheMasterPrivateKeyDoesNotMatch)
{
    QJsonObject const sound = encryptedStoreObject({k1}, 0, "pw");
    std::string const& publicPem = referenceMasterKeyPair().publicPem;
    enum Step { addKey, importKey };
    struct Case {
        char const* what;
        std::string masterPublicKey;
        Step step;
        std::deque<std::string> passPhrases;
        QString result;   // the result's text; the mismatch when empty
        std::vector<std::string> asked;
    };
    Case const cases[] = {
        {"one character changed, a new key", damagedReferencePublicPem(), addKey, {"pw"}, {}, {"pass phrase", checking}},
        {"one character changed, an import", damagedReferencePublicPem(), importKey, {"pw"}, {}, {"pass phrase", checking}},
        {"one character changed, a wrong pass phrase first", damagedReferencePublicPem(), addKey, {"wrong", "pw"}, {},
         {"pass phrase", checking, "pass phrase", checking}},
        {"one character changed, the pass phrase cancelled", damagedReferencePublicPem(), importKey, {}, "password",
         {"pass phrase"}},
        // What is no key at all is refused without a pass phrase.
        {"no key, a new key", "PEM", addKey, {}, {}, {}},
        {"half a key, an import", publicPem.substr(0, publicPem.size() / 2), importKey, {}, {}, {}},
        {"the private key in its place", referenceMasterKeyPair().privatePem, addKey, {}, {}, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray const file = withMasterPublicKey(sound, c.masterPublicKey);
        writeFile(path(), file);
        ScriptedPrompts prompts;
        KeyStore store(prompts, location());
        QString address;
        ASSERT_EQ(store.load(address), OperationResult::none);
        auto const attempt = [&] {
            return c.step == addKey ? store.addRandomAccount(address)
                                    : store.importSecretKey(SecureString(k2.wif.toStdString().c_str()), address);
        };
        prompts.passPhrases = c.passPhrases;
        OperationResult const refused = attempt();
        EXPECT_EQ(refused.text, c.result.isEmpty() ? mismatchedMasterKey(path()) : c.result);
        EXPECT_EQ(prompts.asked, c.asked);
        EXPECT_EQ(fileContent(path()), file);
        EXPECT_EQ(store.records().size(), 1u);
        if (!c.result.isEmpty())
            continue;
        EXPECT_EQ(refused.title, c.step == addKey ? "New key" : "Key import");
        EXPECT_EQ(refused.severity, Severity::critical);
        // Once found, the mismatch is told again at once: no pass phrase is asked twice for it.
        prompts.asked.clear();
        EXPECT_EQ(attempt().text, mismatchedMasterKey(path()));
        EXPECT_TRUE(prompts.asked.empty());
        EXPECT_EQ(fileContent(path()), file);
    }
}

TEST_F(KeyStoreOnItsOwn, TheMasterKeyPairIsCheckedOnceASessionByTheFirstNewKeyOrTheFirstUnlock)
{
    enum Kind { unlock, addKey, importKey };
    struct Step {
        Kind kind;
        std::deque<std::string> passPhrases;
        QString result;   // the result's text; the mismatch when "mismatch"
        std::vector<std::string> asked;
    };
    struct Case {
        char const* what;
        std::string masterPublicKey;
        std::vector<Step> steps;
    };
    std::string const& matching = referenceMasterKeyPair().publicPem;
    std::vector<std::string> const once{"pass phrase", checking};
    Case const cases[] = {
        {"a new key first asks once, an import after it not at all", matching,
         {{addKey, {"pw"}, "none", once}, {importKey, {}, "none", {}}}},
        {"an import first, a wrong pass phrase, then the right one", matching,
         {{importKey, {"wrong", "pw"}, "none", {"pass phrase", checking, "pass phrase", checking}}, {addKey, {}, "none", {}}}},
        {"an unlock first: the new key after it asks nothing", matching,
         {{unlock, {"pw"}, "none", once}, {addKey, {}, "none", {}}}},
        {"cancelled at the first new key, asked again at the next", matching,
         {{addKey, {}, "password", {"pass phrase"}}, {addKey, {"pw"}, "none", once}}},
        {"a wrong pass phrase at the unlock checks nothing", matching,
         {{unlock, {"wrong"}, "password", {"pass phrase", checking, "pass phrase"}}, {addKey, {"pw"}, "none", once}}},
        // The keys already in a damaged store still open; only new ones are refused.
        {"damaged, an unlock first: its key opens, a new key is refused without asking", damagedReferencePublicPem(),
         {{unlock, {"pw"}, "none", once}, {importKey, {}, "mismatch", {}}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path(), withMasterPublicKey(encryptedStoreObject({k1}, 0, "pw"), c.masterPublicKey));
        ScriptedPrompts prompts;
        KeyStore store(prompts, location());
        QString address;
        ASSERT_EQ(store.load(address), OperationResult::none);
        for (Step const& step : c.steps) {
            prompts.asked.clear();
            prompts.passPhrases = step.passPhrases;
            OperationResult result;
            switch (step.kind) {
            case unlock:
                result = store.unlockMainAccount();
                if (result == OperationResult::none) {
                    EXPECT_EQ(ondine::secretKeyToHex(store.mainRecord().secretKey), k1.secretHex);
                }
                store.wipeUnlockedKey();
                break;
            case addKey:
                result = store.addRandomAccount(address);
                break;
            case importKey:
                result = store.importSecretKey(SecureString(k2.wif.toStdString().c_str()), address);
                break;
            }
            EXPECT_EQ(result.text, step.result == "mismatch" ? mismatchedMasterKey(path()) : step.result);
            EXPECT_EQ(prompts.asked, step.asked);
        }
        // Every key sealed opens under the master private key, for its own account.
        QJsonArray const records = QJsonDocument::fromJson(fileContent(path())).object().value("accounts").toArray();
        EXPECT_EQ(static_cast<std::size_t>(records.size()), store.records().size());
        for (QJsonValue const value : records) {
            QJsonObject const record = value.toObject();
            auto const key = ondine::secretKeyFromHex(unwrappedHex(record.value("encrypted_private_key").toString()));
            ASSERT_TRUE(key);
            EXPECT_EQ(QString::fromStdString(ondine::toHex(ondine::derivePublicKey(*key).slice())),
                      record.value("public_key").toString());
        }
    }
}

TEST_F(KeyStoreOnItsOwn, AMasterKeyPairMadeForEncryptingIsUsedOnlyOnceItsStoredHalvesMatch)
{
    // Whatever makes the pair, nothing is wrapped under a public key that the private key as
    // the file will keep it does not match.
    crypto_seam::useMasterKeyPair(referenceMasterKeyPair().privatePem, damagedReferencePublicPem());
    struct Case {
        char const* what;
        QByteArray file;
        bool encrypting;   // else the load converts the older form
    };
    Case const cases[] = {
        {"encrypting a plain store", plainStore({k1, k2}, 1), true},
        {"converting the older encrypted form", legacyEncryptedStore(k1, "old", 20), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path(), c.file);
        ScriptedPrompts prompts;
        prompts.passPhrases = {"old"};
        prompts.newPassPhrases = {{"pw", "pw"}};
        KeyStore store(prompts, location());
        QString address;
        OperationResult result = store.load(address);
        if (c.encrypting) {
            ASSERT_EQ(result, OperationResult::none);
            result = store.encrypt();
        }
        EXPECT_EQ(result.text, "Unable to generate RSA key pair");
        EXPECT_EQ(fileContent(path()), c.file);
        EXPECT_FALSE(store.encrypted());
    }
}
