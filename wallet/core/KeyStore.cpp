#include "wallet/core/KeyStore.h"

#include "wallet/core/Documents.h"
#include "wallet/core/FileNames.h"
#include "wallet/core/JsonText.h"
#include "wallet/core/KeyStoreCrypto.h"
#include "wallet/core/SafeFile.h"
#include "wallet/core/SecretEntry.h"

#include "foundation/SecureErase.h"
#include "json/MemberNames.h"
#include "protocol/Tokens.h"

#include <QFile>
#include <QJsonDocument>

#include <openssl/crypto.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using Severity = OperationResult::Severity;

QString const storeFileName = QStringLiteral("keyStore.json");
QString const checkingText = QStringLiteral("Checking your pass phrase...");
QString const encryptingText = QStringLiteral("Encrypting your wallet...");

QString addressOf(AccountRecord const& record)
{
    return QString::fromStdString(ondine::accountToText(record.accountId));
}

OperationResult wrappingFailure(QString const& title)
{
    return {QStringLiteral("Error while encrypting new key, operation has been aborted"), title, Severity::critical};
}

OperationResult encryptionError(QString const& text, Severity severity)
{
    return {text, QStringLiteral("Error"), severity};
}

// The text the user sees for a failed step of encrypting keys, in the store or in a conversion.
QString encryptionFailureText(EncryptionFailure failure)
{
    switch (failure) {
    case EncryptionFailure::masterKeyPair:
        return QStringLiteral("Unable to generate RSA key pair");
    case EncryptionFailure::masterKeyEncryption:
        return QStringLiteral("Error while encrypting RSA private key");
    case EncryptionFailure::keyWrapping:
    case EncryptionFailure::none:
        break;
    }
    return QStringLiteral("Error while encrypting your wallet");
}

// Whether a file of these records holds a secret key in the clear.
bool holdPlainKeys(std::vector<AccountRecord> const& records)
{
    return std::any_of(records.begin(), records.end(),
                       [](AccountRecord const& record) { return record.encryptedSecretKey.empty(); });
}

// The key text as the file keeps it, up to its first zero character: what a load reads back.
KeyStoreEncryption blockOf(StoreEncryption const& made)
{
    return {made.iterations, made.masterPublicKey.c_str(), made.salt, made.encryptedMasterKey};
}

// The work of opening the master key runs beside the prompts: it is handed a copy of the block,
// never the members themselves.
MasterKeyLock lockOf(KeyStoreEncryption const& copy)
{
    return {copy.encryptedMasterKey, copy.salt, copy.iterations, copy.masterPublicKey};
}

OperationResult mismatchedMasterKey(QString const& path, QString const& title)
{
    return {QStringLiteral("The master public key in your wallet file %1 does not match its master private key: the "
                           "file is damaged or was edited. Nothing was added to it, as no pass phrase could ever open "
                           "a key sealed under that master key. The keys already in the file are as they were.")
                .arg(shownFileName(path)),
            title, Severity::critical};
}

// A store that is there but cannot be read: never taken for a first run, nor saved over.
OperationResult unreadableStore(QString const& path, QString const& reason)
{
    return walletError(QStringLiteral("Unable to read your wallet file %1: %2").arg(shownFileName(path), reason));
}

// Wipes the main account's unlocked key however the scope that used it is left.
class UnlockedKeyWipe {
public:
    explicit UnlockedKeyWipe(KeyStore& store) : store_(store) {}
    ~UnlockedKeyWipe() { store_.wipeUnlockedKey(); }
    UnlockedKeyWipe(UnlockedKeyWipe const&) = delete;
    UnlockedKeyWipe& operator=(UnlockedKeyWipe const&) = delete;

private:
    KeyStore& store_;
};

} // namespace

QString KeyStore::documentsLocation()
{
    return documentsFilePath(storeFileName);
}

KeyStore::KeyStore(KeyStorePrompts& prompts, Location location) : prompts_(prompts), location_(std::move(location)) {}

KeyStore::~KeyStore() = default;

QString KeyStore::address(std::size_t index) const
{
    return addressOf(records_.at(index));
}

