/*
 * Tests the streaming JSON writer and the collection handles built on it: the exact pieces handed
 * to the output function, runs between escapes, real formatting, state errors, moves and what
 * destructors write or log. Pieces records each output call so a test can check both the split
 * into pieces and the joined text, and logicErrorOf turns a thrown std::logic_error into its
 * message so error cases fit in tables. The handle tests show that only the innermost live handle
 * may write, that a move hands over its collection, and that output failures during destruction
 * are logged to a captured diagnostic stream rather than thrown.
 */
#include "json/CollectionHandles.h"
#include "json/StreamingWriter.h"

#include "tests/support/CapturingSink.h"
#include "tests/support/JsonBuilders.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using Json::Element;
using Json::StreamingWriter;
using kox::test::jsonArray;
using kox::test::jsonObject;

namespace {

// Both non-finite values are written as null by the streamed form.
double const notANumber = std::numeric_limits<double>::quiet_NaN();
double const infinity = std::numeric_limits<double>::infinity();

// Keeps every piece the writer hands over, in order.
struct Pieces {
    // One entry per output call, in call order.
    std::vector<std::string> list;

    Json::OutputFunction output()
    {
        // The lambda captures this, so the Pieces must outlive every writer given this function.
        return [this](char const* text, std::size_t length) { list.emplace_back(text, length); };
    }
    std::string text() const
    {
        std::string all;
        for (auto const& piece : list)
            all += piece;
        return all;
    }
};

// The message of the std::logic_error that the action throws, or "" when it throws none.
std::string logicErrorOf(std::function<void()> const& action)
{
    // Exceptions of other types pass through and fail the test.
    try {
        action();
    } catch (std::logic_error const& e) {
        return e.what();
    }
    return "";
}

} // namespace

// Each token is its own output call, and a member name takes three calls: quote, name, quote.
TEST(StreamingWriter, writesEachPieceAtOnceWithNoSpace)
{
    Pieces pieces;
    {
        StreamingWriter writer(pieces.output());
        writer.openRoot(StreamingWriter::object);
        writer.set("a");
        writer.write(1);
        writer.set("b");
        writer.write(true);
        // finish closes the root object by writing the closing brace.
        writer.finish();
        EXPECT_TRUE(writer.isFinished());
    }
    std::vector<std::string> const expected = {"{", "\"", "a", "\"", ":", "1", ",", "\"", "b", "\"", ":", "true", "}"};
    EXPECT_EQ(pieces.list, expected);
}

TEST(StreamingWriter, stringsAreWrittenInRunsBetweenEscapes)
{
    // Eight named escapes; any other control byte gets the six-character u form with upper-case
    // hex, as 0x1F becomes u001F.
    EXPECT_EQ(Json::escapeSequences.size(), 8u);
    Pieces pieces;
    StreamingWriter writer(pieces.output());
    // Bytes needing no escape are gathered into one run, including 0x7F and bytes above 127, so z
    // and the three bytes after it arrive as a single piece.
    writer.write(std::string("ab/\"\x01z\x7F\xC3\xA9\x1F\\"));
    std::vector<std::string> const expected = {"\"", "ab", "\\/", "\\\"", "\\u0001", "z\x7F\xC3\xA9",
                                               "\\u001F", "\\\\", "\""};
    EXPECT_EQ(pieces.list, expected);
}

TEST(StreamingWriter, elementTextsAreWrittenInTheSameRunsAsStrings)
{
    // Escapes first, last and side by side: no empty run is ever handed over.
    Pieces pieces;
    // The first string starts with an escape, has two escapes side by side and ends with one; the
    // empty string yields just its two quotes.
    Json::streamElement(jsonArray({Element("\"a\n\n/"), Element("")}), pieces.output());
    std::vector<std::string> const expected = {"[", "\"", "\\\"", "a", "\\n", "\\n", "\\/",
                                               "\"", ",", "\"", "\"", "]"};
    EXPECT_EQ(pieces.list, expected);
}

