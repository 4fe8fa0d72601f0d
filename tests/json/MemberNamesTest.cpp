#include "json/MemberNames.h"
#include "tests/support/HeapPeak.h"
#include "tests/support/MemoryBound.h"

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
    bool irregularName = false;
    bool tooDeep = false;
};

void expectScans(Case const& c)
{
    SCOPED_TRACE(c.text.size() > 200 ? c.text.substr(0, 200) + "..." : c.text);
    Json::MemberNameScan const scan = Json::scanMemberNames(c.text);
    EXPECT_EQ(scan.names, c.names);
    EXPECT_EQ(scan.repeated, c.repeated);
    EXPECT_EQ(scan.irregularName, c.irregularName);
    EXPECT_EQ(scan.tooDeep, c.tooDeep);
}

// Arrays and objects open at once: an array of an object with a member holding an array...,
// closed again around a zero.
std::string nestedTo(std::size_t depth)
{
    std::string opening;
    std::string closing;
    for (std::size_t level = 0; level < depth; ++level) {
        opening += level % 2 == 0 ? "[" : "{\"a\":";
        closing.insert(0, level % 2 == 0 ? "]" : "}");
    }
    return opening + "0" + closing;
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
        {R"({"\u20AC":1,"€":2})", 2, true},
        {R"({"\/":1,"/":2})", 2, true},
        {R"({"\"":1,"\u0022":2})", 2, true},
        {R"({"\\":1,"\u005c":2})", 2, true},
        {R"({"\n\t\r\b\f":1,"\u000a\u0009\u000d\u0008\u000c":2})", 2, true},
        // The last character below the surrogates, and the ends of UTF-8's lengths below it.
        {"{\"\\ud7ff\":1,\"\xED\x9F\xBF\":2}", 2, true},
        {"{\"\\uD7FF\":1,\"\\ud7fe\":2,\"\xED\x9F\xBE\":3}", 3, true},
        {"{\"\\u007f\\u0080\":1,\"\x7F\xC2\x80\":2}", 2, true},
        {"{\"\\u07ff\\u0800\":1,\"\xDF\xBF\xE0\xA0\x80\":2}", 2, true},
        // Raw control characters Qt compares as any other character.
        {"{\"\\u0001\":1,\"\x01\":2}", 2, true},
        {"{\"\t\":1,\"\\t\":2}", 2, true},
        // Different texts stay different.
        {R"({"a":1,"A":2,"\u0041b":3})", 3, false},
        {"{\"\xC3\xA9\":1,\"e\xCC\x81\":2}", 2, false},
    };
    for (Case const& c : cases)
        expectScans(c);
}

// Each spelling holds what Qt compares or orders otherwise than by its characters: Qt would take
// it for one name with a name that differs from it (a lone surrogate and U+FFFD, "A<0>B" and
// "A<0>C", "\q" and "q"), order it so that its lookup misses a member (a character above U+D7FF
// beside one written in the other form), or it is no text to compare. The text is refused at it,
// wherever it stands.
TEST(MemberNames, ANameQtComparesIrregularlyRefusesTheTextAndEndsTheScan)
{
    std::string const spellings[] = {
        // Lone surrogates, escaped (of both cases, high and low, at either end or doubled) and
        // raw, a pair written in the wrong order, and a pair as CESU-8 writes it.
        R"(\ud800)", R"(\uDBFF)", R"(\udc00)", R"(\uDFFF)", R"(a\ud83d)", R"(\ud83dx)", R"(\ud83d\u0061)",
        R"(\ude00\ud83d)", R"(\ud800\ud800)", "\xED\xA0\x80", "\xED\xBF\xBF", "\xED\xA0\xBD\xED\xB8\x80",
        // Characters above U+D7FF, raw and escaped: the first and the last past the surrogates,
        // noncharacters, U+FFFD, and characters written as surrogate pairs, alone and among others,
        // of both cases, and raw in a name with an escape.
        "\xEE\x80\x80", R"(\ue000)", R"(\uE000)", "\xEF\xBF\xBF", R"(\uFFFF)", "\xEF\xBF\xBE", R"(\ufdd0)",
        "\xEF\xBF\xBD", R"(\ufffd)", R"(\uFFFD)", R"(\n\uFFFD)", "\xF0\x90\x80\x80", R"(\ud800\udc00)",
        "x\xF0\x9F\x98\x80y", R"(x\uD83D\uDE00y)", "\xF4\x8F\xBF\xBF", R"(\udbff\udfff)", R"(\u00e9)" "\xEE\x80\x80",
        // Zero characters, raw and escaped.
        withZeros("\0"), withZeros("A\0B"), R"(\u0000)", R"(a\u0000b)",
        // Escapes JSON does not define, of letters and of bytes of every range.
        R"(\q)", R"(\')", R"(\U0041)", R"(\x41)", R"(\0)", "\\\x01", "\\\x7F", "\\\x80", "\\\xE9x", "\\\xFF",
        // Bytes that are not well-formed UTF-8: overlong forms, code points past U+10FFFF,
        // sequences cut short, stray continuation bytes and bytes UTF-8 never writes, raw and
        // beside an escape.
        "\xC0\xAF", "\xC1\x81", "\xE0\x80\xAF", "\xF0\x80\x80\xAF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
        "\xC3", "\xC3" "A", "\xE2\x82", "\xF0\x9F\x98", "\x80", "a\xBF", "\xFE", "\xFF", R"(\n)" "\xC3",
    };
    for (std::string const& spelling : spellings) {
        expectScans({"{\"a\":1,\"" + spelling + "\":2,\"a\":3}", 1, false, true});
        expectScans({"[{\"" + spelling + "\":{\"a\":1,\"a\":2}}]", 0, false, true});
    }
    // Names that Qt takes for one, or not, in ways of its own, which the scan once modelled: each
    // object is refused at its first such name. In values, such text is no name.
    Case const objects[] = {
        {"{\"\\ud800\":{},\"\xEF\xBF\xBD\":[]}", 0, false, true},
        {"{\"\xEF\xBF\xBD\":{},\"\\udfff\":[]}", 0, false, true},
        {R"({"\ud83d":1,"\ud83e":2})", 0, false, true},
        {R"({"\ud83d\ude00":1,"\ud83d":2,"\ude00":3})", 0, false, true},
        // Characters above U+D7FF in both forms, which Qt orders so that it misses the first
        // member, or the middle one of three whose order has a cycle; in one form alone.
        {"{\"\xEE\x80\x80\":1,\"\\ud800\\udc00\":2}", 0, false, true},
        {"{\"\xF0\x90\x80\x80\":0,\"\\ue000\":1,\"\\ud800\\udc01\":2}", 0, false, true},
        {"{\"a\":1,\"\xEE\x80\x80\":2,\"\xF0\x90\x80\x80\":3}", 1, false, true},
        {R"({"a":1,"\ue000":2,"\ud800\udc00":3})", 1, false, true},
        {R"({"\udc00":1,"\uDC00":2})", 0, false, true},
        {R"({"q":1,"\q":2})", 1, false, true},
        {R"({"'":1,"\'":2})", 1, false, true},
        {"{\"\\\xE9x\":1,\"\\ud7bf\\udfe9x\":2}", 0, false, true},
        {"{\"\xC3\xA9\":1,\"\\\xE9\":2}", 1, false, true},
        {R"({"":1,"\u0000":2})", 1, false, true},
        {"{\"\\u0000\":1,\"\\u0000\":2}", 0, false, true},
        {withZeros("{\"A\0B\":1,\"A\0C\":2}"), 0, false, true},
        {withZeros("{\"A\":1,\"A\0B\":2}"), 1, false, true},
        {withZeros("{\"A\0B\":1,\"A\\u0000B\":2}"), 0, false, true},
        {"{\"a\":\"\\ud800\",\"b\":[\"\xEF\xBF\xBD\", \"\\q\xFF\"],\"c\":\"\xEE\x80\x80\\ud800\\udc00\"}", 3, false},
    };
    for (Case const& c : objects)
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
    };
    for (Case const& c : cases)
        expectScans(c);
}

