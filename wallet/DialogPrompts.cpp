#include "wallet/DialogPrompts.h"

#include "wallet/BusyIndicator.h"
#include "wallet/EnterPassword.h"
#include "wallet/ImportDialog.h"
#include "wallet/MessageBoxes.h"

bool DialogPrompts::askPassPhrase(SecureString& passPhrase)
{
    EnterPassword dialog(window_, false);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    passPhrase = dialog.passPhrase();
    return true;
}

bool DialogPrompts::askNewPassPhrase(SecureString& passPhrase, SecureString& confirmation)
{
    EnterPassword first(window_, false);
    EnterPassword second(window_, true);
    if (first.exec() != QDialog::Accepted || second.exec() != QDialog::Accepted)
        return false;
    passPhrase = first.passPhrase();
    confirmation = second.passPhrase();
    return true;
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
