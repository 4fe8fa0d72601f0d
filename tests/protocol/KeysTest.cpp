/*
 * Exercises the key and signature layer: deriving public keys from secret scalars, parsing keys
 * from raw bytes, hex and tagged text tokens, and producing and checking DER-encoded ECDSA
 * signatures. The helpers in the anonymous namespace turn hex into bytes, secret keys and SHA-256
 * digests. They record failures with EXPECT rather than aborting, so every row of a table-driven
 * case still runs. Signature tests build DER blobs with der, split them with integersOf and
 * replace S with orderMinus to reach both the Canonical and FullyCanonical forms. A death test
 * covers the constructor and derivation paths that end the process.
 */
#include "protocol/PublicKey.h"
#include "protocol/SecretKey.h"

#include "foundation/Digests.h"
#include "foundation/Hex.h"

#include "tests/support/Signatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace ondine;

using kox::test::der;
using kox::test::integersOf;
using kox::test::orderMinus;

namespace {

// Compressed encodings of G and 2G, which the derivation test expects for the secret scalars 1 and
// 2; the order constants below bound the valid secret scalars and the signature integers.
char const* const generatorHex = "0279BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798";
char const* const doubleGeneratorHex = "02C6047F9441ED7D6D3045406E95C07CD85C778E4B8CEF3CA7ABAC09B95C709EE5";
char const* const orderHex = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141";
char const* const orderMinusOneHex = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364140";
// The largest S the FullyCanonical cases accept; one more than this is only Canonical.
char const* const halfOrderHex = "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF5D576E7357A4501DDFE92F46681B20A0";

Blob blobOf(std::string const& hex)
{
    // fromHex returns the bytes together with a success flag, so bad hex records a nonfatal
    // failure and the bytes come back anyway.
    auto const [bytes, ok] = fromHex(hex);
    EXPECT_TRUE(ok) << hex;
    return bytes;
}

SecretKey secretOf(std::string const& hex)
{
    auto const key = secretKeyFromHex(hex);
    EXPECT_TRUE(key) << hex;
    // On a parse failure this falls back to the key for scalar 1, so the caller still gets a
    // usable SecretKey and the test goes on after the recorded failure; building a SecretKey
    // straight from wrong-size bytes would end the process, as the death test shows.
    return key ? *key : SecretKey(Slice(blobOf(std::string(63, '0') + "1")));
}

Bits256 sha256Of(std::string const& message)
{
    gorm::Sha256Digester digester;
    // Only the message characters are hashed, with no terminating NUL.
    digester.update(message.data(), message.size());
    return Bits256(digester.finish().data());
}

} // namespace

TEST(PublicKeys, derivedFromOneAndTwoAreTheGeneratorAndItsDouble)
{
    EXPECT_EQ(toHex(derivePublicKey(secretOf(std::string(63, '0') + "1")).slice()), generatorHex);
    EXPECT_EQ(toHex(derivePublicKey(secretOf(std::string(63, '0') + "2")).slice()), doubleGeneratorHex);
    // order - 1 is the scalar -1, so its public key is -G.
    PublicKey const last = derivePublicKey(secretOf(orderMinusOneHex));
    // -G has G's X and the other parity.
    EXPECT_EQ(toHex(last.slice()), "03" + std::string(generatorHex + 2));
}

TEST(PublicKeys, checkingFactoryRefusesBadBytes)
{
    struct Case {
        std::string hex;
        bool valid;
    };
    // Only the 02 and 03 prefixes followed by a 32-byte X on the curve pass; the 04 and 00
    // prefixes, a 32-byte truncation, a 34-byte extension, an off-curve X and an all-F X are all
    // refused.
    Case const cases[] = {
        {generatorHex, true},
        {"03" + std::string(generatorHex + 2), true},
        {"04" + std::string(generatorHex + 2), false},
        {"00" + std::string(generatorHex + 2), false},
        {std::string(generatorHex, 64), false},
        {std::string(generatorHex) + "00", false},
        // X = 5 is no point of the curve.
        {"02" + std::string(62, '0') + "05", false},
        {"02" + std::string(64, 'F'), false},
        {"", false},
    };
    for (auto const& c : cases) {
        auto const key = PublicKey::fromBytes(makeSlice(blobOf(c.hex)));
        EXPECT_EQ(key.has_value(), c.valid) << c.hex;
        if (key) {
            // A key that parses re-encodes to exactly its input bytes, and its size is always 33.
            EXPECT_EQ(toHex(key->slice()), c.hex);
            EXPECT_EQ(key->size(), 33u);
        }
    }
}

