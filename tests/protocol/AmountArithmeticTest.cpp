/*
 * Tests amount arithmetic on STAmount: sums and differences, ordering, products and quotients into
 * a chosen currency-issuer pair, the 128-bit multiply-divide helpers, rounding to canonical form,
 * and thread-local switches deciding what a result that rounds up to below the smallest amount
 * becomes. Most tests are tables of cases run through one loop. Issued results are checked as
 * Members of mantissa, exponent and sign, where 1 is {10^15, -15} and issued zero is {0, -100};
 * native amounts are whole drops at exponent 0. Failures are checked through the message text
 * errorOf reports for the thrown exception.
 */
#include "protocol/AmountArithmetic.h"
#include "protocol/STAmount.h"
#include "tests/support/Amounts.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace ondine;
using kox::test::errorOf;
using kox::test::eur;
using kox::test::expectMembers;
using kox::test::issued;
using kox::test::Members;
using kox::test::otherUsd;
using kox::test::usd;

// The smallest 16-digit mantissa, so {e15, -15} is exactly 1.
constexpr std::uint64_t e15 = 1000000000000000ULL;

// A native amount of count drops under the generic field; negative counts are allowed.
STAmount drops(std::int64_t count)
{
    return STAmount(fdGeneric, count);
}

// Sets a switch on the calling thread for as long as it lives.
class SwitchSetting {
public:
    // Saves this thread's current value before overwriting it, so the destructor restores it even
    // when an assertion fails midway; copying is deleted so the restore happens once.
    SwitchSetting(LocalValue<bool>& flag, bool value) : flag_(flag), before_(*flag) { *flag_ = value; }
    ~SwitchSetting() { *flag_ = before_; }
    SwitchSetting(SwitchSetting const&) = delete;
    SwitchSetting& operator=(SwitchSetting const&) = delete;

private:
    LocalValue<bool>& flag_;
    bool before_;
};

TEST(AmountSum, issuedSums)
{
    struct Case {
        STAmount a;
        STAmount b;
        Members sum;
        char const* what;
    };
    // Issued sums align the smaller operand to the larger exponent, cutting its mantissa toward
    // zero. For "tiny addend kept", 5e-15 is {5·10^15, -30}; shifted 15 digits it becomes 5, and
    // 10^15 + 5 gives 1000000000000005 at -15. With a gap of 16 the shifted addend is 0, so only
    // the larger operand remains.
    Case const cases[] = {
        {issued(usd(), 1, 0, false), issued(usd(), 1, 0, true), {0, -100, false}, "cancelling"},
        {issued(usd(), 1, 0, false), issued(usd(), 5, -15, false), {1000000000000005, -15, false}, "tiny addend kept"},
        {issued(usd(), 1, 0, false), issued(usd(), 1, -15, false), {1000000000000001, -15, false}, "gap of 15"},
        {issued(usd(), 1, 0, false), issued(usd(), 1, -16, false), {e15, -15, false}, "gap of 16: vanishes"},
        {issued(usd(), 1, -17, false), issued(usd(), 1, 0, true), {e15, -15, true}, "gap of 17, left vanishes"},
        {issued(usd(), e15, 80, false), issued(usd(), e15, -96, true), {e15, 80, false}, "widest gap"},
        // -1.5e-15 is cut to -1e-15, toward zero: the sum lies above the exact one.
        {issued(usd(), 1, 0, false), issued(usd(), 15, -16, true), {9999999999999990, -16, false}, "truncation"},
        {issued(usd(), 1000000000000005, -15, false), issued(usd(), 1, 0, true), {0, -100, false},
         "remainder of 5 is zero"},
        {issued(usd(), 1000000000000010, -15, true), issued(usd(), 1, 0, false), {0, -100, false},
         "remainder of -10 is zero"},
        {issued(usd(), 1000000000000011, -15, false), issued(usd(), 1, 0, true), {1100000000000000, -29, false},
         "remainder of 11 stays"},
        {issued(usd(), 2, 0, true), issued(usd(), 1, 0, false), {e15, -15, true}, "negative result"},
        {issued(usd(), 0, 0, false), issued(usd(), 3, 0, true), {3 * e15, -15, true}, "zero left"},
        {issued(usd(), 3, 0, true), issued(usd(), 0, 0, false), {3 * e15, -15, true}, "zero right"},
        {issued(usd(), 9999999999999999, 80, false), issued(usd(), 1, 80, true), {9999999999999998, 80, false},
         "at the top"},
    };
    // Raw mantissa sums of 5 or -10 are taken as zero, giving {0, -100}, while 11 survives as
    // 1.1e-14, {1100000000000000, -29}; every sum stays issued and in USD.
    for (auto const& c : cases) {
        STAmount const sum = c.a + c.b;
        expectMembers(sum, c.sum, c.what);
        EXPECT_FALSE(sum.native()) << c.what;
        EXPECT_EQ(sum.issue().currency, usd().currency) << c.what;
    }
    // Adding 1e80 to the largest mantissa at exponent 80 carries to 10^16, which would need
    // exponent 81, and is reported as overflow.
    EXPECT_EQ(errorOf([] { issued(usd(), 9999999999999999, 80, false) + issued(usd(), 1, 80, false); }),
              "value overflow");
}

