#include "wallet/DisplayText.h"

#include <QDateTime>

namespace {
// Seconds from the Unix epoch to the ledger's epoch, 2000-01-01 00:00:00 UTC.
constexpr quint32 ledgerEpochOffset = 946684800u;
}

QString amountText(qint64 drops, bool negative, QString const& currency)
{
    return QStringLiteral("%1%2 %3")
        .arg(negative ? QStringLiteral("-") : QString(),
             QString::number(static_cast<double>(drops) / 1e6, 'f', 6), currency);
}

QString ledgerTimeText(int ledgerSeconds)
{
    // Unsigned 32-bit arithmetic, as the time stamp is a 32-bit count that may wrap.
    quint32 const unixSeconds = static_cast<quint32>(ledgerSeconds) + ledgerEpochOffset;
    return QDateTime::fromSecsSinceEpoch(unixSeconds).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}