TEST(PublicKeys, fromTokens)
{
    Blob const generator = blobOf(generatorHex);
    // The token carries its tag, so the same text must be refused when another tag is asked for,
    // as the NodePublicKey check shows.
    std::string const text = tokenToText(TokenTag::AccountPublicKey, generator.data(), generator.size());
    auto const key = publicKeyFromText(TokenTag::AccountPublicKey, text);
    ASSERT_TRUE(key);
    EXPECT_EQ(toHex(key->slice()), generatorHex);
    EXPECT_FALSE(publicKeyFromText(TokenTag::NodePublicKey, text));

    Blob const offCurve = blobOf("02" + std::string(62, '0') + "05");
    Blob const wrongPrefix = blobOf("05" + std::string(generatorHex + 2));
    Blob const shortKey(generator.begin(), generator.end() - 1);
    // Each bad payload is wrapped in a well-formed token, so its rejection has to come from key
    // validation and not from token decoding.
    for (Blob const& bad : {offCurve, wrongPrefix, shortKey})
        EXPECT_FALSE(publicKeyFromText(TokenTag::AccountPublicKey,
                                       tokenToText(TokenTag::AccountPublicKey, bad.data(), bad.size())));
}

TEST(PublicKeys, streamAsUpperCaseHex)
{
    std::ostringstream out;
    // Streaming writes the compressed key as upper-case hex, here the encoding of 2G.
    out << derivePublicKey(secretOf(std::string(63, '0') + "2"));
    EXPECT_EQ(out.str(), doubleGeneratorHex);
}

