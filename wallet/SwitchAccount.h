#pragma once

#include <QDialog>
#include <QJsonArray>

#include <memory>

namespace Ui {
class SwitchAccount;
}

// Lets the user choose the main account among the store's addresses.
class SwitchAccount : public QDialog {
    Q_OBJECT

public:
    SwitchAccount(QWidget* parent, QJsonArray const& addresses, int currentRow);
    ~SwitchAccount() override;

    // The row of the list's current item; -1 when no item is current and selected.
    int selectedRow() const;

private:
    std::unique_ptr<Ui::SwitchAccount> ui;
};
