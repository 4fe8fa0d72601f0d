#include "wallet/WalletMain.h"

#include "wallet/Documents.h"
#include "wallet/ImportDialog.h"
#include "wallet/KeyStoreDocument.h"
#include "wallet/SafeFile.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>

#include <openssl/crypto.h>

namespace {

QString const storeFileName = QStringLiteral("keyStore.json");

} // namespace

OperationResult WalletMain::lockKeyStore(QString const& path)
{
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Only a lock whose owner is gone is stale, however old it is.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return walletError(QStringLiteral("Another KOX Wallet is already using your wallet file %1. "
                                              "Close it before starting the wallet again.").arg(path));
        return walletError(QStringLiteral("Unable to lock your wallet file %1").arg(path));
    }
    keyStoreLock = std::move(lock);
    return OperationResult::none;
}

OperationResult WalletMain::loadKeyStore(QString& newAddress)
{
    QString const path = documentsFilePath(storeFileName);
    if (OperationResult const locked = lockKeyStore(path); locked != OperationResult::none)
        return locked;
    // Locked, no other wallet is saving: what a save left beside the store was never finished,
    // and may be an old plain copy of the keys.
    for (QString const& leftover : clearInterruptedSave(path))
        showMessageBox(QStringLiteral("Wallet"),
                       QStringLiteral("An earlier save left a copy of your wallet file that could not be wiped or removed: %1. "
                                      "It may hold your keys unencrypted; remove it yourself.")
                           .arg(leftover),
                       1);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // Only a store that is not there at all means a first run: one that is there but cannot
        // be read must never be replaced by a new key.
        QFileInfo const info(path);
        if (info.exists() || info.isSymLink())
            return walletError(QStringLiteral("Unable to read your wallet file %1: %2").arg(path, file.errorString()));
        return firstRun(newAddress);
    }
    QByteArray text = file.readAll();
    bool const readFailed = file.error() != QFileDevice::NoError;
    QJsonObject const document = QJsonDocument::fromJson(text).object();
    OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()));
    if (readFailed)
        return walletError(QStringLiteral("Unable to read your wallet file %1: %2").arg(path, file.errorString()));

    KeyStoreEncryption encryption;
    if (OperationResult const read = readEncryptionBlock(document, encryption); read != OperationResult::none)
        return read;
    iterations = encryption.iterations;
    masterPublicKey = encryption.masterPublicKey;
    salt = encryption.salt;
    encryptedMasterKey = encryption.encryptedMasterKey;

    if (!document.value(QStringLiteral("main_account")).isDouble())
        return convertLegacyKeyStore(document);
    OperationResult const loaded = loadAccounts(document);
    storeLoaded = loaded == OperationResult::none;
    return loaded;
}

OperationResult WalletMain::loadAccounts(QJsonObject const& document)
{
    std::vector<AccountRecord> records;
    std::size_t index = 0;
    if (OperationResult const read = readAccounts(document, iterations != 0, records, index); read != OperationResult::none)
        return read;
    accounts = std::move(records);
    for (AccountRecord const& record : accounts)
        book.add(QString::fromStdString(ondine::accountToText(record.accountId)));
    mainAccount = index;
    return OperationResult::none;
}

OperationResult WalletMain::convertLegacyKeyStore(QJsonObject const& document)
{
    QString failure;
    auto const accountId = readAccountId(document, failure);
    if (!accountId)
        return conversionError(failure);
    std::optional<AccountRecord> record;
    if (document.contains(QStringLiteral("encrypted_private_key"))) {
        if (OperationResult const converted = convertEncryptedLegacyRecord(document, *accountId, record);
            converted != OperationResult::none)
            return converted;
    } else {
        record = readPlainRecord(document, *accountId, failure);
        if (!record)
            return conversionError(failure);
    }

    accounts.push_back(*record);
    book.add(QString::fromStdString(ondine::accountToText(accountId.value())));
    mainAccount = 0;
    storeLoaded = true;
    return saveKeyStore(false);
}

OperationResult WalletMain::firstRun(QString& newAddress)
{
    // There is no store to lose: the first account's save makes it.
    storeLoaded = true;
    ImportDialog dialog;
    while (dialog.exec() == QDialog::Accepted) {
        OperationResult imported;
        {
            SecureString const keyText = dialog.keyText();
            imported = importSecretKey(keyText, newAddress);
        }
        if (imported == OperationResult::wif)
            continue;
        return imported == OperationResult::none ? OperationResult::callRequestHandlers : imported;
    }
    // A key that could not be saved must never be used: the failure ends the program instead.
    OperationResult const added = addRandomAccount(newAddress);
    return added == OperationResult::none ? OperationResult::callRequestHandlers : added;
}

OperationResult WalletMain::saveKeyStore(bool overwriteFirst, QString* unwipedCopy)
{
    // After a refused load the window holds part of the store at best: writing it would destroy
    // the accounts that were not read.
    if (!storeLoaded)
        return walletError(QStringLiteral("Your wallet file could not be loaded, so nothing is saved over it: ") +
                           documentsFilePath(storeFileName));
    QJsonObject const document =
        keyStoreDocument(accounts, mainAccount, {iterations, masterPublicKey, salt, encryptedMasterKey});
    QString const path = documentsFilePath(storeFileName);
    QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);
    FileReplacement const replaced = replaceFileContent(path, text, overwriteFirst);
    OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()));
    if (!replaced.saved)
        return walletError(QStringLiteral("Unable to save your wallet file ") + path);
    if (unwipedCopy != nullptr)
        *unwipedCopy = replaced.unwipedCopy;
    return OperationResult::none;
}
