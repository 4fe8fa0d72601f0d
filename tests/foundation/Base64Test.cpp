/*
 * Checks base64 encoding and decoding against the RFC 4648 vectors, round trips over many lengths,
 * and the decoder's rule of stopping at padding or at the first character outside the standard
 * alphabet. The buffer forms base64DecodeInto and base64EncodeInto are checked as well, including
 * how many characters the decoder consumed and how many bytes the encoder wrote.
 */
#include "foundation/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::string encoded(std::string const& bytes)
{
    return ondine::base64Encode(bytes.data(), bytes.size());
}

} // namespace

TEST(Base64, rfc4648VectorsBothWays)
{
    std::vector<std::pair<std::string, std::string>> const vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (auto const& [bytes, text] : vectors) {
        EXPECT_EQ(encoded(bytes), text);
        EXPECT_EQ(ondine::base64Decode(text), bytes) << text;
    }
}

TEST(Base64, everyByteValueAndLengthRoundTrips)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(255 - i));
    // Tests lengths 0, 37 and so on up to 222, since the next, 259, passes 256; these cover every
    // length modulo 3. The expected size rounds up to whole groups of four, so 37 bytes give 52
    // characters.
    for (std::size_t length = 0; length <= bytes.size(); length += 37) {
        std::string const part = bytes.substr(0, length);
        std::string const text = encoded(part);
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(ondine::base64Decode(text), part) << "length " << length;
    }
    // The bits 111110 111111 111110 111111 select the last two alphabet characters, so both + and
    // / are produced.
    EXPECT_EQ(encoded("\xfb\xff\xbf"), "+/+/");
}

TEST(Base64, decodingStopsAtPaddingOrTheFirstCharacterOutsideTheAlphabet)
{
    struct Case {
        std::string text;
        std::string bytes;
        std::size_t consumed;
    };
    // An embedded NUL stops decoding like any other byte outside the alphabet, so Zm gives f. A
    // lone trailing character is consumed but yields no byte.
    std::vector<Case> const cases = {
        {"Zm9vYg==Zm9v", "foob", 6},
        {"Zm9v YmFy", "foo", 4},
        {"Zm9v\nYmFy", "foo", 4},
        {"Zm9vYmFy!", "foobar", 8},
        {"Zm9vY", "foo", 5},
        {"Zm9vYg", "foob", 6},
        {"Zm9vYmE", "fooba", 7},
        {"Z", "", 1},
        {"=Zm9v", "", 0},
        {"-_", "", 0},
        {std::string("Zm\0vYmFy", 8), "f", 2},
        {"", "", 0},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(ondine::base64Decode(c.text), c.bytes) << c.text;
        // Each full group of four gives three bytes, and a trailing two or three characters give
        // at most two more, so this size fits every case; for Zm9vYmE, which has 7 characters, it
        // is 5.
        std::string buffer(c.text.size() / 4 * 3 + 2, '?');
        auto const [written, consumed] = ondine::detail::base64DecodeInto(buffer.data(), c.text.data(), c.text.size());
        EXPECT_EQ(buffer.substr(0, written), c.bytes) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
}

TEST(Base64, bufferEncodingWritesExactlyTheEncodedLength)
{
    std::string buffer(12, '?');
    EXPECT_EQ(ondine::detail::base64EncodeInto(buffer.data(), "fooba", 5), 8u);
    EXPECT_EQ(buffer, "Zm9vYmE=????");
}
