#pragma once

#include "wallet/core/KeyStorePrompts.h"
#include "wallet/core/OperationResult.h"
#include "wallet/core/SecureContainers.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class ImportDialog;
}

// Asks for a secret-key text to import.
class ImportDialog : public QDialog {
    Q_OBJECT

public:
    explicit ImportDialog(QWidget* parent = nullptr);
    ~ImportDialog() override;

    SecureString keyText() const;

    // The hint that Cancel makes a new key holds only on a first run.
    void hideNewKeyHint();

    // Runs the dialog, this same one again after each text that was no secret-key token (it
    // still shows what was typed), handing every accepted text to attempt: attempt's first other
    // answer, or nothing once the user cancels.
    std::optional<OperationResult> runUntilKeyTaken(KeyStorePrompts::KeyAttempt const& attempt);

private:
    std::unique_ptr<Ui::ImportDialog> ui;
};
