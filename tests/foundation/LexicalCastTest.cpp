/*
 * Checks gorm's conversions between decimal text and integers in their throwing, bool-returning
 * and default-value forms. Accepted text is an optional single sign followed by digits, with any
 * number of leading zeros. Spaces, decimal points, exponents and hex prefixes are refused, and
 * unsigned targets refuse a minus sign even before zero. A type's limit converts while the next
 * value up fails; failures of the throwing form raise BadLexicalCast, and the last test converts
 * numbers back to plain decimal text.
 */
#include "foundation/LexicalCast.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs the throwing form and tells what it gave, or nothing when it threw BadLexicalCast.
template <typename Target>
std::optional<Target> converted(std::string const& text)
{
    try {
        return gorm::lexicalConvert<Target>(text);
    } catch (gorm::BadLexicalCast const& e) {
        // Every failure is expected to carry the message bad cast.
        EXPECT_STREQ(e.what(), "bad cast");
        return std::nullopt;
    }
}

// Twenty zeros before 12 give text longer than the largest 64-bit value's twenty digits, so a
// converter that judged range by length would refuse it.
std::string const twentyZeros(20, '0');

} // namespace

TEST(LexicalConvert, unsignedTargetsStopExactlyAtTheirLimit)
{
    struct Case {
        std::string text;
        std::optional<std::uint64_t> u8, u16, u32, u64;
    };
    auto const none = std::nullopt;
    // Columns give the expected result for 8, 16, 32 and 64 bits; each limit appears beside the
    // next value up, so 255 fits eight bits but 256 needs sixteen.
    std::vector<Case> const cases = {
        {"0", 0, 0, 0, 0},
        {"255", 255, 255, 255, 255},
        {"+255", 255, 255, 255, 255},
        {"256", none, 256, 256, 256},
        {"65535", none, 65535, 65535, 65535},
        {"65536", none, none, 65536, 65536},
        {"4294967295", none, none, 4294967295u, 4294967295u},
        {"4294967296", none, none, none, 4294967296u},
        {"18446744073709551615", none, none, none, std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", none, none, none, none},
        {"99999999999999999999", none, none, none, none},
        {twentyZeros + "12", 12, 12, 12, 12},
        {"007", 7, 7, 7, 7},
        {"-0", none, none, none, none},
        {"-1", none, none, none, none},
        {"", none, none, none, none},
        {"+", none, none, none, none},
        {"++1", none, none, none, none},
        {" 1", none, none, none, none},
        {"1 ", none, none, none, none},
        {"1.0", none, none, none, none},
        {"0x10", none, none, none, none},
        {"1e3", none, none, none, none},
    };
    for (auto const& c : cases) {
        // Brings every width to one optional type so the columns compare alike and a uint8_t
        // prints as a number in failure messages.
        auto widen = [](auto value) -> std::optional<std::uint64_t> {
            if (!value)
                return std::nullopt;
            return static_cast<std::uint64_t>(*value);
        };
        EXPECT_EQ(widen(converted<std::uint8_t>(c.text)), c.u8) << '"' << c.text << "\" to 8 bits";
        EXPECT_EQ(widen(converted<std::uint16_t>(c.text)), c.u16) << '"' << c.text << "\" to 16 bits";
        EXPECT_EQ(widen(converted<std::uint32_t>(c.text)), c.u32) << '"' << c.text << "\" to 32 bits";
        EXPECT_EQ(converted<std::uint64_t>(c.text), c.u64) << '"' << c.text << "\" to 64 bits";

        std::uint32_t u32 = 0;
        // The bool-returning form must succeed exactly when the throwing form would; the stored
        // value is compared only on success.
        EXPECT_EQ(gorm::tryLexicalConvert(u32, c.text), c.u32.has_value()) << '"' << c.text << '"';
        std::uint64_t u64 = 0;
        EXPECT_EQ(gorm::tryLexicalConvert(u64, c.text), c.u64.has_value()) << '"' << c.text << '"';
        if (c.u64) {
            EXPECT_EQ(u64, *c.u64);
        }
        unsigned fromCText = 0;
        // The C-string overload is expected to follow the 32-bit column for unsigned.
        EXPECT_EQ(gorm::tryLexicalConvert(fromCText, c.text.c_str()), c.u32.has_value()) << '"' << c.text << '"';
        if (c.u32) {
            EXPECT_EQ(u32, *c.u32);
            EXPECT_EQ(fromCText, *c.u32);
        }
        // The default-value form is expected to follow the 16-bit column: 65535 converts, while
        // 65536 and every refused text give back 4321.
        EXPECT_EQ(gorm::lexicalConvertOr(c.text, 4321), c.u16 ? *c.u16 : 4321u) << '"' << c.text << '"';
    }
}

TEST(LexicalConvert, signed32AcceptsBothLimitsAndNothingBeyond)
{
    struct Case {
        std::string text;
        std::optional<std::int32_t> value;
    };
    // Signed text accepts either sign once; -0 is 0 here, and both int32 limits convert while one
    // past either fails.
    std::vector<Case> const cases = {
        {"2147483647", 2147483647},
        {"+2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"-2147483649", std::nullopt},
        {"-21474836480", std::nullopt},
        {"-0", 0},
        {"-" + twentyZeros + "12", -12},
        {twentyZeros + "12", 12},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"-+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(converted<std::int32_t>(c.text), c.value) << '"' << c.text << '"';
        std::int32_t value = 0;
        EXPECT_EQ(gorm::tryLexicalConvert(value, c.text), c.value.has_value()) << '"' << c.text << '"';
        if (c.value) {
            EXPECT_EQ(value, *c.value);
        }

        std::optional<std::int32_t> fromCText;
        try {
            // Given C text with no target type, the result is stored in an optional int32_t and
            // must match the same column.
            fromCText = gorm::lexicalConvert(c.text.c_str());
        } catch (gorm::BadLexicalCast const&) {
        }
        EXPECT_EQ(fromCText, c.value) << '"' << c.text << "\" as C text";
    }
}

TEST(LexicalConvert, numbersToPlainDecimalText)
{
    struct Case {
        std::int32_t value;
        std::string text;
    };
    std::vector<Case> const cases = {
        {0, "0"},
        {7, "7"},
        {-7, "-7"},
        {1000, "1000"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (auto const& c : cases) {
        // Preset text checks that the result replaces what the string held rather than being
        // appended to it.
        std::string text = "stale";
        EXPECT_TRUE(gorm::tryLexicalConvert(text, c.value));
        EXPECT_EQ(text, c.text);
    }
    // uint8_t values come out as numbers, not characters, so 255 gives the text 255.
    EXPECT_EQ(gorm::lexicalConvert(std::uint8_t{0}), "0");
    EXPECT_EQ(gorm::lexicalConvert(std::uint8_t{255}), "255");
    EXPECT_EQ(gorm::lexicalConvert(std::uint16_t{65535}), "65535");
    EXPECT_EQ(gorm::lexicalConvert(std::uint16_t{10}), "10");
}
