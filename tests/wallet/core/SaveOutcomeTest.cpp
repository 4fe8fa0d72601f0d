// Whatever a save answers, what the program holds in memory is what its file holds, and what the
// user is told matches: every operation that saves the key store or the settings, run with each
// call of it that the file faults can fail failing in turn, with each error that call can give.

#include "QtLogCapture.h"
#include "ScriptedPrompts.h"
#include "StoreContent.h"
#include "WalletFixture.h"
#include "writer/Generations.h"

#include "tests/support/CryptoReference.h"
#include "tests/support/FileFaults.h"

#include "wallet/core/KeyStore.h"
#include "wallet/core/KeyStoreCrypto.h"
#include "wallet/core/SafeFile.h"
#include "wallet/core/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace kox::test;

namespace {

using Step = FileFaults::Step;
using Severity = OperationResult::Severity;

// What the user was told of a change.
enum class Told { failed, savedWithAWarning, saved };

char const* nameOf(Told told)
{
    switch (told) {
    case Told::failed:
        return "failed";
    case Told::savedWithAWarning:
        return "saved with a warning";
    case Told::saved:
        break;
    }
    return "saved";
}

// One call of a run made to fail.
struct Fault {
    std::size_t index;
    int error;
};

// The calls of every run, and each of them failing with each error it can give.
std::vector<Fault> faultsOf(std::vector<FileFaults::Call> const& calls)
{
    std::vector<Fault> faults;
    for (std::size_t i = 0; i < calls.size(); ++i)
        for (int const error : errorsOf(calls[i].step))
            faults.push_back({i, error});
    return faults;
}

std::string describe(std::vector<FileFaults::Call> const& calls, Fault const& fault)
{
    FileFaults::Call const& call = calls[fault.index];
    return "call " + std::to_string(fault.index) + ", " + stepName(call.step) + " " + call.path + ", fails with " +
           errorName(fault.error);
}

// Makes the save again with each call of its clean run failing in turn, with each error that
// call can give, and checks what each run did; the first run that fails the check ends it.
template <typename Perform, typename Check>
void failEachCall(std::vector<FileFaults::Call> const& calls, Perform const& perform, Check const& check)
{
    ASSERT_GE(calls.size(), 6u);
    for (Fault const& fault : faultsOf(calls)) {
        SCOPED_TRACE(describe(calls, fault));
        auto const faulted = perform(fault);
        ASSERT_TRUE(faulted.struck);
        check(faulted);
        if (::testing::Test::HasFailure())
            return;
    }
}

// Whether a call is on the place: a call names it by a path, or by a handle, whose path has no
// link in it. Asked while the place's folder is there.
bool isOn(FileFaults::Call const& call, QString const& place)
{
    auto const whole = [](QString const& path) {
        QFileInfo const info(path);
        return QFileInfo(info.absolutePath()).canonicalFilePath() + "/" + info.fileName();
    };
    return whole(QString::fromStdString(call.path)) == whole(place);
}

// Whether the fault keeps the disk from confirming that the file was replaced: it strikes the
// folder, which is opened only to be synced, after the new file took the file's name. A file
// system that cannot sync a folder says so with EINVAL, and keeps nothing that needs it.
bool keepsTheReplacementUnconfirmed(std::vector<FileFaults::Call> const& calls, Fault const& fault, QString const& file)
{
    auto const renamed = std::find_if(calls.begin(), calls.end(), [&](FileFaults::Call const& call) {
        return call.step == Step::Rename && isOn(call, file);
    });
    FileFaults::Call const& call = calls.at(fault.index);
    return renamed != calls.end() && fault.index > static_cast<std::size_t>(renamed - calls.begin()) &&
           isOn(call, QFileInfo(file).absolutePath()) &&
           (call.step == Step::Open || (call.step == Step::Sync && fault.error != EINVAL));
}

// Whether the fault keeps zeros over the old bytes from reaching the disk: it strikes the open,
// a write or the sync of their second name. Zeros that are not on disk are no wipe.
bool keepsTheWipeUnconfirmed(std::vector<FileFaults::Call> const& calls, Fault const& fault, QString const& file)
{
    FileFaults::Call const& call = calls.at(fault.index);
    return isOn(call, file + ".wipe") && (call.step == Step::Open || call.step == Step::Write || call.step == Step::Sync);
}

// What the user is to be told: a change the file did not take failed; one it took is saved,
// with a warning when the disk did not confirm it or an old plain copy was left.
Told toldFor(bool replaced, bool unconfirmed, bool copyLeft)
{
    if (!replaced)
        return Told::failed;
    return unconfirmed || copyLeft ? Told::savedWithAWarning : Told::saved;
}

QString unconfirmedWarning(QString const& path, int error)
{
    return "Your wallet file " + path + " was changed, but the disk did not confirm that it was written (" +
           systemErrorText(error) + "): the change may not survive a power cut.";
}

QString const copyLeftStart = "Your wallet file is encrypted, but its old plain copy could not be wiped";

// An operation that saves the key store: the load itself (a first run, a conversion), or one
// made on a store loaded before.
struct Operation {
    char const* what;
    QByteArray file;   // empty: none
    bool isLoad;
    std::function<void(ScriptedPrompts&)> answers;
    std::function<OperationResult(KeyStore&)> change;   // none for a load
    OperationResult done;                               // the answer of a change made
    bool wipes;
};

// What one run of an operation did.
struct StoreRun {
    QString path;
    bool unconfirmed = false;
    bool wipeUnconfirmed = false;
    OperationResult answer;
    std::vector<OperationResult> told;
    std::string before;   // the store in memory before the operation
    std::string after;
    QByteArray file;
    bool oldBytesWiped = false;
    std::vector<FileFaults::Call> calls;
    bool struck = false;
    int error = 0;   // the fault's
};

class SaveOutcomes : public EncryptingWalletTest {
protected:
    void SetUp() override
    {
        EncryptingWalletTest::SetUp();
        // Every new master key pair is the reference one: making one takes seconds.
        crypto_seam::useMasterKeyPair(referenceMasterKeyPair().privatePem, referenceMasterKeyPair().publicPem);
    }

