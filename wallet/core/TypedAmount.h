#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>

// The most drops there can be: 100,000,000,000 KOX.
inline constexpr qint64 maxDrops = 100000000000LL * 1000000LL;

// A KOX amount as the user typed it into the send form. Only the ASCII digits 0 to 9 with at
// most one decimal separator, the locale's, make an amount: the confirmation shows the text as
// typed, so any other character (a sign, a blank, digits of another script, a group separator,
// the other decimal mark, an exponent) would let the wallet sign a number the user never saw.
// Such a text is refused, never guessed at.
struct TypedAmount {
    enum class Reading {
        empty,           // nothing typed
        drops,           // exactly `drops`; ".5" and "5." read too
        notANumber,      // any other character, a second separator, or the separator alone
        tooManyDecimals, // more than the six decimals of a drop
        beyondRange,     // more than maxDrops
    };
    Reading reading = Reading::empty;
    qint64 drops = 0;
};

TypedAmount readTypedAmount(QString const& text, QChar decimalSeparator);

// The two fields of the send form that take an amount.
enum class AmountField { amount, fee };

// The warning for a text that reads as notANumber or tooManyDecimals, naming the field as the
// form labels it and the separator to use.
QString typedAmountRefusal(AmountField field, QString const& text, TypedAmount::Reading reading, QChar decimalSeparator);
