/*
 * Builds the one table that maps each transaction type number to its name and the fields it may
 * carry, each field marked required, optional or default. The table is a function-local static
 * made on the first call to singleton(). Its private constructor registers one format through
 * addFormat for each of the twenty-one TxType enumerators, and completeTemplate supplies the
 * fields common to every transaction. requireTxFormat is the lookup for callers that hold a raw
 * int and want an exception instead of a null entry.
 */
#include "protocol/TxFormats.h"

#include <string>

namespace ondine {

namespace {

// One-letter aliases keep each field list short: R must be present, O may be absent, and D marks a
// field with a default, which only Payment's Paths uses.
constexpr FieldPresence R = FieldPresence::Required;
constexpr FieldPresence O = FieldPresence::Optional;
constexpr FieldPresence D = FieldPresence::Default;

} // namespace

TxFormats const& TxFormats::singleton()
{
    // C++ builds a function-local static once, on first use, with thread-safe initialisation; the
    // constructor is private, so this is the only instance.
    static TxFormats const instance;
    return instance;
}

// Adds the same fourteen fields to whatever template it is given: TransactionType, Account,
// Sequence, Fee and SigningPubKey are required, and the other nine are optional.
void TxFormats::completeTemplate(FieldTemplate& fields)
{
    fields.add(fdTransactionType, R);
    fields.add(fdFlags, O);
    fields.add(fdSourceTag, O);
    fields.add(fdAccount, R);
    fields.add(fdSequence, R);
    fields.add(fdPreviousTxnID, O);
    fields.add(fdLastLedgerSequence, O);
    fields.add(fdAccountTxnID, O);
    fields.add(fdFee, R);
    fields.add(fdOperationLimit, O);
    fields.add(fdMemos, O);
    fields.add(fdSigningPubKey, R);
    fields.add(fdTxnSignature, O);
    fields.add(fdSigners, O);
}

TxFormats::TxFormats()
{
    addFormat("AccountSet", TxType::AccountSet,
              {{&fdEmailHash, O},
               {&fdWalletLocator, O},
               {&fdWalletSize, O},
               {&fdMessageKey, O},
               {&fdDomain, O},
               {&fdTransferRate, O},
               {&fdSetFlag, O},
               {&fdClearFlag, O},
               {&fdTickSize, O}});
    addFormat("TrustSet", TxType::TrustSet, {{&fdLimitAmount, O}, {&fdQualityIn, O}, {&fdQualityOut, O}});
    addFormat("OfferCreate", TxType::OfferCreate,
              {{&fdTakerPays, R}, {&fdTakerGets, R}, {&fdExpiration, O}, {&fdOfferSequence, O}});
    // Presence is set per format: OfferSequence is optional in OfferCreate but required here, in
    // EscrowFinish and in EscrowCancel.
    addFormat("OfferCancel", TxType::OfferCancel, {{&fdOfferSequence, R}});
    addFormat("SetRegularKey", TxType::SetRegularKey, {{&fdRegularKey, O}});
    addFormat("Payment", TxType::Payment,
              {{&fdDestination, R},
               {&fdAmount, R},
               {&fdSendMax, O},
               {&fdPaths, D},
               {&fdInvoiceID, O},
               {&fdDestinationTag, O},
               {&fdDeliverMin, O}});
    addFormat("EscrowCreate", TxType::EscrowCreate,
              {{&fdDestination, R},
               {&fdAmount, R},
               {&fdCondition, O},
               {&fdCancelAfter, O},
               {&fdFinishAfter, O},
               {&fdDestinationTag, O}});
    addFormat("EscrowFinish", TxType::EscrowFinish,
              {{&fdOwner, R}, {&fdOfferSequence, R}, {&fdFulfillment, O}, {&fdCondition, O}});
    addFormat("EscrowCancel", TxType::EscrowCancel, {{&fdOwner, R}, {&fdOfferSequence, R}});
    // EnableAmendment and SetFee are the pseudo-transaction types of TxType, and they are
    // registered like any other format.
    addFormat("EnableAmendment", TxType::EnableAmendment, {{&fdLedgerSequence, R}, {&fdAmendment, R}});
    addFormat("SetFee", TxType::SetFee,
              {{&fdLedgerSequence, O},
               {&fdBaseFee, R},
               {&fdReferenceFeeUnits, R},
               {&fdReserveBase, R},
               {&fdReserveIncrement, R}});
    addFormat("TicketCreate", TxType::TicketCreate, {{&fdTarget, O}, {&fdExpiration, O}});
    addFormat("TicketCancel", TxType::TicketCancel, {{&fdTicketID, R}});
    addFormat("SignerListSet", TxType::SignerListSet, {{&fdSignerQuorum, R}, {&fdSignerEntries, O}});
    addFormat("PaymentChannelCreate", TxType::PaymentChannelCreate,
              {{&fdDestination, R},
               {&fdAmount, R},
               {&fdSettleDelay, R},
               {&fdPublicKey, R},
               {&fdCancelAfter, O},
               {&fdDestinationTag, O}});
    addFormat("PaymentChannelFund", TxType::PaymentChannelFund,
              {{&fdChannel, R}, {&fdAmount, R}, {&fdExpiration, O}});
    addFormat("PaymentChannelClaim", TxType::PaymentChannelClaim,
              {{&fdChannel, R}, {&fdAmount, O}, {&fdBalance, O}, {&fdSignature, O}, {&fdPublicKey, O}});
    addFormat("CheckCreate", TxType::CheckCreate,
              {{&fdDestination, R},
               {&fdSendMax, R},
               {&fdExpiration, O},
               {&fdDestinationTag, O},
               {&fdInvoiceID, O}});
    addFormat("CheckCash", TxType::CheckCash, {{&fdCheckID, R}, {&fdAmount, O}, {&fdDeliverMin, O}});
    addFormat("CheckCancel", TxType::CheckCancel, {{&fdCheckID, R}});
    addFormat("DepositPreauth", TxType::DepositPreauth, {{&fdAuthorize, O}, {&fdUnauthorize, O}});
}

TxFormats::Entry const& requireTxFormat(int type)
{
    // Any int converts to TxType, including numbers with no enumerator such as 6 or 9; findByType
    // decides, and null means no format is held for that number.
    TxFormats::Entry const* const format = TxFormats::singleton().findByType(static_cast<TxType>(type));
    // The number is appended to the message, for example "Invalid transaction type 6".
    if (format == nullptr)
        throwWithLog<std::runtime_error>("Invalid transaction type " + std::to_string(type));
    return *format;
}

} // namespace ondine
