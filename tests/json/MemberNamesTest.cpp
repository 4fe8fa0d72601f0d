#include "json/MemberNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A text as its literal writes it, zero bytes included.
template <std::size_t size>
std::string withZeros(char const (&text)[size])
{
    return std::string(text, size - 1);
}

struct Case {
    std::string text;
    std::size_t names;
    bool repeated;
};

void expectScans(Case const& c)
{
    SCOPED_TRACE(c.text.size() > 200 ? c.text.substr(0, 200) + "..." : c.text);
    Json::MemberNameScan const scan = Json::scanMemberNames(c.text);
    EXPECT_EQ(scan.names, c.names);
    EXPECT_EQ(scan.repeated, c.repeated);
}

// An object of count distinct names, and a last one that is the name at index again when
// repeatAt is below count.
std::string objectOf(std::size_t count, std::size_t repeatAt)
{
    std::string text = "{";
    for (std::size_t index = 0; index < count; ++index)
        text += "\"n" + std::to_string(index) + "\":{\"inner\":" + std::to_string(index) + "},";
    text += "\"n" + std::to_string(repeatAt < count ? repeatAt : count) + "\":[]}";
    return text;
}

} // namespace

TEST(MemberNames, NamesAreCountedAndComparedWithinTheirOwnObject)
{
    Case const cases[] = {
        {"{}", 0, false},
        {"[]", 0, false},
        {R"({"a":1,"b":2})", 2, false},
        {R"({"a":1,"a":2})", 2, true},
        {R"({"a":{"b":1},"a":2})", 3, true},
        {R"({"":1,"":2})", 2, true},
        // The same name in different objects, or a value that reads like a name, is no repeat.
        {R"({"a":{"a":1}})", 2, false},
        {R"({"a":{"b":1},"c":{"b":2}})", 4, false},
        {R"([{"a":1},{"a":2}])", 2, false},
        {R"({"a":"a","b":["a","a"]})", 2, false},
        {R"(["a","a"])", 0, false},
        // Names after a nested value belong to the object again.
        {R"({"a":{"b":{"c":[{}]}},"a":1})", 4, true},
        {R"({"a":[1,{"x":2},3],"b":1,"a":0})", 4, true},
        // Brackets, commas and quotes inside strings are text.
        {R"({"a":"}{\",\"a\":","b":1})", 2, false},
        {R"({"a\"":1,"a":2})", 2, false},
        {R"({"a\\":1,"a":2,"a\\":3})", 3, true},
        {"{ \"a\" : 1 ,\n\t\"a\" : 2 }", 2, true},
    };
    for (Case const& c : cases)
        expectScans(c);
}

