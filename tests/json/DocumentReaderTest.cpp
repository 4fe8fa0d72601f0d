#include "json/DocumentReader.h"
#include "json/Writers.h"

#include "tests/support/JsonBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using Json::Element;
using kox::test::jsonArray;
using kox::test::jsonObject;

namespace {

double const infinity = std::numeric_limits<double>::infinity();

// A heap block of exactly the text's length, so that AddressSanitizer reports any read past
// the end of the range.
class ExactCopy {
public:
    ExactCopy(std::string const& text, std::size_t length) : length_(length), bytes_(new char[length])
    {
        std::memcpy(bytes_.get(), text.data(), length);
    }
    char const* begin() const { return bytes_.get(); }
    char const* end() const { return bytes_.get() + length_; }

private:
    std::size_t length_;
    std::unique_ptr<char[]> bytes_;
};

struct Outcome {
    bool ok;
    Element root;
    std::string report;
};

Outcome readText(std::string const& text)
{
    Json::DocumentReader reader;
    Outcome outcome;
    outcome.ok = reader.parse(text, outcome.root);
    outcome.report = reader.errorReport();
    return outcome;
}

// Reads the text as a string, as an exact-size range and, when it holds no 0xFF byte, as a
// stream; every form must give the same answer. Every shorter prefix is read as an exact
// range too, for what a cut-off text makes the reader do at the end of its bytes.
Outcome readAllWays(std::string const& text)
{
    Outcome const fromString = readText(text);

    ExactCopy const copy(text, text.size());
    Json::DocumentReader rangeReader;
    Element rangeRoot;
    bool const rangeOk = rangeReader.parse(copy.begin(), copy.end(), rangeRoot);
    EXPECT_EQ(rangeOk, fromString.ok) << text;
    EXPECT_EQ(rangeRoot, fromString.root) << text;
    EXPECT_EQ(rangeReader.errorReport(), fromString.report) << text;

    if (text.find('\xFF') == std::string::npos) {
        std::istringstream in(text);
        Json::DocumentReader streamReader;
        Element streamRoot;
        EXPECT_EQ(streamReader.parse(in, streamRoot), fromString.ok) << text;
        EXPECT_EQ(streamRoot, fromString.root) << text;
        EXPECT_EQ(streamReader.errorReport(), fromString.report) << text;
    }

    if (text.size() <= 200) {
        for (std::size_t length = 0; length < text.size(); ++length) {
            ExactCopy const prefix(text, length);
            Json::DocumentReader reader;
            Element root;
            reader.parse(prefix.begin(), prefix.end(), root);
            reader.errorReport();
        }
    }
    return fromString;
}

std::string nested(int depth, std::string const& inner)
{
    return std::string(static_cast<std::size_t>(depth), '[') + inner + std::string(static_cast<std::size_t>(depth), ']');
}

std::string errorAt(int line, int column, std::string const& message)
{
    return "* Line " + std::to_string(line) + ", Column " + std::to_string(column) + "\n  " + message + "\n";
}

std::string errorWithDetail(int column, std::string const& message, int detailColumn)
{
    return errorAt(1, column, message) + "See Line 1, Column " + std::to_string(detailColumn) + " for detail.\n";
}

} // namespace

TEST(DocumentReader, readsValues)
{
    struct Case {
        std::string text;
        Element root;
    };
    Element deepEmpty(Json::typeArray);
    for (int i = 0; i < 25; ++i)
        deepEmpty = jsonArray({deepEmpty});
    Case const cases[] = {
        {"null", Element()},
        {" \t\r\n[ ] ", jsonArray({})},
        {"{}", Element(Json::typeObject)},
        {"[true,false,null]", jsonArray({true, false, Element()})},
        {"[4294967295, 2147483647, -2147483648, 2147483648, 0, -0, 007]",
         jsonArray({4294967295u, 2147483647, -2147483647 - 1, 2147483648u, 0, 0, 7})},
        {"[1.0, 1e2, -.5, 2.5E-1, 1.5e, 1-2, 5-, 1.]", jsonArray({1.0, 100.0, -0.5, 0.25, 1.5, 1.0, 5.0, 1.0})},
        {"[1e400, -1e400, 1e-400, 1000000000000000000000000e-500]", jsonArray({infinity, -infinity, 0.0, 0.0})},
        {R"(["\"\\\/\b\f\n\r\t", "\u00e9\u0041\u20AC", "\uD83D\uDE00", "\ud83d\ude00"])",
         jsonArray({"\"\\/\b\f\n\r\t", "\xC3\xA9"
                                       "A\xE2\x82\xAC",
                    "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"})},
        {"[\"raw \x01\x7F\xFF\xC3\xA9 bytes\"]", jsonArray({"raw \x01\x7F\xFF\xC3\xA9 bytes"})},
        {R"({"a":{"b":[1,{"c":"d"}]},"e":""})",
         jsonObject({{"a", jsonObject({{"b", jsonArray({1, jsonObject({{"c", "d"}})})}})}, {"e", ""}})},
        {"// leading\n{ /* before */ \"a\" : 1 // after\n , \"b\":2 /* end */ }",
         jsonObject({{"a", 1}, {"b", 2}})},
        {"[1 /* c */ , 2 // d\n]", jsonArray({1, 2})},
        {"{\"a\":1} /* ignored */ anything [ at all", jsonObject({{"a", 1}})},
        {"[1] ]]]", jsonArray({1})},
        {"{\"\":1,}", jsonObject({{"", 1}})},
        {R"({"a\u0062":1})", jsonObject({{"ab", 1}})},
        {nested(26, ""), deepEmpty},
    };
    for (auto const& c : cases) {
        Outcome const outcome = readAllWays(c.text);
        EXPECT_TRUE(outcome.ok) << c.text << "\n" << outcome.report;
        EXPECT_EQ(outcome.root, c.root) << c.text;
        EXPECT_EQ(outcome.report, "") << c.text;
    }
}