    // The operation in a folder of its own, with the fault, if any; a watch on the old file's
    // bytes shows whether they were wiped.
    static StoreRun perform(Operation const& operation, std::optional<Fault> const& fault)
    {
        QTemporaryDir folder;
        QString const path = folder.filePath("keyStore.json");
        std::optional<BytesWatch> oldBytes;
        if (!operation.file.isEmpty()) {
            writeFile(path, operation.file);
            oldBytes.emplace(path);
        }
        ScriptedPrompts prompts;
        operation.answers(prompts);
        KeyStore store(prompts, [&] { return path; });
        QString newAddress;
        StoreRun run;
        run.path = path;
        if (!operation.isLoad) {
            EXPECT_EQ(store.load(newAddress), OperationResult::none);
        }
        run.before = storeContent(store);
        prompts.told.clear();
        {
            FileFaults faults(folder.path().toStdString());
            if (fault)
                faults.failCall(fault->index, fault->error);
            run.answer = operation.isLoad ? store.load(newAddress) : operation.change(store);
            run.calls = faults.calls();
            run.struck = faults.struck();
        }
        run.error = fault ? fault->error : 0;
        run.unconfirmed = fault && keepsTheReplacementUnconfirmed(run.calls, *fault, path);
        run.wipeUnconfirmed = fault && keepsTheWipeUnconfirmed(run.calls, *fault, path);
        run.told = prompts.told;
        run.after = storeContent(store);
        run.file = fileContent(path);
        run.oldBytesWiped = oldBytes && oldBytes->wiped(operation.file.size());
        return run;
    }

    static Told toldOf(Operation const& operation, StoreRun const& run)
    {
        bool const made = run.answer == operation.done || (operation.wipes && run.answer.text.startsWith(copyLeftStart));
        if (!made)
            return Told::failed;
        bool const warned = !run.told.empty() || run.answer.severity == Severity::warning;
        return warned ? Told::savedWithAWarning : Told::saved;
    }

