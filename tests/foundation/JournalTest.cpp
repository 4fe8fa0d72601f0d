#include "foundation/Journal.h"
#include "tests/support/CapturingSink.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <memory>
#include <string>
#include <vector>

using kox::test::CapturingSink;

namespace {

// The base sink's own behaviour, without overrides beyond the pure emit.
class PlainSink : public gorm::Journal::Sink {
public:
    using Sink::Sink;
    void emit(gorm::LogLevel, std::string const&) override {}
};

} // namespace

TEST(JournalSink, enabledForLevelsAtOrAboveItsMinimum)
{
    struct Case {
        gorm::LogLevel minimum;
        gorm::LogLevel level;
        bool enabled;
    };
    std::vector<Case> const cases = {
        {gorm::warning, gorm::warning, true}, {gorm::warning, gorm::info, false}, {gorm::warning, gorm::fatal, true},
        {gorm::trace, gorm::trace, true},     {gorm::disabled, gorm::fatal, false},
    };
    for (auto const& c : cases) {
        PlainSink sink(c.minimum, false);
        EXPECT_EQ(sink.enabledFor(c.level), c.enabled) << "minimum " << c.minimum << ", level " << c.level;
    }

    PlainSink sink(gorm::error, true);
    EXPECT_TRUE(sink.echoesToConsole());
    sink.setEchoToConsole(false);
    EXPECT_FALSE(sink.echoesToConsole());
    sink.setMinLevel(gorm::debug);
    EXPECT_EQ(sink.minLevel(), gorm::debug);
    EXPECT_TRUE(sink.enabledFor(gorm::info));
}

TEST(JournalSink, nullSinkIgnoresEverySetting)
{
    gorm::NullJournalSink sink;
    sink.setMinLevel(gorm::trace);
    sink.setEchoToConsole(true);
    EXPECT_EQ(sink.minLevel(), gorm::disabled);
    EXPECT_FALSE(sink.enabledFor(gorm::fatal));
    EXPECT_FALSE(sink.echoesToConsole());
    EXPECT_EQ(&gorm::Journal::silentSink(), &gorm::Journal::silentSink());
    EXPECT_FALSE(gorm::Journal::silentSink().enabledFor(gorm::fatal));
}

TEST(Journal, eachStreamEmitsOneWholeMessageAtItsLevel)
{
    CapturingSink sink;
    gorm::Journal journal(sink);
    journal.atInfo() << "count " << 3 << ' ' << true;
    journal.atDebug() << std::hex << 255;
    journal.atError() << "two" << std::endl;
    journal.atWarning() << std::endl;
    journal.atFatal() << std::string("fatal text");
    journal.atTrace() << "";
    { gorm::Journal::MessageStream unused(sink, gorm::error); }

    std::vector<CapturingSink::Message> const expected = {
        {gorm::info, "count 3 true"},
        {gorm::debug, "0xff"},
        {gorm::error, "two\n"},
        {gorm::warning, ""},
        {gorm::fatal, "fatal text"},
    };
    EXPECT_EQ(sink.messages(), expected);
}

TEST(Journal, emitsEvenWhenTheSinkWouldRefuseTheLevel)
{
    // Call sites test enabledFor first; the stream itself hands over whatever it was given.
    CapturingSink sink(gorm::fatal);
    gorm::Journal(sink).atTrace() << "x";
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"x"});
}

TEST(DiagnosticJournal, installReturnsThePreviousSinkAndNullRestoresTheSilentOne)
{
    EXPECT_EQ(&ondine::diagnosticJournal().sink(), &gorm::Journal::silentSink());

    auto first = std::make_unique<CapturingSink>();
    CapturingSink* const firstSink = first.get();
    EXPECT_EQ(ondine::installDiagnosticSink(std::move(first)), nullptr);
    EXPECT_EQ(&ondine::diagnosticJournal().sink(), firstSink);
    ondine::diagnosticJournal().atInfo() << "hello";
    EXPECT_EQ(firstSink->texts(), std::vector<std::string>{"hello"});

    auto second = std::make_unique<CapturingSink>();
    CapturingSink* const secondSink = second.get();
    std::unique_ptr<gorm::Journal::Sink> previous = ondine::installDiagnosticSink(std::move(second));
    EXPECT_EQ(previous.get(), firstSink);
    EXPECT_EQ(&ondine::diagnosticJournal().sink(), secondSink);

    std::unique_ptr<gorm::Journal::Sink> last = ondine::installDiagnosticSink(nullptr);
    EXPECT_EQ(last.get(), secondSink);
    EXPECT_EQ(&ondine::diagnosticJournal().sink(), &gorm::Journal::silentSink());
}
