#include "KillingWriter.h"
#include "WalletFixture.h"
#include "writer/Generations.h"

#include "tests/support/FileFaults.h"

#include "wallet/KeyStoreDocument.h"
#include "wallet/SafeFile.h"
#include "wallet/WalletMain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>


#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

using namespace kox::test;

namespace {

QStringList entriesOf(QString const& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The store a text holds, or the load's failure.
OperationResult loadStore(QByteArray const& text, std::vector<AccountRecord>& records)
{
    QJsonObject const document = QJsonDocument::fromJson(text).object();
    KeyStoreEncryption encryption;
    if (OperationResult const read = readEncryptionBlock(document, encryption); read != OperationResult::none)
        return read;
    std::size_t mainAccount = 0;
    return readAccounts(document, encryption.iterations != 0, records, mainAccount);
}

// The C library's calls of one save, made on its own in a folder of its own.
std::vector<FileFaults::Call> callsOf(std::function<void(QString const& folder)> const& prepare,
                                      std::function<void(QString const& folder)> const& save)
{
    QTemporaryDir folder;
    prepare(folder.path());
    FileFaults faults(folder.path().toStdString());
    save(folder.path());
    return faults.calls();
}

int errorFor(FileFaults::Step step)
{
    return step == FileFaults::Step::Write ? ENOSPC : EIO;
}

QByteArray const oldText = "{\"old\": \"secret old content\"}\n";
QByteArray const newText = "{\"new\": \"the content being saved\"}\n";
QByteArray const nextText = "{\"next\": \"the save after\"}\n";
QByteArray const olderText = "{\"older\": \"bytes an interrupted save left\"}\n";

// Where a save starts: no file yet, an old file, or an old file beside older bytes that an
// interrupted wiping save left under their second name.
enum class Start { noFile, oldFile, leftover };

void prepare(QString const& folder, Start start)
{
    QString const path = folder + "/keyStore.json";
    if (start == Start::noFile)
        return;
    writeFile(path, oldText);
    addHardLink(path, folder + "/old-bytes");
    if (start == Start::leftover) {
        writeFile(path + ".wipe", olderText);
        addHardLink(path + ".wipe", folder + "/older-bytes");
    }
}

} // namespace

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
        auto const save = [&](QString const& folder) { return replaceFileContent(folder + "/keyStore.json", newText, c.wipe); };
        std::vector<FileFaults::Call> const steps = callsOf([&](QString const& folder) { prepare(folder, c.start); }, save);
        ASSERT_GE(steps.size(), 4u) << c.what;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(std::string(c.what) + ", failing step " + std::to_string(i) + ": " + stepName(steps[i].step) +
                         " " + steps[i].path);
            QTemporaryDir folder;
            QString const path = folder.filePath("keyStore.json");
            prepare(folder.path(), c.start);
            bool saved;
            {
                FileFaults faults(folder.path().toStdString());
                faults.failCall(i, errorFor(steps[i].step));
                saved = save(folder.path());
                EXPECT_TRUE(faults.struck());
            }
            QByteArray const content = fileContent(path);
            QByteArray const before = c.start == Start::noFile ? QByteArray("<unreadable>") : oldText;
            EXPECT_TRUE(content == before || content == newText) << content.toStdString();
            if (saved) {
                EXPECT_EQ(content, newText);
            }

            // The next save goes through and clears whatever the failure left.
            ASSERT_TRUE(replaceFileContent(path, nextText, c.wipe));
            EXPECT_EQ(fileContent(path), nextText);
            QStringList expected{"keyStore.json"};
            if (c.start != Start::noFile)
                expected << "old-bytes";
            if (c.start == Start::leftover)
                expected << "older-bytes";
            expected.sort();
            EXPECT_EQ(entriesOf(folder.path()), expected);
            if (c.start == Start::leftover) {
                EXPECT_EQ(fileContent(folder.filePath("older-bytes")), QByteArray(olderText.size(), '0'));
            }
            if (c.wipe) {
                EXPECT_EQ(fileContent(folder.filePath("old-bytes")), QByteArray(oldText.size(), '0'));
            }
        }
    }
}

TEST(SaveFaults, FullDiskAtAnyPointLeavesTheOldOrTheNewFile)
{
    // Writes stop where the disk is full: in the new content, in the zeros over the old bytes,
    // or not at all.
    std::vector<std::size_t> budgets;
    for (std::size_t bytes = 0; bytes <= static_cast<std::size_t>(newText.size() + oldText.size()); bytes += 7)
        budgets.push_back(bytes);
    budgets.push_back(static_cast<std::size_t>(newText.size()) - 1);
    budgets.push_back(static_cast<std::size_t>(newText.size()));
    budgets.push_back(static_cast<std::size_t>(newText.size() + oldText.size()) - 1);
    for (bool const wipe : {false, true}) {
        for (std::size_t const budget : budgets) {
            SCOPED_TRACE((wipe ? "wiping save, " : "plain save, ") + std::to_string(budget) + " bytes free");
            QTemporaryDir folder;
            QString const path = folder.filePath("keyStore.json");
            prepare(folder.path(), Start::oldFile);
            bool saved;
            {
                FileFaults faults(folder.path().toStdString());
                faults.limitSpace(budget);
                saved = replaceFileContent(path, newText, wipe);
            }
            QByteArray const content = fileContent(path);
            EXPECT_TRUE(content == oldText || content == newText) << content.toStdString();
            EXPECT_EQ(saved, content == newText);
            if (budget < static_cast<std::size_t>(newText.size())) {
                EXPECT_FALSE(saved);
            }

            ASSERT_TRUE(replaceFileContent(path, nextText, wipe));
            EXPECT_EQ(entriesOf(folder.path()), QStringList({"keyStore.json", "old-bytes"}));
            if (wipe) {
                EXPECT_EQ(fileContent(folder.filePath("old-bytes")), QByteArray(oldText.size(), '0'));
            }
        }
    }
}