TEST(AmountSum, fieldsPairsAndDifferences)
{
    STAmount const fee(fdFee, std::int64_t{10});
    STAmount const sum = fee + drops(-15);
    // A sum keeps the left operand's field: fee + drops gives fdFee, while drops(0) + fee gives
    // fdGeneric.
    EXPECT_EQ(&sum.fieldDef(), &fdFee);
    // 10 + (-15) drops is -5, stored as magnitude 5 with the sign flag set; a native zero is {0,
    // 0}.
    expectMembers(sum, {5, 0, true}, "native sum");
    expectMembers(fee - drops(10), {0, 0, false}, "native zero");
    EXPECT_EQ(&(drops(0) + fee).fieldDef(), &fdGeneric);

    // The left operand's pair, issuer included, carries through.
    STAmount const mixed = issued(otherUsd(), 1, 0, false) + issued(usd(), 2, 0, false);
    EXPECT_EQ(mixed.issue().issuer, otherUsd().issuer);
    expectMembers(mixed, {3 * e15, -15, false}, "issuers differ");
    // Even a zero left operand lends its issuer to the result.
    STAmount const fromZero = issued(otherUsd(), 0, 0, false) + issued(usd(), 2, 0, false);
    EXPECT_EQ(fromZero.issue().issuer, otherUsd().issuer);

    // 1.5 - 0.25 = 1.25.
    expectMembers(issued(usd(), 15, -1, false) - issued(usd(), 25, -2, false), {1250000000000000, -15, false},
                  "difference");
    expectMembers(issued(usd(), 1, 0, false) - issued(usd(), 0, 0, false), {e15, -15, false}, "minus zero");

    // Compound assignment keeps the target's own field: 1 + 2 - 5 = -2, still under fdLimitAmount.
    STAmount target(fdLimitAmount, usd(), 1, 0, false);
    target += issued(usd(), 2, 0, false);
    expectMembers(target, {3 * e15, -15, false}, "+=");
    target -= issued(usd(), 5, 0, false);
    expectMembers(target, {2 * e15, -15, true}, "-=");
    EXPECT_EQ(&target.fieldDef(), &fdLimitAmount);
    STAmount total(fdFee, std::int64_t{1});
    total += drops(2);
    EXPECT_EQ(&total.fieldDef(), &fdFee);
    EXPECT_EQ(signedDrops(total), 3);
}

TEST(AmountSum, nativeSumsBeyondSixtyFourBitsThrow)
{
    // Native products are not bound to the canonical range: 9 * 10^18 drops twice is past 2^63.
    STAmount const big = multiplyAmounts(drops(3000000000), drops(3000000000), nativeCurrencyIssuer());
    EXPECT_EQ(errorOf([&] { big + big; }), "Native value overflow");
    EXPECT_EQ(errorOf([&] { -big - big; }), "Native value overflow");
    // Equal values of opposite sign cancel to 0 drops without overflow.
    EXPECT_EQ(signedDrops(big - big), 0);
}

