#pragma once

#include <cstdint>
#include <string>

namespace ondine::detail {

// The text of a decimal amount: "0" for a zero magnitude; otherwise an optional "-", then the
// mantissa and "e" with the exponent when the exponent is not 0 and lies outside [-25, -5]
// (always, when scientific is forced), else plain digits with the point where the exponent
// puts it.
std::string decimalText(std::uint64_t magnitude, int exponent, bool negative, bool alwaysScientific);

} // namespace ondine::detail