namespace {

class KeyStoreSaveFaults : public WalletTest {
protected:
    using Action = std::function<OperationResult(WalletMain&)>;
    using Check = std::function<void(WalletMain const&, OperationResult const&, QByteArray const& file)>;

    // Runs the action in a window on the store, once with each step of its save failing in
    // turn; check looks at the window, the result and the file after each.
    void failEachStep(QByteArray const& store, Action const& action, Check const& check)
    {
        QString const documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        std::vector<FileFaults::Call> steps;
        {
            WalletTest::SetUp();
            writeStore(store);
            WalletMain window;
            FileFaults faults(documents.toStdString());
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
                FileFaults faults(documents.toStdString());
                faults.failCall(i, errorFor(steps[i].step));
                result = action(window);
            }
            QByteArray const file = readStore();
            std::vector<AccountRecord> records;
            EXPECT_EQ(loadStore(file, records), OperationResult::none) << file.toStdString();
            check(window, result, file);
        }
    }
};

} // namespace

TEST_F(KeyStoreSaveFaults, AccountIsKeptOnlyWhenTheFileHoldsIt)
{
    QString address;
    failEachStep(plainStore({testKey(1)}, 0), [&](WalletMain& window) { return window.addRandomAccount(address); },
                 [&](WalletMain const& window, OperationResult const& added, QByteArray const& file) {
                     std::vector<AccountRecord> records;
                     loadStore(file, records);
                     ASSERT_TRUE(records.size() == 1 || records.size() == 2);
                     if (added == OperationResult::none) {
                         ASSERT_EQ(records.size(), 2u);
                         EXPECT_EQ(QString::fromStdString(ondine::accountToText(records[1].accountId)), address);
                         EXPECT_EQ(window.accountAddresses().size(), 2);
                     } else {
                         EXPECT_EQ(window.accountAddresses().size(), 1);
                         EXPECT_EQ(added.title, "Wallet");
                         EXPECT_TRUE(added.text.startsWith("Unable to save your wallet file ")) << added.text.toStdString();
                     }
                 });
}

TEST_F(KeyStoreSaveFaults, WipingSaveReportsSavedOnlyWhatTheFileHolds)
{
    // A store as an older version wrote it: the save drops the public keys of plain records.
    TestKey const k1 = testKey(1);
    TestKey const k2 = testKey(2);
    QJsonArray records;
    for (TestKey const& key : {k1, k2})
        records.append(QJsonObject{{"account_id", key.address}, {"private_key", QString::fromStdString(key.secretHex)},
                                   {"public_key", QString::fromStdString(key.publicHex)}});
    QByteArray const before = QJsonDocument(QJsonObject{{"accounts", records}, {"main_account", 1}}).toJson();
    QByteArray const after = plainStore({k1, k2}, 1);
    failEachStep(before, [](WalletMain& window) { return window.saveKeyStore(true); },
                 [&](WalletMain const&, OperationResult const& result, QByteArray const& file) {
                     EXPECT_TRUE(file == before || file == after) << file.toStdString();
                     if (result == OperationResult::none) {
                         EXPECT_EQ(file, after);
                     }
                 });
}

TEST(SaveKills, WriterKilledAtRandomPointsLeavesAWholeStoreNoOlderThanReported)
{
    QTemporaryDir folder;
    QString const path = folder.filePath("keyStore.json");
    ASSERT_TRUE(replaceFileContent(path, generationText(0), false));
    // A few hundred kills, fewer on a machine whose disk syncs slowly.
    KillRun const run = killRepeatedly({"key-store", path.toStdString()}, killBudget(300, 100, 20), path, 0, generationText,
                                       [&](int generation) {
                                           std::vector<AccountRecord> records;
                                           EXPECT_EQ(loadStore(generationText(generation), records), OperationResult::none);
                                       });
    ASSERT_FALSE(HasFailure());
    std::printf("%d kills survived: %d with the next generation in place but not yet reported, %zu files left beside\n",
                run.kills, run.inProgress, run.leftovers.size());
    // Whatever the kills left beside the store, the next save wipes.
    ASSERT_TRUE(replaceFileContent(path, generationText(run.current + 1), true));
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"keyStore.json"});
}