// Native and issued amounts, or issued amounts of different currencies, can neither be added nor
// ordered, even when one of them is zero.
TEST(AmountSum, amountsOfOtherKindsNeitherAddNorCompare)
{
    struct Case {
        STAmount a;
        STAmount b;
    };
    Case const cases[] = {
        {drops(1), issued(usd(), 1, 0, false)},
        {issued(usd(), 1, 0, false), drops(1)},
        {issued(usd(), 1, 0, false), issued(eur(), 1, 0, false)},
        {issued(usd(), 0, 0, false), issued(eur(), 1, 0, false)},
        {drops(0), issued(usd(), 0, 0, false)},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(errorOf([&] { c.a + c.b; }), "Can't add amounts that are't comparable!") << c.a << " " << c.b;
        EXPECT_EQ(errorOf([&] { c.a - c.b; }), "Can't add amounts that are't comparable!") << c.a << " " << c.b;
        EXPECT_EQ(errorOf([&] { (void)(c.a < c.b); }), "Can't compare amounts that are't comparable!")
            << c.a << " " << c.b;
        // Not only <: >= also throws std::runtime_error for such pairs.
        EXPECT_THROW((void)(c.a >= c.b), std::runtime_error);
    }
}

// Sign decides first, zero sits between negative and positive values, and magnitudes compare
// across exponents: 9.999999999999999 is below 10, written {1, 1}.
TEST(AmountCompare, order)
{
    struct Case {
        STAmount a;
        STAmount b;
        bool less;
    };
    Case const cases[] = {
        {issued(usd(), 1, 0, true), issued(usd(), 1, 0, false), true},
        {issued(usd(), 1, 0, false), issued(usd(), 1, 0, true), false},
        {issued(usd(), 0, 0, false), issued(usd(), e15, -96, false), true},
        {issued(usd(), 0, 0, false), issued(usd(), 1, 0, true), false},
        {issued(usd(), 1, 0, true), issued(usd(), 0, 0, false), true},
        {issued(usd(), 1, 0, false), issued(usd(), 0, 0, false), false},
        {issued(usd(), 0, 0, false), issued(usd(), 0, 0, false), false},
        {issued(usd(), 9999999999999999, -15, false), issued(usd(), 1, 1, false), true},
        {issued(usd(), 1, 1, false), issued(usd(), 9999999999999999, -15, false), false},
        {issued(usd(), 2, 0, false), issued(usd(), 3, 0, false), true},
        {issued(usd(), 3, 0, false), issued(usd(), 2, 0, false), false},
        {issued(usd(), 3, 0, true), issued(usd(), 2, 0, true), true},
        {issued(usd(), 1, 1, true), issued(usd(), 9, 0, true), true},
        {issued(usd(), 9, 0, true), issued(usd(), 1, 1, true), false},
        {issued(usd(), 2, 0, false), issued(usd(), 2, 0, false), false},
        {issued(usd(), 2, 0, true), issued(usd(), 2, 0, true), false},
        // The issuer is not part of the order.
        {issued(usd(), 2, 0, false), issued(otherUsd(), 2, 0, false), false},
        {issued(otherUsd(), 2, 0, false), issued(usd(), 2, 0, false), false},
        {drops(5), drops(7), true},
        {drops(7), drops(5), false},
        {drops(-7), drops(-5), true},
        {drops(-1), drops(0), true},
        {drops(0), drops(1), true},
        {drops(0), drops(0), false},
    };
    for (auto const& c : cases) {
        std::string const context = c.a.labeledText() + " < " + c.b.labeledText();
        EXPECT_EQ(c.a < c.b, c.less) << context;
        // Checks that >, >= and <= agree with < in every case, including equal pairs where both <
        // and > are false.
        EXPECT_EQ(c.b > c.a, c.less) << context;
        EXPECT_EQ(c.a >= c.b, !c.less) << context;
        EXPECT_EQ(c.b <= c.a, !c.less) << context;
    }
}

