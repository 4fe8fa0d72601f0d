/*
 * Handles the encrypted side of the key store: converting an older single-key encrypted store,
 * unlocking the main account's key with the pass phrase, wiping that key again, and encrypting a
 * plain store. Each pass-phrase check and key encryption runs through runWhileBusy, so the slow
 * work happens beside the event loop behind a modal indicator, after the dialog that asked has
 * been destroyed. Results land in the iterations, salt, masterPublicKey and encryptedMasterKey
 * members; zero iterations marks a plain store.
 */
#include "wallet/WalletMain.h"

#include "wallet/BusyIndicator.h"
#include "wallet/EnterPassword.h"
#include "wallet/KeyStoreCrypto.h"
#include "wallet/KeyStoreDocument.h"
#include "wallet/SlotGuard.h"

#include <QDialog>

namespace {

QString const errorTitle = QStringLiteral("Error");

// The text the user sees for a failed step of encrypting keys, in the store or in a conversion.
QString encryptionFailureText(EncryptionFailure failure)
{
    // keyWrapping, and none, which the callers here never pass, both get the general text after
    // the switch.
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

} // namespace

OperationResult WalletMain::convertEncryptedLegacyRecord(QJsonObject const& document,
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
    // The loop ends when a pass phrase opens the ciphertext or when the dialog is cancelled, which
    // returns password and leaves the store unconverted.
    for (bool opened = false; !opened;) {
        {
            EnterPassword dialog(this, false);
            if (dialog.exec() != QDialog::Accepted)
                return OperationResult::password;
            passPhrase = dialog.passPhrase();
        }
        runWhileBusy(this, QStringLiteral("Checking your pass phrase..."), [&] {
            // opened is written on the worker thread; runWhileBusy returns only after joining it,
            // so the loop test reads the final value.
            opened = decryptSecretKeyWithPassphrase(ciphertext, passPhrase, legacySalt, legacyIterations, key);
        });
    }
    ondine::PublicKey const publicKey = ondine::derivePublicKey(key);
    // A key that decrypts but derives another account id than the stored one means the data
    // disagree, so conversion stops.
    if (ondine::accountIdOf(publicKey) != accountId)
        return conversionError(QStringLiteral("Private key doesn't match your account ID, it looks like your wallet "
                                              "data was corrupted"));

    StoreEncryption made;
    EncryptionFailure failure = EncryptionFailure::none;
    // encryptKeys gets the single key and the pass phrase that just opened it, so the converted
    // store opens with the same pass phrase as before.
    runWhileBusy(this, QStringLiteral("Encrypting your wallet..."), [&] { failure = encryptKeys({key}, passPhrase, made); });
    if (failure != EncryptionFailure::none)
        return conversionError(encryptionFailureText(failure));
    masterPublicKey = made.masterPublicKey;
    salt = made.salt;
    iterations = made.iterations;
    encryptedMasterKey = made.encryptedMasterKey;
    // The older ciphertext of the key is not kept: the new store holds it wrapped alone.
    record.emplace(AccountRecord{zeroSecretKey(), publicKey, made.wrappedKeys.front(), accountId});
    return OperationResult::none;
}

OperationResult WalletMain::unlockMainAccount()
{
    AccountRecord const& record = accounts[mainAccount];
    // Nothing to unlock in a plain store or for a record kept in plain; the key already in the
    // record is used as is.
    if (iterations == 0 || record.encryptedSecretKey.empty())
        return OperationResult::none;
    // The work runs beside the event loop: it gets copies, never the members themselves.
    ondine::Blob const lockedKey = encryptedMasterKey;
    ondine::Blob const lockSalt = salt;
    MasterKeyLock const lock{lockedKey, lockSalt, iterations};
    for (;;) {
        SecureString passPhrase;
        {
            EnterPassword dialog(this, false);
            if (dialog.exec() != QDialog::Accepted)
                return OperationResult::password;
            passPhrase = dialog.passPhrase();
        }
        // The worker fills a copy of the record, and only a successful unlock moves the opened key
        // into the member, so a wrong pass phrase leaves accounts unchanged.
        AccountRecord opened = accounts[mainAccount];
        bool unlocked = false;
        runWhileBusy(this, QStringLiteral("Checking your pass phrase..."),
                     [&] { unlocked = unlockRecord(lock, passPhrase, opened); });
        // A refused pass phrase reopens a fresh dialog with no reason shown; only success or a
        // cancel ends the loop.
        if (unlocked) {
            accounts[mainAccount].secretKey = opened.secretKey;
            return OperationResult::none;
        }
    }
}

void WalletMain::wipeUnlockedKey()
{
    // Only records holding a wrapped key are zeroed, as a plain record's key is its only copy; the
    // bounds test makes the call do nothing when no account exists.
    if (mainAccount < accounts.size() && !accounts[mainAccount].encryptedSecretKey.empty())
        accounts[mainAccount].secretKey = zeroSecretKey();
}

void WalletMain::on_actionEncrypt_wallet_triggered()
{
    guardSlot([this] { encryptKeyStore(); });
}

void WalletMain::encryptKeyStore()
{
    if (iterations != 0) {
        showMessageBox(errorTitle, QStringLiteral("Changing passphrase is not yet implemented."), 2);
        return;
    }
    SecureString passPhrase;
    SecureString confirmation;
    {
        EnterPassword first(this, false);
        EnterPassword second(this, true);
        if (first.exec() != QDialog::Accepted || second.exec() != QDialog::Accepted)
            return;
        passPhrase = first.passPhrase();
        confirmation = second.passPhrase();
    }
    if (passPhrase != confirmation) {
        showMessageBox(errorTitle, QStringLiteral("Entered passwords do not match."), 1);
        return;
    }
    if (passPhrase.empty()) {
        showMessageBox(errorTitle, QStringLiteral("The pass phrase must not be empty."), 1);
        return;
    }

    // Everything is made in locals first: the members and the file change only once all of it
    // succeeded, so a failure leaves a plain store that can be encrypted again.
    std::vector<std::size_t> plainRecords;
    std::vector<ondine::SecretKey> keys;
    // Only records still holding plain keys are encrypted, and plainRecords keeps their indices so
    // the k-th wrapped key returns to its record: with accounts 0 and 2 plain, keys holds their
    // two keys and wrappedKeys[1] lands in accounts[2].
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        if (accounts[i].encryptedSecretKey.empty()) {
            plainRecords.push_back(i);
            keys.push_back(accounts[i].secretKey);
        }
    }
    StoreEncryption made;
    EncryptionFailure failure = EncryptionFailure::none;
    runWhileBusy(this, QStringLiteral("Encrypting your wallet..."),
                 [&] { failure = encryptKeys(keys, passPhrase, made); });
    if (failure != EncryptionFailure::none) {
        showMessageBox(errorTitle, encryptionFailureText(failure), 2);
        return;
    }

