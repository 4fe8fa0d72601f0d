#include "foundation/SemVer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::string>;

struct Parsed {
    char const* text;
    std::int32_t major, minor, patch;
    Ids preRelease;
    Ids build;
};

} // namespace

TEST(SemVer, acceptedTextsParseAndPrintBack)
{
    std::vector<Parsed> const cases = {
        {"1.2.0-b9", 1, 2, 0, {"b9"}, {}},
        {"0.0.0", 0, 0, 0, {}, {}},
        {"1.2.3+build.5", 1, 2, 3, {}, {"build", "5"}},
        {"1.2.3-alpha.1+001", 1, 2, 3, {"alpha", "1"}, {"001"}},
        {"1.2.3+0.00.0a", 1, 2, 3, {}, {"0", "00", "0a"}},
        {"1.0.0-x-y.Z--.9", 1, 0, 0, {"x-y", "Z--", "9"}, {}},
        {"1.0.0-rc.10", 1, 0, 0, {"rc", "10"}, {}},
        {"2147483647.0.0", 2147483647, 0, 0, {}, {}},
        {"0.2147483647.2147483647", 0, 2147483647, 2147483647, {}, {}},
        {"10.20.30-a1b2+c3-d4", 10, 20, 30, {"a1b2"}, {"c3-d4"}},
    };
    for (auto const& c : cases) {
        gorm::SemVer version;
        ASSERT_TRUE(version.fromText(c.text)) << c.text;
        EXPECT_EQ(version.major, c.major) << c.text;
        EXPECT_EQ(version.minor, c.minor) << c.text;
        EXPECT_EQ(version.patch, c.patch) << c.text;
        EXPECT_EQ(version.preRelease, c.preRelease) << c.text;
        EXPECT_EQ(version.build, c.build) << c.text;
        EXPECT_EQ(version.toText(), c.text);
        EXPECT_EQ(gorm::SemVer(c.text).toText(), c.text);
    }
}

TEST(SemVer, refusedTexts)
{
    for (char const* text :
         {"", " ", "01.2.3", "1.02.3", "1.2.03", "1.2", "1", "1.2.3.", "1.2.3.4", "1..3", ".1.2.3", "1.2.3-",
          "1.2.3-alpha.", "1.2.3-.alpha", "1.2.3-alpha..1", "1.2.3-01", "1.2.3-0", "1.2.3-0a", "1.2.3-a.0",
          "1.2.3+", "1.2.3+a.", "1.2.3+a+b", "1.2.3-a_b", "1.2.3-a!", "1.2.3-\xc3\xa9", " 1.2.3", "1.2.3 ", "\t1.2.3",
          "1.2.3\n", "1.2.3 -a", "2147483648.0.0", "0.2147483648.0", "0.0.2147483648", "99999999999.0.0", "-1.0.0",
          "+1.0.0", "1.-2.3", "1.+2.3", "v1.2.3", "1.2.3x", "a.b.c"}) {
        gorm::SemVer version;
        EXPECT_FALSE(version.fromText(text)) << '"' << text << '"';
        EXPECT_THROW(gorm::SemVer{text}, std::invalid_argument) << '"' << text << '"';
    }
    EXPECT_FALSE(gorm::SemVer().fromText(std::string("1.2.3\0", 6)));
}

TEST(SemVer, textConstructorNamesTheFailure)
{
    try {
        gorm::SemVer version("1.2");
        FAIL() << version.toText();
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "invalid version string");
    }
}

TEST(SemVer, defaultIsZeroRelease)
{
    gorm::SemVer const version;
    EXPECT_EQ(version.toText(), "0.0.0");
    EXPECT_EQ(gorm::compareSemVer(version, gorm::SemVer("0.0.0")), 0);
}

TEST(SemVer, parsingAgainReplacesTheIdentifiers)
{
    gorm::SemVer version("1.0.0-alpha+build");
    ASSERT_TRUE(version.fromText("2.0.0-beta+other"));
    EXPECT_EQ(version.preRelease, Ids{"beta"});
    EXPECT_EQ(version.build, Ids{"other"});
    ASSERT_TRUE(version.fromText("3.0.0"));
    EXPECT_EQ(version.toText(), "3.0.0");
}

