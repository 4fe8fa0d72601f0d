/*
 * Tests the secp256k1 key derivation helpers built on OpenSSL: the curve order and generator
 * multiples, reading and writing compressed points, and the derivation of root and child keys from
 * a seed. publicOf is the reference: it turns a secret scalar into its compressed public key by
 * generator multiplication, so each derived secret can be checked against the matching public
 * derivation. seedOf builds seeds deterministically, so every run sees the same keys.
 */
#include "foundation/CurveDerivation.h"

#include "foundation/Hex.h"

#include <gtest/gtest.h>
#include <openssl/obj_mac.h>

#include <cstring>
#include <stdexcept>
#include <string>

using namespace ondine;

namespace {

// The compressed encodings of the secp256k1 generator and of its double.
char const* const generatorHex = "0279BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798";
char const* const doubleGeneratorHex = "02C6047F9441ED7D6D3045406E95C07CD85C778E4B8CEF3CA7ABAC09B95C709EE5";

struct TestSeed {
    SeedBytes bytes;
};

TestSeed seedOf(std::uint32_t n)
{
    // The seed starts as all zeros. n goes big-endian into bytes 12 to 15 and byte 0 is fixed, so
    // 1000, which is 0x3E8, puts 0x03 at byte 14 and 0xE8 at byte 15.
    TestSeed seed{};
    for (int i = 0; i < 4; ++i)
        seed.bytes[12 + i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
    seed.bytes[0] = 0x5A;
    return seed;
}

std::string publicOf(Bits256 const& secret)
{
    number_context context;
    big_number const scalar(secret.data(), secret.size());
    return toHex(serializeCompressed(multiplyGenerator(curveParams().group, scalar, context)));
}

Bits256 scalarOf(std::uint8_t last)
{
    Bits256 bits;
    // Bits256 is big-endian and starts at zero, so setting byte 31 gives a scalar equal to last.
    bits[31] = last;
    return bits;
}

} // namespace

TEST(CurveDerivation, curveOrderAndGeneratorMultiples)
{
    std::uint8_t order[32];
    // BN_bn2binpad left-pads to 32 bytes and returns that length; the hex is the well-known
    // secp256k1 group order.
    ASSERT_EQ(BN_bn2binpad(curveParams().order.get(), order, sizeof order), 32);
    EXPECT_EQ(toHex(Slice(order, sizeof order)), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141");
    EXPECT_EQ(publicOf(scalarOf(1)), generatorHex);
    EXPECT_EQ(publicOf(scalarOf(2)), doubleGeneratorHex);

    number_context context;
    curve_point sum = multiplyGenerator(curveParams().group, big_number(scalarOf(1).data(), 32), context);
    // addPoint adds the first point into the second, so sum goes from G to G plus G, which must
    // equal 2G.
    addPoint(curveParams().group, multiplyGenerator(curveParams().group, big_number(scalarOf(1).data(), 32), context),
             sum, context);
    EXPECT_EQ(toHex(serializeCompressed(sum)), doubleGeneratorHex);
}

TEST(CurveDerivation, pointFromNumberReadsACompressedEncoding)
{
    auto const [bytes, ok] = fromHex(doubleGeneratorHex);
    ASSERT_TRUE(ok);
    number_context context;
    // The 33-byte compressed encoding is passed as one big number and must read back to the same
    // point.
    curve_point const point = pointFromNumber(curveParams().group, big_number(bytes.data(), bytes.size()), context);
    EXPECT_EQ(toHex(serializeCompressed(point)), doubleGeneratorHex);

    // 0x02 followed by an X that is no point of the curve.
    Blob notOnCurve(33, 0);
    notOnCurve[0] = 0x02;
    notOnCurve[32] = 0x05;
    EXPECT_THROW(pointFromNumber(curveParams().group, big_number(notOnCurve.data(), notOnCurve.size()), context),
                 std::runtime_error);
}

TEST(CurveDerivation, pointAtInfinityIsNotSerialized)
{
    curve_point infinity(curveParams().group);
    ASSERT_EQ(EC_POINT_set_to_infinity(curveParams().group, infinity.get()), 1);
    std::uint8_t out[compressedPointSize];
    // The point at infinity has no 33-byte compressed form, so serialising it throws instead of
    // writing to out.
    EXPECT_THROW(serializeCompressed(infinity, out), std::runtime_error);
}

TEST(CurveDerivation, rootSecretMatchesRootGenerator)
{
    for (std::uint32_t n : {0u, 1u, 2u, 1000u}) {
        TestSeed const seed = seedOf(n);
        Blob const generator = rootPublicGenerator(seed.bytes);
        ASSERT_EQ(generator.size(), 33u);
        // A leading 0x02 or 0x03 is the compressed prefix, which records the parity of Y.
        EXPECT_TRUE(generator[0] == 0x02 || generator[0] == 0x03);
        EXPECT_EQ(publicOf(rootSecretKey(seed.bytes)), toHex(generator)) << n;
    }
}

TEST(CurveDerivation, childSecretsMatchChildPublicKeys)
{
    TestSeed const seed = seedOf(7);
    Blob const generator = rootPublicGenerator(seed.bytes);
    // The ordinals set the lowest and the highest byte, up to the largest 32-bit value.
    for (std::uint32_t ordinal : {0u, 1u, 2u, 3u, 255u, 0x01000000u, 0xFFFFFFFFu}) {
        Bits256 const secret = childSecretKey(generator, seed.bytes, ordinal);
        EXPECT_EQ(publicOf(secret), toHex(childPublicKey(generator, ordinal))) << ordinal;
    }
}

TEST(CurveDerivation, derivationIsDeterministicAndOrdinalsDiffer)
{
    TestSeed const seed = seedOf(42);
    Blob const generator = rootPublicGenerator(seed.bytes);
    EXPECT_EQ(generator, rootPublicGenerator(seed.bytes));
    EXPECT_EQ(rootSecretKey(seed.bytes), rootSecretKey(seed.bytes));
    EXPECT_EQ(childSecretKey(generator, seed.bytes, 0), childSecretKey(generator, seed.bytes, 0));
    EXPECT_NE(childSecretKey(generator, seed.bytes, 0), childSecretKey(generator, seed.bytes, 1));
    EXPECT_NE(childPublicKey(generator, 0), childPublicKey(generator, 1));
    EXPECT_NE(rootSecretKey(seed.bytes), childSecretKey(generator, seed.bytes, 0));
    EXPECT_NE(rootSecretKey(seed.bytes), rootSecretKey(seedOf(43).bytes));
}

TEST(CurveDerivation, scalarWithLeadingZeroBytesKeepsThem)
{
    // About one seed in 256 has a root scalar whose first byte is zero; a scalar written
    // left-aligned would no longer match its public key.
    for (std::uint32_t n = 0; n < 5000; ++n) {
        TestSeed const seed = seedOf(n);
        Bits256 const secret = rootSecretKey(seed.bytes);
        // Seeds are deterministic, so the same seed is found on every run; the first of the 5000
        // with a zero top byte is checked, and then the test ends.
        if (secret[0] != 0)
            continue;
        EXPECT_EQ(publicOf(secret), toHex(rootPublicGenerator(seed.bytes)));
        return;
    }
    FAIL() << "no seed with a leading zero byte found";
}

TEST(CurveDerivation, rootGeneratorOfTheWrongSizeIsRefused)
{
    TestSeed const seed = seedOf(1);
    Blob generator = rootPublicGenerator(seed.bytes);
    Blob const shorter(generator.begin(), generator.end() - 1);
    Blob longer = generator;
    longer.push_back(0);
    // One byte short, one byte long and empty: the 33-byte size is enforced by the scalar step and
    // by both public entry points.
    for (Blob const& bad : {shorter, longer, Blob()}) {
        EXPECT_THROW(detail::deriveChildScalar(bad, 0, curveParams().order), std::runtime_error);
        EXPECT_THROW(childSecretKey(bad, seed.bytes, 0), std::runtime_error);
        EXPECT_THROW(childPublicKey(bad, 0), std::runtime_error);
    }
}

TEST(CurveDerivation, ecKeyCopies)
{
    ec_key const empty;
    ec_key const emptyCopy(empty);
    EXPECT_TRUE(emptyCopy.empty());

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // OpenSSL marks the EC_KEY functions deprecated, so that warning is silenced around their use.
    ec_key full(EC_KEY_new_by_curve_name(NID_secp256k1));
    ASSERT_FALSE(full.empty());
    ec_key copy(full);
    ASSERT_FALSE(copy.empty());
    // Copying makes a separate EC_KEY, and the copy is set to the compressed point form.
    EXPECT_NE(copy.get(), full.get());
    EXPECT_EQ(EC_KEY_get_conv_form(copy.get()), POINT_CONVERSION_COMPRESSED);
#pragma GCC diagnostic pop
    copy.release();
    // After release, the wrapper holds no key.
    EXPECT_TRUE(copy.empty());
}
