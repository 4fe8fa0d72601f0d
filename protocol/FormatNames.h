#pragma once

#include <optional>
#include <string>

namespace ondine {

// The names of registered transaction and ledger-entry formats, which the type fields show in
// place of their numbers; empty for a type that has no registered format.
std::optional<std::string> txFormatName(int type);
std::optional<std::string> ledgerEntryFormatName(int type);

} // namespace ondine
