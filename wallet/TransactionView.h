#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TransactionView;
}

// One history entry: its JSON as the server sent it, or with amounts, date and flags readable.
class TransactionView : public QDialog {
    Q_OBJECT

public:
    // keptWhole false: the JSON is what the history kept of a transaction whose text was too
    // long to keep, and the view says so.
    TransactionView(QWidget* parent, QString const& transactionJson, bool keptWhole = true);
    ~TransactionView() override;

private slots:
    void on_changeViewButton_clicked();

private:
    std::unique_ptr<Ui::TransactionView> ui;
    QString readableText;
    QString rawText;
    bool readableShown = false;
};
