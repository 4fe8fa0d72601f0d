#pragma once

#include "protocol/Currency.h"
#include "protocol/STAmount.h"

#include <cstdint>

namespace ondine {

// floor(a * b / c) through a 128-bit product; a quotient beyond 64 bits throws
// std::overflow_error. c is never 0: callers reject a zero divisor first.
std::uint64_t mulDiv128(std::uint64_t a, std::uint64_t b, std::uint64_t c);

// numerator / denominator in the given pair, canonical; std::runtime_error "division by zero"
// for a zero denominator.
STAmount divideAmounts(STAmount const& numerator, STAmount const& denominator, CurrencyIssuer const& issue);

} // namespace ondine