TEST(MemberNames, NamesCompareByTheTextTheyStandFor)
{
    Case const cases[] = {
        {R"({"a":1,"\u0061":2})", 2, true},
        {R"({"\u00e9":1,"é":2})", 2, true},
        {R"({"\u00E9":1,"\u00e9":2})", 2, true},
        {R"({"\/":1,"/":2})", 2, true},
        {R"({"\"":1,"\u0022":2})", 2, true},
        {R"({"\\":1,"\u005c":2})", 2, true},
        {R"({"\n\t\r\b\f":1,"\u000a\u0009\u000d\u0008\u000c":2})", 2, true},
        {R"({"\u0000":1,"":2})", 2, false},
        {"{\"\\u0000\":1,\"\\u0000\":2}", 2, true},
        // A pair of surrogate escapes is the character UTF-8 writes in four bytes.
        {"{\"\\ud83d\\ude00\":1,\"\xF0\x9F\x98\x80\":2}", 2, true},
        {"{\"x\xF0\x9F\x98\x80y\":1,\"x\\uD83D\\uDE00y\":2}", 2, true},
        {R"({"\ud83d":1,"\ud83e":2})", 2, false},
        {R"({"\ud83d\ude00":1,"\ud83d":2,"\ude00":3})", 3, false},
        {R"({"\udc00":1,"\uDC00":2})", 2, true},
        // Escapes JSON does not define read as the escaped character, as Qt reads them; an
        // escaped byte of 0x80 or more as the two units Qt makes of it.
        {R"({"\q":1,"q":2})", 2, true},
        {R"({"\'":1,"'":2})", 2, true},
        {"{\"\\\xE9x\":1,\"\\ud7bf\\udfe9x\":2}", 2, true},
        {"{\"\\\xE9\":1,\"\xC3\xA9\":2}", 2, false},
        // Names written with a zero byte are one name to Qt when they agree up to it and are of
        // one length; beside an escaped name, they compare whole.
        {withZeros("{\"A\0B\":1,\"A\0C\":2}"), 2, true},
        {withZeros("{\"\0B\":1,\"\0C\":2}"), 2, true},
        {withZeros("{\"A\0\xC3\xA9\":1,\"A\0xy\":2}"), 2, true},
        {withZeros("{\"A\0\xC3\xA9\":1,\"A\0x\":2}"), 2, false},
        {withZeros("{\"A\":1,\"A\0B\":2}"), 2, false},
        {withZeros("{\"A\0\":1,\"A\":2}"), 2, false},
        {withZeros("{\"A\0B\":1,\"A\\u0000C\":2}"), 2, false},
        {withZeros("{\"A\0B\":1,\"A\\u0000B\":2}"), 2, true},
        {withZeros("{\"A\0B\\n\":1,\"A\0C\\n\":2}"), 2, false},
        // Different texts stay different.
        {R"({"a":1,"A":2,"\u0041b":3})", 3, false},
        {"{\"\xC3\xA9\":1,\"e\xCC\x81\":2}", 2, false},
    };
    for (Case const& c : cases)
        expectScans(c);
}

TEST(MemberNames, ObjectsOfManyNamesAreComparedWhole)
{
    // Around the point where an object's names go from one-by-one comparison to a set.
    for (std::size_t count : {1u, 14u, 15u, 16u, 17u, 40u, 5000u}) {
        expectScans({objectOf(count, count), 2 * count + 1, false});
        expectScans({objectOf(count, 0), 2 * count + 1, true});
        expectScans({objectOf(count, count - 1), 2 * count + 1, true});
        expectScans({objectOf(count, count / 2), 2 * count + 1, true});
    }
    // Names of one object on both sides of an inner object that has many names of its own.
    expectScans({"{\"a\":" + objectOf(100, 100) + ",\"b\":1,\"n1\":2}", 204, false});
    expectScans({"{\"a\":" + objectOf(100, 100) + ",\"b\":1,\"a\":2}", 204, true});
}

TEST(MemberNames, TheScanStopsWhereTheTextStopsBeingJson)
{
    Case const cases[] = {
        // Nothing after the first value is read.
        {R"({"a":1} {"b":1,"b":2})", 1, false},
        {R"([] {"b":1,"b":2})", 0, false},
        // An unterminated string, a bad \u escape or a bracket that closes nothing ends it.
        {R"({"a":1,"b":"x)", 2, false},
        {R"({"a":1,"a)", 1, false},
        {R"({"a":1,"\u12":2,"a":3})", 1, false},
        {R"({"a":1,"\uXYZW":2,"a":3})", 1, false},
        {R"({"a":1]"a":2})", 1, false},
        {R"(]{"a":1,"a":2})", 0, false},
        // Up to there, a repeat is found all the same.
        {R"({"a":1,"a":2,"b":"x)", 3, true},
        {R"({"a":{"b":1,"b":2}]})", 3, true},
        {"", 0, false},
        {"not JSON at all", 0, false},
        // A text cut anywhere, or nested without end, is read in one pass.
        {std::string(100000, '['), 0, false},
        {std::string(100000, '{'), 0, false},
        {std::string(50000, '[') + R"({"a":1,"a":2})" + std::string(50000, ']'), 2, true},
    };
    for (Case const& c : cases)
        expectScans(c);
}