// Native products above 9·10^18 drops are reported as overflow, and so is every case here with a
// negative factor.
TEST(AmountProduct, nativeTimesNative)
{
    struct Case {
        std::int64_t a;
        std::int64_t b;
        std::uint64_t product;  // 0: "Native value overflow"
    };
    Case const cases[] = {
        {3000000001, 3000000001, 0},
        {3000000001, 1, 3000000001},
        {1, 3000000001, 3000000001},
        {3000000000, 3000000000, 9000000000000000000ULL},
        {-1, 5, 0},
        {5, -1, 0},
        {-2, -3, 0},
        {2, std::int64_t{1047737896} << 32, std::uint64_t{2095475792} << 32},
        {2, std::int64_t{1047737897} << 32, 0},
        {7, 6, 42},
    };
    // The shifted cases straddle 9·10^18: 2 × (1047737896·2^32) = 8,999,999,996,199,698,432 is
    // accepted, while 2 × (1047737897·2^32) = 9,000,000,004,789,633,024 is not. The plain and
    // rounded products must give the same results.
    for (bool const rounded : {false, true}) {
        for (auto const& c : cases) {
            STAmount const a(fdAmount, c.a);
            // A lambda, so errorOf can run it for the failing cases and it can be called directly
            // otherwise.
            auto const product = [&] {
                return rounded ? multiplyAmountsRounded(a, drops(c.b), nativeCurrencyIssuer(), true)
                               : multiplyAmounts(a, drops(c.b), nativeCurrencyIssuer());
            };
            std::string const context = std::to_string(c.a) + " * " + std::to_string(c.b);
            if (c.product == 0) {
                EXPECT_EQ(errorOf(product), "Native value overflow") << context;
                continue;
            }
            STAmount const result = product();
            EXPECT_TRUE(result.native()) << context;
            expectMembers(result, {c.product, 0, false}, context);
            // The product takes the left operand's field, fdAmount, not the generic field of
            // drops().
            EXPECT_EQ(&result.fieldDef(), &fdAmount) << context;
        }
    }
}

TEST(AmountProduct, scaledProducts)
{
    struct Case {
        STAmount a;
        STAmount b;
        CurrencyIssuer pair;
        Members product;
        char const* what;
    };
    // The result's currency comes from the pair argument, not from the operands. 3 × 4 drops into
    // USD is 12, stored as {1.2·10^15, -14}; 5 drops × 0.5 into drops is 2.5, cut to 2; a zero
    // product is {0, -100} in an issued pair and {0, 0} in the native one.
    Case const cases[] = {
        {issued(usd(), 2, 0, false), issued(usd(), 3, 0, false), usd(), {6 * e15, -15, false}, "2 * 3"},
        {issued(usd(), 2, 0, true), issued(eur(), 3, 0, false), eur(), {6 * e15, -15, true}, "signs differ"},
        {issued(usd(), 2, 0, true), issued(usd(), 3, 0, true), usd(), {6 * e15, -15, false}, "signs agree"},
        {drops(3), drops(4), usd(), {12 * e15 / 10, -14, false}, "drops into an issued pair"},
        {drops(5), issued(usd(), 5, -1, false), nativeCurrencyIssuer(), {2, 0, false}, "2.5 drops cut to 2"},
        {issued(usd(), 1, 0, false), drops(1000000), nativeCurrencyIssuer(), {1000000, 0, false}, "into drops"},
        {drops(0), issued(usd(), 5, 0, false), usd(), {0, -100, false}, "zero"},
        {issued(usd(), 5, 0, false), issued(usd(), 0, 0, false), nativeCurrencyIssuer(), {0, 0, false},
         "native zero"},
        // 1.3 * 1.000000000000001 = 1.3000000000000013: the 17th digit 3 is rounded up by the 7.
        {issued(usd(), 13, -1, false), issued(usd(), 1000000000000001, -15, false), usd(),
         {1300000000000002, -15, false}, "the added 7"},
    };
    for (auto const& c : cases) {
        STAmount const product = multiplyAmounts(c.a, c.b, c.pair);
        expectMembers(product, c.product, c.what);
        EXPECT_EQ(product.issue().currency, c.pair.currency) << c.what;
        // A pair whose currency is zero yields a native amount.
        EXPECT_EQ(product.native(), c.pair.currency.isZero()) << c.what;
    }
}

