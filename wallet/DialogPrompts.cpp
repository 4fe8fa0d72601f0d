/*
 * Answers the key store's prompts with the wallet's dialogs: pass-phrase dialogs and the busy
 * indicator open over window_, a new pass phrase is checked entry by entry before the confirmation
 * is asked, and the key import hands each accepted text to the caller's attempt.
 */
#include "wallet/DialogPrompts.h"

#include "wallet/BusyIndicator.h"
#include "wallet/EnterPassword.h"
#include "wallet/ImportDialog.h"
#include "wallet/MessageBoxes.h"

#include <utility>

bool DialogPrompts::askPassPhrase(SecureString& passPhrase)
{
    EnterPassword dialog(window_, false);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    passPhrase = dialog.passPhrase();
    return true;
}

namespace {

// Runs the dialog, the same one again, saying why, after each pass phrase that check refuses;
// false once the user cancels.
bool askUntilTaken(EnterPassword& dialog, KeyStorePrompts::PassPhraseCheck const& check, SecureString& passPhrase)
{
    // Each refusal wipes the field and shows the reason in place of the request, so the loop
    // reruns the same dialog; a cancel at any round returns false and leaves passPhrase untouched.
    while (dialog.exec() == QDialog::Accepted) {
        SecureString entered = dialog.passPhrase();
        QString const refusal = check(entered);
        if (refusal.isEmpty()) {
            passPhrase = std::move(entered);
            return true;
        }
        dialog.refuse(refusal);
    }
    return false;
}

} // namespace

bool DialogPrompts::askNewPassPhrase(SecureString& passPhrase, SecureString& confirmation, PassPhraseCheck const& check)
{
    EnterPassword first(window_, false);
    EnterPassword second(window_, true);
    // The && opens the confirmation dialog only once the first pass phrase has passed check.
    return askUntilTaken(first, check, passPhrase) && askUntilTaken(second, check, confirmation);
}

std::optional<OperationResult> DialogPrompts::askKeyToImport(KeyAttempt const& attempt)
{
    ImportDialog dialog;
    return dialog.runUntilKeyTaken(attempt);
}

void DialogPrompts::tell(OperationResult const& message)
{
    showResult(message);
}

void DialogPrompts::whileBusy(QString const& what, std::function<void()> const& work)
{
    runWhileBusy(window_, what, work);
}
