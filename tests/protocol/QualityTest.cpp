/*
 * Tests Quality, a packed 64-bit rate whose top byte holds the exponent plus 100 and whose low
 * bits hold a 16-digit mantissa, along with the RateFactor helpers that scale amounts. A Quality
 * built from an offer is in divided by out. ceilIn and ceilOut cut an offer to a limit on one side
 * and derive the other side at the quality. composedQuality multiplies two qualities.
 */
#include "protocol/AmountArithmetic.h"
#include "protocol/Quality.h"
#include "protocol/RateFactor.h"
#include "tests/support/Amounts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

using namespace ondine;
using kox::test::errorOf;
using kox::test::eur;
using kox::test::expectMembers;
using kox::test::issued;
using kox::test::usd;

// 10^15 is the smallest 16-digit mantissa, so 2 * e15 at exponent -15 means 2.
constexpr std::uint64_t e15 = 1000000000000000ULL;

// The quality value of mantissa * 10^exponent.
std::uint64_t qualityValue(std::uint64_t mantissa, int exponent)
{
    // For example, 2 * e15 at -15 packs as (85 << 56) | 2000000000000000.
    return (static_cast<std::uint64_t>(exponent + 100) << 56) | mantissa;
}

AmountPair offer(std::uint64_t in, std::uint64_t out)
{
    // In is USD and out is EUR, both whole amounts at exponent 0.
    return {issued(usd(), in, 0, false), issued(eur(), out, 0, false)};
}

TEST(Quality, valueStepsAndRate)
{
    EXPECT_EQ(Quality(offer(2, 1)).value(), qualityValue(2 * e15, -15));
    // One third normalised to 16 digits is 3333333333333333 times 10^-16.
    EXPECT_EQ(Quality(offer(1, 3)).value(), qualityValue(3333333333333333, -16));
    // An out of zero gives the value 0.
    EXPECT_EQ(Quality(offer(1, 0)).value(), 0u);

    Quality q(100);
    // Each increment or decrement moves the raw value by one, with increments going down; the
    // postfix forms return the old value.
    EXPECT_EQ((++q).value(), 99u);
    EXPECT_EQ((q++).value(), 99u);
    EXPECT_EQ(q.value(), 98u);
    EXPECT_EQ((--q).value(), 99u);
    EXPECT_EQ((q--).value(), 99u);
    EXPECT_EQ(q.value(), 100u);

    // rateOne converts back to the amount 1 with no currency set.
    STAmount const one = Quality(STAmount::rateOne).rate();
    expectMembers(one, {e15, -15, false}, "rate one");
    EXPECT_EQ(one.issue().currency, unsetCurrency());
    // A zero quality gives the zero amount, with mantissa 0 and exponent -100.
    expectMembers(Quality(0).rate(), {0, -100, false}, "no rate");
}

TEST(Quality, roundToDigits)
{
    struct Case {
        std::uint64_t mantissa;
        int digits;
        std::uint64_t rounded;
    };
    Case const cases[] = {
        {1234567890123456, 3, 1240000000000000},   {1240000000000000, 3, 1240000000000000},
        {1234567890123456, 16, 1234567890123456},  {1234567890123456, 15, 1234567890123460},
        {1234567890123456, 1, 2000000000000000},   {1000000000000000, 1, 1000000000000000},
        {1234567890123456, 0, 10000000000000000},  {9999999999999999, 2, 10000000000000000},
    };
    for (auto const& c : cases) {
        for (int const exponent : {-96, -15, 80}) {
            // The mantissa is rounded up to the given number of significant digits and the
            // exponent is kept. A carry, as for 9999999999999999 at two digits, or zero digits,
            // leaves 10^16 without renormalising.
            Quality const rounded = Quality(qualityValue(c.mantissa, exponent)).roundToDigits(c.digits);
            EXPECT_EQ(rounded.value(), qualityValue(c.rounded, exponent))
                << c.mantissa << " to " << c.digits << " digits, exponent " << exponent;
        }
    }
    // Digit counts outside 0 to 16 throw logic_error.
    for (int const digits : {-1, 17, 1000}) {
        EXPECT_THROW((void)Quality(STAmount::rateOne).roundToDigits(digits), std::logic_error) << digits;
    }
}

