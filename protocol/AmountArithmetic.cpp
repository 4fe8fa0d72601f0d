#include "protocol/AmountArithmetic.h"

#include "foundation/Exceptions.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ondine {

LocalValue<bool> roundUpToSmallest(true);
LocalValue<bool> roundUpToSmallestDrop(true);

namespace {

using uint128 = unsigned __int128;

constexpr std::uint64_t tenTo14 = 100000000000000ULL;
constexpr std::uint64_t tenTo17 = 100000000000000000ULL;

[[noreturn]] void overflow(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    throwWithLog<std::overflow_error>("overflow: (" + std::to_string(a) + " * " + std::to_string(b) + ") / " +
                                      std::to_string(c));
}

// Adds the digit that rounds a quotient of mulDiv128 (a * b / c) when the canonical pass is
// going to cut its last digits: beyond 16 digits in an issued pair, below whole drops in the
// native one. A result that nothing is cut from is complete, and adding to it would only make
// it wrong. A sum beyond 64 bits is that operation's overflow.
std::uint64_t withRoundingDigit(CurrencyIssuer const& issue, std::uint64_t quotient, int exponent,
                                std::uint64_t digit, std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    bool const cut = issue.currency.isZero() ? exponent < 0 : quotient > STAmount::maxMantissa;
    if (!cut)
        return quotient;
    if (quotient > UINT64_MAX - digit)
        overflow(a, b, c);
    return quotient + digit;
}

bool comparable(STAmount const& a, STAmount const& b) noexcept
{
    return a.native() == b.native() && a.issue().currency == b.issue().currency;
}

STAmount zeroOf(CurrencyIssuer const& issue)
{
    return STAmount(issue, std::uint64_t{0}, 0, false);
}

// An operand of a product or quotient with 16 digits or more: native drops are brought up to
// the mantissa an issued operand has.
struct Operand {
    std::uint64_t mantissa;
    int exponent;
};

Operand operandOf(STAmount const& amount) noexcept
{
    Operand operand{amount.mantissa(), amount.exponent()};
    if (amount.native()) {
        while (operand.mantissa < STAmount::minMantissa) {
            operand.mantissa *= 10;
            --operand.exponent;
        }
    }
    return operand;
}

// Drops times drops, exact. The bounds keep the product within 64 bits; a negative operand is
// the smaller one and, as an unsigned number, far above them.
STAmount nativeProduct(STAmount const& a, STAmount const& b)
{
    std::int64_t const x = signedDrops(a);
    std::int64_t const y = signedDrops(b);
    auto const minV = static_cast<std::uint64_t>(std::min(x, y));
    auto const maxV = static_cast<std::uint64_t>(std::max(x, y));
    if (minV > 3000000000ULL || (maxV >> 32) * minV > 2095475792ULL)
        throwWithLog<std::runtime_error>("Native value overflow");
    return STAmount(a.fieldDef(), minV * maxV, false);
}

// The end of a rounded product or quotient whose mantissa still has too many digits.
STAmount roundedResult(CurrencyIssuer const& issue, std::uint64_t mantissa, int exponent, bool negative,
                       bool roundUp)
{
    bool const native = issue.currency.isZero();
    if (negative != roundUp)
        roundToCanonical(native, mantissa, exponent);
    STAmount const result(issue, mantissa, exponent, negative);
    if (roundUp && !negative && result.mantissa() == 0 && *roundUpToSmallest) {
        if (native && *roundUpToSmallestDrop)
            return STAmount(issue, std::uint64_t{1}, 0, false);
        return STAmount(issue, STAmount::minMantissa, STAmount::minExponent, false);
    }
    return result;
}

} // namespace

std::uint64_t mulDiv128(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    uint128 const quotient = uint128{a} * b / c;
    if (quotient > UINT64_MAX)
        overflow(a, b, c);
    return static_cast<std::uint64_t>(quotient);
}

std::uint64_t mulDivRounded128(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t rounding)
{
    // (2^64 - 1)^2 + 2^64 - 1 is still below 2^128: the sum cannot wrap.
    uint128 const quotient = (uint128{a} * b + rounding) / c;
    if (quotient > UINT64_MAX) {
        throwWithLog<std::overflow_error>("overflow: ((" + std::to_string(a) + " * " + std::to_string(b) + ") + " +
                                          std::to_string(rounding) + ") / " + std::to_string(c));
    }
    return static_cast<std::uint64_t>(quotient);
}

void roundToCanonical(bool native, std::uint64_t& mantissa, int& exponent)
{
    if (native ? exponent >= 0 : mantissa <= STAmount::maxMantissa)
        return;
    // Cut to one digit more than is kept, remembering whether anything but zeros went: that
    // rounds up as much as a last digit that is not 0 does.
    bool cutSomething = false;
    while (mantissa != 0 && (native ? exponent < -1 : mantissa > 10 * STAmount::maxMantissa)) {
        cutSomething = cutSomething || mantissa % 10 != 0;
        mantissa /= 10;
        ++exponent;
    }
    // A native amount cut to nothing stays zero: whether it becomes a drop is for the switches.
    if (mantissa == 0) {
        exponent = 0;
        return;
    }
    bool const up = mantissa % 10 != 0 || cutSomething;
    mantissa = mantissa / 10 + (up ? 1 : 0);
    ++exponent;
}

