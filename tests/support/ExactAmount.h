#pragma once

#include "protocol/IOUAmount.h"
#include "protocol/STAmount.h"

// GCC takes a local of Boost's rational normalisation for uninitialised; it is not.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/multiprecision/cpp_int.hpp>
#pragma GCC diagnostic pop

#include <cstdint>

namespace kox::test {

// Exact rational numbers: the model the amount arithmetic is checked against. It shares
// nothing with the code under test.
using Exact = boost::multiprecision::cpp_rational;

// mantissa * 10^exponent, negated when negative.
Exact exactOf(std::uint64_t mantissa, int exponent, bool negative);
Exact exactOf(ondine::STAmount const& amount);
Exact exactOf(ondine::IOUAmount const& amount);

// A non-zero value written with a 16-digit mantissa (10^15 to 10^16 - 1), rounded toward
// positive infinity when up is set and toward negative infinity otherwise; zero gives (0, -100).
struct SixteenDigits {
    std::uint64_t mantissa;
    int exponent;
    bool negative;
};
SixteenDigits sixteenDigits(Exact const& value, bool up);

// The value rounded to whole units (drops) in the same way.
Exact wholeUnits(Exact const& value, bool up);

} // namespace kox::test
