#include "wallet/WalletMain.h"

#include "wallet/Payment.h"
#include "wallet/TransactionPreview.h"
#include "wallet/TypedAmount.h"

#include "ui_WalletMain.h"

#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>

#include <memory>

namespace {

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
    showMessageBox(QStringLiteral("Payment"), typedAmountRefusal(field, text, typed.reading, decimalSeparator), 1);
    return true;
}

// The drops of a typed amount, nothing when it is beyond the native range; an empty field is 0.
std::optional<qint64> dropsOf(TypedAmount const& typed)
{
    if (typed.reading == TypedAmount::Reading::beyondRange)
        return std::nullopt;
    return typed.drops;
}

} // namespace

OperationResult WalletMain::buildAndSignPayment(QString const& receiver, qint64 amount, qint64 fee, qint64 destinationTag,
                                                QString const& invoice, QString& json, QString& hex)
{
    // A key kept wrapped is usable between unlocking and signing only.
    AccountRecord& sender = accounts[mainAccount];
    return buildSignedPayment({receiver, amount, fee, destinationTag, invoice}, sender,
                              static_cast<std::uint32_t>(book.at(mainAccount).sequence), !sender.encryptedSecretKey.empty(),
                              [this] { return unlockMainAccount(); }, json, hex);
}

void WalletMain::on_clearButton_clicked()
{
    ui->receiverAddressEdit->clear();
    ui->amountToSend->clear();
    ui->destinationTag->clear();
    ui->invoiceIdEdit->clear();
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
        QString const receiver = ui->receiverAddressEdit->text();
        if (receiver == mainAddress()) {
            showMessageBox(QStringLiteral("Error"), QStringLiteral("Sending to self basically has no sense and is not supported."), 2);
            return;
        }
        QString const invoice = ui->invoiceIdEdit->text();
        QChar const decimalSeparator = QLocale().decimalPoint();
        QString const amountText = ui->amountToSend->text();
        TypedAmount const typedAmount = readTypedAmount(amountText, decimalSeparator);
        qint64 const destinationTag = QLocale().toInt(ui->destinationTag->text());
        QString const feeText = ui->sendTransactionFeeValue->text();
        TypedAmount const typedFee = readTypedAmount(feeText, decimalSeparator);
        // Nothing is built from a text that does not read as exactly the number it shows.
        if (refusedAsTyped(AmountField::amount, amountText, typedAmount, decimalSeparator)
            || refusedAsTyped(AmountField::fee, feeText, typedFee, decimalSeparator))
            return;
        std::optional<qint64> const amount = dropsOf(typedAmount);
        std::optional<qint64> fee = dropsOf(typedFee);
        bool const feeOfTheNetwork = fee && *fee == 0;
        if (feeOfTheNetwork)
            fee = feeRef;

        if (!invoice.isEmpty()
            && !QRegularExpression(QStringLiteral("^[a-f0-9]{64}$"), QRegularExpression::CaseInsensitiveOption).match(invoice).hasMatch()) {
            showMessageBox(QStringLiteral("Warning"),
                           QStringLiteral("Invoice ID must be either empty or provide 256-bit hex encoded value."), 1);
            return;
        }
        if (feeOfTheNetwork && feeRef > highestUntypedFee) {
            showMessageBox(QStringLiteral("Payment"),
                           QStringLiteral("The network's reference fee is unusually high: type the fee you agree to pay."), 1);
            return;
        }
        // Wide arithmetic: the balance and reserve come from the server.
        if (!amount || !fee
            || static_cast<__int128>(book.at(mainAccount).balance) - reserveBase - *fee < static_cast<__int128>(*amount)) {
            showMessageBox(QStringLiteral("Warning"), fundsWarning, 1);
            return;
        }

        QString json;
        QString hex;
        OperationResult const built = buildAndSignPayment(receiver, *amount, *fee, destinationTag, invoice, json, hex);
        if (built != OperationResult::none) {
            if (built != OperationResult::password)
                built.show();
            return;
        }

        bool agreed = false;
        if (confirm) {
            auto question = std::make_unique<QMessageBox>(
                QMessageBox::Information, QStringLiteral("Confirmation"),
                QStringLiteral("I'm about to send ") + amountText + QStringLiteral(" KOX to ") + receiver
                    + QStringLiteral(". Do you agree?"),
                QMessageBox::Yes | QMessageBox::No, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
            question->setTextFormat(Qt::PlainText);
            agreed = question->exec() == QMessageBox::Yes;
        } else {
            auto preview = std::make_unique<TransactionPreview>(nullptr, json, hex);
            agreed = preview->exec() == QDialog::Accepted;
        }
        if (!agreed)
            return;
        // The connection can drop while a dialog is open: a payment that did not go out says so.
        if (!submitTransaction(hex)) {
            showMessageBox(QStringLiteral("Transaction error"),
                           QStringLiteral("Not connected to the KOX network; the transaction was not sent."), 1);
            return;
        }
        ui->sendButton->setEnabled(false);
        ui->previewButton->setEnabled(false);
        ui->receiverAddressEdit->clear();
        ui->amountToSend->clear();
        ui->destinationTag->clear();
        ui->invoiceIdEdit->clear();
    } catch (std::exception const& failure) {
        showMessageBox(QStringLiteral("Payment"), QString::fromUtf8(failure.what()), 2);
    }
}
