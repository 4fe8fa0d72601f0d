#pragma once

#include "json/Element.h"

#include <cstddef>
#include <deque>
#include <istream>
#include <string>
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
        // Where the member name starts in pendingNames; unused for an array child.
        std::size_t name;
        Json::Element child;
    };
    class MemberNames;

    bool parseDocument(Json::Element& root);
    Token nextToken();
    Token nextSignificantToken();
    bool parseValue(int depth, Json::Element& target);
    bool parseObject(int depth, Json::Element& target);
    bool parseArray(int depth, Json::Element& target);
    bool readMembers(int depth, MemberNames& names);
    bool readEntries(int depth, std::size_t first);
    // The children pending from first on, and their names from firstName on, made into one
    // container and taken off the stacks.
    Json::Element finishObject(std::size_t first, std::size_t firstName, bool inKeyOrder);
    Json::Element finishArray(std::size_t first);
    bool convertInteger(Token const& token, Json::Element& target);
    bool convertReal(Token const& token, Json::Element& target);
    bool convertStringToken(Token const& token, Json::Element& target);
    bool convertString(Token const& token, std::string& decoded);
    bool convertCodePoint(Token const& token, char const*& current, char const* escapeEnd, unsigned& codePoint);
    bool convertHex4(Token const& token, char const*& current, char const* escapeEnd, unsigned& value,
                     char const* afterEscape);
    bool recordError(std::string message, Token const& token, char const* extra = nullptr);
    bool recoverTo(TokenKind kind);
    std::string lineAndColumn(char const* position) const;

    std::vector<PendingChild> pending;
    // The names of the pending members, each ending in a NUL.
    std::string pendingNames;
    std::deque<ErrorRecord> errors;
    std::string document;
    char const* docBegin = nullptr;
    char const* docEnd = nullptr;
    char const* cursor = nullptr;
    // Decoded member names and escaped strings, kept between tokens so that their room is
    // allocated once per document instead of once per string.
    std::string nameBuffer;
    std::string textBuffer;
};

// Reads the stream as DocumentReader does; a malformed text throws std::runtime_error whose
// message is the error report.
std::istream& operator>>(std::istream& in, Json::Element& root);

// The UTF-8 bytes of a code point; empty above 0x10FFFF.
std::string utf8FromCodePoint(unsigned codePoint);

} // namespace Json
