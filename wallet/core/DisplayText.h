#pragma once

#include <QString>

// Drops in whole units with six decimals: "1.500000", "-0.000001". Integer arithmetic, so every
// amount keeps its last digit however large it is.
QString dropsText(qint64 drops);

// Drops as a count of whole units, as QString::number of drops / 1e6 in format 'f' with six
// decimals writes it: "0.000010" for 10 drops.
QString unitsText(qint64 drops);

// "-1.500000 KOX": the sign, the drops in whole units with six decimals, a blank, the currency.
QString amountText(qint64 drops, bool negative, QString const& currency);

// Local time of a ledger time stamp (seconds since 2000-01-01 00:00:00 UTC),
// written "dd/MM/yyyy hh:mm:ss".
QString ledgerTimeText(int ledgerSeconds);