TEST(SecretKeys, fromHex)
{
    struct Case {
        std::string text;
        bool valid;
    };
    // Exactly 64 hex digits are needed and either letter case is accepted; padding, a non-hex
    // character or a 0x marker makes the text invalid.
    Case const cases[] = {
        {std::string(63, '0') + "1", true},
        {"1AC877CB6587699295BDE129B45C34F9D8EA4610C346C7BFE05F9023563DB153", true},
        {"1acaaedece405b2a958212629e16f2eb46b153eee94cdd350fdeff52795525b7", true},
        {orderMinusOneHex, true},
        {std::string(63, '1'), false},
        {std::string(65, '1'), false},
        {std::string(64, '1') + " ", false},
        {" " + std::string(63, '1'), false},
        {std::string(63, '1') + "G", false},
        {std::string(62, '1') + "0x", false},
        // Scalars outside 1 .. order - 1 are no keys.
        {std::string(64, '0'), false},
        {orderHex, false},
        {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364142", false},
        {std::string(64, 'F'), false},
        {"", false},
    };
    for (auto const& c : cases) {
        auto const key = secretKeyFromHex(c.text);
        EXPECT_EQ(key.has_value(), c.valid) << c.text;
        if (key) {
            // Hex output is upper case, so the lower-case input only matches after blobOf and
            // toHex have normalized it.
            EXPECT_EQ(secretKeyToHex(*key), toHex(makeSlice(blobOf(c.text))));
        }
    }
}

TEST(SecretKeys, fromTokens)
{
    Blob const key = blobOf("1AC877CB6587699295BDE129B45C34F9D8EA4610C346C7BFE05F9023563DB153");
    auto tokenOf = [](TokenTag tag, Blob const& payload) { return tokenToText(tag, payload.data(), payload.size()); };
    // A Wif payload may carry one byte after the 32-byte scalar, and both 0x01 and 0x7F are
    // accepted, so the byte's value is not checked; the other tags refuse 33 bytes.
    Blob withFlag = key;
    withFlag.push_back(0x01);
    Blob withOtherFlag = key;
    withOtherFlag.push_back(0x7F);
    Blob const zero(32, 0);
    Blob const order = blobOf(orderHex);
    Blob const shortKey(key.begin(), key.end() - 1);

    struct Case {
        TokenTag tokenTag;
        Blob payload;
        TokenTag askedTag;
        bool valid;
    };
    // The requested tag must equal the token's tag, and every accepted case yields the same 32 key
    // bytes.
    Case const cases[] = {
        {TokenTag::AccountSecretKey, key, TokenTag::AccountSecretKey, true},
        {TokenTag::NodeSecretKey, key, TokenTag::NodeSecretKey, true},
        {TokenTag::Wif, key, TokenTag::Wif, true},
        {TokenTag::Wif, withFlag, TokenTag::Wif, true},
        {TokenTag::Wif, withOtherFlag, TokenTag::Wif, true},
        {TokenTag::Wif, withFlag, TokenTag::AccountSecretKey, false},
        {TokenTag::AccountSecretKey, withFlag, TokenTag::AccountSecretKey, false},
        {TokenTag::AccountSecretKey, key, TokenTag::NodeSecretKey, false},
        {TokenTag::AccountSecretKey, shortKey, TokenTag::AccountSecretKey, false},
        {TokenTag::Wif, shortKey, TokenTag::Wif, false},
        {TokenTag::AccountSecretKey, zero, TokenTag::AccountSecretKey, false},
        {TokenTag::Wif, order, TokenTag::Wif, false},
    };
    for (auto const& c : cases) {
        auto const secret = secretKeyFromText(c.askedTag, tokenOf(c.tokenTag, c.payload));
        EXPECT_EQ(secret.has_value(), c.valid) << toHex(makeSlice(c.payload));
        if (secret) {
            EXPECT_EQ(toHex(secret->slice()), toHex(makeSlice(key)));
        }
    }
    // Text that is not a token at all is refused with an empty result.
    EXPECT_FALSE(secretKeyFromText(TokenTag::Wif, "not a token"));
}

TEST(SecretKeys, fromBytes)
{
    // Byte parsing applies the same 32-byte size and 1 .. order - 1 range as hex parsing, but
    // reports failure instead of ending the process.
    EXPECT_TRUE(secretKeyFromBytes(makeSlice(blobOf(orderMinusOneHex))));
    EXPECT_FALSE(secretKeyFromBytes(makeSlice(blobOf(orderHex))));
    EXPECT_FALSE(secretKeyFromBytes(makeSlice(Blob(32, 0))));
    EXPECT_FALSE(secretKeyFromBytes(makeSlice(Blob(31, 1))));
    EXPECT_FALSE(secretKeyFromBytes(makeSlice(Blob(33, 1))));
}

TEST(SecretKeys, randomKeysAreValidAndDistinct)
{
    std::vector<std::string> seen;
    // The nine secrets are eight pairs plus one single key; each public half must equal the key
    // derived from its secret half.
    for (int i = 0; i < 8; ++i) {
        KeyPair const pair = makeRandomKeyPair();
        EXPECT_EQ(pair.first, derivePublicKey(pair.second));
        EXPECT_TRUE(secretKeyFromBytes(pair.second.slice()));
        seen.push_back(secretKeyToHex(pair.second));
    }
    SecretKey const single = makeRandomSecretKey();
    seen.push_back(secretKeyToHex(single));
    std::sort(seen.begin(), seen.end());
    // After sorting, std::unique returns end only when no two secrets are equal.
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(SecretKeys, copiesCompareEqual)
{
    SecretKey const a = secretOf(std::string(63, '0') + "7");
    SecretKey b = secretOf(std::string(63, '0') + "8");
    EXPECT_NE(a, b);
    // Copy assignment, and then copy construction, must carry the scalar over unchanged.
    b = a;
    EXPECT_EQ(a, b);
    SecretKey const c(b);
    EXPECT_EQ(secretKeyToHex(c), std::string(63, '0') + "7");
}

TEST(SecretKeysDeathTest, wrongSizeOrScalarEndsTheProcess)
{
    // A 31-byte blob already fails in the constructor, while the zero blob constructs and only
    // public key derivation fails.
    EXPECT_DEATH(SecretKey(makeSlice(Blob(31, 1))), "SecretKey::SecretKey: invalid size");
    EXPECT_DEATH(derivePublicKey(SecretKey(makeSlice(Blob(32, 0)))),
                 "derivePublicKey: secp256k1_ec_pubkey_create failed");
}

TEST(Signatures, publishedDeterministicVectors)
{
    struct Case {
        char const* secret;
        char const* message;
        char const* r;
        char const* s;
    };
    Case const cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000001", "Satoshi Nakamoto",
         "934B1EA10A4B3C1757E2B0C017D0B6143CE3C9A7E6A4A49860D7A6AB210EE3D8",
         "2442CE9D2B916064108014783E923EC36B49743E2FFA1C4496F01A512AAFD9E5"},
        {"0000000000000000000000000000000000000000000000000000000000000001",
         "All those moments will be lost in time, like tears in rain. Time to die...",
         "8600DBD41E348FE5C9465AB92D23E3DB8B98B873BEECD930736488696438CB6B",
         "547FE64427496DB33BF66019DACBF0039C04199ABB0122918601DB38A72CFC21"},
        {orderMinusOneHex, "Satoshi Nakamoto", "FD567D121DB66E382991534ADA77A6BD3106F0A1098C231E47993447CD6AF2D0",
         "6B39CD0EB1BC8603E159EF5C20A5C8AD685A45B06CE9BEBED3F153D10D93BED5"},
        {"F8B8AF8CE3C7CCA5E300D33939540C10D45CE001B8F252BFBC57BA0342904181", "Alan Turing",
         "7063AE83E7F62BBB171798131B4A0564B956930092B33B07B395615D9EC7E15C",
         "58DFCC1E00A35E1572F366FFE34BA0FC47DB1E7189759B9FB233C5B05AB388EA"},
        {"E91671C46231F833A6406CCBEA0E3E392C76C167BAC1CB013F6F1013980455C2",
         "There is a computer disease that anybody who works with computers knows about. It's a very serious "
         "disease and it interferes completely with the work. The trouble with computers is that you 'play' with "
         "them!",
         "B552EDD27580141F3B2A5463048CB7CD3E047B97C9F98076C32DBDF85A68718B",
         "279FA72DD19BFAE05577E06C7C0C1900C371FCD5893F7E1D56A37D30174671F6"},
    };
    // Signing is deterministic, so each secret and digest must reproduce the fixed R and S.
    for (auto const& c : cases) {
        SecretKey const secret = secretOf(c.secret);
        PublicKey const key = derivePublicKey(secret);
        Bits256 const digest = sha256Of(c.message);
        ByteBuffer const signature = signHash(key, secret, digest);
        auto const [r, s] = integersOf(signature);
        // A DER integer whose top bit is set gets a leading zero, making 33 bytes; for example, an
        // R that begins 0x93 becomes 00 93 …, and strip removes that byte to compare against the
        // 32-byte table.
        auto strip = [](Blob value) {
            if (value.size() == 33)
                value.erase(value.begin());
            return toHex(makeSlice(value));
        };
        EXPECT_EQ(strip(r), c.r) << c.message;
        EXPECT_EQ(strip(s), c.s) << c.message;
        // signHash yields the low-S form, so its output is FullyCanonical and passes the check
        // that demands it.
        EXPECT_EQ(signatureForm(signature), SignatureForm::FullyCanonical);
        EXPECT_TRUE(checkDigestSignature(key, digest, signature, true)) << c.message;
    }
}

