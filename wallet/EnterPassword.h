#pragma once

#include "wallet/core/SecureContainers.h"

#include <QDialog>

#include <memory>

namespace Ui {
class EnterPassword;
}

// Asks for the pass phrase, or for it once more to confirm it.
class EnterPassword : public QDialog {
    Q_OBJECT

public:
    EnterPassword(QWidget* parent, bool confirm);
    ~EnterPassword() override;

    SecureString passPhrase() const;

private:
    std::unique_ptr<Ui::EnterPassword> ui;
};
