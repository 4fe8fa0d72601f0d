/*
 * Checks that replacing the wallet's key store file, alone or through a whole WalletMain window,
 * leaves either the old or the new content whatever file-system step fails, whatever disk space
 * runs out, or wherever the writing process is killed. FileFaults records the C library calls made
 * under one folder and can fail a numbered call, fail every call of one step, or limit free space.
 * Most tests first run an action cleanly to list its calls, then rerun it from the same planted
 * state once per call with that call failing. After each run they check what was reported against
 * what the file holds. They also check that the next save or start clears every leftover name and
 * that BytesWatch shows each replaced plain version wiped.
 */
#include "KillingWriter.h"
#include "ModalScript.h"
#include "ScriptedPrompts.h"
#include "StoreContent.h"
#include "WalletFixture.h"
#include "WindowProbe.h"
#include "writer/Generations.h"

#include "tests/support/FileFaults.h"

#include "wallet/WalletMain.h"
#include "wallet/core/FileNames.h"
#include "wallet/core/KeyStore.h"
#include "wallet/core/KeyStoreCrypto.h"
#include "wallet/core/SafeFile.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>

using namespace kox::test;

namespace {

// Lists every name in the folder, hidden and system ones included, sorted by name, so a test can
// require the store to be the only entry and catch any .wipe or .saving name a failure left.
QStringList entriesOf(QString const& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The store a text holds, or the load's failure.
OperationResult loadStore(QByteArray const& text, std::vector<AccountRecord>& records)
{
    // Only the records and the load result are kept; the records are moved into the caller's
    // vector whether or not the load succeeded, so callers must look at the returned result.
    LoadedCopy copy = loadCopy(text);
    records = std::move(copy.records);
    return copy.loaded;
}

// The C library's calls of one save, made on its own in a folder of its own.
std::vector<FileFaults::Call> callsOf(std::function<void(QString const& folder)> const& prepare,
                                      std::function<void(QString const& folder)> const& save)
{
    // A fresh folder per recording keeps calls made by earlier runs out of the list.
    QTemporaryDir folder;
    prepare(folder.path());
    // FileFaults is built only after prepare ran, so the planting writes are not recorded and call
    // numbers count from the save's own first call; the failing runs build it at the same point so
    // the numbers line up.
    FileFaults faults(folder.path().toStdString());
    save(folder.path());
    return faults.calls();
}

// A failed write reports a full disk and any other failed step an I/O error; the window test
// expects the text of one of these two errors at the end of the wallet's message.
int errorFor(FileFaults::Step step)
{
    return step == FileFaults::Step::Write ? ENOSPC : EIO;
}

// The four contents differ from each other, so comparing a file's bytes with them tells which save
// or planting the file came from.
QByteArray const oldText = "{\"old\": \"secret old content\"}\n";
QByteArray const newText = "{\"new\": \"the content being saved\"}\n";
QByteArray const nextText = "{\"next\": \"the save after\"}\n";
QByteArray const olderText = "{\"older\": \"bytes an interrupted save left\"}\n";

// Where a save starts: no file yet, an old file, or an old file beside older bytes that an
// interrupted wiping save left under their second name.
enum class Start { noFile, oldFile, leftover };

// What becomes of the old file's bytes and of the older ones.
struct Planted {
    // Empty when that file was not planted; otherwise later asked whether the bytes it watches
    // were wiped.
    std::optional<BytesWatch> old;
    std::optional<BytesWatch> older;
};

// Plants the starting state: nothing for noFile, oldText under keyStore.json for oldFile, and for
// leftover also olderText under keyStore.json.wipe; each planted file gets a BytesWatch so its
// bytes can be checked after the saves.
Planted prepare(QString const& folder, Start start)
{
    QString const path = folder + "/keyStore.json";
    Planted planted;
    if (start == Start::noFile)
        return planted;
    writeFile(path, oldText);
    planted.old.emplace(path);
    if (start == Start::leftover) {
        writeFile(path + ".wipe", olderText);
        planted.older.emplace(path + ".wipe");
    }
    return planted;
}

} // namespace

// For each case the save runs once cleanly to list its calls, then once per listed call with that
// call failing, each time from a new folder; at least four calls are required of every save.
TEST(SaveFaults, FailureAtAnyStepLeavesTheOldOrTheNewFileAndOnlyTheNewIsReportedSaved)
{
    struct Case {
        char const* what;
        Start start;
        bool wipe;
    };
    Case const cases[] = {
        {"first save", Start::noFile, false},
        {"plain save", Start::oldFile, false},
        {"wiping save", Start::oldFile, true},
        {"plain save beside older bytes", Start::leftover, false},
        {"wiping save beside older bytes", Start::leftover, true},
    };
    for (Case const& c : cases) {
        // The same lambda serves the recording and the failing runs, so both make the same calls
        // in the same order.
        auto const save = [&](QString const& folder) { return replaceFileContent(folder + "/keyStore.json", newText, c.wipe); };
        std::vector<FileFaults::Call> const steps = callsOf([&](QString const& folder) { prepare(folder, c.start); }, save);
        ASSERT_GE(steps.size(), 4u) << c.what;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(std::string(c.what) + ", failing step " + std::to_string(i) + ": " + stepName(steps[i].step) +
                         " " + steps[i].path);
            // Each failing run starts from a new folder and a freshly planted state, so no run
            // sees what an earlier failure left behind.
            QTemporaryDir folder;
            QString const path = folder.filePath("keyStore.json");
            Planted const planted = prepare(folder.path(), c.start);
            FileReplacement replacement;
            {
                // The faults live only in this block, so the reading and the recovering save below
                // run after it has ended.
                FileFaults faults(folder.path().toStdString());
                faults.failCall(i, errorFor(steps[i].step));
                replacement = save(folder.path());
                // Struck confirms that the numbered call was in fact reached and failed; a run
                // whose calls differed from the recorded list would fail here.
                EXPECT_TRUE(faults.struck());
            }
            QByteArray const content = fileContent(path);
            // A first save has no old content, so the only state accepted besides the new text is
            // the "<unreadable>" text standing for no readable file.
            QByteArray const before = c.start == Start::noFile ? QByteArray("<unreadable>") : oldText;
            EXPECT_TRUE(content == before || content == newText) << content.toStdString();
            // Replaced says which of the two the file holds; saved only ever adds to it.
            EXPECT_EQ(replacement.replaced, content == newText);
            // Saved may be false while replaced is true, but a save may never report saved when
            // the file does not hold the new text.
            if (replacement.saved) {
                EXPECT_TRUE(replacement.replaced);
            }

            // The next save goes through and clears whatever the failure left.
            ASSERT_TRUE(replaceFileContent(path, nextText, c.wipe));
            EXPECT_EQ(fileContent(path), nextText);
            EXPECT_EQ(entriesOf(folder.path()), QStringList{"keyStore.json"});
            // Older bytes beside the store must be wiped by the next save even when that save is a
            // plain one, since both wipe values run the leftover start.
            if (c.start == Start::leftover) {
                EXPECT_TRUE(planted.older->wiped(olderText.size()));
            }
            // A wiping save must wipe the old file's bytes by the time the recovering save is
            // done, even if the failing save stopped before its wipe.
            if (c.wipe && planted.old) {
                EXPECT_TRUE(planted.old->wiped(oldText.size()));
            }
        }
    }
}

