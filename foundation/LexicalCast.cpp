/*
 * Converts between decimal text and fixed-width integers without any locale. The parsers take an
 * optional sign and ASCII digits only, with a minus sign only for signed targets. They refuse
 * empty text and any value too large for the target. Failure comes back as false, as a fallback
 * value or as a thrown BadLexicalCast. Every reading form rests on parseUnsigned or parseSigned32,
 * and text is produced by repeated division rather than by streams.
 */
#include "foundation/LexicalCast.h"

#include <limits>
#include <string_view>

namespace gorm {

namespace {

// A leading '+' is skipped, while '-' fails as a non-digit; empty text or a lone "+" fails. Each
// digit is checked against max/10 and max%10 before the multiply, so the value never wraps: for
// uint8_t with 25 accumulated, digit 5 gives 255 but digit 6 is refused.
template <typename Unsigned>
bool parseUnsigned(Unsigned& out, char const* first, char const* last)
{
    constexpr Unsigned max = std::numeric_limits<Unsigned>::max();
    out = 0;
    if (first != last && *first == '+')
        ++first;
    if (first == last)
        return false;
    for (; first != last; ++first) {
        if (*first < '0' || *first > '9')
            return false;
        auto const digit = static_cast<Unsigned>(*first - '0');
        if (out > max / 10 || (out == max / 10 && digit > max % 10))
            return false;
        out = static_cast<Unsigned>(out * 10 + digit);
    }
    return true;
}

// Negative text is accumulated downward from zero rather than negated at the end, because
// -2147483648 has no positive int32_t counterpart. From ±214748364 the last digit may be up to 8
// when negative but only 7 when positive.
bool parseSigned32(std::int32_t& out, char const* first, char const* last)
{
    out = 0;
    if (first == last)
        return false;
    bool const negative = *first == '-';
    if (negative || *first == '+')
        ++first;
    if (first == last)
        return false;
    for (; first != last; ++first) {
        if (*first < '0' || *first > '9')
            return false;
        int const digit = *first - '0';
        if (negative) {
            if (out < -214748364 || (out == -214748364 && digit > 8))
                return false;
            out = out * 10 - digit;
        } else {
            if (out > 214748364 || (out == 214748364 && digit > 7))
                return false;
            out = out * 10 + digit;
        }
    }
    return true;
}

template <typename Unsigned>
Unsigned convertOrThrow(std::string const& text)
{
    Unsigned value;
    if (!parseUnsigned(value, text.data(), text.data() + text.size()))
        throw BadLexicalCast();
    return value;
}

// Ten slots fit every uint32_t, since 4294967295 has ten digits. Digits come out least significant
// first and are copied back in reverse; the do-while makes 0 print as "0".
std::string unsignedText(std::uint32_t value)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::string text;
    text.reserve(static_cast<std::size_t>(n) + 1);
    while (n > 0)
        text.push_back(digits[--n]);
    return text;
}

} // namespace

bool tryLexicalConvert(std::int32_t& out, std::string const& text)
{
    return parseSigned32(out, text.data(), text.data() + text.size());
}

bool tryLexicalConvert(std::uint32_t& out, std::string const& text)
{
    return parseUnsigned(out, text.data(), text.data() + text.size());
}

bool tryLexicalConvert(std::uint64_t& out, std::string const& text)
{
    return parseUnsigned(out, text.data(), text.data() + text.size());
}

// text must be a non-null, NUL-terminated string, because its length is found from the terminator.
bool tryLexicalConvert(unsigned& out, char const* text)
{
    std::string_view const view(text);
    return parseUnsigned(out, view.data(), view.data() + view.size());
}

bool tryLexicalConvert(std::string& out, std::int32_t value)
{
    // The magnitude is taken as unsigned so the most negative value is written correctly.
    std::uint32_t const magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    out = value < 0 ? "-" + unsignedText(magnitude) : unsignedText(magnitude);
    return true;
}

template <>
std::uint8_t lexicalConvert<std::uint8_t>(std::string const& text)
{
    return convertOrThrow<std::uint8_t>(text);
}

template <>
std::uint16_t lexicalConvert<std::uint16_t>(std::string const& text)
{
    return convertOrThrow<std::uint16_t>(text);
}

template <>
std::uint32_t lexicalConvert<std::uint32_t>(std::string const& text)
{
    return convertOrThrow<std::uint32_t>(text);
}

template <>
std::uint64_t lexicalConvert<std::uint64_t>(std::string const& text)
{
    return convertOrThrow<std::uint64_t>(text);
}

template <>
std::int32_t lexicalConvert<std::int32_t>(std::string const& text)
{
    std::int32_t value;
    if (!tryLexicalConvert(value, text))
        throw BadLexicalCast();
    return value;
}

std::int32_t lexicalConvert(char const* text)
{
    return lexicalConvert<std::int32_t>(std::string(text));
}

std::string lexicalConvert(std::uint8_t value)
{
    return unsignedText(value);
}

std::string lexicalConvert(std::uint16_t value)
{
    return unsignedText(value);
}

// Any failure, such as "70000" overflowing uint16_t or empty text, yields fallback instead of
// throwing.
std::uint16_t lexicalConvertOr(std::string const& text, std::uint16_t fallback)
{
    std::uint16_t value;
    return parseUnsigned(value, text.data(), text.data() + text.size()) ? value : fallback;
}

} // namespace gorm
