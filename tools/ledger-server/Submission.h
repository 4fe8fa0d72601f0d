#pragma once

#include "Ledger.h"

#include "foundation/Bytes.h"

#include <QString>

namespace ledger {

// The engine's verdict on a submitted transaction: a result token, its code and its message.
struct EngineResult {
    QString token;
    int code = 0;
    QString message;
};

// Decides what becomes of the signed transaction in blob. This server cannot read transactions
// yet: every one is refused as logic it does not have, and the ledger stays as it was.
EngineResult submitTransaction(Ledger& ledger, ondine::Blob const& blob);

} // namespace ledger
