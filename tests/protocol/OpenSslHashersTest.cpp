/*
 * Checks the OpenSSL-backed SHA-256, SHA-512 and RIPEMD-160 hashers against the published digests
 * of three standard messages. Each message is fed once in a single update and once a byte at a
 * time, so updating piece by piece must give the same digest as one update.
 */
#include "protocol/OpenSslHashers.h"

#include "foundation/Hex.h"

#include <gtest/gtest.h>

#include <string>

using namespace ondine;

namespace {

// At 56 bytes, padding for the 64-byte blocks of SHA-256 and RIPEMD-160 cannot fit in one block
// and spills into a second.
char const* const twoBlockMessage = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

template <typename Hasher>
std::string digestOf(std::string const& message)
{
    Hasher hasher;
    hasher.update(message.data(), message.size());
    auto const result = hasher.finish();
    // The digest bytes are hex-encoded so they can be compared with the upper-case table.
    return toHex(Slice(result.data(), result.size()));
}

// The same message fed one byte at a time.
template <typename Hasher>
std::string digestByBytes(std::string const& message)
{
    Hasher hasher;
    for (char c : message)
        hasher.update(&c, 1);
    auto const result = hasher.finish();
    return toHex(Slice(result.data(), result.size()));
}

} // namespace

TEST(OpenSslHashers, publishedDigests)
{
    struct Case {
        std::string message;
        char const* sha256;
        char const* sha512;
        char const* ripemd160;
    };
    // For the empty message digestByBytes never calls update, so finish on its own must give the
    // digest of nothing.
    Case const cases[] = {
        {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855",
         "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE47D0D13C5D85F2B0FF8318D2877EEC2F63B931BD47417A81A538327AF927DA3E",
         "9C1185A5C5E9FC54612808977EE8F548B2258D31"},
        {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
         "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F",
         "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC"},
        {twoBlockMessage, "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1",
         "204A8FC6DDA82F0A0CED7BEB8E08A41657C16EF468B228A8279BE331A703C33596FD15C13B1B07F9AA1D3BEA57789CA031AD85C7A71DD70354EC631238CA3445",
         "12A053384A9C0C88E405A06C27DCF49ADA62EB2B"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(digestOf<OpenSslSha256Hasher>(c.message), c.sha256) << c.message;
        EXPECT_EQ(digestOf<OpenSslSha512Hasher>(c.message), c.sha512) << c.message;
        EXPECT_EQ(digestOf<OpenSslRipemd160Hasher>(c.message), c.ripemd160) << c.message;
        EXPECT_EQ(digestByBytes<OpenSslSha256Hasher>(c.message), c.sha256) << c.message;
        EXPECT_EQ(digestByBytes<OpenSslSha512Hasher>(c.message), c.sha512) << c.message;
        EXPECT_EQ(digestByBytes<OpenSslRipemd160Hasher>(c.message), c.ripemd160) << c.message;
    }
}
