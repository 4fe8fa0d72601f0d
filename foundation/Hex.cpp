/*
 * Converts between hex text and bytes or 64-bit numbers. A lazily built 256-entry table maps each
 * char to its digit value. parseHex64 and fromHex build on it through hexDigitValue. toHex of a
 * number and sqlHexLiteral reuse the iterator toHex.
 */
#include "foundation/Hex.h"

#include "foundation/Exceptions.h"
#include "foundation/SecureErase.h"

#include <array>
#include <stdexcept>

namespace ondine {

std::string toHex(std::uint64_t value)
{
    std::uint8_t bytes[8];
    // Fills from the last byte backward so the most significant byte comes first; 0x1A2B gives
    // 0000000000001A2B.
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
    return toHex(std::begin(bytes), std::end(bytes));
}

std::string sqlHexLiteral(Blob const& blob)
{
    std::string text;
    // Two digits per byte, plus the X and the two quotes.
    text.reserve(2 * blob.size() + 3);
    text += "X'";
    text += toHex(blob);
    text += '\'';
    return text;
}

namespace {

std::array<int, 256> const& digitTable()
{
    // A function-local static, so the table is built once, on first use, and C++11 makes that
    // initialisation thread-safe.
    static std::array<int, 256> const table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 10; ++i)
            t['0' + i] = i;
        for (int i = 0; i < 6; ++i) {
            t['A' + i] = 10 + i;
            t['a' + i] = 10 + i;
        }
        return t;
    }();
    return table;
}

} // namespace

int hexDigitValue(char c) noexcept
{
    // Going through unsigned char keeps a negative char from indexing before the table.
    return digitTable()[static_cast<unsigned char>(c)];
}

std::uint64_t parseHex64(std::string const& text)
{
    // Sixteen digits is the most 64 bits hold, so value * 16 below cannot overflow. An empty text
    // gives 0.
    if (text.size() > 16)
        throwWithLog<std::invalid_argument>("overlong 64-bit value");
    std::uint64_t value = 0;
    for (char c : text) {
        int const digit = hexDigitValue(c);
        if (digit < 0)
            throwWithLog<std::invalid_argument>("invalid hex digit");
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

std::pair<Blob, bool> fromHex(std::string const& text)
{
    Blob bytes;
    bytes.reserve((text.size() + 1) / 2);
    std::size_t i = 0;
    // An odd length takes the first digit alone as a byte: "abc" gives 0A BC.
    if (text.size() % 2 == 1) {
        int const digit = hexDigitValue(text[0]);
        if (digit < 0)
            return {Blob{}, false};
        bytes.push_back(static_cast<std::uint8_t>(digit));
        i = 1;
    }
    for (; i < text.size(); i += 2) {
        int const high = hexDigitValue(text[i]);
        int const low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            // The text may be a secret key whose first bytes are already decoded.
            gorm::wipeBytes(bytes.data(), bytes.size());
            return {Blob{}, false};
        }
        bytes.push_back(static_cast<std::uint8_t>((high << 4) | low));
    }
    return {std::move(bytes), true};
}

} // namespace ondine
