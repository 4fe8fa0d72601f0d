/*
 * Runs reader cases. Each read's exception becomes a message, and the message and the error-level
 * lines captured during that read are compared with the case.
 */
#include "tests/support/ReadCases.h"

#include "tests/support/CapturingSink.h"

#include <gtest/gtest.h>

#include <exception>

namespace kox::test {

std::string errorOf(std::function<void()> const& action)
{
    try {
        action();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no error";
}

void expectReadCases(std::vector<ReadCase> const& cases, std::function<void(std::string const& hex)> const& read)
{
    for (ReadCase const& c : cases) {
        // A fresh capture per case keeps one case's logged lines out of the next case's
        // comparison.
        ScopedDiagnosticCapture capture(gorm::error);
        EXPECT_EQ(errorOf([&] { read(c.hex); }), c.error) << c.hex;
        // An empty logged text stands for no line, so the expected list is empty rather than one
        // empty string.
        std::vector<std::string> const expected =
            c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged};
        EXPECT_EQ(capture.texts(), expected) << c.hex;
    }
}

} // namespace kox::test