OperationResult KeyStore::lock(QString const& path, bool& missing)
{
    // The lock lies on the file itself, whatever name leads to it. The saves write the file
    // behind a link: its name is the one a save may replace.
    QString const file = fileBehind(path);
    QString const named = file == path ? shownFileName(path)
                                       : QStringLiteral("%1 (the link to %2)").arg(shownFileName(path), shownFileName(file));
    FileLock::Attempt const attempt = lock_.lock(path);
    lockedFile_ = file;
    switch (attempt.outcome) {
    case FileLock::Outcome::locked:
        return OperationResult::none;
    case FileLock::Outcome::missing:
        missing = true;
        return OperationResult::none;
    case FileLock::Outcome::heldElsewhere:
        return walletError(QStringLiteral("Another KOX Wallet is already using your wallet file %1: it holds the file's lock. "
                                          "Close that wallet, then start this one again. A lock ends with the program that "
                                          "holds it, so if no KOX Wallet runs on this computer, one runs for another user, "
                                          "in a container or on another computer that reaches the file: close that one.")
                               .arg(named));
    case FileLock::Outcome::notAFile:
        return walletError(QStringLiteral("Unable to read your wallet file %1: it is %2, not a file.")
                               .arg(named, kindOfFileText(attempt.kind)));
    case FileLock::Outcome::unreadable:
        break;
    case FileLock::Outcome::unlockable:
        return walletError(QStringLiteral("Unable to lock your wallet file %1: %2. The wallet opens the file only once it holds "
                                          "its lock, so that no second KOX Wallet can save over the accounts it adds. On a "
                                          "network file system, make sure its lock service runs; or copy the file to a disk "
                                          "of this computer.")
                               .arg(named, systemErrorText(attempt.error)));
    }
    return unreadableStore(path, systemErrorText(attempt.error));
}

void KeyStore::clearLeftovers(QString const& path)
{
    // What a save left beside the store was never finished, and may be an old plain copy of the
    // keys. Where no store is there yet, no lock lies on one: another wallet's first run may be
    // saving the names beside it, which are its own until its turn ends. Without the turn they
    // are left to the next start or save. What was found is told once the turn is over, as a box
    // may stay open long.
    SaveLeftovers found;
    {
        SaveLock const turn(path);
        if (!turn.turnTaken())
            return;
        found = clearInterruptedSave(path, &lock_);
    }
    if (!found.unfinished.isEmpty())
        prompts_.tell({QStringLiteral("An earlier save of your wallet file %1 was cut short after it had overwritten the "
                                      "old version, and the new version, whole in %2, could not be put in its place. "
                                      "Rename %2 to %1 yourself, then start the wallet again.")
                           .arg(shownFileName(fileBehind(path)), shownFileName(found.unfinished)),
                       QStringLiteral("Wallet"), Severity::warning});
    for (QString const& leftover : found.left)
        prompts_.tell({QStringLiteral("An earlier save left a copy of your wallet file that could not be wiped or removed: %1. "
                                      "It may hold your keys unencrypted; remove it yourself.")
                           .arg(shownFileName(leftover)),
                       QStringLiteral("Wallet"), Severity::warning});
    tellLinkedCopies(path, found.linkedCopies, false);
}

void KeyStore::tellLinkedCopies(QString const& path, QList<quint64> const& inodes, bool plain)
{
    QList<quint64> told;
    QString const top = mountPointOf(fileBehind(path));
    for (quint64 const inode : inodes) {
        if (told.contains(inode))
            continue;
        told << inode;
        QString const what =
            plain ? QStringLiteral("The version of your wallet file %1 that was just replaced holds your keys unencrypted")
                  : QStringLiteral("An earlier save of your wallet file %1 left a copy that may hold your keys unencrypted");
        prompts_.tell({what.arg(shownFileName(path)) +
                           QStringLiteral(", and another name leads to it as well (a hard link, such as a backup made with "
                                          "ln or cp -l, or another home's wallet file), so the wallet left it whole: it wipes "
                                          "only what no other name leads to. That copy is the file of inode %1 on the disk "
                                          "at %2; find it with: find %3 -xdev -inum %1. Keep it as safe as your keys, or "
                                          "delete it once you no longer need it.")
                               .arg(QString::number(inode), shownFileName(top), shellWord(top)),
                       QStringLiteral("Wallet"), Severity::warning});
    }
}

