/*
 * Tests the byte views and containers. Slice is a pointer and length that can be advanced and
 * compared. ByteBuffer owns a copy of its bytes, and its empty form holds no allocation. Bits128,
 * Bits160 and Bits256 are fixed-width big-endian values with addition, bitwise and, ordering and
 * hex parsing. A failed advance must throw without changing the view and must log one warning,
 * which ScopedDiagnosticCapture collects.
 */
#include "foundation/Bytes.h"
#include "foundation/FixedBits.h"
#include "tests/support/CapturingSink.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using kox::test::ScopedDiagnosticCapture;
using ondine::Bits128;
using ondine::Bits160;
using ondine::Bits256;

TEST(Slice, advanceMovesForwardAndThrowsPastTheEndLeavingTheViewAlone)
{
    std::uint8_t const bytes[3] = {1, 2, 3};

    ondine::Slice whole(bytes, 3);
    // Advancing by exactly the size is allowed and leaves an empty view pointing one past the last
    // byte.
    whole += 3;
    EXPECT_TRUE(whole.empty());
    EXPECT_EQ(whole.data(), bytes + 3);

    ondine::Slice partly(bytes, 3);
    // advance returns the view itself, so the calls chain; two steps of one leave only the byte 3.
    partly.advance(1).advance(1);
    ASSERT_EQ(partly.size(), 1u);
    EXPECT_EQ(partly[0], 3);

    ScopedDiagnosticCapture capture(gorm::warning);
    ondine::Slice view(bytes, 3);
    try {
        // Four is one more than remains, so this must throw before moving; the checks below show
        // that data and size are untouched.
        view += 4;
        ADD_FAILURE() << "advancing past the end did not throw";
    } catch (std::domain_error const& e) {
        EXPECT_STREQ(e.what(), "too small");
    }
    EXPECT_EQ(view.data(), bytes);
    EXPECT_EQ(view.size(), 3u);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"Throwing exception of type std::domain_error: too small"});
}

TEST(Slice, comparesBytewise)
{
    ondine::Blob const ab = {0x01, 0x02};
    ondine::Blob const ab2 = {0x01, 0x02};
    ondine::Blob const ac = {0x01, 0x80};
    ondine::Blob const a = {0x01};
    EXPECT_EQ(ondine::Slice(ab), ondine::Slice(ab2));
    EXPECT_NE(ondine::Slice(ab), ondine::Slice(ac));
    // 0x80 sorts above 0x02 only if bytes compare as unsigned.
    EXPECT_LT(ondine::Slice(ab), ondine::Slice(ac)) << "bytes compare unsigned";
    EXPECT_LT(ondine::Slice(a), ondine::Slice(ab)) << "a prefix sorts first";
    EXPECT_EQ(ondine::Slice(), ondine::Slice(ab.data(), 0)) << "empty views are equal wherever they point";
}

TEST(ByteBuffer, emptyBuffersNeverAllocateAndMovesLeaveTheSourceEmpty)
{
    std::uint8_t const bytes[4] = {9, 8, 7, 6};
    EXPECT_EQ(ondine::ByteBuffer(bytes, 0).data(), nullptr);
    EXPECT_EQ(ondine::ByteBuffer(std::size_t{0}).data(), nullptr);
    ondine::ByteBuffer const emptyCopy(ondine::ByteBuffer(bytes, 0));
    EXPECT_EQ(emptyCopy.data(), nullptr);

    ondine::ByteBuffer source(bytes, 4);
    ondine::ByteBuffer const copy(source);
    EXPECT_NE(copy.data(), source.data());
    EXPECT_EQ(copy, source);

    ondine::ByteBuffer moved(std::move(source));
    EXPECT_EQ(moved.size(), 4u);
    EXPECT_EQ(source.data(), nullptr);
    EXPECT_EQ(source.size(), 0u);

    ondine::ByteBuffer assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned, copy);
    EXPECT_EQ(moved.data(), nullptr);
    EXPECT_EQ(moved.size(), 0u);

    assigned = assigned;
    EXPECT_EQ(assigned, copy) << "self-assignment keeps the bytes";
}

