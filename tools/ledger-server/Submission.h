#pragma once

#include "Ledger.h"

#include "foundation/Bytes.h"

#include <QString>

namespace ledger {

// What became of a submission: an error for a blob that is no signed transaction (error and
// its message), else the engine's verdict.
struct Submission {
    QString error;
    QString errorMessage;
    EngineResult result;
};

// Reads the signed transaction in blob, checks it as a ledger would and takes it when its fee
// can be claimed. Only native payments are applied; other types are refused.
Submission submitTransaction(Ledger& ledger, ondine::Blob const& blob);

} // namespace ledger