// Runs plain and wiping saves over an old file while FileFaults limits free space to each budget
// in turn, then checks the result against the file and that the next save clears everything.
TEST(SaveFaults, FullDiskAtAnyPointLeavesTheOldOrTheNewFile)
{
    // Writes stop where the disk is full: in the new content, in the zeros over the old bytes,
    // or not at all.
    std::vector<std::size_t> budgets;
    // With 35 bytes of new text and 30 of old, the loop gives the budgets 0, 7, 14 and so on up to
    // 63, ten in all.
    for (std::size_t bytes = 0; bytes <= static_cast<std::size_t>(newText.size() + oldText.size()); bytes += 7)
        budgets.push_back(bytes);
    // The three edge budgets below are then 34, 35 and 64: one byte short of the new text, exactly
    // the new text, and one byte short of new and old together.
    budgets.push_back(static_cast<std::size_t>(newText.size()) - 1);
    budgets.push_back(static_cast<std::size_t>(newText.size()));
    budgets.push_back(static_cast<std::size_t>(newText.size() + oldText.size()) - 1);
    for (bool const wipe : {false, true}) {
        for (std::size_t const budget : budgets) {
            SCOPED_TRACE((wipe ? "wiping save, " : "plain save, ") + std::to_string(budget) + " bytes free");
            QTemporaryDir folder;
            QString const path = folder.filePath("keyStore.json");
            Planted const planted = prepare(folder.path(), Start::oldFile);
            FileReplacement replacement;
            {
                FileFaults faults(folder.path().toStdString());
                faults.limitSpace(budget);
                replacement = replaceFileContent(path, newText, wipe);
            }
            bool const saved = replacement.saved;
            QByteArray const content = fileContent(path);
            EXPECT_TRUE(content == oldText || content == newText) << content.toStdString();
            // Unlike a failed step in the test above, a full disk must leave saved, replaced and
            // the file in agreement: the file holds the new text exactly when the save reports it
            // saved.
            EXPECT_EQ(saved, content == newText);
            EXPECT_EQ(replacement.replaced, saved);
            // A budget smaller than the new text cannot hold it, so no such save may report
            // success.
            if (budget < static_cast<std::size_t>(newText.size())) {
                EXPECT_FALSE(saved);
            }

            // The next save runs without a space limit and must clear whatever the full disk left;
            // with wiping, the old bytes must be wiped by then.
            ASSERT_TRUE(replaceFileContent(path, nextText, wipe));
            EXPECT_EQ(entriesOf(folder.path()), QStringList{"keyStore.json"});
            if (wipe) {
                EXPECT_TRUE(planted.old->wiped(oldText.size()));
            }
        }
    }
}

