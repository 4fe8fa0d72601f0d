/*
 * Turns a key store's in-memory state into text, and reads a given file text into a fresh store so
 * tests can compare what was loaded. storeContent walks the main account, every record and the
 * encryption block, printing each key field as hex. loadCopy writes the text as a store file in a
 * temporary folder, loads it with scripted prompts, and keeps only values (the load result, the
 * records and the text), so nothing in the copy refers back to the store or the folder.
 */
#include "StoreContent.h"

#include "ScriptedPrompts.h"
#include "WalletFixture.h"

#include "wallet/core/KeyStore.h"

#include "foundation/Hex.h"

#include <QTemporaryDir>

namespace kox::test {

namespace {

// Wraps a pointer and size in a Slice for toHex, for the fixed-size key arrays that storeContent
// prints.
std::string hexOf(std::uint8_t const* data, std::size_t size)
{
    return ondine::toHex(ondine::Slice(data, size));
}

} // namespace

std::string storeContent(KeyStore const& store)
{
    std::string text = "main account " + std::to_string(store.mainAccount()) + "\n";
    for (AccountRecord const& record : store.records())
        text += "account " + ondine::toHex(ondine::Slice(record.accountId.data(), record.accountId.size())) +
                "\n  secret key " + hexOf(record.secretKey.data(), record.secretKey.size()) + "\n  public key " +
                hexOf(record.publicKey.data(), record.publicKey.size()) + "\n  wrapped key " +
                ondine::toHex(record.encryptedSecretKey) + "\n";
    KeyStoreEncryption const& encryption = store.encryption();
    text += "iterations " + std::to_string(encryption.iterations) + "\nsalt " + ondine::toHex(encryption.salt) +
            "\nencrypted master key " + ondine::toHex(encryption.encryptedMasterKey) + "\nmaster public key " +
            ondine::toHex(ondine::Blob(encryption.masterPublicKey.begin(), encryption.masterPublicKey.end())) + "\n";
    return text;
}

LoadedCopy loadCopy(QByteArray const& text)
{
    // The folder and its file are removed when this function returns, so the store has to be
    // built, loaded and read before then.
    QTemporaryDir folder;
    QString const path = folder.filePath("keyStore.json");
    writeFile(path, text);
    ScriptedPrompts prompts;
    // The path lambda captures path by reference, which holds only because the store never
    // outlives this scope.
    KeyStore store(prompts, [&] { return path; });
    QString newAddress;
    LoadedCopy copy;
    // The address that load fills in is discarded; only the result and the resulting state are
    // kept.
    copy.loaded = store.load(newAddress);
    copy.records = store.records();
    copy.content = storeContent(store);
    return copy;
}

} // namespace kox::test
