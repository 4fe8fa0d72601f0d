#include "protocol/AmountArithmetic.h"

#include "foundation/Exceptions.h"

#include <stdexcept>
#include <string>

namespace ondine {

namespace {

using uint128 = unsigned __int128;

constexpr std::uint64_t tenTo17 = 100000000000000000ULL;

// Native drops brought to the 16-digit mantissa that issued operands have.
void scaleToIssued(std::uint64_t& mantissa, int& exponent)
{
    while (mantissa < STAmount::minMantissa) {
        mantissa *= 10;
        --exponent;
    }
}

} // namespace

std::uint64_t mulDiv128(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    uint128 const quotient = uint128{a} * b / c;
    if (quotient > UINT64_MAX) {
        throwWithLog<std::overflow_error>("overflow: (" + std::to_string(a) + " * " + std::to_string(b) + ") / " +
                                          std::to_string(c));
    }
    return static_cast<std::uint64_t>(quotient);
}

STAmount divideAmounts(STAmount const& numerator, STAmount const& denominator, CurrencyIssuer const& issue)
{
    if (denominator.mantissa() == 0)
        throwWithLog<std::runtime_error>("division by zero");
    if (numerator.mantissa() == 0)
        return STAmount(issue, std::uint64_t{0}, 0, false);

    std::uint64_t numMantissa = numerator.mantissa();
    int numExponent = numerator.exponent();
    std::uint64_t denMantissa = denominator.mantissa();
    int denExponent = denominator.exponent();
    if (numerator.native())
        scaleToIssued(numMantissa, numExponent);
    if (denominator.native())
        scaleToIssued(denMantissa, denExponent);

    // The quotient carries 17 or 18 digits; the added 5 rounds the last of them before the
    // canonical pass cuts it off.
    return STAmount(issue, mulDiv128(numMantissa, tenTo17, denMantissa) + 5, numExponent - denExponent - 17,
                    numerator.negative() != denominator.negative());
}

} // namespace ondine
