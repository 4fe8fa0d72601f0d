/*
 * Shows a payment's JSON in a text browser and swaps it for the hex on each click of the switch
 * button, whose label then names the other format.
 */
#include "wallet/TransactionPreview.h"

#include "ui_TransactionPreview.h"

TransactionPreview::TransactionPreview(QWidget* parent, QString const& json, QString const& hex)
    : QDialog(parent), ui(std::make_unique<Ui::TransactionPreview>()), jsonText(json), hexText(hex)
{
    ui->setupUi(this);
    ui->txBrowser->setOpenLinks(false);
    ui->txBrowser->setOpenExternalLinks(false);
    ui->txBrowser->setPlainText(jsonText);
}

TransactionPreview::~TransactionPreview() = default;

void TransactionPreview::on_switchFormat_clicked()
{
    hexShown = !hexShown;
    ui->txBrowser->setPlainText(hexShown ? hexText : jsonText);
    ui->switchFormat->setText(hexShown ? QStringLiteral("Switch to JSON") : QStringLiteral("Switch to Hex"));
}