namespace {

// Fixture for faults under a whole WalletMain window, with FileFaults scoped to the standard
// Documents location, the folder the fixture's writeStore and readStore work on.
class KeyStoreSaveFaults : public WalletTest {
protected:
    using Action = std::function<OperationResult(WalletMain&)>;
    using Check = std::function<void(WalletMain const&, OperationResult const&, QByteArray const& file)>;

    // Runs the action in a window on the store, once with each step of its save failing in
    // turn; check looks at the window, the result and the file after each. A box the window
    // opens is closed.
    void failEachStep(QByteArray const& store, Action const& action, Check const& check)
    {
        QString const documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        std::vector<FileFaults::Call> steps;
        {
            // Each run, recording or failing, calls WalletTest::SetUp itself and writes the store,
            // so all runs begin from the same state; the window is built before FileFaults, so
            // only the action's calls are numbered.
            WalletTest::SetUp();
            writeStore(store);
            WalletMain window;
            FileFaults faults(documents.toStdString());
            // The recording run must succeed; its calls are the ones the failing runs fail by
            // number.
            ASSERT_EQ(action(window), OperationResult::none);
            steps = faults.calls();
        }
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE("failing step " + std::to_string(i) + ": " + stepName(steps[i].step) + " " + steps[i].path);
            WalletTest::SetUp();
            writeStore(store);
            WalletMain window;
            OperationResult result;
            {
                // The script and the faults are both scoped to the action, so the file is read and
                // checked only after the faults have ended.
                ModalScript script;
                FileFaults faults(documents.toStdString());
                faults.failCall(i, errorFor(steps[i].step));
                result = action(window);
            }
            QByteArray const file = readStore();
            std::vector<AccountRecord> records;
            // Whatever step failed, the file must still load as a store; a torn or half-written
            // file fails here before check sees it.
            EXPECT_EQ(loadStore(file, records), OperationResult::none) << file.toStdString();
            check(window, result, file);
        }
    }
};

} // namespace

// Adds a random account to a one-account store while each save step fails in turn; the window's
// store and the file must either both hold the new account or both lack it.
TEST_F(KeyStoreSaveFaults, AccountIsKeptOnlyWhenTheFileHoldsIt)
{
    QString address;
    failEachStep(plainStore({testKey(1)}, 0), [&](WalletMain& window) { return window.keyStore().addRandomAccount(address); },
                 [&](WalletMain const& window, OperationResult const& added, QByteArray const& file) {
                     std::vector<AccountRecord> records;
                     loadStore(file, records);
                     // A failure may leave one record or two, and nothing else.
                     ASSERT_TRUE(records.size() == 1 || records.size() == 2);
                     if (added == OperationResult::none) {
                         ASSERT_EQ(records.size(), 2u);
                         // The new account is appended as the second record, and its text form
                         // must equal the address addRandomAccount returned.
                         EXPECT_EQ(QString::fromStdString(ondine::accountToText(records[1].accountId)), address);
                         EXPECT_EQ(window.keyStore().records().size(), 2u);
                     } else {
                         EXPECT_EQ(records.size(), 1u);
                         EXPECT_EQ(window.keyStore().records().size(), 1u);
                         // A failed add reports a box titled Wallet whose text starts with the
                         // save failure and ends with one of the two error texts that errorFor's
                         // ENOSPC and EIO give.
                         EXPECT_EQ(added.title, "Wallet");
                         EXPECT_TRUE(added.text.startsWith("Unable to save your wallet file ")) << added.text.toStdString();
                         EXPECT_TRUE(added.text.endsWith(": No space left on device") || added.text.endsWith(": Input/output error"))
                             << added.text.toStdString();
                     }
                 });
}

