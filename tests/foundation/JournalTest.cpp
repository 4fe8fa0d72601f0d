/*
 * Checks the journal layer: a sink's level filter and echo flag, the null sink that ignores its
 * setters, and message streams that hand one whole text to a sink when they end. It also covers
 * the process-wide diagnostic sink, which can be swapped at run time. A Journal holds a share of
 * its sink. The replacement tests prove that a replaced sink stays alive while any journal or
 * stream still uses it, and is released afterwards. The DiagnosticJournal tests change shared
 * global state, so each installs nullptr before it returns, and the first of them expects to find
 * the silent sink in place.
 */
#include "foundation/Journal.h"
#include "tests/support/CapturingSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iomanip>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using kox::test::CapturingSink;

namespace {

// The base sink's own behaviour, without overrides beyond the pure emit.
class PlainSink : public gorm::Journal::Sink {
public:
    using Sink::Sink;
    // Drops every message, so only the base class's level and echo bookkeeping is under test.
    void emit(gorm::LogLevel, std::string const&) override {}
};

// Counts what it is given and adds its count to a shared total when it is destroyed, so a
// test can tell that every message reached a live sink.
class CountingSink : public gorm::Journal::Sink {
public:
    // The minimum is trace, so every level passes enabledFor and the concurrent test's info
    // messages are never skipped; console echo is off.
    explicit CountingSink(std::atomic<long>& total) : Sink(gorm::trace, false), total_(total) {}
    // The count reaches the shared total only here, so the total stays below the number sent while
    // any holder keeps this sink alive.
    ~CountingSink() override { total_ += count_; }
    void emit(gorm::LogLevel, std::string const&) override { ++count_; }

private:
    std::atomic<long>& total_;
    // Atomic because one sink receives messages from several logging threads at once.
    std::atomic<long> count_{0};
};

} // namespace

TEST(JournalSink, enabledForLevelsAtOrAboveItsMinimum)
{
    struct Case {
        gorm::LogLevel minimum;
        gorm::LogLevel level;
        bool enabled;
    };
    // A sink is enabled when the level is at or above its minimum: info falls below a warning
    // minimum, fatal passes it, and disabled as a minimum refuses even fatal.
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
    // The setters change the flags after construction; lowering the minimum to debug lets info
    // through.
    sink.setMinLevel(gorm::debug);
    EXPECT_EQ(sink.minLevel(), gorm::debug);
    EXPECT_TRUE(sink.enabledFor(gorm::info));
}

TEST(JournalSink, nullSinkIgnoresEverySetting)
{
    gorm::NullJournalSink sink;
    sink.setMinLevel(gorm::trace);
    sink.setEchoToConsole(true);
    // The null sink reports disabled and no echo whatever it was told, so nothing ever passes its
    // enabledFor.
    EXPECT_EQ(sink.minLevel(), gorm::disabled);
    EXPECT_FALSE(sink.enabledFor(gorm::fatal));
    EXPECT_FALSE(sink.echoesToConsole());
    // silentSink hands back the same object on every call, which the diagnostic tests compare
    // addresses against.
    EXPECT_EQ(&gorm::Journal::silentSink(), &gorm::Journal::silentSink());
    EXPECT_FALSE(gorm::Journal::silentSink().enabledFor(gorm::fatal));
}

