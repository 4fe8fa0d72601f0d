/*
 * Gives the key store its cryptography. A pass phrase is stretched with EVP_BytesToKey over
 * SHA-512 into an AES-256-CBC key and IV, and that cipher encrypts the master RSA private key's
 * PEM text. Each account's secret key is wrapped with RSA PKCS#1 v1.5 padding under the master
 * public key. encryptKeys makes the pair, encrypts its private half, reopens that half to check
 * it, and only then wraps the keys; unlockRecord runs the same path backwards. The crypto_seam
 * functions set process-wide state that these functions read (the iteration range, a step forced
 * to fail, a fixed master key pair), and reset puts it back.
 */
#include "wallet/core/KeyStoreCrypto.h"

#include "foundation/SecureErase.h"
#include "foundation/SecureRandom.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

namespace {

// The range each new encryption draws its iteration count from. The range and the failing step are
// atomics, so the seam may set them while other threads read them.
std::atomic<int> lowIterations{newIterationRange.low};
std::atomic<int> highIterations{newIterationRange.high};
// The step forced to fail next, and how many checks of it pass first (see injectedFailure).
std::atomic<crypto_seam::Step> failingStep{crypto_seam::Step::none};
std::atomic<int> successesBeforeFailure{0};

// A master key pair the seam hands out instead of making one; none while the pair is empty.
struct FixedMasterKeyPair {
    // Guards both texts, which useMasterKeyPair, reset and takeFixedMasterKeyPair all touch.
    std::mutex mutex;
    SecureString privatePem;
    std::string publicPem;
};

// A function-local static, so the pair is built on first use whatever the order of static
// initialisation.
FixedMasterKeyPair& fixedMasterKeyPair()
{
    static FixedMasterKeyPair pair;
    return pair;
}

// Copies rather than moves, so every makeMasterKeyPair gets the same pair until reset empties it.
// An empty public text means no pair is set.
bool takeFixedMasterKeyPair(SecureString& privatePem, std::string& publicPem)
{
    FixedMasterKeyPair& fixed = fixedMasterKeyPair();
    std::lock_guard<std::mutex> const hold(fixed.mutex);
    if (fixed.publicPem.empty())
        return false;
    privatePem = fixed.privatePem;
    publicPem = fixed.publicPem;
    return true;
}

// Whether the seam makes this step fail now.
bool injectedFailure(crypto_seam::Step step)
{
    if (failingStep.load() != step)
        return false;
    // Each check of the chosen step counts down. With failStep(step, 2) the counter reads 2, then
    // 1, so those two checks pass. It reads 0 on the third, which fails.
    if (successesBeforeFailure.fetch_sub(1) > 0)
        return false;
    // Clears the step, so an injected failure happens only once.
    failingStep = crypto_seam::Step::none;
    return true;
}

struct BioFree {
    void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const noexcept { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
struct BnFree {
    void operator()(BIGNUM* bn) const noexcept { BN_free(bn); }
};
struct EncoderCtxFree {
    void operator()(OSSL_ENCODER_CTX* ctx) const noexcept { OSSL_ENCODER_CTX_free(ctx); }
};
struct DecoderCtxFree {
    void operator()(OSSL_DECODER_CTX* ctx) const noexcept { OSSL_DECODER_CTX_free(ctx); }
};

using Bio = std::unique_ptr<BIO, BioFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// A PEM text ends at its first zero character, as it is kept in the store.
std::size_t pemLength(char const* text, std::size_t size)
{
    // Stored PEM texts end with a zero (writeRsaKey, useMasterKeyPair). The length stops there, so
    // "ABC\0" of size 4 counts as 3 characters and the zero never reaches the decoder.
    void const* zero = std::memchr(text, 0, size);
    return zero ? static_cast<std::size_t>(static_cast<char const*>(zero) - text) : size;
}

// Reads a PKCS#1 RSA key of the selected half from PEM text. The memory buffer is of the secure
// kind, wiped when freed, since it can hold the private key.
Pkey readRsaKey(char const* text, std::size_t size, int selection)
{
    std::size_t const length = pemLength(text, size);
    // An empty text, or one too long for BIO_write's int length, is refused.
    if (length == 0 || length > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    Bio bio(BIO_new(BIO_s_secmem()));
    if (!bio || BIO_write(bio.get(), text, static_cast<int>(length)) != static_cast<int>(length))
        return nullptr;
    EVP_PKEY* key = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, DecoderCtxFree> decoder(
        OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", "type-specific", "RSA", selection, nullptr, nullptr));
    // A failed decode may still have set key, so it is freed here before returning null.
    if (!decoder || OSSL_DECODER_from_bio(decoder.get(), bio.get()) != 1) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return Pkey(key);
}

// Whether two RSA keys have the same public half: the same modulus and public exponent.
bool samePublicHalf(EVP_PKEY* a, EVP_PKEY* b)
{
    // Compares the modulus and then the public exponent; both must be equal.
    for (char const* component : {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E}) {
        BIGNUM* first = nullptr;
        BIGNUM* second = nullptr;
        // If reading from a fails, b is never read and second stays null. The unique_ptrs below
        // free whatever was allocated either way.
        bool const read =
            EVP_PKEY_get_bn_param(a, component, &first) == 1 && EVP_PKEY_get_bn_param(b, component, &second) == 1;
        std::unique_ptr<BIGNUM, BnFree> const heldFirst(first);
        std::unique_ptr<BIGNUM, BnFree> const heldSecond(second);
        // !read is tested first, so BN_cmp never sees a null.
        if (!read || BN_cmp(first, second) != 0)
            return false;
    }
    return true;
}

// Writes one half of the key pair as PKCS#1 PEM into a string that ends with one zero character.
template <typename String>
bool writeRsaKey(EVP_PKEY* key, int selection, String& out)
{
    Bio bio(BIO_new(BIO_s_secmem()));
    std::unique_ptr<OSSL_ENCODER_CTX, EncoderCtxFree> encoder(
        OSSL_ENCODER_CTX_new_for_pkey(key, selection, "PEM", "type-specific", nullptr));
    if (!bio || !encoder || OSSL_ENCODER_to_bio(encoder.get(), bio.get()) != 1)
        return false;
    char* data = nullptr;
    // The pointer is into the BIO's own secure buffer, which stays owned by the BIO and is wiped
    // when the BIO is freed.
    long const length = BIO_get_mem_data(bio.get(), &data);
    if (length <= 0 || data == nullptr)
        return false;
    String text;
    // Room for the whole text at once: growing would leave copies of a private key behind.
    text.reserve(static_cast<std::size_t>(length) + 1);
    text.assign(data, static_cast<std::size_t>(length));
    text.push_back('\0');
    // out changes only on success; the other functions here swap results out the same way.
    out.swap(text);
    return true;
}

// AES-256-CBC with PKCS#7 padding in either direction, into a buffer of the input's length plus
// one block that is cut to what was produced.
template <typename Buffer>
bool runCipher(bool encrypt, StretchedKey const& stretched, std::uint8_t const* input, std::size_t size, Buffer& out)
{
    // Keeps the input size, plus room for a final block, within the int counts that OpenSSL takes.
    if (size > static_cast<std::size_t>(INT_MAX) - 32)
        return false;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, stretched.key.data(), stretched.iv.data(),
                                  encrypt ? 1 : 0) != 1)
        return false;
    // Decryption never yields more bytes than it reads, and encryption adds one to 16 bytes of
    // padding. A 32-byte input, already block-aligned, becomes 48 bytes of ciphertext.
    Buffer buffer(size + 16, 0);
    int produced = 0;
    int last = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(&buffer[0]), &produced, input,
                         static_cast<int>(size)) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(&buffer[0]) + produced, &last) != 1)
        return false;
    // Cuts the buffer to what the update and final steps actually wrote.
    buffer.resize(static_cast<std::size_t>(produced + last));
    out.swap(buffer);
    return true;
}

