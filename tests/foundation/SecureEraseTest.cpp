#include "foundation/SecureErase.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

TEST(WipeBytes, zeroesExactlyTheCountedBytes)
{
    struct Case {
        std::size_t offset;
        std::size_t count;
    };
    for (Case const c : {Case{0, 0}, Case{5, 0}, Case{0, 1}, Case{3, 17}, Case{0, 64}}) {
        std::array<std::uint8_t, 64> bytes;
        bytes.fill(0xA5);
        gorm::wipeBytes(bytes.data() + c.offset, c.count);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bool const wiped = i >= c.offset && i < c.offset + c.count;
            EXPECT_EQ(bytes[i], wiped ? 0 : 0xA5) << "offset " << c.offset << " count " << c.count << " byte " << i;
        }
    }
}

TEST(WipeBytes, zeroCountAcceptsNull) { gorm::wipeBytes(nullptr, 0); }
