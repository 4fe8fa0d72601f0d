/*
 * Applies transfer rates, held as billionths, to amounts. The rate is turned into an amount of
 * value times 10^-9, and the amount arithmetic multiplies or divides by it, rounded or not. Every
 * function returns its input unchanged at parity without doing any arithmetic.
 */
#include "protocol/RateFactor.h"

#include "protocol/AmountArithmetic.h"

namespace ondine {

STAmount rateAsAmount(RateFactor rate)
{
    // For example, 1002000000 becomes 1002000000 * 10^-9, that is 1.002.
    return STAmount(unsetCurrencyIssuer(), std::uint64_t{rate.value}, -9, false);
}

STAmount multiplyByRate(STAmount const& amount, RateFactor rate)
{
    if (rate == parityRate)
        return amount;
    return multiplyAmounts(amount, rateAsAmount(rate), amount.issue());
}

STAmount multiplyByRateRounded(STAmount const& amount, RateFactor rate, bool roundUp)
{
    // The overloads without an issue forward with the amount's own issue.
    return multiplyByRateRounded(amount, rate, amount.issue(), roundUp);
}

STAmount multiplyByRateRounded(STAmount const& amount, RateFactor rate, CurrencyIssuer const& issue, bool roundUp)
{
    if (rate == parityRate)
        return amount;
    return multiplyAmountsRounded(amount, rateAsAmount(rate), issue, roundUp);
}

STAmount divideByRate(STAmount const& amount, RateFactor rate)
{
    if (rate == parityRate)
        return amount;
    return divideAmounts(amount, rateAsAmount(rate), amount.issue());
}

STAmount divideByRateRounded(STAmount const& amount, RateFactor rate, bool roundUp)
{
    return divideByRateRounded(amount, rate, amount.issue(), roundUp);
}

STAmount divideByRateRounded(STAmount const& amount, RateFactor rate, CurrencyIssuer const& issue, bool roundUp)
{
    if (rate == parityRate)
        return amount;
    return divideAmountsRounded(amount, rateAsAmount(rate), issue, roundUp);
}

} // namespace ondine
