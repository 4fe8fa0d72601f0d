#pragma once

#include "protocol/STAmount.h"

#include <cstdint>

namespace ondine {

// The two sides of an offer: what goes in and what comes out.
struct AmountPair {
    STAmount in;
    STAmount out;
};

// The price of an offer, in divided by out, in the rate encoding of exchangeRate: the exponent
// + 100 in the top byte, the mantissa in the 56 bits below. A smaller value is a better quality.
class Quality {
public:
    explicit Quality(std::uint64_t value) noexcept : value_(value) {}
    explicit Quality(AmountPair const& pair);

    std::uint64_t value() const noexcept { return value_; }

    // ++ makes the quality one step better, -- one step worse.
    Quality& operator++() noexcept;
    Quality operator++(int) noexcept;
    Quality& operator--() noexcept;
    Quality operator--(int) noexcept;

    STAmount rate() const;

    // The mantissa rounded up to its first digits significant digits (0 to 16; other counts
    // throw std::logic_error); the exponent byte stays as it was.
    Quality roundToDigits(int digits) const;

    // The pair cut down to take in at most limit, its out following at this quality, rounded
    // up and never above the pair's own out.
    AmountPair ceilIn(AmountPair const& pair, STAmount const& limit) const;
    // The pair cut down to give out at most limit, its in following at this quality, rounded
    // up and never above the pair's own in.
    AmountPair ceilOut(AmountPair const& pair, STAmount const& limit) const;

private:
    std::uint64_t value_;
};

// The quality of two offers taken one after the other, rounded up.
Quality composedQuality(Quality const& a, Quality const& b);

} // namespace ondine
