#include "wallet/DisplayText.h"

#include <QDateTime>

namespace {
// Seconds from the Unix epoch to the ledger's epoch, 2000-01-01 00:00:00 UTC.
constexpr quint32 ledgerEpochOffset = 946684800u;
constexpr quint64 dropsPerUnit = 1000000u;
}

QString dropsText(qint64 drops)
{
    // The magnitude is taken unsigned, so the most negative count has one too.
    quint64 const magnitude = drops < 0 ? 0u - static_cast<quint64>(drops) : static_cast<quint64>(drops);
    return QStringLiteral("%1%2.%3")
        .arg(drops < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / dropsPerUnit)
        .arg(magnitude % dropsPerUnit, 6, 10, QLatin1Char('0'));
}

QString amountText(qint64 drops, bool negative, QString const& currency)
{
    return QStringLiteral("%1%2 %3").arg(negative ? QStringLiteral("-") : QString(), dropsText(drops), currency);
}

QString ledgerTimeText(int ledgerSeconds)
{
    // Unsigned 32-bit arithmetic, as the time stamp is a 32-bit count that may wrap.
    quint32 const unixSeconds = static_cast<quint32>(ledgerSeconds) + ledgerEpochOffset;
    return QDateTime::fromSecsSinceEpoch(unixSeconds).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}
