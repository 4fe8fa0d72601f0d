#pragma once

#include <cstdint>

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

    std::int64_t mantissa() const noexcept { return mantissa_; }
    int exponent() const noexcept { return exponent_; }

private:
    std::int64_t mantissa_;
    std::int32_t exponent_;
};

// A signed count of native drops.
class QIVAmount {
public:
    constexpr explicit QIVAmount(std::int64_t drops) noexcept : drops_(drops) {}

    constexpr std::int64_t drops() const noexcept { return drops_; }

private:
    std::int64_t drops_;
};

} // namespace ondine
