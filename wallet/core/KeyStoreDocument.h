#pragma once

#include "wallet/core/AccountRecord.h"
#include "wallet/core/OperationResult.h"

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The key store document apart from the window: the checks the load makes on each part of it
// and the document a save writes. Nothing here touches a file or a widget, so every check can
// be driven with any document at all.

// The encryption block of an encrypted store; iterations stays 0 for a plain one.
struct KeyStoreEncryption {
    int iterations = 0;
    std::string masterPublicKey;
    ondine::Blob salt;
    ondine::Blob encryptedMasterKey;
};

// Failures of the load are titled "Wallet", those of the older form's conversion "Conversion".
OperationResult walletError(QString const& text);
OperationResult conversionError(QString const& text);

// The "iterations" member of an encryption block or of the older form: missing or 0 means the
// count of stores written before it was stored, 500000; anything but a whole number in
// 1..maxStoredIterations is no count.
std::optional<int> readIterations(QJsonObject const& object);

// The pass-phrase encryption of the older single-account form: its salt, the ciphertext of its
// key and the count, each checked; failures are titled "Conversion".
OperationResult readLegacyEncryption(QJsonObject const& document, ondine::Blob& salt, ondine::Blob& ciphertext,
                                     int& iterations);

// Reads "encryption" when it is an object; without one the store is plain and nothing changes.
OperationResult readEncryptionBlock(QJsonObject const& document, KeyStoreEncryption& encryption);

// Every record of "accounts" in order, then the index that "main_account" gives, which must be
// one of them. A plain store holds plain records only.
OperationResult readAccounts(QJsonObject const& document, bool encryptedStore, std::vector<AccountRecord>& records,
                             std::size_t& mainAccount);

// One account object of the current form.
OperationResult loadAccountRecord(QJsonObject const& object, bool encryptedStore, std::optional<AccountRecord>& record);

// What every record and the older single-account form share: an account ID that decodes, and
// key data of some kind. A failure leaves its text in failure.
std::optional<ondine::AccountIdentifier> readAccountId(QJsonObject const& object, QString& failure);

// A plain secret key from "private_key", which must be the key of the account. The text's
// temporary copies are wiped.
std::optional<AccountRecord> readPlainRecord(QJsonObject const& object, ondine::AccountIdentifier const& accountId,
                                             QString& failure);

// What a save writes: the records in order, the main account and, for an encrypted store, its
// encryption block.
QJsonObject keyStoreDocument(std::vector<AccountRecord> const& accounts, std::size_t mainAccount,
                             KeyStoreEncryption const& encryption);
