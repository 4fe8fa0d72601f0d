/*
 * Drives the Generate new, Import key, Export key and Switch account actions of a WalletMain with
 * no server, answering each box it opens through a ModalScript in order and checking the boxes'
 * titles, texts and icons. After each action the store file on disk is compared with what the
 * window holds. Failure cases cover a folder standing where the store file was, a damaged master
 * key, a failing key wrapping or random source, a store refused at start, and a sync of the
 * Documents folder the disk did not confirm. The last fixture runs each action twice: once to find
 * the index of that sync among the recorded file calls, then again with that very call failing.
 */
#include "ModalScript.h"
#include "StoreContent.h"
#include "WalletFixture.h"

#include "wallet/WalletMain.h"
#include "wallet/core/KeyStoreCrypto.h"

#include "tests/support/CryptoReference.h"
#include "tests/support/FakeRandom.h"
#include "tests/support/FileFaults.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QStandardPaths>
#include <QStatusBar>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace kox::test;

namespace {

// Each test starts with a plain store holding k1 alone, as main account 0.
class KeyActions : public WalletTest {
protected:
    void SetUp() override
    {
        WalletTest::SetUp();
        // The base SetUp runs first; tests that need another store call it again and write their
        // own, as the loops below do.
        writeStore(plainStore({k1}, 0));
    }

    // Actions are found by their object names among the window's children.
    static void trigger(WalletMain& window, char const* action) { window.findChild<QAction*>(action)->trigger(); }
    // The accounts array of the file as it is on disk now.
    static QJsonArray storedRecords() { return readStoreObject().value("accounts").toArray(); }

    TestKey const k1 = testKey(1);
    TestKey const k2 = testKey(2);
};

} // namespace