OperationResult KeyStore::load(QString& newAddress)
{
    QString const path = location_();
    bool missing = false;
    if (OperationResult const locked = lock(path, missing); locked != OperationResult::none)
        return locked;
    clearLeftovers(path);
    // Only a store that is not there at all means a first run: one that is there but cannot be
    // read must never be replaced by a new key.
    if (missing)
        return firstRun(newAddress);

    // What is read is the file the lock covers, from its start, even if the name was changed
    // meanwhile. Read as bytes, and unbuffered, so that the block wiped below is the only copy:
    // the bound counts the file's bytes, and JSON takes the carriage return of a line end as a
    // blank.
    QFile file;
    if (::lseek(lock_.descriptor(), 0, SEEK_SET) != 0 ||
        !file.open(lock_.descriptor(), QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        return unreadableStore(path, systemErrorText(errno));
    QByteArray text = readWithin(file, largestKeyStoreFile);
    bool const readFailed = file.error() != QFileDevice::NoError;
    bool const tooLarge = text.size() > largestKeyStoreFile;
    std::optional<QJsonObject> const parsed = readFailed || tooLarge ? std::nullopt : readJsonObject(text);
    OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()));
    if (readFailed)
        return unreadableStore(path, file.errorString());
    if (tooLarge)
        return unreadableStore(path, QStringLiteral("it is larger than a wallet file can be (%1 MiB).")
                                         .arg(QString::number(largestKeyStoreFile / (1024 * 1024))));
    if (!parsed)
        return unreadableStore(path, QStringLiteral("it %1.").arg(QLatin1String(Json::refusalReason)));
    QJsonObject const& document = *parsed;

    KeyStoreEncryption encryption;
    if (OperationResult const read = readEncryptionBlock(document, encryption); read != OperationResult::none)
        return read;
    encryption_ = encryption;

    if (!document.value(QStringLiteral("main_account")).isDouble())
        return convertLegacyKeyStore(document);
    OperationResult const loaded = loadAccounts(document);
    loaded_ = loaded == OperationResult::none;
    return loaded;
}

OperationResult KeyStore::loadAccounts(QJsonObject const& document)
{
    std::vector<AccountRecord> records;
    std::size_t index = 0;
    if (OperationResult const read = readAccounts(document, encrypted(), records, index); read != OperationResult::none)
        return read;
    records_ = std::move(records);
    mainAccount_ = index;
    fileHoldsPlainKeys_ = holdPlainKeys(records_);
    return OperationResult::none;
}

OperationResult KeyStore::convertLegacyKeyStore(QJsonObject const& document)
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
        fileHoldsPlainKeys_ = true;
    }

    records_.push_back(*record);
    mainAccount_ = 0;
    loaded_ = true;
    OperationResult const saved = save(false);
    // The file still holds the older form: nothing of its conversion is kept, and nothing may
    // be saved over it.
    if (saved != OperationResult::none) {
        records_.clear();
        encryption_ = {};
        loaded_ = false;
    }
    return saved;
}

OperationResult KeyStore::convertEncryptedLegacyRecord(QJsonObject const& document,
                                                       ondine::AccountIdentifier const& accountId,
                                                       std::optional<AccountRecord>& record)
{
    ondine::Blob legacySalt;
    ondine::Blob ciphertext;
    int legacyIterations = 0;
    if (OperationResult const read = readLegacyEncryption(document, legacySalt, ciphertext, legacyIterations);
        read != OperationResult::none)
        return read;

    SecureString passPhrase;
    ondine::SecretKey key = zeroSecretKey();
    for (bool opened = false; !opened;) {
        if (!prompts_.askPassPhrase(passPhrase))
            return OperationResult::password;
        prompts_.whileBusy(checkingText, [&] {
            opened = decryptSecretKeyWithPassphrase(ciphertext, passPhrase, legacySalt, legacyIterations, key);
        });
    }
    ondine::PublicKey const publicKey = ondine::derivePublicKey(key);
    if (ondine::accountIdOf(publicKey) != accountId)
        return conversionError(QStringLiteral("Private key doesn't match your account ID, it looks like your wallet "
                                              "data was corrupted"));

    StoreEncryption made;
    EncryptionFailure failure = EncryptionFailure::none;
    prompts_.whileBusy(encryptingText, [&] { failure = encryptKeys({key}, passPhrase, made); });
    if (failure != EncryptionFailure::none)
        return conversionError(encryptionFailureText(failure));
    encryption_ = blockOf(made);
    masterKeyPair_ = MasterKeyPair::matching;
    // The older ciphertext of the key is not kept: the new store holds it wrapped alone.
    record.emplace(AccountRecord{zeroSecretKey(), publicKey, made.wrappedKeys.front(), accountId});
    return OperationResult::none;
}