TEST(SemVer, precedenceFollowsTheChain)
{
    std::vector<char const*> const chain = {
        "0.0.0-a0", "0.0.0", "0.0.1", "0.1.0", "0.1.1", "1.0.0-1", "1.0.0-2", "1.0.0-10", "1.0.0-2147483647", "1.0.0-A",
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
        "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0", "10.0.0", "2147483647.2147483647.2147483647",
    };
    for (std::size_t i = 0; i < chain.size(); ++i) {
        for (std::size_t j = 0; j < chain.size(); ++j) {
            int const expected = (i > j) - (i < j);
            EXPECT_EQ(gorm::compareSemVer(gorm::SemVer(chain[i]), gorm::SemVer(chain[j])), expected)
                << chain[i] << " against " << chain[j];
        }
    }
}

TEST(SemVer, buildIdentifiersNeverOrder)
{
    struct Case {
        char const* a;
        char const* b;
        int order;
    };
    for (auto const& c : std::vector<Case>{{"1.0.0+a", "1.0.0+b", 0},
                                           {"1.0.0+b", "1.0.0", 0},
                                           {"1.0.0-rc.1+zzz", "1.0.0-rc.1+aaa.1", 0},
                                           {"1.0.0-rc.1+zzz", "1.0.0", -1},
                                           {"1.0.1+a", "1.0.0+b", 1}})
        EXPECT_EQ(gorm::compareSemVer(gorm::SemVer(c.a), gorm::SemVer(c.b)), c.order) << c.a << " against " << c.b;
}

TEST(SemVer, numericIdentifiersAreDigitsWithinThirtyTwoBits)
{
    struct Case {
        char const* text;
        bool numeric;
    };
    for (auto const& c : std::vector<Case>{{"0", true},
                                           {"7", true},
                                           {"2147483647", true},
                                           {"2147483648", false},
                                           {"", false},
                                           {"07", false},
                                           {"-5", false},
                                           {"-0", false},
                                           {"+5", false},
                                           {"5a", false},
                                           {" 5", false}})
        EXPECT_EQ(gorm::SemVer::isNumericIdentifier(c.text), c.numeric) << '"' << c.text << '"';

    // A hyphen makes an identifier alphanumeric, so it outranks every number.
    EXPECT_EQ(gorm::compareSemVer(gorm::SemVer("1.0.0-rc.-5"), gorm::SemVer("1.0.0-rc.3")), 1);
}

TEST(SemVer, parsingStepsConsumeOnlyWhatTheyAccept)
{
    std::string text = "12.rest";
    std::int32_t value = -1;
    EXPECT_TRUE(gorm::detail::chopNumber(value, 2147483647, text));
    EXPECT_EQ(value, 12);
    EXPECT_EQ(text, ".rest");

    text = "13";
    EXPECT_FALSE(gorm::detail::chopNumber(value, 12, text));
    EXPECT_EQ(text, "13");
    EXPECT_EQ(value, 12);

    text = "ab-9.x+y";
    std::string identifier;
    EXPECT_TRUE(gorm::detail::chopIdentifier(identifier, false, text));
    EXPECT_EQ(identifier, "ab-9");
    EXPECT_EQ(text, ".x+y");

    text = "x.y+z";
    std::vector<std::string> list;
    EXPECT_TRUE(gorm::detail::chopIdentifiers(list, false, text));
    EXPECT_EQ(list, (Ids{"x", "y"}));
    EXPECT_EQ(text, "+z");
    EXPECT_EQ(gorm::detail::joinIdentifiers(list), "x.y");
    EXPECT_EQ(gorm::detail::joinIdentifiers({}), "");

    text = "-a";
    EXPECT_TRUE(gorm::detail::chopPrefix("-", text));
    EXPECT_FALSE(gorm::detail::chopPrefix("-", text));
    EXPECT_EQ(text, "a");
}
