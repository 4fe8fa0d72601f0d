#pragma once

#include "protocol/Currency.h"
#include "protocol/LocalValue.h"
#include "protocol/STAmount.h"

#include <cstdint>

namespace ondine {

// Rounding a positive product or quotient up never gives zero while this is set on the
// calling thread: the result is the smallest amount of its pair instead.
extern LocalValue<bool> roundUpToSmallest;
// With the above, the smallest native amount is one drop; without it, a native result that
// rounds up to nothing stays zero.
extern LocalValue<bool> roundUpToSmallestDrop;

// floor(a * b / c) through a 128-bit product; a quotient beyond 64 bits throws
// std::overflow_error. c is never 0: callers reject a zero divisor first.
std::uint64_t mulDiv128(std::uint64_t a, std::uint64_t b, std::uint64_t c);
// floor((a * b + rounding) / c), the same way.
std::uint64_t mulDivRounded128(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t rounding);

// Cuts a mantissa that is too long for the canonical form so that the cut rounds its magnitude
// up: to whole drops for a native amount with a negative exponent, to 16 digits for an issued
// one. A native magnitude below a tenth of a drop is left at zero.
void roundToCanonical(bool native, std::uint64_t& mantissa, int& exponent);

// Amounts of one kind and currency (the issuer does not count) add and compare; others throw
// std::runtime_error.
STAmount operator+(STAmount const& a, STAmount const& b);
STAmount operator-(STAmount const& a, STAmount const& b);
// The target keeps its own field unless it has none (code 0 or below).
STAmount& operator+=(STAmount& target, STAmount const& other);
STAmount& operator-=(STAmount& target, STAmount const& other);

bool operator<(STAmount const& a, STAmount const& b);
inline bool operator>(STAmount const& a, STAmount const& b) { return b < a; }
inline bool operator<=(STAmount const& a, STAmount const& b) { return !(b < a); }
inline bool operator>=(STAmount const& a, STAmount const& b) { return !(a < b); }

// a * b in the given pair. Two native amounts into a native pair multiply exactly as drops
// (std::runtime_error "Native value overflow" when they cannot); otherwise the product keeps
// 16 digits, the last one rounded.
STAmount multiplyAmounts(STAmount const& a, STAmount const& b, CurrencyIssuer const& issue);
// numerator / denominator in the given pair, canonical; std::runtime_error "division by zero"
// for a zero denominator.
STAmount divideAmounts(STAmount const& numerator, STAmount const& denominator, CurrencyIssuer const& issue);

// The same, rounded toward positive infinity when roundUp is set and toward negative infinity
// otherwise (see the switches above for results that round up to zero).
STAmount multiplyAmountsRounded(STAmount const& a, STAmount const& b, CurrencyIssuer const& issue, bool roundUp);
STAmount divideAmountsRounded(STAmount const& numerator, STAmount const& denominator, CurrencyIssuer const& issue,
                              bool roundUp);

} // namespace ondine
