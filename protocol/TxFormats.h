#pragma once

#include "protocol/KnownFormats.h"

#include <cstdint>

namespace ondine {

// Transaction types; each travels as the 16-bit field TransactionType.
enum class TxType : std::int32_t {
    Payment = 0,
    EscrowCreate = 1,
    EscrowFinish = 2,
    AccountSet = 3,
    EscrowCancel = 4,
    SetRegularKey = 5,
    OfferCreate = 7,
    OfferCancel = 8,
    TicketCreate = 10,
    TicketCancel = 11,
    SignerListSet = 12,
    PaymentChannelCreate = 13,
    PaymentChannelFund = 14,
    PaymentChannelClaim = 15,
    CheckCreate = 16,
    CheckCash = 17,
    CheckCancel = 18,
    DepositPreauth = 19,
    TrustSet = 20,
    // Pseudo-transactions: made by the network itself, never submitted.
    EnableAmendment = 100,
    SetFee = 101,
};

class TxFormats : public KnownFormats<TxType> {
public:
    static TxFormats const& singleton();

private:
    TxFormats();
    void completeTemplate(FieldTemplate& fields) override;
};

// The format of a transaction type number; std::runtime_error "Invalid transaction type "
// and the number for a type without one.
TxFormats::Entry const& requireTxFormat(int type);

} // namespace ondine