    // The store in memory is the one its file holds: the old one, whole, after a failure, or
    // what a fresh load reads; and the user was told which.
    static void check(Operation const& operation, StoreRun const& run)
    {
        bool const unconfirmed = run.unconfirmed;
        QByteArray const before = operation.file.isEmpty() ? QByteArray("<unreadable>") : operation.file;
        bool const replaced = run.file != before;
        bool const copyLeft = operation.wipes && replaced && (!run.oldBytesWiped || run.wipeUnconfirmed);
        Told const expected = toldFor(replaced, unconfirmed, copyLeft);
        Told const told = toldOf(operation, run);
        EXPECT_EQ(nameOf(told), std::string(nameOf(expected)))
            << "answered " << run.answer.text.toStdString() << ", told " << run.told.size() << " more";
        if (!replaced) {
            EXPECT_EQ(run.answer.severity, Severity::critical) << run.answer.text.toStdString();
            // It says why, in the system's words for the error that stopped it.
            EXPECT_TRUE(run.answer.text.contains(": " + systemErrorText(run.error))) << run.answer.text.toStdString();
            EXPECT_EQ(run.after, run.before);
        } else {
            LoadedCopy const fresh = loadCopy(run.file);
            EXPECT_EQ(fresh.loaded, OperationResult::none) << fresh.loaded.text.toStdString();
            EXPECT_EQ(run.after, fresh.content);
        }
        // The warning names the file; it is the only thing told beside the answer.
        std::vector<OperationResult> const warnings =
            unconfirmed && replaced ? std::vector<OperationResult>{{unconfirmedWarning(run.path, run.error), "Wallet", Severity::warning}}
                                    : std::vector<OperationResult>{};
        EXPECT_TRUE(run.told == warnings) << (run.told.empty() ? "" : run.told.front().text.toStdString());
        // Old bytes the disk may still name as the file are never zeroed.
        if (operation.wipes && unconfirmed) {
            EXPECT_FALSE(run.oldBytesWiped);
        }
    }
};

} // namespace

TEST_F(SaveOutcomes, WhateverAKeyStoreSaveAnswersMemoryIsWhatTheFileHoldsAndTheUserIsToldWhich)
{
    TestKey const k1 = testKey(1);
    TestKey const k2 = testKey(2);
    auto const nothing = [](ScriptedPrompts&) {};
    QString address;
    OperationResult const encrypted{"Your wallet file was successfully encrypted.", "Information", Severity::information};
    Operation const operations[] = {
        {"a first run with a new key", {}, true, nothing, {}, OperationResult::callRequestHandlers, false},
        {"a first run with an imported key", {}, true,
         [&](ScriptedPrompts& prompts) { prompts.keyTexts = {k1.wif.toStdString()}; }, {},
         OperationResult::callRequestHandlers, false},
        {"an import", plainStore({k1}, 0), false, nothing,
         [&](KeyStore& store) { return store.importSecretKey(SecureString(k2.wif.toStdString().c_str()), address); },
         OperationResult::none, false},
        {"a new account", plainStore({k1}, 0), false, nothing,
         [&](KeyStore& store) { return store.addRandomAccount(address); }, OperationResult::none, false},
        {"a new account in an encrypted store", encryptedStore({k1}, 0, "pw"), false,
         [](ScriptedPrompts& prompts) { prompts.passPhrases = {"pw"}; },
         [&](KeyStore& store) { return store.addRandomAccount(address); }, OperationResult::none, false},
        {"a switch of the main account", plainStore({k1, k2}, 0), false, nothing,
         [](KeyStore& store) { return store.switchMainAccount(1); }, OperationResult::none, false},
        {"the encryption", plainStore({k1, k2}, 1), false,
         [](ScriptedPrompts& prompts) { prompts.newPassPhrases = {{"pw", "pw"}}; },
         [](KeyStore& store) { return store.encrypt(); }, encrypted, true},
        {"the conversion of the older plain form",
         QJsonDocument(QJsonObject{{"account_id", k1.address}, {"private_key", QString::fromStdString(k1.secretHex)}}).toJson(),
         true, nothing, {}, OperationResult::none, false},
        {"the conversion of the older encrypted form", legacyEncryptedStore(k1, "old", 20), true,
         [](ScriptedPrompts& prompts) { prompts.passPhrases = {"old"}; }, {}, OperationResult::none, false},
    };
    for (Operation const& operation : operations) {
        SCOPED_TRACE(operation.what);
        StoreRun const clean = perform(operation, std::nullopt);
        ASSERT_EQ(clean.answer, operation.done) << clean.answer.text.toStdString();
        ASSERT_TRUE(clean.told.empty());
        failEachCall(clean.calls, [&](Fault const& fault) { return perform(operation, fault); },
                     [&](StoreRun const& faulted) { check(operation, faulted); });
        if (HasFailure())
            return;
    }
}