TEST(DocumentReader, numberKinds)
{
    struct Case {
        char const* text;
        Json::ElementType kind;
    };
    Case const cases[] = {
        {"[4294967295]", Json::typeUInt}, {"[2147483648]", Json::typeUInt}, {"[2147483647]", Json::typeInt},
        {"[-2147483648]", Json::typeInt}, {"[-0]", Json::typeInt},         {"[1.0]", Json::typeReal},
        {"[1e2]", Json::typeReal},        {"[1-2]", Json::typeReal},       {"[-.5]", Json::typeReal},
    };
    for (auto const& c : cases)
        EXPECT_EQ(readAllWays(c.text).root[0u].elementType(), c.kind) << c.text;
}

TEST(DocumentReader, escapedNulAndRawBytesAreKept)
{
    Outcome const outcome = readAllWays(R"(["a\u0000b", "a\/\u0000"])");
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(std::memcmp(outcome.root[0u].textPointer(), "a\0b", 4), 0);
    EXPECT_EQ(std::memcmp(outcome.root[1u].textPointer(), "a/\0", 4), 0);
    EXPECT_EQ(outcome.root[0u].toString(), "a");
}

TEST(DocumentReader, reportsErrorsByLineAndColumn)
{
    struct Case {
        std::string text;
        std::string report;
    };
    std::string const valueExpected = "Syntax error: value, object or array expected.";
    std::string const secondHalf = "expecting another \\u token to begin the second half of a unicode surrogate pair";
    Case const cases[] = {
        {"5", errorAt(1, 1, "A valid JSON document must be either an array or an object value.")},
        {"\"text\" ", errorAt(1, 1, "A valid JSON document must be either an array or an object value.")},
        {"", errorAt(1, 1, valueExpected)},
        {"\n?", errorAt(2, 1, valueExpected)},
        {"\r\n  ?", errorAt(2, 3, valueExpected)},
        {"\r?", errorAt(2, 1, valueExpected)},
        {"\n\r\n\r [?]", errorAt(4, 3, valueExpected)},
        {"[4294967296]", errorAt(1, 2, "'4294967296' exceeds the allowable range.")},
        {"[-2147483649]", errorAt(1, 2, "'-2147483649' exceeds the allowable range.")},
        {"[99999999999999999999999]", errorAt(1, 2, "'99999999999999999999999' exceeds the allowable range.")},
        {"[-]", errorAt(1, 2, "'-' is not a valid number.")},
        {"[--5]", errorAt(1, 2, "'--5' is not a number.")},
        {"[-e5]", errorAt(1, 2, "'-e5' is not a number.")},
        {R"({"a":1,"a":2})", errorAt(1, 8, "Key 'a' appears twice.")},
        {R"({"k":{"a":1,"a":2}})", errorAt(1, 13, "Key 'a' appears twice.")},
        {"[1,]", errorAt(1, 4, valueExpected)},
        {R"({"a":1,})", errorAt(1, 8, "Missing '}' or object member name")},
        {R"({1:2})", errorAt(1, 2, "Missing '}' or object member name")},
        {R"({"a" 1})", errorAt(1, 6, "Missing ':' after object member name")},
        {R"({"a" /* c */ :1})", errorAt(1, 6, "Missing ':' after object member name")},
        {R"({"a":1 "b":2})", errorAt(1, 8, "Missing ',' or '}' in object declaration")},
        {R"({"a":1 /* c */ "b":2})", errorAt(1, 16, "Missing ',' or '}' in object declaration")},
        {R"({"a":1 // c)" "\n\"b\":2}", errorAt(2, 1, "Missing ',' or '}' in object declaration")},
        {"[1 2]", errorAt(1, 4, "Missing ',' or ']' in array declaration")},
        {"[ /* c */ ]", errorAt(1, 11, valueExpected)},
        {nested(27, ""), errorAt(1, 27, "Syntax error: maximum nesting depth exceeded")},
        {nested(26, "1"), errorAt(1, 27, "Syntax error: maximum nesting depth exceeded")},
        {R"(["\q"])", errorWithDetail(2, "Bad escape sequence in string", 5)},
        {R"(["\u12"])", errorWithDetail(2, "Bad unicode escape sequence in string: four digits expected.", 5)},
        {R"(["\u12G4"])",
         errorWithDetail(2, "Bad unicode escape sequence in string: hexadecimal digit expected.", 5)},
        {R"(["ok \uD83D"])", errorWithDetail(2, "additional six characters expected to parse unicode surrogate pair.", 8)},
        {R"(["\uD83Dabcdef"])", errorWithDetail(2, secondHalf, 5)},
        {R"(["\uD83D\u0041"])", errorWithDetail(2, secondHalf, 5)},
        {R"(["\uD83D\uD83D"])", errorWithDetail(2, secondHalf, 5)},
        {R"(["\uDE00"])", errorWithDetail(2, secondHalf, 5)},
        {R"(["\uD83D\uDE0"])", errorWithDetail(2, "additional six characters expected to parse unicode surrogate pair.", 5)},
        {R"(["\uD83D\uDE0x"])",
         errorWithDetail(2, "Bad unicode escape sequence in string: hexadecimal digit expected.", 5)},
        {R"({"\q":1})", errorWithDetail(2, "Bad escape sequence in string", 5)},
        {"[\"open", errorAt(1, 2, valueExpected)},
        {"[\"open\\", errorAt(1, 2, valueExpected)},
        {"[1 /* open", errorAt(1, 4, "Missing ',' or ']' in array declaration")},
        {"[1 / 2]", errorAt(1, 4, "Missing ',' or ']' in array declaration")},
        {"[1 /", errorAt(1, 4, "Missing ',' or ']' in array declaration")},
        {"tru", errorAt(1, 1, valueExpected)},
        {"[nul]", errorAt(1, 2, valueExpected)},
        {std::string("[1,\0 2]", 7), errorAt(1, 4, valueExpected)},
    };
    for (auto const& c : cases) {
        Outcome const outcome = readAllWays(c.text);
        EXPECT_FALSE(outcome.ok) << c.text;
        EXPECT_EQ(outcome.report, c.report) << c.text;
    }
}