OperationResult KeyStore::firstRun(QString& newAddress)
{
    // There is no store to lose: the first account's save makes it.
    loaded_ = true;
    std::optional<OperationResult> const imported =
        prompts_.askKeyToImport([&](SecureString const& keyText) { return importSecretKey(keyText, newAddress); });
    if (imported)
        return *imported == OperationResult::none ? OperationResult::callRequestHandlers : *imported;
    // A key that could not be saved must never be used: the failure ends the program instead.
    OperationResult const added = addRandomAccount(newAddress);
    return added == OperationResult::none ? OperationResult::callRequestHandlers : added;
}

OperationResult KeyStore::save(bool overwriteFirst, QString* unwipedCopy)
{
    QString const path = location_();
    // After a refused load the store holds part of the file at best: writing it would destroy
    // the accounts that were not read.
    if (!loaded_)
        return walletError(QStringLiteral("Your wallet file could not be loaded, so nothing is saved over it: ") +
                           shownFileName(path));
    // The lock covers the file this wallet opened alone: another one may be some other wallet's.
    if (QString const file = fileBehind(path); file != lockedFile_)
        return walletError(QStringLiteral("Your wallet file %1 now leads to %2, not to the file %3 that this wallet "
                                          "opened, so nothing is saved. Close the wallet and start it again.")
                               .arg(shownFileName(path), shownFileName(file), shownFileName(lockedFile_)));
    // A lock keeps only wallets off the file: another program may have put a file of its own
    // under the name, which this wallet never read.
    bool const making = !lock_.held();
    if (!making && !lock_.covers(path))
        return walletError(QStringLiteral("Your wallet file %1 was replaced by another program since this wallet opened it, "
                                          "so nothing is saved over it. Close the wallet and start it again.")
                               .arg(shownFileName(path)));
    // Old plain keys are wiped whatever replaces them: a version left on the disk unwiped would
    // outlive the encryption of the store.
    bool const wipe = overwriteFirst || fileHoldsPlainKeys_;
    FileReplacement replaced;
    {
        // The names beside the file are one save's at a time, those of a first run, which holds
        // no lock on a file yet, included; what the save did is told once the turn is over.
        SaveLock const turn(path);
        if (!turn.turnTaken())
            return walletError(QStringLiteral("Unable to save your wallet file %1 while another program saves it.")
                                   .arg(shownFileName(path)));
        QByteArray text = QJsonDocument(keyStoreDocument(records_, mainAccount_, encryption_)).toJson(QJsonDocument::Indented);
        replaced = replaceFileContent(path, text, wipe, &lock_);
        OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()));
    }
    if (!replaced.replaced) {
        if (making && replaced.error == EEXIST && QFile::exists(path))
            return walletError(QStringLiteral("Another KOX Wallet made your wallet file %1 while this one was starting, so this "
                                              "one saves nothing over it. Close this wallet: the other one uses the file.")
                                   .arg(shownFileName(path)));
        return walletError(
            QStringLiteral("Unable to save your wallet file %1: %2").arg(shownFileName(path), systemErrorText(replaced.error)));
    }
    fileHoldsPlainKeys_ = holdPlainKeys(records_);
    // The file holds the new store: so must the memory, even if the disk did not confirm it.
    if (!replaced.saved)
        prompts_.tell({QStringLiteral("Your wallet file %1 was changed, but the disk did not confirm that it was "
                                      "written (%2): the change may not survive a power cut.")
                           .arg(shownFileName(path), systemErrorText(replaced.error)),
                       QStringLiteral("Wallet"), Severity::warning});
    tellLinkedCopies(path, replaced.linkedCopies, true);
    // Plain keys that stay in the new file are no worse than those the old blocks may keep.
    if (replaced.unwipedBlocks && !fileHoldsPlainKeys_)
        prompts_.tell({QStringLiteral("Your wallet file %1 was saved, but the disk did not confirm that the version it "
                                      "replaced, which held your keys unencrypted, was overwritten: parts of it may remain "
                                      "in the disk's free space, which no program can reach to wipe.")
                           .arg(shownFileName(path)),
                       QStringLiteral("Wallet"), Severity::warning});
    if (unwipedCopy != nullptr)
        *unwipedCopy = replaced.unwipedCopy;
    return OperationResult::none;
}

OperationResult KeyStore::addAccount(AccountRecord const& record)
{
    records_.push_back(record);
    OperationResult const saved = save(false);
    // An account that is not in the file must not be shown or paid to: its key would be lost
    // with the next start.
    if (saved != OperationResult::none)
        records_.pop_back();
    return saved;
}

