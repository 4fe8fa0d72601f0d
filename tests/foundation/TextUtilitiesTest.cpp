#include "foundation/TextUtilities.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

TEST(StripWhitespace, trimsBothEndsAndKeepsInnerSpace)
{
    std::vector<std::pair<std::string, std::string>> const cases = {
        {"  a b  ", "a b"}, {"\t\r\n\v\fx\n", "x"}, {"x", "x"}, {"   ", ""}, {"", ""}, {"a \t b", "a \t b"},
    };
    for (auto const& [text, stripped] : cases)
        EXPECT_EQ(ondine::stripWhitespace(text), stripped) << '"' << text << '"';
}

TEST(ParseUint64, acceptsOnlyPlainDecimalsInRange)
{
    std::vector<std::pair<std::string, std::optional<std::uint64_t>>> const cases = {
        {"0", 0},
        {"+0", 0},
        {"42", 42},
        {"0042", 42},
        {"18446744073709551615", UINT64_C(18446744073709551615)},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x1", std::nullopt},
    };
    for (auto const& [text, value] : cases)
        EXPECT_EQ(ondine::parseUint64(text), value) << '"' << text << '"';
}
