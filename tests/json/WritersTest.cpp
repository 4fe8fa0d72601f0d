/*
 * Fixes the exact text of the compact, styled and tab-indented operator<< layouts and of the
 * number and quoting helpers. Each layout case checks compactText, styledText, toStyledText and
 * operator<< against the same element. The styled tests fix where an array breaks onto lines, the
 * reuse test shows a writer carries nothing from one render into the next, and the real tests
 * compare formatReal and toString with the printf forms %.16g and %f over fixed and random
 * doubles, both in the C locale and under a comma-decimal locale.
 */
#include "json/Writers.h"

#include "tests/support/CommaDecimalLocale.h"
#include "tests/support/JsonBuilders.h"
#include "tests/support/MachineSkip.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using Json::Element;
using kox::test::jsonArray;
using kox::test::jsonObject;

namespace {

double const notANumber = std::numeric_limits<double>::quiet_NaN();
double const infinity = std::numeric_limits<double>::infinity();

// Unlike the streamed form, these layouts write the two gaps as null.
Element sparseWithFiveAtTwo()
{
    Element array;
    array[2u] = 5;
    return array;
}

// Renders through operator<<, the tab-indented layout.
std::string streamed(Element const& element)
{
    std::ostringstream out;
    out << element;
    return out.str();
}

struct LayoutCase {
    char const* name;
    Element value;
    std::string compact;
    std::string styled;
    std::string stream; // with the tab unit of operator<<
};

// toStyledText must give exactly the styledText text.
void expectLayouts(LayoutCase const& c)
{
    EXPECT_EQ(Json::compactText(c.value), c.compact) << c.name;
    EXPECT_EQ(Json::styledText(c.value), c.styled) << c.name;
    EXPECT_EQ(c.value.toStyledText(), c.styled) << c.name;
    EXPECT_EQ(streamed(c.value), c.stream) << c.name;
}

} // namespace

