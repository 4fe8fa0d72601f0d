/*
 * Carries out the main window's key actions: making a random account, importing a secret-key
 * token, exporting the main account's key to the clipboard and switching the main account. A new
 * account passes through protectNewKey, which wraps its key when the store is encrypted, then
 * addAccount, which appends it to accounts and book and saves, undoing both appends when the save
 * fails. After a success the server is asked about the new account and the subscription is
 * renewed; each menu slot runs its work inside guardSlot.
 */
#include "wallet/WalletMain.h"

#include "wallet/ImportDialog.h"
#include "wallet/KeyStoreCrypto.h"
#include "wallet/SecretInput.h"
#include "wallet/SlotGuard.h"
#include "wallet/SwitchAccount.h"

#include "foundation/SecureErase.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>

#include <openssl/crypto.h>

#include <string>

namespace {

QString addressOf(AccountRecord const& record)
{
    return QString::fromStdString(ondine::accountToText(record.accountId));
}

OperationResult wrappingFailure(QString const& title)
{
    return {QStringLiteral("Error while encrypting new key, operation has been aborted"), title, 2};
}

// Wipes the main account's unlocked key however the scope that used it is left.
class UnlockedKeyWipe {
public:
    explicit UnlockedKeyWipe(WalletMain& window) : window_(window) {}
    // Running in the destructor, the wipe also happens on the export's early returns and when an
    // exception leaves the scope.
    ~UnlockedKeyWipe() { window_.wipeUnlockedKey(); }
    UnlockedKeyWipe(UnlockedKeyWipe const&) = delete;
    UnlockedKeyWipe& operator=(UnlockedKeyWipe const&) = delete;

private:
    WalletMain& window_;
};

} // namespace

OperationResult WalletMain::addAccount(AccountRecord const& record)
{
    // accounts and book are appended together, so the last entry of each belongs to the same
    // record; dropLastAccount relies on this pairing.
    accounts.push_back(record);
    book.add(addressOf(record));
    OperationResult const saved = saveKeyStore(false);
    // An account that is not in the file must not be shown or paid to: its key would be lost
    // with the next start.
    if (saved != OperationResult::none)
        dropLastAccount();
    return saved;
}

void WalletMain::dropLastAccount()
{
    accounts.pop_back();
    book.removeLast();
}

bool WalletMain::protectNewKey(AccountRecord& record) const
{
    // Zero iterations means a plain store: the record keeps its key as is and this step cannot
    // fail.
    if (iterations == 0)
        return true;
    if (!wrapSecretKey(record.secretKey, masterPublicKey, record.encryptedSecretKey))
        return false;
    record.secretKey = zeroSecretKey();
    return true;
}

OperationResult WalletMain::addRandomAccount(QString& newAddress)
{
    ondine::KeyPair const pair = ondine::makeRandomKeyPair();
    // pair.second fills the secret key and pair.first the public key, from which the account id is
    // derived; the encrypted key starts empty until protectNewKey fills it.
    AccountRecord record{pair.second, pair.first, {}, ondine::accountIdOf(pair.first)};
    // An encrypted store keeps new keys wrapped alone: never a plain copy beside them.
    if (!protectNewKey(record))
        return wrappingFailure(QStringLiteral("New key"));
    newAddress = addressOf(record);
    return addAccount(record);
}

OperationResult WalletMain::importSecretKey(SecureString const& keyText, QString& newAddress)
{
    // The token is copied into a std::string only to parse it, and the copy is cleansed right
    // after, whether parsing worked or not.
    std::string text(keyText.data(), keyText.size());
    auto const key = ondine::secretKeyFromText(ondine::TokenTag::Wif, text);
    OPENSSL_cleanse(text.data(), text.size());
    if (!key)
        return OperationResult::wif;

    ondine::PublicKey const publicKey = ondine::derivePublicKey(*key);
    AccountRecord record{*key, publicKey, {}, ondine::accountIdOf(publicKey)};
    newAddress = addressOf(record);
    if (!protectNewKey(record))
        return wrappingFailure(QStringLiteral("Key import"));
    // A key whose address the book already has is refused here, before anything is appended or
    // saved.
    if (book.indexOf(newAddress))
        return {QStringLiteral("This key already exists in your wallet"), QStringLiteral("Key import"), 1};
    return addAccount(record);
}

