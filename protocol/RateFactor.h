#pragma once

#include "protocol/Currency.h"
#include "protocol/STAmount.h"

#include <cstdint>

namespace ondine {

// A transfer rate in billionths: 1000000000 passes an amount on unchanged.
struct RateFactor {
    std::uint32_t value;
};

inline bool operator==(RateFactor a, RateFactor b) noexcept { return a.value == b.value; }
inline bool operator!=(RateFactor a, RateFactor b) noexcept { return a.value != b.value; }

inline constexpr RateFactor parityRate{1000000000};

// value * 10^-9 in the unset pair, canonical.
STAmount rateAsAmount(RateFactor rate);

// The amount times or divided by the rate, in the amount's own pair unless one is given. At
// parity the amount itself comes back, field included, whatever pair is given.
STAmount multiplyByRate(STAmount const& amount, RateFactor rate);
STAmount multiplyByRateRounded(STAmount const& amount, RateFactor rate, bool roundUp);
STAmount multiplyByRateRounded(STAmount const& amount, RateFactor rate, CurrencyIssuer const& issue, bool roundUp);
STAmount divideByRate(STAmount const& amount, RateFactor rate);
STAmount divideByRateRounded(STAmount const& amount, RateFactor rate, bool roundUp);
STAmount divideByRateRounded(STAmount const& amount, RateFactor rate, CurrencyIssuer const& issue, bool roundUp);

} // namespace ondine