TEST(Journal, eachStreamEmitsOneWholeMessageAtItsLevel)
{
    CapturingSink sink;
    gorm::Journal journal(sink);
    // Each statement builds a MessageStream that emits its collected text once, when the statement
    // ends.
    journal.atInfo() << "count " << 3 << ' ' << true;
    journal.atDebug() << std::hex << 255;
    journal.atError() << "two" << std::endl;
    journal.atWarning() << std::endl;
    journal.atFatal() << std::string("fatal text");
    journal.atTrace() << "";
    { gorm::Journal::MessageStream unused(sink, gorm::error); }

    // The expected list shows several things: std::endl stays in the text as a newline, and
    // std::hex writes 255 with its base prefix. A stream given only std::endl still emits an empty
    // message, while streams given only an empty string, or nothing, emit none.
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
    // Depends on no earlier test leaving a sink installed.
    EXPECT_EQ(&ondine::diagnosticJournal().sink(), &gorm::Journal::silentSink());

    auto first = std::make_unique<CapturingSink>();
    CapturingSink* const firstSink = first.get();
    // Nothing owned was installed before, so nullptr comes back rather than the silent sink; the
    // unique_ptr's sink becomes the one every later journal uses.
    EXPECT_EQ(ondine::installDiagnosticSink(std::move(first)), nullptr);
    EXPECT_EQ(&ondine::diagnosticJournal().sink(), firstSink);
    ondine::diagnosticJournal().atInfo() << "hello";
    EXPECT_EQ(firstSink->texts(), std::vector<std::string>{"hello"});

    auto second = std::make_unique<CapturingSink>();
    CapturingSink* const secondSink = second.get();
    std::shared_ptr<gorm::Journal::Sink> previous = ondine::installDiagnosticSink(std::move(second));
    EXPECT_EQ(previous.get(), firstSink);
    EXPECT_EQ(&ondine::diagnosticJournal().sink(), secondSink);

    // Installing nullptr puts the silent sink back and hands the caller the last installed sink.
    std::shared_ptr<gorm::Journal::Sink> last = ondine::installDiagnosticSink(nullptr);
    EXPECT_EQ(last.get(), secondSink);
    EXPECT_EQ(&ondine::diagnosticJournal().sink(), &gorm::Journal::silentSink());
}

TEST(DiagnosticJournal, aReplacedSinkLivesUntilTheLastJournalTakenFromItEnds)
{
    std::atomic<long> delivered{0};
    ondine::installDiagnosticSink(std::make_shared<CountingSink>(delivered));
    std::weak_ptr<gorm::Journal::Sink> first;
    {
        // The journal holds a share of the first CountingSink, which keeps that sink alive after
        // the next line replaces it.
        gorm::Journal const journal = ondine::diagnosticJournal();
        first = ondine::installDiagnosticSink(std::make_shared<CountingSink>(delivered));
        EXPECT_FALSE(first.expired());
        journal.atInfo() << "after the replacement";
        gorm::Journal::MessageStream pending = journal.atInfo() << "pending";
        // The second sink is dropped here having received nothing, so its destructor adds zero;
        // the first has counted one message but adds it only when destroyed.
        ondine::installDiagnosticSink(nullptr);
        EXPECT_EQ(delivered, 0);
    }
    // At the closing brace, pending is destroyed before journal and emits its text. Then journal
    // releases the last share of the first sink, which adds its two messages.
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(delivered, 2);
}

TEST(DiagnosticJournal, replacingTheSinkWhileEightThreadsLogLosesNoMessageAndFreesNoSinkInUse)
{
    // Each thread sends 200 rounds of ten messages: nine through one held journal and one through
    // a journal taken for a single statement. That makes 2000 per thread and 16000 in all.
    constexpr int threads = 8;
    constexpr int messagesPerThread = 2000;
    std::atomic<long> delivered{0};
    std::atomic<bool> logging{true};
    ondine::installDiagnosticSink(std::make_shared<CountingSink>(delivered));

    std::vector<std::thread> loggers;
    for (int t = 0; t < threads; ++t) {
        loggers.emplace_back([t] {
            for (int i = 0; i < messagesPerThread; i += 10) {
                // Some journals are held across several messages, some last one statement.
                gorm::Journal const journal = ondine::diagnosticJournal();
                for (int k = 0; k < 9; ++k) {
                    // Always true with a CountingSink; it calls into a sink that may already have
                    // been replaced while this journal still holds it.
                    if (journal.sink().enabledFor(gorm::info))
                        journal.atInfo() << "thread " << t << " message " << i + k;
                }
                ondine::diagnosticJournal().atWarning() << "thread " << t << " message " << i + 9;
            }
        });
    }
    // Swaps in a new sink as fast as it can until the loggers are done; each replaced sink adds
    // its count once its last journal lets it go.
    std::thread replacer([&] {
        while (logging)
            ondine::installDiagnosticSink(std::make_shared<CountingSink>(delivered));
    });
    for (auto& logger : loggers)
        logger.join();
    logging = false;
    replacer.join();
    // Releases the last sink, so its count reaches the total before the check and the silent sink
    // is back for later tests.
    ondine::installDiagnosticSink(nullptr);

    EXPECT_EQ(delivered, long{threads} * messagesPerThread);
}
