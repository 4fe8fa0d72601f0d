/*
 * Registers the format of every ledger entry type: its name, its type code and its field template,
 * each field required or optional. Each addFormat call runs completeTemplate first, so every
 * template begins with an optional LedgerIndex and a required LedgerEntryType and Flags, then the
 * fields listed for that format. The single instance is built on first use and is only read after
 * that.
 */
#include "protocol/LedgerFormats.h"

namespace ondine {

namespace {

// Short aliases that keep the field lists readable: R marks a field that must be present, O one
// that may be absent.
constexpr FieldPresence R = FieldPresence::Required;
constexpr FieldPresence O = FieldPresence::Optional;

} // namespace

// A function-local static, so the constructor runs once, on the first call, and C++ makes that
// first construction thread-safe.
LedgerFormats const& LedgerFormats::singleton()
{
    static LedgerFormats const instance;
    return instance;
}

// Called by addFormat for each new entry before that entry's own fields are added.
void LedgerFormats::completeTemplate(FieldTemplate& fields)
{
    fields.add(fdLedgerIndex, O);
    fields.add(fdLedgerEntryType, R);
    fields.add(fdFlags, R);
}

// The lookups by name and by type overwrite on a repeat, so each name and type here must stay
// unique; a repeated one would win the lookups while the earlier entry still appeared in
// formats().
LedgerFormats::LedgerFormats()
{
    // Six required fields (Account, Sequence, Balance, OwnerCount, PreviousTxnID,
    // PreviousTxnLgrSeq) and nine optional ones.
    addFormat("AccountRoot", LedgerEntryType::AccountRoot,
              {{&fdAccount, R},
               {&fdSequence, R},
               {&fdBalance, R},
               {&fdOwnerCount, R},
               {&fdPreviousTxnID, R},
               {&fdPreviousTxnLgrSeq, R},
               {&fdAccountTxnID, O},
               {&fdRegularKey, O},
               {&fdEmailHash, O},
               {&fdWalletLocator, O},
               {&fdWalletSize, O},
               {&fdMessageKey, O},
               {&fdTransferRate, O},
               {&fdDomain, O},
               {&fdTickSize, O}});
    // Only Indexes and RootIndex are required; the owner and book fields are all optional, so one
    // format serves every kind of directory page.
    addFormat("DirectoryNode", LedgerEntryType::DirectoryNode,
              {{&fdOwner, O},
               {&fdTakerPaysCurrency, O},
               {&fdTakerPaysIssuer, O},
               {&fdTakerGetsCurrency, O},
               {&fdTakerGetsIssuer, O},
               {&fdExchangeRate, O},
               {&fdIndexes, R},
               {&fdRootIndex, R},
               {&fdIndexNext, O},
               {&fdIndexPrevious, O}});
    addFormat("Offer", LedgerEntryType::Offer,
              {{&fdAccount, R},
               {&fdSequence, R},
               {&fdTakerPays, R},
               {&fdTakerGets, R},
               {&fdBookDirectory, R},
               {&fdBookNode, R},
               {&fdOwnerNode, R},
               {&fdPreviousTxnID, R},
               {&fdPreviousTxnLgrSeq, R},
               {&fdExpiration, O}});
    // No Account field is listed for this format; its required fields are the balance, the two
    // limits and the previous-transaction pair.
    addFormat("OndineState", LedgerEntryType::OndineState,
              {{&fdBalance, R},
               {&fdLowLimit, R},
               {&fdHighLimit, R},
               {&fdPreviousTxnID, R},
               {&fdPreviousTxnLgrSeq, R},
               {&fdLowNode, O},
               {&fdLowQualityIn, O},
               {&fdLowQualityOut, O},
               {&fdHighNode, O},
               {&fdHighQualityIn, O},
               {&fdHighQualityOut, O}});
    addFormat("Escrow", LedgerEntryType::Escrow,
              {{&fdAccount, R},
               {&fdDestination, R},
               {&fdAmount, R},
               {&fdCondition, O},
               {&fdCancelAfter, O},
               {&fdFinishAfter, O},
               {&fdSourceTag, O},
               {&fdDestinationTag, O},
               {&fdOwnerNode, R},
               {&fdPreviousTxnID, R},
               {&fdPreviousTxnLgrSeq, R},
               {&fdDestinationNode, O}});
    // Hashes is required; both sequence bounds are optional.
    addFormat("LedgerHashes", LedgerEntryType::LedgerHashes,
              {{&fdFirstLedgerSequence, O}, {&fdLastLedgerSequence, O}, {&fdHashes, R}});
    // Both fields are optional, so an entry with neither still fits the template.
    addFormat("Amendments", LedgerEntryType::Amendments, {{&fdAmendments, O}, {&fdMajorities, O}});
    // All four fee and reserve fields are required.
    addFormat("FeeSettings", LedgerEntryType::FeeSettings,
              {{&fdBaseFee, R}, {&fdReferenceFeeUnits, R}, {&fdReserveBase, R}, {&fdReserveIncrement, R}});
    addFormat("Ticket", LedgerEntryType::Ticket,
              {{&fdAccount, R}, {&fdSequence, R}, {&fdOwnerNode, R}, {&fdTarget, O}, {&fdExpiration, O}});
    addFormat("SignerList", LedgerEntryType::SignerList,
              {{&fdOwnerNode, R},
               {&fdSignerQuorum, R},
               {&fdSignerEntries, R},
               {&fdSignerListID, R},
               {&fdPreviousTxnID, R},
               {&fdPreviousTxnLgrSeq, R}});
    addFormat("PayChannel", LedgerEntryType::PayChannel,
              {{&fdAccount, R},
               {&fdDestination, R},
               {&fdAmount, R},
               {&fdBalance, R},
               {&fdPublicKey, R},
               {&fdSettleDelay, R},
               {&fdExpiration, O},
               {&fdCancelAfter, O},
               {&fdSourceTag, O},
               {&fdDestinationTag, O},
               {&fdOwnerNode, R},
               {&fdPreviousTxnID, R},
               {&fdPreviousTxnLgrSeq, R}});
    addFormat("Check", LedgerEntryType::Check,
              {{&fdAccount, R},
               {&fdDestination, R},
               {&fdSendMax, R},
               {&fdSequence, R},
               {&fdOwnerNode, R},
               {&fdDestinationNode, R},
               {&fdExpiration, O},
               {&fdInvoiceID, O},
               {&fdSourceTag, O},
               {&fdDestinationTag, O},
               {&fdPreviousTxnID, R},
               {&fdPreviousTxnLgrSeq, R}});
    // Five fields, all required.
    addFormat("DepositPreauth", LedgerEntryType::DepositPreauth,
              {{&fdAccount, R},
               {&fdAuthorize, R},
               {&fdOwnerNode, R},
               {&fdPreviousTxnID, R},
               {&fdPreviousTxnLgrSeq, R}});
}

} // namespace ondine
