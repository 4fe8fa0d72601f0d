/*
 * Maps the key store's load result to how the start ends, and that ending to the process exit
 * status.
 */
#include "wallet/core/StartOutcome.h"

StartOutcome startOutcome(OperationResult const& loaded)
{
    if (loaded == OperationResult::none || loaded == OperationResult::callRequestHandlers)
        return StartOutcome::opens;
    if (loaded == OperationResult::password)
        return StartOutcome::cancelled;
    return StartOutcome::refused;
}

int startExitStatus(StartOutcome outcome)
{
    return outcome == StartOutcome::refused ? refusedStartStatus : 0;
}
