#include "protocol/DecimalText.h"

#include <algorithm>
#include <cstddef>

namespace ondine::detail {

namespace {

// The digits of a mantissa with the decimal point placed by the exponent. The padding holds
// every exponent that reaches this form: below -25 or above -5 the text is scientific.
std::string plainDecimal(std::uint64_t mantissa, int exponent)
{
    constexpr std::size_t leadingZeros = 27;
    constexpr std::size_t trailingZeros = 23;
    std::string const digits = std::to_string(mantissa);
    std::string const padded = std::string(leadingZeros, '0') + digits + std::string(trailingZeros, '0');
    auto const point = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(leadingZeros + digits.size()) + exponent);

    std::size_t const firstDigit = std::min(padded.find_first_not_of('0'), point);
    std::string text = firstDigit == point ? "0" : padded.substr(firstDigit, point - firstDigit);
    std::size_t const lastDigit = padded.find_last_not_of('0');
    if (lastDigit != std::string::npos && lastDigit >= point)
        text += "." + padded.substr(point, lastDigit + 1 - point);
    return text;
}

} // namespace

std::string decimalText(std::uint64_t magnitude, int exponent, bool negative, bool alwaysScientific)
{
    if (magnitude == 0)
        return "0";
    std::string text = negative ? "-" : "";
    bool const scientific = alwaysScientific || (exponent != 0 && (exponent < -25 || exponent > -5));
    if (!scientific)
        return text + plainDecimal(magnitude, exponent);
    text += std::to_string(magnitude);
    if (exponent != 0)
        text += "e" + std::to_string(exponent);
    return text;
}

} // namespace ondine::detail