void WalletMain::requestNewAccount(QString const& newAddress)
{
    QJsonArray const list{newAddress};
    requestAccountInfo(list);
    requestAccountTx(list);
    // The subscription is asked for anew, so that it covers the new account too.
    subscribe();
}

OperationResult WalletMain::exportSecretKeyText(QString& text)
{
    // For an encrypted store this asks for the pass phrase until it opens the key or the user
    // cancels, which gives password; the caller must wipe the unlocked key afterwards.
    if (OperationResult const unlocked = unlockMainAccount(); unlocked != OperationResult::none)
        return unlocked;
    ondine::SecretKey const& key = accounts[mainAccount].secretKey;
    SecureBytes payload(key.data(), key.data() + key.size());
    payload.push_back(0x01);
    std::string token = ondine::tokenToText(ondine::TokenTag::Wif, payload.data(), payload.size());
    // fromLatin1 makes its own copy, so the std::string can be wiped at once, leaving text as the
    // copy the caller handles.
    text = QString::fromLatin1(token.data(), static_cast<int>(token.size()));
    gorm::wipeString(token);
    return OperationResult::none;
}

void WalletMain::on_actionExport_key_triggered()
{
    guardSlot([this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Emptied first, the clipboard does not keep an earlier export while the pass phrase is
        // asked or when this export fails.
        clipboard->clear();
        UnlockedKeyWipe const wipe(*this);
        QString text;
        OperationResult const exported = exportSecretKeyText(text);
        // password means the user cancelled the pass-phrase dialog, which needs no message.
        if (exported == OperationResult::password)
            return;
        if (exported != OperationResult::none) {
            exported.show();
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
        clipboard->setMimeData(data);
        showMessageBox(QStringLiteral("Export"), QStringLiteral("Your key is in clipboard now."), 0);
    });
}

void WalletMain::on_actionImport_key_triggered()
{
    guardSlot([this] { importKey(); });
}

void WalletMain::importKey()
{
    ImportDialog dialog;
    dialog.hideNewKeyHint();
    // A text that is no secret-key token keeps the dialog open with the typed text for another
    // try; any other outcome, success or failure, ends the import after one message.
    while (dialog.exec() == QDialog::Accepted) {
        QString newAddress;
        OperationResult imported;
        {
            SecureString const keyText = dialog.keyText();
            imported = importSecretKey(keyText, newAddress);
        }
        if (imported == OperationResult::wif)
            continue;
        if (imported == OperationResult::none) {
            requestNewAccount(newAddress);
            showMessageBox(QStringLiteral("Import"),
                           QStringLiteral("Key import was done successfully and account %1 has been created.").arg(newAddress), 0);
        } else {
            imported.show();
        }
        return;
    }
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
    // Any answer but Yes, including closing the box, adds nothing.
    if (question.exec() != QMessageBox::Yes)
        return;
    QString newAddress;
    OperationResult const added = addRandomAccount(newAddress);
    if (added == OperationResult::none) {
        requestNewAccount(newAddress);
        showMessageBox(QStringLiteral("Success"),
                       QStringLiteral("Your new account %1 has been generated and saved successfully.").arg(newAddress), 0);
    } else {
        added.show();
    }
}

void WalletMain::on_actionSwitch_account_triggered()
{
    guardSlot([this] { switchAccount(); });
}

void WalletMain::switchAccount()
{
    SwitchAccount dialog(nullptr, book.addresses(), static_cast<int>(mainAccount));
    if (dialog.exec() != QDialog::Accepted)
        return;
    int const row = dialog.selectedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= accounts.size())
        return;
    // previous is kept only to undo the switch when the save below fails.
    std::size_t const previous = mainAccount;
    mainAccount = static_cast<std::size_t>(row);
    // The window must show the main account the file holds.
    if (OperationResult const saved = saveKeyStore(false); saved != OperationResult::none) {
        mainAccount = previous;
        saved.show();
        return;
    }
    // Online only when it is: the switch itself reaches no server.
    updateStatus(connection.isConnected(), QStringLiteral("Account switched"));
    fillHistoryTable();
}
