/*
 * Turns the text typed into an amount field into a count of drops, a millionth of a KOX, or a
 * reason to refuse it, and builds the warning shown for a refusal. readTypedAmount splits the text
 * at the first decimal separator and checks that both parts are ASCII digits. It then caps the
 * fraction at six digits and the whole part at twelve, and adds the scaled parts.
 * typedAmountRefusal takes that reading and words the warning for the field.
 */
#include "wallet/core/TypedAmount.h"

#include <QStringView>

#include <algorithm>

namespace {

constexpr int decimalsOfADrop = 6;
constexpr qint64 dropsPerUnit = 1000000;
// The whole units of the range, 100,000,000,000, have twelve digits. A text with more cannot fit,
// and is refused before it is multiplied: thirteen digits times a million can overflow 64 bits.
constexpr int maxWholeDigits = 12;
static_assert(maxDrops / dropsPerUnit == 100000000000LL && maxDrops % dropsPerUnit == 0);

bool asciiDigits(QStringView part)
{
    return std::all_of(part.begin(), part.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Callers pass only checked ASCII digits, twelve at most, so the value stays far inside qint64.
qint64 valueOf(QStringView digits)
{
    qint64 value = 0;
    for (QChar const c : digits)
        value = value * 10 + (c.unicode() - '0');
    return value;
}

} // namespace

TypedAmount readTypedAmount(QString const& text, QChar decimalSeparator)
{
    using Reading = TypedAmount::Reading;
    // The default members give Reading::empty with zero drops.
    if (text.isEmpty())
        return {};
    QStringView const all(text);
    int const separator = text.indexOf(decimalSeparator);
    QStringView whole = separator < 0 ? all : all.left(separator);
    QStringView const fraction = separator < 0 ? QStringView() : all.mid(separator + 1);
    // A second separator lands in the fraction, where it is no digit.
    if (!asciiDigits(whole) || !asciiDigits(fraction) || (whole.isEmpty() && fraction.isEmpty()))
        return {Reading::notANumber, 0};
    if (fraction.size() > decimalsOfADrop)
        return {Reading::tooManyDecimals, 0};
    // Leading zeros are dropped, keeping one, so "0000000000001" counts as one digit against
    // maxWholeDigits.
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole = whole.mid(1);
    if (whole.size() > maxWholeDigits)
        return {Reading::beyondRange, 0};
    qint64 micros = valueOf(fraction);
    // Pads the fraction to six places: ".5" reads 5, then five multiplications by ten give 500000
    // drops.
    for (qsizetype i = fraction.size(); i < decimalsOfADrop; ++i)
        micros *= 10;
    qint64 const drops = valueOf(whole) * dropsPerUnit + micros;
    // "100000000000.000001" passes the digit check yet reads one drop past maxDrops.
    if (drops > maxDrops)
        return {Reading::beyondRange, 0};
    return {Reading::drops, drops};
}

QString typedAmountRefusal(AmountField field, QString const& text, TypedAmount::Reading reading, QChar decimalSeparator)
{
    QString const name = field == AmountField::amount ? QStringLiteral("Amount to send") : QStringLiteral("Transaction fee");
    QString const separator(decimalSeparator);
    // Every reading except tooManyDecimals gets the not-an-amount wording.
    if (reading == TypedAmount::Reading::tooManyDecimals)
        return QStringLiteral("%1: \"%2\" has more than 6 decimals; the smallest amount is %3 KOX.")
            .arg(name, text, QLatin1Char('0') + separator + QStringLiteral("000001"));
    QString refusal = QStringLiteral("%1: \"%2\" is not an amount. Type the digits 0 to 9 with at most one \"%3\" as the "
                                     "decimal separator, and nothing else: no sign, space or group separator.")
                          .arg(name, text, separator);
    if (field == AmountField::fee)
        refusal += QStringLiteral(" Leave the fee empty to pay the network's fee.");
    return refusal;
}