TEST(Signatures, signAndCheckMessages)
{
    SecretKey const secret = secretOf("1AC877CB6587699295BDE129B45C34F9D8EA4610C346C7BFE05F9023563DB153");
    PublicKey const key = derivePublicKey(secret);
    std::string const message = "a payment of 10 drops";
    Slice const bytes(message.data(), message.size());

    ByteBuffer const signature = sign(key, secret, bytes);
    // Signing the same bytes twice gives identical output, and sign equals signHash over
    // truncatedSha512 of the message.
    EXPECT_EQ(sign(key, secret, bytes), signature);
    EXPECT_EQ(signHash(key, secret, truncatedSha512(bytes)), signature);
    EXPECT_EQ(signatureForm(signature), SignatureForm::FullyCanonical);
    // The last argument demands the fully canonical form; a low-S signature passes both with and
    // without it.
    EXPECT_TRUE(checkSignature(key, bytes, signature, true));
    EXPECT_TRUE(checkSignature(key, bytes, signature, false));

    std::string const other = "a payment of 11 drops";
    // A one-character change in the message, or a key derived from scalar 3, must make the check
    // fail.
    EXPECT_FALSE(checkSignature(key, Slice(other.data(), other.size()), signature, false));
    EXPECT_FALSE(checkSignature(derivePublicKey(secretOf(std::string(63, '0') + "3")), bytes, signature, false));
    EXPECT_NE(sign(key, secret, Slice(other.data(), other.size())), signature);
}

