#pragma once

#include "wallet/core/AccountRecord.h"
#include "wallet/core/FileLock.h"
#include "wallet/core/KeyStoreCrypto.h"
#include "wallet/core/KeyStoreDocument.h"
#include "wallet/core/KeyStorePrompts.h"
#include "wallet/core/OperationResult.h"
#include "wallet/core/Payment.h"
#include "wallet/core/SecureContainers.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The largest key store file the wallet reads. An encrypted record takes about 1.2 KB and a plain
// one about 150 bytes, so this holds well over ten thousand accounts; each account also costs the
// wallet up to some 110 MB of history, so a real store is never within sight of it. A larger file
// is refused unread, however large it is or whatever it links to.
constexpr qint64 largestKeyStoreFile = 16 * 1024 * 1024;

// The wallet's accounts and their keys as keyStore.json holds them: the records in order, the
// main account, the encryption block of an encrypted store, and the lock that keeps a second
// wallet off the file, however it is reached. Every change is saved at once, and a change the file did not take is
// undone, so the records in memory are always those of the file; a change the file took is
// kept, even when the disk did not confirm it. What needs a person (a pass phrase, a key to
// import) is asked through the prompts.
//
// In an encrypted store every secret key is zero at rest: unlockMainAccount opens the main
// account's for a single use, and wipeUnlockedKey zeroes it again.
class KeyStore {
public:
    // Where the store's file is, asked afresh for every load and save.
    using Location = std::function<QString()>;
    // keyStore.json in the user's Documents folder.
    static QString documentsLocation();

    explicit KeyStore(KeyStorePrompts& prompts, Location location = documentsLocation);
    ~KeyStore();
    KeyStore(KeyStore const&) = delete;
    KeyStore& operator=(KeyStore const&) = delete;

    // Locks the file for as long as the store lives (the file itself, so that every name that
    // leads to it, a link of any kind, meets one lock; a save moves the lock to the file that
    // takes the name), clears what an interrupted save left beside it, and reads it: the current
    // form, or the older single-account form, converted and saved at once. What is not a
    // regular file is refused without being opened or waited on, and a file larger than
    // largestKeyStoreFile is refused. With no file at all it is a first run, which imports a key
    // or makes a new one, and whose save makes the file, locked, unless another wallet made it
    // meanwhile. Answers OperationResult::none,
    // OperationResult::callRequestHandlers after a first run (newAddress then holds its account),
    // OperationResult::password when the pass phrase of an older encrypted store was not given,
    // or the failure to show. After a failure nothing is ever saved over the file.
    OperationResult load(QString& newAddress);

    // Writes the whole store. The old file stays whole until the new one has replaced it, and
    // only a store that did not replace it is a failure. A store that replaced it, but whose
    // disk did not confirm the write, is saved all the same: the warning that it may not survive
    // a power cut is told through the prompts. Old content that holds a plain key, and any old
    // content with overwriteFirst, is overwritten with '0' characters once the new file is on
    // disk, unless other names lead to it (a hard link elsewhere): it is left whole then, and
    // the prompts tell where it is. A saved store whose old content was not overwritten is still
    // saved: unwipedCopy, when given, gets the name under which the old content remains (empty
    // when it was wiped), which the next save or start wipes. The save waits its turn with any
    // other in the file's folder (SaveLock), and without one saves nothing.
    OperationResult save(bool overwriteFirst, QString* unwipedCopy = nullptr);

    // Appends an account with a new random key, or with the key of a secret-key text, taken
    // without the blanks around it (OperationResult::wif when the text is no such token), and
    // saves; the main account stays.
    // In an encrypted store the new key is kept wrapped only, and only under a master public key
    // that the master private key was found to match this session: the first key sealed asks for
    // the pass phrase for that, unless an unlock opened the master key already (asked again until
    // it opens, or OperationResult::password when the user cancels). A pair that does not match
    // is refused, and nothing is sealed under it.
    OperationResult addRandomAccount(QString& newAddress);
    OperationResult importSecretKey(SecureString const& keyText, QString& newAddress);

    // Makes the account at index the main one and saves; a save that fails keeps the old one.
    OperationResult switchMainAccount(std::size_t index);

    // Encrypts a plain store under a new pass phrase, asked twice and refused, each time, when it
    // could not be typed again (SecretEntry.h): every key is wrapped and the file replaced, its
    // old plain bytes wiped, or nothing changes at all. Answers the message to show, success
    // included, or OperationResult::password when the user cancelled.
    OperationResult encrypt();

    // Makes the main account's secret key usable: at once for a plain record, else once the
    // pass phrase opened it (asked for again until it does, or OperationResult::password when
    // the user cancels); the master key it opens checks the master key pair for the session's
    // new keys. The caller uses the key once, then calls wipeUnlockedKey on every way out.
    OperationResult unlockMainAccount();
    // Zeroes the main account's key again when it is kept wrapped; a plain key stays.
    void wipeUnlockedKey();

    // The main account's secret-key token, unlocked for it and wiped again after.
    OperationResult exportSecretKeyText(QString& text);

    // The payment signed by the main account with this sequence number, unlocked for it and
    // wiped again after (Payment.h).
    OperationResult signPayment(PaymentOrder const& order, std::uint32_t sequence, QString& json, QString& hex);

    std::vector<AccountRecord> const& records() const { return records_; }
    std::size_t mainAccount() const { return mainAccount_; }
    AccountRecord const& mainRecord() const { return records_.at(mainAccount_); }
    // The base58 address text of the account at index.
    QString address(std::size_t index) const;
    KeyStoreEncryption const& encryption() const { return encryption_; }
    bool encrypted() const { return encryption_.iterations != 0; }

private:
    // Locks the file; missing says there is none at all.
    OperationResult lock(QString const& path, bool& missing);
    void clearLeftovers(QString const& path);
    // Tells where each copy of the keys that other names lead to remains.
    void tellLinkedCopies(QString const& path, QList<quint64> const& inodes, bool plain);
    OperationResult loadAccounts(QJsonObject const& document);
    OperationResult convertLegacyKeyStore(QJsonObject const& document);
    // Opens the older form's key with the pass phrase and encrypts it anew, master key pair and
    // all, into the encryption block and the record.
    OperationResult convertEncryptedLegacyRecord(QJsonObject const& document, ondine::AccountIdentifier const& accountId,
                                                 std::optional<AccountRecord>& record);
    OperationResult firstRun(QString& newAddress);
    OperationResult addAccount(AccountRecord const& record);
    // Wraps a new account's key under the master public key when the store is encrypted, once
    // the pair is found to match; a refusal bears the title given.
    OperationResult protectNewKey(AccountRecord& record, QString const& title);
    OperationResult checkPairBeforeSealing(QString const& title);

    KeyStorePrompts& prompts_;
    Location location_;
    std::vector<AccountRecord> records_;
    std::size_t mainAccount_ = 0;
    KeyStoreEncryption encryption_;
    // What the master private key said of the master public key the last time it was opened in
    // this session; unopened until then. New keys are sealed only under a matching pair.
    MasterKeyPair masterKeyPair_ = MasterKeyPair::unopened;
    // Held for the store's life: a second wallet on the same file would erase the accounts this
    // one adds. None is held before the first save of a first run.
    FileLock lock_;
    // The name the lock was found by: the file behind the store's path when it was locked, and
    // the only one a save may write.
    QString lockedFile_;
    // Set once a store was read whole, or found missing: only then may a save replace the file.
    bool loaded_ = false;
    // Whether the file as it was last read or replaced holds a secret key in the clear: the save
    // that replaces it then wipes it.
    bool fileHoldsPlainKeys_ = false;
};
