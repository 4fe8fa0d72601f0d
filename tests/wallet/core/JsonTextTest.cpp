#include "json/MemberNames.h"
#include "wallet/core/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace {

// Names as a text writes them between quotes: escapes of every kind, raw UTF-8 of one to four
// bytes, and the escapes of single bytes that Qt reads in ways of its own.
std::vector<QByteArray> nameSpellings()
{
    std::vector<QByteArray> spellings = {
        "",        "a",           "\\u0061",      "A",       "ab",          "a\\u0062",        "\xC3\xA9",
        "\\u00e9", "\\u00E9",     "e\xCC\x81",    "\xE2\x82\xAC", "\\u20ac",  "\xF0\x9F\x98\x80", "\\ud83d\\ude00",
        "\\uD83D\\uDE00", "\\ud83d", "\\ude00",   "\\ud83d\\u0061", "\\ud7bf\\udfe9", "\\ud7bf\\udf80", "\\u0000",
        "\\u0000\\u0000", "\\u000a", "\\u005c",   "\\u0022", "\\u002f",     "\xED\x9E\xBF\\udfe9",
    };
    // Raw zero bytes, which Qt compares in a way of its own.
    for (char const* zeros : {"A|B", "A|C", "A|", "|", "|B", "A|\xC3\xA9", "A|xy"})
        spellings.push_back(QByteArray(zeros).replace('|', QByteArray(1, '\0')));
    // A backslash before each byte but u, whose escape needs four digits.
    for (int byte = 0; byte < 256; ++byte) {
        if (byte != 'u')
            spellings.push_back(QByteArray("\\") + static_cast<char>(byte));
    }
    return spellings;
}

// The name Qt reads from a spelling, taken from an array so that no object is made; none when
// Qt does not take the spelling.
std::optional<QString> qtName(QByteArray const& spelling)
{
    QJsonParseError error;
    QJsonDocument const document = QJsonDocument::fromJson("[\"" + spelling + "\"]", &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document.array().at(0).toString();
}

bool repeated(QByteArray const& text)
{
    return Json::scanMemberNames(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))).repeated;
}

} // namespace

// Every pair of spellings: the scan finds a repeat exactly where Qt reads the two names as one,
// which a Qt object of the two (of plain numbers, whose replacement loses nothing) tells.
TEST(OutsideJson, TwoNamesRepeatExactlyWhenQtReadsThemAsOneName)
{
    std::vector<QByteArray> names;
    for (QByteArray const& spelling : nameSpellings()) {
        if (qtName(spelling))
            names.push_back(spelling);
    }
    ASSERT_GT(names.size(), 250u);
    int repeats = 0;
    for (QByteArray const& first : names) {
        for (QByteArray const& second : names) {
            QJsonParseError error;
            bool const same = QJsonDocument::fromJson("{\"" + first + "\":1,\"" + second + "\":2}", &error).object().size() == 1;
            ASSERT_EQ(error.error, QJsonParseError::NoError);
            repeats += same ? 1 : 0;
            QByteArray const text = "{\"" + first + "\":{},\"" + second + "\":[]}";
            ASSERT_EQ(repeated(text), same) << text.toStdString();
        }
    }
    // The table holds spellings of one name, not only each spelling beside itself.
    EXPECT_GT(repeats, static_cast<int>(names.size()) + 20);
}

TEST(OutsideJson, ATextReadsAsQtReadsItUnlessAnObjectNamesAMemberTwice)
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
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        std::optional<QJsonObject> const read = readJsonObject(c.text);
        ASSERT_EQ(!read.has_value(), c.refused);
        if (read) {
            EXPECT_EQ(*read, QJsonDocument::fromJson(c.text).object());
        }
    }
}