TEST(AmountProduct, overflow)
{
    // 10^60 × 10^40 = 10^100, past the largest exponent.
    EXPECT_EQ(errorOf([] { multiplyAmounts(issued(usd(), 1, 60, false), issued(usd(), 1, 40, false), usd()); }),
              "value overflow");
    // The message names both mantissas and the divisor: 10^34 / 10^14 = 10^20 does not fit in 64
    // bits.
    EXPECT_EQ(errorOf([] { multiplyAmounts(drops(100000000000000000), drops(100000000000000000), usd()); }),
              "overflow: (100000000000000000 * 100000000000000000) / 100000000000000");
    // Just below 2^64 before the rounding digit is added: the sum would wrap.
    EXPECT_EQ(errorOf([] { multiplyAmounts(drops(99999999999999922), drops(18446744073709566), usd()); }),
              "overflow: (99999999999999922 * 18446744073709566) / 100000000000000");
    // The failure is specifically std::overflow_error.
    EXPECT_THROW(multiplyAmounts(drops(99999999999999922), drops(18446744073709566), usd()), std::overflow_error);
}

TEST(AmountQuotient, quotients)
{
    struct Case {
        STAmount num;
        STAmount den;
        CurrencyIssuer pair;
        Members quotient;
        char const* what;
    };
    // One drop by one drop into the unset pair gives the issued 1. Quotients keep 16 digits: 1/3
    // ends in 3, while 2/3 ends in 7. Dividing by -3 drops sets the sign.
    Case const cases[] = {
        {drops(1), drops(1), unsetCurrencyIssuer(), {e15, -15, false}, "one drop by one drop"},
        {drops(1), drops(3), usd(), {3333333333333333, -16, false}, "a third"},
        {drops(2), drops(-3), usd(), {6666666666666667, -16, true}, "two thirds, rounded"},
        {drops(0), drops(3), usd(), {0, -100, false}, "zero numerator"},
        {issued(usd(), 3, 0, false), issued(usd(), 1, 0, false), nativeCurrencyIssuer(), {3, 0, false},
         "into drops"},
        {issued(usd(), 1, 0, true), issued(usd(), 3, 0, true), usd(), {3333333333333333, -16, false}, "signs agree"},
        // A quotient of 16 digits has nothing left to round.
        {issued(usd(), 1234567890123456, -15, false), drops(100000000000000000), usd(),
         {1234567890123456, -32, false}, "denominator of 10^17 drops"},
        {issued(usd(), 1, 0, false), drops(30000000000000000), usd(), {3333333333333333, -32, false},
         "a third of 10^-16, not rounded"},
    };
    for (auto const& c : cases) {
        STAmount const quotient = divideAmounts(c.num, c.den, c.pair);
        expectMembers(quotient, c.quotient, c.what);
        EXPECT_EQ(quotient.issue().currency, c.pair.currency) << c.what;
    }
    // Division by zero must be caught in both rounding directions and for 0/0; the plain
    // divideAmounts call does not use roundUp and is simply repeated.
    for (bool const roundUp : {false, true}) {
        EXPECT_EQ(errorOf([] { divideAmounts(drops(1), drops(0), usd()); }), "division by zero");
        EXPECT_EQ(errorOf([&] { divideAmountsRounded(issued(usd(), 1, 0, false), issued(usd(), 0, 0, false), usd(),
                                                     roundUp); }),
                  "division by zero");
        EXPECT_EQ(errorOf([&] { divideAmountsRounded(drops(0), drops(0), usd(), roundUp); }), "division by zero");
    }
    // 10^80 divided by the smallest issued value, 10^-81, would be 10^161.
    EXPECT_EQ(errorOf([] { divideAmounts(issued(usd(), 1, 80, false), issued(usd(), e15, -96, false), usd()); }),
              "value overflow");
}

