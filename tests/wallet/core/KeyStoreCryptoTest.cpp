#include "wallet/core/KeyStoreCrypto.h"

#include "tests/support/CryptoReference.h"
#include "tests/support/FakeRandom.h"

#include "foundation/Hex.h"
#include "protocol/PublicKey.h"
#include "protocol/Tokens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>
#include <string>

using namespace kox::test;

namespace {

SecureString secure(std::string const& text)
{
    return SecureString(text.begin(), text.end());
}

ondine::Blob blob(std::string const& hex)
{
    return ondine::fromHex(hex).first;
}

std::string hexOf(std::uint8_t const* data, std::size_t size)
{
    return ondine::toHex(ondine::Slice(data, size));
}

ondine::SecretKey keyOf(int scalar)
{
    ondine::Blob bytes(32, 0);
    bytes[31] = static_cast<std::uint8_t>(scalar);
    return *ondine::secretKeyFromBytes(ondine::makeSlice(bytes));
}

AccountRecord recordOf(ondine::SecretKey const& key, ondine::Blob wrapped)
{
    ondine::PublicKey const publicKey = ondine::derivePublicKey(key);
    return {zeroSecretKey(), publicKey, std::move(wrapped), ondine::accountIdOf(publicKey)};
}

// The reference pair with the terminating zero the store keeps after its PEM texts.
SecureString privatePemOfReference()
{
    return secure(referenceMasterKeyPair().privatePem + std::string(1, '\0'));
}
std::string publicPemOfReference()
{
    return referenceMasterKeyPair().publicPem + std::string(1, '\0');
}

class NarrowIterations : public ::testing::Test {
protected:
    void SetUp() override { crypto_seam::setNewIterationRange({3, 9}); }
    void TearDown() override { crypto_seam::reset(); }
};

} // namespace

TEST(PassphraseStretching, KnownAnswers)
{
    // Computed apart from OpenSSL: the SHA-512 chain in Python's hashlib; the count of 1 also
    // agrees with `openssl enc -aes-256-cbc -md sha512 -S <salt> -P`.
    struct Case {
        std::string passPhrase;
        std::string salt;
        int iterations;
        std::string key;
        std::string iv;
    };
    Case const cases[] = {
        {"correct horse battery staple", "0102030405060708", 1,
         "F503AE483C5EF7E0F47613F71853D05ADD56A8F2E5425070538701896934B840", "C7F38E7D2CE9346C9489660F5A9DFB91"},
        {"correct horse battery staple", "0102030405060708", 1000,
         "62293D188DF0B04C0D40E6E6558A0A56544C2A6FAA78C99DF2B2B1C910D95E95", "C2762A2DB46B84FF31C533E075651B42"},
        {"", "FFFFFFFFFFFFFFFF", 2,
         "B4088EDA98FF0CAF855B338F863ECD9ED7DED7F531CD4F3750C9555CBF11C2F3", "0CEC059F08FD57DEB0B4CA99DE5BABA9"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.passPhrase + " " + std::to_string(c.iterations));
        StretchedKey stretched;
        ASSERT_TRUE(stretchPassphrase(secure(c.passPhrase), blob(c.salt), c.iterations, stretched));
        EXPECT_EQ(hexOf(stretched.key.data(), stretched.key.size()), c.key);
        EXPECT_EQ(hexOf(stretched.iv.data(), stretched.iv.size()), c.iv);
        ReferenceKey const reference = referenceStretch(c.passPhrase, blob(c.salt), c.iterations);
        EXPECT_EQ(ondine::toHex(reference.key), c.key);
    }
}

