#include "wallet/core/KeyStoreDocument.h"

#include "wallet/core/KeyStoreCrypto.h"
#include "wallet/core/SecureContainers.h"

#include "foundation/Hex.h"

#include <QJsonArray>
#include <QJsonValue>

#include <openssl/crypto.h>

#include <cmath>

namespace {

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

std::string stringOf(QJsonObject const& object, QString const& key)
{
    return object.value(key).toString().toStdString();
}

// The text of a member that holds a secret; the copies made on the way to it are wiped.
std::string secretStringOf(QJsonObject const& object, QString const& key)
{
    QString text = object.value(key).toString();
    QByteArray utf8 = text.toUtf8();
    std::string result(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
    wipeText(text);
    return result;
}

// The bytes of a hex member, read strictly: a text with anything but pairs of hex digits is
// corrupted data, never a shorter value that the next save would make permanent.
std::optional<ondine::Blob> hexMember(QJsonObject const& object, QString const& key)
{
    std::string const text = stringOf(object, key);
    if (text.size() % 2 != 0)
        return std::nullopt;
    auto decoded = ondine::fromHex(text);
    if (!decoded.second)
        return std::nullopt;
    return std::move(decoded.first);
}

} // namespace

std::optional<int> readIterations(QJsonObject const& object)
{
    QJsonValue const value = object.value(QStringLiteral("iterations"));
    if (value.isUndefined())
        return defaultIterations;
    if (!value.isDouble())
        return std::nullopt;
    double const count = value.toDouble();
    if (count == 0)
        return defaultIterations;
    // Writing back a count other than the stored one would lock the user out for good.
    if (!(count >= 1 && count <= maxStoredIterations) || std::floor(count) != count)
        return std::nullopt;
    return static_cast<int>(count);
}

OperationResult readLegacyEncryption(QJsonObject const& document, ondine::Blob& salt, ondine::Blob& ciphertext,
                                     int& iterations)
{
    auto const saltBytes = hexMember(document, QStringLiteral("salt"));
    if (!saltBytes || saltBytes->size() != saltSize)
        return conversionError(badMetadataText);
    auto const encrypted = hexMember(document, QStringLiteral("encrypted_private_key"));
    if (!encrypted || encrypted->empty())
        return conversionError(badEncryptedKeyText);
    auto const count = readIterations(document);
    if (!count)
        return conversionError(badMetadataText);
    salt = *saltBytes;
    ciphertext = *encrypted;
    iterations = *count;
    return OperationResult::none;
}

OperationResult walletError(QString const& text)
{
    return {text, QStringLiteral("Wallet"), OperationResult::Severity::critical};
}

OperationResult conversionError(QString const& text)
{
    return {text, QStringLiteral("Conversion"), OperationResult::Severity::critical};
}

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

OperationResult readEncryptionBlock(QJsonObject const& document, KeyStoreEncryption& encryption)
{
    QJsonValue const value = document.value(QStringLiteral("encryption"));
    if (!value.isObject())
        return OperationResult::none;
    QJsonObject const block = value.toObject();
    auto const saltBytes = hexMember(block, QStringLiteral("salt"));
    auto const masterKey = hexMember(block, QStringLiteral("encrypted_master_private_key"));
    auto const count = readIterations(block);
    if (!saltBytes || !masterKey || !count)
        return walletError(badMetadataText);
    encryption.salt = *saltBytes;
    encryption.encryptedMasterKey = *masterKey;
    // A save writes the key text up to its first zero character: reading no further keeps the
    // store as it will be saved, so a store that loads still loads after its next save.
    encryption.masterPublicKey = stringOf(block, QStringLiteral("master_public_key")).c_str();
    encryption.iterations = *count;
    // The stretching reads exactly eight salt bytes; without its master keys the store could
    // never be unlocked.
    if (encryption.salt.size() != saltSize || encryption.encryptedMasterKey.empty() || encryption.masterPublicKey.empty())
        return walletError(badMetadataText);
    return OperationResult::none;
}

OperationResult readAccounts(QJsonObject const& document, bool encryptedStore, std::vector<AccountRecord>& records,
                             std::size_t& mainAccount)
{
    QJsonValue const list = document.value(QStringLiteral("accounts"));
    if (!list.isArray() || list.toArray().isEmpty())
        return walletError(badAccountsText);
    for (QJsonValue const element : list.toArray()) {
        std::optional<AccountRecord> record;
        if (OperationResult const read = loadAccountRecord(element.toObject(), encryptedStore, record);
            read != OperationResult::none)
            return read;
        records.push_back(*record);
    }
    // Everything else indexes the per-account lists with it: only a whole number below the
    // number of accounts will do.
    double const index = document.value(QStringLiteral("main_account")).toDouble();
    if (!(index >= 0 && index < static_cast<double>(records.size()) && std::floor(index) == index))
        return walletError(badAccountsText);
    mainAccount = static_cast<std::size_t>(index);
    return OperationResult::none;
}

OperationResult loadAccountRecord(QJsonObject const& object, bool encryptedStore, std::optional<AccountRecord>& record)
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
    if (!encryptedStore)
        return walletError(badMetadataText);
    auto const wrapped = hexMember(object, QStringLiteral("encrypted_private_key"));
    auto const publicBytes = hexMember(object, QStringLiteral("public_key"));
    auto const publicKey = publicBytes ? ondine::PublicKey::fromBytes(ondine::makeSlice(*publicBytes)) : std::nullopt;
    // An empty wrapped key would make the record look plain at the next save.
    if (!wrapped || wrapped->empty() || !publicKey)
        return walletError(badEncryptedKeyText);
    // Refused as a plain record is when its key is not its account's: no unlock would ever open it.
    if (ondine::accountIdOf(*publicKey) != *accountId)
        return walletError(keyMismatchText);
    record.emplace(AccountRecord{zeroSecretKey(), *publicKey, *wrapped, *accountId});
    return OperationResult::none;
}

QJsonObject keyStoreDocument(std::vector<AccountRecord> const& accounts, std::size_t mainAccount,
                             KeyStoreEncryption const& encryption)
{
    QJsonArray records;
    for (AccountRecord const& record : accounts) {
        QJsonObject object;
        object.insert(QStringLiteral("account_id"), QString::fromStdString(ondine::accountToText(record.accountId)));
        if (record.encryptedSecretKey.empty()) {
            std::string hex = ondine::secretKeyToHex(record.secretKey);
            QString hexText = QString::fromLatin1(hex.data(), static_cast<int>(hex.size()));
            object.insert(QStringLiteral("private_key"), hexText);
            wipeText(hexText);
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
    if (encryption.iterations != 0) {
        QJsonObject block;
        block.insert(QStringLiteral("encrypted_master_private_key"), QString::fromStdString(ondine::toHex(encryption.encryptedMasterKey)));
        block.insert(QStringLiteral("iterations"), encryption.iterations);
        // The key text may carry the terminating zero it was made with.
        block.insert(QStringLiteral("master_public_key"), QString::fromUtf8(encryption.masterPublicKey.c_str()));
        block.insert(QStringLiteral("salt"), QString::fromStdString(ondine::toHex(encryption.salt)));
        document.insert(QStringLiteral("encryption"), block);
    }
    return document;
}