STAmount operator+(STAmount const& a, STAmount const& b)
{
    if (!comparable(a, b))
        throwWithLog<std::runtime_error>("Can't add amounts that are't comparable!");
    if (b.mantissa() == 0)
        return a;
    if (a.mantissa() == 0)
        return STAmount(a.fieldDef(), a.issue(), b.mantissa(), b.exponent(), b.negative());

    if (a.native()) {
        std::int64_t sum;
        if (__builtin_add_overflow(signedDrops(a), signedDrops(b), &sum))
            throwWithLog<std::runtime_error>("Native value overflow");
        return STAmount(a.fieldDef(), sum);
    }

    auto const [sum, exponent] =
        detail::addAligned(signedFrom(a.mantissa(), a.negative()), a.exponent(),
                           signedFrom(b.mantissa(), b.negative()), b.exponent());
    if (sum >= -detail::cancelledSum && sum <= detail::cancelledSum)
        return STAmount(a.fieldDef(), a.issue(), std::uint64_t{0}, 0, false);
    uint128 const magnitude = sum < 0 ? 0 - static_cast<uint128>(sum) : static_cast<uint128>(sum);
    if (magnitude > UINT64_MAX)
        throwWithLog<std::runtime_error>("value overflow");
    return STAmount(a.fieldDef(), a.issue(), static_cast<std::uint64_t>(magnitude), exponent, sum < 0);
}

STAmount operator-(STAmount const& a, STAmount const& b)
{
    return a + -b;
}

STAmount& operator+=(STAmount& target, STAmount const& other)
{
    target = target + other;
    return target;
}

STAmount& operator-=(STAmount& target, STAmount const& other)
{
    target = target - other;
    return target;
}

bool operator<(STAmount const& a, STAmount const& b)
{
    if (!comparable(a, b))
        throwWithLog<std::runtime_error>("Can't compare amounts that are't comparable!");
    if (a.negative() != b.negative())
        return a.negative();
    if (a.mantissa() == 0)
        return !b.negative() && b.mantissa() != 0;
    if (b.mantissa() == 0)
        return false;
    if (a.exponent() == b.exponent() && a.mantissa() == b.mantissa())
        return false;
    bool const smallerMagnitude =
        a.exponent() != b.exponent() ? a.exponent() < b.exponent() : a.mantissa() < b.mantissa();
    return a.negative() ? !smallerMagnitude : smallerMagnitude;
}

STAmount multiplyAmounts(STAmount const& a, STAmount const& b, CurrencyIssuer const& issue)
{
    if (a.mantissa() == 0 || b.mantissa() == 0)
        return zeroOf(issue);
    if (a.native() && b.native() && issue.currency.isZero())
        return nativeProduct(a, b);

    Operand const x = operandOf(a);
    Operand const y = operandOf(b);
    int const exponent = x.exponent + y.exponent + 14;
    std::uint64_t const product = withRoundingDigit(issue, mulDiv128(x.mantissa, y.mantissa, tenTo14), exponent, 7,
                                                    x.mantissa, y.mantissa, tenTo14);
    return STAmount(issue, product, exponent, a.negative() != b.negative());
}

STAmount divideAmounts(STAmount const& numerator, STAmount const& denominator, CurrencyIssuer const& issue)
{
    if (denominator.mantissa() == 0)
        throwWithLog<std::runtime_error>("division by zero");
    if (numerator.mantissa() == 0)
        return zeroOf(issue);

    Operand const num = operandOf(numerator);
    Operand const den = operandOf(denominator);
    int const exponent = num.exponent - den.exponent - 17;
    std::uint64_t const quotient = withRoundingDigit(issue, mulDiv128(num.mantissa, tenTo17, den.mantissa), exponent,
                                                     5, num.mantissa, tenTo17, den.mantissa);
    return STAmount(issue, quotient, exponent, numerator.negative() != denominator.negative());
}

STAmount multiplyAmountsRounded(STAmount const& a, STAmount const& b, CurrencyIssuer const& issue, bool roundUp)
{
    if (a.mantissa() == 0 || b.mantissa() == 0)
        return zeroOf(issue);
    if (a.native() && b.native() && issue.currency.isZero())
        return nativeProduct(a, b);

    Operand const x = operandOf(a);
    Operand const y = operandOf(b);
    bool const negative = a.negative() != b.negative();
    std::uint64_t const rounding = negative != roundUp ? tenTo14 - 1 : 0;
    return roundedResult(issue, mulDivRounded128(x.mantissa, y.mantissa, tenTo14, rounding),
                         x.exponent + y.exponent + 14, negative, roundUp);
}

STAmount divideAmountsRounded(STAmount const& numerator, STAmount const& denominator, CurrencyIssuer const& issue,
                              bool roundUp)
{
    if (denominator.mantissa() == 0)
        throwWithLog<std::runtime_error>("division by zero");
    if (numerator.mantissa() == 0)
        return zeroOf(issue);

    Operand const num = operandOf(numerator);
    Operand const den = operandOf(denominator);
    bool const negative = numerator.negative() != denominator.negative();
    std::uint64_t const rounding = negative != roundUp ? den.mantissa - 1 : 0;
    return roundedResult(issue, mulDivRounded128(num.mantissa, tenTo17, den.mantissa, rounding),
                         num.exponent - den.exponent - 17, negative, roundUp);
}

} // namespace ondine
