#include "protocol/IOUAmount.h"

#include "foundation/Exceptions.h"

#include <stdexcept>

namespace ondine {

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

} // namespace ondine
