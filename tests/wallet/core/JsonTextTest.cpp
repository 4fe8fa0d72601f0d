#include "json/MemberNames.h"
#include "tests/support/qt/JsonLookups.h"
#include "wallet/core/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Pieces of names as a text writes them between quotes: each kind of character Qt compares and
// orders by its code point, in each of its spellings, and each kind of what Qt compares or
// orders otherwise.
std::vector<QByteArray> namePieces()
{
    return {
        // ASCII, raw and escaped in both cases of hex digits, and a letter and its escape.
        "a", "A", "\\u0061", "\\u0041", "q", "\\n", "\\u000A",
        // Characters UTF-8 writes in two and three bytes.
        "\xC3\xA9", "\\u00e9", "\\u00E9", "\xE2\x82\xAC", "\\u20ac", "\xED\x9E\xBF",
        // The last character below the surrogates, and the first above them.
        "\xED\x9F\xBF", "\\uD7FF", "\xEE\x80\x80", "\\ue000",
        // Characters UTF-8 writes in four bytes, the first, one between and the last, and their
        // surrogate pairs.
        "\xF0\x90\x80\x80", "\\ud800\\udc00", "\xF0\x9F\x98\x80", "\\ud83d\\ude00", "\\uD83D\\uDE00",
        "\xF4\x8F\xBF\xBF", "\\uDBFF\\uDFFF",
        // Lone surrogates, high and low, escaped and raw.
        "\\ud83d", "\\uDE00", "\\ud800", "\\udfff", "\xED\xA0\x80",
        // U+FFFD, zero characters and escapes JSON does not define, raw and escaped.
        "\xEF\xBF\xBD", "\\ufffd", QByteArray(1, '\0'), "\\u0000", "\\q", "\\\x80", "\\\xFF",
        // Noncharacters.
        "\xEF\xBF\xBE", "\\ufffe", "\\uFFFF",
        // Bytes that are not UTF-8: an overlong form, a code point past U+10FFFF, a sequence cut
        // short and a stray continuation byte.
        "\xC0\xAF", "\xF4\x90\x80\x80", "\xE2\x82", "\x80",
    };
}

