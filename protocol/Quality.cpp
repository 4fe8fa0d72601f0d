/*
 * Implements Quality over a 64-bit rate whose top byte holds an exponent biased by 100 and whose
 * low 56 bits hold the mantissa. The step operators move the raw value, roundToDigits rounds the
 * mantissa in place, and ceilIn and ceilOut shrink an offer through rate(). Composing two
 * qualities multiplies their rates and re-encodes the product.
 */
#include "protocol/Quality.h"

#include "foundation/Exceptions.h"
#include "protocol/AmountArithmetic.h"

#include <stdexcept>
#include <string>

namespace ondine {

namespace {

constexpr std::uint64_t mantissaBits = (std::uint64_t{1} << 56) - 1;
constexpr int rateExponentBias = 100;

// steps[d] is the step of a mantissa with d significant digits: 10^(16 - d).
constexpr std::uint64_t steps[] = {
    10000000000000000ULL, 1000000000000000ULL, 100000000000000ULL, 10000000000000ULL, 1000000000000ULL,
    100000000000ULL,      10000000000ULL,      1000000000ULL,      100000000ULL,      10000000ULL,
    1000000ULL,           100000ULL,           10000ULL,           1000ULL,           100ULL,
    10ULL,                1ULL,
};
constexpr int maxDigits = static_cast<int>(sizeof steps / sizeof steps[0]) - 1;

std::uint64_t rateOf(STAmount const& amount) noexcept
{
    // For example, exponent -15 and mantissa 1000000000000000 put 85 in the top byte above that
    // mantissa.
    return (static_cast<std::uint64_t>(amount.exponent() + rateExponentBias) << 56) | amount.mantissa();
}

} // namespace

Quality::Quality(AmountPair const& pair) : value_(exchangeRate(pair.out, pair.in)) {}

Quality& Quality::operator++() noexcept
{
    // Better means a smaller value, so ++ decrements.
    --value_;
    return *this;
}

Quality Quality::operator++(int) noexcept
{
    Quality const before = *this;
    --value_;
    return before;
}

Quality& Quality::operator--() noexcept
{
    ++value_;
    return *this;
}

Quality Quality::operator--(int) noexcept
{
    Quality const before = *this;
    ++value_;
    return before;
}

STAmount Quality::rate() const
{
    return amountFromRate(value_);
}

Quality Quality::roundToDigits(int digits) const
{
    if (digits < 0 || digits > maxDigits)
        throwWithLog<std::logic_error>("Quality::roundToDigits: " + std::to_string(digits) +
                                       " digits, not between 0 and 16");
    std::uint64_t const step = steps[digits];
    // Adding step - 1 and then cutting off the remainder rounds up: with 2 digits the step is
    // 10^14, so 1234000000000000 becomes 1300000000000000.
    std::uint64_t mantissa = (value_ & mantissaBits) + step - 1;
    mantissa -= mantissa % step;
    return Quality((value_ & ~mantissaBits) | mantissa);
}

AmountPair Quality::ceilIn(AmountPair const& pair, STAmount const& limit) const
{
    if (!(pair.in > limit))
        return pair;
    // Out is limit divided by the rate, rounded up, in the issue of the pair's out.
    AmountPair result{limit, divideAmountsRounded(limit, rate(), pair.out.issue(), true)};
    // Rounding up can overshoot, so out is capped at the pair's own.
    if (result.out > pair.out)
        result.out = pair.out;
    return result;
}

AmountPair Quality::ceilOut(AmountPair const& pair, STAmount const& limit) const
{
    if (!(pair.out > limit))
        return pair;
    AmountPair result{multiplyAmountsRounded(limit, rate(), pair.in.issue(), true), limit};
    if (result.in > pair.in)
        result.in = pair.in;
    return result;
}

Quality composedQuality(Quality const& a, Quality const& b)
{
    // rateOf turns the product back into the rate encoding.
    return Quality(rateOf(multiplyAmountsRounded(a.rate(), b.rate(), unsetCurrencyIssuer(), true)));
}

} // namespace ondine
