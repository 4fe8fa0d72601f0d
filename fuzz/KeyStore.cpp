// Key store files of any bytes through the wallet's own load: it answers a store, a pass phrase
// that was not given, or a result to show, and leaves a file it refuses as it was; a store that
// loads, once saved, loads again as the same store and saves as the same text.

#include "support/FuzzCheck.h"

#include "wallet/core/JsonText.h"
#include "wallet/core/KeyStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// A user who has no pass phrase to give and is never asked anything else: a file is there, so
// nothing is imported, and a load changes no pass phrase.
class NoAnswers : public KeyStorePrompts {
public:
    bool askPassPhrase(SecureString&) override
    {
        ++passPhrasesAsked;
        return false;
    }
    bool askNewPassPhrase(SecureString&, SecureString&, PassPhraseCheck const&) override
    {
        kox::fuzz::propertyBroken("a load asks for no new pass phrase", __FILE__, __LINE__);
    }
    std::optional<OperationResult> askKeyToImport(KeyAttempt const&) override
    {
        kox::fuzz::propertyBroken("the load of a file imports no key", __FILE__, __LINE__);
    }
    void tell(OperationResult const&) override { ++told; }
    void whileBusy(QString const&, std::function<void()> const& work) override { work(); }

    int passPhrasesAsked = 0;
    int told = 0;
};

// The folder of the store's file, one for the whole run, in memory where the machine has it.
QString storePath()
{
    static QTemporaryDir const folder(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/kox-fuzz-XXXXXX")
                                                                               : QDir::tempPath() + QStringLiteral("/kox-fuzz-XXXXXX"));
    FUZZ_CHECK(folder.isValid());
    return folder.filePath(QStringLiteral("keyStore.json"));
}

QByteArray fileContent(QString const& path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void writeFile(QString const& path, QByteArray const& content)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(content) == content.size());
}

bool failureToShow(OperationResult const& result)
{
    return result.severity == OperationResult::Severity::critical && !result.text.isEmpty() &&
           (result.title == QStringLiteral("Wallet") || result.title == QStringLiteral("Conversion"));
}

// What a store holds, kept past the store itself.
struct Contents {
    std::vector<AccountRecord> records;
    std::size_t mainAccount = 0;
    KeyStoreEncryption encryption;
};

Contents contentsOf(KeyStore const& store)
{
    return {store.records(), store.mainAccount(), store.encryption()};
}

bool sameRecord(AccountRecord const& a, AccountRecord const& b)
{
    return a.accountId == b.accountId && a.publicKey == b.publicKey && a.secretKey == b.secretKey &&
           a.encryptedSecretKey == b.encryptedSecretKey;
}

bool sameContents(Contents const& a, Contents const& b)
{
    return a.mainAccount == b.mainAccount && a.encryption.iterations == b.encryption.iterations &&
           a.encryption.masterPublicKey == b.encryption.masterPublicKey && a.encryption.salt == b.encryption.salt &&
           a.encryption.encryptedMasterKey == b.encryption.encryptedMasterKey &&
           std::equal(a.records.begin(), a.records.end(), b.records.begin(), b.records.end(), sameRecord);
}

void checkLoaded(KeyStore const& store)
{
    FUZZ_CHECK(!store.records().empty() && store.mainAccount() < store.records().size());
    KeyStoreEncryption const& encryption = store.encryption();
    for (AccountRecord const& record : store.records()) {
        if (record.encryptedSecretKey.empty())
            FUZZ_CHECK(ondine::accountIdOf(ondine::derivePublicKey(record.secretKey)) == record.accountId);
        else
            FUZZ_CHECK(store.encrypted() && record.secretKey == zeroSecretKey() &&
                       ondine::accountIdOf(record.publicKey) == record.accountId);
    }
    if (store.encrypted())
        FUZZ_CHECK(encryption.salt.size() == 8 && !encryption.encryptedMasterKey.empty() &&
                   !encryption.masterPublicKey.empty());
}

// A pass phrase is asked for only once the older form's salt, ciphertext and count were read
// whole and within their bounds.
void checkAskedFor(QByteArray const& text)
{
    ondine::Blob salt;
    ondine::Blob ciphertext;
    int iterations = 0;
    FUZZ_CHECK(readLegacyEncryption(readJsonObject(text).value_or(QJsonObject()), salt, ciphertext, iterations) ==
               OperationResult::none);
    FUZZ_CHECK(salt.size() == 8 && !ciphertext.empty() && iterations >= 1 && iterations <= 10000000);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    QString const path = storePath();
    KeyStore::Location const location = [&] { return path; };
    QByteArray const text(reinterpret_cast<char const*>(data), static_cast<int>(size));
    writeFile(path, text);

    Contents first;
    QByteArray saved;
    {
        NoAnswers prompts;
        KeyStore store(prompts, location);
        QString newAddress;
        OperationResult const loaded = store.load(newAddress);
        // The folder holds nothing an interrupted save could have left.
        FUZZ_CHECK(prompts.told == 0);
        // Only an older encrypted store asks, once its salt, key and count were read.
        FUZZ_CHECK(prompts.passPhrasesAsked == (loaded == OperationResult::password ? 1 : 0));
        if (loaded == OperationResult::password)
            checkAskedFor(text);
        if (loaded != OperationResult::none) {
            FUZZ_CHECK(loaded == OperationResult::password || failureToShow(loaded));
            FUZZ_CHECK(fileContent(path) == text);
            return 0;
        }
        checkLoaded(store);
        FUZZ_CHECK(store.save(false) == OperationResult::none);
        first = contentsOf(store);
        saved = fileContent(path);
    }

    NoAnswers prompts;
    KeyStore again(prompts, location);
    QString newAddress;
    FUZZ_CHECK(again.load(newAddress) == OperationResult::none);
    FUZZ_CHECK(prompts.passPhrasesAsked == 0);
    FUZZ_CHECK(sameContents(first, contentsOf(again)));
    FUZZ_CHECK(again.save(false) == OperationResult::none);
    FUZZ_CHECK(fileContent(path) == saved);
    return 0;
}