// save(true) turns a store that still carries public keys into plainStore form; any failure may
// leave either form, but a reported success requires the new form.
TEST_F(KeyStoreSaveFaults, WipingSaveReportsSavedOnlyWhatTheFileHolds)
{
    // A store as an older version wrote it: the save drops the public keys of plain records.
    TestKey const k1 = testKey(1);
    TestKey const k2 = testKey(2);
    QJsonArray records;
    for (TestKey const& key : {k1, k2})
        records.append(QJsonObject{{"account_id", key.address}, {"private_key", QString::fromStdString(key.secretHex)},
                                   {"public_key", QString::fromStdString(key.publicHex)}});
    // Both stores name account 1 as the main one, so the only difference between before and after
    // is the dropped public keys.
    QByteArray const before = QJsonDocument(QJsonObject{{"accounts", records}, {"main_account", 1}}).toJson();
    QByteArray const after = plainStore({k1, k2}, 1);
    failEachStep(before, [](WalletMain& window) { return window.keyStore().save(true); },
                 [&](WalletMain const&, OperationResult const& result, QByteArray const& file) {
                     EXPECT_TRUE(file == before || file == after) << file.toStdString();
                     if (result == OperationResult::none) {
                         EXPECT_EQ(file, after);
                     }
                 });
}

namespace {

// A plain store beside a second name for its bytes, which shows what becomes of them after the
// store is replaced.
class PlainCopyWipe : public EncryptingWalletTest {
protected:
    // Resets the fixture, writes a plain one-account store, and watches its bytes under the
    // store's name; plainSize is the size oldBytesWiped checks, so a caller that watches another
    // file must reset both.
    void plantPlainStore()
    {
        WalletTest::SetUp();
        writeStore(plainStore({testKey(1)}, 0));
        oldBytes.emplace(store);
        plainSize = fileContent(store).size();
    }

    // The encrypt action with the pass phrase given twice, the call at failing of those it makes
    // in the Documents folder made to fail; calls gets them all. Each warning told is answered.
    std::vector<SeenModal> encrypt(std::optional<std::size_t> failing = std::nullopt, FileFaults::Step failingStep = {},
                                   std::vector<FileFaults::Call>* calls = nullptr, int warnings = 0)
    {
        // Answers the two pass phrase prompts and then the result box; warnings adds one more Ok
        // for each warning box the caller expects.
        ModalScript script({ModalScript::passPhrase("pass phrase"), ModalScript::passPhrase("pass phrase"),
                            ModalScript::press(QMessageBox::Ok)});
        for (int i = 0; i < warnings; ++i)
            script.add(ModalScript::press(QMessageBox::Ok));
        WalletMain window;
        FileFaults faults(documents.toStdString());
        if (failing)
            faults.failCall(*failing, errorFor(failingStep));
        // The window is built before FileFaults, so only the calls the encrypt action makes are
        // counted, and call numbers match between recording and failing runs.
        child<QAction>(window, "actionEncrypt_wallet")->trigger();
        // Struck must hold exactly when a failing call was asked for, which shows the numbered
        // call was reached.
        EXPECT_EQ(faults.struck(), failing.has_value());
        if (calls != nullptr)
            *calls = faults.calls();
        return script.seen();
    }

    // Starts the wallet and closes it again; the boxes the start showed, each answered Ok.
    std::vector<SeenModal> start(std::optional<std::size_t> failing = std::nullopt, FileFaults::Step failingStep = {},
                                 std::vector<FileFaults::Call>* calls = nullptr)
    {
        // Unlike encrypt, FileFaults is built before the window, so the calls the start makes,
        // including any clearing of leftovers, are counted; they are copied while the window is
        // still open.
        ModalScript script({ModalScript::press(QMessageBox::Ok), ModalScript::press(QMessageBox::Ok)});
        FileFaults faults(documents.toStdString());
        if (failing)
            faults.failCall(*failing, errorFor(failingStep));
        {
            WalletMain window;
            // The planted store holds one account, so every start must show exactly one address,
            // whether or not a failure struck.
            EXPECT_EQ(window.accountAddresses().size(), 1);
            if (calls != nullptr)
                *calls = faults.calls();
        }
        return script.seen();
    }

