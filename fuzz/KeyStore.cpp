// Key store files of any bytes through the load's document checks: each answers a result to show
// and nothing else, and a store that loads, once saved, loads again as the same store and saves
// as the same text.

#include "support/FuzzCheck.h"

#include "wallet/KeyStoreDocument.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

struct LoadedStore {
    KeyStoreEncryption encryption;
    std::vector<AccountRecord> accounts;
    std::size_t mainAccount = 0;
    // An encrypted older store is converted with its pass phrase, not by these checks.
    bool needsPassPhrase = false;
};

bool failureToShow(OperationResult const& result)
{
    return result.code == 2 && !result.text.isEmpty() &&
           (result.title == QStringLiteral("Wallet") || result.title == QStringLiteral("Conversion"));
}

// The checks in the order the load makes them. A document of the older single-account form
// loads as the one plain account its conversion saves.
OperationResult load(QByteArray const& text, LoadedStore& store)
{
    QJsonObject const document = QJsonDocument::fromJson(text).object();
    if (OperationResult const read = readEncryptionBlock(document, store.encryption); read != OperationResult::none)
        return read;
    if (document.value(QStringLiteral("main_account")).isDouble())
        return readAccounts(document, store.encryption.iterations != 0, store.accounts, store.mainAccount);

    QString failure;
    auto const accountId = readAccountId(document, failure);
    if (!accountId)
        return conversionError(failure);
    if (document.contains(QStringLiteral("encrypted_private_key"))) {
        // Its salt, ciphertext and count are checked before any pass phrase is asked for.
        ondine::Blob salt;
        ondine::Blob ciphertext;
        int iterations = 0;
        if (OperationResult const read = readLegacyEncryption(document, salt, ciphertext, iterations);
            read != OperationResult::none)
            return read;
        FUZZ_CHECK(salt.size() == 8 && !ciphertext.empty() && iterations >= 1 && iterations <= 10000000);
        store.needsPassPhrase = true;
        return OperationResult::none;
    }
    auto const record = readPlainRecord(document, *accountId, failure);
    if (!record)
        return conversionError(failure);
    store.accounts.push_back(*record);
    return OperationResult::none;
}

QByteArray savedText(LoadedStore const& store)
{
    return QJsonDocument(keyStoreDocument(store.accounts, store.mainAccount, store.encryption))
        .toJson(QJsonDocument::Indented);
}

bool sameRecord(AccountRecord const& a, AccountRecord const& b)
{
    return a.accountId == b.accountId && a.publicKey == b.publicKey && a.secretKey == b.secretKey &&
           a.encryptedSecretKey == b.encryptedSecretKey;
}

bool sameStore(LoadedStore const& a, LoadedStore const& b)
{
    return a.mainAccount == b.mainAccount && a.encryption.iterations == b.encryption.iterations &&
           a.encryption.masterPublicKey == b.encryption.masterPublicKey && a.encryption.salt == b.encryption.salt &&
           a.encryption.encryptedMasterKey == b.encryption.encryptedMasterKey &&
           std::equal(a.accounts.begin(), a.accounts.end(), b.accounts.begin(), b.accounts.end(), sameRecord);
}

void checkLoaded(LoadedStore const& store)
{
    FUZZ_CHECK(!store.accounts.empty() && store.mainAccount < store.accounts.size());
    for (AccountRecord const& record : store.accounts) {
        if (record.encryptedSecretKey.empty())
            FUZZ_CHECK(ondine::accountIdOf(ondine::derivePublicKey(record.secretKey)) == record.accountId);
        else
            FUZZ_CHECK(store.encryption.iterations > 0 && record.secretKey == zeroSecretKey());
    }
    if (store.encryption.iterations != 0)
        FUZZ_CHECK(store.encryption.salt.size() == 8 && !store.encryption.encryptedMasterKey.empty() &&
                   !store.encryption.masterPublicKey.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    QByteArray const text(reinterpret_cast<char const*>(data), static_cast<int>(size));
    LoadedStore first;
    OperationResult const loaded = load(text, first);
    if (loaded != OperationResult::none) {
        FUZZ_CHECK(failureToShow(loaded));
        return 0;
    }
    if (first.needsPassPhrase)
        return 0;
    checkLoaded(first);

    QByteArray const saved = savedText(first);
    LoadedStore second;
    FUZZ_CHECK(load(saved, second) == OperationResult::none);
    FUZZ_CHECK(sameStore(first, second));
    FUZZ_CHECK(savedText(second) == saved);
    return 0;
}
