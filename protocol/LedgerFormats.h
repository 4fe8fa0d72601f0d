#pragma once

#include "protocol/KnownFormats.h"

#include <cstdint>

namespace ondine {

// Ledger entry types, each the code of an ASCII letter; they travel as the 16-bit field
// LedgerEntryType. The three negative values are wildcards of ledger-key look-ups and never
// the type of an entry.
enum class LedgerEntryType : std::int32_t {
    Any = -3,
    Child = -2,
    Invalid = -1,
    AccountRoot = 'a',
    DirectoryNode = 'd',
    Offer = 'o',
    OndineState = 'r',
    Escrow = 'u',
    LedgerHashes = 'h',
    Amendments = 'f',
    FeeSettings = 's',
    Ticket = 'T',
    SignerList = 'S',
    PayChannel = 'x',
    Check = 'C',
    DepositPreauth = 'p',
};

class LedgerFormats : public KnownFormats<LedgerEntryType> {
public:
    static LedgerFormats const& singleton();

private:
    LedgerFormats();
    void completeTemplate(FieldTemplate& fields) override;
};

} // namespace ondine
