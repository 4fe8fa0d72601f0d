#include "wallet/Validators.h"

#include "wallet/core/TypedAmount.h"

QValidator::State DoubleValidator::validate(QString& input, int&) const
{
    TypedAmount const typed = readTypedAmount(input, locale().decimalPoint());
    switch (typed.reading) {
    case TypedAmount::Reading::drops: {
        int const separator = input.indexOf(locale().decimalPoint());
        bool const tooPrecise = separator >= 0 && input.size() - separator - 1 > decimals();
        return tooPrecise || static_cast<double>(typed.drops) / 1e6 > top() ? Invalid : Acceptable;
    }
    case TypedAmount::Reading::tooManyDecimals:
    case TypedAmount::Reading::beyondRange:
        return Invalid;
    case TypedAmount::Reading::empty:
    case TypedAmount::Reading::notANumber:
        break;
    }
    return Intermediate;
}

void DoubleValidator::fixup(QString&) const
{
}

QValidator::State IntValidator::validate(QString& input, int& pos) const
{
    State const state = QIntValidator::validate(input, pos);
    // Read wider than the top: a 32-bit read of a value just above it fails to 0, which would
    // let the value stand as unfinished input and be lost as "no tag" later.
    if (state == Intermediate && input.toLongLong(nullptr, 10) > top())
        return Invalid;
    return state;
}