// Templated so one path can fill a SecureString (the master key PEM) or SecureBytes (a secret
// key).
template <typename Buffer>
bool decryptInto(ondine::Blob const& ciphertext, SecureString const& passPhrase, ondine::Blob const& salt,
                 int iterations, Buffer& plaintext)
{
    StretchedKey stretched;
    // Empty ciphertext is refused before any stretching.
    if (ciphertext.empty() || !stretchPassphrase(passPhrase, salt, iterations, stretched))
        return false;
    return runCipher(false, stretched, ciphertext.data(), ciphertext.size(), plaintext);
}

int drawIterationCount()
{
    std::random_device device;
    std::mt19937 engine(device());
    int const low = lowIterations.load();
    // Draws uniformly and inclusively. If high is set below low, std::max collapses the range:
    // with low 10 and high 5 the count is always 10.
    return std::uniform_int_distribution<int>(low, std::max(low, highIterations.load()))(engine);
}

} // namespace

// A stored iteration count must lie in 1..maxStoredIterations. stretchPassphrase applies this to
// every count it is given.
bool storedIterationsValid(long long count)
{
    return count >= 1 && count <= maxStoredIterations;
}

// Wipes the derived key and IV when a StretchedKey goes out of scope, on every return path.
StretchedKey::~StretchedKey()
{
    gorm::wipeBytes(key.data(), key.size());
    gorm::wipeBytes(iv.data(), iv.size());
}