TEST(AmountMulDiv, wideProductsAndTheirOverflow)
{
    // mulDiv128 computes a·b/c through a 128-bit product, truncating: 7·3/2 = 10. The rounded form
    // adds its fourth argument before dividing, so (21 + 1)/2 = 11 and (21 + 2)/4 = 5. A quotient
    // above UINT64_MAX throws: 2^63·4/2 = 2^64.
    constexpr std::uint64_t top = std::uint64_t{1} << 63;
    EXPECT_EQ(mulDiv128(UINT64_MAX, UINT64_MAX, UINT64_MAX), UINT64_MAX);
    EXPECT_EQ(mulDiv128(e15, 100000000000000000ULL, e15), 100000000000000000ULL);
    EXPECT_EQ(mulDiv128(7, 3, 2), 10u);
    EXPECT_EQ(mulDivRounded128(7, 3, 2, 1), 11u);
    EXPECT_EQ(mulDivRounded128(7, 3, 4, 2), 5u);
    // Adding UINT64_MAX - 1 leaves the quotient at UINT64_MAX; adding UINT64_MAX itself tips it to
    // 2^64, as the overflow case below shows.
    EXPECT_EQ(mulDivRounded128(UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX - 1), UINT64_MAX);
    EXPECT_EQ(errorOf([] { mulDiv128(top, 4, 2); }), "overflow: (9223372036854775808 * 4) / 2");
    EXPECT_EQ(errorOf([] { mulDivRounded128(top, 4, 2, 1); }), "overflow: ((9223372036854775808 * 4) + 1) / 2");
    EXPECT_EQ(errorOf([] { mulDivRounded128(UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX); }),
              "overflow: ((18446744073709551615 * 18446744073709551615) + 18446744073709551615) / "
              "18446744073709551615");
    EXPECT_THROW(mulDiv128(UINT64_MAX, 2, 1), std::overflow_error);
    // (UINT64_MAX·1 + 1)/1 is 2^64.
    EXPECT_THROW(mulDivRounded128(UINT64_MAX, 1, 1, 1), std::overflow_error);
}

// For native amounts, a value above one drop with a nonzero fraction rounds up (1.5, 1.234 and
// 1.001 all give 2), yet values under one drop become 0 (0.05, 0.003). Whole drops with a positive
// exponent are left as they are.
TEST(AmountRounding, roundToCanonical)
{
    struct Case {
        bool native;
        std::uint64_t mantissa;
        int exponent;
        std::uint64_t roundedMantissa;
        int roundedExponent;
        char const* what;
    };
    // Issued mantissas beyond 16 digits are cut, and any nonzero cut digits add 1:
    // 12345678901234567 becomes 1234567890123457 at -19, 99999999999999999 reaches 10^16 and is
    // renormalised to {10^15, 2}, and UINT64_MAX loses its last four digits and rounds to
    // 1844674407370956 at 4.
    Case const cases[] = {
        {true, 15, -1, 2, 0, "one digit"},
        {true, 1234, -3, 2, 0, "three digits"},
        {true, 10, -1, 1, 0, "exact, one digit"},
        {true, 101, -2, 2, 0, "two digits"},
        {true, 1001, -3, 2, 0, "a cut digit rounds up a last digit of 0"},
        {true, 5, -2, 0, 0, "cut to nothing"},
        {true, 1000, -3, 1, 0, "exact"},
        {true, 3, -3, 0, 0, "cut to nothing"},
        {true, 25, -40, 0, 0, "far below a drop"},
        {true, 7, 0, 7, 0, "whole drops"},
        {true, 7, 2, 7, 2, "whole drops, positive exponent"},
        {false, 9999999999999999, -5, 9999999999999999, -5, "fits"},
        {false, 12345678901234567, -20, 1234567890123457, -19, "17 digits"},
        {false, 12345678901234560, -20, 1234567890123456, -19, "17 digits, exact"},
        {false, 99999999999999990, -20, 9999999999999999, -19, "largest cut once"},
        {false, 99999999999999999, 0, 1000000000000000, 2, "carries into a new digit"},
        {false, 150000000000000001, -20, 1500000000000001, -18, "a cut digit rounds up a last digit of 0"},
        {false, 150000000000000000, -20, 1500000000000000, -18, "18 digits, exact"},
        {false, UINT64_MAX, 0, 1844674407370956, 4, "the widest mantissa"},
    };
    for (auto const& c : cases) {
        std::uint64_t mantissa = c.mantissa;
        int exponent = c.exponent;
        roundToCanonical(c.native, mantissa, exponent);
        EXPECT_EQ(mantissa, c.roundedMantissa) << c.what;
        EXPECT_EQ(exponent, c.roundedExponent) << c.what;
    }
    // Even with an exponent of INT_MIN, the native path must still yield zero drops at exponent 0.
    std::uint64_t mantissa = 5;
    int exponent = INT_MIN;
    roundToCanonical(true, mantissa, exponent);
    EXPECT_EQ(mantissa, 0u);
    EXPECT_EQ(exponent, 0);
}

