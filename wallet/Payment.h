#pragma once

#include "wallet/AccountRecord.h"
#include "wallet/OperationResult.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// The most drops there can be: 100,000,000,000 KOX.
inline constexpr qint64 maxDrops = 100000000000LL * 1000000LL;

// Drops of an amount typed in whole units. Each character that is not an ASCII digit stands
// for the decimal point, so "1.5" and "1,5" both give 1,500,000 drops; the text is read with
// integer arithmetic and digits past the sixth decimal are cut. An empty or unreadable text
// gives 0 ("1,000.5" has two points); one above the native range gives nothing.
std::optional<qint64> dropsFromText(QString const& text);

// A Payment as the send form asks for it.
struct PaymentOrder {
    QString receiver;
    qint64 amount = 0;  // drops
    qint64 fee = 0;     // drops
    qint64 destinationTag = 0;
    QString invoiceId;  // empty, or 64 hex digits
};

// Builds the native Payment from the sender's record and sequence number, asks unlock to make
// the sender's secret key usable, signs, and renders the styled JSON and the upper-case hex of
// the canonical form. Answers OperationResult::none, unlock's own refusal, or the failure to
// show; no exception leaves it. With encryptedStore the record's secret key is wiped on every
// way out.
OperationResult buildSignedPayment(PaymentOrder const& order, AccountRecord& sender, std::uint32_t sequence,
                                    bool encryptedStore, std::function<OperationResult()> const& unlock, QString& json,
                                    QString& hex);
