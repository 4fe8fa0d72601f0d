#include "protocol/IOUAmount.h"

#include "foundation/Exceptions.h"
#include "protocol/DecimalText.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace ondine {

namespace {

using uint128 = unsigned __int128;

constexpr std::array<uint128, 30> powersOfTen = [] {
    std::array<uint128, 30> powers{};
    uint128 power = 1;
    for (auto& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// The index of the first power of ten at or above v.
int log10Ceil(uint128 v)
{
    return static_cast<int>(std::lower_bound(powersOfTen.begin(), powersOfTen.end(), v) - powersOfTen.begin());
}

// The index below that, unless the power is v itself.
int log10Floor(uint128 v)
{
    int const ceil = log10Ceil(v);
    return ceil < static_cast<int>(powersOfTen.size()) && powersOfTen[ceil] == v ? ceil : ceil - 1;
}

// The digits a 64-bit signed mantissa can always hold.
int fl64()
{
    static int const digits = log10Floor(std::numeric_limits<std::int64_t>::max());
    return digits;
}

} // namespace

IOUAmount::IOUAmount(std::int64_t mantissa, int exponent) : mantissa_(mantissa), exponent_(exponent)
{
    normalize();
}

void IOUAmount::normalize()
{
    if (mantissa_ == 0) {
        exponent_ = zeroExponent;
        return;
    }
    bool const negative = mantissa_ < 0;
    std::uint64_t value = magnitudeOf(mantissa_);
    while (value < minMantissa && exponent_ > minExponent) {
        value *= 10;
        --exponent_;
    }
    while (value > maxMantissa) {
        if (exponent_ >= maxExponent)
            throwWithLog<std::overflow_error>("IOUAmount::normalize");
        value /= 10;
        ++exponent_;
    }
    if (exponent_ < minExponent || value < minMantissa) {
        mantissa_ = 0;
        exponent_ = zeroExponent;
        return;
    }
    if (exponent_ > maxExponent)
        throwWithLog<std::overflow_error>("value overflow");
    mantissa_ = signedFrom(value, negative);
}

IOUAmount& IOUAmount::operator+=(IOUAmount const& other)
{
    if (other.mantissa_ == 0)
        return *this;
    if (mantissa_ == 0) {
        *this = other;
        return *this;
    }
    auto const [sum, exponent] = detail::addAligned(mantissa_, exponent_, other.mantissa_, other.exponent_);
    if (sum >= -detail::cancelledSum && sum <= detail::cancelledSum) {
        mantissa_ = 0;
        exponent_ = zeroExponent;
        return *this;
    }
    // Normalized mantissas stay below 10^16, so their sum fits 64 bits.
    mantissa_ = static_cast<std::int64_t>(sum);
    exponent_ = exponent;
    normalize();
    return *this;
}

bool operator<(IOUAmount const& a, IOUAmount const& b) noexcept
{
    bool const aNegative = a.mantissa() < 0;
    if (aNegative != (b.mantissa() < 0))
        return aNegative;
    if (a.mantissa() == 0)
        return b.mantissa() > 0;
    if (b.mantissa() == 0)
        return false;
    if (a.exponent() != b.exponent())
        return aNegative ? a.exponent() > b.exponent() : a.exponent() < b.exponent();
    return a.mantissa() < b.mantissa();
}

std::string iouAmountToText(IOUAmount const& amount)
{
    return detail::decimalText(magnitudeOf(amount.mantissa()), amount.exponent(), amount.mantissa() < 0, false);
}

IOUAmount mulRatio(IOUAmount const& amount, std::uint32_t num, std::uint32_t den, bool roundUp)
{
    if (den == 0)
        throwWithLog<std::runtime_error>("division by zero");

    bool const negative = amount.mantissa() < 0;
    uint128 const product = uint128{magnitudeOf(amount.mantissa())} * num;
    uint128 low = product / den;
    uint128 rem = product - low * den;
    int exponent = amount.exponent();

    // Bring in as many digits of the fraction as a 64-bit mantissa holds.
    if (rem != 0) {
        int const roomToGrow = fl64() - log10Ceil(low);
        if (roomToGrow > 0) {
            exponent -= roomToGrow;
            low *= powersOfTen[roomToGrow];
            rem *= powersOfTen[roomToGrow];
        }
        uint128 const carried = rem / den;
        low += carried;
        rem -= carried * den;
    }

    bool hasRem = rem != 0;
    int const mustShrink = log10Ceil(low) - fl64();
    if (mustShrink > 0) {
        uint128 const shrunk = low / powersOfTen[mustShrink];
        hasRem = hasRem || shrunk * powersOfTen[mustShrink] != low;
        exponent += mustShrink;
        low = shrunk;
    }
    // The 16-digit form cuts up to two digits more, and a value below the smallest amount
    // becomes zero: what is cut there is a remainder as well, or rounding up could fall below
    // the exact value.
    while (low > IOUAmount::maxMantissa && exponent < IOUAmount::maxExponent) {
        hasRem = hasRem || low % 10 != 0;
        low /= 10;
        ++exponent;
    }
    IOUAmount const result(signedFrom(static_cast<std::uint64_t>(low), negative), exponent);
    hasRem = hasRem || (low != 0 && result.mantissa() == 0);
    if (!hasRem)
        return result;

    if (roundUp && !negative) {
        if (result.mantissa() == 0)
            return IOUAmount(static_cast<std::int64_t>(IOUAmount::minMantissa), IOUAmount::minExponent);
        return IOUAmount(result.mantissa() + 1, result.exponent());
    }
    if (!roundUp && negative) {
        if (result.mantissa() == 0)
            return IOUAmount(-static_cast<std::int64_t>(IOUAmount::minMantissa), IOUAmount::minExponent);
        return IOUAmount(result.mantissa() - 1, result.exponent());
    }
    return result;
}

namespace detail {

AlignedSum addAligned(std::int64_t a, int aExponent, std::int64_t b, int bExponent) noexcept
{
    // Once a mantissa is cut to 0 further divisions change nothing, so the loops stop there
    // however far apart the exponents are.
    while (aExponent < bExponent && a != 0) {
        a /= 10;
        ++aExponent;
    }
    while (bExponent < aExponent && b != 0) {
        b /= 10;
        ++bExponent;
    }
    return {static_cast<__int128>(a) + b, std::max(aExponent, bExponent)};
}

} // namespace detail

} // namespace ondine