    std::vector<AccountRecord> const plainAccounts = accounts;
    masterPublicKey = made.masterPublicKey;
    salt = made.salt;
    iterations = made.iterations;
    encryptedMasterKey = made.encryptedMasterKey;
    for (std::size_t k = 0; k < plainRecords.size(); ++k) {
        AccountRecord& record = accounts[plainRecords[k]];
        record.encryptedSecretKey = made.wrappedKeys[k];
        record.secretKey = zeroSecretKey();
    }
    QString unwipedCopy;
    // unwipedCopy receives whatever copy the replacement reports as left unwiped.
    OperationResult const saved = saveKeyStore(true, &unwipedCopy);
    if (saved != OperationResult::none) {
        // The file still holds the plain store; so must the window, or its next save would
        // write a store whose pass phrase the user was told nothing about.
        accounts = plainAccounts;
        masterPublicKey.clear();
        salt.clear();
        iterations = 0;
        encryptedMasterKey.clear();
        saved.show();
        return;
    }
    // A saved store with a leftover plain copy still counts as encrypted: the members keep their
    // new values and only the warning is shown.
    if (!unwipedCopy.isEmpty()) {
        showMessageBox(QStringLiteral("Warning"),
                       QStringLiteral("Your wallet file is encrypted, but its old plain copy could not be wiped and remains "
                                      "at %1. It holds your keys unencrypted: the wallet tries to wipe it again at its next "
                                      "start.")
                           .arg(unwipedCopy),
                       1);
        return;
    }
    showMessageBox(QStringLiteral("Information"), QStringLiteral("Your wallet file was successfully encrypted."), 0);
}
