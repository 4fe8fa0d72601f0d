/*
 * Wraps the pass-phrase dialog around a guarded secret field that is read as a SecureString,
 * cleared on each refusal and wiped when the dialog is destroyed, so the typed text outlives
 * neither a refusal nor the dialog.
 */
#include "wallet/EnterPassword.h"

#include "wallet/SecretInput.h"

#include "ui_EnterPassword.h"

#include <algorithm>

EnterPassword::EnterPassword(QWidget* parent, bool confirm) : QDialog(parent), ui(std::make_unique<Ui::EnterPassword>())
{
    ui->setupUi(this);
    guardSecretField(*ui->passwordInput);
    if (confirm)
        ui->encryptedIntroLabel->setText(QStringLiteral("Confirm your password:"));
}

EnterPassword::~EnterPassword()
{
    wipeSecretField(*ui->passwordInput);
}

SecureString EnterPassword::passPhrase() const
{
    return secretFieldText(*ui->passwordInput);
}

void EnterPassword::refuse(QString const& reason)
{
    clearSecretField(*ui->passwordInput);
    ui->encryptedIntroLabel->setText(reason);
    // The reason takes more lines than the request: the dialog grows to show it whole.
    resize(width(), std::max(height(), heightForWidth(width())));
}
