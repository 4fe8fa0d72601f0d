#pragma once

#include <QString>

// "-1.500000 KOX": the sign, the drops in whole units with six decimals, a blank, the currency.
QString amountText(qint64 drops, bool negative, QString const& currency);

// Local time of a ledger time stamp (seconds since 2000-01-01 00:00:00 UTC),
// written "dd/MM/yyyy hh:mm:ss".
QString ledgerTimeText(int ledgerSeconds);