TEST(Writers, layouts)
{
    // Reals take the %.16g form here, so 3.0 is written 3 and 1e20 as 1e+20, and the solidus stays
    // unescaped. The operator<< text differs from the styled one only where a container goes on
    // lines: it starts with a newline and puts a nested container on the line after its key.
    LayoutCase const cases[] = {
        {"null", Element(), "null", "null\n", "null\n"},
        {"empty array", jsonArray({}), "[]", "[]\n", "[]\n"},
        {"empty object", Element(Json::typeObject), "{}", "{}\n", "{}\n"},
        {"most negative int", Element(-2147483647 - 1), "-2147483648", "-2147483648\n", "-2147483648\n"},
        {"largest uint", Element(4294967295u), "4294967295", "4294967295\n", "4294967295\n"},
        {"integral real", Element(3.0), "3", "3\n", "3\n"},
        {"tenth", Element(0.1), "0.1", "0.1\n", "0.1\n"},
        {"large real", Element(1e20), "1e+20", "1e+20\n", "1e+20\n"},
        {"small real", Element(1e-7), "1e-07", "1e-07\n", "1e-07\n"},
        {"negative zero", Element(-0.0), "-0", "-0\n", "-0\n"},
        {"sixteen digits", Element(123456789012345678.0), "1.234567890123457e+17", "1.234567890123457e+17\n",
         "1.234567890123457e+17\n"},
        {"NaN", Element(notANumber), "null", "null\n", "null\n"},
        {"infinity", Element(infinity), "null", "null\n", "null\n"},
        {"negative infinity", Element(-infinity), "null", "null\n", "null\n"},
        {"non-finite children", jsonArray({notANumber, 1, -infinity}), "[null,1,null]", "[ null, 1, null ]\n",
         "[ null, 1, null ]\n"},
        {"booleans", jsonArray({true, false}), "[true,false]", "[ true, false ]\n", "[ true, false ]\n"},
        {"tab, byte 1, solidus", Element("\t\x01/"), "\"\\t\\u0001/\"", "\"\\t\\u0001/\"\n", "\"\\t\\u0001/\"\n"},
        {"high bytes unchanged", Element("\x7F\xC3\xA9"), "\"\x7F\xC3\xA9\"", "\"\x7F\xC3\xA9\"\n",
         "\"\x7F\xC3\xA9\"\n"},
        {"escapes", Element("\"\\\b\f\n\r\x1F"), "\"\\\"\\\\\\b\\f\\n\\r\\u001F\"",
         "\"\\\"\\\\\\b\\f\\n\\r\\u001F\"\n", "\"\\\"\\\\\\b\\f\\n\\r\\u001F\"\n"},
        {"string without text", Element(Json::typeString), "\"\"", "\"\"\n", "\"\"\n"},
        {"one member", jsonObject({{"a", 1}}), "{\"a\":1}", "{\n   \"a\" : 1\n}\n", "\n{\n\t\"a\" : 1\n}\n"},
        {"mixed members", jsonObject({{"a", 1}, {"b", jsonArray({1, 2})}, {"c", Element(Json::typeObject)},
                                    {"d", jsonObject({{"x", 1}})}}),
         "{\"a\":1,\"b\":[1,2],\"c\":{},\"d\":{\"x\":1}}",
         "{\n   \"a\" : 1,\n   \"b\" : [ 1, 2 ],\n   \"c\" : {},\n   \"d\" : {\n      \"x\" : 1\n   }\n}\n",
         "\n{\n\t\"a\" : 1,\n\t\"b\" : [ 1, 2 ],\n\t\"c\" : {},\n\t\"d\" : \n\t{\n\t\t\"x\" : 1\n\t}\n}\n"},
        {"array holding an array", jsonArray({1, jsonArray({2})}), "[1,[2]]", "[\n   1,\n   [ 2 ]\n]\n",
         "\n[\n\t1,\n\t[ 2 ]\n]\n"},
        {"array holding objects", jsonArray({jsonObject({{"a", 1}}), jsonObject({{"b", 2}})}), "[{\"a\":1},{\"b\":2}]",
         "[\n   {\n      \"a\" : 1\n   },\n   {\n      \"b\" : 2\n   }\n]\n",
         "\n[\n\t\n\t{\n\t\t\"a\" : 1\n\t},\n\t\n\t{\n\t\t\"b\" : 2\n\t}\n]\n"},
        {"member array on lines", jsonObject({{"a", jsonArray({1, jsonArray({2})})}}), "{\"a\":[1,[2]]}",
         "{\n   \"a\" : [\n      1,\n      [ 2 ]\n   ]\n}\n", "\n{\n\t\"a\" : \n\t[\n\t\t1,\n\t\t[ 2 ]\n\t]\n}\n"},
        {"empty containers stay on one line", jsonArray({jsonArray({}), Element(Json::typeObject)}), "[[],{}]",
         "[ [], {} ]\n", "[ [], {} ]\n"},
        {"sparse array", sparseWithFiveAtTwo(), "[null,null,5]", "[ null, null, 5 ]\n", "[ null, null, 5 ]\n"},
        {"byte order of members", jsonObject({{"z", 1}, {"A", 2}}), "{\"A\":2,\"z\":1}",
         "{\n   \"A\" : 2,\n   \"z\" : 1\n}\n", "\n{\n\t\"A\" : 2,\n\t\"z\" : 1\n}\n"},
        {"no space in compact", jsonObject({{"a", jsonArray({true, Element()})}}), "{\"a\":[true,null]}",
         "{\n   \"a\" : [ true, null ]\n}\n", "\n{\n\t\"a\" : [ true, null ]\n}\n"},
        {"escaped member name", jsonObject({{"a\"b\n", 1}}), "{\"a\\\"b\\n\":1}", "{\n   \"a\\\"b\\n\" : 1\n}\n",
         "\n{\n\t\"a\\\"b\\n\" : 1\n}\n"},
    };
    for (auto const& c : cases)
        expectLayouts(c);
}

namespace {

// n elements cycling through 0 to 9, each one column wide.
Element digits(int n)
{
    Element array(Json::typeArray);
    for (int i = 0; i < n; ++i)
        array.pushBack(i % 10);
    return array;
}

std::string digitsOnOneLine(int n)
{
    std::string text = "[ ";
    for (int i = 0; i < n; ++i)
        text += (i != 0 ? ", " : "") + std::to_string(i % 10);
    return text + " ]\n";
}

// The styled form of the same array, one element per line with a three-space indent.
std::string digitsOnLines(int n)
{
    std::string text = "[";
    for (int i = 0; i < n; ++i)
        text += "\n   " + std::to_string(i % 10) + (i + 1 != n ? "," : "");
    return text + "\n]\n";
}

} // namespace