Json::MemberNameScan scanOf(QByteArray const& text)
{
    return Json::scanMemberNames(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

// A name as a text writes it, and the characters Qt reads from it, taken from an array so that
// no object compares them; none when Qt fails on it.
struct Name {
    explicit Name(QByteArray spelling) : written(std::move(spelling))
    {
        QJsonParseError error;
        QJsonDocument const document = QJsonDocument::fromJson("[\"" + written + "\"]", &error);
        if (error.error == QJsonParseError::NoError)
            read = document.array().at(0).toString();
    }

    QByteArray written;
    std::optional<QString> read;
};

// What the objects of a table showed.
struct Tally {
    // Qt kept fewer members than the text names, the scan finding a repeat of comparable names.
    int repeats = 0;
    // Qt kept fewer members than the text names, the scan refusing a name it cannot compare.
    int irregularMerges = 0;
    // Qt kept every member, but its lookup missed one.
    int misses = 0;
};

// An object of the names, each with a value of its own kind, at the root or inside an object.
// Whenever Qt keeps fewer members than the text names (or fails), or its lookup misses a name the
// text holds, the scan refused the text. Of names it compares, it finds a repeat exactly where
// two stand for the same characters. A text it does not refuse reads as Qt reads it.
testing::AssertionResult scanHoldsAgainstQt(std::initializer_list<Name const*> names, Tally& tally, bool inner = false)
{
    static char const* const values[] = {"{}", "[]", "0"};
    QByteArray text;
    text.reserve(80);
    text += inner ? "{\"a\":{" : "{";
    bool same = false;
    for (Name const* const* name = names.begin(); name != names.end(); ++name) {
        text += name == names.begin() ? "\"" : ",\"";
        text += (*name)->written;
        text += "\":";
        text += values[name - names.begin()];
        for (Name const* const* before = names.begin(); before != name; ++before)
            same = same || ((*name)->read && (*name)->read == (*before)->read);
    }
    text += inner ? "}}" : "}";
    QJsonParseError error;
    QJsonObject const document = QJsonDocument::fromJson(text, &error).object();
    QJsonObject const qt = inner ? document.value(QLatin1String("a")).toObject() : document;
    bool const fewer = error.error != QJsonParseError::NoError || static_cast<std::size_t>(qt.size()) < names.size();
    bool missed = false;
    for (Name const* name : names)
        missed = missed || (name->read && !qt.contains(*name->read));
    Json::MemberNameScan const scan = scanOf(text);
    if (!scan.refused()) {
        if (fewer)
            return testing::AssertionFailure() << "Qt keeps " << qt.size() << " members, the scan lets it pass: " << text.toStdString();
        if (missed || kox::test::nameQtMisses(document))
            return testing::AssertionFailure() << "Qt's lookup misses a member, the scan lets it pass: " << text.toStdString();
        if (readJsonObject(text) != document)
            return testing::AssertionFailure() << "read otherwise than Qt reads it: " << text.toStdString();
    }
    if (!scan.irregularName && scan.repeated != same)
        return testing::AssertionFailure() << (same ? "the scan misses a repeat: " : "the scan finds a repeat of different names: ")
                                           << text.toStdString();
    tally.repeats += fewer && !scan.irregularName ? 1 : 0;
    tally.irregularMerges += fewer && scan.irregularName && error.error == QJsonParseError::NoError ? 1 : 0;
    tally.misses += missed && !fewer ? 1 : 0;
    return testing::AssertionSuccess();
}

// Arrays and objects open at once after the pattern's kinds, the root among them.
QByteArray nested(std::size_t depth, QByteArray const& pattern)
{
    QByteArray opening;
    QByteArray closing;
    for (std::size_t level = 0; level < depth; ++level) {
        bool const array = pattern[static_cast<int>(level % static_cast<std::size_t>(pattern.size()))] == '[';
        opening += array ? "[" : "{\"a\":";
        closing.prepend(array ? "]" : "}");
    }
    return opening + "0" + closing;
}

} // namespace

// Objects of two and three names, each of one or two pieces: every name with every one-piece
// name, every two-piece name with those that share a piece with it, and every three one-piece
// names, inside an object.
TEST(OutsideJson, NoTwoNamesQtTakesForOnePassTheScan)
{
    std::vector<QByteArray> const pieces = namePieces();
    std::size_t const count = pieces.size();
    std::vector<Name> names;
    for (QByteArray const& piece : pieces)
        names.emplace_back(piece);
    for (QByteArray const& first : pieces) {
        for (QByteArray const& second : pieces)
            names.emplace_back(first + second);
    }
    // The two-piece name of pieces first and second.
    auto const twoPieces = [&](std::size_t first, std::size_t second) { return &names[count + first * count + second]; };

    Tally tally;
    for (Name const& name : names) {
        for (std::size_t piece = 0; piece < count; ++piece) {
            ASSERT_TRUE(scanHoldsAgainstQt({&name, &names[piece]}, tally));
            ASSERT_TRUE(scanHoldsAgainstQt({&names[piece], &name}, tally));
        }
    }
    for (std::size_t first = 0; first < count; ++first) {
        for (std::size_t second = 0; second < count; ++second) {
            for (std::size_t other = 0; other < count; ++other) {
                if (other != second) {
                    ASSERT_TRUE(scanHoldsAgainstQt({twoPieces(first, second), twoPieces(first, other)}, tally));
                }
                if (other != first) {
                    ASSERT_TRUE(scanHoldsAgainstQt({twoPieces(first, second), twoPieces(other, second)}, tally));
                }
            }
        }
    }
    for (std::size_t first = 0; first < count; ++first) {
        for (std::size_t second = 0; second < count; ++second) {
            for (std::size_t third = 0; third < count; ++third)
                ASSERT_TRUE(scanHoldsAgainstQt({&names[first], &names[second], &names[third]}, tally, true));
        }
    }
    // The table holds spellings of one name, names Qt takes for others, and names Qt orders so
    // that it misses them.
    EXPECT_GT(tally.repeats, 1000);
    EXPECT_GT(tally.irregularMerges, 1000);
    EXPECT_GT(tally.misses, 1000);
}

// Qt reads 1024 arrays and objects open at once, the root among them, and fails at the bracket
// past them, whatever their kinds: the scan refuses a text there.
TEST(OutsideJson, ATextNestedPastQtsDepthIsRefused)
{
    ASSERT_EQ(Json::deepestNesting, 1024u);
    for (QByteArray const pattern : {"[", "{", "[{", "{[", "{{["}) {
        for (std::size_t depth = Json::deepestNesting - 1; depth <= Json::deepestNesting + 2; ++depth) {
            SCOPED_TRACE(pattern.toStdString() + " " + std::to_string(depth));
            QByteArray const text = nested(depth, pattern);
            QJsonParseError error;
            QJsonDocument const qt = QJsonDocument::fromJson(text, &error);
            bool const deeper = depth > Json::deepestNesting;
            EXPECT_EQ(error.error == QJsonParseError::NoError, !deeper) << error.errorString().toStdString();
            EXPECT_EQ(scanOf(text).tooDeep, deeper);
            std::optional<QJsonObject> const read = readJsonObject(text);
            EXPECT_EQ(!read.has_value(), deeper);
            if (read) {
                EXPECT_EQ(*read, qt.object());
            }
        }
    }
}

TEST(OutsideJson, ATextReadsAsQtReadsItUnlessTheScanRefusesIt)
{
    struct Case {
        QByteArray text;
        bool refused;
    };
    Case const cases[] = {
        {R"({"id": 1, "result": {"a": [1, 2, {"b": "c"}]}})", false},
        {R"({"a": {"x": 1}, "b": {"x": 2}})", false},
        {"[1, 2]", false},
        {"", false},
        {"not JSON", false},
        {R"({"a": 1,})", false},
        {R"({"a": 1} trailing)", false},
        {R"({"a": {"b": 1}, "a": 2})", true},
        {R"({"a": [[{"tx": {}, "tx": []}]]})", true},
        {R"({"ledger_index": 1, "ledger\u005findex": 2})", true},
        // A repeat before the point where the text stops being JSON: Qt made that object before
        // it failed.
        {R"({"a": [{"tx": {"hash": "A"}, "tx": {}}], garbage)", true},
        // Names Qt compares or orders otherwise than by their characters, in both forms or one;
        // in values, such text is read.
        {R"({"a": 1, "\ud800": 2})", true},
        {"{\"a\": [{\"\xEF\xBF\xBD\": 1}]}", true},
        {"{\"\xEE\x80\x80\": 1, \"\\ud800\\udc00\": 2}", true},
        {"{\"a\": {\"\xF0\x9F\x98\x80\": 1}}", true},
        {R"({"a": "\ud800", "b": ["\u0000", "\q"]})", false},
        {"{\"a\": \"\xEE\x80\x80\\ud800\\udc00\", \"b\": [\"\xF0\x9F\x98\x80\", \"\\ue000\"]}", false},
        {"{\"a\": " + QByteArray(1024, '[') + QByteArray(1024, ']') + "}", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text.left(100).toStdString());
        std::optional<QJsonObject> const read = readJsonObject(c.text);
        ASSERT_EQ(!read.has_value(), c.refused);
        if (read) {
            EXPECT_EQ(*read, QJsonDocument::fromJson(c.text).object());
        }
    }
}