TEST(FixedBits, holdsExactlyItsBytesAndOrdersBytewiseUnsigned)
{
    static_assert(sizeof(Bits128) == 16 && sizeof(Bits160) == 20 && sizeof(Bits256) == 32);
    Bits160 value;
    // A default-built value is all zeros, and the later checks rely on that when they set single
    // bytes.
    EXPECT_TRUE(value.isZero());
    value[19] = 1;
    EXPECT_FALSE(value.isZero());

    Bits160 high;
    high[0] = 0x80;
    EXPECT_LT(value, high) << "byte 0 is most significant";
    EXPECT_GT(high, value);
    EXPECT_EQ(std::set<Bits160>({high, value, Bits160::zero()}).begin()->isZero(), true);

    EXPECT_EQ(Bits160::fromSlice(ondine::Slice(high)), high);
    // fromSlice accepts only a slice of exactly the width, which is 20 bytes here, so 19 gives no
    // value.
    EXPECT_EQ(Bits160::fromSlice(ondine::Slice(high.data(), 19)), std::nullopt);
    EXPECT_EQ(ondine::toHex(high), "8000000000000000000000000000000000000000");
}

TEST(FixedBits, addsAsBigEndianWithCarryAndWrapsModuloItsWidth)
{
    struct Case {
        char const* a;
        char const* b;
        char const* sum;
    };
    // Hex is placed right-aligned, so 1 is the lowest byte. In the last case the low eight bytes,
    // all FF, plus F give E with a carry that turns byte 7 into 01. In the third case, all FF plus
    // 1 wraps to zero.
    std::vector<Case> const cases = {
        {"1", "1", "00000000000000000000000000000002"},
        {"FFFFFFFF", "1", "00000000000000000000000100000000"},
        {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "1", "00000000000000000000000000000000"},
        {"0000000100000000FFFFFFFFFFFFFFFF", "0000000000000000000000000000000F", "0000000100000001000000000000000E"},
    };
    for (auto const& c : cases) {
        Bits128 a, b;
        a.parseHex(c.a);
        b.parseHex(c.b);
        EXPECT_EQ((a + b).toText(), c.sum) << c.a << " + " << c.b;
    }

    Bits128 x, y;
    x.parseHex("F0F0FFFF000000000000000000000012");
    y.parseHex("FF00FF0F0000000000000000000000FF");
    EXPECT_EQ((x & y).toText(), "F000FF0F000000000000000000000012");
}

TEST(FixedBits, parseHexPlacesDigitsRightAlignedWithItsLeniency)
{
    struct Case {
        std::string text;
        bool strict;
        std::string value;
        bool atEnd;
    };
    std::string const zeros(62, '0');
    // Non-strict parsing skips leading whitespace and 0x or 0X and keeps the valid prefix; strict
    // parsing rejects both and leaves zero. The result is true only when the whole text was read.
    // Surplus leading digits are dropped, so 66 digits keep their last 64.
    std::vector<Case> const cases = {
        {"  0x1", false, zeros + "01", true},
        {" \t\n\v\f\r0X1", false, zeros + "01", true},
        {" 1", true, zeros + "00", false},
        {"0x1", true, zeros + "00", false},
        {"12zz", false, zeros + "12", false},
        {"", false, zeros + "00", true},
        {"ABC", false, std::string(60, '0') + "0ABC", true},
        {"ab", true, zeros + "AB", true},
        {"AB" + std::string(63, '0') + "1", false, std::string(63, '0') + "1", true},
        {std::string(64, 'f'), true, std::string(64, 'F'), true},
        {"1 2", false, zeros + "01", false},
    };
    for (auto const& c : cases) {
        Bits256 value;
        // Each case first sets the top byte to EE, and no expected value keeps it, which shows
        // that every parse clears the old contents.
        value[0] = 0xEE;
        EXPECT_EQ(value.parseHex(c.text, c.strict), c.atEnd) << '"' << c.text << '"';
        EXPECT_EQ(value.toText(), c.value) << '"' << c.text << '"';
    }

    Bits128 small;
    // Seventeen digits fit the 32 of Bits128 and land right-aligned, so the 1 sits at bit 64.
    EXPECT_TRUE(small.parseHex("10000000000000000"));
    EXPECT_EQ(small.toText(), "00000000000000010000000000000000");
}
