/*
 * Converts amounts into exact rationals and rounds rationals back to 16-digit mantissas or to
 * whole units, so arithmetic results can be compared with an independent exact model. powerOfTen,
 * floorOf and ceilOf are the shared building blocks. sixteenDigits normalises by searching for the
 * exponent that puts the scaled magnitude in [10^15, 10^16).
 */
#include "tests/support/ExactAmount.h"

#include <cstdlib>

namespace kox::test {

namespace {

using boost::multiprecision::cpp_int;

Exact powerOfTen(int exponent)
{
    cpp_int const power = boost::multiprecision::pow(cpp_int(10), static_cast<unsigned>(std::abs(exponent)));
    // A negative exponent gives the reciprocal 1/10^|e|.
    return exponent < 0 ? Exact(cpp_int(1), power) : Exact(power);
}

cpp_int floorOf(Exact const& value)
{
    cpp_int const n = boost::multiprecision::numerator(value);
    cpp_int const d = boost::multiprecision::denominator(value);
    cpp_int q = n / d;  // truncates toward zero
    // Division truncates, so a negative non-integer comes out one too high: -7/2 gives -3, which
    // is lowered to -4.
    if (q * d != n && n < 0)
        --q;
    return q;
}

cpp_int ceilOf(Exact const& value)
{
    // ceil(x) = -floor(-x): for 7/2 that is -floor(-7/2) = -(-4) = 4.
    return -floorOf(-value);
}

} // namespace

Exact exactOf(std::uint64_t mantissa, int exponent, bool negative)
{
    Exact const magnitude = Exact(cpp_int(mantissa)) * powerOfTen(exponent);
    return negative ? -magnitude : magnitude;
}

Exact exactOf(ondine::STAmount const& amount)
{
    return exactOf(amount.mantissa(), amount.exponent(), amount.negative());
}

Exact exactOf(ondine::IOUAmount const& amount)
{
    // IOUAmount keeps the sign in its mantissa, so magnitude and sign are split apart here.
    return exactOf(ondine::magnitudeOf(amount.mantissa()), amount.exponent(), amount.mantissa() < 0);
}

SixteenDigits sixteenDigits(Exact const& value, bool up)
{
    if (value == 0)
        return {0, -100, false};
    bool const negative = value < 0;
    Exact const magnitude = negative ? Exact(-value) : value;
    Exact const low(cpp_int(1000000000000000ULL));
    Exact const high(cpp_int(10000000000000000ULL));
    // A first guess from the digit counts, within one or two of the answer.
    auto const digits = [](cpp_int const& n) { return static_cast<int>(n.str().size()); };
    // Example: 12345 has a 5-digit numerator and a 1-digit denominator, so the guess is 5 - 1 - 16
    // = -12; 12345 / 10^-12 = 1.2345e16 is too high, so the first loop moves to -11, giving
    // 1.2345e15.
    int exponent = digits(boost::multiprecision::numerator(magnitude)) -
                   digits(boost::multiprecision::denominator(magnitude)) - 16;
    while (magnitude / powerOfTen(exponent) >= high)
        ++exponent;
    while (magnitude / powerOfTen(exponent) < low)
        --exponent;
    Exact const scaled = magnitude / powerOfTen(exponent);
    // Rounding a positive value up or a negative value down both move the magnitude away from
    // zero, so the ceiling of the magnitude is taken exactly when up differs from negative.
    cpp_int mantissa = up != negative ? ceilOf(scaled) : floorOf(scaled);
    // Rounding up can reach 10^16 (for example from 9999999999999999.5), which is renormalised to
    // 10^15 with the exponent raised by one.
    if (mantissa == cpp_int(10000000000000000ULL)) {
        mantissa = cpp_int(1000000000000000ULL);
        ++exponent;
    }
    return {mantissa.convert_to<std::uint64_t>(), exponent, negative};
}

Exact wholeUnits(Exact const& value, bool up)
{
    return Exact(up ? ceilOf(value) : floorOf(value));
}

} // namespace kox::test
