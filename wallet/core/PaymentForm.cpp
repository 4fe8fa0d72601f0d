#include "wallet/core/PaymentForm.h"

#include "wallet/core/TypedAmount.h"

#include <QRegularExpression>

#include <optional>

namespace {

using Severity = OperationResult::Severity;

// A fee the network asks for beyond this is not paid without the user typing it.
constexpr qint64 highestUntypedFee = 1000000;

OperationResult refusal(char const* title, QString const& text, Severity severity)
{
    return {text, QString::fromLatin1(title), severity};
}

// A typed amount that reads as no number at all is refused with a word about the field; one
// beyond the native range is left to the funds check, which it cannot pass.
std::optional<OperationResult> refusedAsTyped(AmountField field, QString const& text, TypedAmount const& typed,
                                              QChar decimalSeparator)
{
    if (typed.reading != TypedAmount::Reading::notANumber && typed.reading != TypedAmount::Reading::tooManyDecimals)
        return std::nullopt;
    return refusal("Payment", typedAmountRefusal(field, text, typed.reading, decimalSeparator), Severity::warning);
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

OperationResult readPaymentOrder(PaymentForm const& form, PaymentStanding const& standing, QLocale const& locale,
                                 PaymentOrder& order)
{
    if (form.receiver == standing.sender)
        return refusal("Error", QStringLiteral("Sending to self basically has no sense and is not supported."),
                       Severity::critical);
    QChar const decimalSeparator = locale.decimalPoint();
    TypedAmount const typedAmount = readTypedAmount(form.amount, decimalSeparator);
    TypedAmount const typedFee = readTypedAmount(form.fee, decimalSeparator);
    // Nothing is built from a text that does not read as exactly the number it shows.
    if (auto refused = refusedAsTyped(AmountField::amount, form.amount, typedAmount, decimalSeparator))
        return *refused;
    if (auto refused = refusedAsTyped(AmountField::fee, form.fee, typedFee, decimalSeparator))
        return *refused;
    // A tag is what the receiver credits the payment by: one typed that does not read is refused,
    // not signed as no tag.
    bool tagRead = true;
    qint64 const destinationTag = form.destinationTag.isEmpty() ? 0 : locale.toInt(form.destinationTag, &tagRead);
    if (!tagRead)
        return refusal("Payment",
                       QStringLiteral("Destination tag: \"%1\" is not a tag. Type a whole number from 0 to 2147483647, "
                                      "or leave the field empty.")
                           .arg(form.destinationTag),
                       Severity::warning);
    std::optional<qint64> const amount = dropsOf(typedAmount);
    std::optional<qint64> fee = dropsOf(typedFee);
    bool const feeLeftEmpty = fee && *fee == 0;
    if (feeLeftEmpty)
        fee = standing.feeRef.drops();

    if (!form.invoiceId.isEmpty() && !isInvoiceId(form.invoiceId))
        return refusal("Warning", QStringLiteral("Invoice ID must be either empty or provide 256-bit hex encoded value."),
                       Severity::warning);
    if (feeLeftEmpty && standing.feeRef.drops() > highestUntypedFee)
        return refusal("Payment",
                       QStringLiteral("The network's reference fee is unusually high: type the fee you agree to pay."),
                       Severity::warning);
    // Wide arithmetic: the balance and reserve come from the server.
    if (!amount || !fee
        || static_cast<__int128>(standing.balance) - standing.reserveBase - *fee < static_cast<__int128>(*amount))
        return refusal("Warning",
                       QStringLiteral("Transaction amount is greater than amount of available funds. This could happen "
                                      "if your available balance doesn't comply with either fee or reserve requirements."),
                       Severity::warning);
    order.receiver = form.receiver;
    order.invoiceId = form.invoiceId;
    order.destinationTag = destinationTag;
    order.amount = *amount;
    order.fee = *fee;
    order.feeSource = !feeLeftEmpty                  ? FeeSource::typed
                      : standing.feeRef.ofTheNetwork ? FeeSource::network
                                                     : FeeSource::walletStart;
    return OperationResult::none;
}