TEST(PassphraseStretching, RefusesSaltsAndCountsAStoreCannotHold)
{
    struct Case {
        char const* what;
        std::string salt;
        int iterations;
    };
    Case const cases[] = {
        {"short salt", "01020304050607", 10},
        {"long salt", "010203040506070809", 10},
        {"no salt", "", 10},
        {"no rounds", "0102030405060708", 0},
        {"negative count", "0102030405060708", -5},
        {"count above the bound", "0102030405060708", maxStoredIterations + 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        StretchedKey stretched;
        EXPECT_FALSE(stretchPassphrase(secure("pass"), blob(c.salt), c.iterations, stretched));
        SecureString plaintext = secure("untouched");
        EXPECT_FALSE(decryptWithPassphrase(blob("0252034C19EFEF48880C25A63E6EFF17"), secure("pass"), blob(c.salt),
                                           c.iterations, plaintext));
        EXPECT_EQ(plaintext, secure("untouched"));
    }
    EXPECT_TRUE(storedIterationsValid(1));
    EXPECT_TRUE(storedIterationsValid(maxStoredIterations));
    EXPECT_FALSE(storedIterationsValid(0));
    EXPECT_FALSE(storedIterationsValid(maxStoredIterations + 1LL));
}

TEST(PassphraseDecryption, KnownCiphertexts)
{
    // Made with `openssl enc -aes-256-cbc -K <key> -iv <iv>` from the 1000-round key above.
    ondine::Blob const salt = blob("0102030405060708");
    SecureString const passPhrase = secure("correct horse battery staple");
    ondine::Blob const textCiphertext = blob("0252034C19EFEF48880C25A63E6EFF1779C46AFBE7F04C0DD7138453080E45B5");
    ondine::Blob const keyCiphertext =
        blob("0AD70FBCBAC58F948462CF4F300C90A859990C2E18D2C1C50F597CE2DA90D6E7782726EB41686C8813E32ABF3B3C2144");

    SecureString text;
    ASSERT_TRUE(decryptWithPassphrase(textCiphertext, passPhrase, salt, 1000, text));
    EXPECT_EQ(text, secure(std::string("KOX wallet test vector") + '\0'));

    ondine::SecretKey key = zeroSecretKey();
    ASSERT_TRUE(decryptSecretKeyWithPassphrase(keyCiphertext, passPhrase, salt, 1000, key));
    EXPECT_EQ(key, *ondine::secretKeyFromBytes(ondine::makeSlice(ondine::Blob(32, 0x11))));

    // A wrong pass phrase, count or salt fails the padding check; anything but a 32-byte valid
    // key is no secret key.
    struct Failure {
        char const* what;
        ondine::Blob ciphertext;
        std::string passPhrase;
        std::string salt;
        int iterations;
    };
    Failure const failures[] = {
        {"wrong pass phrase", keyCiphertext, "correct horse battery stapler", "0102030405060708", 1000},
        {"wrong count", keyCiphertext, "correct horse battery staple", "0102030405060708", 999},
        {"wrong salt", keyCiphertext, "correct horse battery staple", "0102030405060709", 1000},
        {"23 bytes", textCiphertext, "correct horse battery staple", "0102030405060708", 1000},
        {"cut short", ondine::Blob(keyCiphertext.begin(), keyCiphertext.end() - 16), "correct horse battery staple",
         "0102030405060708", 1000},
        {"no whole block", ondine::Blob(keyCiphertext.begin(), keyCiphertext.end() - 1), "correct horse battery staple",
         "0102030405060708", 1000},
        {"empty", {}, "correct horse battery staple", "0102030405060708", 1000},
    };
    for (Failure const& f : failures) {
        SCOPED_TRACE(f.what);
        ondine::SecretKey untouched = keyOf(5);
        EXPECT_FALSE(decryptSecretKeyWithPassphrase(f.ciphertext, secure(f.passPhrase), blob(f.salt), f.iterations, untouched));
        EXPECT_EQ(untouched, keyOf(5));
    }

    ReferenceKey const reference = referenceStretch("p", salt, 7);
    for (ondine::Blob const& plaintext : {ondine::Blob(32, 0), ondine::Blob(31, 0x11), ondine::Blob(33, 0x11)}) {
        ondine::SecretKey untouched = keyOf(5);
        EXPECT_FALSE(decryptSecretKeyWithPassphrase(referenceAesEncrypt(reference, plaintext), secure("p"), salt, 7, untouched))
            << plaintext.size();
        EXPECT_EQ(untouched, keyOf(5));
    }
}

TEST_F(NarrowIterations, EncryptionDrawsSaltAndCountAndRoundTrips)
{
    SecureString const plaintext = secure(std::string(3000, 'k') + '\0');
    SecureString const passPhrase = secure("pass phrase");
    std::set<ondine::Blob> salts;
    for (int i = 0; i < 3; ++i) {
        ondine::Blob salt;
        int iterations = 0;
        ondine::Blob ciphertext;
        ASSERT_TRUE(encryptWithPassphrase(plaintext, passPhrase, salt, iterations, ciphertext));
        ASSERT_EQ(salt.size(), 8u);
        EXPECT_GE(iterations, 3);
        EXPECT_LE(iterations, 9);
        // PKCS#7 always pads: a whole block more when the text fills its last block.
        EXPECT_EQ(ciphertext.size(), (plaintext.size() / 16 + 1) * 16);
        EXPECT_EQ(referenceAesDecrypt(referenceStretch("pass phrase", salt, iterations), ciphertext),
                  ondine::Blob(plaintext.begin(), plaintext.end()));
        SecureString decrypted;
        ASSERT_TRUE(decryptWithPassphrase(ciphertext, passPhrase, salt, iterations, decrypted));
        EXPECT_EQ(decrypted, plaintext);
        salts.insert(salt);
    }
    EXPECT_EQ(salts.size(), 3u);
}

TEST_F(NarrowIterations, SaltComesFromTheSecureGeneratorAndItsFailureFailsTheEncryption)
{
    SecureString const plaintext = secure("text");
    {
        ScopedFakeRandom const generator(1);
        ondine::Blob salt;
        int iterations = 0;
        ondine::Blob ciphertext;
        ASSERT_TRUE(encryptWithPassphrase(plaintext, secure("p"), salt, iterations, ciphertext));
        EXPECT_EQ(salt, blob("0102030405060708"));
    }
    for (int result : {0, -1}) {
        ScopedFakeRandom const generator(result);
        ondine::Blob salt = blob("AA");
        int iterations = 42;
        ondine::Blob ciphertext = blob("BB");
        EXPECT_FALSE(encryptWithPassphrase(plaintext, secure("p"), salt, iterations, ciphertext)) << result;
        EXPECT_EQ(salt, blob("AA"));
        EXPECT_EQ(iterations, 42);
        EXPECT_EQ(ciphertext, blob("BB"));
    }
}

TEST(MasterKeyPair, PemFormsSizesAndTerminator)
{
    SecureString privatePem;
    std::string publicPem;
    ASSERT_TRUE(makeMasterKeyPair(privatePem, publicPem));
    for (std::string const& text : {std::string(privatePem.data(), privatePem.size()), publicPem}) {
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\0');
        EXPECT_EQ(std::count(text.begin(), text.end(), '\0'), 1);
    }
    EXPECT_EQ(std::string(privatePem.data(), 32), "-----BEGIN RSA PRIVATE KEY-----\n");
    EXPECT_NE(std::string(privatePem.data(), privatePem.size()).find("-----END RSA PRIVATE KEY-----\n"), std::string::npos);
    EXPECT_EQ(publicPem.substr(0, 31), "-----BEGIN RSA PUBLIC KEY-----\n");
    EXPECT_NE(publicPem.find("-----END RSA PUBLIC KEY-----\n"), std::string::npos);

    // The older RSA interface reads both halves: a 4096-bit modulus wraps into 512 bytes.
    ondine::SecretKey const key = keyOf(9);
    ondine::Blob wrapped;
    ASSERT_TRUE(wrapSecretKey(key, publicPem, wrapped));
    EXPECT_EQ(wrapped.size(), 512u);
    std::string const privateText(privatePem.data(), privatePem.size() - 1);
    EXPECT_EQ(referenceRsaDecrypt(privateText, wrapped), ondine::Blob(key.data(), key.data() + key.size()));
    ondine::Blob const referenceWrapped = referenceRsaEncrypt(publicPem.substr(0, publicPem.size() - 1),
                                                              ondine::Blob(key.data(), key.data() + key.size()));
    AccountRecord record = recordOf(key, referenceWrapped);
    ASSERT_TRUE(unwrapSecretKey(referenceWrapped, privatePem, record));
    EXPECT_EQ(record.secretKey, key);

    // A failing generator fails the pair and leaves the outputs as they were.
    ScopedFakeRandom const generator(0);
    SecureString untouchedPrivate = secure("old");
    std::string untouchedPublic = "old";
    EXPECT_FALSE(makeMasterKeyPair(untouchedPrivate, untouchedPublic));
    EXPECT_EQ(untouchedPrivate, secure("old"));
    EXPECT_EQ(untouchedPublic, "old");
}

TEST(KeyWrapping, RoundTripAndEveryBlobThatIsNotThisRecordsKey)
{
    ondine::SecretKey const key = keyOf(3);
    ondine::SecretKey const other = keyOf(4);
    ondine::Blob wrapped;
    ASSERT_TRUE(wrapSecretKey(key, publicPemOfReference(), wrapped));
    ASSERT_EQ(wrapped.size(), 512u);
    EXPECT_EQ(referenceRsaDecrypt(referenceMasterKeyPair().privatePem, wrapped), ondine::Blob(key.data(), key.data() + 32));
    {
        AccountRecord record = recordOf(key, wrapped);
        ASSERT_TRUE(unwrapSecretKey(wrapped, privatePemOfReference(), record));
        EXPECT_EQ(record.secretKey, key);
    }
    // Padding is random: the same key wraps differently each time.
    ondine::Blob again;
    ASSERT_TRUE(wrapSecretKey(key, publicPemOfReference(), again));
    EXPECT_NE(again, wrapped);

    std::string const& publicPem = referenceMasterKeyPair().publicPem;
    auto referenceWrap = [&](ondine::Blob const& plaintext) { return referenceRsaEncrypt(publicPem, plaintext); };
    ondine::Blob tampered = wrapped;
    tampered[100] ^= 0x01;
    ondine::Blob otherWrapped;
    ASSERT_TRUE(wrapSecretKey(other, publicPem, otherWrapped));
    ondine::Blob order = blob("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141");
    struct Case {
        char const* what;
        ondine::Blob wrapped;
    };
    Case const cases[] = {
        {"tampered", tampered},
        {"another record's key", otherWrapped},
        {"cut short", ondine::Blob(wrapped.begin(), wrapped.end() - 1)},
        {"empty", {}},
        {"31 bytes", referenceWrap(ondine::Blob(31, 0x11))},
        {"33 bytes", referenceWrap(ondine::Blob(33, 0x11))},
        {"zero scalar", referenceWrap(ondine::Blob(32, 0))},
        {"scalar of the group order", referenceWrap(order)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        AccountRecord record = recordOf(key, c.wrapped);
        EXPECT_FALSE(unwrapSecretKey(c.wrapped, privatePemOfReference(), record));
        EXPECT_EQ(record.secretKey, zeroSecretKey());
    }
}

TEST(KeyWrapping, PemTextsThatAreNoPkcs1RsaKey)
{
    ondine::SecretKey const key = keyOf(3);
    std::string const& publicPem = referenceMasterKeyPair().publicPem;
    std::string spki = publicPem;
    spki.replace(spki.find("RSA PUBLIC KEY"), 14, "PUBLIC KEY");
    spki.replace(spki.find("RSA PUBLIC KEY"), 14, "PUBLIC KEY");
    for (std::string const& pem : {std::string(), std::string("PEM"), std::string(1, '\0') + publicPem,
                                   publicPem.substr(0, publicPem.size() / 2), spki,
                                   referenceMasterKeyPair().privatePem}) {
        ondine::Blob out = blob("AA");
        EXPECT_FALSE(wrapSecretKey(key, pem, out)) << pem;
        EXPECT_EQ(out, blob("AA"));
    }
    // The text ends at its first zero character: what follows it is never read.
    ondine::Blob wrapped;
    EXPECT_TRUE(wrapSecretKey(key, publicPem + std::string(1, '\0') + "garbage", wrapped));

    ASSERT_TRUE(wrapSecretKey(key, publicPem, wrapped));
    for (std::string const& pem : {std::string(), publicPem, referenceMasterKeyPair().privatePem.substr(0, 500)}) {
        AccountRecord record = recordOf(key, wrapped);
        EXPECT_FALSE(unwrapSecretKey(wrapped, secure(pem), record));
        EXPECT_EQ(record.secretKey, zeroSecretKey());
    }
}

TEST_F(NarrowIterations, UnlockOpensOnlyTheRecordsOwnKeyUnderTheRightPassPhrase)
{
    ondine::SecretKey const key = keyOf(3);
    ondine::SecretKey const other = keyOf(4);
    ondine::Blob salt;
    int iterations = 0;
    ondine::Blob encryptedMasterKey;
    ASSERT_TRUE(encryptWithPassphrase(privatePemOfReference(), secure("right"), salt, iterations, encryptedMasterKey));
    std::string const publicPem = publicPemOfReference();
    std::string const damaged = damagedReferencePublicPem();
    MasterKeyLock const lock{encryptedMasterKey, salt, iterations, publicPem};
    ondine::Blob wrapped;
    ondine::Blob otherWrapped;
    ASSERT_TRUE(wrapSecretKey(key, publicPemOfReference(), wrapped));
    ASSERT_TRUE(wrapSecretKey(other, publicPemOfReference(), otherWrapped));

    AccountRecord record = recordOf(key, wrapped);
    MasterKeyPair pair = MasterKeyPair::unopened;
    ASSERT_TRUE(unlockRecord(lock, secure("right"), record, pair));
    EXPECT_EQ(record.secretKey, key);
    EXPECT_EQ(pair, MasterKeyPair::matching);
    // A key wrapped before the public key beside the master key was damaged still opens, and
    // the unlock tells of the damage.
    AccountRecord beforeTheDamage = recordOf(key, wrapped);
    ASSERT_TRUE(unlockRecord({encryptedMasterKey, salt, iterations, damaged}, secure("right"), beforeTheDamage, pair));
    EXPECT_EQ(beforeTheDamage.secretKey, key);
    EXPECT_EQ(pair, MasterKeyPair::mismatched);

    AccountRecord swapped = recordOf(key, otherWrapped);
    // A record whose stored public key is not that of its account ID.
    AccountRecord foreign = recordOf(key, wrapped);
    foreign.accountId = ondine::accountIdOf(ondine::derivePublicKey(other));
    struct Case {
        char const* what;
        AccountRecord record;
        std::string passPhrase;
        MasterKeyPair pair;
    };
    Case const cases[] = {
        {"wrong pass phrase", recordOf(key, wrapped), "wrong", MasterKeyPair::unopened},
        {"empty pass phrase", recordOf(key, wrapped), "", MasterKeyPair::unopened},
        {"another record's wrapped key", swapped, "right", MasterKeyPair::matching},
        {"public key of another account", foreign, "right", MasterKeyPair::unopened},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        AccountRecord attempt = c.record;
        EXPECT_FALSE(unlockRecord(lock, secure(c.passPhrase), attempt, pair));
        EXPECT_EQ(attempt.secretKey, zeroSecretKey());
        EXPECT_EQ(pair, c.pair);
    }
}

TEST_F(NarrowIterations, TheMasterKeyPairIsComparedOnTheKeysComponentsOnceThePassPhraseOpensIt)
{
    std::string const& publicPem = referenceMasterKeyPair().publicPem;
    std::string crlf;
    for (char const c : publicPem)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ondine::Blob salt;
    int iterations = 0;
    ondine::Blob encryptedMasterKey;
    ASSERT_TRUE(encryptWithPassphrase(privatePemOfReference(), secure("right"), salt, iterations, encryptedMasterKey));
    // Under the right pass phrase, a text that is no private key: what a wrong one may open to.
    ondine::Blob noKeySalt;
    int noKeyIterations = 0;
    ondine::Blob noKey;
    ASSERT_TRUE(encryptWithPassphrase(secure(std::string("not a key", 10)), secure("right"), noKeySalt, noKeyIterations, noKey));
    struct Case {
        char const* what;
        std::string publicPem;
        bool reads;
        std::string passPhrase;
        bool opensToAKey;
        MasterKeyPair pair;
    };
    Case const cases[] = {
        {"the pair", publicPem, true, "right", true, MasterKeyPair::matching},
        {"the pair, with its zero character", publicPemOfReference(), true, "right", true, MasterKeyPair::matching},
        {"the same key in a text of other line ends", crlf, true, "right", true, MasterKeyPair::matching},
        {"the pair, a wrong pass phrase", publicPem, true, "wrong", true, MasterKeyPair::unopened},
        {"a private key text that is no key", publicPem, true, "right", false, MasterKeyPair::unopened},
        {"one character of the modulus changed", damagedReferencePublicPem(), true, "right", true, MasterKeyPair::mismatched},
        {"one character changed, a wrong pass phrase", damagedReferencePublicPem(), true, "wrong", true, MasterKeyPair::unopened},
        {"no key", "PEM", false, "right", true, MasterKeyPair::mismatched},
        {"half a key", publicPem.substr(0, publicPem.size() / 2), false, "right", true, MasterKeyPair::mismatched},
        {"the private key", referenceMasterKeyPair().privatePem, false, "right", true, MasterKeyPair::mismatched},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(masterPublicKeyReads(c.publicPem), c.reads);
        MasterKeyLock const lock = c.opensToAKey ? MasterKeyLock{encryptedMasterKey, salt, iterations, c.publicPem}
                                                 : MasterKeyLock{noKey, noKeySalt, noKeyIterations, c.publicPem};
        EXPECT_EQ(checkMasterKeyPair(lock, secure(c.passPhrase)), c.pair);
    }
}

TEST_F(NarrowIterations, KeysAreWrappedOnlyUnderAMadePairWhoseStoredHalvesMatch)
{
    std::vector<ondine::SecretKey> const keys{keyOf(3), keyOf(4)};
    struct Case {
        char const* what;
        std::string publicPem;
        EncryptionFailure failure;
    };
    Case const cases[] = {
        {"a pair", referenceMasterKeyPair().publicPem, EncryptionFailure::none},
        {"a public half of another key", damagedReferencePublicPem(), EncryptionFailure::masterKeyPair},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        crypto_seam::useMasterKeyPair(referenceMasterKeyPair().privatePem, c.publicPem);
        StoreEncryption made;
        made.iterations = -1;
        EXPECT_EQ(encryptKeys(keys, secure("pw"), made), c.failure);
        if (c.failure != EncryptionFailure::none) {
            EXPECT_EQ(made.iterations, -1);
            EXPECT_TRUE(made.wrappedKeys.empty());
            continue;
        }
        ASSERT_EQ(made.wrappedKeys.size(), keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            AccountRecord record = recordOf(keys[i], made.wrappedKeys[i]);
            EXPECT_TRUE(unwrapSecretKey(made.wrappedKeys[i], privatePemOfReference(), record));
            EXPECT_EQ(record.secretKey, keys[i]);
        }
    }
}
