#include "protocol/FormatNames.h"

namespace ondine {

// No format registry is linked into the library yet, so no type has a name.

std::optional<std::string> txFormatName(int)
{
    return std::nullopt;
}

std::optional<std::string> ledgerEntryFormatName(int)
{
    return std::nullopt;
}

} // namespace ondine
