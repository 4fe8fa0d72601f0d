/*
 * Tests IOUAmount, a signed decimal held as a mantissa and a power-of-ten exponent. Table-driven
 * cases cover normalization, addition, comparison, text form and scaling by a ratio of 32-bit
 * numbers. Each row gives the expected mantissa and exponent after normalization, so a failure
 * shows exactly which digit or exponent moved. The last test checks mulRatio against an
 * exact-arithmetic model on random inputs drawn from a fixed seed.
 */
#include "protocol/IOUAmount.h"
#include "tests/support/Amounts.h"
#include "tests/support/ExactAmount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using namespace ondine;
using kox::test::errorOf;
using kox::test::exactOf;
using kox::test::Exact;
using kox::test::sixteenDigits;
using kox::test::SixteenDigits;

// This is 10^15, the smallest normalized mantissa magnitude. Every nonzero result in these tables
// has a mantissa magnitude in [e15, 10*e15).
constexpr std::int64_t e15 = 1000000000000000;

// Prints the raw mantissa and exponent, used only to label failures.
std::string textOf(IOUAmount const& amount)
{
    return std::to_string(amount.mantissa()) + "e" + std::to_string(amount.exponent());
}

// The context string identifies the row in failure output, since the loops keep no index.
void expectValue(IOUAmount const& amount, std::int64_t mantissa, int exponent, std::string const& context)
{
    EXPECT_EQ(amount.mantissa(), mantissa) << context;
    EXPECT_EQ(amount.exponent(), exponent) << context;
}

TEST(IOUAmount, normalize)
{
    struct Case {
        std::int64_t mantissa;
        int exponent;
        std::int64_t expectedMantissa;
        int expectedExponent;
        std::string error;
    };
    // Rows trace the rules. 1e0 becomes 1000000000000000e-15. The int64 maximum drops its last
    // three digits to fit 16, giving exponent 3 by truncation, not rounding. Zero, and values
    // below the smallest exponent such as -1e-82 (-1000000000000000e-97), become 0e-100. Exponents
    // that are too large throw, with the messages given.
    Case const cases[] = {
        {0, 5, 0, -100, ""},
        {1, 0, 1000000000000000, -15, ""},
        {-1, 0, -1000000000000000, -15, ""},
        {std::numeric_limits<std::int64_t>::min(), 0, -9223372036854775, 3, ""},
        {std::numeric_limits<std::int64_t>::max(), 0, 9223372036854775, 3, ""},
        {1, -200, 0, -100, ""},
        {-1, -82, 0, -100, ""},
        {1, 96, 0, 0, "value overflow"},
        {10000000000000000, 80, 0, 0, "IOUAmount::normalize"},
    };
    for (auto const& c : cases) {
        std::string const context = std::to_string(c.mantissa) + "e" + std::to_string(c.exponent);
        // Error rows check both the exact message and that the exception is std::overflow_error.
        if (c.error.empty()) {
            IOUAmount const amount(c.mantissa, c.exponent);
            EXPECT_EQ(amount.mantissa(), c.expectedMantissa) << context;
            EXPECT_EQ(amount.exponent(), c.expectedExponent) << context;
        } else {
            EXPECT_EQ(errorOf([&] { IOUAmount(c.mantissa, c.exponent); }), c.error) << context;
            EXPECT_THROW(IOUAmount(c.mantissa, c.exponent), std::overflow_error);
        }
    }
}

TEST(IOUAmount, sums)
{
    struct Case {
        IOUAmount a;
        IOUAmount b;
        std::int64_t mantissa;
        int exponent;
        char const* what;
    };
    // The smaller operand is aligned to the larger exponent and loses digits. For example, 1 +
    // -15e-16 aligns -1500000000000000e-30 to -1e-15, truncating toward zero, and 1000000000000000
    // - 1 renormalizes to 9999999999999990e-16. A gap of 16 or more exponent steps drops the
    // smaller operand entirely. A leftover of 10 in the last place collapses to zero, while 11 is
    // kept.
    Case const cases[] = {
        {IOUAmount(1, 0), IOUAmount(-1, 0), 0, -100, "cancelling"},
        {IOUAmount(1, 0), IOUAmount(5, -15), 1000000000000005, -15, "tiny addend kept"},
        {IOUAmount(1, 0), IOUAmount(1, -16), e15, -15, "gap of 16: vanishes"},
        {IOUAmount(1, -17), IOUAmount(-1, 0), -e15, -15, "gap of 17, left vanishes"},
        {IOUAmount(1, 0), IOUAmount(-15, -16), 9999999999999990, -16, "cut toward zero"},
        {IOUAmount(1000000000000010, -15), IOUAmount(-1, 0), 0, -100, "remainder of 10 is zero"},
        {IOUAmount(1000000000000011, -15), IOUAmount(-1, 0), 1100000000000000, -29, "remainder of 11 stays"},
        {IOUAmount(0, 0), IOUAmount(-3, 0), -3 * e15, -15, "zero left"},
        {IOUAmount(-3, 0), IOUAmount(0, 0), -3 * e15, -15, "zero right"},
        {IOUAmount(15, -1), IOUAmount(-25, -2), 1250000000000000, -15, "1.5 + -0.25"},
    };
    for (auto const& c : cases) {
        IOUAmount sum = c.a;
        sum += c.b;
        expectValue(sum, c.mantissa, c.exponent, c.what);
    }
    // Doubling the largest mantissa at exponent 80 needs exponent 81, so the sum throws.
    IOUAmount top(9999999999999999, 80);
    EXPECT_EQ(errorOf([&] { top += IOUAmount(9999999999999999, 80); }), "IOUAmount::normalize");
}

