/*
 * Parses, prints and orders semantic version strings. fromText peels the text from the front with
 * the chop helpers. It reads three dot-separated numbers without leading zeros, then an optional
 * '-' pre-release list and an optional '+' build list, and succeeds only when nothing remains.
 * toText rebuilds that form. compareSemVer orders versions by their numbers and then their
 * pre-release identifiers, ignoring build. Under numericValue's rule, a digit string that fits
 * int32_t without leading zeros is a number and anything else is text.
 */
#include "foundation/SemVer.h"

#include "foundation/LexicalCast.h"

#include <algorithm>
#include <locale>
#include <stdexcept>
#include <utility>

namespace gorm {

namespace {

bool isClassicSpace(char c)
{
    static std::locale const classic = std::locale::classic();
    return std::isspace(c, classic) || std::isblank(c, classic);
}

bool isClassicDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isIdentifierCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isClassicDigit(c) || c == '-';
}

// Numeric identifiers order by value, all others bytewise; a sign makes an identifier
// alphanumeric, as in every other place a non-digit does.
bool numericValue(std::string const& s, std::int32_t& value)
{
    // For example "12" is numeric, while "012" prints back as "12" and "2147483648" does not
    // convert, so both count as text.
    if (s.empty() || !std::all_of(s.begin(), s.end(), isClassicDigit))
        return false;
    std::string printed;
    return tryLexicalConvert(value, s) && tryLexicalConvert(printed, value) && printed == s;
}

int sign(int difference)
{
    return (difference > 0) - (difference < 0);
}

// Two numbers compare by value, a number ranks below any text, and two texts compare bytewise, so
// "2" < "10" < "alpha" < "beta".
int compareIdentifier(std::string const& a, std::string const& b)
{
    std::int32_t aValue = 0;
    std::int32_t bValue = 0;
    bool const aNumeric = numericValue(a, aValue);
    bool const bNumeric = numericValue(b, bValue);
    if (aNumeric && bNumeric)
        return (aValue > bValue) - (aValue < bValue);
    if (aNumeric != bNumeric)
        return aNumeric ? -1 : 1;
    return sign(a.compare(b));
}

} // namespace

namespace detail {

bool chopPrefix(std::string const& prefix, std::string& text)
{
    if (text.compare(0, prefix.size(), prefix) != 0)
        return false;
    text.erase(0, prefix.size());
    return true;
}

// Only the leading digit run is read; whatever follows stays in text for the next chop. On failure
// neither text nor value changes, and a run too large for int32_t fails in tryLexicalConvert
// before limit is checked.
bool chopNumber(std::int32_t& value, std::int32_t limit, std::string& text)
{
    if (text.empty())
        return false;
    auto const runEnd = std::find_if_not(text.begin(), text.end(), isClassicDigit);
    std::string const run(text.begin(), runEnd);
    if (run.empty())
        return false;
    std::int32_t number = 0;
    if (!tryLexicalConvert(number, run))
        return false;
    // Printing the number back and comparing refuses leading zeros ("0" itself stays valid).
    std::string printed;
    if (!tryLexicalConvert(printed, number) || printed != run)
        return false;
    if (number < 0 || number > limit)
        return false;
    text.erase(0, run.size());
    value = number;
    return true;
}

// Only the first character is tested against '0', so with allowLeadingZero false "0", "01" and
// "0a" are all refused, while build identifiers, parsed with true, accept them. The run stops at
// the first byte that is not an ASCII letter, digit or '-'.
bool chopIdentifier(std::string& out, bool allowLeadingZero, std::string& text)
{
    if (text.empty())
        return false;
    if (!allowLeadingZero && text.front() == '0')
        return false;
    auto const runEnd = std::find_if_not(text.begin(), text.end(), isIdentifierCharacter);
    if (runEnd == text.begin())
        return false;
    out.assign(text.begin(), runEnd);
    text.erase(text.begin(), runEnd);
    return true;
}

// Requires an identifier at the start and after every dot, so "a." fails because the empty text
// after the dot is refused. Identifiers parsed before a failure stay in list.
bool chopIdentifiers(std::vector<std::string>& list, bool allowLeadingZero, std::string& text)
{
    if (text.empty())
        return false;
    for (;;) {
        std::string identifier;
        if (!chopIdentifier(identifier, allowLeadingZero, text))
            return false;
        list.push_back(std::move(identifier));
        if (!chopPrefix(".", text))
            return true;
    }
}

std::string joinIdentifiers(std::vector<std::string> const& list)
{
    std::string joined;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0)
            joined += '.';
        joined += list[i];
    }
    return joined;
}

} // namespace detail

