#include "wallet/WalletMain.h"

#include "wallet/ImportDialog.h"

#include <QDialog>
#include <QMessageBox>

#include <openssl/crypto.h>

#include <string>

namespace {

QString addressOf(AccountRecord const& record)
{
    return QString::fromStdString(ondine::accountToText(record.accountId));
}

} // namespace

OperationResult WalletMain::addAccount(AccountRecord const& record)
{
    accounts.push_back(record);
    addresses.append(addressOf(record));
    balances.push_back(0);
    sequences.push_back(0);
    histories.emplace_back();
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
    addresses.removeLast();
    balances.pop_back();
    sequences.pop_back();
    histories.pop_back();
}

OperationResult WalletMain::addRandomAccount(QString& newAddress)
{
    // Keys of an encrypted store are kept only wrapped under its master key, which this
    // version cannot do yet; a plain copy must never be written into such a store.
    if (iterations != 0)
        return {QStringLiteral("Error while encrypting new key, operation has been aborted"), QStringLiteral("New key"), 2};
    ondine::KeyPair const pair = ondine::makeRandomKeyPair();
    AccountRecord const record{pair.second, pair.first, {}, ondine::accountIdOf(pair.first)};
    newAddress = addressOf(record);
    return addAccount(record);
}

OperationResult WalletMain::importSecretKey(SecureString const& keyText, QString& newAddress)
{
    std::string text(keyText.data(), keyText.size());
    auto const key = ondine::secretKeyFromText(ondine::TokenTag::Wif, text);
    OPENSSL_cleanse(text.data(), text.size());
    if (!key)
        return OperationResult::wif;

    ondine::PublicKey const publicKey = ondine::derivePublicKey(*key);
    AccountRecord const record{*key, publicKey, {}, ondine::accountIdOf(publicKey)};
    newAddress = addressOf(record);
    if (iterations != 0)
        return {QStringLiteral("Error while encrypting new key, operation has been aborted"), QStringLiteral("Key import"), 2};
    if (addresses.contains(newAddress))
        return {QStringLiteral("This key already exists in your wallet"), QStringLiteral("Key import"), 1};
    return addAccount(record);
}

void WalletMain::on_actionImport_key_triggered()
{
    ImportDialog dialog;
    dialog.hideNewKeyHint();
    while (dialog.exec() == QDialog::Accepted) {
        QString newAddress;
        OperationResult imported;
        {
            SecureString const keyText = dialog.keyText();
            imported = importSecretKey(keyText, newAddress);
        }
        if (imported == OperationResult::wif)
            continue;
        if (imported == OperationResult::none)
            showMessageBox(QStringLiteral("Import"),
                           QStringLiteral("Key import was done successfully and account %1 has been created.").arg(newAddress), 0);
        else
            imported.show();
        return;
    }
}

void WalletMain::on_actionGenerateNew_triggered()
{
    QMessageBox question(QMessageBox::Information, QStringLiteral("Confirmation"),
                         QStringLiteral("Are you sure you need another account?"), QMessageBox::Yes | QMessageBox::No);
    question.setTextFormat(Qt::PlainText);
    if (question.exec() != QMessageBox::Yes)
        return;
    QString newAddress;
    OperationResult const added = addRandomAccount(newAddress);
    if (added == OperationResult::none)
        showMessageBox(QStringLiteral("Success"),
                       QStringLiteral("Your new account %1 has been generated and saved successfully.").arg(newAddress), 0);
    else
        added.show();
}