TEST_F(KeyActions, GeneratingAsksFirstAndAppendsTheNewAccount)
{
    WalletMain window;
    // Kept to show that adding an account does not change the account the title names.
    QString const title = window.windowTitle();
    {
        ModalScript script({ModalScript::press(QMessageBox::No)});
        // The No answer ends the action after its one box, and the file stays byte for byte as
        // written.
        trigger(window, "actionGenerateNew");
        ASSERT_EQ(script.seen().size(), 1u);
        EXPECT_EQ(script.seen()[0].title, "Confirmation");
        EXPECT_EQ(script.seen()[0].text, "Are you sure you need another account?");
        EXPECT_EQ(script.seen()[0].icon, QMessageBox::Information);
        EXPECT_EQ(script.seen()[0].textFormat, Qt::PlainText);
        EXPECT_EQ(readStore(), plainStore({k1}, 0));
    }
    ModalScript script({ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionGenerateNew");
    QJsonArray const records = storedRecords();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records.at(0).toObject().value("account_id").toString(), k1.address);
    // The new account is appended after k1, and the main account index stays 0.
    QString const added = records.at(1).toObject().value("account_id").toString();
    EXPECT_EQ(readStoreObject().value("main_account").toInt(-1), 0);
    EXPECT_EQ(window.accountAddresses(), QJsonArray({k1.address, added}));
    EXPECT_EQ(window.keyStore().mainAccount(), 0u);
    EXPECT_EQ(window.windowTitle(), title);
    ASSERT_EQ(script.seen().size(), 2u);
    EXPECT_EQ(script.seen()[1].title, "Success");
    EXPECT_EQ(script.seen()[1].text, "Your new account " + added + " has been generated and saved successfully.");
}

TEST_F(KeyActions, AccountThatCannotBeSavedIsDroppedWithoutASuccessText)
{
    WalletMain window;
    QString const path = documentsPath("keyStore.json");
    // A folder now stands where the store file was, so any save of the store must be refused.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    ModalScript script({ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionGenerateNew");
    ASSERT_EQ(script.seen().size(), 2u);
    EXPECT_EQ(script.seen()[1].title, "Wallet");
    // A save replaces only the file the wallet opened: never a folder put in its place.
    QString const refused = "Your wallet file " + path + " was replaced by another program since this wallet opened it, "
                            "so nothing is saved over it. Close the wallet and start it again.";
    EXPECT_EQ(script.seen()[1].text, refused);
    EXPECT_EQ(script.seen()[1].icon, QMessageBox::Critical);
    // The refused account is dropped from memory too, not only kept out of the file.
    EXPECT_EQ(window.accountAddresses(), QJsonArray({k1.address}));

    // Import meets the same refusal and also leaves only k1 in the window.
    ModalScript importing({ModalScript::enterText("keyInput", k2.wif), ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionImport_key");
    ASSERT_EQ(importing.seen().size(), 2u);
    EXPECT_EQ(importing.seen()[1].text, refused);
    EXPECT_EQ(window.accountAddresses(), QJsonArray({k1.address}));
}

TEST_F(KeyActions, ImportingAddsTheAccountAndRefusesDuplicates)
{
    WalletMain window;
    bool hintHidden = false;
    // The first step records whether the hint label is hidden when the dialog opens, then types
    // the key with a trailing newline; the success text and the stored record show the bare key.
    ModalScript script({[&](QWidget* dialog) {
                            hintHidden = dialog->findChild<QLabel*>("importDescription2")->isHidden();
                            // Pasted with the line break the copy took along.
                            ModalScript::enterText("keyInput", k2.wif + "\n")(dialog);
                        },
                        ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionImport_key");
    EXPECT_TRUE(hintHidden);
    ASSERT_EQ(script.seen().size(), 2u);
    EXPECT_EQ(script.seen()[1].title, "Import");
    EXPECT_EQ(script.seen()[1].text, "Key import was done successfully and account " + k2.address + " has been created.");
    // The file equals a plain store of k1 and k2 with main 0, so the newline did not reach it.
    EXPECT_EQ(readStore(), plainStore({k1, k2}, 0));
    EXPECT_EQ(window.keyStore().mainAccount(), 0u);

    // Both the original account and the one just imported are refused as duplicates, with a
    // Warning box, and the file is unchanged.
    for (TestKey const& existing : {k1, k2}) {
        ModalScript again({ModalScript::enterText("keyInput", existing.wif), ModalScript::press(QMessageBox::Ok)});
        trigger(window, "actionImport_key");
        ASSERT_EQ(again.seen().size(), 2u);
        EXPECT_EQ(again.seen()[1].title, "Key import");
        EXPECT_EQ(again.seen()[1].text, "This key already exists in your wallet");
        EXPECT_EQ(again.seen()[1].icon, QMessageBox::Warning);
        EXPECT_EQ(readStore(), plainStore({k1, k2}, 0));
    }
}

TEST_F(KeyActions, ImportOfNoTokenAsksAgainAndCancelEndsSilently)
{
    WalletMain window;
    struct Case {
        char const* what;
        std::vector<ModalScript::Step> steps;
        // How many times the import dialog opens in the case.
        std::size_t opened;
    };
    // Text that is no key, or an address, opens the dialog again; Cancel then ends the action
    // without any other box, as every seen box is an ImportDialog.
    Case const cases[] = {
        {"cancel at once", {ModalScript::reject()}, 1},
        {"no token, then cancel", {ModalScript::enterText("keyInput", "not a key"), ModalScript::reject()}, 2},
        {"an address, then cancel", {ModalScript::enterText("keyInput", k2.address), ModalScript::reject()}, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ModalScript script(c.steps);
        trigger(window, "actionImport_key");
        ASSERT_EQ(script.seen().size(), c.opened);
        for (SeenModal const& seen : script.seen())
            EXPECT_EQ(seen.className, "ImportDialog");
        EXPECT_EQ(readStore(), plainStore({k1}, 0));
    }
}

TEST_F(KeyActions, NoKeyIsAddedUnderADamagedMasterKeyOrOneThatCannotBeWrapped)
{
    QString const mismatch = "The master public key in your wallet file " + documentsPath("keyStore.json") +
                             " does not match its master private key: the file is damaged or was edited. Nothing was "
                             "added to it, as no pass phrase could ever open a key sealed under that master key. The "
                             "keys already in the file are as they were.";
    QString const unwrapped = "Error while encrypting new key, operation has been aborted";
    // A sound encrypted store of k1 under the pass phrase pw; the first two cases change only its
    // master public key.
    QJsonObject const sound = encryptedStoreObject({k1}, 0, "pw");
    using Steps = std::vector<ModalScript::Step>;
    ModalScript::Step const ok = ModalScript::press(QMessageBox::Ok);
    struct Case {
        char const* what;
        QByteArray store;
        bool wrappingFails;
        // Generate new, then Import key: the pass phrase is asked once, by the first.
        Steps generating;
        Steps importing;
        QString text;
    };
    // A master public key that cannot be read is refused before any pass phrase is asked; one that
    // reads but does not match is refused only after pw opens the private key. Import never asks,
    // as the pass phrase was taken by Generate new, or never needed.
    Case const cases[] = {
        {"one character of the master public key changed", withMasterPublicKey(sound, damagedReferencePublicPem()), false,
         {ModalScript::press(QMessageBox::Yes), ModalScript::passPhrase("pw"), ok},
         {ModalScript::enterText("keyInput", k2.wif), ok}, mismatch},
        {"a master public key that is no key", withMasterPublicKey(sound, "PEM"), false,
         {ModalScript::press(QMessageBox::Yes), ok}, {ModalScript::enterText("keyInput", k2.wif), ok}, mismatch},
        {"a sound master key, the wrapping fails", QJsonDocument(sound).toJson(), true,
         {ModalScript::press(QMessageBox::Yes), ModalScript::passPhrase("pw"), ok},
         {ModalScript::enterText("keyInput", k2.wif), ok}, unwrapped},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh fixture and a window on the case's store.
        WalletTest::SetUp();
        writeStore(c.store);
        WalletMain window;
        // Both actions run on the same window, each with the title its error box is to carry.
        for (auto const& [action, steps, title] : {std::make_tuple("actionGenerateNew", c.generating, "New key"),
                                                    std::make_tuple("actionImport_key", c.importing, "Key import")}) {
            SCOPED_TRACE(action);
            // The seam is armed only for the action and disarmed before any ASSERT, so an early
            // return cannot leave it failing for later code.
            if (c.wrappingFails)
                crypto_seam::failStep(crypto_seam::Step::wrapSecretKey);
            ModalScript script(steps);
            trigger(window, action);
            crypto_seam::failStep(crypto_seam::Step::none);
            ASSERT_EQ(script.seen().size(), steps.size());
            // Every scripted step was used: no box expected by the case was skipped.
            EXPECT_TRUE(script.allStepsUsed());
            EXPECT_EQ(script.seen().back().title, title);
            EXPECT_EQ(script.seen().back().text, c.text);
            EXPECT_EQ(script.seen().back().icon, QMessageBox::Critical);
            // The file keeps its bytes and the window still lists only k1.
            EXPECT_EQ(readStore(), c.store);
            EXPECT_EQ(window.accountAddresses(), QJsonArray({k1.address}));
        }
    }
}

namespace {

// Chooses a row of the account list, or none, and accepts.
ModalScript::Step chooseRow(int row)
{
    return [row](QWidget* dialog) {
        auto* list = dialog->findChild<QListView*>("accountsList");
        // A negative row clears the selection, so the dialog is accepted with no row chosen.
        if (row < 0)
            list->selectionModel()->clearSelection();
        else
            list->setCurrentIndex(list->model()->index(row, 0));
        static_cast<QDialog*>(dialog)->accept();
    };
}

} // namespace

TEST_F(KeyActions, ExportPutsTheKeyTokenOnTheClipboardAsASecret)
{
    TestKey const k3 = testKey(3);
    struct Case {
        char const* what;
        QByteArray store;
        std::vector<ModalScript::Step> steps;
        bool exported;
        std::size_t passDialogs;
    };
    // Each store has account 1, k2, as main, so k2's key token is the one expected on the
    // clipboard; the wrong pass phrase opens a second EnterPassword before the right one.
    Case const cases[] = {
        {"plain store", plainStore({k1, k2}, 1), {ModalScript::press(QMessageBox::Ok)}, true, 0},
        {"encrypted store", encryptedStore({k1, k2, k3}, 1, "pw"), {ModalScript::passPhrase("pw"), ModalScript::press(QMessageBox::Ok)}, true, 1},
        {"wrong pass phrase first", encryptedStore({k1, k2}, 1, "pw"),
         {ModalScript::passPhrase("pW"), ModalScript::passPhrase("pw"), ModalScript::press(QMessageBox::Ok)}, true, 2},
        {"pass phrase cancelled", encryptedStore({k1, k2}, 1, "pw"), {ModalScript::reject()}, false, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        WalletTest::SetUp();
        writeStore(c.store);
        WalletMain window;
        // Text put there first, so the cancelled case shows that the clipboard ends up empty
        // rather than keeping it.
        QGuiApplication::clipboard()->setText("earlier text");
        ModalScript script(c.steps);
        trigger(window, "actionExport_key");
        ASSERT_EQ(script.seen().size(), c.steps.size());
        EXPECT_TRUE(script.allStepsUsed());
        for (std::size_t i = 0; i < c.passDialogs; ++i)
            EXPECT_EQ(script.seen()[i].className, "EnterPassword");
        QMimeData const* data = QGuiApplication::clipboard()->mimeData();
        if (c.exported) {
            EXPECT_EQ(script.seen().back().title, "Export");
            EXPECT_EQ(script.seen().back().text, "Your key is in clipboard now.");
            EXPECT_EQ(script.seen().back().icon, QMessageBox::Information);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), k2.wif);
            ASSERT_TRUE(data);
            // The KDE clipboard hint that marks the content as a password.
            EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");
        } else {
            EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
        }
        // A plain key stays usable; an encrypted one is zero again after its one use.
        AccountRecord const& main = window.keyStore().records()[1];
        EXPECT_EQ(ondine::secretKeyToHex(main.secretKey),
                  main.encryptedSecretKey.empty() ? k2.secretHex : ondine::secretKeyToHex(zeroSecretKey()));
        // Saving again writes the same object the file started with: the export changed nothing
        // that is stored, and the zeroed key is not written.
        ASSERT_EQ(window.keyStore().save(false), OperationResult::none);
        EXPECT_EQ(readStoreObject(), QJsonDocument::fromJson(c.store).object());
    }
}

TEST_F(KeyActions, SwitchingSavesTheMainAccountAndShowsIt)
{
    TestKey const k3 = testKey(3);
    writeStore(plainStore({k1, k2, k3}, 0));
    WalletMain window;
    auto* status = window.findChild<QStatusBar*>("statusBar");
    ASSERT_TRUE(status);
    struct Case {
        char const* what;
        ModalScript::Step step;
        std::size_t main;
    };
    // The cases run in order on one window, each starting from the main account the last one left:
    // cancel keeps 0, row 2 gives 2, no row and plain accept keep 2, row 0 returns to 0.
    Case const cases[] = {
        {"cancelled", ModalScript::reject(), 0},
        {"third account", chooseRow(2), 2},
        {"no row chosen", chooseRow(-1), 2},
        {"unchanged", ModalScript::accept(), 2},
        {"first account", chooseRow(0), 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        int shownRow = -1;
        // Notes which row the dialog shows as current when it opens, before the case's step acts.
        ModalScript script({[&](QWidget* dialog) {
            shownRow = dialog->findChild<QListView*>("accountsList")->currentIndex().row();
            c.step(dialog);
        }});
        std::size_t const before = window.keyStore().mainAccount();
        trigger(window, "actionSwitch_account");
        ASSERT_EQ(script.seen().size(), 1u);
        EXPECT_EQ(script.seen()[0].className, "SwitchAccount");
        // The dialog opens on the current main account.
        EXPECT_EQ(shownRow, static_cast<int>(before));
        EXPECT_EQ(window.keyStore().mainAccount(), c.main);
        // The file holds the main index after every case, also when it did not change.
        EXPECT_EQ(readStore(), plainStore({k1, k2, k3}, static_cast<int>(c.main)));
        // Nothing is connected: the switch does not make the window look online.
        QString const address = window.accountAddresses().at(static_cast<int>(c.main)).toString();
        EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + address + ", offline]");
    }
    // The status label texts are gathered once all cases have run.
    QStringList texts;
    for (QLabel* label : status->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Network status: Account switched")) << texts.join("|").toStdString();
}

TEST_F(KeyActions, SwitchThatCannotBeSavedKeepsTheMainAccount)
{
    writeStore(plainStore({k1, k2}, 0));
    WalletMain window;
    QString const title = window.windowTitle();
    QString const path = documentsPath("keyStore.json");
    QFile::remove(path);
    // A folder takes the file's place after the window opened it, so the switch cannot be saved.
    ASSERT_TRUE(QDir().mkpath(path));
    ModalScript script({chooseRow(1), ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionSwitch_account");
    ASSERT_EQ(script.seen().size(), 2u);
    EXPECT_EQ(script.seen()[1].title, "Wallet");
    EXPECT_EQ(script.seen()[1].text, "Your wallet file " + path + " was replaced by another program since this wallet "
                                     "opened it, so nothing is saved over it. Close the wallet and start it again.");
    // The main account stays 0 in memory and the title is unchanged.
    EXPECT_EQ(window.keyStore().mainAccount(), 0u);
    EXPECT_EQ(window.windowTitle(), title);
}

TEST_F(KeyActions, AccountsAddedToAnEncryptedStoreAreKeptWrappedOnly)
{
    QByteArray const store = encryptedStore({k1}, 0, "pw");
    writeStore(store);
    WalletMain window;
    // The first new key of the session asks for the pass phrase once, until it opens the master
    // key; Cancel adds nothing and says nothing.
    {
        // Yes, then Cancel at the pass phrase: nothing added, no further box.
        ModalScript cancelled({ModalScript::press(QMessageBox::Yes), ModalScript::reject()});
        trigger(window, "actionGenerateNew");
        ASSERT_EQ(cancelled.seen().size(), 2u);
        EXPECT_EQ(cancelled.seen()[1].className, "EnterPassword");
        EXPECT_EQ(readStore(), store);
        EXPECT_EQ(window.accountAddresses(), QJsonArray({k1.address}));
    }
    // A wrong pass phrase opens EnterPassword again; once pw opens the master key, the Import that
    // follows asks for none.
    ModalScript generating({ModalScript::press(QMessageBox::Yes), ModalScript::passPhrase("wrong"),
                            ModalScript::passPhrase("pw"), ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionGenerateNew");
    ModalScript importing({ModalScript::enterText("keyInput", k2.wif), ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionImport_key");
    ASSERT_EQ(generating.seen().size(), 4u);
    EXPECT_EQ(generating.seen()[1].className, "EnterPassword");
    EXPECT_EQ(generating.seen()[2].className, "EnterPassword");
    EXPECT_EQ(generating.seen()[3].title, "Success");
    ASSERT_EQ(importing.seen().size(), 2u);
    EXPECT_EQ(importing.seen()[1].title, "Import");

    QJsonObject const document = readStoreObject();
    // The encryption member is unchanged: the new keys are wrapped under the existing master key.
    EXPECT_EQ(document.value("encryption"), QJsonDocument::fromJson(store).object().value("encryption"));
    QJsonArray const records = document.value("accounts").toArray();
    ASSERT_EQ(records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QJsonObject const record = records.at(i).toObject();
        // Each record has exactly these three members, so no plain private_key is written.
        EXPECT_EQ(record.keys(), QStringList({"account_id", "encrypted_private_key", "public_key"})) << i;
        // Each wrapped key unwraps to a secret whose public key is the stored one, the window
        // holds it zeroed, and its hex never appears in the file.
        std::string const secret = unwrappedHex(record.value("encrypted_private_key").toString());
        auto const key = ondine::secretKeyFromHex(secret);
        ASSERT_TRUE(key) << i;
        EXPECT_EQ(ondine::toHex(ondine::derivePublicKey(*key).slice()), record.value("public_key").toString().toStdString());
        EXPECT_EQ(window.keyStore().records()[static_cast<std::size_t>(i)].secretKey, zeroSecretKey());
        EXPECT_FALSE(readStore().contains(QByteArray::fromStdString(secret)));
    }
    // The third record is the imported k2.
    EXPECT_EQ(unwrappedHex(records.at(2).toObject().value("encrypted_private_key").toString()), k2.secretHex);

    // A duplicate is still found when every key in memory is zeroed and kept wrapped only.
    ModalScript again({ModalScript::enterText("keyInput", k2.wif), ModalScript::press(QMessageBox::Ok)});
    trigger(window, "actionImport_key");
    ASSERT_EQ(again.seen().size(), 2u);
    EXPECT_EQ(again.seen()[1].text, "This key already exists in your wallet");
    EXPECT_EQ(readStoreObject(), document);
}

TEST_F(KeyActions, FailingRandomEngineIsShownAndChangesNothing)
{
    WalletMain window;
    ModalScript script({ModalScript::press(QMessageBox::Yes), ModalScript::press(QMessageBox::Ok)});
    {
        // For this scope the random source is a failing fake, so generation fails while the boxes
        // are open.
        ScopedFakeRandom const failing(0);
        trigger(window, "actionGenerateNew");
    }
    ASSERT_EQ(script.seen().size(), 2u);
    EXPECT_EQ(script.seen()[1].title, "Wallet");
    EXPECT_EQ(script.seen()[1].text, "Insufficient entropy");
    EXPECT_EQ(script.seen()[1].icon, QMessageBox::Critical);
    // The file and the window keep k1 alone.
    EXPECT_EQ(readStore(), plainStore({k1}, 0));
    EXPECT_EQ(window.accountAddresses(), QJsonArray({k1.address}));
}

TEST_F(KeyActions, StoreRefusedAtStartIsNeverSavedOver)
{
    // The second record is unreadable: the first one is in memory, but it is not the store.
    QByteArray const store = QString(R"({"main_account": 0, "accounts": [{"account_id": "%1", "private_key": "%2"}, {"account_id": "%3"}]})")
                                 .arg(k1.address, QString::fromStdString(k1.secretHex), k2.address).toUtf8();
    writeStore(store);
    ModalScript script({ModalScript::press(QMessageBox::Ok)});
    WalletMain window;
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(script.seen()[0].text, "Senseless wallet record found: no keys data for account " + k2.address);
    // Every later save is refused as critical, and adding a random account reports a result other
    // than none.
    OperationResult const saved = window.keyStore().save(false);
    EXPECT_EQ(saved.severity, OperationResult::Severity::critical);
    EXPECT_EQ(saved.text, "Your wallet file could not be loaded, so nothing is saved over it: " + documentsPath("keyStore.json"));
    QString address;
    EXPECT_NE(window.keyStore().addRandomAccount(address), OperationResult::none);
    EXPECT_EQ(readStore(), store);
    // Then lets the event loop run, up to 5000 ms, until it quits.
    runUntilQuit(5000);
}

namespace {

// A window whose key store is replaced by each action, but whose folder the disk does not sync
// after it. New encryptions take the reference master key pair and stretch a few rounds only.
class UnconfirmedKeyActions : public EncryptingWalletTest {
protected:
    void SetUp() override
    {
        EncryptingWalletTest::SetUp();
        // New encryptions use the reference master key pair instead of a fresh one.
        crypto_seam::useMasterKeyPair(referenceMasterKeyPair().privatePem, referenceMasterKeyPair().publicPem);
    }

    // The calls of the action in a window on a store of two accounts; the Documents folder's
    // sync fails when failing is given.
    std::vector<FileFaults::Call> act(char const* action, std::vector<ModalScript::Step> const& steps,
                                      std::optional<std::size_t> failing, std::vector<SeenModal>& seen,
                                      std::function<void(WalletMain const&)> const& shows = {})
    {
        // Each call resets the fixture and writes a plain store of k1 and k2 with main 0, so both
        // runs of a case start alike.
        WalletTest::SetUp();
        writeStore(plainStore({k1, k2}, 0));
        WalletMain window;
        ModalScript script(steps);
        std::vector<FileFaults::Call> calls;
        {
            // FileFaults records the file calls on the Documents folder for this scope; failCall
            // makes the call at that index in the record fail with EIO.
            FileFaults faults(documents.toStdString());
            if (failing)
                faults.failCall(*failing, EIO);
            window.findChild<QAction*>(action)->trigger();
            calls = faults.calls();
        }
        seen = script.seen();
        if (shows)
            shows(window);
        // What the window shows is what the file holds.
        EXPECT_EQ(storeContent(window.keyStore()), loadCopy(readStore()).content);
        return calls;
    }

    // The sync of the Documents folder after the store's new file took its name.
    std::size_t folderSync(std::vector<FileFaults::Call> const& calls) const
    {
        // Compared in canonical form, as the folder's path is in the recorded calls.
        std::string const folder = QFileInfo(documents).canonicalFilePath().toStdString();
        std::string const store = documentsPath("keyStore.json").toStdString();
        bool renamed = false;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            // Only a sync of the folder after the rename onto the store's name counts, not any
            // earlier sync.
            renamed = renamed || (calls[i].step == FileFaults::Step::Rename && calls[i].path == store);
            if (renamed && calls[i].step == FileFaults::Step::Sync && calls[i].path == folder)
                return i;
        }
        // No such sync fails the test, and calls.size() is returned as an index no call has.
        ADD_FAILURE() << "no sync of the folder";
        return calls.size();
    }

    QString const documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    TestKey const k1 = testKey(1);
    TestKey const k2 = testKey(2);
    TestKey const k3 = testKey(3);
};

} // namespace

TEST_F(UnconfirmedKeyActions, AChangeTheDiskDidNotConfirmIsKeptAndShownWithAWarning)
{
    // EIO is reported as its system text, "Input/output error".
    QString const warning = "Your wallet file " + documentsPath("keyStore.json") +
                            " was changed, but the disk did not confirm that it was written (Input/output error): the "
                            "change may not survive a power cut.";
    using Step = ModalScript::Step;
    Step const ok = ModalScript::press(QMessageBox::Ok);
    struct Case {
        char const* what;
        char const* action;
        std::vector<Step> steps;
        // The box of the warning, and the one the action shows after it.
        std::size_t warningAt;
        QString lastTitle;
        std::function<void(WalletMain const&)> shows;
    };
    // The warning box comes second for most actions; for the encryption it follows the two pass
    // phrase dialogs. For the switch the warning is itself the last box.
    Case const cases[] = {
        {"a new account", "actionGenerateNew", {ModalScript::press(QMessageBox::Yes), ok, ok}, 1, "Success",
         [](WalletMain const& window) { EXPECT_EQ(window.accountAddresses().size(), 3); }},
        {"an import", "actionImport_key", {ModalScript::enterText("keyInput", k3.wif), ok, ok}, 1, "Import",
         [&](WalletMain const& window) { EXPECT_EQ(window.accountAddresses(), QJsonArray({k1.address, k2.address, k3.address})); }},
        {"a switch", "actionSwitch_account", {chooseRow(1), ok}, 1, "Wallet",
         [&](WalletMain const& window) { EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + k2.address + ", offline]"); }},
        // The old plain bytes are what the disk may still name as the store: they stay, and
        // are told of.
        {"the encryption", "actionEncrypt_wallet", {ModalScript::passPhrase("pw"), ModalScript::passPhrase("pw"), ok, ok}, 2,
         "Warning", [](WalletMain const& window) { EXPECT_TRUE(window.keyStore().encrypted()); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SeenModal> seen;
        // A first run with no failing call finds the sync's index; the second run fails that call,
        // which holds only if both runs make the same calls in the same order.
        std::size_t const failing = folderSync(act(c.action, c.steps, std::nullopt, seen));
        act(c.action, c.steps, failing, seen, c.shows);
        ASSERT_EQ(seen.size(), c.steps.size());
        EXPECT_EQ(seen[c.warningAt].title, "Wallet");
        EXPECT_EQ(seen[c.warningAt].text, warning);
        EXPECT_EQ(seen[c.warningAt].icon, QMessageBox::Warning);
        // The action still ends with its own last box after the warning.
        EXPECT_EQ(seen.back().title, c.lastTitle);
    }
}
