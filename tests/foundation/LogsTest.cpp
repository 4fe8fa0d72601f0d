/*
 * Tests ondine's Logs, starting with the single-line format: a UTC time stamp, an optional
 * partition name, a three-letter severity tag, a 12288-character cap and masking of secret values.
 * It also covers the mapping between gorm levels, grades and their names, and partitions that are
 * found without regard to case and share one minimum level. Further tests cover writing to a file,
 * copying to standard error, reopening after the file is renamed, whole lines from concurrent
 * writers, and a Logs sink installed as the diagnostic sink. Files live in a TemporaryFolder and
 * are read back with fileContent; lines are compared after their time stamp, which varies between
 * runs.
 */
#include "foundation/Exceptions.h"
#include "foundation/Logs.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using kox::test::TemporaryFolder;
using ondine::LogGrade;
using ondine::Logs;

namespace {

std::string line(std::string const& message, gorm::LogLevel level = gorm::info, std::string const& partition = "")
{
    // Preset text shows whether formatLine replaces the output rather than appending.
    std::string output = "left over";
    Logs::formatLine(output, message, level, partition);
    return output;
}

// What follows the time stamp and its space.
std::string afterTimeStamp(std::string const& formatted)
{
    // Matches a four-digit year, a three-letter month, the day, the time and optional fractional
    // seconds at the start. A line without them yields a marker string, so the comparison fails
    // with the line shown.
    static std::regex const stamp(R"(^\d{4}-[A-Z][a-z]{2}-\d{2} \d{2}:\d{2}:\d{2}(\.\d+)? )");
    std::smatch match;
    if (!std::regex_search(formatted, match, stamp))
        return "no time stamp in: " + formatted;
    return match.suffix();
}

// The UTC time to the second, written as log lines write it.
std::string utcSeconds(std::chrono::system_clock::time_point when)
{
    std::time_t const seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    // gmtime_r gives UTC, and the classic locale keeps the month name in English whatever the
    // global locale is.
    gmtime_r(&seconds, &utc);
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::put_time(&utc, "%Y-%b-%d %H:%M:%S");
    return text.str();
}

std::vector<std::string> linesOf(std::string const& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each newline and still returns a last line that has none.
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

} // namespace

TEST(LogLine, timeStampPartitionAndSeverityTag)
{
    struct Case {
        gorm::LogLevel level;
        std::string partition;
        std::string expected;
    };
    // An empty partition leaves out the name and colon; disabled and out-of-range levels are
    // tagged FTL.
    std::vector<Case> const cases = {
        {gorm::trace, "Ledger", "Ledger:TRC text"},
        {gorm::debug, "Ledger", "Ledger:DBG text"},
        {gorm::info, "", "NFO text"},
        {gorm::warning, "Peer", "Peer:WRN text"},
        {gorm::error, "a b", "a b:ERR text"},
        {gorm::fatal, "X", "X:FTL text"},
        {gorm::disabled, "X", "X:FTL text"},
        {static_cast<gorm::LogLevel>(-3), "X", "X:FTL text"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(afterTimeStamp(line("text", c.level, c.partition)), c.expected);

    auto const before = std::chrono::system_clock::now();
    std::string const stamped = line("now");
    auto const after = std::chrono::system_clock::now();
    // The stamp to the second is twenty characters; the clock may cross a second boundary during
    // the call, so either reading is accepted.
    std::string const seconds = stamped.substr(0, 20);
    EXPECT_TRUE(seconds == utcSeconds(before) || seconds == utcSeconds(after)) << stamped;
}

TEST(LogLine, aLongLineIsCutToExactlyTwelveThousandTwoHundredEightyEightCharacters)
{
    // prefix is the length of a formatted empty message, the stamp and tag every line carries.
    std::size_t const prefix = line("").size();
    std::string const fits(12288 - prefix, 'a');
    EXPECT_EQ(line(fits).size(), 12288u);
    EXPECT_EQ(line(fits).substr(12285), "aaa");

    // One character over the cap, or far over, gives a line of exactly 12288 whose last three
    // characters are dots in place of text.
    for (std::size_t length : {12288 - prefix + 1, std::size_t{20000}}) {
        std::string const cut = line(std::string(length, 'a'));
        EXPECT_EQ(cut.size(), 12288u) << length;
        EXPECT_EQ(cut.substr(12282), "aaa...") << length;
    }
}

TEST(LogLine, masksEveryValueOfEverySecretMember)
{
    // Each character of a secret value becomes an asterisk, so the length stays. An escaped quote
    // does not end the value, but an escaped backslash before a quote does, and a value never
    // closed is masked to the end of the line. Every repeat of a name is masked, names match only
    // in exact case, and a name with no value is left alone.
    std::vector<std::pair<std::string, std::string>> const cases = {
        {R"({"secret":"abc"})", R"({"secret":"***"})"},
        {R"("secret" : "abc", "account":"rKOX")", R"("secret" : "***", "account":"rKOX")"},
        {R"({"passphrase":"never closed)", R"({"passphrase":"************)"},
        {R"({"seed":"s1","x":"y","seed":"s22"})", R"({"seed":"**","x":"y","seed":"***"})"},
        {R"({"secret":"a\"b","k":"v"})", R"({"secret":"****","k":"v"})"},
        {R"({"secret":"a\\","k":"v"})", R"({"secret":"***","k":"v"})"},
        {R"({"secret":"ends in a backslash\)", R"({"secret":"********************)"},
        {R"({"secret":""})", R"({"secret":""})"},
        {R"(key "secret" and no value)", R"(key "secret" and no value)"},
        {R"(no secret here, "Secret":"kept")", R"(no secret here, "Secret":"kept")"},
        {R"({"seed_hex":"00FF","master_key":"KEY WORDS","master_seed":"sn1","master_seed_hex":"AB"})",
         R"({"seed_hex":"****","master_key":"*********","master_seed":"***","master_seed_hex":"**"})"},
        {R"({"secret_key_hex":"0123","secret_key_wif":"5Kb8","passphrase":"p w"})",
         R"({"secret_key_hex":"****","secret_key_wif":"****","passphrase":"***"})"},
        {R"([{"secret":"one"},{"secret":"two"},{"secret":"three"}])",
         R"([{"secret":"***"},{"secret":"***"},{"secret":"*****"}])"},
    };
    for (auto const& [message, masked] : cases)
        EXPECT_EQ(afterTimeStamp(line(message)), "NFO " + masked) << message;
}

TEST(LogGrades, levelsGradesAndTheirNames)
{
    struct LevelCase {
        gorm::LogLevel level;
        LogGrade grade;
    };
    std::vector<LevelCase> const levels = {
        {gorm::trace, LogGrade::trace},     {gorm::debug, LogGrade::debug}, {gorm::info, LogGrade::info},
        {gorm::warning, LogGrade::warning}, {gorm::error, LogGrade::error}, {gorm::fatal, LogGrade::fatal},
        {gorm::disabled, LogGrade::fatal},  {static_cast<gorm::LogLevel>(-1), LogGrade::fatal},
        {static_cast<gorm::LogLevel>(99), LogGrade::fatal},
    };
    for (auto const& c : levels)
        EXPECT_EQ(Logs::gradeOf(c.level), c.grade) << c.level;

    struct GradeCase {
        LogGrade grade;
        gorm::LogLevel level;
        std::string name;
    };
    std::vector<GradeCase> const grades = {
        {LogGrade::trace, gorm::trace, "Trace"},        {LogGrade::debug, gorm::debug, "Debug"},
        {LogGrade::info, gorm::info, "Info"},           {LogGrade::warning, gorm::warning, "Warning"},
        {LogGrade::error, gorm::error, "Error"},        {LogGrade::fatal, gorm::fatal, "Fatal"},
        {LogGrade::invalid, gorm::fatal, "Unknown"},    {static_cast<LogGrade>(6), gorm::fatal, "Unknown"},
    };
    for (auto const& c : grades) {
        EXPECT_EQ(Logs::levelOf(c.grade), c.level) << static_cast<int>(c.grade);
        EXPECT_EQ(Logs::gradeName(c.grade), c.name) << static_cast<int>(c.grade);
    }
}

TEST(LogGrades, parseGradeIgnoresCaseButNothingElse)
{
    // Case is ignored, and longer forms such as Information, WARNINGS and Fatals are accepted.
    // Surrounding spaces, the shortened inf, disabled and a name followed by a NUL byte give
    // invalid.
    std::vector<std::pair<std::string, LogGrade>> const cases = {
        {"trace", LogGrade::trace},      {"TRACE", LogGrade::trace},     {"Debug", LogGrade::debug},
        {"info", LogGrade::info},        {"Information", LogGrade::info}, {"warn", LogGrade::warning},
        {"Warning", LogGrade::warning},  {"WARNINGS", LogGrade::warning}, {"error", LogGrade::error},
        {"ERRORS", LogGrade::error},     {"fatal", LogGrade::fatal},     {"Fatals", LogGrade::fatal},
        {"warn ", LogGrade::invalid},    {" info", LogGrade::invalid},   {"inf", LogGrade::invalid},
        {"disabled", LogGrade::invalid}, {"", LogGrade::invalid},        {std::string("info\0", 5), LogGrade::invalid},
    };
    for (auto const& [text, grade] : cases)
        EXPECT_EQ(Logs::parseGrade(text), grade) << '"' << text << '"';
}

TEST(Logs, partitionsAreFoundWhateverTheirCaseAndShareOneLevel)
{
    Logs logs(gorm::warning);
    // Every spelling of a partition name reaches the same sink, whether through sinkFor,
    // operator[] or journalFor, and that sink takes the minimum given at construction.
    gorm::Journal::Sink& ledger = logs.sinkFor("Ledger");
    EXPECT_EQ(&logs.sinkFor("LEDGER"), &ledger);
    EXPECT_EQ(&logs["ledger"], &ledger);
    EXPECT_EQ(&logs.journalFor("lEdGeR").sink(), &ledger);
    EXPECT_TRUE(ledger.enabledFor(gorm::warning));
    EXPECT_FALSE(ledger.enabledFor(gorm::info));

    for (std::string const name : {"beta", "Alpha", "alphabet", "Zeta", "ALPHA"})
        logs.sinkFor(name);
    using Levels = std::vector<std::pair<std::string, std::string>>;
    // The listing keeps the first spelling of each name, so ALPHA adds nothing, and sorts without
    // regard to case.
    EXPECT_EQ(logs.partitionLevels(), (Levels{{"Alpha", "Warning"}, {"alphabet", "Warning"}, {"beta", "Warning"},
                                              {"Ledger", "Warning"}, {"Zeta", "Warning"}}));

    // Setting the shared minimum reaches sinks made earlier; disabled is listed under the grade
    // name Fatal.
    logs.setMinLevel(gorm::disabled);
    EXPECT_EQ(logs.minLevel(), gorm::disabled);
    EXPECT_FALSE(ledger.enabledFor(gorm::fatal));
    for (auto const& [partition, grade] : logs.partitionLevels())
        EXPECT_EQ(grade, "Fatal") << partition;

    logs.setMinLevel(gorm::debug);
    // A partition made after the change starts at the current minimum.
    EXPECT_EQ(logs.sinkFor("new").minLevel(), gorm::debug);
    Levels const levels = logs.partitionLevels();
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.front().second, "Debug");
}

TEST(Logs, writesAcceptedMessagesToTheFileAndDropsTheRest)
{
    TemporaryFolder folder;
    auto const path = folder.path() / "kox.log";
    Logs logs(gorm::error);
    logs.setSuppressConsole(true);
    ASSERT_TRUE(logs.openFile(path.string()));

    gorm::Journal const journal = logs.journalFor("Ledger");
    // Calling the sink directly still filters by level, so this warning below the error minimum is
    // not written.
    journal.sink().emit(gorm::warning, "below the level");
    journal.atError() << "account " << R"({"secret":"abc"})";
    journal.atFatal() << "end";
    // writeMessage is expected to write even below the minimum: this info message appears as the
    // third line.
    logs.writeMessage(gorm::info, "", "written directly", false);

    auto const lines = linesOf(kox::test::fileContent(path));
    ASSERT_EQ(lines.size(), 3u) << kox::test::fileContent(path);
    // The secret inside streamed text is masked before it reaches the file.
    EXPECT_EQ(afterTimeStamp(lines[0]), R"(Ledger:ERR account {"secret":"***"})");
    EXPECT_EQ(afterTimeStamp(lines[1]), "Ledger:FTL end");
    EXPECT_EQ(afterTimeStamp(lines[2]), "NFO written directly");
}

TEST(Logs, theConsoleCopyFollowsTheSetterNotTheEchoFlag)
{
    Logs logs(gorm::trace);
    gorm::Journal::Sink& sink = logs.sinkFor("Console");
    // Turning the sink's own echo off does not stop the copy to standard error; only
    // setSuppressConsole does, even with the echo turned back on.
    sink.setEchoToConsole(false);

    testing::internal::CaptureStderr();
    sink.emit(gorm::info, "shown");
    std::string const shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(afterTimeStamp(shown), "Console:NFO shown\n");

    logs.setSuppressConsole(true);
    sink.setEchoToConsole(true);
    testing::internal::CaptureStderr();
    sink.emit(gorm::info, "hidden");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Logs, reopeningFollowsARotatedFileAndReportsFailure)
{
    TemporaryFolder folder;
    auto const path = folder.path() / "kox.log";
    Logs logs(gorm::trace);
    logs.setSuppressConsole(true);
    // Reopening before any file was opened reports the failure message.
    EXPECT_EQ(logs.reopenFile(), "The log file could not be closed and reopened.");

    ASSERT_TRUE(logs.openFile(path.string()));
    logs.journalFor("R").atInfo() << "first";
    // The open handle keeps writing to the renamed file until reopenFile opens a fresh file at the
    // original path.
    std::filesystem::rename(path, folder.path() / "kox.log.1");
    EXPECT_EQ(logs.reopenFile(), "The log file was closed and reopened.");
    logs.journalFor("R").atInfo() << "second";

    EXPECT_EQ(linesOf(kox::test::fileContent(folder.path() / "kox.log.1")).size(), 1u);
    auto const reopened = linesOf(kox::test::fileContent(path));
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(afterTimeStamp(reopened[0]), "R:NFO second");

    // A failed open leaves no file, so later messages are dropped and the earlier file gets no new
    // line.
    EXPECT_FALSE(logs.openFile((folder.path() / "missing" / "kox.log").string()));
    logs.journalFor("R").atInfo() << "to no file";
    EXPECT_EQ(linesOf(kox::test::fileContent(path)).size(), 1u);
}

TEST(LogFile, aFailedOpenClosesTheFileAndKeepsThePreviousPath)
{
    TemporaryFolder folder;
    auto const path = folder.path() / "kept.log";
    Logs::LogFile file;
    EXPECT_FALSE(file.isOpen());
    // Writing to a closed LogFile is ignored.
    file.writeLine("nowhere");
    ASSERT_TRUE(file.open(path.string()));
    // write adds text without a newline and writeLine ends the line, so together they make one
    // line.
    file.write("one ");
    file.writeLine("line");
    EXPECT_FALSE(file.open((folder.path() / "no" / "such.log").string()));
    EXPECT_FALSE(file.isOpen());
    // reopen goes back to the last path that opened, and new text is appended after what was
    // written before.
    ASSERT_TRUE(file.reopen());
    file.writeLine("appended");
    file.close();
    EXPECT_EQ(kox::test::fileContent(path), "one line\nappended\n");
}

TEST(Logs, linesFromSeveralThreadsNeverInterleave)
{
    TemporaryFolder folder;
    auto const path = folder.path() / "threads.log";
    Logs logs(gorm::trace);
    logs.setSuppressConsole(true);
    ASSERT_TRUE(logs.openFile(path.string()));
    constexpr int threads = 4;
    constexpr int perThread = 200;
    std::string const payload(300, 'p');
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            gorm::Journal const journal = logs.journalFor("T" + std::to_string(t));
            for (int i = 0; i < perThread; ++i) {
                // Thread 0 changes the shared minimum halfway through while the others keep
                // writing; with trace in place every message is still accepted.
                if (i == perThread / 2 && t == 0)
                    logs.setMinLevel(gorm::trace);
                journal.atInfo() << payload;
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
    auto const lines = linesOf(kox::test::fileContent(path));
    // Four threads of 200 messages give 800 lines.
    ASSERT_EQ(lines.size(), std::size_t{threads * perThread});
    // Each line must be one whole message: its partition, tag and exactly 300 p characters, with
    // no text from another thread.
    std::regex const whole(R"(T[0-3]:NFO p{300})");
    for (auto const& l : lines)
        ASSERT_TRUE(std::regex_match(afterTimeStamp(l), whole)) << l;
}

TEST(Logs, aSinkOfItsOwnServesAsTheDiagnosticSink)
{
    TemporaryFolder folder;
    auto const path = folder.path() / "diagnostic.log";
    Logs logs(gorm::warning);
    logs.setSuppressConsole(true);
    ASSERT_TRUE(logs.openFile(path.string()));
    // createSink makes a sink at the Logs minimum that the diagnostic journal can hold; the info
    // message falls below warning and is dropped.
    ondine::installDiagnosticSink(logs.createSink("Diagnostic", logs.minLevel()));
    ondine::diagnosticJournal().atInfo() << "below the level";
    // throwWithLog writes a warning naming the exception type and text, then throws it.
    EXPECT_THROW(ondine::throwWithLog<std::runtime_error>("bad field"), std::runtime_error);
    // Removing the sink before reading restores the silent sink for the tests that follow.
    ondine::installDiagnosticSink(nullptr);

    auto const lines = linesOf(kox::test::fileContent(path));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(afterTimeStamp(lines[0]), "Diagnostic:WRN Throwing exception of type std::runtime_error: bad field");
}
