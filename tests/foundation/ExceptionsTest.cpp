/*
 * Checks that throwWithLog throws the requested exception type with the given text, and logs one
 * warning naming that type first when a capture accepts warnings. The death tests check that
 * fatalLogicError writes its line to standard error and aborts. They also check that a journal
 * sink installed in the dying process receives the text before that line.
 */
#include "foundation/Exceptions.h"
#include "tests/support/CapturingSink.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <stdexcept>

using kox::test::ScopedDiagnosticCapture;

TEST(ThrowWithLog, silentSinkThrowsWithoutLogging)
{
    EXPECT_THROW(
        {
            try {
                // With no capture installed the log is not examined. The catch checks what() and
                // rethrows so that EXPECT_THROW still sees the exception.
                ondine::throwWithLog<std::runtime_error>("Field not found");
            } catch (std::runtime_error const& e) {
                EXPECT_STREQ(e.what(), "Field not found");
                throw;
            }
        },
        std::runtime_error);
}

TEST(ThrowWithLog, logsOneWarningBeforeThrowing)
{
    ScopedDiagnosticCapture capture(gorm::warning);
    EXPECT_THROW(ondine::throwWithLog<std::runtime_error>(std::string("Field not found")), std::runtime_error);
    auto const messages = capture.sink().messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, gorm::warning);
    // The warning names the type as std::runtime_error, then gives the message after a colon.
    EXPECT_EQ(messages[0].text, "Throwing exception of type std::runtime_error: Field not found");
}

TEST(ThrowWithLog, sinkAboveWarningStillThrows)
{
    // A capture whose minimum is error records nothing for a warning, yet the throw still happens.
    ScopedDiagnosticCapture capture(gorm::error);
    EXPECT_THROW(ondine::throwWithLog<std::overflow_error>("value overflow"), std::overflow_error);
    EXPECT_TRUE(capture.texts().empty());
}

TEST(FatalLogicErrorDeathTest, writesToStandardErrorAndAborts)
{
    // EXPECT_DEATH runs the call in a child process and matches the pattern against that process's
    // standard error.
    EXPECT_DEATH(ondine::fatalLogicError("x"), "Logic error: x\n");
}

namespace {

// Lets the dying process show what reached the journal, ahead of the standard-error line.
class StandardErrorSink : public gorm::Journal::Sink {
public:
    explicit StandardErrorSink(gorm::LogLevel minimum) : Sink(minimum, false) {}
    void emit(gorm::LogLevel level, std::string const& text) override
    {
        // The level is streamed as its numeric value, which the death-test pattern expects as 5.
        std::cerr << "journal " << level << ": " << text << std::endl;
    }
};

} // namespace

TEST(FatalLogicErrorDeathTest, journalEnabledForFatalGetsTheTextFirst)
{
    // Installing the sink inside EXPECT_DEATH confines it to the child process, so other tests
    // keep their own sinks. The pattern requires the journal line before the standard-error line.
    EXPECT_DEATH(
        {
            ondine::installDiagnosticSink(std::make_unique<StandardErrorSink>(gorm::error));
            ondine::fatalLogicError("Transaction type was mutated during assembly");
        },
        "journal 5: Transaction type was mutated during assembly\n"
        "Logic error: Transaction type was mutated during assembly\n");
}
