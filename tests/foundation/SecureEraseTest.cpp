#include "foundation/SecureErase.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

TEST(WipeBytes, zeroesExactlyTheCountedBytes)
{
    struct Case {
        std::size_t offset;
        std::size_t count;
    };
    // Heads and tails around whole words, at every offset from a word boundary.
    std::vector<Case> cases = {{0, 0}, {5, 0}, {0, 1}, {3, 17}, {0, 64}};
    for (std::size_t offset = 0; offset < 8; ++offset)
        for (std::size_t count : {1u, 7u, 8u, 9u, 15u, 16u, 23u, 40u})
            cases.push_back({offset, count});
    for (Case const c : cases) {
        alignas(8) std::array<std::uint8_t, 64> bytes;
        bytes.fill(0xA5);
        gorm::wipeBytes(bytes.data() + c.offset, c.count);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bool const wiped = i >= c.offset && i < c.offset + c.count;
            EXPECT_EQ(bytes[i], wiped ? 0 : 0xA5) << "offset " << c.offset << " count " << c.count << " byte " << i;
        }
    }
}

TEST(WipeBytes, zeroCountAcceptsNull) { gorm::wipeBytes(nullptr, 0); }