bool stretchPassphrase(SecureString const& passPhrase, ondine::Blob const& salt, int iterations, StretchedKey& out)
{
    // The salt must be exactly saltSize bytes, the count valid, and the phrase short enough for an
    // int length.
    if (salt.size() != saltSize || !storedIterationsValid(iterations) ||
        passPhrase.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    // EVP_BytesToKey returns the key length on success, so this compare also rejects a partial
    // derivation. The IV is filled in the same call.
    return EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha512(), salt.data(),
                          reinterpret_cast<unsigned char const*>(passPhrase.data()), static_cast<int>(passPhrase.size()),
                          iterations, out.key.data(), out.iv.data()) == static_cast<int>(out.key.size());
}

bool encryptWithPassphrase(SecureString const& plaintext, SecureString const& passPhrase, ondine::Blob& salt,
                           int& iterations, ondine::Blob& ciphertext)
{
    if (injectedFailure(crypto_seam::Step::encryptWithPassphrase))
        return false;
    ondine::Blob newSalt(saltSize);
    try {
        // secureRandom reports trouble by throwing; that is turned into a plain failure here.
        ondine::secureRandom()(newSalt.data(), static_cast<int>(newSalt.size()));
    } catch (std::exception const&) {
        return false;
    }
    int const newIterations = drawIterationCount();
    StretchedKey stretched;
    ondine::Blob encrypted;
    if (!stretchPassphrase(passPhrase, newSalt, newIterations, stretched) ||
        !runCipher(true, stretched, reinterpret_cast<std::uint8_t const*>(plaintext.data()), plaintext.size(), encrypted))
        return false;
    // Outputs are written only after every step has passed, so a failure leaves salt, iterations
    // and ciphertext as they were.
    salt.swap(newSalt);
    iterations = newIterations;
    ciphertext.swap(encrypted);
    return true;
}

bool decryptWithPassphrase(ondine::Blob const& ciphertext, SecureString const& passPhrase, ondine::Blob const& salt,
                           int iterations, SecureString& plaintext)
{
    return decryptInto(ciphertext, passPhrase, salt, iterations, plaintext);
}

bool decryptSecretKeyWithPassphrase(ondine::Blob const& ciphertext, SecureString const& passPhrase,
                                    ondine::Blob const& salt, int iterations, ondine::SecretKey& out)
{
    SecureBytes plaintext;
    // The plaintext must be exactly keySize bytes; any other length means a wrong phrase or wrong
    // data.
    if (!decryptInto(ciphertext, passPhrase, salt, iterations, plaintext) || plaintext.size() != ondine::SecretKey::keySize)
        return false;
    std::optional<ondine::SecretKey> key = ondine::secretKeyFromBytes(ondine::Slice(plaintext.data(), plaintext.size()));
    if (!key)
        return false;
    out = *key;
    return true;
}

bool makeMasterKeyPair(SecureString& privatePem, std::string& publicPem)
{
    if (injectedFailure(crypto_seam::Step::makeMasterKeyPair))
        return false;
    // A fixed pair set through the seam replaces generation entirely.
    if (takeFixedMasterKeyPair(privatePem, publicPem))
        return true;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    std::unique_ptr<BIGNUM, BnFree> exponent(BN_new());
    // Sets up 4096-bit RSA with exponent RSA_F4. If any setup step fails, nothing is generated.
    if (!ctx || !exponent || BN_set_word(exponent.get(), RSA_F4) != 1 || EVP_PKEY_keygen_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 4096) <= 0 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) <= 0)
        return false;
    EVP_PKEY* generated = nullptr;
    if (EVP_PKEY_generate(ctx.get(), &generated) <= 0)
        return false;
    Pkey key(generated);
    SecureString privateText;
    std::string publicText;
    // The private half is encoded with the keypair selection, so its PEM carries the private key.
    // The public half is encoded on its own. Both texts end with a zero.
    if (!writeRsaKey(key.get(), OSSL_KEYMGMT_SELECT_KEYPAIR, privateText) ||
        !writeRsaKey(key.get(), OSSL_KEYMGMT_SELECT_PUBLIC_KEY, publicText))
        return false;
    // The outputs are swapped in only after both halves have been encoded.
    privatePem.swap(privateText);
    publicPem.swap(publicText);
    return true;
}

