#include "wallet/WalletMain.h"

#include "wallet/Documents.h"
#include "wallet/ImportDialog.h"
#include "wallet/SafeFile.h"

#include "foundation/Hex.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>

#include <openssl/crypto.h>

#include <cmath>

namespace {

QString const storeFileName = QStringLiteral("keyStore.json");

// Iteration count of stores written before the count was stored.
constexpr int defaultIterations = 500000;

QString const noAccountIdText = QStringLiteral("Senseless wallet record found: no account ID");
QString const badAccountIdText =
    QStringLiteral("Unable to decode your account ID, it looks like your wallet data was corrupted.");
QString const noKeysText = QStringLiteral("Senseless wallet record found: no keys data for account ");
QString const noPublicKeyText = QStringLiteral(
    "Senseless wallet record found: encrypted private key is present, but no public key available for account ");
QString const badPrivateKeyText =
    QStringLiteral("Unable to read private key, it looks like your wallet data was corrupted");
QString const keyMismatchText =
    QStringLiteral("Private key doesn't match your account ID, it looks like your wallet data was corrupted");
QString const badEncryptedKeyText =
    QStringLiteral("Unable to decode encrypted key, it looks like your wallet data was corrupted");
QString const badMetadataText = QStringLiteral("Unable to decode encrypted wallet metadata");
QString const badAccountsText = QStringLiteral("Incorrect wallet JSON: unable to fetch accounts");

OperationResult walletError(QString const& text)
{
    return {text, QStringLiteral("Wallet"), 2};
}

OperationResult conversionError(QString const& text)
{
    return {text, QStringLiteral("Conversion"), 2};
}

std::string stringOf(QJsonObject const& object, QString const& key)
{
    return object.value(key).toString().toStdString();
}

void wipe(QString& text)
{
    OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
}

// The text of a member that holds a secret; the copies made on the way to it are wiped.
std::string secretStringOf(QJsonObject const& object, QString const& key)
{
    QString text = object.value(key).toString();
    QByteArray utf8 = text.toUtf8();
    std::string result(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
    wipe(text);
    return result;
}

// Reads a plain secret key from its hex text and checks that it is the key of the account. The
// text's temporary copies are wiped.
std::optional<AccountRecord> readPlainRecord(QJsonObject const& object, ondine::AccountIdentifier const& accountId,
                                             QString& failure)
{
    std::string hex = secretStringOf(object, QStringLiteral("private_key"));
    auto const key = ondine::secretKeyFromHex(hex);
    OPENSSL_cleanse(hex.data(), hex.size());
    if (!key) {
        failure = badPrivateKeyText;
        return std::nullopt;
    }
    AccountRecord record{*key, ondine::derivePublicKey(*key), {}, accountId};
    if (ondine::accountIdOf(record.publicKey) != accountId) {
        failure = keyMismatchText;
        return std::nullopt;
    }
    return record;
}

// The checks every record and the older single-account form share: an account ID that decodes,
// and key data of some kind.
std::optional<ondine::AccountIdentifier> readAccountId(QJsonObject const& object, QString& failure)
{
    if (!object.contains(QStringLiteral("account_id"))) {
        failure = noAccountIdText;
        return std::nullopt;
    }
    QString const idText = object.value(QStringLiteral("account_id")).toString();
    auto const id = ondine::accountFromText(idText.toStdString());
    if (!id) {
        failure = badAccountIdText;
        return std::nullopt;
    }
    if (!object.contains(QStringLiteral("private_key")) && !object.contains(QStringLiteral("encrypted_private_key"))) {
        failure = noKeysText + idText;
        return std::nullopt;
    }
    return id;
}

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

    QJsonValue const encryption = document.value(QStringLiteral("encryption"));
    if (encryption.isObject()) {
        QJsonObject const block = encryption.toObject();
        auto const saltBytes = ondine::hexToBlob(stringOf(block, QStringLiteral("salt")));
        auto const masterKey = ondine::hexToBlob(stringOf(block, QStringLiteral("encrypted_master_private_key")));
        if (!saltBytes || !masterKey)
            return walletError(badMetadataText);
        salt = *saltBytes;
        encryptedMasterKey = *masterKey;
        masterPublicKey = stringOf(block, QStringLiteral("master_public_key"));
        iterations = block.value(QStringLiteral("iterations")).toInt();
        if (iterations == 0)
            iterations = defaultIterations;
        // The stretching reads exactly eight salt bytes; without its master keys or with a
        // negative count the store could never be unlocked.
        if (salt.size() != 8 || encryptedMasterKey.empty() || masterPublicKey.empty() || iterations < 0)
            return walletError(badMetadataText);
    }

    QJsonValue const main = document.value(QStringLiteral("main_account"));
    if (!main.isDouble())
        return convertLegacyKeyStore(document);
    if (OperationResult const loaded = loadAccounts(document); loaded != OperationResult::none)
        return loaded;
    // Everything else indexes the per-account lists with it: only a whole number below the
    // number of accounts will do.
    double const index = main.toDouble();
    if (!(index >= 0 && index < static_cast<double>(accounts.size()) && std::floor(index) == index))
        return walletError(badAccountsText);
    mainAccount = static_cast<std::size_t>(index);
    return OperationResult::none;
}

OperationResult WalletMain::loadAccounts(QJsonObject const& document)
{
    QJsonValue const list = document.value(QStringLiteral("accounts"));
    if (!list.isArray() || list.toArray().isEmpty())
        return walletError(badAccountsText);
    for (QJsonValue const element : list.toArray()) {
        std::optional<AccountRecord> record;
        if (OperationResult const read = loadAccountRecord(element.toObject(), record); read != OperationResult::none)
            return read;
        accounts.push_back(*record);
        addresses.append(QString::fromStdString(ondine::accountToText(record->accountId)));
    }
    balances.assign(accounts.size(), 0);
    sequences.assign(accounts.size(), 0);
    histories.assign(accounts.size(), {});
    return OperationResult::none;
}

OperationResult WalletMain::loadAccountRecord(QJsonObject const& object, std::optional<AccountRecord>& record)
{
    QString failure;
    auto const accountId = readAccountId(object, failure);
    if (!accountId)
        return walletError(failure);
    if (object.contains(QStringLiteral("encrypted_private_key")) && !object.contains(QStringLiteral("public_key")))
        return walletError(noPublicKeyText + object.value(QStringLiteral("account_id")).toString());

    QJsonValue const plainKey = object.value(QStringLiteral("private_key"));
    if (!plainKey.isUndefined() && !plainKey.isNull()) {
        record = readPlainRecord(object, *accountId, failure);
        return record ? OperationResult::none : walletError(failure);
    }

    // An encrypted record means nothing without the master key that wraps it.
    if (iterations == 0)
        return walletError(badMetadataText);
    auto const wrapped = ondine::hexToBlob(stringOf(object, QStringLiteral("encrypted_private_key")));
    auto const publicBytes = ondine::hexToBlob(stringOf(object, QStringLiteral("public_key")));
    auto const publicKey = publicBytes ? ondine::PublicKey::fromBytes(ondine::makeSlice(*publicBytes)) : std::nullopt;
    // An empty wrapped key would make the record look plain at the next save.
    if (!wrapped || wrapped->empty() || !publicKey)
        return walletError(badEncryptedKeyText);
    record.emplace(AccountRecord{zeroSecretKey(), *publicKey, *wrapped, *accountId});
    return OperationResult::none;
}

OperationResult WalletMain::convertLegacyKeyStore(QJsonObject const& document)
{
    QString failure;
    auto const accountId = readAccountId(document, failure);
    if (!accountId)
        return conversionError(failure);
    if (document.contains(QStringLiteral("encrypted_private_key")))
        return conversionError(QStringLiteral("Your wallet file is encrypted in an older format that this version "
                                              "of KOX Wallet cannot convert yet."));
    auto const record = readPlainRecord(document, *accountId, failure);
    if (!record)
        return conversionError(failure);

    accounts.push_back(*record);
    addresses.append(QString::fromStdString(ondine::accountToText(accountId.value())));
    balances.push_back(0);
    sequences.push_back(0);
    histories.emplace_back();
    mainAccount = 0;
    return saveKeyStore(false);
}

OperationResult WalletMain::firstRun(QString& newAddress)
{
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

OperationResult WalletMain::saveKeyStore(bool overwriteFirst)
{
    QJsonArray records;
    for (AccountRecord const& record : accounts) {
        QJsonObject object;
        object.insert(QStringLiteral("account_id"), QString::fromStdString(ondine::accountToText(record.accountId)));
        if (record.encryptedSecretKey.empty()) {
            std::string hex = ondine::secretKeyToHex(record.secretKey);
            QString hexText = QString::fromLatin1(hex.data(), static_cast<int>(hex.size()));
            object.insert(QStringLiteral("private_key"), hexText);
            wipe(hexText);
            OPENSSL_cleanse(hex.data(), hex.size());
        } else {
            object.insert(QStringLiteral("encrypted_private_key"), QString::fromStdString(ondine::toHex(record.encryptedSecretKey)));
            object.insert(QStringLiteral("public_key"), QString::fromStdString(ondine::toHex(record.publicKey.slice())));
        }
        records.append(object);
    }
    QJsonObject document;
    document.insert(QStringLiteral("accounts"), records);
    document.insert(QStringLiteral("main_account"), static_cast<qint64>(mainAccount));
    if (iterations != 0) {
        QJsonObject encryption;
        encryption.insert(QStringLiteral("encrypted_master_private_key"), QString::fromStdString(ondine::toHex(encryptedMasterKey)));
        encryption.insert(QStringLiteral("iterations"), iterations);
        // The key text may carry the terminating zero it was made with.
        encryption.insert(QStringLiteral("master_public_key"), QString::fromUtf8(masterPublicKey.c_str()));
        encryption.insert(QStringLiteral("salt"), QString::fromStdString(ondine::toHex(salt)));
        document.insert(QStringLiteral("encryption"), encryption);
    }

    QString const path = documentsFilePath(storeFileName);
    QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);
    bool const saved = replaceFileContent(path, text, overwriteFirst);
    OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()));
    if (!saved)
        return walletError(QStringLiteral("Unable to save your wallet file ") + path);
    return OperationResult::none;
}