// Qt's reader takes deepestNesting arrays and objects open at once, the root among them, and
// fails at the bracket past them: the scan refuses the text there.
TEST(MemberNames, NestingDeeperThanQtReadsRefusesTheTextAtTheBracketTooMany)
{
    std::size_t const deepest = Json::deepestNesting;
    Case const cases[] = {
        {std::string(deepest, '[') + std::string(deepest, ']'), 0, false},
        {std::string(deepest + 1, '[') + std::string(deepest + 1, ']'), 0, false, false, true},
        {nestedTo(deepest), deepest / 2, false},
        {nestedTo(deepest + 1), deepest / 2, false, false, true},
        {std::string(deepest - 1, '[') + R"({"a":1,"a":2})" + std::string(deepest - 1, ']'), 2, true},
        {std::string(deepest, '[') + R"({"a":1,"a":2})" + std::string(deepest, ']'), 0, false, false, true},
        // Only what is open at once counts.
        {"[" + std::string(deepest - 1, '[') + std::string(deepest - 1, ']') + "," + std::string(deepest - 1, '[') +
             std::string(deepest - 1, ']') + "]",
         0, false},
        {"{\"a\":" + nestedTo(deepest - 1) + ",\"b\":" + nestedTo(deepest - 1) + ",\"a\":0}", deepest + 1, true},
        // Brackets in strings open nothing.
        {"[\"" + std::string(2 * deepest, '[') + "\"]", 0, false},
    };
    for (Case const& c : cases)
        expectScans(c);
}

// However deep a text opens, the scan holds no more than deepestNesting levels.
TEST(MemberNames, ATextOfEndlessNestingIsScannedInBoundedMemory)
{
    // 1024 levels take some 50 KiB; the old scan took 255 MiB for 8 MiB of brackets.
    constexpr std::size_t mostHeap = 256 * 1024;
    std::size_t const size = std::size_t{8} << 20;
    std::string objects;
    objects.reserve(size + 5);
    while (objects.size() < size)
        objects += "{\"a\":";
    struct Deep {
        std::string text;
        std::size_t names;
    };
    Deep const texts[] = {{std::string(size, '['), 0}, {std::string(size, '{'), 0}, {objects, Json::deepestNesting}};
    for (Deep const& deep : texts) {
        SCOPED_TRACE(deep.text.substr(0, 10));
        kox::test::HeapPeak const heap;
        Json::MemberNameScan const scan = Json::scanMemberNames(deep.text);
        EXPECT_TRUE(kox::test::withinBound("the scan's heap", heap.bytes(), mostHeap, "bytes"));
        EXPECT_TRUE(scan.tooDeep);
        EXPECT_EQ(scan.names, deep.names);
    }
}
