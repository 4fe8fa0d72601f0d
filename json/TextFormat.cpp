/*
 * Turns ints, unsigneds, doubles, booleans and C texts into their JSON texts without depending on
 * the locale, using std::to_chars for numbers and a byte table for quoting. The append forms add
 * to a text being built. formatInt, formatUInt, formatReal and quoteText build a fresh text
 * through those forms.
 */
#include "json/TextFormat.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Json {

namespace {

template <typename Number, typename... Format>
void appendNumber(std::string& out, Number value, Format... format)
{
    // Large enough for any 32-bit integer and for "%.16g" of any double (at most 23 chars).
    char buffer[32];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// The bytes that end a run of text copied as it is: the terminating NUL, the controls, the
// quote and the backslash.
constexpr std::array<bool, 256> endsPlainRun = [] {
    std::array<bool, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte)
        table[byte] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

void appendEscape(std::string& out, unsigned char byte)
{
    static char const hexDigits[] = "0123456789ABCDEF";
    switch (byte) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        char const escape[] = {'\\', 'u', '0', '0', hexDigits[byte >> 4], hexDigits[byte & 0xF]};
        out.append(escape, sizeof escape);
    }
}

} // namespace

void appendInt(std::string& out, int value)
{
    appendNumber(out, value);
}

void appendUInt(std::string& out, unsigned value)
{
    appendNumber(out, value);
}

void appendReal(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    appendNumber(out, value, std::chars_format::general, 16);
}

void appendQuoted(std::string& out, char const* text)
{
    if (text == nullptr)
        text = "";
    auto const* bytes = reinterpret_cast<unsigned char const*>(text);
    std::size_t plain = 0;
    // The first scan finds the first byte that needs an escape. A text with none ends at its NUL
    // and is written in one append, without measuring its length separately.
    while (!endsPlainRun[bytes[plain]])
        ++plain;
    if (bytes[plain] == '\0') {
        out += '"';
        out.append(text, plain);
        out += '"';
        return;
    }
    std::size_t const length = plain + std::strlen(text + plain);
    out.reserve(out.size() + 2 * length + 3);
    out += '"';
    out.append(text, plain);
    std::size_t runStart = plain;
    // From plain on, bytes are copied in runs between escapes, and each escaped byte flushes the
    // run before it.
    for (std::size_t i = plain; i < length; ++i) {
        if (!endsPlainRun[bytes[i]])
            continue;
        out.append(text + runStart, i - runStart);
        appendEscape(out, bytes[i]);
        runStart = i + 1;
    }
    out.append(text + runStart, length - runStart);
    out += '"';
}

std::string formatInt(int value)
{
    std::string text;
    appendInt(text, value);
    return text;
}

std::string formatUInt(unsigned value)
{
    std::string text;
    appendUInt(text, value);
    return text;
}

std::string formatReal(double value)
{
    std::string text;
    appendReal(text, value);
    return text;
}

std::string formatFixed(double value)
{
    // Unlike the streaming writer, all six decimals are kept: 0.5 gives 0.500000.
    char buffer[DBL_MAX_10_EXP + 16];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

std::string formatBool(bool value)
{
    return value ? "true" : "false";
}

std::string quoteText(char const* text)
{
    std::string quoted;
    appendQuoted(quoted, text);
    return quoted;
}

} // namespace Json