TEST(IOUAmount, order)
{
    struct Case {
        IOUAmount a;
        IOUAmount b;
        bool less;
    };
    // Ordering is by value, not by raw fields. After normalization, 9 has the larger mantissa
    // (9e15 against 1e15), yet 9e0 < 1e1 because of the exponent, and the opposite holds for the
    // negatives.
    Case const cases[] = {
        {IOUAmount(-1, 0), IOUAmount(1, 0), true},  {IOUAmount(1, 0), IOUAmount(-1, 0), false},
        {IOUAmount(0, 0), IOUAmount(1, 0), true},   {IOUAmount(0, 0), IOUAmount(-1, 0), false},
        {IOUAmount(-1, 0), IOUAmount(0, 0), true},  {IOUAmount(1, 0), IOUAmount(0, 0), false},
        {IOUAmount(0, 0), IOUAmount(0, 0), false},  {IOUAmount(9, 0), IOUAmount(1, 1), true},
        {IOUAmount(1, 1), IOUAmount(9, 0), false},  {IOUAmount(-1, 1), IOUAmount(-9, 0), true},
        {IOUAmount(-9, 0), IOUAmount(-1, 1), false}, {IOUAmount(2, 0), IOUAmount(3, 0), true},
        {IOUAmount(-3, 0), IOUAmount(-2, 0), true}, {IOUAmount(2, 0), IOUAmount(2, 0), false},
    };
    // Each row also checks >, >=, <= and == against the same answer, so every operator must stay
    // consistent with <.
    for (auto const& c : cases) {
        std::string const context = textOf(c.a) + " < " + textOf(c.b);
        EXPECT_EQ(c.a < c.b, c.less) << context;
        EXPECT_EQ(c.b > c.a, c.less) << context;
        EXPECT_EQ(c.a >= c.b, !c.less) << context;
        EXPECT_EQ(c.b <= c.a, !c.less) << context;
        EXPECT_EQ(c.a == c.b, !c.less && !(c.b < c.a)) << context;
    }
    // Equality holds after normalization, since 10e0 and 1e1 both become 1000000000000000e-14.
    EXPECT_EQ(IOUAmount(10, 0), IOUAmount(1, 1));
    EXPECT_NE(IOUAmount(10, 0), IOUAmount(-10, 0));
}