TEST(StyledWriter, arraysBreakAtTheLineLimit)
{
    struct Case {
        int count;
        bool oneLine;
    };
    // 23 digits take 23 + 2 * 23 + 2 = 71 columns; 24 take 74, which reaches the limit.
    Case const cases[] = {{1, true}, {23, true}, {24, false}, {25, false}, {40, false}};
    for (auto const& c : cases) {
        // 24 digits take 74 columns, which breaks them onto lines, while 23 take 71 and stay on
        // one line.
        std::string const expected = c.oneLine ? digitsOnOneLine(c.count) : digitsOnLines(c.count);
        EXPECT_EQ(Json::styledText(digits(c.count)), expected) << c.count << " digits";
    }
}

TEST(StyledWriter, measuredStringsDecideTheLayout)
{
    std::string const a32(32, 'a');
    std::string const b32(32, 'b');
    std::string const b31(31, 'b');
    // Quoted lengths 34 + 34, plus "[ ", ", " and " ]", reach 74.
    EXPECT_EQ(Json::styledText(jsonArray({a32, b32})), "[\n   \"" + a32 + "\",\n   \"" + b32 + "\"\n]\n");
    // 34 + 33 plus the six bracket and separator columns gives 73, below the limit, so the pair
    // stays on one line.
    EXPECT_EQ(Json::styledText(jsonArray({a32, b31})), "[ \"" + a32 + "\", \"" + b31 + "\" ]\n");
}

TEST(StyledWriter, indentationDoesNotCountTowardTheLineLength)
{
    // Indexing a null element by name creates each nested object on the way.
    Element deep;
    deep["a"]["b"]["c"] = digits(23);
    // The 23 digits stay on one line after nine columns of indent and the key text; substr(0, 71)
    // drops the trailing newline that digitsOnOneLine adds.
    EXPECT_EQ(Json::styledText(deep), "{\n   \"a\" : {\n      \"b\" : {\n         \"c\" : " + digitsOnOneLine(23).substr(0, 71)
                                          + "\n      }\n   }\n}\n");
}

TEST(Writers, writersCanBeReused)
{
    Element const first = jsonObject({{"a", jsonArray({1, jsonObject({{"b", 2}})})}});
    Element const second = jsonArray({"x"});

    Json::StyledWriter styled;
    std::string const styledFirst = styled.render(first);
    EXPECT_EQ(styled.render(second), "[ \"x\" ]\n");
    EXPECT_EQ(styled.render(first), styledFirst);

    Json::FastWriter fast;
    std::string const fastFirst = fast.render(first);
    EXPECT_EQ(fast.render(second), "[\"x\"]");
    EXPECT_EQ(fast.render(first), fastFirst);

    // The constructor argument is the indent unit, here two spaces.
    Json::IndentedStreamWriter stream("  ");
    std::ostringstream one;
    std::ostringstream two;
    // write returns the stream it was given.
    EXPECT_EQ(&stream.write(one, jsonObject({{"d", jsonObject({{"x", 1}})}})), &one);
    stream.write(two, second);
    EXPECT_EQ(one.str(), "\n{\n  \"d\" : \n  {\n    \"x\" : 1\n  }\n}\n");
    EXPECT_EQ(two.str(), "[ \"x\" ]\n");
}

