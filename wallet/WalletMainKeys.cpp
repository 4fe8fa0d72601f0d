// WalletMain's key management menu: the slots that ask the user, call the key store and show
// what it answers.

#include "wallet/WalletMain.h"

#include "wallet/ImportDialog.h"
#include "wallet/MessageBoxes.h"
#include "wallet/SlotGuard.h"
#include "wallet/SwitchAccount.h"
#include "wallet/core/SecureContainers.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>

namespace {

using Severity = OperationResult::Severity;

} // namespace

// Only the records past the book's current count are added, taken by their index in the store. For
// example, a book of 2 and a store of 3 adds address(2). When the book already holds as many
// accounts, the loop adds nothing.
void WalletMain::addStoreAccountsToBook()
{
    for (std::size_t index = book.size(); index < store.records().size(); ++index)
        book.add(store.address(index));
}

// Any result other than none is shown and ends the addition. On success, only the new address is
// asked for its info and history, while the subscription goes out for every address in the book.
void WalletMain::finishAddition(OperationResult const& added, QString const& newAddress, QString const& title,
                                QString const& successText)
{
    if (added != OperationResult::none) {
        showResult(added);
        return;
    }
    addStoreAccountsToBook();
    QJsonArray const list{newAddress};
    requestAccountInfo(list);
    requestAccountTx(list);
    // The subscription is asked for anew, so that it covers the new account too.
    subscribe();
    showMessageBox(title, successText.arg(newAddress), Severity::information);
}

void WalletMain::on_actionExport_key_triggered()
{
    guardSlot([this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // The clipboard is emptied before the export is tried, so a refusal or failure leaves it
        // empty rather than holding an earlier copy.
        clipboard->clear();
        QString text;
        OperationResult const exported = store.exportSecretKeyText(text);
        // A password result ends quietly, with no box, unlike every other failure.
        if (exported == OperationResult::password)
            return;
        if (exported != OperationResult::none) {
            showResult(exported);
            return;
        }
        // The clipboard gets the only copy left: ours are wiped, and clipboard managers are
        // told not to keep it in their history.
        QByteArray utf8 = text.toUtf8();
        wipeText(text);
        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/plain"), utf8);
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
        utf8 = QByteArray();
        // The clipboard takes ownership of the QMimeData, which is why it is created with new and
        // never deleted here.
        clipboard->setMimeData(data);
        showMessageBox(QStringLiteral("Export"), QStringLiteral("Your key is in clipboard now."), Severity::information);
    });
}

void WalletMain::on_actionImport_key_triggered()
{
    guardSlot([this] { importKey(); });
}

void WalletMain::importKey()
{
    // The lambda fills newAddress by reference, so after the dialog it holds the address of
    // whatever key was taken.
    ImportDialog dialog;
    dialog.hideNewKeyHint();
    QString newAddress;
    std::optional<OperationResult> const imported =
        dialog.runUntilKeyTaken([&](SecureString const& keyText) { return store.importSecretKey(keyText, newAddress); });
    // An empty optional means the dialog ended without a key being taken; then nothing is shown
    // and no server request follows.
    if (imported)
        finishAddition(*imported, newAddress, QStringLiteral("Import"),
                       QStringLiteral("Key import was done successfully and account %1 has been created."));
}

void WalletMain::on_actionGenerateNew_triggered()
{
    guardSlot([this] { generateKey(); });
}

void WalletMain::generateKey()
{
    QMessageBox question(QMessageBox::Information, QStringLiteral("Confirmation"),
                         QStringLiteral("Are you sure you need another account?"), QMessageBox::Yes | QMessageBox::No);
    question.setTextFormat(Qt::PlainText);
    // Only an explicit Yes goes on; No or closing the box adds no account.
    if (question.exec() != QMessageBox::Yes)
        return;
    QString newAddress;
    OperationResult const added = store.addRandomAccount(newAddress);
    finishAddition(added, newAddress, QStringLiteral("Success"),
                   QStringLiteral("Your new account %1 has been generated and saved successfully."));
}

void WalletMain::on_actionEncrypt_wallet_triggered()
{
    guardSlot([this] {
        OperationResult const encrypted = store.encrypt();
        // A password result is not shown, as with the export.
        if (encrypted != OperationResult::password)
            showResult(encrypted);
    });
}

void WalletMain::on_actionSwitch_account_triggered()
{
    guardSlot([this] { switchAccount(); });
}

void WalletMain::switchAccount()
{
    // The dialog lists the book's addresses, with the current main account passed as the starting
    // row.
    SwitchAccount dialog(nullptr, book.addresses(), static_cast<int>(store.mainAccount()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    int const row = dialog.selectedRow();
    // A negative row, as when nothing is selected, or one beyond the store's records, ends the
    // switch silently.
    if (row < 0 || static_cast<std::size_t>(row) >= store.records().size())
        return;
    if (OperationResult const saved = store.switchMainAccount(static_cast<std::size_t>(row)); saved != OperationResult::none) {
        showResult(saved);
        return;
    }
    // Online only when it is: the switch itself reaches no server.
    updateStatus(connection.isConnected(), QStringLiteral("Account switched"));
    // The table is redrawn from the book's history for the new main account, so no server request
    // is needed.
    fillHistoryTable();
}
