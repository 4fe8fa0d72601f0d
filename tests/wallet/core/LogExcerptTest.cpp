/*
 * Checks how text from a server reaches the log and how often lines about it may be written.
 * logExcerpt is given texts directly and its whole result is compared. ServerConnection::route is
 * given whole messages, and the one line that QtLogCapture catches must be an excerpt.
 * LogBudget::admit is called in rounds at set times after a fixed start, and only the notices it
 * logs about left-out lines are compared.
 */
#include "QtLogCapture.h"

#include "wallet/core/LogBudget.h"
#include "wallet/core/LogExcerpt.h"
#include "wallet/core/ServerConnection.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kox::test;

// A text of at most 120 UTF-16 units is shown whole. A longer one is cut to 120 units, then
// followed by its full length. The cut moves back to 119 when unit 120 would be the second half of
// a pair: 119 'a', the pair and "tail" make 125 units, so the pair is dropped.
TEST(LogExcerpt, ShortTextsWholeLongOnesCutToAPrefixAndTheirLength)
{
    QString const a120(120, 'a');
    // A character beyond the first plane is two UTF-16 units; the cut never splits them.
    QString const smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        char const* name;
        QString text;
        QString shown;
    };
    // Line breaks and tabs become backslash letters, and other control characters, 0x85 and U+2028
    // among them, become a backslash-u and four lowercase hex digits.
    Case const cases[] = {
        {"short", R"({"id": 7})", R"({"id": 7})"},
        {"empty", "", ""},
        {"as long as the prefix", a120, a120},
        {"one more", a120 + "b", a120 + "... (121 characters)"},
        {"megabytes", QString(4 << 20, 'x'), QString(120, 'x') + "... (4194304 characters)"},
        {"pair across the cut", QString(119, 'a') + smiley + "tail", QString(119, 'a') + "... (125 characters)"},
        {"pair before the cut", QString(118, 'a') + smiley + "tail", QString(118, 'a') + smiley + "... (124 characters)"},
        {"line breaks and tabs", "one\ntwo\r\nthree\tfour", "one\\ntwo\\r\\nthree\\tfour"},
        {"other controls", QString("a") + QChar(0) + "b" + QChar(0x1B) + "c" + QChar(0x85) + "d" + QChar(0x2028) + "e",
         "a\\u0000b\\u001bc\\u0085d\\u2028e"},
        {"letters of any script stay", QString::fromUtf8("caf\xC3\xA9 \xD9\xA5"), QString::fromUtf8("caf\xC3\xA9 \xD9\xA5")},
    };
    for (Case const& c : cases)
        EXPECT_EQ(logExcerpt(c.text), c.shown) << c.name;
}

// route is given the raw text as well as the parsed object, and the line's length note is the raw
// text's. Text that is not JSON parses to an empty object, which has neither id nor type, so it is
// logged as malformed.
TEST(LogExcerpt, WhatAServerSendsReachesTheLogOnlyAsAnExcerpt)
{
    // Just under the socket's limit, so the message is taken and routed.
    QString const padding(largestServerMessage / 4, 'p');
    struct Case {
        char const* name;
        QString text;
        QString start;
    };
    Case const cases[] = {
        {"unrequested", R"({"id": 77, "result": {"padding": ")" + padding + "\"}}", "Unrequested message received: {\"id\": 77"},
        {"neither id nor type", R"({"padding": ")" + padding + "\"}", "Malformed JSON message received: {\"padding\""},
        {"not JSON", "\n\nnot json " + padding, "Malformed JSON message received: \\n\\nnot json pppp"},
    };
    for (Case const& c : cases) {
        ServerConnection connection;
        QtLogCapture log;
        connection.route(QJsonDocument::fromJson(c.text.toUtf8()).object(), c.text);
        ASSERT_EQ(log.lines().size(), 1) << c.name;
        QString const line = log.lines().first();
        EXPECT_TRUE(line.startsWith(c.start)) << c.name << ": " << line.left(200).toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral("... (%1 characters)").arg(c.text.size()))) << c.name;
        EXPECT_LT(line.size(), 200) << c.name;
    }
}

// Fifty lines may pass at once, and the allowance grows by ten a second, up to fifty. Refused
// lines are counted, and the count is logged in the next round that admits lines. At 1s, 10 of 100
// pass and the 950 refused at 0s are named. Half a second later, 5 pass.
TEST(LogBudget, AFloodWritesItsBurstThenTenLinesASecondAndSaysHowManyWereLeftOut)
{
    using namespace std::chrono_literals;
    QtLogCapture log;
    LogBudget budget;
    LogBudget::Clock::time_point const start = LogBudget::Clock::now();
    struct Round {
        LogBudget::Clock::duration at;
        int lines;
        int admitted;
        QStringList logged;
    };
    // At 1min the allowance is back at fifty, and the 95 refused at 1.5s are named. At 59s the
    // time is before the last round, so nothing passes and no notice is written.
    Round const rounds[] = {
        {0s, 1000, 50, {}},
        {1s, 100, 10, {"950 more lines about the server's messages were left out of the log"}},
        {1500ms, 100, 5, {"90 more lines about the server's messages were left out of the log"}},
        // A quiet while fills the burst again, and no more.
        {1min, 100, 50, {"95 more lines about the server's messages were left out of the log"}},
        // A clock that goes back gives nothing.
        {59s, 10, 0, {}},
    };
    for (Round const& round : rounds) {
        SCOPED_TRACE(std::chrono::duration<double>(round.at).count());
        log.clear();
        int admitted = 0;
        for (int line = 0; line < round.lines; ++line)
            admitted += budget.admit(start + round.at);
        EXPECT_EQ(admitted, round.admitted);
        EXPECT_EQ(log.lines(), round.logged);
    }
}