    // Checks against plainSize, the size of whichever file oldBytes watches at the time.
    bool oldBytesWiped() const { return oldBytes->wiped(plainSize); }
    QStringList leftovers() const
    {
        // Only the two names a save leaves beside the store are looked for, so a backup or other
        // file in Documents does not count.
        return QDir(documents).entryList({"keyStore.json.wipe", "keyStore.json.saving"},
                                         QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    QString const documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString const store = documentsPath("keyStore.json");
    std::optional<BytesWatch> oldBytes;
    int plainSize = 0;
};

bool endsWith(std::string const& text, std::string const& end)
{
    // Compares the tail of text with end, and is false when text is shorter than end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST_F(PlainCopyWipe, AWipeThatFailsAtAnyStepIsToldWithThePathAndTheCopyGoesAtTheNextStart)
{
    plantPlainStore();
    std::vector<FileFaults::Call> calls;
    // A clean encryption shows three boxes: two pass phrase prompts and the result.
    ASSERT_EQ(encrypt(std::nullopt, {}, &calls).size(), 3u);
    // The wipe: the calls on the old bytes' second name once the new file has taken its place.
    std::vector<std::size_t> wipeSteps;
    // Once any rename has been seen the flag stays set, so only calls on keyStore.json.wipe after
    // the new file took the store's name are chosen to fail.
    bool renamed = false;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        renamed = renamed || calls[i].step == FileFaults::Step::Rename;
        if (renamed && endsWith(calls[i].path, "/keyStore.json.wipe"))
            wipeSteps.push_back(i);
    }
    ASSERT_GE(wipeSteps.size(), 4u);

    QString const warning = "Your wallet file is encrypted, but its old plain copy could not be wiped and remains at " +
                            store + ".wipe. It holds your keys unencrypted: the wallet tries to wipe it again at its "
                                    "next start.";
    for (std::size_t const i : wipeSteps) {
        FileFaults::Step const step = calls[i].step;
        SCOPED_TRACE(std::string("failing step ") + std::to_string(i) + ": " + stepName(step));
        plantPlainStore();
        std::vector<SeenModal> const seen = encrypt(i, step);
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_TRUE(readStoreObject().contains("encryption"));
        // Zeros that did not reach the disk, or never were written, are no wipe: only a wipe
        // that is done once the store is replaced may be reported.
        bool const wipeFailed = step == FileFaults::Step::Open || step == FileFaults::Step::Write ||
                                step == FileFaults::Step::Sync;
        if (wipeFailed) {
            EXPECT_EQ(seen[2].title, "Warning");
            EXPECT_EQ(seen[2].icon, QMessageBox::Warning);
            EXPECT_EQ(seen[2].text, warning);
            EXPECT_TRUE(QFileInfo::exists(store + ".wipe"));
        } else {
            EXPECT_EQ(seen[2].text, "Your wallet file was successfully encrypted.");
            EXPECT_TRUE(oldBytesWiped());
        }
        // Independent of the step's kind: whenever the old bytes are not wiped, the user must have
        // been warned.
        if (!oldBytesWiped()) {
            EXPECT_EQ(seen[2].text, warning);
        }

        // The next start wipes what is left and says nothing; the store is still encrypted.
        EXPECT_TRUE(start().empty());
        EXPECT_TRUE(oldBytesWiped());
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_TRUE(readStoreObject().contains("encryption"));
    }
}

TEST_F(PlainCopyWipe, ALeftoverTheStartCannotClearIsToldAndGoesAtTheStartAfter)
{
    for (char const* suffix : {".wipe", ".saving"}) {
        // What an interrupted save left: older plain bytes beside the store.
        auto const plantLeftover = [&] {
            plantPlainStore();
            writeFile(store + suffix, plainStore({testKey(2)}, 0));
            oldBytes.emplace(store + suffix);
            plainSize = oldBytes->content().size();
        };
        plantLeftover();
        std::vector<FileFaults::Call> calls;
        // A start that clears a leftover cleanly shows no box; its calls on the leftover name are
        // the ones failed one by one below.
        ASSERT_TRUE(start(std::nullopt, {}, &calls).empty());
        std::vector<std::size_t> clearing;
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (endsWith(calls[i].path, std::string("/keyStore.json") + suffix))
                clearing.push_back(i);
        ASSERT_GE(clearing.size(), 4u) << suffix;

        for (std::size_t const i : clearing) {
            FileFaults::Step const step = calls[i].step;
            SCOPED_TRACE(std::string(suffix) + ", failing step " + std::to_string(i) + ": " + stepName(step));
            plantLeftover();
            std::vector<SeenModal> const seen = start(i, step);
            bool const left = QFileInfo::exists(store + suffix);
            // One warning if the leftover survived the failed clearing, none if the start still
            // removed it, in which case its bytes must be wiped.
            ASSERT_EQ(seen.size(), left ? 1u : 0u);
            if (left) {
                EXPECT_EQ(seen[0].title, "Wallet");
                EXPECT_EQ(seen[0].icon, QMessageBox::Warning);
                EXPECT_EQ(seen[0].text, "An earlier save left a copy of your wallet file that could not be wiped or "
                                        "removed: " + store + suffix + ". It may hold your keys unencrypted; remove it "
                                        "yourself.");
            } else {
                EXPECT_TRUE(oldBytesWiped());
            }

            // The start after, without faults, must clear whatever remained silently.
            EXPECT_TRUE(start().empty());
            EXPECT_TRUE(oldBytesWiped());
            EXPECT_EQ(leftovers(), QStringList());
        }
    }
}

TEST_F(PlainCopyWipe, ABackupMadeWithLnKeepsThePlainStoreItHoldsAndTheUserIsToldOnce)
{
    // A second name of the file is someone's copy, a backup or another home's store: a save
    // never wipes what it leads to, and says where it is, once.
    struct Case {
        char const* what;
        std::function<std::vector<SeenModal>()> act;
        QString done;
    };
    auto const generate = [this] {
        // Each generation needs a Yes and an Ok, and one more Ok answers the single warning: five
        // answers for two generations.
        ModalScript script({ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok),
                            ModalScript::press(QMessageBox::Ok), ModalScript::press(QMessageBox::Yes),
                            ModalScript::press(QMessageBox::Ok)});
        WalletMain window;
        child<QAction>(window, "actionGenerateNew")->trigger();
        child<QAction>(window, "actionGenerateNew")->trigger();
        return script.seen();
    };
    Case const cases[] = {
        {"Generate new, twice", generate, "has been generated and saved successfully."},
        {"Encrypt wallet", [this] { return encrypt(std::nullopt, {}, nullptr, 1); }, "Your wallet file was successfully encrypted."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        plantPlainStore();
        QByteArray const plain = readStore();
        QString const backup = documentsPath("backup.json");
        // The backup is a second name for the store's inode, so the plain bytes it leads to must
        // survive the replacement.
        addHardLink(store, backup);
        struct stat linked;
        ASSERT_EQ(::stat(QFile::encodeName(backup).constData(), &linked), 0);
        // The store and the backup share this inode number, which the warning must name together
        // with the disk's mount point.
        QString const inode = QString::number(linked.st_ino);
        QString const top = mountPointOf(store);

        std::vector<SeenModal> const seen = c.act();
        // Every box must have been one the script answered.
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](SeenModal const& box) { return box.scripted; }));
        std::vector<SeenModal> told;
        // Only boxes titled Wallet are counted: exactly one warning, because after the first
        // generation's save the store has a new inode that no other name leads to.
        std::copy_if(seen.begin(), seen.end(), std::back_inserter(told), [](SeenModal const& box) { return box.title == "Wallet"; });
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].icon, QMessageBox::Warning);
        EXPECT_EQ(told[0].text, "The version of your wallet file " + store + " that was just replaced holds your keys "
                                "unencrypted, and another name leads to it as well (a hard link, such as a backup made "
                                "with ln or cp -l, or another home's wallet file), so the wallet left it whole: it "
                                "wipes only what no other name leads to. That copy is the file of inode " + inode +
                                " on the disk at " + top + "; find it with: find " + shellWord(top) + " -xdev -inum " + inode +
                                ". Keep it as safe as your keys, or delete it once you no longer need it.");
        EXPECT_TRUE(seen.back().text.endsWith(c.done)) << seen.back().text.toStdString();
        // The backup still holds the plain bytes, while the store no longer does.
        EXPECT_EQ(fileContent(backup), plain);
        EXPECT_NE(readStore(), plain);
        EXPECT_EQ(leftovers(), QStringList());
        // Removing the backup keeps the next case from starting with a second link.
        QFile::remove(backup);
    }
}

