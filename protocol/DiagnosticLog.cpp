/*
 * Writes one error line to the diagnostic journal, skipped when the sink rejects that level.
 */
#include "protocol/DiagnosticLog.h"

#include "foundation/Journal.h"

namespace ondine {

void logError(std::string const& text)
{
    auto const journal = diagnosticJournal();
    if (journal.sink().enabledFor(gorm::error))
        journal.atError() << text;
}

} // namespace ondine
