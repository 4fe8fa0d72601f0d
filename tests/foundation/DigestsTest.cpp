/*
 * Checks the hash digesters against published test vectors and against OpenSSL and xxHash run on
 * the same inputs. The inputs cover padding boundaries, piecewise and empty updates, and totals
 * past 512 MiB. Small helpers build deterministic byte patterns, run a digester over whole or
 * chunked input, and return lowercase hex so results compare as strings with the reference
 * libraries. Other tests call the raw block functions directly: they check block counts,
 * little-endian word loading, and that any accelerated compression matches the portable one. The
 * last tests pin the bytes feedHash writes, truncated SHA-512 keying, Hash160 chaining and the
 * xxHash-based ByteHash.
 */
#include "foundation/Digests.h"
#include "foundation/Hex.h"
#include "tests/support/MachineSkip.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <xxhash.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// toHex writes upper-case digits, while the published vectors and the OpenSSL results here are
// compared in lower case, so every digest is lowered first. This works for any byte range with
// begin and end, such as the digest results or a std::vector.
template <typename Bytes>
std::string lowerHex(Bytes const& bytes)
{
    std::string text = ondine::toHex(bytes.begin(), bytes.end());
    // The lambda takes unsigned char because std::tolower on a negative char value is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Deterministic input where each byte depends on its position, taken modulo 256: position 0 gives
// 7, 1 gives 138 and 2 gives 13 (269 - 256). The multiplier is odd, so every 256 consecutive
// positions hold all 256 byte values.
std::vector<std::uint8_t> patternBytes(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return bytes;
}

// Feeds the whole string in one update and returns the digest as lowercase hex.
template <typename Digester>
std::string digestOf(std::string const& text)
{
    Digester digester;
    digester.update(text.data(), text.size());
    return lowerHex(digester.finish());
}

// Same as the string overload, for raw bytes such as patternBytes output or a decoded key.
template <typename Digester>
std::string digestOf(std::vector<std::uint8_t> const& bytes)
{
    Digester digester;
    digester.update(bytes.data(), bytes.size());
    return lowerHex(digester.finish());
}

// The same bytes fed in pieces of the given size, the last one shorter.
template <typename Digester>
std::string digestInPieces(std::vector<std::uint8_t> const& bytes, std::size_t piece)
{
    Digester digester;
    // piece must be nonzero or the loop never advances. When piece exceeds the size, one update
    // takes everything, and empty input makes no update at all, so finish alone must give the
    // empty-message digest. For example, 300 bytes in pieces of 129 are fed as 129, 129 and 42.
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        digester.update(bytes.data() + at, std::min(piece, bytes.size() - at));
    return lowerHex(digester.finish());
}

// Reference digest computed by OpenSSL in one call. The buffer starts at the largest size any
// OpenSSL digest can have and is cut to the length EVP_Digest reports: 32, 64 or 20 bytes for the
// three algorithms here. A failed call is recorded as a test failure, but the function still
// returns whatever hex the buffer holds.
std::string openSslDigest(EVP_MD const* md, std::vector<std::uint8_t> const& bytes)
{
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), out.data(), &size, md, nullptr), 1);
    out.resize(size);
    return lowerHex(out);
}

// One published test vector: the message and its expected digest in lowercase hex.
struct Vector {
    std::string message;
    std::string digest;
};

// 56 bytes, 448 bits. With 64-byte blocks, the padding byte and the 8-byte length no longer fit
// after it (56 + 1 + 8 = 65), so padding spills into a second block.
std::string const abc448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes, 896 bits: the same spill for SHA-512's 128-byte blocks and 16-byte length (112 + 1 +
// 16 = 129).
std::string const abc896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
// One million 'a' bytes, a long many-block input.
std::string const millionA(1000000, 'a');

} // namespace

