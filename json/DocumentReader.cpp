/*
 * Reads JSON text into an element tree by recursive descent over a single cursor. nextToken cuts
 * the text into tokens, and parseValue turns each value into a pending child tagged with its
 * member name. A container pushes its own slot first, reads its children on top of it, then
 * gathers them into one child map and pops them. The string flag that nextToken sets must be read
 * before the next token is taken. Errors go to a list with their token positions; after one, the
 * reader skips to the closing bracket or brace, and errorReport later turns positions into lines
 * and columns.
 */
#include "json/DocumentReader.h"

#include "foundation/Exceptions.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Json {

namespace {

// Values up to this depth are read; the root has depth 0.
constexpr int maxDepth = 25;

// The largest index an array can hold: keys store indexes as signed 32-bit numbers.
constexpr std::size_t largestIndex = 2147483647u;

// Up to this many members, a name out of key order is compared with each name before it;
// past it, the names are hashed.
constexpr std::size_t comparedMembers = 16;

// The four blank bytes JSON allows between tokens; any other byte is read as a token, so a form
// feed gives an invalid one.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ASCII digits only, whatever the locale.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The first quote, backslash or NUL byte from p on, or end: sixteen bytes at a time where
// the text has them, the bytes past the string's end included.
char const* findStringSpecial(char const* p, char const* end)
{
#if defined(__SSE2__)
    __m128i const quote = _mm_set1_epi8('"');
    __m128i const backslash = _mm_set1_epi8('\\');
    __m128i const nul = _mm_setzero_si128();
    // Runs only while sixteen bytes remain before end, so no load reaches past end; the byte loop
    // below finishes the last fifteen or fewer.
    for (; end - p >= 16; p += 16) {
        __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
        __m128i const found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                           _mm_cmpeq_epi8(bytes, nul));
        // The mask has one bit per byte, and its lowest set bit is the first match: a mask of
        // 0x0008 means the byte at p + 3.
        if (int const mask = _mm_movemask_epi8(found))
            return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (p != end && *p != '"' && *p != '\\' && *p != '\0')
        ++p;
    return p;
}


// A real token whose value the double cannot hold becomes an infinity when it is too large
// and zero when it is too small, as the C library's reading gives it. Which one is decided
// by the decade of the first significant digit, which is then hundreds away from zero.
double outOfRangeValue(char const* begin, char const* end)
{
    // A leading minus only sets the sign; the digits from the next byte on decide the magnitude.
    bool const negative = *begin == '-';
    char const* p = negative ? begin + 1 : begin;
    // The power of ten of the first significant digit, before the exponent is added: 123.4 gives
    // 2, and 0.005 gives -3 (two zeros after the point, then one more for the 5).
    std::int64_t decade = 0;
    bool significant = false;
    bool afterPoint = false;
    // The mantissa ends at the exponent letter, or at end when there is none.
    for (; p != end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (significant) {
            // Each digit after the first significant one raises the power only while still before
            // the point, so 123 counts 0 for the 1 and then 2 more.
            decade += afterPoint ? 0 : 1;
        } else if (*p != '0') {
            significant = true;
            decade -= afterPoint ? 1 : 0;
        } else if (afterPoint) {
            // Zeros after the point and before any significant digit each lower the power by one.
            --decade;
        }
    }
    // An exponent part moves the power by its signed value, so 0.005e-400 ends at -403 and reads
    // as zero.
    if (p != end) {
        ++p;
        bool const negativeExponent = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+'))
            ++p;
        std::int64_t exponent = 0;
        // Saturates long before it could overflow; only the sign of the sum matters.
        for (; p != end && isDigit(*p) && exponent < 1000000000; ++p)
            exponent = exponent * 10 + (*p - '0');
        decade += negativeExponent ? -exponent : exponent;
    }
    // A positive power means a value too large, hence infinity; zero or below means too small,
    // hence zero.
    double const magnitude = decade > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

} // namespace

void appendUtf8(std::string& out, unsigned codePoint)
{
    // One to four bytes by range, the leading byte marking the count; a code point above 0x10FFFF
    // appends nothing. Example: 0xE9 is below 0x800, so it gives 0xC3 (0xC0 | 3) and then 0xA9
    // (0x80 | 0x29).
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint <= 0x10FFFF) {
        // Four bytes carry 3 + 6 + 6 + 6 bits, enough for the 21 bits up to 0x10FFFF.
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string utf8FromCodePoint(unsigned codePoint)
{
    std::string bytes;
    appendUtf8(bytes, codePoint);
    return bytes;
}

// ---- member names

// The names of one object being read, to find a name that comes twice. Names in key order,
// as the writers put them, cost one comparison each.
class DocumentReader::MemberNames {
public:
    // first is the stack size when the object opens: the object's own slot is already pushed, so
    // its members start at that index.
    explicit MemberNames(std::vector<PendingChild> const& pending_) : first(pending_.size()), pending(pending_) {}

    // Whether the object can take a member of that name, a key (no NUL in it) that stays in
    // place until the object is finished: false when the object already has one.
    bool admit(std::string_view name)
    {
        if (!isNew(name))
            return false;
        // Counted for finishObject, which copies every name into one block: names a and bc take 2
        // + 3 = 5 bytes.
        nameBytes += name.size() + 1;
        return true;
    }

    std::size_t const first;
    // True while each name came after the one before it in key order; once false it stays false,
    // and finishObject then sorts the members.
    bool inKeyOrder = true;
    // The bytes the names take, each with a NUL after it.
    std::size_t nameBytes = 0;

private:
    bool isNew(std::string_view name)
    {
        // Members already above first. Nested containers have been folded into their slots by now,
        // so the top of the stack is the previous member.
        std::size_t const members = pending.size() - first;
        // The names so far ascend, so a name after the last one is after all of them and cannot
        // repeat any.
        if (members == 0 || (inKeyOrder && pending.back().name < name))
            return true;
        inKeyOrder = false;
        // With few members, a linear scan over the names already read.
        if (members < comparedMembers) {
            for (std::size_t i = first; i != pending.size(); ++i) {
                if (pending[i].name == name)
                    return false;
            }
            return true;
        }
        // Built once per object, on the first out-of-order name past the limit, from every name so
        // far. Each later name is inserted as well, so the set keeps up with the stack.
        if (hashed == nullptr) {
            hashed = std::make_unique<std::unordered_set<std::string_view>>();
            for (std::size_t i = first; i != pending.size(); ++i)
                hashed->insert(pending[i].name);
        }
        // insert reports false in second when the name was already there.
        return hashed->insert(name).second;
    }

    // The reader's stack. The set's views point into the text or into decodedNames, and both stay
    // in place while the object is read.
    std::vector<PendingChild> const& pending;
    std::unique_ptr<std::unordered_set<std::string_view>> hashed;
};

// ---- entry points

bool DocumentReader::parse(std::string const& text, Element& root)
{
    // Copied into document, so the caller's string may change or go away once parse returns; the
    // token pointers refer to the copy.
    document = text;
    docBegin = document.data();
    docEnd = docBegin + document.size();
    return parseDocument(root);
}

bool DocumentReader::parse(char const* begin, char const* end, Element& root)
{
    // No copy is made: tokens and errors point into the caller's bytes.
    docBegin = begin;
    docEnd = end;
    return parseDocument(root);
}

bool DocumentReader::parse(std::istream& in, Element& root)
{
    document.clear();
    // getline stops at the first 0xFF byte, which it takes out of the stream without storing, or
    // at the end of the stream.
    std::getline(in, document, static_cast<char>(0xFF));
    docBegin = document.data();
    docEnd = docBegin + document.size();
    return parseDocument(root);
}

bool DocumentReader::parseDocument(Element& root)
{
    // Every parse starts from fresh state, so errorReport covers only this document.
    cursor = docBegin;
    errors.clear();
    pending.clear();
    decodedNames.clear();
    // The root is read at depth 0 with an empty name; its value lands at the bottom of the pending
    // stack.
    bool const ok = parseValue(0, {});
    // A root that failed before its first token keeps what it held.
    if (!pending.empty())
        root = std::move(pending.front().child);
    // Whatever follows the first complete value is not looked at.
    if (!root.holdsNull() && !root.holdsArray() && !root.holdsObject())
        return recordError("A valid JSON document must be either an array or an object value.",
                           Token{invalid, docBegin, docEnd});
    return ok;
}

std::istream& operator>>(std::istream& in, Element& root)
{
    // A fresh reader for each call; its error report becomes the exception message.
    DocumentReader reader;
    if (!reader.parse(in, root))
        ondine::throwWithLog<std::runtime_error>(reader.errorReport());
    return in;
}

// ---- tokens

DocumentReader::Token DocumentReader::nextToken()
{
    // Blanks between tokens are skipped here, so callers never see them.
    while (cursor != docEnd && isBlank(*cursor))
        ++cursor;
    // The token starts at the first byte after the blanks and stays invalid unless a case below
    // names its kind.
    Token token{invalid, cursor, cursor};
    // The end of the text reads as a NUL byte, so a NUL inside the text also gives an end token.
    char const c = cursor != docEnd ? *cursor++ : '\0';
    switch (c) {
    case '\0':
        token.kind = end;
        break;
    case '{':
        token.kind = openBrace;
        break;
    case '}':
        token.kind = closeBrace;
        break;
    case '[':
        token.kind = openBracket;
        break;
    case ']':
        token.kind = closeBracket;
        break;
    case ',':
        token.kind = comma;
        break;
    case ':':
        token.kind = colon;
        break;
    case '"':
        // A backslash makes the scan skip the byte after it.
        stringIsPlain = true;
        for (;;) {
            char const* const special = findStringSpecial(cursor, docEnd);
            // With no closing quote, the token runs to end and stays invalid.
            if (special == docEnd) {
                cursor = docEnd;
                break;
            }
            if (*special == '"') {
                cursor = special + 1;
                token.kind = string;
                break;
            }
            // A backslash or a NUL byte was found, so the converters must look at this string
            // again; the scan goes on.
            stringIsPlain = false;
            cursor = special + 1;
            // Stepping over the escaped byte keeps \" from ending the string: in "a\"b" the scan
            // resumes at b.
            if (*special == '\\' && cursor != docEnd)
                ++cursor;
        }
        break;
    case '/':
        // A slash as the last byte stays an invalid token.
        if (cursor == docEnd)
            break;
        // A line comment runs up to and through the first CR or LF, or to end.
        if (*cursor == '/') {
            ++cursor;
            while (cursor != docEnd) {
                char const byte = *cursor++;
                if (byte == '\r' || byte == '\n')
                    break;
            }
            token.kind = comment;
        } else if (*cursor == '*') {
            ++cursor;
            for (; cursor != docEnd; ++cursor) {
                if (*cursor == '*' && cursor + 1 != docEnd && cursor[1] == '/') {
                    cursor += 2;
                    token.kind = comment;
                    break;
                }
            }
        }
        break;
    case 't':
    case 'f':
    case 'n': {
        // Only the full spelling makes the literal. Otherwise, as with tx or tru at the end of the
        // text, the token stays invalid and covers just its first letter.
        char const* rest = c == 't' ? "rue" : c == 'f' ? "alse" : "ull";
        std::size_t const length = std::strlen(rest);
        if (static_cast<std::size_t>(docEnd - cursor) >= length && std::memcmp(cursor, rest, length) == 0) {
            cursor += length;
            token.kind = c == 't' ? literalTrue : c == 'f' ? literalFalse : literalNull;
        }
        break;
    }
    default:
        // The token takes every following digit, point, e, E, + and -; whether they form a number
        // is left to convertInteger and convertReal.
        if (c == '-' || isDigit(c)) {
            // Only a leading "-" is a sign; any sign, point or exponent after it makes a real.
            bool realNumber = false;
            for (; cursor != docEnd; ++cursor) {
                char const byte = *cursor;
                if (isDigit(byte))
                    continue;
                if (byte != '.' && byte != 'e' && byte != 'E' && byte != '+' && byte != '-')
                    break;
                realNumber = true;
            }
            token.kind = realNumber ? real : integer;
        }
        break;
    }
    token.end = cursor;
    return token;
}

DocumentReader::Token DocumentReader::nextSignificantToken()
{
    Token token = nextToken();
    while (token.kind == comment)
        token = nextToken();
    return token;
}

// ---- values

bool DocumentReader::parseValue(int depth, std::string_view name)
{
    // The token is taken before the depth test, so the error points at the value that went too
    // deep: a value at depth 26 is refused whatever its kind, even a number.
    Token const token = nextSignificantToken();
    if (depth > maxDepth)
        return recordError("Syntax error: maximum nesting depth exceeded", token);
    switch (token.kind) {
    case openBrace:
        // The container's slot is pushed before its children, so they land above it and
        // parseObject can fill the slot by index when the container closes.
        pending.push_back({name, Element()});
        return parseObject(depth, pending.size() - 1);
    case openBracket:
        pending.push_back({name, Element()});
        return parseArray(depth, pending.size() - 1);
    case string:
        return convertStringToken(token, name);
    case integer:
        return convertInteger(token, name);
    case real:
        return convertReal(token, name);
    case literalTrue:
        pending.push_back({name, Element(true)});
        return true;
    case literalFalse:
        pending.push_back({name, Element(false)});
        return true;
    case literalNull:
        pending.push_back({name, Element()});
        return true;
    default:
        // A closing bracket, comma, colon, invalid or end token pushes nothing here; readChild
        // then supplies a null.
        return recordError("Syntax error: value, object or array expected.", token);
    }
}

// A container that fails keeps what was read before the failure, the child that failed
// included.
bool DocumentReader::parseObject(int depth, std::size_t slot)
{
    // Made after the slot was pushed, so its first member index is just above that slot.
    MemberNames names(pending);
    bool const ok = readMembers(depth, names);
    pending[slot].child = finishObject(names);
    return ok;
}

bool DocumentReader::parseArray(int depth, std::size_t slot)
{
    // Children begin just above the array's own slot.
    bool const ok = readEntries(depth, slot + 1);
    pending[slot].child = finishArray(slot + 1);
    return ok;
}

bool DocumentReader::readChild(int depth, std::string_view name)
{
    // The stack size before the child, to tell whether a failed child pushed anything.
    std::size_t const before = pending.size();
    if (parseValue(depth + 1, name))
        return true;
    // Keeps one entry for each position read: the member or index that failed still appears, as
    // null.
    if (pending.size() == before)
        pending.push_back({name, Element()});
    return false;
}

bool DocumentReader::readMembers(int depth, MemberNames& names)
{
    // Starts true so that {} closes at once.
    bool lastNameEmpty = true;
    for (;;) {
        Token const nameToken = nextSignificantToken();
        if (nameToken.kind == closeBrace && lastNameEmpty)
            return true;
        if (nameToken.kind != string) {
            recordError("Missing '}' or object member name", nameToken);
            return recoverTo(closeBrace);
        }
        // Copied now, because reading the value below sets the flag again for its own strings.
        bool const plain = stringIsPlain;
        // The name without its quotes: a token "ab" is four bytes long and gives a view of two.
        std::string_view name(nameToken.start + 1, static_cast<std::size_t>(nameToken.end - nameToken.start - 2));
        // A name that is not plain but has no backslash holds only NUL bytes, which need no
        // decoding.
        bool const escaped = !plain && name.find('\\') != std::string_view::npos;
        if (escaped) {
            // Decoded into nameBuffer, which the next escaped name reuses.
            if (!convertString(nameToken, nameBuffer))
                return recoverTo(closeBrace);
            name = nameBuffer;
        }
        lastNameEmpty = name.empty();
        // nextToken, not nextSignificantToken: nothing, not even a comment, may stand between the
        // name and its colon.
        Token const colonToken = nextToken();
        if (colonToken.kind != colon) {
            recordError("Missing ':' after object member name", colonToken);
            return recoverTo(closeBrace);
        }
        // The key keeps the name up to its first NUL; a decoded one needs a place that lasts
        // until the object is finished.
        std::string_view key = name;
        if (!plain)
            key = key.substr(0, key.find('\0'));
        // A deque keeps its earlier elements in place as it grows, so the views of names stored
        // before stay valid.
        if (escaped)
            key = decodedNames.emplace_back(key);
        // A repeated name is recorded without skipping ahead; the object is then closed with the
        // members read so far.
        if (!names.admit(key))
            return recordError("Key '" + std::string(name) + "' appears twice.", nameToken);
        // A failed child has already pushed its entry; the rest of this object is skipped.
        if (!readChild(depth, key))
            return recoverTo(closeBrace);
        // Comments after the value are skipped, but then a separator or the end must follow.
        Token const next = nextSignificantToken();
        // A } right after a value ends the object; a comma loops back for the next name.
        if (next.kind == closeBrace)
            return true;
        if (next.kind != comma) {
            recordError("Missing ',' or '}' in object declaration", next);
            return recoverTo(closeBrace);
        }
    }
}

bool DocumentReader::readEntries(int depth, std::size_t first)
{
    // Looks for ] without taking a token, so an empty array never reaches readChild.
    while (cursor != docEnd && isBlank(*cursor))
        ++cursor;
    if (cursor != docEnd && *cursor == ']') {
        // Takes the ] just found.
        nextToken();
        return true;
    }
    for (;;) {
        // As the element's own index operations refuse it.
        if (pending.size() - first > largestIndex)
            ondine::throwWithLog<error>("Array index out of range");
        // Array children have no name; a child's index is its position above first.
        if (!readChild(depth, {}))
            return recoverTo(closeBracket);
        Token const next = nextSignificantToken();
        if (next.kind == closeBracket)
            return true;
        if (next.kind != comma) {
            recordError("Missing ',' or ']' in array declaration", next);
            return recoverTo(closeBracket);
        }
    }
}

Element DocumentReader::finishObject(MemberNames const& names)
{
    // The members of this object: everything above first on the stack.
    std::size_t const count = pending.size() - names.first;
    // One allocation for the map and the room for every name with its NUL, as counted by admit.
    Element::ChildMap* children = Element::ChildMap::withRoom(static_cast<std::uint32_t>(count), names.nameBytes);
    char* room = children->nameRoom();
    for (auto member = pending.begin() + static_cast<std::ptrdiff_t>(names.first); member != pending.end(); ++member) {
        // Names are copied out of the text or out of decodedNames, which the next parse clears;
        // the copies live as long as the map.
        std::memcpy(room, member->name.data(), member->name.size());
        room[member->name.size()] = '\0';
        children->placeMember(room, std::move(member->child));
        // Names a and bc sit at offsets 0 and 2 of the room.
        room += member->name.size() + 1;
    }
    // Members were placed in reading order; only an object read out of key order needs sorting.
    if (!names.inKeyOrder)
        children->sortPlaced();
    // Pops the moved-out children, so the top of the stack is again the container's own slot.
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(names.first), pending.end());
    // The element takes over the map.
    return Element(typeObject, children);
}

Element DocumentReader::finishArray(std::size_t first)
{
    std::size_t const count = pending.size() - first;
    // Arrays need no name room.
    Element::ChildMap* children = Element::ChildMap::withRoom(static_cast<std::uint32_t>(count), 0);
    for (std::size_t i = first; i != pending.size(); ++i)
        children->placeIndex(static_cast<std::int32_t>(i - first), std::move(pending[i].child));
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    return Element(typeArray, children);
}

// ---- converters

bool DocumentReader::convertInteger(Token const& token, std::string_view name)
{
    // The token is a "-" or a digit followed by digits only: any other character made it a
    // real.
    char const* p = token.start;
    bool const negative = *p == '-';
    if (negative)
        ++p;
    auto const quoted = [&token] { return "'" + std::string(token.start, token.end) + "'"; };
    // A lone - has no digits.
    if (p == token.end)
        return recordError(quoted() + " is not a valid number.", token);
    std::uint64_t value = 0;
    for (; p != token.end; ++p) {
        // Tested after each digit, so the value stays below ten times 4294967296 and the 64-bit
        // sum cannot overflow; 4294967296 fails at its last digit.
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        if (value > 4294967295u)
            return recordError(quoted() + " exceeds the allowable range.", token);
    }
    if (negative) {
        // Negatives go down to -2147483648, one further than the positives of int.
        if (value > 2147483648u)
            return recordError(quoted() + " exceeds the allowable range.", token);
        // Negated in 64 bits, where 2147483648 fits, before narrowing to int.
        pending.push_back({name, Element(static_cast<int>(-static_cast<std::int64_t>(value)))});
    } else if (value <= 2147483647u) {
        pending.push_back({name, Element(static_cast<int>(value))});
    } else {
        pending.push_back({name, Element(static_cast<unsigned>(value))});
    }
    return true;
}

bool DocumentReader::convertReal(Token const& token, std::string_view name)
{
    // The longest prefix that is a number counts, so 1.5e reads as 1.5 and 1-2 as 1.
    double value = 0.0;
    // The general format takes both fixed and exponent forms, with a leading minus but no plus.
    auto const result = std::from_chars(token.start, token.end, value, std::chars_format::general);
    // No digits where a number should begin, as in -.
    if (result.ec == std::errc::invalid_argument)
        return recordError("'" + std::string(token.start, token.end) + "' is not a number.", token);
    // from_chars leaves value untouched when the number overflows or underflows, so the sign and
    // the power of ten of the parsed prefix decide: 1e999 gives infinity and 1e-999 gives zero.
    if (result.ec == std::errc::result_out_of_range)
        value = outOfRangeValue(token.start, result.ptr);
    pending.push_back({name, Element(value)});
    return true;
}

bool DocumentReader::convertStringToken(Token const& token, std::string_view name)
{
    // The bytes between the quotes; a string token always has both quotes.
    char const* const begin = token.start + 1;
    char const* const end = token.end - 1;
    // Without a backslash the bytes are taken as they are, NUL bytes included, because the copy is
    // made by length.
    if (stringIsPlain || std::memchr(begin, '\\', static_cast<std::size_t>(end - begin)) == nullptr) {
        pending.push_back({name, Element(begin, end)});
        return true;
    }
    // On failure the error is recorded and nothing is pushed; readChild then pushes the null.
    if (!convertString(token, textBuffer))
        return false;
    pending.push_back({name, Element(textBuffer.data(), textBuffer.data() + textBuffer.size())});
    return true;
}

bool DocumentReader::convertString(Token const& token, std::string& decoded)
{
    char const* current = token.start + 1;
    char const* const end = token.end - 1;
    decoded.clear();
    decoded.reserve(static_cast<std::size_t>(end - current));
    while (current != end) {
        // Runs without escapes are appended whole, up to the next backslash.
        auto const* backslash = static_cast<char const*>(std::memchr(current, '\\', static_cast<std::size_t>(end - current)));
        if (backslash == nullptr) {
            decoded.append(current, end);
            return true;
        }
        decoded.append(current, backslash);
        current = backslash + 1;
        // The detail position points just past the backslash.
        if (current == end)
            return recordError("Empty escape sequence in string", token, current);
        // The byte after the backslash chooses the escape.
        char const escape = *current++;
        switch (escape) {
        case '"':
        case '/':
        case '\\':
            decoded += escape;
            break;
        case 'b':
            decoded += '\b';
            break;
        case 'f':
            decoded += '\f';
            break;
        case 'n':
            decoded += '\n';
            break;
        case 'r':
            decoded += '\r';
            break;
        case 't':
            decoded += '\t';
            break;
        case 'u': {
            unsigned codePoint = 0;
            if (!convertCodePoint(token, current, end, codePoint))
                return false;
            appendUtf8(decoded, codePoint);
            break;
        }
        default:
            // The detail position is just past the unknown escape letter.
            return recordError("Bad escape sequence in string", token, current);
        }
    }
    return true;
}

bool DocumentReader::convertCodePoint(Token const& token, char const*& current, char const* escapeEnd,
                                      unsigned& codePoint)
{
    // Every error here points just after the "\u" that started the escape.
    char const* const afterEscape = current;
    // Shared text for every way the second half of a pair can be missing or wrong.
    char const* const secondHalfExpected =
        "expecting another \\u token to begin the second half of a unicode surrogate pair";
    unsigned first = 0;
    if (!convertHex4(token, current, escapeEnd, first, afterEscape))
        return false;
    // A low half cannot come first.
    if (first >= 0xDC00 && first <= 0xDFFF)
        return recordError(secondHalfExpected, token, afterEscape);
    // Outside 0xD800 to 0xDBFF and not a low half, the four digits are the code point itself.
    if (first < 0xD800 || first > 0xDBFF) {
        codePoint = first;
        return true;
    }
    if (escapeEnd - current < 6)
        return recordError("additional six characters expected to parse unicode surrogate pair.", token, afterEscape);
    if (current[0] != '\\' || current[1] != 'u')
        return recordError(secondHalfExpected, token, afterEscape);
    current += 2;
    unsigned second = 0;
    if (!convertHex4(token, current, escapeEnd, second, afterEscape))
        return false;
    if (second < 0xDC00 || second > 0xDFFF)
        return recordError(secondHalfExpected, token, afterEscape);
    codePoint = 0x10000 + ((first & 0x3FF) << 10) + (second & 0x3FF);
    return true;
}

bool DocumentReader::convertHex4(Token const& token, char const*& current, char const* escapeEnd, unsigned& value,
                                 char const* afterEscape)
{
    // Fewer than four bytes remain before the closing quote.
    if (escapeEnd - current < 4)
        return recordError("Bad unicode escape sequence in string: four digits expected.", token, afterEscape);
    value = 0;
    for (int i = 0; i < 4; ++i) {
        char const c = *current++;
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return recordError("Bad unicode escape sequence in string: hexadecimal digit expected.", token,
                               afterEscape);
        // Most significant digit first: 00e9 gives 0xE9.
        value = value * 16 + digit;
    }
    return true;
}

// ---- errors

bool DocumentReader::recordError(std::string message, Token const& token, char const* extra)
{
    // Always false, so callers can return it as their own result.
    errors.push_back({token, std::move(message), extra});
    return false;
}

bool DocumentReader::recoverTo(TokenKind kind)
{
    // Reading tokens records nothing, so the error that caused the recovery stays the last.
    for (;;) {
        // Raw tokens are read and nesting is not counted: the first token of that kind ends the
        // skip and is consumed. The result is false either way, since the error is already
        // recorded.
        TokenKind const found = nextToken().kind;
        if (found == kind || found == end)
            return false;
    }
}

std::string DocumentReader::lineAndColumn(char const* position) const
{
    int line = 1;
    char const* lineStart = docBegin;
    for (char const* p = docBegin; p < position;) {
        char const c = *p++;
        if (c == '\r' && p < position && *p == '\n')
            ++p;
        if (c == '\r' || c == '\n') {
            ++line;
            lineStart = p;
        }
    }
    // Columns count bytes, starting from 1.
    return "Line " + std::to_string(line) + ", Column " + std::to_string(position - lineStart + 1);
}

std::string DocumentReader::errorReport() const
{
    std::string report;
    for (ErrorRecord const& e : errors) {
        report += "* " + lineAndColumn(e.token.start) + "\n";
        report += "  " + e.message + "\n";
        // Only errors with a second position add the detail line.
        if (e.extra != nullptr)
            report += "See " + lineAndColumn(e.extra) + " for detail.\n";
    }
    return report;
}

} // namespace Json