TEST(Signatures, highSTwinIsRefusedWhereFullyCanonicalIsRequired)
{
    for (char const* message : {"one", "two", "three", "four"}) {
        SecretKey const secret = secretOf(halfOrderHex);
        PublicKey const key = derivePublicKey(secret);
        Bits256 const digest = sha256Of(message);
        ByteBuffer const low = signHash(key, secret, digest);
        auto const [r, s] = integersOf(low);
        // order - S gives the other valid S for the same R; since signHash returns the low one,
        // this twin is high-S and is accepted only when full canonicality is not required.
        Blob const high = der(r, orderMinus(s));

        EXPECT_EQ(signatureForm(high), SignatureForm::Canonical) << message;
        EXPECT_TRUE(checkDigestSignature(key, digest, high, false)) << message;
        EXPECT_FALSE(checkDigestSignature(key, digest, high, true)) << message;
        EXPECT_TRUE(checkDigestSignature(key, digest, low, true)) << message;
    }
}

TEST(Signatures, formOfMalformedSignatures)
{
    Blob const one{0x01};
    // order and order - 1 have their top bit set, so they need a 00 pad to stay positive DER
    // integers; halfOrder needs none, and thirtyThree is 33 bytes beginning 0x7F, above 2^256.
    Blob const order = blobOf("00" + std::string(orderHex));
    Blob const orderMinusOne = blobOf("00" + std::string(orderMinusOneHex));
    Blob const halfOrder = blobOf(halfOrderHex);
    Blob const thirtyThree = blobOf("7F" + std::string(64, '1'));

    // The smallest well-formed signature; each variant below corrupts exactly one part of it.
    Blob const good = der(one, one);
    Blob trailing = good;
    trailing.push_back(0x00);
    // The extra byte and the larger length byte stay consistent with each other, so only the bytes
    // left after S cause the refusal.
    trailing[1] += 1;
    Blob wrongLength = good;
    // Here only the length byte changes, so it no longer equals size - 2.
    wrongLength[1] += 1;
    Blob wrongHeader = good;
    wrongHeader[0] = 0x31;
    Blob wrongIntegerTag = good;
    wrongIntegerTag[2] = 0x03;
    // Seven bytes whose S integer has zero content bytes.
    Blob const seven{0x30, 0x05, 0x02, 0x01, 0x01, 0x02, 0x00};
    // Integers of 33 and 34 bytes give 2 + (2 + 33) + (2 + 34) = 73 bytes in all.
    Blob seventyThree = der(Blob(33, 0x11), Blob(34, 0x11));
    Blob const rTooLong = der(Blob(34, 0x11), one);

    struct Case {
        char const* name;
        Blob signature;
        std::optional<SignatureForm> form;
    };
    // nullopt marks bytes that are no signature at all, Canonical marks valid DER with a high S,
    // and FullyCanonical additionally needs S at most half the order.
    Case const cases[] = {
        {"smallest", good, SignatureForm::FullyCanonical},
        {"seven bytes", seven, std::nullopt},
        {"seventy-three bytes", seventyThree, std::nullopt},
        {"bytes after S", trailing, std::nullopt},
        {"second byte not size - 2", wrongLength, std::nullopt},
        {"first byte not 0x30", wrongHeader, std::nullopt},
        {"INTEGER tag missing", wrongIntegerTag, std::nullopt},
        {"R zero", der(Blob{0x00}, one), std::nullopt},
        {"S zero", der(one, Blob{0x00}), std::nullopt},
        {"R superfluous zero", der(Blob{0x00, 0x7F}, one), std::nullopt},
        {"R padded correctly", der(Blob{0x00, 0x80}, one), SignatureForm::FullyCanonical},
        {"R negative", der(Blob{0x80}, one), std::nullopt},
        {"S negative", der(one, Blob{0xFF, 0x01}), std::nullopt},
        {"R of 34 bytes", rTooLong, std::nullopt},
        {"R of 33 bytes over 2^256", der(thirtyThree, one), std::nullopt},
        {"R equal to the order", der(order, one), std::nullopt},
        {"S equal to the order", der(one, order), std::nullopt},
        {"R order - 1", der(orderMinusOne, one), SignatureForm::FullyCanonical},
        {"S order - 1", der(one, orderMinusOne), SignatureForm::Canonical},
        {"S half the order", der(one, halfOrder), SignatureForm::FullyCanonical},
        {"S half the order + 1", der(one, blobOf("7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF5D576E7357A4501DDFE92F46681B20A1")),
         SignatureForm::Canonical},
        {"empty", Blob(), std::nullopt},
    };
    PublicKey const key = derivePublicKey(secretOf(std::string(63, '0') + "1"));
    for (auto const& c : cases) {
        EXPECT_EQ(signatureForm(makeSlice(c.signature)), c.form) << c.name;
        if (!c.form) {
            // Every malformed case must be refused by both checkers, even without full
            // canonicality, here with a zero digest and an empty message.
            EXPECT_FALSE(checkDigestSignature(key, Bits256(), makeSlice(c.signature), false)) << c.name;
            EXPECT_FALSE(checkSignature(key, Slice(), makeSlice(c.signature), false)) << c.name;
        }
    }
}

