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

    // Says why the pass phrase just entered cannot be taken, in place of the request, and wipes
    // it from the field, so that the dialog, run again, asks for another.
    void refuse(QString const& reason);

private:
    std::unique_ptr<Ui::EnterPassword> ui;
};
