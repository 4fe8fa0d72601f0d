// WalletMain's Send tab: a payment read from the form and checked, built and signed by the key
// store, confirmed or previewed, and submitted.

#include "wallet/WalletMain.h"

#include "wallet/MessageBoxes.h"
#include "wallet/TransactionPreview.h"
#include "wallet/TypedAmount.h"

#include "ui_WalletMain.h"

#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>

#include <memory>

namespace {

using Severity = OperationResult::Severity;

QString const fundsWarning = QStringLiteral(
    "Transaction amount is greater than amount of available funds. This could happen if your available balance doesn't "
    "comply with either fee or reserve requirements.");

// A fee the network asks for beyond this is not paid without the user typing it.
constexpr qint64 highestUntypedFee = 1000000;

// A typed amount that reads as no number at all is refused with a word about the field; one
// beyond the native range is left to the funds check, which it cannot pass.
bool refusedAsTyped(AmountField field, QString const& text, TypedAmount const& typed, QChar decimalSeparator)
{
    if (typed.reading != TypedAmount::Reading::notANumber && typed.reading != TypedAmount::Reading::tooManyDecimals)
        return false;
    showMessageBox(QStringLiteral("Payment"), typedAmountRefusal(field, text, typed.reading, decimalSeparator),
                   Severity::warning);
    return true;
}

// The drops of a typed amount, nothing when it is beyond the native range; an empty field is 0.
std::optional<qint64> dropsOf(TypedAmount const& typed)
{
    if (typed.reading == TypedAmount::Reading::beyondRange)
        return std::nullopt;
    return typed.drops;
}

bool isInvoiceId(QString const& text)
{
    return QRegularExpression(QStringLiteral("^[a-f0-9]{64}$"), QRegularExpression::CaseInsensitiveOption)
        .match(text)
        .hasMatch();
}

} // namespace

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

void WalletMain::sendOrPreview(bool confirm)
{
    try {
        std::optional<TypedPayment> const payment = readPaymentForm();
        if (!payment)
            return;
        QString json;
        QString hex;
        if (OperationResult const built = buildAndSignPayment(payment->order, json, hex); built != OperationResult::none) {
            if (built != OperationResult::password)
                showResult(built);
            return;
        }
        if (confirm ? confirmPayment(*payment) : previewPayment(json, hex))
            submitPayment(hex);
    } catch (std::exception const& failure) {
        showMessageBox(QStringLiteral("Payment"), QString::fromUtf8(failure.what()), Severity::critical);
    }
}

std::optional<WalletMain::TypedPayment> WalletMain::readPaymentForm()
{
    TypedPayment payment;
    PaymentOrder& order = payment.order;
    order.receiver = ui->receiverAddressEdit->text();
    if (order.receiver == mainAddress()) {
        showMessageBox(QStringLiteral("Error"), QStringLiteral("Sending to self basically has no sense and is not supported."),
                       Severity::critical);
        return std::nullopt;
    }
    order.invoiceId = ui->invoiceIdEdit->text();
    QChar const decimalSeparator = QLocale().decimalPoint();
    payment.amountText = ui->amountToSend->text();
    TypedAmount const typedAmount = readTypedAmount(payment.amountText, decimalSeparator);
    order.destinationTag = QLocale().toInt(ui->destinationTag->text());
    QString const feeText = ui->sendTransactionFeeValue->text();
    TypedAmount const typedFee = readTypedAmount(feeText, decimalSeparator);
    // Nothing is built from a text that does not read as exactly the number it shows.
    if (refusedAsTyped(AmountField::amount, payment.amountText, typedAmount, decimalSeparator)
        || refusedAsTyped(AmountField::fee, feeText, typedFee, decimalSeparator))
        return std::nullopt;
    std::optional<qint64> const amount = dropsOf(typedAmount);
    std::optional<qint64> fee = dropsOf(typedFee);
    bool const feeOfTheNetwork = fee && *fee == 0;
    if (feeOfTheNetwork)
        fee = feeRef;

    if (!order.invoiceId.isEmpty() && !isInvoiceId(order.invoiceId)) {
        showMessageBox(QStringLiteral("Warning"),
                       QStringLiteral("Invoice ID must be either empty or provide 256-bit hex encoded value."),
                       Severity::warning);
        return std::nullopt;
    }
    if (feeOfTheNetwork && feeRef > highestUntypedFee) {
        showMessageBox(QStringLiteral("Payment"),
                       QStringLiteral("The network's reference fee is unusually high: type the fee you agree to pay."),
                       Severity::warning);
        return std::nullopt;
    }
    // Wide arithmetic: the balance and reserve come from the server.
    if (!amount || !fee
        || static_cast<__int128>(book.at(store.mainAccount()).balance) - reserveBase - *fee < static_cast<__int128>(*amount)) {
        showMessageBox(QStringLiteral("Warning"), fundsWarning, Severity::warning);
        return std::nullopt;
    }
    order.amount = *amount;
    order.fee = *fee;
    return payment;
}

OperationResult WalletMain::buildAndSignPayment(PaymentOrder const& order, QString& json, QString& hex)
{
    return store.signPayment(order, static_cast<std::uint32_t>(book.at(store.mainAccount()).sequence), json, hex);
}

bool WalletMain::confirmPayment(TypedPayment const& payment)
{
    auto question = std::make_unique<QMessageBox>(
        QMessageBox::Information, QStringLiteral("Confirmation"),
        QStringLiteral("I'm about to send ") + payment.amountText + QStringLiteral(" KOX to ") + payment.order.receiver
            + QStringLiteral(". Do you agree?"),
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
    ui->sendButton->setEnabled(false);
    ui->previewButton->setEnabled(false);
    clearPaymentForm();
}

void WalletMain::clearPaymentForm()
{
    ui->receiverAddressEdit->clear();
    ui->amountToSend->clear();
    ui->destinationTag->clear();
    ui->invoiceIdEdit->clear();
}
