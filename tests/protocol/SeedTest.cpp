/*
 * Checks how 16-byte seeds are made, encoded and turned into keys: from a pass-phrase, from hex,
 * from a tagged token and from key words. It also checks how seedFromAnyText tells these apart
 * from key tokens and account text. Tests compare the hex of a seed's bytes against fixed values,
 * so a change to any derivation step shows up as a mismatch. Key pairs come from keyPairFromSeed
 * or from a detail::KeyFamily by ordinal, and each pair is checked by deriving the public key
 * again from its secret. The last test expects a Seed of any size but 16 bytes to end the process.
 */
#include "protocol/Seed.h"

#include "protocol/PublicKey.h"

#include "foundation/Hex.h"
#include "foundation/KeyWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

using namespace ondine;

namespace {

// A bad hex input is reported as a test failure, but whatever fromHex gave back is still returned,
// so the test goes on.
Blob blobOf(std::string const& hex)
{
    auto const [bytes, ok] = fromHex(hex);
    EXPECT_TRUE(ok) << hex;
    return bytes;
}

std::string hexOf(Seed const& seed)
{
    return toHex(seed.slice());
}

// Builds the text form of a tag and a raw payload of any length, so tests can make tokens whose
// payload no real key or seed has.
std::string tokenOf(TokenTag tag, Blob const& payload)
{
    return tokenToText(tag, payload.data(), payload.size());
}

// The seed that the pass-phrase "masterpassphrase" yields; it is reused below as raw bytes, hex
// text and token payload.
char const* const passphraseSeedHex = "DE7B53D5777B184DC365BA89EB459DC7";

} // namespace

TEST(Seeds, passphraseSeedAndItsKeyPair)
{
    Seed const seed = seedFromPassphrase("masterpassphrase");
    EXPECT_EQ(hexOf(seed), passphraseSeedHex);

    KeyPair const pair = keyPairFromSeed(seed);
    EXPECT_EQ(toHex(pair.first.slice()), "0330E7FC9D56BB25D6893BA3F317AE5BCF33B3291BD63DB32654A313222F7FD020");
    EXPECT_EQ(secretKeyToHex(pair.second), "1AC877CB6587699295BDE129B45C34F9D8EA4610C346C7BFE05F9023563DB153");
    EXPECT_EQ(toHex(accountIdOf(pair.first)), "B5F762798A53D543A014CAF8B297CFF8F2F937E8");
    // The secret must derive back to the public half, which ties the hex values above to one
    // another.
    EXPECT_EQ(derivePublicKey(pair.second), pair.first);

    // The root secret is another key than the pair of ordinal 0.
    SecretKey const root = secretKeyFromSeed(seed);
    EXPECT_NE(root, pair.second);
    // The root secret's public key must equal the generator built straight from the seed bytes.
    EXPECT_EQ(toHex(derivePublicKey(root).slice()), toHex(rootPublicGenerator(seed.bytes())));
}

TEST(Seeds, familyMembersAreConsistentKeyPairs)
{
    Seed const seed = seedFromPassphrase("another family");
    detail::KeyFamily const family(seed);
    std::vector<PublicKey> keys;
    // Ordinals need not be consecutive; 100 checks a pair far from the start. Each new public key
    // must not already be in keys, so no two of these ordinals share a key.
    for (std::uint32_t ordinal : {0u, 1u, 2u, 100u}) {
        KeyPair const pair = family.pairAt(seed, ordinal);
        EXPECT_EQ(derivePublicKey(pair.second), pair.first) << ordinal;
        EXPECT_EQ(std::count(keys.begin(), keys.end(), pair.first), 0) << ordinal;
        keys.push_back(pair.first);
    }
    // Ordinal 0 of the family is the same pair that keyPairFromSeed gives.
    EXPECT_EQ(family.pairAt(seed, 0).first, keyPairFromSeed(seed).first);
}

TEST(Seeds, fromTokens)
{
    Blob const bytes = blobOf(passphraseSeedHex);
    auto const seed = seedFromText(tokenOf(TokenTag::SeedValue, bytes));
    ASSERT_TRUE(seed);
    EXPECT_EQ(hexOf(*seed), passphraseSeedHex);

    // A seed token needs the SeedValue tag and exactly 16 bytes: the right bytes under a key tag,
    // 15 bytes, 17 bytes and empty text all give no seed.
    EXPECT_FALSE(seedFromText(tokenOf(TokenTag::AccountSecretKey, bytes)));
    EXPECT_FALSE(seedFromText(tokenOf(TokenTag::SeedValue, Blob(bytes.begin(), bytes.end() - 1))));
    Blob longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(seedFromText(tokenOf(TokenTag::SeedValue, longer)));
    EXPECT_FALSE(seedFromText(""));
}