bool wrapSecretKey(ondine::SecretKey const& secret, std::string const& publicPem, ondine::Blob& out)
{
    if (injectedFailure(crypto_seam::Step::wrapSecretKey))
        return false;
    Pkey key = readRsaKey(publicPem.data(), publicPem.size(), OSSL_KEYMGMT_SELECT_PUBLIC_KEY);
    if (!key)
        return false;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // PKCS#1 v1.5 padding, the same padding unwrapSecretKey uses.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return false;
    int const modulusSize = EVP_PKEY_get_size(key.get());
    if (modulusSize <= 0)
        return false;
    // RSA output is always the modulus size, for example 512 bytes for a 4096-bit key, so any
    // other length is treated as failure.
    ondine::Blob wrapped(static_cast<std::size_t>(modulusSize), 0);
    std::size_t length = wrapped.size();
    if (EVP_PKEY_encrypt(ctx.get(), wrapped.data(), &length, secret.data(), secret.size()) <= 0 ||
        length != wrapped.size())
        return false;
    out.swap(wrapped);
    return true;
}

bool unwrapSecretKey(ondine::Blob const& wrapped, SecureString const& privatePem, AccountRecord& record)
{
    Pkey key = readRsaKey(privatePem.data(), privatePem.size(), OSSL_KEYMGMT_SELECT_KEYPAIR);
    // An empty wrapped key is refused.
    if (!key || wrapped.empty())
        return false;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return false;
    int const modulusSize = EVP_PKEY_get_size(key.get());
    if (modulusSize <= 0)
        return false;
    // The buffer has the modulus size for the decrypt call, but the recovered key must come out
    // exactly keySize bytes long.
    SecureBytes plaintext(static_cast<std::size_t>(modulusSize), 0);
    std::size_t length = plaintext.size();
    if (EVP_PKEY_decrypt(ctx.get(), plaintext.data(), &length, wrapped.data(), wrapped.size()) <= 0 ||
        length != ondine::SecretKey::keySize)
        return false;
    std::optional<ondine::SecretKey> secret = ondine::secretKeyFromBytes(ondine::Slice(plaintext.data(), length));
    // The decrypted key must yield the record's own public key, so a wrong pair or altered bytes
    // never install a different secret. record changes only on the line below.
    if (!secret || ondine::derivePublicKey(*secret) != record.publicKey)
        return false;
    record.secretKey = *secret;
    return true;
}

