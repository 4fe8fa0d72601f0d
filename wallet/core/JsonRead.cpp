/*
 * Turns JSON values into fixed-width integers: fits is the one range test, shared by the readers
 * through cutTowardZero, which maps every out-of-range, infinite or NaN number to 0, and by the
 * absentOr checks.
 */
#include "wallet/core/JsonRead.h"

#include <QString>

#include <cmath>
#include <limits>

namespace {

template <typename Int>
bool fits(double number)
{
    if (!std::isfinite(number))
        return false;
    double const whole = std::trunc(number);
    // The bounds are powers of two, exact as doubles; the upper one itself is out of range.
    double const lowest = static_cast<double>(std::numeric_limits<Int>::min());
    // Truncating first lets fractions at the edge pass: for int32, 2147483647.9 becomes
    // 2147483647, below 2147483648, so it fits, while 2147483648.0 does not.
    return whole >= lowest && whole < -lowest;
}

template <typename Int>
Int cutTowardZero(double number)
{
    return fits<Int>(number) ? static_cast<Int>(std::trunc(number)) : 0;
}

} // namespace

qint64 int64Of(QJsonValue const& value)
{
    return value.isDouble() ? cutTowardZero<qint64>(value.toDouble()) : 0;
}

std::int32_t int32Of(QJsonValue const& value)
{
    return value.isDouble() ? cutTowardZero<std::int32_t>(value.toDouble()) : 0;
}

qint64 dropsOf(QJsonValue const& value)
{
    if (!value.isString())
        return 0;
    QString const text = value.toString();
    bool whole = false;
    // "12.5" fails here and reads as 12 through the double; "9223372036854775808" fails too,
    // becomes 2^63 as a double, and so reads 0.
    qint64 const exact = text.toLongLong(&whole, 10);
    if (whole)
        return exact;
    return cutTowardZero<qint64>(text.toDouble());
}

bool absentOrInt64(QJsonValue const& value)
{
    return value.isUndefined() || (value.isDouble() && fits<qint64>(value.toDouble()));
}

bool absentOrInt32(QJsonValue const& value)
{
    return value.isUndefined() || (value.isDouble() && fits<std::int32_t>(value.toDouble()));
}

bool absentOrString(QJsonValue const& value)
{
    return value.isUndefined() || value.isString();
}
