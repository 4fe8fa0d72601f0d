#pragma once

#include "foundation/Bytes.h"

#include <cstdint>
#include <string>
#include <utility>

namespace ondine {

namespace detail {
constexpr char const hexAlphabet[] = "0123456789ABCDEF";
}

// Upper-case hex of the bytes [first, last), no prefix or separators.
template <typename Iterator>
std::string toHex(Iterator first, Iterator last)
{
    std::string text;
    text.reserve(2 * static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first) {
        auto const byte = static_cast<std::uint8_t>(*first);
        text.push_back(detail::hexAlphabet[byte >> 4]);
        text.push_back(detail::hexAlphabet[byte & 0x0F]);
    }
    return text;
}

inline std::string toHex(Blob const& blob) { return toHex(blob.begin(), blob.end()); }
inline std::string toHex(Slice slice) { return toHex(slice.begin(), slice.end()); }

// Always 16 digits, most significant byte first.
std::string toHex(std::uint64_t value);

// An SQL blob literal: X'...' with the upper-case hex of the bytes.
std::string sqlHexLiteral(Blob const& blob);

// 0..15 for a hex digit of either case, -1 for anything else.
int hexDigitValue(char c) noexcept;

// Throws std::invalid_argument "overlong 64-bit value" or "invalid hex digit".
std::uint64_t parseHex64(std::string const& text);

// Hex of either case to bytes; an odd leading digit is a byte of its own.
// Bad text gives {empty, false}.
std::pair<Blob, bool> fromHex(std::string const& text);

} // namespace ondine