TEST(DocumentReader, theRootKeepsWhatWasReadBeforeAFailure)
{
    struct Case {
        char const* text;
        Element root;
    };
    Case const cases[] = {
        {"5", Element(5)},
        {"[1, 2, x]", jsonArray({1, 2, Element()})},
        {R"({"a":[true,"b"}],"c":1})", jsonObject({{"a", jsonArray({true, "b"})}})},
        {R"({"a":1,"a":2})", jsonObject({{"a", 1}})},
    };
    for (auto const& c : cases) {
        Outcome const outcome = readAllWays(c.text);
        EXPECT_FALSE(outcome.ok) << c.text;
        EXPECT_EQ(outcome.root, c.root) << c.text;
    }
}

namespace {

// The members m<first> to m<last>, counting down when last < first, as the text inside an
// object and as an object.
std::string membersText(int first, int last)
{
    std::string text;
    for (int i = first;; i += first < last ? 1 : -1) {
        text += (text.empty() ? "\"m" : ",\"m") + std::to_string(i) + "\":" + std::to_string(i);
        if (i == last)
            break;
    }
    return text;
}

Element members(int first, int last)
{
    Element object(Json::typeObject);
    for (int i = std::min(first, last); i <= std::max(first, last); ++i)
        object["m" + std::to_string(i)] = i;
    return object;
}

} // namespace