TEST(TextFormat, formattingFunctions)
{
    EXPECT_EQ(Json::formatInt(0), "0");
    EXPECT_EQ(Json::formatInt(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(Json::formatInt(2147483647), "2147483647");
    EXPECT_EQ(Json::formatUInt(0), "0");
    EXPECT_EQ(Json::formatUInt(4294967295u), "4294967295");
    EXPECT_EQ(Json::formatBool(true), "true");
    EXPECT_EQ(Json::formatBool(false), "false");
    EXPECT_EQ(Json::formatReal(1.0), "1");
    EXPECT_EQ(Json::formatReal(notANumber), "null");
    EXPECT_EQ(Json::formatReal(-infinity), "null");
    // A null text quotes as an empty string.
    EXPECT_EQ(Json::quoteText(nullptr), "\"\"");
    EXPECT_EQ(Json::quoteText("plain text"), "\"plain text\"");
    EXPECT_EQ(Json::quoteText("tail\\"), "\"tail\\\\\"");
}

namespace {

std::string printed(char const* format, double value)
{
    // The first call, with no buffer, returns the length the text needs; the buffer adds one byte
    // for the terminating NUL, which the returned string leaves out.
    int const length = std::snprintf(nullptr, 0, format, value);
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, value);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::vector<double> sampleReals()
{
    // Fixed edge values first: signed zeros, the smallest subnormal and normal doubles, the
    // largest double and powers of ten near where %.16g switches to exponents.
    std::vector<double> values = {0.0,    -0.0,    0.1,     1.0 / 3,  2.0 / 3,   1e15,   1e16,          1e17,
                                  1e-5,   1e-4,    123.456, 5e-324,   2.2250738585072014e-308, DBL_MAX, -DBL_MAX,
                                  0.5,    1e21,    9007199254740993.0, 4503599627370495.5, -1234567.0625};
    std::mt19937_64 random(20240611);
    // Each pass adds one or two values, so the list can end with 2001 values.
    while (values.size() < 2000) {
        std::uint64_t const bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // A random bit pattern is kept only when finite, since NaN and infinity print as null
        // rather than as their printf form.
        if (std::isfinite(value))
            values.push_back(value);
        // Shifting by 20 leaves a nonnegative 44-bit integer, and dividing by 1024 keeps ten
        // binary fraction digits, so the value is exact; 1536 becomes 1.5.
        values.push_back(static_cast<double>(static_cast<std::int64_t>(bits >> 20)) / 1024.0);
    }
    return values;
}

} // namespace

// The texts are those of the C library's printf forms in the C locale, in which these tests run.
TEST(TextFormat, realsMatchTheirPrintfForms)
{
    for (double value : sampleReals()) {
        // On failure the %a hex form shows the exact double.
        EXPECT_EQ(Json::formatReal(value), printed("%.16g", value)) << printed("%a", value);
        // toString keeps the full %f form with six decimals and trims nothing, unlike the streamed
        // form.
        EXPECT_EQ(Element(value).toString(), printed("%f", value)) << printed("%a", value);
    }
}

TEST(TextFormat, numbersIgnoreACommaDecimalLocale)
{
    kox::test::ScopedCommaDecimalLocale commaLocale;
    if (!commaLocale.active())
        KOX_SKIP_ON_THIS_MACHINE("no comma-decimal locale could be set or generated");
    ASSERT_EQ(printed("%.1f", 1.5), "1,5") << "the locale is not in force";

    Element const document =
        jsonObject({{"r", 1.5}, {"list", jsonArray({0.25, -2.5e-7, 1e21})}, {"n", 1234567}, {"u", 4000000000u}});
    EXPECT_EQ(Json::compactText(document), "{\"list\":[0.25,-2.5e-07,1e+21],\"n\":1234567,\"r\":1.5,\"u\":4000000000}");
    EXPECT_EQ(document.toStyledText(),
              "{\n   \"list\" : [ 0.25, -2.5e-07, 1e+21 ],\n   \"n\" : 1234567,\n   \"r\" : 1.5,\n"
              "   \"u\" : 4000000000\n}\n");

    std::ostringstream out;
    // Even a stream imbued with the comma locale receives dots and no digit grouping.
    out.imbue(commaLocale.locale());
    out << document;
    EXPECT_EQ(out.str(), "\n{\n\t\"list\" : [ 0.25, -2.5e-07, 1e+21 ],\n\t\"n\" : 1234567,\n\t\"r\" : 1.5,\n"
                         "\t\"u\" : 4000000000\n}\n");

    EXPECT_EQ(Json::formatReal(1234.5), "1234.5");
    // toString gives 1.500000 with a dot, not a comma.
    EXPECT_EQ(Element(1.5).toString(), "1.500000");
    EXPECT_EQ(Element(1234567.25).toString(), "1234567.250000");
    EXPECT_EQ(Element("1234").toInt(), 1234);
}