// Products and quotients that round up to zero, by the switches of the thread.
struct SmallestCase {
    // smallest and drop are the values given to roundUpToSmallest and roundUpToSmallestDrop; the
    // two results are expected for an issued and a native target.
    bool smallest;
    bool drop;
    Members issuedResult;
    Members nativeResult;
};

// Only with roundUpToSmallest on does an issued result become the smallest issued value {10^15,
// -96}; a native result becomes 1 drop only when roundUpToSmallestDrop is on too.
SmallestCase const smallestCases[] = {
    {true, true, {e15, -96, false}, {1, 0, false}},
    {true, false, {e15, -96, false}, {0, 0, false}},
    {false, true, {0, -100, false}, {0, 0, false}},
    {false, false, {0, -100, false}, {0, 0, false}},
};

void expectSmallest(SmallestCase const& c)
{
    // tiny is itself the smallest issued value. Its square, 1e-162, and tiny over huge, 1e-176,
    // lie far below it, so each result depends only on the switches.
    STAmount const tiny = issued(usd(), 1, -81, false);
    STAmount const huge = issued(usd(), 1, 95, false);
    std::string const context = std::string("smallest ") + (c.smallest ? "on" : "off") + ", drop " +
                                (c.drop ? "on" : "off");
    expectMembers(multiplyAmountsRounded(tiny, tiny, usd(), true), c.issuedResult, context);
    expectMembers(multiplyAmountsRounded(tiny, tiny, nativeCurrencyIssuer(), true), c.nativeResult, context);
    expectMembers(divideAmountsRounded(tiny, huge, usd(), true), c.issuedResult, context);
    expectMembers(divideAmountsRounded(tiny, huge, nativeCurrencyIssuer(), true), c.nativeResult, context);
    // Rounding down, or up toward zero from below, gives zero whatever the switches say.
    expectMembers(multiplyAmountsRounded(tiny, tiny, usd(), false), {0, -100, false}, context);
    expectMembers(multiplyAmountsRounded(tiny, -tiny, usd(), true), {0, -100, false}, context);
    expectMembers(divideAmountsRounded(-tiny, huge, nativeCurrencyIssuer(), true), {0, 0, false}, context);
}

TEST(AmountRounding, resultsThatRoundUpToNothing)
{
    for (auto const& c : smallestCases) {
        // Both settings are undone at the end of each iteration, drop before smallest, so each
        // case starts from the thread's earlier values.
        SwitchSetting const smallest(roundUpToSmallest, c.smallest);
        SwitchSetting const drop(roundUpToSmallestDrop, c.drop);
        expectSmallest(c);
    }
}

// The switches are per-thread values: a new thread starts with both on even while this thread has
// roundUpToSmallest off. The other thread's own write to roundUpToSmallestDrop never reaches this
// thread.
TEST(AmountRounding, switchesBelongToTheirThread)
{
    {
        SwitchSetting const off(roundUpToSmallest, false);
        std::thread other([] {
            EXPECT_TRUE(*roundUpToSmallest);
            expectSmallest(smallestCases[0]);
            *roundUpToSmallestDrop = false;
            expectSmallest(smallestCases[1]);
        });
        other.join();
        // Back on this thread, smallest is still off and drop still on, matching the third case.
        expectSmallest(smallestCases[2]);
    }
    // Leaving the block restored the earlier setting, so both switches read true here.
    EXPECT_TRUE(*roundUpToSmallest);
    EXPECT_TRUE(*roundUpToSmallestDrop);
    expectSmallest(smallestCases[0]);
}

} // namespace
