#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TransactionPreview;
}

// A signed payment before it is sent, as JSON or as the hex of its canonical form. Accepting it
// is the user's consent to submit.
class TransactionPreview : public QDialog {
    Q_OBJECT

public:
    TransactionPreview(QWidget* parent, QString const& json, QString const& hex);
    ~TransactionPreview() override;

private slots:
    void on_switchFormat_clicked();

private:
    std::unique_ptr<Ui::TransactionPreview> ui;
    QString jsonText;
    QString hexText;
    bool hexShown = false;
};
