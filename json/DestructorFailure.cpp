/*
 * Logs the exception now being handled: rethrowing it yields its what() text when it is a
 * std::exception, and the journal gets the line only when error level is enabled.
 */
#include "json/DestructorFailure.h"

#include "foundation/Journal.h"

#include <exception>
#include <string>

namespace Json {

void logDestructorFailure(char const* where) noexcept
{
    try {
        std::string message = "unknown exception";
        try {
            throw;
        } catch (std::exception const& e) {
            message = e.what();
        } catch (...) {
        }
        auto const journal = ondine::diagnosticJournal();
        if (journal.sink().enabledFor(gorm::error))
            journal.atError() << where << ": " << message;
    } catch (...) {
        // Nothing is left to report to.
    }
}

} // namespace Json
