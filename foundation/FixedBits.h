/*
 * A fixed-width value of Bits bits, kept as a byte array with the most significant byte first. It
 * offers byte access, comparison, bitwise and, wrap-around addition and hex conversion. Comparison
 * is byte-wise lexicographic, which for this big-endian layout equals numeric order. Addition
 * works on 32-bit words through wordAt and setWord, hence the width rule. parseHex fills the value
 * through hexDigitValue, and toText and toHex print it through the iterator toHex.
 */
#pragma once

#include "foundation/Bytes.h"
#include "foundation/Hex.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace ondine {

// A fixed-width bit string, most significant byte first; the tag keeps kinds of the same
// width (account IDs, currency codes) from converting into each other.
template <std::size_t Bits, typename Tag = void>
class FixedBits {
    static_assert(Bits % 32 == 0, "FixedBits is a whole number of 32-bit words");

public:
    static constexpr std::size_t bytes = Bits / 8;
    using value_type = std::uint8_t;
    using iterator = std::uint8_t*;
    using const_iterator = std::uint8_t const*;

    constexpr FixedBits() noexcept : data_{} {}

    // Copies exactly `bytes` bytes from data.
    explicit FixedBits(void const* data) noexcept { std::memcpy(data_.data(), data, bytes); }

    // Empty unless the slice holds exactly `bytes` bytes.
    static std::optional<FixedBits> fromSlice(Slice slice) noexcept
    {
        // A slice of the wrong length, shorter or longer, gives no value rather than a truncated
        // or padded one.
        if (slice.size() != bytes)
            return std::nullopt;
        return FixedBits(slice.data());
    }

    static constexpr FixedBits zero() noexcept { return FixedBits(); }

    bool isZero() const noexcept
    {
        // ORs all bytes together, so any nonzero byte leaves a nonzero result.
        std::uint8_t any = 0;
        for (std::uint8_t const b : data_)
            any |= b;
        return any == 0;
    }

    static constexpr std::size_t size() noexcept { return bytes; }
    std::uint8_t* data() noexcept { return data_.data(); }
    std::uint8_t const* data() const noexcept { return data_.data(); }
    std::uint8_t& operator[](std::size_t i) noexcept { return data_[i]; }
    std::uint8_t operator[](std::size_t i) const noexcept { return data_[i]; }
    iterator begin() noexcept { return data_.data(); }
    iterator end() noexcept { return data_.data() + bytes; }
    const_iterator begin() const noexcept { return data_.data(); }
    const_iterator end() const noexcept { return data_.data() + bytes; }

    operator Slice() const noexcept { return Slice(data_.data(), bytes); }

    friend bool operator==(FixedBits const& a, FixedBits const& b) noexcept { return a.data_ == b.data_; }
    friend bool operator!=(FixedBits const& a, FixedBits const& b) noexcept { return a.data_ != b.data_; }
    // std::array compares lexicographically, and with the most significant byte first this is
    // numeric order: 00..01 sorts before 01..00.
    friend bool operator<(FixedBits const& a, FixedBits const& b) noexcept { return a.data_ < b.data_; }
    friend bool operator>(FixedBits const& a, FixedBits const& b) noexcept { return b < a; }
    friend bool operator<=(FixedBits const& a, FixedBits const& b) noexcept { return !(b < a); }
    friend bool operator>=(FixedBits const& a, FixedBits const& b) noexcept { return !(a < b); }

    friend FixedBits operator&(FixedBits const& a, FixedBits const& b) noexcept
    {
        FixedBits result;
        for (std::size_t i = 0; i < bytes; ++i)
            result.data_[i] = a.data_[i] & b.data_[i];
        return result;
    }

