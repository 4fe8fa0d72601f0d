#pragma once

#include "Ledger.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace ledger {

// The largest history entry a starting ledger may hold, as compact JSON: far larger than any
// payment, and small enough that a page of account_tx (accountTxPageBytes) holds it.
constexpr int largestStartingEntry = 1 << 20;

// The ledger the server starts from, as its file describes it:
// {"fee_base": 10, "fee_ref": 10, "reserve_base": 20000000, "reserve_inc": 5000000,
//  "ledger_index": 1000, "accounts": [{"account": "r...", "balance": "1000000000", "sequence": 1,
//  "history": [{"meta": {...}, "tx": {...}, "validated": true}, ...]}]}
// Every member is optional; history entries are oldest first. Null and the reason when the text
// is no such document.
std::unique_ptr<Ledger> readStartingLedger(QByteArray const& text, QString& failure);

// "ADDRESS=DROPS" or "ADDRESS" (funded with 0 drops): adds the account with sequence 1.
bool addAccountArgument(Ledger& ledger, QString const& argument, QString& failure);

} // namespace ledger