namespace {

QString documents()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString settingsPath()
{
    return documentsPath("KOXSettings.json");
}

// A save of the settings as the program makes it: the default document of a first start,
// written by the object as it opens an empty file, or a proxy saved over older settings once
// the dialog installed it.
struct SettingsSave {
    char const* what;
    bool firstStart;
    QByteArray before;   // "<unreadable>": no file
    QByteArray after;
    QNetworkProxy proxyBefore;
    QNetworkProxy proxyAfter;
};

struct SettingsRun {
    QStringList log;
    QNetworkProxy inUse;
    QNetworkProxy atNextStart;
    QByteArray file;
    bool unconfirmed = false;
    std::vector<FileFaults::Call> calls;
    bool struck = false;
};

std::string textOf(QNetworkProxy const& proxy)
{
    return std::to_string(proxy.type()) + " " + proxy.hostName().toStdString() + ":" + std::to_string(proxy.port());
}

class SettingsSaveOutcomes : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(documents()); }
    void TearDown() override { QNetworkProxy::setApplicationProxy(QNetworkProxy()); }

    static SettingsRun perform(SettingsSave const& save, std::optional<Fault> const& fault)
    {
        for (QString const& entry : QDir(documents()).entryList({"KOXSettings.json*"}, QDir::AllEntries | QDir::Hidden | QDir::System))
            QFile::remove(documents() + "/" + entry);
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
        std::optional<SettingsFile> settings;
        if (!save.firstStart) {
            writeFile(settingsPath(), save.before);
            settings.emplace();
            settings->read(SettingsFile::LoadProxy);
            QNetworkProxy::setApplicationProxy(save.proxyAfter);
        }
        SettingsRun run;
        {
            QtLogCapture log;
            FileFaults faults(documents().toStdString());
            if (fault)
                faults.failCall(fault->index, fault->error);
            if (save.firstStart)
                settings.emplace();
            else
                settings->write(SettingsFile::SaveProxy);
            run.calls = faults.calls();
            run.struck = faults.struck();
            run.log = log.lines();
        }
        run.unconfirmed = fault && keepsTheReplacementUnconfirmed(run.calls, *fault, settingsPath());
        run.inUse = QNetworkProxy::applicationProxy();
        run.file = fileContent(settingsPath());
        // What the next start installs from the file.
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
        SettingsFile next;
        next.read(SettingsFile::LoadProxy);
        run.atNextStart = QNetworkProxy::applicationProxy();
        return run;
    }

    static Told toldOf(SettingsRun const& run)
    {
        if (std::any_of(run.log.begin(), run.log.end(), [](QString const& line) { return line.startsWith("Unable to"); }))
            return Told::failed;
        return run.log.isEmpty() ? Told::saved : Told::savedWithAWarning;
    }

    static void check(SettingsSave const& save, SettingsRun const& run)
    {
        bool const replaced = run.file == save.after;
        // The open that makes the file for a first start may have gone through.
        EXPECT_TRUE(replaced || run.file == save.before || (save.firstStart && run.file.isEmpty())) << run.file.toStdString();
        EXPECT_EQ(nameOf(toldOf(run)), std::string(nameOf(toldFor(replaced, run.unconfirmed, false))))
            << run.log.join(" | ").toStdString();
        if (run.unconfirmed && replaced) {
            EXPECT_EQ(run.log, QStringList{"The settings file " + settingsPath() + " was changed, but the disk did not "
                                           "confirm that it was written: the change may not survive a power cut"});
        }
        EXPECT_EQ(textOf(run.inUse), textOf(run.atNextStart));
        EXPECT_EQ(textOf(run.inUse), textOf(replaced ? save.proxyAfter : save.proxyBefore));
    }
};

} // namespace

TEST_F(SettingsSaveOutcomes, WhateverASettingsSaveAnswersTheProxyInUseIsTheOneTheFileHoldsAndTheLogSaysWhich)
{
    SettingsSave const saves[] = {
        {"the first start", true, "<unreadable>", "{\n    \"Dummy\": 0\n}\n", QNetworkProxy(QNetworkProxy::NoProxy),
         QNetworkProxy(QNetworkProxy::NoProxy)},
        {"a proxy saved over older settings", false, settingsGenerationText(0), settingsGenerationText(1),
         generationProxy(0), generationProxy(1)},
    };
    for (SettingsSave const& save : saves) {
        SCOPED_TRACE(save.what);
        SettingsRun const clean = perform(save, std::nullopt);
        ASSERT_EQ(clean.file, save.after);
        ASSERT_TRUE(clean.log.isEmpty()) << clean.log.join(" | ").toStdString();
        failEachCall(clean.calls, [&](Fault const& fault) { return perform(save, fault); },
                     [&](SettingsRun const& faulted) { check(save, faulted); });
        if (HasFailure())
            return;
    }
}