OperationResult KeyStore::checkPairBeforeSealing(QString const& title)
{
    // A public key that is no key at all matches nothing: no pass phrase need be asked for that.
    if (masterKeyPair_ == MasterKeyPair::unopened && !masterPublicKeyReads(encryption_.masterPublicKey))
        masterKeyPair_ = MasterKeyPair::mismatched;
    KeyStoreEncryption const copy = encryption_;
    MasterKeyLock const lock = lockOf(copy);
    while (masterKeyPair_ == MasterKeyPair::unopened) {
        SecureString passPhrase;
        if (!prompts_.askPassPhrase(passPhrase))
            return OperationResult::password;
        MasterKeyPair pair = MasterKeyPair::unopened;
        prompts_.whileBusy(checkingText, [&] { pair = checkMasterKeyPair(lock, passPhrase); });
        masterKeyPair_ = pair;
    }
    if (masterKeyPair_ == MasterKeyPair::mismatched)
        return mismatchedMasterKey(location_(), title);
    return OperationResult::none;
}

OperationResult KeyStore::protectNewKey(AccountRecord& record, QString const& title)
{
    if (!encrypted())
        return OperationResult::none;
    // A key wrapped under a public key that is not the private key's is reported saved and
    // never opens: the pair is checked before the first key of the session is sealed.
    if (OperationResult const checked = checkPairBeforeSealing(title); checked != OperationResult::none)
        return checked;
    if (!wrapSecretKey(record.secretKey, encryption_.masterPublicKey, record.encryptedSecretKey))
        return wrappingFailure(title);
    record.secretKey = zeroSecretKey();
    return OperationResult::none;
}

OperationResult KeyStore::addRandomAccount(QString& newAddress)
{
    ondine::KeyPair const pair = ondine::makeRandomKeyPair();
    AccountRecord record{pair.second, pair.first, {}, ondine::accountIdOf(pair.first)};
    // An encrypted store keeps new keys wrapped alone: never a plain copy beside them.
    if (OperationResult const protectedKey = protectNewKey(record, QStringLiteral("New key"));
        protectedKey != OperationResult::none)
        return protectedKey;
    newAddress = addressOf(record);
    return addAccount(record);
}

OperationResult KeyStore::importSecretKey(SecureString const& keyText, QString& newAddress)
{
    std::string text(withoutSurroundingBlanks({keyText.data(), keyText.size()}));
    auto const key = ondine::secretKeyFromText(ondine::TokenTag::Wif, text);
    OPENSSL_cleanse(text.data(), text.size());
    if (!key)
        return OperationResult::wif;

    ondine::PublicKey const publicKey = ondine::derivePublicKey(*key);
    AccountRecord record{*key, publicKey, {}, ondine::accountIdOf(publicKey)};
    newAddress = addressOf(record);
    // A key already there needs no pass phrase to be refused.
    if (std::any_of(records_.begin(), records_.end(),
                    [&](AccountRecord const& existing) { return existing.accountId == record.accountId; }))
        return {QStringLiteral("This key already exists in your wallet"), QStringLiteral("Key import"), Severity::warning};
    if (OperationResult const protectedKey = protectNewKey(record, QStringLiteral("Key import"));
        protectedKey != OperationResult::none)
        return protectedKey;
    return addAccount(record);
}

OperationResult KeyStore::switchMainAccount(std::size_t index)
{
    if (index >= records_.size())
        throw std::out_of_range("The wallet has no such account");
    std::size_t const previous = mainAccount_;
    mainAccount_ = index;
    // The main account in memory must be the one the file holds.
    OperationResult const saved = save(false);
    if (saved != OperationResult::none)
        mainAccount_ = previous;
    return saved;
}

