#pragma once

#include "wallet/core/OperationResult.h"

// What a start comes to once the key store was loaded: the window opens on it, or the program
// ends because the user cancelled the pass phrase the start asked for, or because the wallet
// refused to start (a store another wallet holds, one past its bound, a damaged one, one that
// could not be read or made). A refusal is a failure to whatever started the program, a script
// or a desktop launcher, so it is told by the exit status; a cancel is the user's own choice.
enum class StartOutcome { opens, cancelled, refused };

StartOutcome startOutcome(OperationResult const& loaded);

// The exit status of a program that ends at its start: 0 after a cancel, refusedStartStatus
// after a refusal.
constexpr int refusedStartStatus = 1;
int startExitStatus(StartOutcome outcome);
