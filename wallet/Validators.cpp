#include "wallet/Validators.h"

QValidator::State DoubleValidator::validate(QString& input, int& pos) const
{
    State const state = QDoubleValidator::validate(input, pos);
    if (state == Intermediate && input.toDouble() > top())
        return Invalid;
    return state;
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