TEST(Quality, ceilInAndCeilOut)
{
    Quality const two(qualityValue(2 * e15, -15));
    Quality const three(qualityValue(3 * e15, -15));
    Quality const half(qualityValue(5 * e15, -16));
    struct Case {
        bool in;  // ceilIn, else ceilOut
        Quality quality;
        AmountPair pair;
        STAmount limit;
        AmountPair expected;
        char const* what;
    };
    // ceilIn with a limit below the offer's in sets in to the limit and out to limit divided by
    // quality, rounded up and capped at the offer's out: quality 2 with limit 4 gives out 2, and
    // quality 3 with limit 1 gives 0.3333333333333334. ceilOut is the mirror image: 1.1 times
    // 0.3333333333333333 rounds up to 0.3666666666666667, and any in above the offer's in is
    // capped.
    Case const cases[] = {
        {true, two, offer(10, 5), issued(usd(), 4, 0, false), offer(4, 2), "in cut to the limit"},
        {true, two, offer(10, 5), issued(usd(), 10, 0, false), offer(10, 5), "at the limit"},
        {true, two, offer(10, 5), issued(usd(), 20, 0, false), offer(10, 5), "under the limit"},
        {true, half, offer(10, 5), issued(usd(), 4, 0, false), offer(4, 5), "out never above the offer's"},
        {true, three, offer(10, 5), issued(usd(), 1, 0, false),
         {issued(usd(), 1, 0, false), issued(eur(), 3333333333333334, -16, false)}, "out rounded up"},
        {false, two, offer(10, 5), issued(eur(), 2, 0, false), offer(4, 2), "out cut to the limit"},
        {false, two, offer(10, 5), issued(eur(), 5, 0, false), offer(10, 5), "at the limit"},
        {false, three, offer(10, 5), issued(eur(), 4, 0, false), offer(10, 4), "in never above the offer's"},
        {false, Quality(qualityValue(3333333333333333, -16)), offer(10, 5), issued(eur(), 1, 0, false),
         {issued(usd(), 3333333333333333, -16, false), issued(eur(), 1, 0, false)}, "in rounded up, exact"},
        {false, Quality(qualityValue(3333333333333333, -16)), offer(10, 5), issued(eur(), 11, -1, false),
         {issued(usd(), 3666666666666667, -16, false), issued(eur(), 11, -1, false)}, "in rounded up"},
    };
    for (auto const& c : cases) {
        AmountPair const result = c.in ? c.quality.ceilIn(c.pair, c.limit) : c.quality.ceilOut(c.pair, c.limit);
        EXPECT_EQ(result.in, c.expected.in) << c.what << ": in " << result.in;
        EXPECT_EQ(result.out, c.expected.out) << c.what << ": out " << result.out;
        // The currencies of both sides are carried into the result.
        EXPECT_EQ(result.in.issue().currency, usd().currency) << c.what;
        EXPECT_EQ(result.out.issue().currency, eur().currency) << c.what;
    }
    // A limit in the out currency passed to ceilIn throws the amount comparison error.
    EXPECT_EQ(errorOf([&] { two.ceilIn(offer(10, 5), issued(eur(), 4, 0, false)); }),
              "Can't compare amounts that are't comparable!");
}

TEST(Quality, composedQuality)
{
    struct Case {
        Quality a;
        Quality b;
        std::uint64_t composed;
    };
    // rateOne composes as the identity and zero composes to zero.
    Case const cases[] = {
        {Quality(qualityValue(2 * e15, -15)), Quality(qualityValue(3 * e15, -15)), qualityValue(6 * e15, -15)},
        // 0.3333333333333333 squared is 0.11111111111111108889: rounded up in its 16th digit.
        {Quality(qualityValue(3333333333333333, -16)), Quality(qualityValue(3333333333333333, -16)),
         qualityValue(1111111111111111, -16)},
        {Quality(STAmount::rateOne), Quality(qualityValue(1234567890123456, 3)), qualityValue(1234567890123456, 3)},
        {Quality(0), Quality(STAmount::rateOne), 0},
    };
    for (auto const& c : cases)
        EXPECT_EQ(composedQuality(c.a, c.b).value(), c.composed) << c.a.value() << " and " << c.b.value();
}

