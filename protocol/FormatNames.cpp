/*
 * Maps a raw type number to its registered format's name by casting it to the enum and asking the
 * transaction or ledger-entry registry; an unregistered number gives nullopt.
 */
#include "protocol/FormatNames.h"

#include "protocol/LedgerFormats.h"
#include "protocol/TxFormats.h"

namespace ondine {

std::optional<std::string> txFormatName(int type)
{
    if (auto const* format = TxFormats::singleton().findByType(static_cast<TxType>(type)))
        return format->name;
    return std::nullopt;
}

std::optional<std::string> ledgerEntryFormatName(int type)
{
    if (auto const* format = LedgerFormats::singleton().findByType(static_cast<LedgerEntryType>(type)))
        return format->name;
    return std::nullopt;
}

} // namespace ondine
