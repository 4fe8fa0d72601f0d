// WalletMain's Send tab: a payment read from the form and checked, built and signed by the key
// store, confirmed or previewed, and submitted.

#include "wallet/WalletMain.h"

#include "wallet/MessageBoxes.h"
#include "wallet/TransactionPreview.h"
#include "wallet/core/PaymentConfirmation.h"
#include "wallet/core/PaymentForm.h"

#include "ui_WalletMain.h"

#include <QLocale>
#include <QMessageBox>

#include <memory>

namespace {
using Severity = OperationResult::Severity;
}

void WalletMain::on_clearButton_clicked()
{
    clearPaymentForm();
}

void WalletMain::on_previewButton_clicked()
{
    sendOrPreview(false);
}

void WalletMain::on_sendButton_clicked()
{
    sendOrPreview(true);
}

// Each step can stop the payment: a form refused by readPaymentForm, which already showed why; a
// build or signature that failed; or the user declining. Only a payment the user agreed to is
// submitted.
void WalletMain::sendOrPreview(bool confirm)
{
    try {
        std::optional<TypedPayment> const payment = readPaymentForm();
        if (!payment)
            return;
        QString json;
        QString hex;
        // A password result returns quietly, while other failures are shown.
        if (OperationResult const built = buildAndSignPayment(payment->order, json, hex); built != OperationResult::none) {
            if (built != OperationResult::password)
                showResult(built);
            return;
        }
        // Send asks about the order and the amount text as typed, while Preview shows the signed
        // JSON and hex that would actually go out.
        if (confirm ? confirmPayment(*payment) : previewPayment(json, hex))
            submitPayment(hex);
    } catch (std::exception const& failure) {
        // A std::exception is shown with its what() text as a critical box.
        showMessageBox(QStringLiteral("Payment"), QString::fromUtf8(failure.what()), Severity::critical);
    } catch (...) {
        // Qt cannot carry an exception through its event loop: the program would end.
        showMessageBox(QStringLiteral("Payment"), QStringLiteral("Unknown exception"), Severity::critical);
    }
}

std::optional<WalletMain::TypedPayment> WalletMain::readPaymentForm()
{
    PaymentForm const form{ui->receiverAddressEdit->text(), ui->invoiceIdEdit->text(), ui->amountToSend->text(),
                           ui->destinationTag->text(), ui->sendTransactionFeeValue->text()};
    AccountBook::Account const& sender = book.at(store.mainAccount());
    // The order starts empty and is filled only by readPaymentOrder; the amount's text is kept
    // exactly as typed for the confirmation.
    TypedPayment payment{{}, form.amount};
    OperationResult const read =
        readPaymentOrder(form, {sender.address, sender.balance, reserveBase, feeRef}, QLocale(), payment.order);
    if (read != OperationResult::none) {
        showResult(read);
        return std::nullopt;
    }
    return payment;
}

OperationResult WalletMain::buildAndSignPayment(PaymentOrder const& order, QString& json, QString& hex)
{
    // The signature uses the main account's sequence as the book last learned it, narrowed to 32
    // bits.
    return store.signPayment(order, static_cast<std::uint32_t>(book.at(store.mainAccount()).sequence), json, hex);
}

bool WalletMain::confirmPayment(TypedPayment const& payment)
{
    // The box has no parent and plain-text format, so server-derived text in the confirmation is
    // never read as markup.
    auto question = std::make_unique<QMessageBox>(
        QMessageBox::Information, QStringLiteral("Confirmation"),
        paymentConfirmationText(payment.order, payment.amountText),
        QMessageBox::Yes | QMessageBox::No, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    question->setTextFormat(Qt::PlainText);
    return question->exec() == QMessageBox::Yes;
}

bool WalletMain::previewPayment(QString const& json, QString const& hex)
{
    auto preview = std::make_unique<TransactionPreview>(nullptr, json, hex);
    return preview->exec() == QDialog::Accepted;
}

void WalletMain::submitPayment(QString const& hex)
{
    // The connection can drop while a dialog is open: a payment that did not go out says so.
    if (!submitTransaction(hex)) {
        showMessageBox(QStringLiteral("Transaction error"),
                       QStringLiteral("Not connected to the KOX network; the transaction was not sent."), Severity::warning);
        return;
    }
    // Both send controls are disabled only after the blob went out; a failed send leaves them and
    // the form as they were.
    ui->sendButton->setEnabled(false);
    ui->previewButton->setEnabled(false);
    clearPaymentForm();
}

// The fee field is not cleared, so the fee carries over to the next payment.
void WalletMain::clearPaymentForm()
{
    ui->receiverAddressEdit->clear();
    ui->amountToSend->clear();
    ui->destinationTag->clear();
    ui->invoiceIdEdit->clear();
}
