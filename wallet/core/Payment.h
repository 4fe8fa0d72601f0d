#pragma once

#include "foundation/FixedBits.h"
#include "wallet/core/AccountRecord.h"
#include "wallet/core/OperationResult.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// Whose fee a payment pays: the one typed into the fee field; the network's reference fee, for a
// field left empty or 0; or, for such a field before the network has given a usable fee, the
// wallet's own starting fee (PaymentForm.h).
enum class FeeSource { typed, network, walletStart };

// A Payment as the send form asks for it.
struct PaymentOrder {
    QString receiver;
    qint64 amount = 0;  // drops
    qint64 fee = 0;     // drops
    qint64 destinationTag = 0;
    QString invoiceId;  // empty, or 64 hex digits
    FeeSource feeSource = FeeSource::typed;
};

// The DestinationTag and InvoiceID the signed Payment carries, nothing for a field it leaves
// out. What the user is asked to agree to is read from these, so it is what is signed.
std::optional<std::uint32_t> signedDestinationTag(PaymentOrder const& order);
std::optional<ondine::Bits256> signedInvoiceId(PaymentOrder const& order);

// Builds the native Payment from the sender's record and sequence number, asks unlock to make
// the sender's secret key usable, signs, and renders the styled JSON and the upper-case hex of
// the canonical form. Answers OperationResult::none, unlock's own refusal, or the failure to
// show; no exception leaves it. With encryptedStore the record's secret key is wiped on every
// way out.
OperationResult buildSignedPayment(PaymentOrder const& order, AccountRecord& sender, std::uint32_t sequence,
                                    bool encryptedStore, std::function<OperationResult()> const& unlock, QString& json,
                                    QString& hex);
