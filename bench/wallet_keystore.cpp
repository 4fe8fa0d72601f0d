#include "wallet/core/KeyStoreCrypto.h"

#include "protocol/PublicKey.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

// Unlocking an account of an encrypted store at the real iteration counts, beside the bare
// pass-phrase stretching of the same count that dominates it, and the cryptography of one
// encrypt action (master key pair, master key encryption and the check that it opens to the
// pair, one account wrapped).

namespace {

SecureString secure(std::string const& text)
{
    return SecureString(text.begin(), text.end());
}

struct EncryptedAccount {
    AccountRecord record;
    ondine::Blob salt;
    int iterations = 0;
    ondine::Blob encryptedMasterKey;
    std::string masterPublicKey;
};

EncryptedAccount encryptedAccount(int iterations)
{
    SecureString privatePem;
    std::string publicPem;
    if (!makeMasterKeyPair(privatePem, publicPem))
        throw std::runtime_error("key pair");
    ondine::KeyPair const pair = ondine::makeRandomKeyPair();
    EncryptedAccount account{{zeroSecretKey(), pair.first, {}, ondine::accountIdOf(pair.first)}, {}, 0, {}, publicPem};
    crypto_seam::setNewIterationRange({iterations, iterations});
    bool const made = encryptWithPassphrase(privatePem, secure("a pass phrase"), account.salt, account.iterations,
                                            account.encryptedMasterKey) &&
                      wrapSecretKey(pair.second, publicPem, account.record.encryptedSecretKey);
    crypto_seam::reset();
    if (!made)
        throw std::runtime_error("encryption");
    return account;
}

void BareStretching(benchmark::State& state)
{
    int const iterations = static_cast<int>(state.range(0));
    unsigned char const salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::string const passPhrase = "a pass phrase";
    unsigned char key[32];
    unsigned char iv[16];
    for (auto _ : state) {
        EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha512(), salt, reinterpret_cast<unsigned char const*>(passPhrase.data()),
                       static_cast<int>(passPhrase.size()), iterations, key, iv);
        benchmark::DoNotOptimize(key);
    }
}

void Unlock(benchmark::State& state)
{
    EncryptedAccount const account = encryptedAccount(static_cast<int>(state.range(0)));
    MasterKeyLock const lock{account.encryptedMasterKey, account.salt, account.iterations, account.masterPublicKey};
    SecureString const passPhrase = secure("a pass phrase");
    for (auto _ : state) {
        AccountRecord record = account.record;
        MasterKeyPair pair = MasterKeyPair::unopened;
        if (!unlockRecord(lock, passPhrase, record, pair))
            state.SkipWithError("unlock failed");
        benchmark::DoNotOptimize(record.secretKey.data());
    }
}

// What the encrypt action computes for a store of one account, at one real count.
void EncryptStore(benchmark::State& state)
{
    ondine::KeyPair const pair = ondine::makeRandomKeyPair();
    SecureString const passPhrase = secure("a pass phrase");
    crypto_seam::setNewIterationRange({static_cast<int>(state.range(0)), static_cast<int>(state.range(0))});
    for (auto _ : state) {
        StoreEncryption made;
        if (encryptKeys({pair.second}, passPhrase, made) != EncryptionFailure::none)
            state.SkipWithError("encryption failed");
        benchmark::DoNotOptimize(made.wrappedKeys.data());
    }
    crypto_seam::reset();
}

} // namespace

BENCHMARK(BareStretching)->Arg(700000)->Arg(2000000)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(Unlock)->Arg(700000)->Arg(2000000)->Unit(benchmark::kMillisecond)->MinTime(3.0);
// One round: what an unlock costs beyond the stretching (the master key's AES, its PEM, the RSA
// decryption and the key checks).
BENCHMARK(Unlock)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EncryptStore)->Arg(700000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(8);

BENCHMARK_MAIN();
