/*
 * Checks the hex helpers. toHex writes upper-case pairs, and 16 digits for a 64-bit integer;
 * sqlHexLiteral wraps them as X'..'. hexDigitValue maps each character, and parseHex64 reads at
 * most 16 digits and otherwise throws through the logging path. fromHex decodes, taking an odd
 * leading digit alone.
 */
#include "foundation/Hex.h"
#include "tests/support/CapturingSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

TEST(ToHex, writesUpperCaseDigitPairs)
{
    ondine::Blob const bytes = {0x00, 0xAB, 0x7F};
    EXPECT_EQ(ondine::toHex(bytes), "00AB7F");
    EXPECT_EQ(ondine::toHex(ondine::Slice(bytes)), "00AB7F");
    EXPECT_EQ(ondine::toHex(ondine::Blob{}), "");

    // A 64-bit integer is always written as 16 digits, zero-padded on the left.
    EXPECT_EQ(ondine::toHex(std::uint64_t{0}), "0000000000000000");
    EXPECT_EQ(ondine::toHex(std::uint64_t{1}), "0000000000000001");
    EXPECT_EQ(ondine::toHex(std::uint64_t{0x0123456789ABCDEF}), "0123456789ABCDEF");
}

TEST(SqlHexLiteral, quotesTheHexAfterAnX)
{
    // Empty input still gives a well-formed literal.
    EXPECT_EQ(ondine::sqlHexLiteral({}), "X''");
    EXPECT_EQ(ondine::sqlHexLiteral({0x01, 0xFF}), "X'01FF'");
}

TEST(HexDigitValue, acceptsDigitsOfEitherCaseOnly)
{
    // Covers all 256 char values, negative chars included through the cast; anything other than
    // 0-9, a-f or A-F must give -1.
    for (int c = 0; c < 256; ++c) {
        int expected = -1;
        if (c >= '0' && c <= '9')
            expected = c - '0';
        else if (c >= 'a' && c <= 'f')
            expected = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            expected = c - 'A' + 10;
        EXPECT_EQ(ondine::hexDigitValue(static_cast<char>(c)), expected) << "character " << c;
    }
}

TEST(ParseHex64, readsUpToSixteenDigits)
{
    struct Case {
        std::string text;
        std::uint64_t value;
    };
    std::vector<Case> const cases = {
        {"", 0},
        {"0", 0},
        {"ff", 255},
        {"DeadBeef", 0xDEADBEEF},
        {"ffffffffffffffff", std::numeric_limits<std::uint64_t>::max()},
        {"0000000000000001", 1},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ondine::parseHex64(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseHex64, rejectsLongOrNonHexTextThroughTheLog)
{
    struct Case {
        std::string text;
        std::string error;
    };
    std::vector<Case> const cases = {
        {std::string(17, '0'), "overlong 64-bit value"},
        {std::string(16, 'g') + "0", "overlong 64-bit value"},
        {"12G4", "invalid hex digit"},
        {"0x10", "invalid hex digit"},
        {" 1", "invalid hex digit"},
        {"-1", "invalid hex digit"},
        {std::string("1\0", 2), "invalid hex digit"},
    };
    for (auto const& c : cases) {
        // A fresh capture for each case, so texts holds only this case's log: exactly one warning,
        // the throwWithLog prefix followed by the same text as what().
        kox::test::ScopedDiagnosticCapture capture(gorm::warning);
        try {
            ondine::parseHex64(c.text);
            ADD_FAILURE() << '"' << c.text << "\" was accepted";
        } catch (std::invalid_argument const& e) {
            EXPECT_EQ(e.what(), c.error) << '"' << c.text << '"';
        }
        EXPECT_EQ(capture.texts(),
                  std::vector<std::string>{"Throwing exception of type std::invalid_argument: " + c.error});
    }
}

TEST(FromHex, decodesPairsWithAnOddLeadingDigitAlone)
{
    struct Case {
        std::string text;
        ondine::Blob bytes;
        bool ok;
    };
    std::vector<Case> const cases = {
        {"abc", {0x0A, 0xBC}, true},
        {"", {}, true},
        {"00ff", {0x00, 0xFF}, true},
        {"F", {0x0F}, true},
        {"0g", {}, false},
        {"g", {}, false},
        {"abc ", {}, false},
        {"0x12", {}, false},
    };
    for (auto const& c : cases) {
        auto const [bytes, ok] = ondine::fromHex(c.text);
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
        EXPECT_EQ(bytes, c.bytes) << '"' << c.text << '"';
    }
}