SemVer::SemVer(std::string const& text)
{
    if (!fromText(text))
        throw std::invalid_argument("invalid version string");
}

bool SemVer::fromText(std::string const& text)
{
    // A second parse into the same object must not keep the identifiers of the first.
    preRelease.clear();
    build.clear();

    // Leading or trailing white space is refused rather than trimmed, as is empty or all-space
    // text: first and last must be the very ends of text.
    auto const first = std::find_if_not(text.begin(), text.end(), isClassicSpace);
    auto const last = std::find_if_not(text.rbegin(), text.rend(), isClassicSpace).base();
    if (first >= last || first != text.begin() || last != text.end())
        return false;

    constexpr std::int32_t limit = 2147483647;
    // rest shrinks as parts are chopped: "1.2.3-rc.1+b5" leaves "-rc.1+b5" after the numbers, then
    // preRelease {"rc","1"}, then build {"b5"} and an empty rest. Numbers are stored as they
    // parse, so a later failure leaves major, minor or patch changed.
    std::string rest = text;
    if (!detail::chopNumber(major, limit, rest) || !detail::chopPrefix(".", rest) ||
        !detail::chopNumber(minor, limit, rest) || !detail::chopPrefix(".", rest) ||
        !detail::chopNumber(patch, limit, rest))
        return false;
    // A '-' with no valid identifier after it fails the whole parse, while no '-' at all just
    // leaves preRelease empty.
    if (detail::chopPrefix("-", rest) && !detail::chopIdentifiers(preRelease, false, rest))
        return false;
    if (detail::chopPrefix("+", rest) && !detail::chopIdentifiers(build, true, rest))
        return false;
    return rest.empty();
}

std::string SemVer::toText() const
{
    std::string text;
    std::string number;
    // Each number is printed without leading zeros, which chopNumber also refuses, so text
    // accepted by fromText prints back unchanged.
    for (std::int32_t const part : {major, minor, patch}) {
        tryLexicalConvert(number, part);
        if (!text.empty())
            text += '.';
        text += number;
    }
    if (!preRelease.empty())
        text += "-" + detail::joinIdentifiers(preRelease);
    if (!build.empty())
        text += "+" + detail::joinIdentifiers(build);
    return text;
}

bool SemVer::isNumericIdentifier(std::string const& s)
{
    std::int32_t value = 0;
    return numericValue(s, value);
}

// Build identifiers take no part, so 1.0.0+a and 1.0.0+b compare equal.
int compareSemVer(SemVer const& a, SemVer const& b)
{
    for (auto const& [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}})
        if (x != y)
            return x > y ? 1 : -1;

    // A release outranks every pre-release of the same numbers.
    if (a.preRelease.empty())
        return b.preRelease.empty() ? 0 : 1;
    if (b.preRelease.empty())
        return -1;

    // Identifiers compare pairwise; a list that runs out first is the lesser, so 1.0.0-rc <
    // 1.0.0-rc.1, and equal lists give 0.
    for (std::size_t i = 0;; ++i) {
        bool const aDone = i == a.preRelease.size();
        bool const bDone = i == b.preRelease.size();
        if (aDone || bDone)
            return aDone == bDone ? 0 : (bDone ? 1 : -1);
        if (int const order = compareIdentifier(a.preRelease[i], b.preRelease[i]); order != 0)
            return order;
    }
}

} // namespace gorm
