/*
 * Builds the agreement question from an order that readPaymentOrder already accepted. The fee, tag
 * and invoice lines are rendered from the order's own values.
 */
#include "wallet/core/PaymentConfirmation.h"

#include "wallet/core/DisplayText.h"

QString paymentConfirmationText(PaymentOrder const& order, QString const& amountAsTyped)
{
    // The amount is shown exactly as the user typed it, while the fee is formatted from drops.
    QString text = QStringLiteral("I'm about to send ") + amountAsTyped + QStringLiteral(" KOX to ") + order.receiver
                   + QStringLiteral(". Do you agree?\n\nFee: ") + amountText(order.fee, false, QStringLiteral("KOX"));
    // A typed fee gets no mark. Only a fee left empty says where it came from.
    if (order.feeSource == FeeSource::network)
        text += QStringLiteral(" (the network's fee)");
    else if (order.feeSource == FeeSource::walletStart)
        text += QStringLiteral(" (the wallet's starting fee: the network has not given its fee yet)");
    if (std::optional<std::uint32_t> const tag = signedDestinationTag(order))
        text += QStringLiteral("\nDestination tag: ") + QString::number(*tag);
    // The hex is of all 32 decoded bytes, so an ID that decoded only in part shows its zero tail.
    if (std::optional<ondine::Bits256> const invoice = signedInvoiceId(order))
        text += QStringLiteral("\nInvoice ID: ") + QString::fromStdString(ondine::toHex(*invoice));
    return text;
}