TEST(Signatures, derIntegers)
{
    // Two DER INTEGER elements back to back; each read returns the content bytes and moves rest
    // past the whole element, so 3 bytes remain after the first.
    Blob const bytes{0x02, 0x02, 0x00, 0x80, 0x02, 0x01, 0x05};
    Slice rest = makeSlice(bytes);
    auto const first = readDerInteger(rest);
    ASSERT_TRUE(first);
    EXPECT_EQ(toHex(*first), "0080");
    EXPECT_EQ(rest.size(), 3u);
    auto const second = readDerInteger(rest);
    ASSERT_TRUE(second);
    EXPECT_EQ(toHex(*second), "05");
    EXPECT_TRUE(rest.empty());
    // Reading from an empty slice fails.
    EXPECT_FALSE(readDerInteger(rest));

    // A declared length of 5 with only 2 content bytes fails and leaves the view where it was.
    Blob const overlong{0x02, 0x05, 0x01, 0x02};
    Slice view = makeSlice(overlong);
    EXPECT_FALSE(readDerInteger(view));
    EXPECT_EQ(view.size(), overlong.size());

    // The text is 0x and then the content bytes; a lone 0x80 is shown with a 00 pad, exactly like
    // the already padded 00 80.
    EXPECT_EQ(derIntegerHex(makeSlice(Blob{0x7F, 0x01})), "0x7F01");
    EXPECT_EQ(derIntegerHex(makeSlice(Blob{0x80})), "0x0080");
    EXPECT_EQ(derIntegerHex(makeSlice(Blob{0x00, 0x80})), "0x0080");
}
