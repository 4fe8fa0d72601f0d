#include "wallet/AboutDialog.h"

#include "wallet/AboutTexts.h"

#include "ui_AboutDialog.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::AboutDialog>())
{
    // The resources sit in a static library: naming them here keeps their registration (made
    // before main) in every program that can show the logo.
    Q_INIT_RESOURCE(wallet);
    ui->setupUi(this);
    ui->descriptionLabel->setText(QString::fromUtf8(about::licenceNotice));
    ui->koxUrl->setText(QString::fromUtf8(about::makerSiteLink));
    ui->qtUrl->setText(QString::fromUtf8(about::toolkitSiteLink));
}

AboutDialog::~AboutDialog() = default;