OperationResult KeyStore::encrypt()
{
    if (encrypted())
        return encryptionError(QStringLiteral("Changing passphrase is not yet implemented."), Severity::critical);
    SecureString passPhrase;
    SecureString confirmation;
    if (!prompts_.askNewPassPhrase(passPhrase, confirmation, newPassPhraseRefusal))
        return OperationResult::password;
    if (passPhrase != confirmation)
        return encryptionError(QStringLiteral("Entered passwords do not match."), Severity::warning);
    // Whatever the prompts let through, no store is encrypted under a phrase that cannot be typed.
    if (QString const refusal = newPassPhraseRefusal(passPhrase); !refusal.isEmpty())
        return encryptionError(refusal, Severity::warning);
    if (passPhrase.empty())
        return encryptionError(QStringLiteral("The pass phrase must not be empty."), Severity::warning);

    // Everything is made in locals first: the records and the file change only once all of it
    // succeeded, so a failure leaves a plain store that can be encrypted again.
    std::vector<std::size_t> plainRecords;
    std::vector<ondine::SecretKey> keys;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].encryptedSecretKey.empty()) {
            plainRecords.push_back(i);
            keys.push_back(records_[i].secretKey);
        }
    }
    StoreEncryption made;
    EncryptionFailure failure = EncryptionFailure::none;
    prompts_.whileBusy(encryptingText, [&] { failure = encryptKeys(keys, passPhrase, made); });
    if (failure != EncryptionFailure::none)
        return encryptionError(encryptionFailureText(failure), Severity::critical);

    std::vector<AccountRecord> const plainAccounts = records_;
    encryption_ = blockOf(made);
    masterKeyPair_ = MasterKeyPair::matching;
    for (std::size_t k = 0; k < plainRecords.size(); ++k) {
        AccountRecord& record = records_[plainRecords[k]];
        record.encryptedSecretKey = made.wrappedKeys[k];
        record.secretKey = zeroSecretKey();
    }
    QString unwipedCopy;
    if (OperationResult const saved = save(true, &unwipedCopy); saved != OperationResult::none) {
        // The file still holds the plain store; so must the memory, or the next save would
        // write a store whose pass phrase the user was told nothing about.
        records_ = plainAccounts;
        encryption_ = {};
        masterKeyPair_ = MasterKeyPair::unopened;
        return saved;
    }
    if (!unwipedCopy.isEmpty())
        return {QStringLiteral("Your wallet file is encrypted, but its old plain copy could not be wiped and remains "
                               "at %1. It holds your keys unencrypted: the wallet tries to wipe it again at its next "
                               "start.")
                    .arg(shownFileName(unwipedCopy)),
                QStringLiteral("Warning"), Severity::warning};
    return {QStringLiteral("Your wallet file was successfully encrypted."), QStringLiteral("Information"),
            Severity::information};
}

OperationResult KeyStore::unlockMainAccount()
{
    AccountRecord const& record = records_.at(mainAccount_);
    if (!encrypted() || record.encryptedSecretKey.empty())
        return OperationResult::none;
    KeyStoreEncryption const copy = encryption_;
    MasterKeyLock const lock = lockOf(copy);
    for (;;) {
        SecureString passPhrase;
        if (!prompts_.askPassPhrase(passPhrase))
            return OperationResult::password;
        AccountRecord opened = records_.at(mainAccount_);
        bool unlocked = false;
        MasterKeyPair pair = MasterKeyPair::unopened;
        prompts_.whileBusy(checkingText, [&] { unlocked = unlockRecord(lock, passPhrase, opened, pair); });
        // The master key this opened spares the session's first new key a pass phrase of its own.
        if (masterKeyPair_ == MasterKeyPair::unopened)
            masterKeyPair_ = pair;
        if (unlocked) {
            records_.at(mainAccount_).secretKey = opened.secretKey;
            return OperationResult::none;
        }
    }
}

void KeyStore::wipeUnlockedKey()
{
    if (mainAccount_ < records_.size() && !records_[mainAccount_].encryptedSecretKey.empty())
        records_[mainAccount_].secretKey = zeroSecretKey();
}

OperationResult KeyStore::exportSecretKeyText(QString& text)
{
    UnlockedKeyWipe const wipe(*this);
    if (OperationResult const unlocked = unlockMainAccount(); unlocked != OperationResult::none)
        return unlocked;
    ondine::SecretKey const& key = records_.at(mainAccount_).secretKey;
    SecureBytes payload(key.data(), key.data() + key.size());
    payload.push_back(0x01);
    std::string token = ondine::tokenToText(ondine::TokenTag::Wif, payload.data(), payload.size());
    text = QString::fromLatin1(token.data(), static_cast<int>(token.size()));
    gorm::wipeString(token);
    return OperationResult::none;
}

OperationResult KeyStore::signPayment(PaymentOrder const& order, std::uint32_t sequence, QString& json, QString& hex)
{
    AccountRecord& sender = records_.at(mainAccount_);
    return buildSignedPayment(order, sender, sequence, !sender.encryptedSecretKey.empty(),
                              [this] { return unlockMainAccount(); }, json, hex);
}
