/*
 * Encodes bytes as standard base64 text and decodes such text back to bytes. The encoder packs
 * each three input bytes into a 24-bit group and writes its four 6-bit parts as alphabet
 * characters, padding a one- or two-byte tail with '='. The decoder looks each character up in a
 * 256-entry table built at compile time, gathers four sextets into three bytes and stops at the
 * first character the table rejects. The string functions size a buffer from the input length, let
 * the detail functions write into it, then return it.
 */
#include "foundation/Base64.h"

#include <array>
#include <cstdint>

namespace ondine {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each character's 6-bit value, -1 for '=' and everything outside the alphabet.
constexpr std::array<std::int8_t, 256> decodingTable()
{
    // The braces zero the table, and the next loop sets every entry to -1. Only the 64 alphabet
    // characters are given values after that, so '=' ends a decode like any other stray byte.
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table)
        entry = -1;
    for (std::int8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}

constexpr std::array<std::int8_t, 256> sextets = decodingTable();

} // namespace

namespace detail {

std::size_t base64EncodeInto(char* out, void const* data, std::size_t length)
{
    auto const* in = static_cast<std::uint8_t const*>(data);
    char* const start = out;
    // Example: bytes 0x4D 0x61 0x6E make the group 0x4D616E, whose sextets 19, 22, 5 and 46 give
    // "TWFu".
    for (; length >= 3; length -= 3, in += 3) {
        std::uint32_t const group = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
        *out++ = alphabet[group >> 18];
        *out++ = alphabet[group >> 12 & 0x3F];
        *out++ = alphabet[group >> 6 & 0x3F];
        *out++ = alphabet[group & 0x3F];
    }
    // A one-byte tail gives two characters and "==", a two-byte tail three characters and "=". For
    // example, the single byte 0x4D gives the group 0x4D0000 and the text "TQ==".
    if (length > 0) {
        std::uint32_t const group = std::uint32_t{in[0]} << 16 | (length == 2 ? std::uint32_t{in[1]} << 8 : 0);
        *out++ = alphabet[group >> 18];
        *out++ = alphabet[group >> 12 & 0x3F];
        *out++ = length == 2 ? alphabet[group >> 6 & 0x3F] : '=';
        *out++ = '=';
    }
    return static_cast<std::size_t>(out - start);
}

std::pair<std::size_t, std::size_t> base64DecodeInto(void* out, char const* text, std::size_t length)
{
    auto* const bytes = static_cast<std::uint8_t*>(out);
    std::size_t written = 0;
    std::size_t consumed = 0;
    std::uint32_t group = 0;
    int pending = 0;
    // On a break, consumed is the index of the rejected character, so the caller learns where
    // decoding stopped.
    for (; consumed < length; ++consumed) {
        int const value = sextets[static_cast<unsigned char>(text[consumed])];
        if (value < 0)
            break;
        group = group << 6 | static_cast<std::uint32_t>(value);
        if (++pending == 4) {
            bytes[written++] = static_cast<std::uint8_t>(group >> 16);
            bytes[written++] = static_cast<std::uint8_t>(group >> 8);
            bytes[written++] = static_cast<std::uint8_t>(group);
            group = 0;
            pending = 0;
        }
    }
    // The leftover bits sit at the bottom of group: two sextets hold 12 bits, of which the top 8
    // form one byte, and three hold 18 bits, which form two bytes. For example, "TQ" gives 19 << 6
    // | 16 = 0x4D0, and 0x4D0 >> 4 = 0x4D. A single leftover sextet is dropped.
    if (pending == 2) {
        bytes[written++] = static_cast<std::uint8_t>(group >> 4);
    } else if (pending == 3) {
        bytes[written++] = static_cast<std::uint8_t>(group >> 10);
        bytes[written++] = static_cast<std::uint8_t>(group >> 2);
    }
    return {written, consumed};
}

} // namespace detail

std::string base64Encode(void const* data, std::size_t length)
{
    // Four characters for each started group of three bytes: a length of 4 gives 8 characters, and
    // a length of 0 gives an empty string.
    std::string text((length + 2) / 3 * 4, '\0');
    detail::base64EncodeInto(text.data(), data, length);
    return text;
}

std::string base64Decode(std::string const& text)
{
    // The extra 2 bytes cover a partial group at the end: 7 characters give room for 5 bytes,
    // which is exactly one full group plus a three-sextet tail. The characters-consumed count is
    // discarded, so anything after the first stop is ignored.
    std::string bytes(text.size() / 4 * 3 + 2, '\0');
    bytes.resize(detail::base64DecodeInto(bytes.data(), text.data(), text.size()).first);
    return bytes;
}

} // namespace ondine