TEST(Sha256Digester, publishedVectors)
{
    std::vector<Vector> const cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {abc448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {abc896, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {millionA, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The failure message gives the message size rather than the message, since the million-byte
    // case is too long to print.
    for (auto const& c : cases)
        EXPECT_EQ(digestOf<gorm::Sha256Digester>(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(Sha512Digester, publishedVectors)
{
    // Each 128-digit digest is split into two adjacent literals, which the compiler joins into one
    // string.
    std::vector<Vector> const cases = {
        {"", "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
             "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {"abc", "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {abc448, "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c335"
                 "96fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
        {abc896, "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
                 "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
        {millionA, "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
                   "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(digestOf<gorm::Sha512Digester>(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(Ripemd160Digester, publishedVectors)
{
    // Besides the shared messages, these cover one byte, short text, the alphabet, an alphanumeric
    // run and eight repetitions of 1234567890.
    std::vector<Vector> const cases = {
        {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
        {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        {abc448, "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "b0e20b6e3116640286ed3a87a5713079b21f5189"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
        {millionA, "52783243c1697bdbe16d37f97f68f08325dc1528"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(digestOf<gorm::Ripemd160Digester>(c.message), c.digest) << c.message.size() << " bytes";
}

// Every length around the one- and two-block padding boundaries, whole, byte by byte and in
// odd pieces, against OpenSSL.
TEST(Digesters, matchOpenSslAcrossPaddingBoundariesWholeAndInPieces)
{
    // Pairs each digester with its OpenSSL counterpart. whole and pieces point at instances of the
    // helper templates, so one loop covers all three algorithms.
    struct Algorithm {
        char const* name;
        EVP_MD const* md;
        std::string (*whole)(std::vector<std::uint8_t> const&);
        std::string (*pieces)(std::vector<std::uint8_t> const&, std::size_t);
    };
    std::vector<Algorithm> const algorithms = {
        {"SHA-256", EVP_sha256(), digestOf<gorm::Sha256Digester>, digestInPieces<gorm::Sha256Digester>},
        {"SHA-512", EVP_sha512(), digestOf<gorm::Sha512Digester>, digestInPieces<gorm::Sha512Digester>},
        {"RIPEMD-160", EVP_ripemd160(), digestOf<gorm::Ripemd160Digester>, digestInPieces<gorm::Ripemd160Digester>},
    };
    // Piece sizes sit at and around 64 and 128, the block sizes in use. 55 is the longest message
    // whose padding still fits one 64-byte block (55 + 1 + 8 = 64), and 1 and 7 split blocks at
    // many offsets.
    std::vector<std::size_t> const pieceSizes = {1, 7, 55, 63, 64, 65, 127, 128, 129};
    for (auto const& algorithm : algorithms) {
        // Stops this test if OpenSSL returns no digest for the algorithm, instead of passing a
        // null digest on.
        ASSERT_NE(algorithm.md, nullptr) << algorithm.name;
        // Lengths 0 through 300 cross every padding limit in range. For 64-byte blocks, 55 to 56
        // goes from one block to two and 119 to 120 from two to three. For 128-byte blocks the
        // limits are 111 to 112 and 239 to 240.
        for (std::size_t size = 0; size <= 300; ++size) {
            auto const bytes = patternBytes(size);
            std::string const expected = openSslDigest(algorithm.md, bytes);
            EXPECT_EQ(algorithm.whole(bytes), expected) << algorithm.name << ", " << size << " bytes";
            // Each length is also fed in every piece size, so update must carry partial blocks
            // correctly across calls.
            for (std::size_t piece : pieceSizes)
                EXPECT_EQ(algorithm.pieces(bytes, piece), expected)
                    << algorithm.name << ", " << size << " bytes in pieces of " << piece;
        }
    }
}

TEST(Digesters, emptyUpdatesChangeNothing)
{
    auto const bytes = patternBytes(100);
    gorm::Sha256Digester digester;
    // A null pointer with zero length must be accepted and leave the state alone.
    digester.update(nullptr, 0);
    digester.update(bytes.data(), 60);
    // A zero-length update in the middle of a block, 60 bytes in.
    digester.update(bytes.data() + 60, 0);
    digester.update(bytes.data() + 60, 40);
    // A default Slice goes through the Slice overload of update and must add no bytes.
    digester.update(ondine::Slice());
    // Only the 100 real bytes may count, so the result must equal OpenSSL's digest of exactly
    // those bytes.
    EXPECT_EQ(lowerHex(digester.finish()), openSslDigest(EVP_sha256(), bytes));
}

namespace {

// Feeds the same 1 MiB block until the input passes 512 MiB, the size at which a 32-bit
// bit count wraps, then an odd tail, and compares with OpenSSL fed the same way.
template <typename Digester>
void expectLargeInputMatchesOpenSsl(EVP_MD const* md)
{
    // 512 MiB is 2^29 bytes, which is 2^32 bits, so 513 MiB plus 77 bytes needs a bit length wider
    // than 32 bits.
    std::size_t const mebibyte = std::size_t{1} << 20;
    auto const block = patternBytes(mebibyte);
    std::size_t const blocks = 513;
    // 77 is a multiple of neither block size, so finish has a partial block to pad after the long
    // run.
    std::size_t const tail = 77;

    Digester ours;
    // The unique_ptr frees the OpenSSL context on every path, including the early return of a
    // failing ASSERT.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> theirs(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    ASSERT_EQ(EVP_DigestInit_ex(theirs.get(), md, nullptr), 1);
    // Both sides get identical updates in the same order, so a mismatch points at length handling
    // rather than at how the input was split.
    for (std::size_t i = 0; i < blocks; ++i) {
        ours.update(block.data(), block.size());
        ASSERT_EQ(EVP_DigestUpdate(theirs.get(), block.data(), block.size()), 1);
    }
    // The tail is the first 77 bytes of the same block.
    ours.update(block.data(), tail);
    ASSERT_EQ(EVP_DigestUpdate(theirs.get(), block.data(), tail), 1);

    std::vector<std::uint8_t> expected(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    ASSERT_EQ(EVP_DigestFinal_ex(theirs.get(), expected.data(), &size), 1);
    expected.resize(size);
    EXPECT_EQ(lowerHex(ours.finish()), lowerHex(expected));
}

} // namespace

TEST(Sha256Digester, inputBeyond512MiBMatchesOpenSsl) { expectLargeInputMatchesOpenSsl<gorm::Sha256Digester>(EVP_sha256()); }

TEST(Sha512Digester, inputBeyond512MiBMatchesOpenSsl) { expectLargeInputMatchesOpenSsl<gorm::Sha512Digester>(EVP_sha512()); }

TEST(Ripemd160Digester, inputBeyond512MiBMatchesOpenSsl)
{
    expectLargeInputMatchesOpenSsl<gorm::Ripemd160Digester>(EVP_ripemd160());
}

namespace {

// Calls a raw block function with counts 0, 3 and three times 1 over the same three blocks. The
// start state is eight words, the chaining state size for SHA-256 and SHA-512. Its values only
// need to be the same for every call.
template <typename Word, std::size_t BlockSize>
void expectBlockFunctionCounts(void (*blocksFunction)(Word*, std::uint8_t const*, std::size_t))
{
    auto const bytes = patternBytes(3 * BlockSize);
    std::vector<Word> const start = {1, 2, 3, 4, 5, 6, 7, 8};

    std::vector<Word> untouched = start;
    // A count of zero must leave the state exactly as it was.
    blocksFunction(untouched.data(), bytes.data(), 0);
    EXPECT_EQ(untouched, start);

    std::vector<Word> together = start;
    // Three blocks in one call must match three single-block calls over the same bytes, which
    // shows the state carries from block to block.
    blocksFunction(together.data(), bytes.data(), 3);
    std::vector<Word> oneByOne = start;
    for (std::size_t i = 0; i < 3; ++i)
        blocksFunction(oneByOne.data(), bytes.data() + BlockSize * i, 1);
    EXPECT_EQ(together, oneByOne);
    // Guards against a function that ignores its input, which would still pass the equality above.
    EXPECT_NE(together, start);
}

} // namespace

TEST(BlockFunctions, zeroCountLeavesStateAndSeveralBlocksEqualOneByOne)
{
    // SHA-256 works on 32-bit words and 64-byte blocks, SHA-512 on 64-bit words and 128-byte
    // blocks.
    expectBlockFunctionCounts<std::uint32_t, 64>(gorm::detail::sha256Blocks);
    expectBlockFunctionCounts<std::uint64_t, 128>(gorm::detail::sha512Blocks);
}

TEST(BlockFunctions, ripemd160LoadBlockReadsLittleEndianWords)
{
    auto const bytes = patternBytes(64);
    // One 64-byte block loads as sixteen 32-bit words.
    std::uint32_t words[16];
    gorm::detail::ripemd160LoadBlock(words, bytes.data());
    // Each word is built least significant byte first from four consecutive bytes; the first and
    // last of the sixteen words are checked.
    EXPECT_EQ(words[0], std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
                            std::uint32_t{bytes[3]} << 24);
    EXPECT_EQ(words[15], std::uint32_t{bytes[60]} | std::uint32_t{bytes[61]} << 8 | std::uint32_t{bytes[62]} << 16 |
                             std::uint32_t{bytes[63]} << 24);
}

TEST(Hash160Digester, isRipemd160OfSha256)
{
    // The account identifier of the well-known genesis account's public key.
    auto const [publicKey, ok] = ondine::fromHex("0330E7FC9D56BB25D6893BA3F317AE5BCF33B3291BD63DB32654A313222F7FD020");
    ASSERT_TRUE(ok);
    // The key must decode to exactly 33 bytes before its digest is checked.
    ASSERT_EQ(publicKey.size(), 33u);
    EXPECT_EQ(digestOf<gorm::Hash160Digester>(publicKey), "b5f762798a53d543a014caf8b297cff8f2f937e8");

    // For each length, the expected value is built by hand: SHA-256 of the bytes, then RIPEMD-160
    // of that 32-byte result. Hash160 gets the same input in 5-byte pieces, so its streaming is
    // checked too, and length 0 feeds it nothing at all.
    for (std::size_t size : {0u, 1u, 33u, 64u, 65u, 200u}) {
        auto const bytes = patternBytes(size);
        gorm::Sha256Digester sha;
        sha.update(bytes.data(), bytes.size());
        auto const inner = sha.finish();
        gorm::Ripemd160Digester ripemd;
        ripemd.update(inner.data(), inner.size());
        EXPECT_EQ(digestInPieces<gorm::Hash160Digester>(bytes, 5), lowerHex(ripemd.finish())) << size << " bytes";
    }
}

namespace {

// Records what feedHash hands to a digester.
struct RecordingDigester {
    // Every byte passed to update, appended in call order.
    std::vector<std::uint8_t> bytes;
    // update is the only member, so the record holds exactly what feedHash writes to a digester.
    void update(void const* data, std::size_t size)
    {
        auto const* p = static_cast<std::uint8_t const*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
};

// Separate tag types make Account and Currency distinct types that share the same 160-bit layout.
struct AccountTag;
struct CurrencyTag;
using Account = ondine::FixedBits<160, AccountTag>;
using Currency = ondine::FixedBits<160, CurrencyTag>;

// Fills a fixed-size value with consecutive bytes starting at first, wrapping past 0xFF. For
// example, filled<Account>(0x10) holds 0x10 through 0x23 in its 20 bytes.
template <typename Value>
Value filled(std::uint8_t first)
{
    Value value;
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<std::uint8_t>(first + i);
    return value;
}

// Joins byte lists in order to build an expected encoding.
std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> all;
    for (auto const& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The value's bytes in storage order.
template <typename Value>
std::vector<std::uint8_t> bytesOf(Value const& value)
{
    return std::vector<std::uint8_t>(value.begin(), value.end());
}

} // namespace

TEST(FeedHash, writesCanonicalBigEndianFormsInArgumentOrder)
{
    auto const account = filled<Account>(0x10);
    auto const key = filled<ondine::Bits256>(0xA0);

    struct Case {
        std::vector<std::uint8_t> fed;
        std::vector<std::uint8_t> expected;
    };
    // Variadic lambda: it runs feedHash on any mix of values and returns the bytes written.
    auto feed = [](auto const&... values) {
        RecordingDigester digester;
        gorm::feedHash(digester, values...);
        return digester.bytes;
    };
    // Integers are written big-endian at their full width, so uint64 9 becomes seven zero bytes
    // then 9. Fixed-size values are copied as stored, and several arguments follow one another
    // with no separator or length prefix.
    std::vector<Case> const cases = {
        {feed(std::uint16_t{0x0061}), {0x00, 0x61}},
        {feed(std::uint32_t{0x01020304}), {0x01, 0x02, 0x03, 0x04}},
        {feed(std::uint64_t{0x0102030405060708}), {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
        {feed(std::uint16_t{0x4142}, key, std::uint64_t{9}),
         concat({{0x41, 0x42}, bytesOf(key), {0, 0, 0, 0, 0, 0, 0, 9}})},
        {feed(account, filled<Account>(0x50)), concat({bytesOf(account), bytesOf(filled<Account>(0x50))})},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(lowerHex(cases[i].fed), lowerHex(cases[i].expected)) << "case " << i;
}

TEST(TruncatedSha512, isFirstHalfOfSha512OfTheKeyedBytes)
{
    auto const account = filled<Account>(0x01);
    auto const currency = filled<Currency>(0x40);
    auto const issuer = filled<Account>(0x80);
    // The space is a 16-bit integer, so it is keyed as the two bytes 0x00 0x61.
    std::uint16_t const space = 'a';

    // The expected value is the first 32 of SHA-512's 64 bytes over the hand-built keyed bytes.
    auto firstHalf = [](std::vector<std::uint8_t> const& bytes) {
        gorm::Sha512Digester sha;
        sha.update(bytes.data(), bytes.size());
        auto const full = sha.finish();
        return lowerHex(std::vector<std::uint8_t>(full.begin(), full.begin() + 32));
    };
    struct Case {
        ondine::Bits256 digest;
        std::vector<std::uint8_t> keyedBytes;
    };
    std::vector<Case> const cases = {
        {ondine::truncatedSha512(space), {0x00, 0x61}},
        {ondine::truncatedSha512(space, account), concat({{0x00, 0x61}, bytesOf(account)})},
        {ondine::truncatedSha512(space, account, std::uint32_t{0x0A0B0C0D}),
         concat({{0x00, 0x61}, bytesOf(account), {0x0A, 0x0B, 0x0C, 0x0D}})},
        {ondine::truncatedSha512(space, account, currency, issuer),
         concat({{0x00, 0x61}, bytesOf(account), bytesOf(currency), bytesOf(issuer)})},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(lowerHex(cases[i].digest), firstHalf(cases[i].keyedBytes)) << "case " << i;

    // These match the SHA-512 vectors above: the expected strings are the first 64 hex digits of
    // the "abc" and empty-message digests.
    EXPECT_EQ(lowerHex(ondine::truncatedSha512(ondine::Slice("abc", 3))),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a");
    EXPECT_EQ(lowerHex(ondine::truncatedSha512(ondine::Slice())),
              "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce");

    // Updates through a pointer and through a Slice must join into one message, as if fed in one
    // call.
    ondine::TruncatedSha512Digester pieces;
    pieces.update("a", 1);
    pieces.update(ondine::Slice("bc", 2));
    EXPECT_EQ(pieces.finish(), ondine::truncatedSha512(ondine::Slice("abc", 3)));
}

TEST(Xxh64Digester, isXxh64WithSeedOne)
{
    auto const bytes = patternBytes(300);
    // xxHash64 handles input shorter than 32 bytes apart from its 32-byte stripes, so 31, 32 and
    // 33 cross that limit. 0 and 300 cover empty and multi-stripe input, all with seed 1.
    for (std::size_t size : {0u, 1u, 20u, 31u, 32u, 33u, 300u}) {
        gorm::Xxh64Digester whole;
        whole.update(bytes.data(), size);
        EXPECT_EQ(whole.finish(), XXH64(bytes.data(), size, 1)) << size << " bytes";

        gorm::Xxh64Digester pieces;
        // Pieces of 7 split stripes at varying offsets, with a shorter last piece where the length
        // is not a multiple of 7.
        for (std::size_t at = 0; at < size; at += 7)
            pieces.update(bytes.data() + at, std::min<std::size_t>(7, size - at));
        EXPECT_EQ(pieces.finish(), XXH64(bytes.data(), size, 1)) << size << " bytes in pieces";
    }
}

TEST(ByteHash, hashesTheValueBytes)
{
    auto const account = filled<Account>(0x33);
    // 20 and 32 are the byte sizes of a 160-bit and a 256-bit value. The 64-bit xxHash result is
    // cast to size_t for the comparison.
    EXPECT_EQ(gorm::ByteHash{}(account), static_cast<std::size_t>(XXH64(account.data(), 20, 1)));
    auto const key = filled<ondine::Bits256>(0x99);
    EXPECT_EQ(gorm::ByteHash{}(key), static_cast<std::size_t>(XXH64(key.data(), 32, 1)));
    // Values that differ in every byte must hash differently, showing the hash reads the value's
    // contents.
    EXPECT_NE(gorm::ByteHash{}(account), gorm::ByteHash{}(filled<Account>(0x34)));
}

namespace {

// The chaining state after compressing the blocks with one compression function.
template <typename Word>
std::vector<Word> compressed(void (*blocksFunction)(Word*, std::uint8_t const*, std::size_t),
                             std::uint8_t const* blocks, std::size_t count)
{
    // Both compressions in one comparison start from this same state. 32-bit words take the
    // constants as written, and 64-bit words hold them zero-extended.
    std::vector<Word> state = {Word{0x6a09e667}, Word{0xbb67ae85}, Word{0x3c6ef372}, Word{0xa54ff53a},
                               Word{0x510e527f}, Word{0x9b05688c}, Word{0x1f83d9ab}, Word{0x5be0cd19}};
    blocksFunction(state.data(), blocks, count);
    return state;
}

template <typename Word>
void expectAcceleratedAgrees(void (*portable)(Word*, std::uint8_t const*, std::size_t),
                             void (*accelerated)(Word*, std::uint8_t const*, std::size_t), std::size_t blockSize)
{
    // Odd and even counts: compressions that take blocks two at a time treat a last single one
    // apart. Unaligned input, as the digesters pass it.
    auto const bytes = patternBytes(blockSize * 41 + 3);
    // The 3 spare bytes in the buffer leave 41 whole blocks after the offset of 3. Count 0 checks
    // that neither function changes the state.
    for (std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 17u, 40u, 41u})
        EXPECT_EQ(compressed(accelerated, bytes.data() + 3, count), compressed(portable, bytes.data() + 3, count))
            << count << " blocks";
}

} // namespace

// The digest tests above run whichever compression this processor picks; this holds the other
// one to the same results.
TEST(BlockFunctions, acceleratedCompressionsAgreeWithThePortableOnes)
{
    bool any = false;
    // Each accelerated getter yields a block function, or null when this processor has none.
    // SCOPED_TRACE names the algorithm in any failure inside its scope.
    if (auto const sha256 = gorm::detail::sha256BlocksAccelerated()) {
        SCOPED_TRACE("SHA-256");
        expectAcceleratedAgrees<std::uint32_t>(gorm::detail::sha256BlocksPortable, sha256, 64);
        any = true;
    }
    if (auto const sha512 = gorm::detail::sha512BlocksAccelerated()) {
        SCOPED_TRACE("SHA-512");
        expectAcceleratedAgrees<std::uint64_t>(gorm::detail::sha512BlocksPortable, sha512, 128);
        any = true;
    }
    // The test is reported as skipped, not passed, only when neither SHA-256 nor SHA-512 has an
    // accelerated compression.
    if (!any)
        KOX_SKIP_ON_THIS_MACHINE("no accelerated compression on this processor");
}

// Random lengths up to forty blocks, fed in random pieces (empty ones too), against OpenSSL: the
// streaming paths in front of a compression that takes whole blocks in pairs.
TEST(Digesters, matchOpenSslForRandomLengthsFedInRandomPieces)
{
    // A fixed seed makes every run draw the same lengths and pieces, so a failure can be
    // reproduced.
    std::mt19937 random(512);
    // Lengths run from 0 through 5120, forty 128-byte blocks; the extra byte makes 5120 itself
    // reachable through the modulo.
    auto const bytes = patternBytes(40 * 128 + 1);
    for (int trial = 0; trial < 400; ++trial) {
        std::size_t const size = random() % bytes.size();
        std::vector<std::uint8_t> const input(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        gorm::Sha512Digester sha512;
        gorm::Sha256Digester sha256;
        for (std::size_t at = 0; at < size;) {
            // About a third of the pieces are 0 to 7 bytes, empty ones included, and the rest are
            // up to 1099 bytes; each is clipped to what remains. An empty piece leaves at
            // unchanged, and the loop draws again.
            std::size_t const piece = std::min<std::size_t>(size - at, random() % 3 == 0 ? random() % 8 : random() % 1100);
            // Both digesters get the same pieces, which cross 64- and 128-byte block edges at
            // different points.
            sha512.update(input.data() + at, piece);
            sha256.update(input.data() + at, piece);
            at += piece;
        }
        EXPECT_EQ(lowerHex(sha512.finish()), openSslDigest(EVP_sha512(), input)) << size << " bytes";
        EXPECT_EQ(lowerHex(sha256.finish()), openSslDigest(EVP_sha256(), input)) << size << " bytes";
    }
}