// Only checks that the text parses as an RSA public key; no pair is compared.
bool masterPublicKeyReads(std::string const& publicPem)
{
    return readRsaKey(publicPem.data(), publicPem.size(), OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != nullptr;
}

namespace {

// The pair's verdict on a private key text already opened.
MasterKeyPair compareMasterKeys(SecureString const& privatePem, std::string const& publicPem)
{
    Pkey const privateKey = readRsaKey(privatePem.data(), privatePem.size(), OSSL_KEYMGMT_SELECT_KEYPAIR);
    // What the padding let through but is no key is what a wrong pass phrase opens to, now and then.
    if (!privateKey)
        return MasterKeyPair::unopened;
    // Once the private key has opened, a public text that does not read counts as mismatched, not
    // unopened.
    Pkey const publicKey = readRsaKey(publicPem.data(), publicPem.size(), OSSL_KEYMGMT_SELECT_PUBLIC_KEY);
    return publicKey && samePublicHalf(privateKey.get(), publicKey.get()) ? MasterKeyPair::matching
                                                                           : MasterKeyPair::mismatched;
}

} // namespace

// A wrong pass phrase, or an opened text that is no key, gives unopened; otherwise the two halves
// are compared.
MasterKeyPair checkMasterKeyPair(MasterKeyLock const& lock, SecureString const& passPhrase)
{
    SecureString privatePem;
    if (!decryptWithPassphrase(lock.encryptedMasterKey, passPhrase, lock.salt, lock.iterations, privatePem))
        return MasterKeyPair::unopened;
    return compareMasterKeys(privatePem, lock.masterPublicKey);
}

// Checks run in this order: the account id against the public key, then opening the master key,
// comparing the pair, and unwrapping. pair is reset first, so every early exit reports unopened. A
// mismatched pair still goes on to unwrap, and the caller sees the verdict.
bool unlockRecord(MasterKeyLock const& lock, SecureString const& passPhrase, AccountRecord& record, MasterKeyPair& pair)
{
    pair = MasterKeyPair::unopened;
    if (ondine::accountIdOf(record.publicKey) != record.accountId)
        return false;
    SecureString privatePem;
    if (!decryptWithPassphrase(lock.encryptedMasterKey, passPhrase, lock.salt, lock.iterations, privatePem))
        return false;
    pair = compareMasterKeys(privatePem, lock.masterPublicKey);
    return pair != MasterKeyPair::unopened && unwrapSecretKey(record.encryptedSecretKey, privatePem, record);
}

EncryptionFailure encryptKeys(std::vector<ondine::SecretKey> const& keys, SecureString const& passPhrase,
                              StoreEncryption& out)
{
    // Results build up in made and reach out only once everything has succeeded.
    StoreEncryption made;
    SecureString privatePem;
    if (!makeMasterKeyPair(privatePem, made.masterPublicKey))
        return EncryptionFailure::masterKeyPair;
    if (!encryptWithPassphrase(privatePem, passPhrase, made.salt, made.iterations, made.encryptedMasterKey))
        return EncryptionFailure::masterKeyEncryption;
    // What the file will hold is checked, not the text in hand: the keys are wrapped only under
    // a public key that the stored private key, as the pass phrase opens it, is the pair of.
    MasterKeyLock const lock{made.encryptedMasterKey, made.salt, made.iterations, made.masterPublicKey};
    // Maps the verdict to a failure kind. A text that does not open is an encryption failure; a
    // pair that does not match is a key pair failure.
    switch (checkMasterKeyPair(lock, passPhrase)) {
    case MasterKeyPair::unopened:
        return EncryptionFailure::masterKeyEncryption;
    case MasterKeyPair::mismatched:
        return EncryptionFailure::masterKeyPair;
    case MasterKeyPair::matching:
        break;
    }
    // Wraps one blob per key in the same order as keys. The first failure abandons the whole
    // encryption.
    for (ondine::SecretKey const& key : keys) {
        made.wrappedKeys.emplace_back();
        if (!wrapSecretKey(key, made.masterPublicKey, made.wrappedKeys.back()))
            return EncryptionFailure::keyWrapping;
    }
    out = std::move(made);
    return EncryptionFailure::none;
}

namespace crypto_seam {

// Sets the range later draws use. reset restores newIterationRange.
void setNewIterationRange(IterationRange range)
{
    lowIterations = range.low;
    highIterations = range.high;
}

void failStep(Step step, int afterSuccesses)
{
    // The count is stored before the step, so an injectedFailure that sees the new step also sees
    // its count.
    successesBeforeFailure = afterSuccesses;
    failingStep = step;
}

void useMasterKeyPair(std::string const& privatePem, std::string const& publicPem)
{
    FixedMasterKeyPair& fixed = fixedMasterKeyPair();
    std::lock_guard<std::mutex> const hold(fixed.mutex);
    // Appends a zero to each text, as writeRsaKey does. This also leaves the public text
    // non-empty, so takeFixedMasterKeyPair treats the pair as set even when publicPem is empty.
    fixed.privatePem.assign(privatePem.begin(), privatePem.end());
    fixed.privatePem.push_back('\0');
    fixed.publicPem = publicPem;
    fixed.publicPem.push_back('\0');
}

// Empties both texts, so makeMasterKeyPair generates keys again, and clears any forced failure.
void reset()
{
    setNewIterationRange(newIterationRange);
    failStep(Step::none);
    FixedMasterKeyPair& fixed = fixedMasterKeyPair();
    std::lock_guard<std::mutex> const hold(fixed.mutex);
    fixed.privatePem.clear();
    fixed.publicPem.clear();
}

} // namespace crypto_seam