// Members come in any order and leave in byte order; a name that comes twice is found
// whatever the order and however many members came before it. A name ends at its first NUL.
TEST(DocumentReader, membersInAnyOrder)
{
    struct Case {
        std::string text;
        Element root;      // for a text that is read
        std::string twice; // for one that fails: the name reported
    };
    Element withA = members(10, 49);
    withA["a"] = 1;
    Case const cases[] = {
        {R"({"b":1,"B":2,"a":3})", jsonObject({{"B", 2}, {"a", 3}, {"b", 1}}), ""},
        {R"({"b":1,"a":2,"b":3})", Element(), "b"},
        {"{" + membersText(10, 49) + "}", members(10, 49), ""},
        {"{" + membersText(49, 10) + "}", members(10, 49), ""},
        {"{" + membersText(49, 10) + R"(,"m17":0})", Element(), "m17"},
        {"{" + membersText(10, 49) + R"(,"a":1})", withA, ""},
        {"{" + membersText(10, 49) + R"(,"m10":0})", Element(), "m10"},
        {"{" + membersText(10, 49) + R"(,"a":1,"m49":0})", Element(), "m49"},
        {R"({"a\u0000b":1,"a":2})", Element(), "a"},
        {R"({"a":1,"a\u0000b":2})", Element(), std::string("a\0b", 3)},
    };
    for (auto const& c : cases) {
        Outcome const outcome = readAllWays(c.text);
        if (c.twice.empty()) {
            EXPECT_TRUE(outcome.ok) << c.text << "\n" << outcome.report;
            EXPECT_EQ(outcome.root, c.root) << c.text;
            EXPECT_EQ(Json::compactText(outcome.root), Json::compactText(c.root)) << c.text;
            continue;
        }
        std::size_t const second = c.text.rfind("\"" + c.twice.substr(0, c.twice.find('\0')));
        EXPECT_EQ(outcome.report, errorAt(1, static_cast<int>(second) + 1, "Key '" + c.twice + "' appears twice."))
            << c.text;
    }
}

// A tree the reader made takes every change as one built member by member does, and its
// copies and keys outlive it.
TEST(DocumentReader, readTreesChangeAsBuiltOnes)
{
    std::string const text = R"({"b":1,"d":{"x":[1,2,3]},"f":"text"})";
    Element const built = jsonObject({{"b", 1}, {"d", jsonObject({{"x", jsonArray({1, 2, 3})}})}, {"f", "text"}});
    struct Case {
        char const* change;
        std::function<void(Element&)> apply;
    };
    Case const cases[] = {
        {"add before, between and after", [](Element& e) { e["a"] = 0, e["c"] = 2, e["g"] = 3; }},
        {"take a member", [](Element& e) { EXPECT_EQ(e.takeMember("f"), Element("text")); }},
        {"take and add again", [](Element& e) { e.takeMember("b"), e["b"] = 5; }},
        {"shorten and grow an array", [](Element& e) { e["d"]["x"].setCount(1), e["d"]["x"].pushBack("y"); }},
        {"empty and refill", [](Element& e) { e.removeAll(), e["n"] = 1; }},
        {"copy a member into a new one", [](Element& e) { e["c"] = e["d"]; }},
        {"overwrite a member", [](Element& e) { e["b"] = "new"; }},
        {"many members around", [](Element& e) {
             for (int i = 0; i < 50; ++i)
                 e["a" + std::to_string(i)] = i, e["z" + std::to_string(i)] = i;
         }},
    };
    for (auto const& c : cases) {
        Element read = readText(text).root;
        Element expected = built;
        Element& kept = read["d"]["x"];
        c.apply(read);
        c.apply(expected);
        EXPECT_EQ(read, expected) << c.change;
        EXPECT_EQ(Json::compactText(read), Json::compactText(expected)) << c.change;
        if (read.hasMember("d") && read["d"].hasMember("x")) {
            EXPECT_EQ(&read["d"]["x"], &kept) << c.change;
        }
    }

    Element copy;
    Element key;
    {
        Element const read = readText(text).root;
        copy = read;
        key = read.begin().keyElement();
    }
    EXPECT_EQ(copy, built);
    EXPECT_EQ(key, Element("b"));
}

