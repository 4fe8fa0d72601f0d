#include "wallet/WalletMain.h"

#include "wallet/Validators.h"
#include "wallet/core/HistoryRow.h"

#include "ui_WalletMain.h"

#include <QHeaderView>
#include <QLocale>

void WalletMain::setupView()
{
    // The validators are children of the window and live as long as it does. They take the
    // locale's decimal separator and no group separator; the payment reads the amounts with the
    // same separator.
    QLocale numbers;
    numbers.setNumberOptions(numbers.numberOptions() | QLocale::RejectGroupSeparator);
    auto* amountValidator = new DoubleValidator(0.0, 10757000.0, 6, this);
    amountValidator->setNotation(QDoubleValidator::StandardNotation);
    amountValidator->setLocale(numbers);
    ui->amountToSend->setValidator(amountValidator);
    ui->sendTransactionFeeValue->setValidator(amountValidator);
    auto* tagValidator = new IntValidator(0, 2147483647, this);
    tagValidator->setLocale(numbers);
    ui->destinationTag->setValidator(tagValidator);

    // A transaction's JSON shows when its row is opened, not in the table.
    ui->txView->setColumnHidden(HistoryRow::Json, true);
    for (int column : {HistoryRow::Date, HistoryRow::Type, HistoryRow::Amount})
        ui->txView->setColumnWidth(column, 150);

    // The status bar and the ledger tab show texts of the server's and the socket's: as the
    // characters they are, never as markup that could dress them up as the wallet's own words.
    for (QLabel* label : {&balanceLabel, &ledgerLabel, &networkStatusLabel, ui->latestLedgerNum, ui->latestLedgerHash,
                          ui->closeTime, ui->transactionsCount, ui->baseFeeValue, ui->feeRefValue, ui->baseReserveValue})
        label->setTextFormat(Qt::PlainText);

    ui->statusBar->addWidget(&balanceLabel);
    ui->statusBar->addWidget(&ledgerLabel);
    // The status takes the rest of the bar and wraps within it: beyond the window's edge the end
    // of a long one, the part that says what to do, would be cut off.
    networkStatusLabel.setWordWrap(true);
    ui->statusBar->addWidget(&networkStatusLabel, 1);

    ui->txView->verticalHeader()->hide();
    ui->txView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->txView->horizontalHeader()->setSectionResizeMode(HistoryRow::Hash, QHeaderView::Stretch);

    ui->actionEncrypt_wallet->setEnabled(store.mainRecord().encryptedSecretKey.empty());

    ui->amountToSend->setToolTip(QStringLiteral("Use  as decimal point character").insert(4, QLocale().decimalPoint()));

    connect(ui->txView, &QTableWidget::cellDoubleClicked, this, &WalletMain::txItemClicked);
}