    // Big-endian unsigned addition modulo 2^Bits, one 32-bit word at a time from the last.
    friend FixedBits operator+(FixedBits const& a, FixedBits const& b) noexcept
    {
        FixedBits result;
        std::uint64_t carry = 0;
        // word-- > 0 visits words bytes/4-1 down to 0, least significant first, so the carry moves
        // toward the front.
        for (std::size_t word = bytes / 4; word-- > 0;) {
            // Two 32-bit words plus a carry of at most 1 fit in 64 bits. For example, FFFFFFFF +
            // 00000001 gives 1 00000000, which stores 0 and carries 1. A carry out of word 0 is
            // dropped.
            std::uint64_t const sum = carry + wordAt(a, word) + wordAt(b, word);
            result.setWord(word, static_cast<std::uint32_t>(sum));
            carry = sum >> 32;
        }
        return result;
    }

    std::string toText() const { return toHex(begin(), end()); }

    // Reads the run of hex digits at the start of text (after white space and an optional
    // 0x when not strict), right-aligned; only the last 2 * bytes digits of a longer run
    // count. Answers whether the run reached the end of the text.
    bool parseHex(char const* text, bool strict = false) noexcept
    {
        if (!strict) {
            while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text)))
                ++text;
            if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
                text += 2;
        }
        char const* runEnd = text;
        // The run ends at the first character that is not a hex digit. This may be the terminating
        // null, for which hexDigitValue gives -1.
        while (hexDigitValue(*runEnd) >= 0)
            ++runEnd;
        char const* first = text;
        if (static_cast<std::size_t>(runEnd - first) > 2 * bytes)
            first = runEnd - 2 * bytes;

        // Clears first, so bytes the text does not reach stay zero, and an empty run gives zero.
        data_.fill(0);
        std::size_t const digits = static_cast<std::size_t>(runEnd - first);
        // Digits are right-aligned. For Bits128 (16 bytes) and "abc", digits is 3 and byte starts
        // at 16 - 2 = 14. The lone 'a' fills byte 14 and "bc" fills byte 15.
        std::size_t byte = bytes - (digits + 1) / 2;
        char const* p = first;
        if (digits % 2 == 1)
            data_[byte++] = static_cast<std::uint8_t>(hexDigitValue(*p++));
        for (; p != runEnd; p += 2)
            data_[byte++] = static_cast<std::uint8_t>((hexDigitValue(p[0]) << 4) | hexDigitValue(p[1]));
        // The value is filled even when false is returned: "12zz" sets the last byte to 0x12. With
        // strict set, "0x12" stops the run at 'x', leaving 0 and returning false.
        return *runEnd == '\0';
    }

    bool parseHex(std::string const& text, bool strict = false) noexcept { return parseHex(text.c_str(), strict); }

private:
    static std::uint64_t wordAt(FixedBits const& v, std::size_t word) noexcept
    {
        std::uint8_t const* p = v.data_.data() + 4 * word;
        // Assembles the four bytes of the word, most significant first, into the low 32 bits of a
        // 64-bit value so the sum in operator+ has room for the carry.
        return (std::uint64_t{p[0]} << 24) | (std::uint64_t{p[1]} << 16) | (std::uint64_t{p[2]} << 8) | p[3];
    }

    void setWord(std::size_t word, std::uint32_t value) noexcept
    {
        std::uint8_t* p = data_.data() + 4 * word;
        p[0] = static_cast<std::uint8_t>(value >> 24);
        p[1] = static_cast<std::uint8_t>(value >> 16);
        p[2] = static_cast<std::uint8_t>(value >> 8);
        p[3] = static_cast<std::uint8_t>(value);
    }

    // The value's bytes, index 0 most significant. The default constructor zeroes them.
    std::array<std::uint8_t, bytes> data_;
};

template <std::size_t Bits, typename Tag>
std::string toHex(FixedBits<Bits, Tag> const& value)
{
    return toHex(value.begin(), value.end());
}

using Bits128 = FixedBits<128>;
using Bits160 = FixedBits<160>;
using Bits256 = FixedBits<256>;

} // namespace ondine