TEST(RateFactor, amountsAtARate)
{
    // Rates count in billionths: 1005000000 is 1.005 and 3000000000 is 3, as rateAsAmount shows.
    RateFactor const fivePerMille{1005000000};
    RateFactor const three{3000000000};

    STAmount const parity = rateAsAmount(parityRate);
    expectMembers(parity, {e15, -15, false}, "parity");
    EXPECT_EQ(parity.issue().currency, unsetCurrency());
    // The parity amount has no currency and uses the placeholder account as its issuer.
    EXPECT_EQ(parity.issue().issuer, placeholderAccount());
    expectMembers(rateAsAmount(fivePerMille), {1005000000000000, -15, false}, "1.005");

    STAmount const hundred(fdLimitAmount, usd(), 100, 0, false);
    struct Case {
        STAmount result;
        STAmount expected;
        char const* what;
    };
    // The unrounded forms keep the amount's kind. The rounded forms take a direction and
    // optionally the result's issue, so 10^-6 USD divided by 3 into drops gives 1 when rounding up
    // and 0 when rounding down.
    Case const cases[] = {
        {multiplyByRate(hundred, fivePerMille), issued(usd(), 1005, -1, false), "times 1.005"},
        {divideByRate(issued(usd(), 1005, -1, false), fivePerMille), hundred, "by 1.005"},
        {multiplyByRate(STAmount(1000, false), fivePerMille), STAmount(1005, false), "drops times 1.005"},
        {divideByRateRounded(issued(usd(), 1, 0, false), three, true), issued(usd(), 3333333333333334, -16, false),
         "a third, up"},
        {divideByRateRounded(issued(usd(), 1, 0, false), three, false), issued(usd(), 3333333333333333, -16, false),
         "a third, down"},
        {divideByRateRounded(issued(usd(), 1, -6, false), three, nativeCurrencyIssuer(), true), STAmount(1, false),
         "into drops, up"},
        {divideByRateRounded(issued(usd(), 1, -6, false), three, nativeCurrencyIssuer(), false),
         STAmount(0, false), "into drops, down"},
        {multiplyByRateRounded(issued(usd(), 1, 0, true), three, true), issued(usd(), 3, 0, true), "negative"},
        {multiplyByRateRounded(issued(usd(), 1, 0, false), three, nativeCurrencyIssuer(), true),
         STAmount(3, false), "into drops"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what << ": " << c.result;
        EXPECT_EQ(c.result.issue().issuer, c.expected.issue().issuer) << c.what;
    }

    // At parity the amount comes back as it is, field and pair included.
    for (STAmount const& same :
         {multiplyByRate(hundred, parityRate), divideByRate(hundred, parityRate),
          multiplyByRateRounded(hundred, parityRate, true), divideByRateRounded(hundred, parityRate, false),
          multiplyByRateRounded(hundred, parityRate, nativeCurrencyIssuer(), true),
          divideByRateRounded(hundred, parityRate, eur(), true)}) {
        EXPECT_EQ(same, hundred);
        // The field definition is compared by address, so the result keeps the very same field.
        EXPECT_EQ(&same.fieldDef(), &fdLimitAmount);
        EXPECT_EQ(same.issue().currency, usd().currency);
    }

    // Dividing by a zero rate throws, while multiplying by it gives the canonical zero.
    EXPECT_EQ(errorOf([&] { divideByRate(hundred, RateFactor{0}); }), "division by zero");
    EXPECT_EQ(errorOf([&] { divideByRateRounded(hundred, RateFactor{0}, true); }), "division by zero");
    expectMembers(multiplyByRate(hundred, RateFactor{0}), {0, -100, false}, "times zero");
}

} // namespace
