#pragma once

#include "wallet/core/AccountRecord.h"
#include "wallet/core/SecureContainers.h"

#include "foundation/Bytes.h"
#include "protocol/SecretKey.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The cryptography of an encrypted key store. A pass phrase and a salt are stretched into an
// AES-256-CBC key and IV; that key encrypts the PEM text of a 4096-bit RSA master private key,
// whose public half wraps each account's secret key. Every function answers false on any
// failure, leaves its outputs untouched then, and wipes the key material it made on the way.

// Counts of new encryptions are drawn from this range.
struct IterationRange {
    int low;
    int high;
};
inline constexpr IterationRange newIterationRange{700000, 2000000};

// Counts read from a file must lie in 1..maxStoredIterations: no round protects nothing, and a
// count far above the ones this wallet draws would stall every attempt to unlock.
inline constexpr int maxStoredIterations = 10000000;
bool storedIterationsValid(long long count);

// The salt of the stretching, as it is stored.
inline constexpr std::size_t saltSize = 8;

// The AES-256 key and the CBC IV a pass phrase stretches to; wiped when it goes.
struct StretchedKey {
    std::array<std::uint8_t, 32> key{};
    std::array<std::uint8_t, 16> iv{};

    StretchedKey() = default;
    StretchedKey(StretchedKey const&) = delete;
    StretchedKey& operator=(StretchedKey const&) = delete;
    ~StretchedKey();
};

// EVP_BytesToKey with SHA-512 for AES-256-CBC: D = SHA-512(pass phrase | salt), then
// iterations - 1 times D = SHA-512(D); the key is D[0..32), the IV D[32..48).
bool stretchPassphrase(SecureString const& passPhrase, ondine::Blob const& salt, int iterations, StretchedKey& out);

// Draws a new salt (from the secure random engine) and a new count, and encrypts the whole
// plaintext, a zero character it ends with included, with PKCS#7 padding.
bool encryptWithPassphrase(SecureString const& plaintext, SecureString const& passPhrase, ondine::Blob& salt,
                           int& iterations, ondine::Blob& ciphertext);
bool decryptWithPassphrase(ondine::Blob const& ciphertext, SecureString const& passPhrase, ondine::Blob const& salt,
                           int iterations, SecureString& plaintext);
// The older single-account form kept the 32 key bytes themselves under the pass phrase; only a
// valid secret key of exactly 32 bytes is a success.
bool decryptSecretKeyWithPassphrase(ondine::Blob const& ciphertext, SecureString const& passPhrase,
                                    ondine::Blob const& salt, int iterations, ondine::SecretKey& out);

// A new RSA master key pair (4096 bits, exponent 65537) as PKCS#1 PEM texts ("BEGIN RSA PRIVATE
// KEY", "BEGIN RSA PUBLIC KEY"), each followed by one zero character inside the string, the form
// the store encrypts and keeps.
bool makeMasterKeyPair(SecureString& privatePem, std::string& publicPem);

// RSA with PKCS#1 v1.5 padding of the 32 key bytes under the master public key (read up to its
// first zero character); the result is as long as the key's modulus, 512 bytes.
bool wrapSecretKey(ondine::SecretKey const& secret, std::string const& publicPem, ondine::Blob& out);

// Writes the record's secretKey only when the wrapped blob opens to exactly 32 bytes that are a
// valid secret key whose public key is the record's: a blob made for another record, or damaged,
// is a failure.
bool unwrapSecretKey(ondine::Blob const& wrapped, SecureString const& privatePem, AccountRecord& record);

// What unlocking a record, and checking the master key pair, need from the store's encryption
// block.
struct MasterKeyLock {
    ondine::Blob const& encryptedMasterKey;
    ondine::Blob const& salt;
    int iterations;
    std::string const& masterPublicKey;
};

// What the master private key, opened with a pass phrase, says of the master public key beside it.
enum class MasterKeyPair {
    // The pass phrase did not open the private key to an RSA key: a wrong pass phrase, most likely.
    unopened,
    // The public key is the private key's own public half: what is sealed under it opens again.
    matching,
    // It is not, or it is no RSA public key at all: a key sealed under it would never open.
    mismatched,
};

// Whether the master public key (read up to its first zero character) is an RSA public key at
// all; one that is not mismatches every private key, whatever the pass phrase.
bool masterPublicKeyReads(std::string const& publicPem);

// Opens the master private key with the pass phrase and compares its public half with the master
// public key on the keys' components, the modulus and the public exponent. The key text of the
// master key is wiped before it returns.
MasterKeyPair checkMasterKeyPair(MasterKeyLock const& lock, SecureString const& passPhrase);

// The whole unlock of one record: the master key opened with the pass phrase, the record's key
// unwrapped with it, and the record's public key checked to be that of its account ID. pair gets
// what the master key, once opened, says of the pair (unopened when it did not open), whether or
// not the record's key opened. The key text of the master key is wiped before it returns.
bool unlockRecord(MasterKeyLock const& lock, SecureString const& passPhrase, AccountRecord& record, MasterKeyPair& pair);

// The encryption of a plain store, made apart from the store so that nothing of it changes
// unless every step succeeded.
struct StoreEncryption {
    std::string masterPublicKey;
    ondine::Blob salt;
    int iterations = 0;
    ondine::Blob encryptedMasterKey;
    // One per key given, in the same order.
    std::vector<ondine::Blob> wrappedKeys;
};

enum class EncryptionFailure { none, masterKeyPair, masterKeyEncryption, keyWrapping };

// A new master key pair, its private half encrypted under the pass phrase, and every key wrapped
// under its public half once the encrypted private half, opened again with the pass phrase, was
// found to match it (a failure of the key pair when it does not, of the master key's encryption
// when it does not open). The private half's text is wiped before it returns.
EncryptionFailure encryptKeys(std::vector<ondine::SecretKey> const& keys, SecureString const& passPhrase,
                              StoreEncryption& out);

// Test seams: tests shorten the stretching of new encryptions, hand out one master key pair
// instead of making each anew (which takes seconds), and make one step fail, to show that
// nothing half done is ever kept. The wallet never changes them.
namespace crypto_seam {

enum class Step { none, makeMasterKeyPair, encryptWithPassphrase, wrapSecretKey };

void setNewIterationRange(IterationRange range);
// New master key pairs are these PEM texts, each followed by one zero character as a made pair's
// are, until reset.
void useMasterKeyPair(std::string const& privatePem, std::string const& publicPem);
// The step fails after it succeeded that many more times; Step::none makes every step work.
void failStep(Step step, int afterSuccesses = 0);
void reset();

} // namespace crypto_seam
