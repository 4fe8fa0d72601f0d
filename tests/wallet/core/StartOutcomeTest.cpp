// How a start ends, from what loading the key store answered: whether the window opens, and the
// exit status a script or launcher that started the wallet is told when it does not.

#include "wallet/core/KeyStoreDocument.h"
#include "wallet/core/StartOutcome.h"

#include <gtest/gtest.h>

namespace {

using Severity = OperationResult::Severity;

} // namespace

TEST(StartOutcome, OnlyACancelledPassPhraseEndsAStartAsASuccess)
{
    struct Case {
        char const* what;
        OperationResult loaded;
        StartOutcome outcome;
    };
    Case const cases[] = {
        {"a store read", OperationResult::none, StartOutcome::opens},
        {"a first run that made its store", OperationResult::callRequestHandlers, StartOutcome::opens},
        {"the older form's pass phrase cancelled", OperationResult::password, StartOutcome::cancelled},
        {"a store another wallet holds",
         walletError("Another KOX Wallet is already using your wallet file /home/a/Documents/keyStore.json."),
         StartOutcome::refused},
        {"a store past its bound", walletError("Unable to read your wallet file f: it is larger than a wallet file can be (16 MiB)."),
         StartOutcome::refused},
        {"a damaged store", {"Senseless wallet record found: no account ID", "Conversion", Severity::critical},
         StartOutcome::refused},
        {"a failure worded as the cancel", {"password", "password", Severity::critical}, StartOutcome::refused},
        {"a result with nothing to show", OperationResult::wif, StartOutcome::refused},
    };
    for (Case const& c : cases)
        EXPECT_EQ(startOutcome(c.loaded), c.outcome) << c.what;
}

TEST(StartOutcome, ARefusedStartEndsWithAFailingStatusAndACancelWithZero)
{
    EXPECT_EQ(startExitStatus(StartOutcome::cancelled), 0);
    EXPECT_NE(startExitStatus(StartOutcome::refused), 0);
    EXPECT_EQ(startExitStatus(StartOutcome::refused), refusedStartStatus);
}