TEST_F(PlainCopyWipe, WhereNoHardLinkCanBeMadeTheOlderFormConvertsAndGenerateNewThenEncryptGiveThreeAccountsUnderThePhrase)
{
    // A wallet kept on a USB stick formatted FAT, where link() fails with EPERM every time: a
    // store of the older single-account form, converted at the start; two new accounts; the
    // encryption. Every version that held plain keys is wiped once a save replaced it.
    WalletTest::SetUp();
    TestKey const k1 = testKey(1);
    QByteArray const older =
        QJsonDocument(QJsonObject{{"account_id", k1.address}, {"private_key", QString::fromStdString(k1.secretHex)}}).toJson();
    writeStore(older);
    std::vector<std::pair<BytesWatch, int>> versions;
    // Records a watch of the bytes under the store's name together with their size; it is called
    // for the older form, after the start's conversion, and after each of the two generations, so
    // four versions must be wiped at the end.
    auto const keep = [&] { versions.emplace_back(BytesWatch(store), static_cast<int>(readStore().size())); };
    keep();
    std::vector<std::string> secrets;
    {
        FileFaults faults(documents.toStdString());
        // Every link call in Documents fails with EPERM, so each save has to take the path used
        // where no hard link can be made.
        faults.failEvery(FileFaults::Step::Link, EPERM);
        // Seven answers: a Yes and an Ok for each of the two generations, then two pass phrase
        // prompts and an Ok for the encryption.
        ModalScript script({ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok),
                            ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok),
                            ModalScript::passPhrase("pass phrase"), ModalScript::passPhrase("pass phrase"),
                            ModalScript::press(QMessageBox::Ok)});
        WalletMain window;
        ASSERT_NE(window.findChild<QTabWidget*>("tabWidget"), nullptr);
        keep();
        for (int i = 0; i < 2; ++i) {
            child<QAction>(window, "actionGenerateNew")->trigger();
            keep();
        }
        // The plain secrets are read from the file just before encryption, in record order, so
        // they can be compared with what unlocking gives.
        for (QJsonValue const record : readStoreObject().value("accounts").toArray())
            secrets.push_back(record.toObject().value("private_key").toString().toStdString());
        child<QAction>(window, "actionEncrypt_wallet")->trigger();
        // Struck shows that the link failure was hit.
        EXPECT_TRUE(faults.struck());
        std::vector<SeenModal> const seen = script.seen();
        ASSERT_EQ(seen.size(), 7u);
        EXPECT_EQ(seen[1].title, "Success");
        EXPECT_EQ(seen[3].title, "Success");
        EXPECT_EQ(seen[6].text, "Your wallet file was successfully encrypted.");
    }
    ASSERT_EQ(secrets.size(), 3u);
    EXPECT_EQ(secrets[0], k1.secretHex);

    ScriptedPrompts prompts;
    // A separate KeyStore opens the file with scripted prompts, so the file itself is checked
    // rather than the window's state.
    KeyStore opened(prompts, [this] { return store; });
    QString newAddress;
    ASSERT_EQ(opened.load(newAddress), OperationResult::none);
    ASSERT_TRUE(opened.encrypted());
    ASSERT_EQ(opened.records().size(), 3u);
    KeyStoreEncryption const& encryption = opened.encryption();
    // The lock is built from the stored encryption parameters; each record must unlock with the
    // pass phrase, give a matching master key pair, and yield the secret read before encryption.
    MasterKeyLock const lock{encryption.encryptedMasterKey, encryption.salt, encryption.iterations, encryption.masterPublicKey};
    for (std::size_t i = 0; i < 3; ++i) {
        AccountRecord record = opened.records()[i];
        EXPECT_FALSE(record.encryptedSecretKey.empty());
        MasterKeyPair pair = MasterKeyPair::unopened;
        ASSERT_TRUE(unlockRecord(lock, SecureString("pass phrase"), record, pair)) << i;
        EXPECT_EQ(pair, MasterKeyPair::matching);
        EXPECT_EQ(ondine::secretKeyToHex(record.secretKey), secrets[i]);
    }
    for (auto const& [bytes, size] : versions)
        EXPECT_TRUE(bytes.wiped(size));
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(PlainCopyWipe, ALinkOrFolderAtALeftoverNameIsRemovedAtStartNeverFollowed)
{
    QTemporaryDir elsewhere;
    QString const victim = elsewhere.filePath("victim");
    QString const victimFolder = elsewhere.filePath("folder");
    // Each kind is something a save never leaves under a leftover name; for each one the start
    // must remove the name itself without touching what it points to.
    enum Kind { linkToAFile, linkToAFolder, danglingLink, emptyFolder, pipe };
    for (char const* suffix : {".wipe", ".saving"}) {
        for (Kind const kind : {linkToAFile, linkToAFolder, danglingLink, emptyFolder, pipe}) {
            SCOPED_TRACE(std::string(suffix) + ", kind " + std::to_string(kind));
            plantPlainStore();
            // The victim file and folder are written again each round, so a start that followed a
            // link would show in their contents.
            writeFile(victim, "the victim's own bytes");
            ASSERT_TRUE(QDir().mkpath(victimFolder));
            writeFile(victimFolder + "/inside", "inside");
            QString const leftover = store + suffix;
            switch (kind) {
            case linkToAFile:
                ASSERT_TRUE(QFile::link(victim, leftover));
                break;
            case linkToAFolder:
                ASSERT_TRUE(QFile::link(victimFolder, leftover));
                break;
            case danglingLink:
                ASSERT_TRUE(QFile::link(elsewhere.filePath("nothing"), leftover));
                break;
            case emptyFolder:
                ASSERT_TRUE(QDir().mkdir(leftover));
                break;
            case pipe:
                ASSERT_EQ(::mkfifo(QFile::encodeName(leftover).constData(), 0600), 0);
                break;
            }
            EXPECT_TRUE(start().empty());
            // Exists follows links, so a dangling link would read as absent; the isSymLink check
            // makes sure the link itself is gone.
            EXPECT_FALSE(QFileInfo::exists(leftover) || QFileInfo(leftover).isSymLink());
            EXPECT_EQ(fileContent(victim), "the victim's own bytes");
            EXPECT_EQ(fileContent(victimFolder + "/inside"), "inside");
        }
    }

    // A folder that holds something is nothing a save made, and is not emptied: the start says so.
    plantPlainStore();
    // A non-empty folder under the .wipe name must survive the start, which shows one box naming
    // it.
    QString const leftover = store + ".wipe";
    ASSERT_TRUE(QDir().mkpath(leftover));
    writeFile(leftover + "/someone's", "someone's own bytes");
    std::vector<SeenModal> const seen = start();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].text.contains(leftover)) << seen[0].text.toStdString();
    EXPECT_EQ(fileContent(leftover + "/someone's"), "someone's own bytes");
}

