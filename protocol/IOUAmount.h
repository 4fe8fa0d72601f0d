#pragma once

#include <cstdint>
#include <string>

namespace ondine {

// |value| as an unsigned number; defined for the most negative value too.
constexpr std::uint64_t magnitudeOf(std::int64_t value) noexcept
{
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// The signed value of a sign and a magnitude that fits; no signed overflow on the way.
constexpr std::int64_t signedFrom(std::uint64_t magnitude, bool negative) noexcept
{
    return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
}

// An issued value without currency: a signed 16-digit mantissa and a power of ten.
class IOUAmount {
public:
    static constexpr std::uint64_t minMantissa = 1000000000000000ULL;
    static constexpr std::uint64_t maxMantissa = 9999999999999999ULL;
    static constexpr int minExponent = -96;
    static constexpr int maxExponent = 80;
    static constexpr int zeroExponent = -100;

    // Normalized on construction.
    IOUAmount(std::int64_t mantissa, int exponent);

    // Brings a non-zero value to |mantissa| in [10^15, 10^16 - 1] and exponent in [-96, 80];
    // a value too small for that becomes zero, one too large throws std::overflow_error.
    void normalize();

    // The exponents are aligned by dividing the mantissa of the smaller one by 10, truncating
    // toward zero; a sum in [-10, 10] is zero.
    IOUAmount& operator+=(IOUAmount const& other);

    std::int64_t mantissa() const noexcept { return mantissa_; }
    int exponent() const noexcept { return exponent_; }

private:
    std::int64_t mantissa_;
    std::int32_t exponent_;
};

// Zero counts as positive; of two non-zero values with one sign the larger exponent has the
// larger magnitude.
bool operator<(IOUAmount const& a, IOUAmount const& b) noexcept;
inline bool operator>(IOUAmount const& a, IOUAmount const& b) noexcept { return b < a; }
inline bool operator<=(IOUAmount const& a, IOUAmount const& b) noexcept { return !(b < a); }
inline bool operator>=(IOUAmount const& a, IOUAmount const& b) noexcept { return !(a < b); }
inline bool operator==(IOUAmount const& a, IOUAmount const& b) noexcept { return !(a < b) && !(b < a); }
inline bool operator!=(IOUAmount const& a, IOUAmount const& b) noexcept { return !(a == b); }

// The text an issued amount has, without its currency.
std::string iouAmountToText(IOUAmount const& amount);

// amount * num / den, exact in 128 bits until the result is cut to 16 digits; the cut rounds
// toward zero, or away from it in the direction roundUp asks for when anything non-zero was cut.
// den 0 throws std::runtime_error "division by zero".
IOUAmount mulRatio(IOUAmount const& amount, std::uint32_t num, std::uint32_t den, bool roundUp);

namespace detail {

// A sum this close to zero is what is left of two amounts that cancel, less the digits the
// alignment cut off: it counts as zero.
inline constexpr std::int64_t cancelledSum = 10;

struct AlignedSum {
    __int128 sum;
    int exponent;
};

// a + b at the larger of the two exponents, the other mantissa divided by 10 (truncating
// toward zero) for each step it is raised.
AlignedSum addAligned(std::int64_t a, int aExponent, std::int64_t b, int bExponent) noexcept;

} // namespace detail

// A signed count of native drops.
class QIVAmount {
public:
    constexpr explicit QIVAmount(std::int64_t drops) noexcept : drops_(drops) {}

    constexpr std::int64_t drops() const noexcept { return drops_; }

private:
    std::int64_t drops_;
};

} // namespace ondine
