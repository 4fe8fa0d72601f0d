/*
 * Checks the build's version texts and protocol versions. The two texts are fixed literals that
 * parse as semantic versions, and each accessor hands back one kept object. checkedVersionText
 * returns texts that print back unchanged and ends the process on any other text. A protocol
 * version packs major into the high 16 bits of a 32-bit value and minor into the low 16.
 */
#include "foundation/SemVer.h"
#include "protocol/BuildVersion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Turns a ProtoVersion into a pair so that EXPECT_EQ can both compare and print it.
std::pair<int, int> parts(ondine::ProtoVersion v)
{
    return {v.major, v.minor};
}

} // namespace

TEST(BuildVersion, textsNameTheVersion)
{
    EXPECT_EQ(ondine::versionText(), "1.2.0-b9");
    EXPECT_EQ(ondine::fullVersionText(), "vizu-1.2.0-b9");

    gorm::SemVer const version(ondine::versionText());
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 2);
    EXPECT_EQ(version.patch, 0);
    EXPECT_EQ(version.preRelease, std::vector<std::string>{"b9"});
}

TEST(BuildVersion, textsAreBuiltOnceAndKept)
{
    // Comparing addresses shows that each accessor returns a reference to one stored object rather
    // than building a new value per call.
    EXPECT_EQ(&ondine::versionText(), &ondine::versionText());
    EXPECT_EQ(&ondine::fullVersionText(), &ondine::fullVersionText());
    EXPECT_EQ(&ondine::currentProtoVersion(), &ondine::currentProtoVersion());
}

TEST(BuildVersion, checkPassesTextsThatPrintBack)
{
    for (char const* text : {"1.2.0-b9", "0.0.0", "10.20.30-rc.1+build.7"})
        EXPECT_EQ(ondine::detail::checkedVersionText(text), text);
}

TEST(BuildVersionDeathTest, checkEndsTheProcessOnABadLiteral)
{
    // A text missing its patch number, and one with a trailing space that would not print back the
    // same, both abort with exactly this message.
    EXPECT_DEATH(ondine::detail::checkedVersionText("1.2"), "Logic error: 1.2: Bad server version string\n");
    EXPECT_DEATH(ondine::detail::checkedVersionText("1.2.0-b9 "), "Logic error: 1.2.0-b9 : Bad server version string\n");
}

TEST(BuildVersion, protocolVersionsPackMajorOverMinor)
{
    EXPECT_EQ(parts(ondine::currentProtoVersion()), std::make_pair(1, 2));
    EXPECT_EQ(parts(ondine::minimumProtoVersion()), std::make_pair(1, 2));
    // 65538 is 1 << 16 | 2: major 1 over minor 2.
    EXPECT_EQ(ondine::packProtoVersion(ondine::currentProtoVersion()), 65538u);

    struct Case {
        std::uint32_t packed;
        ondine::ProtoVersion version;
        char const* text;
    };
    // The rows set each 16-bit half to 0 and to 65535 on its own and together, so a shift or mask
    // error on either side shows up in both directions.
    for (auto const& c : std::vector<Case>{{0x00010002u, {1, 2}, "1.2"},
                                           {0u, {0, 0}, "0.0"},
                                           {65535u << 16, {65535, 0}, "65535.0"},
                                           {0x0000FFFFu, {0, 65535}, "0.65535"},
                                           {0xFFFFFFFFu, {65535, 65535}, "65535.65535"},
                                           {0x000A0000u, {10, 0}, "10.0"}}) {
        EXPECT_EQ(parts(ondine::makeProtoVersion(c.packed)), parts(c.version)) << c.packed;
        EXPECT_EQ(ondine::packProtoVersion(c.version), c.packed) << c.text;
        EXPECT_EQ(ondine::protoVersionText(c.version), c.text);
    }
}
