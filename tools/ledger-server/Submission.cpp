#include "Submission.h"

#include "protocol/ResultCodes.h"

namespace ledger {

EngineResult submitTransaction(Ledger&, ondine::Blob const&)
{
    ondine::ResultCode const verdict = ondine::temUNKNOWN;
    return {QString::fromStdString(ondine::resultToken(verdict)), verdict, QString::fromStdString(ondine::resultText(verdict))};
}

} // namespace ledger
