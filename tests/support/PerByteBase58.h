#pragma once

// The textbook base-58 conversion, one input byte or character at a time across every digit:
// slow, and simple enough to be plainly right. The library's conversion is held to it, and the
// benchmarks measure against it. Header-only, so the benchmarks can use it without the test
// framework.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kox::test {

inline std::string perByteBase58Encode(std::string const& bytes, char const* alphabet)
{
    std::size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == '\0')
        ++zeros;
    // Base-58 digits, most significant first.
    std::vector<std::uint8_t> digits((bytes.size() - zeros) * 138 / 100 + 1, 0);
    for (std::size_t i = zeros; i < bytes.size(); ++i) {
        std::uint32_t carry = static_cast<std::uint8_t>(bytes[i]);
        for (std::size_t d = digits.size(); d-- > 0;) {
            carry += 256u * digits[d];
            digits[d] = static_cast<std::uint8_t>(carry % 58);
            carry /= 58;
        }
    }
    std::size_t first = 0;
    while (first < digits.size() && digits[first] == 0)
        ++first;
    std::string text(zeros, alphabet[0]);
    for (std::size_t d = first; d < digits.size(); ++d)
        text += alphabet[digits[d]];
    return text;
}

// None for a character outside the alphabet; inverse maps each byte value to its digit or -1.
template <typename Inverse>
std::optional<std::string> perByteBase58Decode(std::string const& text, Inverse const& inverse)
{
    std::size_t zeros = 0;
    while (zeros < text.size() && inverse[static_cast<unsigned char>(text[zeros])] == 0)
        ++zeros;
    // A big-endian base-256 number.
    std::vector<std::uint8_t> number((text.size() - zeros) * 733 / 1000 + 1, 0);
    for (std::size_t i = zeros; i < text.size(); ++i) {
        int const value = inverse[static_cast<unsigned char>(text[i])];
        if (value < 0)
            return std::nullopt;
        std::uint32_t carry = static_cast<std::uint32_t>(value);
        for (std::size_t b = number.size(); b-- > 0;) {
            carry += 58u * number[b];
            number[b] = static_cast<std::uint8_t>(carry % 256);
            carry /= 256;
        }
    }
    std::size_t first = 0;
    while (first < number.size() && number[first] == 0)
        ++first;
    std::string bytes(zeros, '\0');
    bytes.append(number.begin() + static_cast<std::ptrdiff_t>(first), number.end());
    return bytes;
}

} // namespace kox::test