TEST(IOUAmount, text)
{
    struct Case {
        IOUAmount amount;
        std::string text;
    };
    // The cases mark where the decimal form gives way to mantissa-e-exponent. Exponent -25 still
    // prints as a decimal but -26 does not, and -4 prints as 1234567890123456e-4. e15 at exponent
    // 0 prints with no exponent, while at exponent 1 it does not. Trailing zeros are dropped in
    // decimal form, so 1e0 prints "1".
    Case const cases[] = {
        {IOUAmount(0, 0), "0"},
        {IOUAmount(1, 0), "1"},
        {IOUAmount(-15, -1), "-1.5"},
        {IOUAmount(1234567890123456, -4), "1234567890123456e-4"},
        {IOUAmount(-1234567890123456, -20), "-0.00001234567890123456"},
        {IOUAmount(e15, -25), "0.0000000001"},
        {IOUAmount(e15, -26), "1000000000000000e-26"},
        {IOUAmount(-e15, -26), "-1000000000000000e-26"},
        {IOUAmount(e15, 0), "1000000000000000"},
        {IOUAmount(e15, 1), "1000000000000000e1"},
        {IOUAmount(1234567890123456, -10), "123456.7890123456"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(iouAmountToText(c.amount), c.text) << textOf(c.amount);
}

TEST(IOUAmount, mulRatio)
{
    struct Case {
        IOUAmount amount;
        std::uint32_t num;
        std::uint32_t den;
        bool roundUp;
        std::int64_t mantissa;
        int exponent;
        char const* what;
    };
    // roundUp means toward positive infinity, not away from zero. A third of -1 rounds up to
    // -3333333333333333e-16 and down to -3333333333333334e-16, and the underflow rows mirror this
    // for negative values.
    Case const cases[] = {
        {IOUAmount(1, 0), 1, 3, true, 3333333333333334, -16, "a third, up"},
        {IOUAmount(1, 0), 1, 3, false, 3333333333333333, -16, "a third, down"},
        {IOUAmount(-1, 0), 1, 3, true, -3333333333333333, -16, "minus a third, up"},
        {IOUAmount(-1, 0), 1, 3, false, -3333333333333334, -16, "minus a third, down"},
        {IOUAmount(1, 0), 3, 1, true, 3 * e15, -15, "exact"},
        {IOUAmount(0, 0), 3, 7, true, 0, -100, "zero"},
        {IOUAmount(1, 0), 0, 7, true, 0, -100, "times zero"},
        // 29999999999999997 loses its 7 to the 16-digit form: rounding up has to notice.
        {IOUAmount(9999999999999999, -15), 3, 1, true, 3 * e15, -14, "digit cut by the form, up"},
        {IOUAmount(9999999999999999, -15), 3, 1, false, 2999999999999999, -14, "digit cut by the form, down"},
        {IOUAmount(-9999999999999999, -15), 3, 1, false, -3 * e15, -14, "digit cut by the form, negative"},
        // A tenth of the smallest amount.
        {IOUAmount(e15, -96), 1, 10, true, e15, -96, "underflow, up"},
        {IOUAmount(e15, -96), 1, 10, false, 0, -100, "underflow, down"},
        {IOUAmount(-e15, -96), 1, 10, false, -e15, -96, "negative underflow, down"},
        {IOUAmount(-e15, -96), 1, 10, true, 0, -100, "negative underflow, up"},
        {IOUAmount(9999999999999999, 0), UINT32_MAX, 1, true, 4294967295000000, 10, "widest product"},
        {IOUAmount(std::numeric_limits<std::int64_t>::max(), 0), UINT32_MAX, UINT32_MAX, false, 9223372036854775, 3,
         "num equals den"},
    };
    // Worked row: 9999999999999999 * 4294967295 has 26 digits. Its 16-digit prefix
    // 4294967294999999, rounded up because digits were cut, carries to 4294967295000000 at
    // exponent 10.
    for (auto const& c : cases) {
        IOUAmount const result = mulRatio(c.amount, c.num, c.den, c.roundUp);
        expectValue(result, c.mantissa, c.exponent, c.what);
    }
    // A zero denominator throws std::runtime_error for either rounding direction. A product past
    // the largest exponent throws from normalization. A ratio below 1 keeps the top value in
    // range, so errorOf reports no error.
    EXPECT_EQ(errorOf([] { mulRatio(IOUAmount(1, 0), 1, 0, true); }), "division by zero");
    EXPECT_THROW(mulRatio(IOUAmount(1, 0), 1, 0, false), std::runtime_error);
    EXPECT_EQ(errorOf([] { mulRatio(IOUAmount(9999999999999999, 80), 2, 1, true); }), "IOUAmount::normalize");
    EXPECT_EQ(errorOf([] { mulRatio(IOUAmount(9999999999999999, 80), 9999, 10000, true); }), "no error");
}

// mulRatio gives the nearest 16-digit values on either side of the exact product.
TEST(IOUAmount, mulRatioBracketsTheExactValue)
{
    // The fixed seed gives the same 1500 cases on every run, so a failure's context text is enough
    // to reproduce it.
    std::mt19937_64 random(0x10A);
    for (int i = 0; i < 1500; ++i) {
        // The magnitude lies in [e15, 10*e15 - 1], which is already a normalized mantissa, and the
        // exponent lies in [-45, 15].
        std::int64_t const magnitude = e15 + static_cast<std::int64_t>(random() % (9 * e15));
        IOUAmount const amount(random() % 2 == 0 ? magnitude : -magnitude, static_cast<int>(random() % 61) - 45);
        // Small and large ratios both: a ratio of 32-bit numbers, or one of a few digits.
        bool const small = random() % 2 == 0;
        auto const num = static_cast<std::uint32_t>(small ? random() % 1000 : random());
        // The +1 keeps den at least 1. random() % UINT32_MAX stays below UINT32_MAX, so the sum
        // still fits in 32 bits.
        auto const den = static_cast<std::uint32_t>(1 + (small ? random() % 1000 : random() % UINT32_MAX));
        // This is the exact rational product from the support code, the reference both rounding
        // directions are checked against.
        Exact const exact = exactOf(amount) * num / den;
        std::string const context = textOf(amount) + " * " + std::to_string(num) + " / " + std::to_string(den);
        for (bool const roundUp : {false, true}) {
            IOUAmount const result = mulRatio(amount, num, den, roundUp);
            SixteenDigits const model = sixteenDigits(exact, roundUp);
            // Magnitude, exponent and sign are compared separately because the model keeps the
            // sign apart from the rounded digits.
            EXPECT_EQ(magnitudeOf(result.mantissa()), model.mantissa) << context << (roundUp ? " up" : " down");
            EXPECT_EQ(result.exponent(), model.exponent) << context << (roundUp ? " up" : " down");
            EXPECT_EQ(result.mantissa() < 0, model.negative) << context << (roundUp ? " up" : " down");
        }
    }
}

} // namespace