TEST(SaveKills, WriterKilledAtRandomPointsLeavesAWholeStoreNoOlderThanReported)
{
    // Where no hard link can be made, the old content is overwritten in place before the rename:
    // a kill in between leaves zeros under the name, and the start that follows puts the whole
    // new file in place.
    for (bool const withoutLinks : {false, true}) {
        SCOPED_TRACE(withoutLinks ? "no hard links" : "hard links");
        QTemporaryDir folder;
        QString const path = folder.filePath("keyStore.json");
        // Generation 0 is in place before the first kill, so every kill finds a whole store under
        // the name.
        ASSERT_TRUE(replaceFileContent(path, generationText(0), false));
        std::vector<std::string> arguments{"key-store", path.toStdString()};
        if (withoutLinks)
            arguments.push_back("without-links");
        // The starts that found the name on zeros.
        int finished = 0;
        // Passed to killRepeatedly only when links fail; each call counts a start that found the
        // name beginning with '0' and requires clearInterruptedSave to leave nothing behind.
        auto const start = [&] {
            finished += fileContent(path).startsWith('0') ? 1 : 0;
            EXPECT_EQ(clearInterruptedSave(path).left, QStringList());
        };
        // A few hundred kills, fewer on a machine whose disk syncs slowly.
        KillRun const run = killRepeatedly(
            arguments, killBudget(300, 100, 20), path, 0, generationText,
            [&](int generation) {
                // Every generation's text must load as a store, so any generation found under the
                // name after a kill is a whole, readable one.
                std::vector<AccountRecord> records;
                EXPECT_EQ(loadStore(generationText(generation), records), OperationResult::none);
            },
            withoutLinks ? std::function<void()>(start) : std::function<void()>());
        // Stops before the final save if any check inside the kill runs failed.
        ASSERT_FALSE(HasFailure());
        std::printf("%d kills survived: %d with the next generation in place but not yet reported, %zu files left "
                    "beside, %d overwrites in place finished at the next start\n",
                    run.kills, run.inProgress, run.leftovers.size(), finished);
        // Whatever the kills left beside the store, the next save wipes.
        ASSERT_TRUE(replaceFileContent(path, generationText(run.current + 1), true));
        EXPECT_EQ(entriesOf(folder.path()), QStringList{"keyStore.json"});
    }
}