TEST(Seeds, fromAnyText)
{
    Blob const seedBytes = blobOf(passphraseSeedHex);
    Seed const seed(makeSlice(seedBytes));
    KeyPair const pair = keyPairFromSeed(seed);
    Blob const publicBytes(pair.first.begin(), pair.first.end());
    // The first 32 bytes of the secret; the WIF payload below is these plus a trailing 0x01, 33
    // bytes in all.
    Blob const secretBytes(pair.second.data(), pair.second.data() + 32);
    Blob wif = secretBytes;
    wif.push_back(0x01);

    std::string const words = seedToWords(seed);
    // 31 hex digits are not a 16-byte hex seed, so seedFromAnyText falls back to hashing them as a
    // pass-phrase; the expected seed is made the same way.
    Seed const passphraseOf31Digits = seedFromPassphrase(std::string(passphraseSeedHex).substr(0, 31));

    struct Case {
        std::string text;
        std::optional<std::string> seedHex;
    };
    // Account text and every key token give no seed, though each would otherwise be hashed as a
    // pass-phrase; hex in either letter case, the seed token, the key words and the pass-phrase
    // all give the same seed.
    Case const cases[] = {
        {"", std::nullopt},
        {accountToText(accountIdOf(pair.first)), std::nullopt},
        {tokenOf(TokenTag::AccountPublicKey, publicBytes), std::nullopt},
        {tokenOf(TokenTag::NodePublicKey, publicBytes), std::nullopt},
        {tokenOf(TokenTag::AccountSecretKey, secretBytes), std::nullopt},
        {tokenOf(TokenTag::NodeSecretKey, secretBytes), std::nullopt},
        {tokenOf(TokenTag::Wif, wif), std::nullopt},
        {tokenOf(TokenTag::Wif, secretBytes), std::nullopt},
        {passphraseSeedHex, passphraseSeedHex},
        {"de10ecaa8bbc5f22abe4a5f5e3a3888c", passphraseSeedHex},
        {std::string(passphraseSeedHex).substr(0, 31), hexOf(passphraseOf31Digits)},
        {tokenOf(TokenTag::SeedValue, seedBytes), passphraseSeedHex},
        {words, passphraseSeedHex},
        {"masterpassphrase", passphraseSeedHex},
    };
    for (auto const& c : cases) {
        auto const found = seedFromAnyText(c.text);
        // Presence must match first, so the hex comparison runs only where a seed is expected.
        ASSERT_EQ(found.has_value(), c.seedHex.has_value()) << c.text;
        if (found) {
            EXPECT_EQ(hexOf(*found), *c.seedHex) << c.text;
        }
    }
}

