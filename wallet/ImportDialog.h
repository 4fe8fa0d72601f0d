#pragma once

#include "wallet/SecureContainers.h"

#include <QDialog>

#include <memory>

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

private:
    std::unique_ptr<Ui::ImportDialog> ui;
};
