/*
 * Runs the key-import dialog over a guarded secret field that is wiped on destruction;
 * runUntilKeyTaken loops the dialog and passes each accepted text to the caller's attempt.
 */
#include "wallet/ImportDialog.h"

#include "wallet/SecretInput.h"

#include "ui_ImportDialog.h"

ImportDialog::ImportDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::ImportDialog>())
{
    ui->setupUi(this);
    guardSecretField(*ui->keyInput);
}

ImportDialog::~ImportDialog()
{
    wipeSecretField(*ui->keyInput);
}

SecureString ImportDialog::keyText() const
{
    return secretFieldText(*ui->keyInput);
}

void ImportDialog::hideNewKeyHint()
{
    ui->importDescription2->setHidden(true);
}

std::optional<OperationResult> ImportDialog::runUntilKeyTaken(KeyStorePrompts::KeyAttempt const& attempt)
{
    while (exec() == QDialog::Accepted) {
        OperationResult tried;
        {
            // The inner scope drops the SecureString copy before the result is checked, so the key
            // text lives only while the attempt runs.
            SecureString const text = keyText();
            tried = attempt(text);
        }
        if (tried != OperationResult::wif)
            return tried;
    }
    return std::nullopt;
}