// A text shaped as a key token (its tag, length, checksum and, for a public key, first byte) is
// no seed even when the key in it is refused: a point off the curve, a secret of zero or not
// below the group order. Texts of other shapes still become pass-phrase seeds.
TEST(Seeds, keyTokensAreNoSeedsEvenWhenTheKeyIsRefused)
{
    // Makes a 33-byte compressed public key payload with only its first and last bytes set.
    auto const publicKey = [](std::uint8_t first, std::uint8_t last) {
        Blob key(33, 0x00);
        key[0] = first;
        key[32] = last;
        return key;
    };
    Blob const order = blobOf("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141");
    Blob aboveOrder = order;
    // Only the last byte changes, from 41 to 42, so the value is one above order.
    aboveOrder.back() = 0x42;
    auto const withByte = [](Blob key, std::uint8_t byte) {
        key.push_back(byte);
        return key;
    };
    Blob const zero(32, 0x00);
    Blob const allOnes(32, 0xFF);
    // A 0x03 prefix followed by an x of all 0xFF bytes.
    Blob offCurveBig(33, 0xFF);
    offCurveBig[0] = 0x03;

    struct Case {
        TokenTag tag;
        Blob payload;
    };
    // The last byte of x is 5, 7 or 9: x^3 + 7 has no square root there. All 0xFF is beyond
    // the field.
    Case const refusedKeys[] = {
        {TokenTag::AccountPublicKey, publicKey(0x02, 5)},
        {TokenTag::AccountPublicKey, publicKey(0x03, 7)},
        {TokenTag::NodePublicKey, publicKey(0x02, 9)},
        {TokenTag::NodePublicKey, offCurveBig},
        {TokenTag::AccountSecretKey, zero},
        {TokenTag::AccountSecretKey, order},
        {TokenTag::NodeSecretKey, aboveOrder},
        {TokenTag::NodeSecretKey, allOnes},
        {TokenTag::Wif, zero},
        {TokenTag::Wif, withByte(order, 0x01)},
        {TokenTag::Wif, withByte(allOnes, 0x00)},
    };
    for (auto const& c : refusedKeys) {
        std::string const text = tokenOf(c.tag, c.payload);
        // 33-byte payloads under public-key tags are parsed as public keys, all others, the
        // 33-byte WIF payload included, as secret keys. Each parse must be refused first, so the
        // seed check that follows is about a refused key and not a malformed token.
        if (c.payload.size() == 33 && c.tag != TokenTag::Wif)
            ASSERT_FALSE(publicKeyFromText(c.tag, text)) << toHex(c.payload);
        else
            ASSERT_FALSE(secretKeyFromText(c.tag, text)) << toHex(c.payload);
        EXPECT_FALSE(seedFromAnyText(text)) << static_cast<int>(c.tag) << " " << toHex(c.payload);
    }

    // Not key tokens: a first byte that no compressed key has, key lengths under other tags,
    // and lengths no key has.
    Case const notKeys[] = {
        {TokenTag::AccountPublicKey, publicKey(0x04, 5)},
        {TokenTag::NodePublicKey, publicKey(0x00, 9)},
        {TokenTag::AccountPublicKey, zero},
        {TokenTag::AccountSecretKey, withByte(zero, 0x01)},
        {TokenTag::NodeSecretKey, Blob(31, 0x11)},
        {TokenTag::Wif, Blob(34, 0x11)},
    };
    for (auto const& c : notKeys) {
        std::string const text = tokenOf(c.tag, c.payload);
        auto const seed = seedFromAnyText(text);
        ASSERT_TRUE(seed) << static_cast<int>(c.tag) << " " << toHex(c.payload);
        // These texts fall through to the pass-phrase rule, so the seed equals the hash of the
        // whole token text.
        EXPECT_EQ(*seed, seedFromPassphrase(text));
    }
}

TEST(Seeds, wordsHoldTheBytesInReverseOrder)
{
    Seed const seed(makeSlice(blobOf(passphraseSeedHex)));
    std::string const words = seedToWords(seed);

    std::string key;
    // wordsToKey gives the seed's bytes in reverse order, so reversing its output must give the
    // seed hex back.
    ASSERT_EQ(EnglishKeyWords::wordsToKey(key, words), EnglishKeyWords::success);
    std::string reversed(key.rbegin(), key.rend());
    EXPECT_EQ(toHex(Slice(reversed.data(), reversed.size())), passphraseSeedHex);
    EXPECT_EQ(hexOf(*seedFromAnyText(words)), passphraseSeedHex);

    std::string lowered = words;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    // Lower case, leading spaces and a trailing newline still read as the same words.
    EXPECT_EQ(hexOf(*seedFromAnyText("  " + lowered + "\n")), passphraseSeedHex);
}

TEST(Seeds, randomSeedsDiffer)
{
    Seed const a = makeRandomSeed();
    Seed const b = makeRandomSeed();
    EXPECT_NE(a, b);
    // Different seeds must also give different public keys.
    EXPECT_NE(keyPairFromSeed(a).first, keyPairFromSeed(b).first);
}

TEST(Seeds, copiesAndBits)
{
    Bits128 bits;
    bits[0] = 0xAB;
    bits[15] = 0xCD;
    // A Seed built from Bits128 keeps byte 0 first and byte 15 last in its hex.
    Seed const seed(bits);
    EXPECT_EQ(hexOf(seed), "AB0000000000000000000000000000CD");
    Seed copy = seedFromPassphrase("x");
    // Assignment replaces a seed that was made another way.
    copy = seed;
    EXPECT_EQ(copy, seed);
}

TEST(SeedsDeathTest, wrongSizeEndsTheProcess)
{
    // Sizes 15 and 17, one either side of 16, end the process with this message rather than
    // throwing.
    EXPECT_DEATH(Seed(makeSlice(Blob(15, 1))), "Seed::Seed: invalid size");
    EXPECT_DEATH(Seed(makeSlice(Blob(17, 1))), "Seed::Seed: invalid size");
}