// Standard documents of each kind, and the ways texts commonly break the standard.
TEST(DocumentReader, conformance)
{
    struct Case {
        char const* name;
        std::string text;
        std::string firstMessage; // empty when the text is accepted
    };
    std::string const valueExpected = "Syntax error: value, object or array expected.";
    std::string const secondHalf = "expecting another \\u token to begin the second half of a unicode surrogate pair";
    std::string const notContainer = "A valid JSON document must be either an array or an object value.";
    Case const cases[] = {
        {"object of each kind", R"({"s":"x","i":-1,"u":3000000000,"r":-1.25e-3,"t":true,"f":false,"n":null})", ""},
        {"array of containers", R"([[],{},[{}],{"a":[]}])", ""},
        {"null root", "null", ""},
        {"escapes", R"(["\"\\\/\b\f\n\r\t\u0000\uFFFF\uDBFF\uDFFF"])", ""},
        {"insignificant blanks", " \t\n\r[ 1 ,\t2\n]\r\n", ""},
        {"number root", "1", notContainer},
        {"string root", "\"x\"", notContainer},
        {"true root", "true", notContainer},
        {"trailing comma in an array", "[1,2,]", valueExpected},
        {"trailing comma after a named member", R"({"a":1,})", "Missing '}' or object member name"},
        {"single-quoted string", "['a']", valueExpected},
        {"single-quoted name", "{'a':1}", "Missing '}' or object member name"},
        {"unknown escape", R"(["\x41"])", "Bad escape sequence in string"},
        {"short unicode escape", R"(["\u41"])", "Bad unicode escape sequence in string: four digits expected."},
        {"leading plus", "[+1]", valueExpected},
        {"hexadecimal number", "[0x1F]", "Missing ',' or ']' in array declaration"},
        {"NaN", "[NaN]", valueExpected},
        {"Infinity", "[Infinity]", valueExpected},
        {"leading point", "[.5]", valueExpected},
        {"byte order mark", "\xEF\xBB\xBF{}", valueExpected},
        {"lone first half", R"(["\uD800"])", "additional six characters expected to parse unicode surrogate pair."},
        {"first half then text", R"(["\uD800abcdefg"])", secondHalf},
        {"two first halves", R"(["\uD800\uD800"])", secondHalf},
        {"lone second half", R"(["\uDC00"])", secondHalf},
        {"unquoted name", "{a:1}", "Missing '}' or object member name"},
        {"missing colon", R"({"a" 1})", "Missing ':' after object member name"},
        {"capitalised literal", "[True]", valueExpected},
        {"unclosed array", "[1", "Missing ',' or ']' in array declaration"},
        {"unclosed object", R"({"a":1)", "Missing ',' or '}' in object declaration"},
    };
    for (auto const& c : cases) {
        Outcome const outcome = readAllWays(c.text);
        EXPECT_EQ(outcome.ok, c.firstMessage.empty()) << c.name;
        std::string const message =
            outcome.report.empty() ? "" : outcome.report.substr(outcome.report.find("\n  ") + 3);
        EXPECT_EQ(message.substr(0, message.find('\n')), c.firstMessage) << c.name;
    }
}

TEST(DocumentReader, deepNestingFailsWithoutDeepRecursion)
{
    struct Case {
        std::string text;
        int column;
    };
    std::string manyMembers;
    for (int i = 0; i < 100000; ++i)
        manyMembers += "{\"a\":";
    Case const cases[] = {
        {std::string(100000, '['), 27},
        {manyMembers, 26 * 5 + 1},
        {std::string(100000, '[') + std::string(100000, ']'), 27},
    };
    for (auto const& c : cases) {
        Outcome const outcome = readAllWays(c.text);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.report, errorAt(1, c.column, "Syntax error: maximum nesting depth exceeded"));
    }
}

TEST(DocumentReader, aReaderCanBeReused)
{
    Json::DocumentReader reader;
    Element root;
    EXPECT_FALSE(reader.parse(std::string("[1 2]"), root));
    EXPECT_NE(reader.errorReport(), "");
    EXPECT_TRUE(reader.parse(std::string("{\"a\":[1]}"), root));
    EXPECT_EQ(reader.errorReport(), "");
    EXPECT_EQ(root, jsonObject({{"a", jsonArray({1})}}));
}

TEST(DocumentReader, streamsAreReadUpToTheirFirstFFByte)
{
    std::istringstream in("{\"a\":1}\xFF[1,\xFF rest");
    Element first;
    in >> first;
    EXPECT_EQ(first, jsonObject({{"a", 1}}));
    Element second;
    try {
        in >> second;
        ADD_FAILURE() << "the cut-off array was accepted";
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(std::string(e.what()), errorAt(1, 4, "Syntax error: value, object or array expected."));
    }
    Json::DocumentReader reader;
    Element rest;
    EXPECT_FALSE(reader.parse(in, rest));
    EXPECT_EQ(reader.errorReport(), errorAt(1, 2, "Syntax error: value, object or array expected."));
}

TEST(DocumentReader, utf8FromCodePoint)
{
    struct Case {
        unsigned codePoint;
        std::string bytes;
    };
    Case const cases[] = {
        {0x0, std::string(1, '\0')}, {0x41, "A"},           {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},          {0xE9, "\xC3\xA9"},    {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},     {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"}, {0x110000, ""},
        {0xFFFFFFFF, ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Json::utf8FromCodePoint(c.codePoint), c.bytes) << std::hex << c.codePoint;
}