TEST(StreamingWriter, aTextAppenderGetsTheTextEveryOtherOutputGets)
{
    // Runs the same writes against both outputs; no finish is called, so the writer's destructor
    // closes the open array and object.
    auto const writeAll = [](Json::OutputFunction const& output) {
        StreamingWriter writer(output);
        writer.openRoot(StreamingWriter::object);
        writer.set("n\"ul\\l");
        // The length argument keeps the embedded NUL byte, which comes out as u0000.
        writer.write(std::string("a\0b\x01/", 5));
        writer.startSet(StreamingWriter::array, "list");
        writer.append();
        writer.write(jsonObject({{"k\t", jsonArray({1.5, -3, 4294967295u, Element(), true})}}));
        writer.append();
        // writeRaw hands its text over unchanged, without quotes.
        writer.writeRaw("7");
    };
    Pieces pieces;
    writeAll(pieces.output());
    std::string appended;
    writeAll(Json::TextAppender(appended));
    EXPECT_EQ(appended, pieces.text());
    EXPECT_EQ(appended, "{\"n\\\"ul\\\\l\":\"a\\u0000b\\u0001\\/\",\"list\":[{\"k\\t\":[1.5,-3,4294967295,null,true]},7]}");
}

TEST(StreamingWriter, streamedTextOfElements)
{
    struct Case {
        char const* name;
        Element value;
        std::string text;
    };
    Element sparse;
    // Indexing a null element at 2 turns it into an array whose first two slots are gaps.
    sparse[2u] = 5;
    Element nested = jsonObject({{"z", jsonArray({1, 2u, Element()})}, {"A", jsonObject({{"x", false}})},
                                 {"e", Element(Json::typeObject)}, {"l", jsonArray({})}});
    // Reals keep at most six decimals and then lose trailing zeros but one: 1.0 / 3 prints as
    // 0.333333, 0.0000001 rounds to 0.0 and keeps a minus sign when negative, and 1e20 is written
    // in full with no exponent.
    Case const cases[] = {
        {"null", Element(), "null"},
        {"int", Element(-2147483647 - 1), "-2147483648"},
        {"uint", Element(4294967295u), "4294967295"},
        {"integral real keeps one zero", Element(1.0), "1.0"},
        {"tiny real", Element(0.0000001), "0.0"},
        {"tiny negative real", Element(-0.0000001), "-0.0"},
        {"negative real", Element(-2.25), "-2.25"},
        {"tenth", Element(0.1), "0.1"},
        {"six decimals at most", Element(1.0 / 3), "0.333333"},
        {"large real", Element(1e20), "100000000000000000000.0"},
        {"NaN", Element(notANumber), "null"},
        {"infinity", Element(infinity), "null"},
        {"negative infinity", Element(-infinity), "null"},
        {"string", Element("a/b\tc"), "\"a\\/b\\tc\""},
        {"control bytes", Element("\x02\x1B"), "\"\\u0002\\u001B\""},
        {"string without text", Element(Json::typeString), "\"\""},
        {"bool", Element(false), "false"},
        {"gaps are not written", sparse, "[5]"},
        {"members in byte order, nested", nested, "{\"A\":{\"x\":false},\"e\":{},\"l\":[],\"z\":[1,2,null]}"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Json::streamedText(c.value), c.text) << c.name;
}

// The length left after dropping trailing zeros behind the point, keeping one zero after it:
// 2.500000 keeps 2.5, 3.000000 keeps 3.0, and 10.010000 keeps 10.01 (5). A text without a point,
// such as 100, keeps all 3, and a bare point as in 3. is dropped, leaving 1.
TEST(StreamingWriter, trimmedRealLength)
{
    struct Case {
        std::string text;
        std::size_t length;
    };
    Case const cases[] = {
        {"2.500000", 3}, {"3.000000", 3}, {"0.100000", 3}, {"-0.000000", 4}, {"12.345678", 9},
        {"100", 3},      {"3.", 1},       {"3.0", 3},      {"10.010000", 5},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Json::trimmedRealLength(c.text), c.length) << c.text;
}

// Inside an array each value needs its own append first; closeAll writes the closing bracket.
TEST(StreamingWriter, scalarWriters)
{
    Pieces pieces;
    StreamingWriter writer(pieces.output());
    writer.openRoot(StreamingWriter::array);
    writer.append();
    writer.write(nullptr);
    writer.append();
    writer.write(2.5f);
    writer.append();
    writer.write(-7);
    writer.append();
    writer.write(7u);
    writer.append();
    writer.write("c text");
    writer.append();
    writer.writeRaw("{\"raw\":1}");
    writer.append();
    writer.write(jsonObject({{"k", jsonArray({1})}}));
    writer.append();
    writer.write(Element(0.5));
    writer.closeAll();
    EXPECT_EQ(pieces.text(), "[null,2.5,-7,7,\"c text\",{\"raw\":1},{\"k\":[1]},0.5]");
}

// Each case runs its steps on a fresh writer and checks the logic_error message.
TEST(StreamingWriter, stateErrors)
{
    struct Case {
        char const* name;
        std::function<void(StreamingWriter&)> steps;
        std::string message;
        std::string writtenBefore;
    };
    Case const cases[] = {
        {"set on an array", [](StreamingWriter& w) { w.openRoot(StreamingWriter::array); w.set("a"); },
         "Not an object: set", "["},
        {"startSet on an array",
         [](StreamingWriter& w) { w.openRoot(StreamingWriter::array); w.startSet(StreamingWriter::array, "a"); },
         "Not an object: startSet", "["},
        {"append on an object", [](StreamingWriter& w) { w.openRoot(StreamingWriter::object); w.append(); },
         "Not an array: append", "{"},
        {"startAppend on an object",
         [](StreamingWriter& w) { w.openRoot(StreamingWriter::object); w.startAppend(StreamingWriter::object); },
         "Not an array: startAppend", "{"},
        {"append on a fresh writer", [](StreamingWriter& w) { w.append(); }, "empty () in append", ""},
        {"set on a fresh writer", [](StreamingWriter& w) { w.set("a"); }, "empty () in set", ""},
        {"startSet on a fresh writer", [](StreamingWriter& w) { w.startSet(StreamingWriter::object, "a"); },
         "empty () in startSet", ""},
        {"startAppend on a fresh writer", [](StreamingWriter& w) { w.startAppend(StreamingWriter::array); },
         "empty () in startAppend", ""},
        {"output after the root closed",
         [](StreamingWriter& w) { w.openRoot(StreamingWriter::array); w.finish(); w.write(true); },
         "isFinished() in output.", "[]"},
        {"second scalar root", [](StreamingWriter& w) { w.write(1); w.write(2); }, "isFinished() in output.", "1"},
        {"finish with nothing open", [](StreamingWriter& w) { w.finish(); }, "Empty stack in finish()", ""},
        {"empty tag", [](StreamingWriter& w) { w.openRoot(StreamingWriter::object); w.set(""); },
         "Tag can't be empty", "{"},
        {"element with an empty member name",
         [](StreamingWriter& w) { w.write(jsonObject({{"", 1}})); }, "Tag can't be empty", "{"},
    };
    // Only a prefix of the output is compared, so a case holds whatever else the writer wrote
    // after that prefix.
    for (auto const& c : cases) {
        Pieces pieces;
        StreamingWriter writer(pieces.output());
        EXPECT_EQ(logicErrorOf([&] { c.steps(writer); }), c.message) << c.name;
        EXPECT_EQ(pieces.text().substr(0, c.writtenBefore.size()), c.writtenBefore) << c.name;
    }
}

// The failed set throws before touching the stack, so the array stays open and the append that
// follows works; the capture keeps one log line for the thrown exception.
TEST(StreamingWriter, failedChecksAreLoggedAndLeaveTheStackAsItWas)
{
    kox::test::ScopedDiagnosticCapture capture;
    Pieces pieces;
    {
        StreamingWriter writer(pieces.output());
        writer.openRoot(StreamingWriter::array);
        EXPECT_EQ(logicErrorOf([&] { writer.set("a"); }), "Not an object: set");
        writer.append();
        writer.write(1);
    }
    EXPECT_EQ(pieces.text(), "[1]");
    std::vector<std::string> const expected = {"Throwing exception of type std::logic_error: Not an object: set"};
    EXPECT_EQ(capture.texts(), expected);
}

TEST(StreamingWriter, destructionClosesWhatIsOpen)
{
    Pieces nested;
    {
        StreamingWriter writer(nested.output());
        writer.openRoot(StreamingWriter::array);
        writer.startAppend(StreamingWriter::object);
        // startSet accepts an empty key, unlike set, which throws on it.
        writer.startSet(StreamingWriter::array, "");
    }
    EXPECT_EQ(nested.text(), "[{\"\":[]}]");

    Pieces silent;
    { StreamingWriter writer(silent.output()); }
    EXPECT_TRUE(silent.list.empty());

    Pieces moved;
    {
        StreamingWriter first(moved.output());
        first.openRoot(StreamingWriter::object);
        // After the move only second writes and closes; first reports not finished, and its
        // destructor adds nothing, so the object appears exactly once.
        StreamingWriter second(std::move(first));
        second.set("a");
        second.write(1);
        EXPECT_FALSE(first.isFinished());
    }
    EXPECT_EQ(moved.text(), "{\"a\":1}");
}

TEST(StreamingWriter, aFailingOutputInTheDestructorIsLoggedNotThrown)
{
    kox::test::ScopedDiagnosticCapture capture(gorm::error);
    bool failing = false;
    std::string text;
    {
        // The output starts throwing only after the root is open, so the one failing call is the
        // destructor's closing bracket, which is caught and logged.
        StreamingWriter writer([&](char const* piece, std::size_t length) {
            if (failing)
                throw std::runtime_error("disk full");
            text.append(piece, length);
        });
        writer.openRoot(StreamingWriter::array);
        failing = true;
    }
    EXPECT_EQ(text, "[");
    std::vector<std::string> const expected = {"StreamingWriter: disk full"};
    EXPECT_EQ(capture.texts(), expected);
}

// ---- handles

TEST(CollectionHandles, onlyTheInnermostHandleWrites)
{
    // Opening a child handle disables its parent until the child is gone; each write through a
    // disabled handle throws not enabled.
    std::string text;
    {
        Json::TextObjectWriter document = Json::TextObjectWriter::forString(text);
        Json::Object& root = document.rootObject();
        {
            Json::Array list = root.setArray("list");
            list.append(1);
            EXPECT_EQ(logicErrorOf([&] { root.set("x", 1); }), "set: not enabled");
            EXPECT_EQ(logicErrorOf([&] { root.setObject("y"); }), "Object::setObject: not enabled");
            {
                Json::Object inner = list.appendObject();
                inner["k"] = "v";
                EXPECT_EQ(logicErrorOf([&] { list.append(2); }), "append: not enabled");
                EXPECT_EQ(logicErrorOf([&] { list.makeArray(); }), "Array::makeArray: not enabled");
            }
            // With inner gone, list writes again; makeArray appends a nested array.
            Json::Array deeper = list.makeArray();
            deeper.append(nullptr);
        }
        // list and deeper ended with the block, so root may write again.
        root.set("x", 2.5);
        root[Json::StaticText("s")] = std::string("text");
        EXPECT_EQ(logicErrorOf([&] { root.set("", true); }), "Tag can't be empty");
        // Collections opened by key take the key as it is.
        Json::Array unnamed = root.setArray("");
    }
    // Handles keep the order of writing ("x" before "s"), unlike the streamed form of an Element,
    // which sorts members.
    EXPECT_EQ(text, "{\"list\":[1,{\"k\":\"v\"},[null]],\"x\":2.5,\"s\":\"text\",\"\":[]}");
}

TEST(CollectionHandles, movedHandlesHandOverTheirCollection)
{
    std::string text;
    {
        Json::TextObjectWriter document = Json::TextObjectWriter::forString(text);
        Json::Object& root = document.rootObject();
        Json::Array first = root.setArray("a");
        Json::Array second(std::move(first));
        // A moved-from handle holds nothing and may not write.
        EXPECT_EQ(logicErrorOf([&] { first.append(1); }), "append: not enabled");
        second.append(1);
        Json::Array third = std::move(second);
        third.append(2u);
        // root stays disabled while any array handle from it is alive.
        EXPECT_EQ(logicErrorOf([&] { root.set("b", 1); }), "set: not enabled");
        // Assigning over a live handle closes its collection first.
        {
            Json::Array other = std::move(third);
            third = std::move(other);
        }
        third.append("x");
        // first holds nothing, so this closes the array and leaves third empty, which re-enables
        // root for the next set.
        third = std::move(first);
        root.set("b", false);
    }
    EXPECT_EQ(text, "{\"a\":[1,2,\"x\"],\"b\":false}");
}

TEST(CollectionHandles, elementValuesAreStreamedByKind)
{
    Element const value = jsonObject({{"n", Element()},
                                      {"i", -3},
                                      {"u", 3000000000u},
                                      {"r", 0.125},
                                      {"s", "q\"uote"},
                                      {"b", true},
                                      {"a", jsonArray({1, jsonArray({2}), jsonObject({{"x", 1}})})},
                                      {"o", jsonObject({{"z", 1}, {"y", jsonArray({})}})}});
    std::string text;
    {
        Json::TextObjectWriter document = Json::TextObjectWriter::forString(text);
        Json::Object& root = document.rootObject();
        // An Element written through a handle takes its streamed form, members sorted, while the
        // handles' own members keep their order of writing.
        root.set("tree", value);
        Json::Array list = root.setArray("list");
        list.append(value);
        list.append(value["a"]);
        list.append(Element("str"));
        list.append(Element(4294967295u));
    }
    std::string const tree = Json::streamedText(value);
    EXPECT_EQ(text, "{\"tree\":" + tree + ",\"list\":[" + tree + ",[1,[2],{\"x\":1}],\"str\",4294967295]}");
    EXPECT_EQ(tree, "{\"a\":[1,[2],{\"x\":1}],\"b\":true,\"i\":-3,\"n\":null,\"o\":{\"y\":[],\"z\":1},\"r\":0.125,"
                    "\"s\":\"q\\\"uote\",\"u\":3000000000}");
}

TEST(CollectionHandles, handlesWithoutAWriterOrAfterTheWriterClosed)
{
    kox::test::ScopedDiagnosticCapture capture(gorm::error);
    Pieces pieces;
    {
        StreamingWriter writer(pieces.output());
        Json::RootObject root(writer);
        Json::Array list = root.setArray("a");
        // Closing through the writer leaves the handles nothing to close.
        writer.closeAll();
        EXPECT_EQ(logicErrorOf([&] { list.append(1); }), "empty () in append");
    }
    EXPECT_EQ(pieces.text(), "{\"a\":[]}");
    EXPECT_TRUE(capture.texts().empty());

    Pieces finished;
    StreamingWriter writer(finished.output());
    writer.write(1);
    // The scalar already made the writer finished, so opening a root object throws and nothing is
    // added.
    EXPECT_EQ(logicErrorOf([&] { Json::RootObject root(writer); }), "isFinished() in output.");
    EXPECT_EQ(finished.text(), "1");
}

TEST(CollectionHandles, aFailingOutputInAHandleDestructorIsLoggedNotThrown)
{
    kox::test::ScopedDiagnosticCapture capture(gorm::error);
    bool failing = false;
    std::string text;
    {
        StreamingWriter writer([&](char const* piece, std::size_t length) {
            if (failing)
                throw std::runtime_error("pipe closed");
            text.append(piece, length);
        });
        // Destruction runs inner, then root, then the writer; each tries to close something, fails
        // and logs, giving the three messages in that order.
        Json::RootObject root(writer);
        {
            Json::Object inner = root.setObject("a");
            failing = true;
        }
    }
    EXPECT_EQ(text, "{\"a\":{");
    std::vector<std::string> const expected = {"Collection: pipe closed", "Collection: pipe closed",
                                               "StreamingWriter: pipe closed"};
    EXPECT_EQ(capture.texts(), expected);
}

TEST(CollectionHandles, copyMembersIntoAnElement)
{
    struct Case {
        char const* name;
        Element to;
        Element from;
        Element expected;
    };
    Case const cases[] = {
        {"into null copies", Element(), jsonArray({1}), jsonArray({1})},
        {"into an empty object copies", Element(Json::typeObject), jsonObject({{"a", 1}}), jsonObject({{"a", 1}})},
        {"into an empty string copies", Element(""), Element(5), Element(5)},
        {"merges and replaces", jsonObject({{"a", 1}, {"b", 2}}), jsonObject({{"b", jsonArray({3})}, {"c", 4}}),
         jsonObject({{"a", 1}, {"b", jsonArray({3})}, {"c", 4}})},
    };
    // Each case is taken by copy because the table is const and copyMembers changes its target.
    for (auto c : cases) {
        // Into null, an empty object or an empty string the source is copied whole; into a filled
        // object members are merged, and a same-named member is replaced.
        Json::copyMembers(c.to, c.from);
        EXPECT_EQ(c.to, c.expected) << c.name;
    }
    Element full = jsonObject({{"a", 1}});
    // Merging an array into a filled object throws Json::error.
    EXPECT_THROW(Json::copyMembers(full, jsonArray({1})), Json::error);
}
