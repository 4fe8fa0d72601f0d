#pragma once

#include "json/Element.h"

#include <cstddef>
#include <deque>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace Json {

// Reads JSON text, comments included, into an element tree. The root may be an array, an
// object or null. A malformed text makes parse() return false; errorReport() then tells
// what was wrong, by line and column.
class DocumentReader {
public:
    enum TokenKind {
        end = 0,
        openBrace = 1,
        closeBrace = 2,
        openBracket = 3,
        closeBracket = 4,
        string = 5,
        integer = 6,
        real = 7,
        literalTrue = 8,
        literalFalse = 9,
        literalNull = 10,
        comma = 11,
        colon = 12,
        comment = 13,
        invalid = 14,
    };

    struct Token {
        TokenKind kind;
        char const* start;
        char const* end;
    };

    struct ErrorRecord {
        Token token;
        std::string message;
        // A second position inside the token, or null.
        char const* extra;
    };

    // Reads a copy of the text.
    bool parse(std::string const& text, Json::Element& root);
    // Reads the bytes [begin, end) where they are, never past end; they must stay in place
    // until the last errorReport() of this parse.
    bool parse(char const* begin, char const* end, Json::Element& root);
    // Reads the stream up to its end or its first 0xFF byte.
    bool parse(std::istream& in, Json::Element& root);

    // "* Line l, Column c" and the message for each error of the last parse, in order.
    std::string errorReport() const;

private:
    // A child read but not yet in its container. The containers being read keep their
    // children on one stack, so that each container is made in one allocation as it closes.
    struct PendingChild {
        // A member's key, in the text or in decodedNames; empty for an array child.
        std::string_view name;
        Json::Element child;
    };
    class MemberNames;

    bool parseDocument(Json::Element& root);
    Token nextToken();
    Token nextSignificantToken();
    // Each reads a value and pushes it as a pending child of that name; one that fails before
    // it has a value pushes nothing.
    bool parseValue(int depth, std::string_view name);
    bool convertInteger(Token const& token, std::string_view name);
    bool convertReal(Token const& token, std::string_view name);
    bool convertStringToken(Token const& token, std::string_view name);
    // The container whose pending child is at slot; it gets its children as it closes.
    bool parseObject(int depth, std::size_t slot);
    bool parseArray(int depth, std::size_t slot);
    // A child of a container, pushed null when it failed before it had a value.
    bool readChild(int depth, std::string_view name);
    bool readMembers(int depth, MemberNames& names);
    bool readEntries(int depth, std::size_t first);
    // The pending children of the container, made into one and taken off the stack.
    Json::Element finishObject(MemberNames const& names);
    Json::Element finishArray(std::size_t first);
    bool convertString(Token const& token, std::string& decoded);
    bool convertCodePoint(Token const& token, char const*& current, char const* escapeEnd, unsigned& codePoint);
    bool convertHex4(Token const& token, char const*& current, char const* escapeEnd, unsigned& value,
                     char const* afterEscape);
    bool recordError(std::string message, Token const& token, char const* extra = nullptr);
    bool recoverTo(TokenKind kind);
    std::string lineAndColumn(char const* position) const;

    std::vector<PendingChild> pending;
    // Member names that had escapes, decoded, for the pending children that point into them.
    std::deque<std::string> decodedNames;
    std::deque<ErrorRecord> errors;
    std::string document;
    char const* docBegin = nullptr;
    char const* docEnd = nullptr;
    char const* cursor = nullptr;
    // Decoded member names and escaped strings, kept between tokens so that their room is
    // allocated once per document instead of once per string.
    std::string nameBuffer;
    std::string textBuffer;
    // The last string token read holds no backslash and no NUL byte.
    bool stringIsPlain = false;
};

// Reads the stream as DocumentReader does; a malformed text throws std::runtime_error whose
// message is the error report.
std::istream& operator>>(std::istream& in, Json::Element& root);

// The UTF-8 bytes of a code point; empty above 0x10FFFF.
std::string utf8FromCodePoint(unsigned codePoint);
// The same, appended to out.
void appendUtf8(std::string& out, unsigned codePoint);

} // namespace Json
