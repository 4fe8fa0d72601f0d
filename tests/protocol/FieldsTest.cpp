/*
 * Checks the protocol's field definitions. Each named fd global must match a table row giving its
 * ordinal, name, type, value, code, meta, signing flag and value class, and the registry of known
 * fields must hold exactly those fields plus fdInvalid and fdGeneric. Lookup by code returns a
 * table field, fdInvalid for a badly formed code, or, for a well-formed unknown code, a field
 * created on first request. That created field is reused on later lookups, found by its
 * "type/value" name and kept out of knownFieldsByCode. Codes are the type number shifted left 16
 * bits plus the value; for example, Sequence has UInt32 (2) and value 4, giving 0x20004.
 */
#include "protocol/Fields.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace ondine;

namespace {

// The value class a field global is declared with, as text, so the table below can state it.
template <typename Field>
char const* valueClassOf()
{
    using F = std::remove_const_t<Field>;
    // if constexpr keeps just one branch for the deduced type. remove_const_t strips the const of
    // a const global, so that FieldDefOf<...> const still matches its branch. A type that is not
    // listed yields "unexpected", which then fails the comparison with the row's hand-written
    // class.
    if constexpr (std::is_same_v<F, FieldDef>)
        return "plain";
    else if constexpr (std::is_same_v<F, FieldDefOf<STInteger<std::uint8_t>>>)
        return "STInteger<uint8_t>";
    else if constexpr (std::is_same_v<F, FieldDefOf<STInteger<std::uint16_t>>>)
        return "STInteger<uint16_t>";
    else if constexpr (std::is_same_v<F, FieldDefOf<STInteger<std::uint32_t>>>)
        return "STInteger<uint32_t>";
    else if constexpr (std::is_same_v<F, FieldDefOf<STInteger<std::uint64_t>>>)
        return "STInteger<uint64_t>";
    else if constexpr (std::is_same_v<F, FieldDefOf<STBitString<128>>>)
        return "STBitString<128>";
    else if constexpr (std::is_same_v<F, FieldDefOf<STBitString<160>>>)
        return "STBitString<160>";
    else if constexpr (std::is_same_v<F, FieldDefOf<STBitString<256>>>)
        return "STBitString<256>";
    else if constexpr (std::is_same_v<F, FieldDefOf<STAmount>>)
        return "STAmount";
    else if constexpr (std::is_same_v<F, FieldDefOf<STBlob>>)
        return "STBlob";
    else if constexpr (std::is_same_v<F, FieldDefOf<STAccount>>)
        return "STAccount";
    else if constexpr (std::is_same_v<F, FieldDefOf<STVector256>>)
        return "STVector256";
    else
        return "unexpected";
}

// One row per named field. declaredClass is worked out from the global's real type and valueClass
// is written by hand, so a field declared with the wrong value type fails the table test.
struct TableRow {
    FieldDef const* field;
    char const* declaredClass;
    // Definition order: the table runs from 3 to 146, after fdInvalid at 1 and fdGeneric at 2.
    int ordinal;
    char const* name;
    SerialTypeId type;
    // The field's number within its type; the runtime fields later in this file show that 255 is
    // the highest value accepted for a code outside the table.
    int value;
    // Type number shifted left 16 bits, OR'd with value. For example, Transaction is 10001
    // (0x2711) and value 257 (0x101), which gives 0x27110101.
    int code;
    // Compared with meta(). Most rows hold 15; LedgerEntryType and Indexes hold 0,
    // PreviousTxnLgrSeq and PreviousTxnID hold 4, and RootIndex holds 16.
    int meta;
    // False only for Signature, TxnSignature, MasterSignature and Signers; every other row is
    // true.
    bool signing;
    char const* valueClass;
};

// The protocol's field table: ordinal, name, type, value, code, meta, signing flag and value class.
TableRow const fieldTable[] = {
    {&fdLedgerEntry, valueClassOf<decltype(fdLedgerEntry)>(), 3, "LedgerEntry", SerialTypeId::LedgerEntry, 257, 0x27120101, 15, true, "plain"},
    {&fdTransaction, valueClassOf<decltype(fdTransaction)>(), 4, "Transaction", SerialTypeId::Transaction, 257, 0x27110101, 15, true, "plain"},
    {&fdValidation, valueClassOf<decltype(fdValidation)>(), 5, "Validation", SerialTypeId::Validation, 257, 0x27130101, 15, true, "plain"},
    {&fdMetadata, valueClassOf<decltype(fdMetadata)>(), 6, "Metadata", SerialTypeId::Metadata, 257, 0x27140101, 15, true, "plain"},
    {&fdhash, valueClassOf<decltype(fdhash)>(), 7, "hash", SerialTypeId::Hash256, 257, 0x50101, 15, true, "plain"},
    {&fdindex, valueClassOf<decltype(fdindex)>(), 8, "index", SerialTypeId::Hash256, 258, 0x50102, 15, true, "plain"},
    {&fdCloseResolution, valueClassOf<decltype(fdCloseResolution)>(), 9, "CloseResolution", SerialTypeId::UInt8, 1, 0x100001, 15, true, "STInteger<uint8_t>"},
    {&fdMethod, valueClassOf<decltype(fdMethod)>(), 10, "Method", SerialTypeId::UInt8, 2, 0x100002, 15, true, "STInteger<uint8_t>"},
    {&fdTransactionResult, valueClassOf<decltype(fdTransactionResult)>(), 11, "TransactionResult", SerialTypeId::UInt8, 3, 0x100003, 15, true, "STInteger<uint8_t>"},
    {&fdTickSize, valueClassOf<decltype(fdTickSize)>(), 12, "TickSize", SerialTypeId::UInt8, 16, 0x100010, 15, true, "STInteger<uint8_t>"},
    {&fdLedgerEntryType, valueClassOf<decltype(fdLedgerEntryType)>(), 13, "LedgerEntryType", SerialTypeId::UInt16, 1, 0x10001, 0, true, "STInteger<uint16_t>"},
    {&fdTransactionType, valueClassOf<decltype(fdTransactionType)>(), 14, "TransactionType", SerialTypeId::UInt16, 2, 0x10002, 15, true, "STInteger<uint16_t>"},
    {&fdSignerWeight, valueClassOf<decltype(fdSignerWeight)>(), 15, "SignerWeight", SerialTypeId::UInt16, 3, 0x10003, 15, true, "STInteger<uint16_t>"},
    {&fdFlags, valueClassOf<decltype(fdFlags)>(), 16, "Flags", SerialTypeId::UInt32, 2, 0x20002, 15, true, "STInteger<uint32_t>"},
    {&fdSourceTag, valueClassOf<decltype(fdSourceTag)>(), 17, "SourceTag", SerialTypeId::UInt32, 3, 0x20003, 15, true, "STInteger<uint32_t>"},
    {&fdSequence, valueClassOf<decltype(fdSequence)>(), 18, "Sequence", SerialTypeId::UInt32, 4, 0x20004, 15, true, "STInteger<uint32_t>"},
    {&fdPreviousTxnLgrSeq, valueClassOf<decltype(fdPreviousTxnLgrSeq)>(), 19, "PreviousTxnLgrSeq", SerialTypeId::UInt32, 5, 0x20005, 4, true, "STInteger<uint32_t>"},
    {&fdLedgerSequence, valueClassOf<decltype(fdLedgerSequence)>(), 20, "LedgerSequence", SerialTypeId::UInt32, 6, 0x20006, 15, true, "STInteger<uint32_t>"},
    {&fdCloseTime, valueClassOf<decltype(fdCloseTime)>(), 21, "CloseTime", SerialTypeId::UInt32, 7, 0x20007, 15, true, "STInteger<uint32_t>"},
    {&fdParentCloseTime, valueClassOf<decltype(fdParentCloseTime)>(), 22, "ParentCloseTime", SerialTypeId::UInt32, 8, 0x20008, 15, true, "STInteger<uint32_t>"},
    {&fdSigningTime, valueClassOf<decltype(fdSigningTime)>(), 23, "SigningTime", SerialTypeId::UInt32, 9, 0x20009, 15, true, "STInteger<uint32_t>"},
    {&fdExpiration, valueClassOf<decltype(fdExpiration)>(), 24, "Expiration", SerialTypeId::UInt32, 10, 0x2000A, 15, true, "STInteger<uint32_t>"},
    {&fdTransferRate, valueClassOf<decltype(fdTransferRate)>(), 25, "TransferRate", SerialTypeId::UInt32, 11, 0x2000B, 15, true, "STInteger<uint32_t>"},
    {&fdWalletSize, valueClassOf<decltype(fdWalletSize)>(), 26, "WalletSize", SerialTypeId::UInt32, 12, 0x2000C, 15, true, "STInteger<uint32_t>"},
    {&fdOwnerCount, valueClassOf<decltype(fdOwnerCount)>(), 27, "OwnerCount", SerialTypeId::UInt32, 13, 0x2000D, 15, true, "STInteger<uint32_t>"},
    {&fdDestinationTag, valueClassOf<decltype(fdDestinationTag)>(), 28, "DestinationTag", SerialTypeId::UInt32, 14, 0x2000E, 15, true, "STInteger<uint32_t>"},
    {&fdHighQualityIn, valueClassOf<decltype(fdHighQualityIn)>(), 29, "HighQualityIn", SerialTypeId::UInt32, 16, 0x20010, 15, true, "STInteger<uint32_t>"},
    {&fdHighQualityOut, valueClassOf<decltype(fdHighQualityOut)>(), 30, "HighQualityOut", SerialTypeId::UInt32, 17, 0x20011, 15, true, "STInteger<uint32_t>"},
    {&fdLowQualityIn, valueClassOf<decltype(fdLowQualityIn)>(), 31, "LowQualityIn", SerialTypeId::UInt32, 18, 0x20012, 15, true, "STInteger<uint32_t>"},
    {&fdLowQualityOut, valueClassOf<decltype(fdLowQualityOut)>(), 32, "LowQualityOut", SerialTypeId::UInt32, 19, 0x20013, 15, true, "STInteger<uint32_t>"},
    {&fdQualityIn, valueClassOf<decltype(fdQualityIn)>(), 33, "QualityIn", SerialTypeId::UInt32, 20, 0x20014, 15, true, "STInteger<uint32_t>"},
    {&fdQualityOut, valueClassOf<decltype(fdQualityOut)>(), 34, "QualityOut", SerialTypeId::UInt32, 21, 0x20015, 15, true, "STInteger<uint32_t>"},
    {&fdStampEscrow, valueClassOf<decltype(fdStampEscrow)>(), 35, "StampEscrow", SerialTypeId::UInt32, 22, 0x20016, 15, true, "STInteger<uint32_t>"},
    {&fdBondAmount, valueClassOf<decltype(fdBondAmount)>(), 36, "BondAmount", SerialTypeId::UInt32, 23, 0x20017, 15, true, "STInteger<uint32_t>"},
    {&fdLoadFee, valueClassOf<decltype(fdLoadFee)>(), 37, "LoadFee", SerialTypeId::UInt32, 24, 0x20018, 15, true, "STInteger<uint32_t>"},
    {&fdOfferSequence, valueClassOf<decltype(fdOfferSequence)>(), 38, "OfferSequence", SerialTypeId::UInt32, 25, 0x20019, 15, true, "STInteger<uint32_t>"},
    {&fdFirstLedgerSequence, valueClassOf<decltype(fdFirstLedgerSequence)>(), 39, "FirstLedgerSequence", SerialTypeId::UInt32, 26, 0x2001A, 15, true, "STInteger<uint32_t>"},
    {&fdLastLedgerSequence, valueClassOf<decltype(fdLastLedgerSequence)>(), 40, "LastLedgerSequence", SerialTypeId::UInt32, 27, 0x2001B, 15, true, "STInteger<uint32_t>"},
    {&fdTransactionIndex, valueClassOf<decltype(fdTransactionIndex)>(), 41, "TransactionIndex", SerialTypeId::UInt32, 28, 0x2001C, 15, true, "STInteger<uint32_t>"},
    {&fdOperationLimit, valueClassOf<decltype(fdOperationLimit)>(), 42, "OperationLimit", SerialTypeId::UInt32, 29, 0x2001D, 15, true, "STInteger<uint32_t>"},
    {&fdReferenceFeeUnits, valueClassOf<decltype(fdReferenceFeeUnits)>(), 43, "ReferenceFeeUnits", SerialTypeId::UInt32, 30, 0x2001E, 15, true, "STInteger<uint32_t>"},
    {&fdReserveBase, valueClassOf<decltype(fdReserveBase)>(), 44, "ReserveBase", SerialTypeId::UInt32, 31, 0x2001F, 15, true, "STInteger<uint32_t>"},
    {&fdReserveIncrement, valueClassOf<decltype(fdReserveIncrement)>(), 45, "ReserveIncrement", SerialTypeId::UInt32, 32, 0x20020, 15, true, "STInteger<uint32_t>"},
    {&fdSetFlag, valueClassOf<decltype(fdSetFlag)>(), 46, "SetFlag", SerialTypeId::UInt32, 33, 0x20021, 15, true, "STInteger<uint32_t>"},
    {&fdClearFlag, valueClassOf<decltype(fdClearFlag)>(), 47, "ClearFlag", SerialTypeId::UInt32, 34, 0x20022, 15, true, "STInteger<uint32_t>"},
    {&fdSignerQuorum, valueClassOf<decltype(fdSignerQuorum)>(), 48, "SignerQuorum", SerialTypeId::UInt32, 35, 0x20023, 15, true, "STInteger<uint32_t>"},
    {&fdCancelAfter, valueClassOf<decltype(fdCancelAfter)>(), 49, "CancelAfter", SerialTypeId::UInt32, 36, 0x20024, 15, true, "STInteger<uint32_t>"},
    {&fdFinishAfter, valueClassOf<decltype(fdFinishAfter)>(), 50, "FinishAfter", SerialTypeId::UInt32, 37, 0x20025, 15, true, "STInteger<uint32_t>"},
    {&fdSignerListID, valueClassOf<decltype(fdSignerListID)>(), 51, "SignerListID", SerialTypeId::UInt32, 38, 0x20026, 15, true, "STInteger<uint32_t>"},
    {&fdSettleDelay, valueClassOf<decltype(fdSettleDelay)>(), 52, "SettleDelay", SerialTypeId::UInt32, 39, 0x20027, 15, true, "STInteger<uint32_t>"},
    {&fdIndexNext, valueClassOf<decltype(fdIndexNext)>(), 53, "IndexNext", SerialTypeId::UInt64, 1, 0x30001, 15, true, "STInteger<uint64_t>"},
    {&fdIndexPrevious, valueClassOf<decltype(fdIndexPrevious)>(), 54, "IndexPrevious", SerialTypeId::UInt64, 2, 0x30002, 15, true, "STInteger<uint64_t>"},
    {&fdBookNode, valueClassOf<decltype(fdBookNode)>(), 55, "BookNode", SerialTypeId::UInt64, 3, 0x30003, 15, true, "STInteger<uint64_t>"},
    {&fdOwnerNode, valueClassOf<decltype(fdOwnerNode)>(), 56, "OwnerNode", SerialTypeId::UInt64, 4, 0x30004, 15, true, "STInteger<uint64_t>"},
    {&fdBaseFee, valueClassOf<decltype(fdBaseFee)>(), 57, "BaseFee", SerialTypeId::UInt64, 5, 0x30005, 15, true, "STInteger<uint64_t>"},
    {&fdExchangeRate, valueClassOf<decltype(fdExchangeRate)>(), 58, "ExchangeRate", SerialTypeId::UInt64, 6, 0x30006, 15, true, "STInteger<uint64_t>"},
    {&fdLowNode, valueClassOf<decltype(fdLowNode)>(), 59, "LowNode", SerialTypeId::UInt64, 7, 0x30007, 15, true, "STInteger<uint64_t>"},
    {&fdHighNode, valueClassOf<decltype(fdHighNode)>(), 60, "HighNode", SerialTypeId::UInt64, 8, 0x30008, 15, true, "STInteger<uint64_t>"},
    {&fdDestinationNode, valueClassOf<decltype(fdDestinationNode)>(), 61, "DestinationNode", SerialTypeId::UInt64, 9, 0x30009, 15, true, "STInteger<uint64_t>"},
    {&fdCookie, valueClassOf<decltype(fdCookie)>(), 62, "Cookie", SerialTypeId::UInt64, 10, 0x3000A, 15, true, "STInteger<uint64_t>"},
    {&fdEmailHash, valueClassOf<decltype(fdEmailHash)>(), 63, "EmailHash", SerialTypeId::Hash128, 1, 0x40001, 15, true, "STBitString<128>"},
    {&fdTakerPaysCurrency, valueClassOf<decltype(fdTakerPaysCurrency)>(), 64, "TakerPaysCurrency", SerialTypeId::Hash160, 1, 0x110001, 15, true, "STBitString<160>"},
    {&fdTakerPaysIssuer, valueClassOf<decltype(fdTakerPaysIssuer)>(), 65, "TakerPaysIssuer", SerialTypeId::Hash160, 2, 0x110002, 15, true, "STBitString<160>"},
    {&fdTakerGetsCurrency, valueClassOf<decltype(fdTakerGetsCurrency)>(), 66, "TakerGetsCurrency", SerialTypeId::Hash160, 3, 0x110003, 15, true, "STBitString<160>"},
    {&fdTakerGetsIssuer, valueClassOf<decltype(fdTakerGetsIssuer)>(), 67, "TakerGetsIssuer", SerialTypeId::Hash160, 4, 0x110004, 15, true, "STBitString<160>"},
    {&fdLedgerHash, valueClassOf<decltype(fdLedgerHash)>(), 68, "LedgerHash", SerialTypeId::Hash256, 1, 0x50001, 15, true, "STBitString<256>"},
    {&fdParentHash, valueClassOf<decltype(fdParentHash)>(), 69, "ParentHash", SerialTypeId::Hash256, 2, 0x50002, 15, true, "STBitString<256>"},
    {&fdTransactionHash, valueClassOf<decltype(fdTransactionHash)>(), 70, "TransactionHash", SerialTypeId::Hash256, 3, 0x50003, 15, true, "STBitString<256>"},
    {&fdAccountHash, valueClassOf<decltype(fdAccountHash)>(), 71, "AccountHash", SerialTypeId::Hash256, 4, 0x50004, 15, true, "STBitString<256>"},
    {&fdPreviousTxnID, valueClassOf<decltype(fdPreviousTxnID)>(), 72, "PreviousTxnID", SerialTypeId::Hash256, 5, 0x50005, 4, true, "STBitString<256>"},
    {&fdLedgerIndex, valueClassOf<decltype(fdLedgerIndex)>(), 73, "LedgerIndex", SerialTypeId::Hash256, 6, 0x50006, 15, true, "STBitString<256>"},
    {&fdWalletLocator, valueClassOf<decltype(fdWalletLocator)>(), 74, "WalletLocator", SerialTypeId::Hash256, 7, 0x50007, 15, true, "STBitString<256>"},
    {&fdRootIndex, valueClassOf<decltype(fdRootIndex)>(), 75, "RootIndex", SerialTypeId::Hash256, 8, 0x50008, 16, true, "STBitString<256>"},
    {&fdAccountTxnID, valueClassOf<decltype(fdAccountTxnID)>(), 76, "AccountTxnID", SerialTypeId::Hash256, 9, 0x50009, 15, true, "STBitString<256>"},
    {&fdBookDirectory, valueClassOf<decltype(fdBookDirectory)>(), 77, "BookDirectory", SerialTypeId::Hash256, 16, 0x50010, 15, true, "STBitString<256>"},
    {&fdInvoiceID, valueClassOf<decltype(fdInvoiceID)>(), 78, "InvoiceID", SerialTypeId::Hash256, 17, 0x50011, 15, true, "STBitString<256>"},
    {&fdNickname, valueClassOf<decltype(fdNickname)>(), 79, "Nickname", SerialTypeId::Hash256, 18, 0x50012, 15, true, "STBitString<256>"},
    {&fdAmendment, valueClassOf<decltype(fdAmendment)>(), 80, "Amendment", SerialTypeId::Hash256, 19, 0x50013, 15, true, "STBitString<256>"},
    {&fdTicketID, valueClassOf<decltype(fdTicketID)>(), 81, "TicketID", SerialTypeId::Hash256, 20, 0x50014, 15, true, "STBitString<256>"},
    {&fdDigest, valueClassOf<decltype(fdDigest)>(), 82, "Digest", SerialTypeId::Hash256, 21, 0x50015, 15, true, "STBitString<256>"},
    {&fdChannel, valueClassOf<decltype(fdChannel)>(), 83, "Channel", SerialTypeId::Hash256, 22, 0x50016, 15, true, "STBitString<256>"},
    {&fdConsensusHash, valueClassOf<decltype(fdConsensusHash)>(), 84, "ConsensusHash", SerialTypeId::Hash256, 23, 0x50017, 15, true, "STBitString<256>"},
    {&fdCheckID, valueClassOf<decltype(fdCheckID)>(), 85, "CheckID", SerialTypeId::Hash256, 24, 0x50018, 15, true, "STBitString<256>"},
    {&fdAmount, valueClassOf<decltype(fdAmount)>(), 86, "Amount", SerialTypeId::Amount, 1, 0x60001, 15, true, "STAmount"},
    {&fdBalance, valueClassOf<decltype(fdBalance)>(), 87, "Balance", SerialTypeId::Amount, 2, 0x60002, 15, true, "STAmount"},
    {&fdLimitAmount, valueClassOf<decltype(fdLimitAmount)>(), 88, "LimitAmount", SerialTypeId::Amount, 3, 0x60003, 15, true, "STAmount"},
    {&fdTakerPays, valueClassOf<decltype(fdTakerPays)>(), 89, "TakerPays", SerialTypeId::Amount, 4, 0x60004, 15, true, "STAmount"},
    {&fdTakerGets, valueClassOf<decltype(fdTakerGets)>(), 90, "TakerGets", SerialTypeId::Amount, 5, 0x60005, 15, true, "STAmount"},
    {&fdLowLimit, valueClassOf<decltype(fdLowLimit)>(), 91, "LowLimit", SerialTypeId::Amount, 6, 0x60006, 15, true, "STAmount"},
    {&fdHighLimit, valueClassOf<decltype(fdHighLimit)>(), 92, "HighLimit", SerialTypeId::Amount, 7, 0x60007, 15, true, "STAmount"},
    {&fdFee, valueClassOf<decltype(fdFee)>(), 93, "Fee", SerialTypeId::Amount, 8, 0x60008, 15, true, "STAmount"},
    {&fdSendMax, valueClassOf<decltype(fdSendMax)>(), 94, "SendMax", SerialTypeId::Amount, 9, 0x60009, 15, true, "STAmount"},
    {&fdDeliverMin, valueClassOf<decltype(fdDeliverMin)>(), 95, "DeliverMin", SerialTypeId::Amount, 10, 0x6000A, 15, true, "STAmount"},
    {&fdMinimumOffer, valueClassOf<decltype(fdMinimumOffer)>(), 96, "MinimumOffer", SerialTypeId::Amount, 16, 0x60010, 15, true, "STAmount"},
    {&fdOndineEscrow, valueClassOf<decltype(fdOndineEscrow)>(), 97, "OndineEscrow", SerialTypeId::Amount, 17, 0x60011, 15, true, "STAmount"},
    {&fdDeliveredAmount, valueClassOf<decltype(fdDeliveredAmount)>(), 98, "DeliveredAmount", SerialTypeId::Amount, 18, 0x60012, 15, true, "STAmount"},
    {&fdPublicKey, valueClassOf<decltype(fdPublicKey)>(), 99, "PublicKey", SerialTypeId::Blob, 1, 0x70001, 15, true, "STBlob"},
    {&fdSigningPubKey, valueClassOf<decltype(fdSigningPubKey)>(), 100, "SigningPubKey", SerialTypeId::Blob, 3, 0x70003, 15, true, "STBlob"},
    {&fdSignature, valueClassOf<decltype(fdSignature)>(), 101, "Signature", SerialTypeId::Blob, 6, 0x70006, 15, false, "STBlob"},
    {&fdMessageKey, valueClassOf<decltype(fdMessageKey)>(), 102, "MessageKey", SerialTypeId::Blob, 2, 0x70002, 15, true, "STBlob"},
    {&fdTxnSignature, valueClassOf<decltype(fdTxnSignature)>(), 103, "TxnSignature", SerialTypeId::Blob, 4, 0x70004, 15, false, "STBlob"},
    {&fdDomain, valueClassOf<decltype(fdDomain)>(), 104, "Domain", SerialTypeId::Blob, 7, 0x70007, 15, true, "STBlob"},
    {&fdFundCode, valueClassOf<decltype(fdFundCode)>(), 105, "FundCode", SerialTypeId::Blob, 8, 0x70008, 15, true, "STBlob"},
    {&fdRemoveCode, valueClassOf<decltype(fdRemoveCode)>(), 106, "RemoveCode", SerialTypeId::Blob, 9, 0x70009, 15, true, "STBlob"},
    {&fdExpireCode, valueClassOf<decltype(fdExpireCode)>(), 107, "ExpireCode", SerialTypeId::Blob, 10, 0x7000A, 15, true, "STBlob"},
    {&fdCreateCode, valueClassOf<decltype(fdCreateCode)>(), 108, "CreateCode", SerialTypeId::Blob, 11, 0x7000B, 15, true, "STBlob"},
    {&fdMemoType, valueClassOf<decltype(fdMemoType)>(), 109, "MemoType", SerialTypeId::Blob, 12, 0x7000C, 15, true, "STBlob"},
    {&fdMemoData, valueClassOf<decltype(fdMemoData)>(), 110, "MemoData", SerialTypeId::Blob, 13, 0x7000D, 15, true, "STBlob"},
    {&fdMemoFormat, valueClassOf<decltype(fdMemoFormat)>(), 111, "MemoFormat", SerialTypeId::Blob, 14, 0x7000E, 15, true, "STBlob"},
    {&fdFulfillment, valueClassOf<decltype(fdFulfillment)>(), 112, "Fulfillment", SerialTypeId::Blob, 16, 0x70010, 15, true, "STBlob"},
    {&fdCondition, valueClassOf<decltype(fdCondition)>(), 113, "Condition", SerialTypeId::Blob, 17, 0x70011, 15, true, "STBlob"},
    {&fdMasterSignature, valueClassOf<decltype(fdMasterSignature)>(), 114, "MasterSignature", SerialTypeId::Blob, 18, 0x70012, 15, false, "STBlob"},
    {&fdAccount, valueClassOf<decltype(fdAccount)>(), 115, "Account", SerialTypeId::Account, 1, 0x80001, 15, true, "STAccount"},
    {&fdOwner, valueClassOf<decltype(fdOwner)>(), 116, "Owner", SerialTypeId::Account, 2, 0x80002, 15, true, "STAccount"},
    {&fdDestination, valueClassOf<decltype(fdDestination)>(), 117, "Destination", SerialTypeId::Account, 3, 0x80003, 15, true, "STAccount"},
    {&fdIssuer, valueClassOf<decltype(fdIssuer)>(), 118, "Issuer", SerialTypeId::Account, 4, 0x80004, 15, true, "STAccount"},
    {&fdAuthorize, valueClassOf<decltype(fdAuthorize)>(), 119, "Authorize", SerialTypeId::Account, 5, 0x80005, 15, true, "STAccount"},
    {&fdUnauthorize, valueClassOf<decltype(fdUnauthorize)>(), 120, "Unauthorize", SerialTypeId::Account, 6, 0x80006, 15, true, "STAccount"},
    {&fdTarget, valueClassOf<decltype(fdTarget)>(), 121, "Target", SerialTypeId::Account, 7, 0x80007, 15, true, "STAccount"},
    {&fdRegularKey, valueClassOf<decltype(fdRegularKey)>(), 122, "RegularKey", SerialTypeId::Account, 8, 0x80008, 15, true, "STAccount"},
    {&fdPaths, valueClassOf<decltype(fdPaths)>(), 123, "Paths", SerialTypeId::PathSet, 1, 0x120001, 15, true, "plain"},
    {&fdIndexes, valueClassOf<decltype(fdIndexes)>(), 124, "Indexes", SerialTypeId::Vector256, 1, 0x130001, 0, true, "STVector256"},
    {&fdHashes, valueClassOf<decltype(fdHashes)>(), 125, "Hashes", SerialTypeId::Vector256, 2, 0x130002, 15, true, "STVector256"},
    {&fdAmendments, valueClassOf<decltype(fdAmendments)>(), 126, "Amendments", SerialTypeId::Vector256, 3, 0x130003, 15, true, "STVector256"},
    {&fdTransactionMetaData, valueClassOf<decltype(fdTransactionMetaData)>(), 127, "TransactionMetaData", SerialTypeId::Object, 2, 0xE0002, 15, true, "plain"},
    {&fdCreatedNode, valueClassOf<decltype(fdCreatedNode)>(), 128, "CreatedNode", SerialTypeId::Object, 3, 0xE0003, 15, true, "plain"},
    {&fdDeletedNode, valueClassOf<decltype(fdDeletedNode)>(), 129, "DeletedNode", SerialTypeId::Object, 4, 0xE0004, 15, true, "plain"},
    {&fdModifiedNode, valueClassOf<decltype(fdModifiedNode)>(), 130, "ModifiedNode", SerialTypeId::Object, 5, 0xE0005, 15, true, "plain"},
    {&fdPreviousFields, valueClassOf<decltype(fdPreviousFields)>(), 131, "PreviousFields", SerialTypeId::Object, 6, 0xE0006, 15, true, "plain"},
    {&fdFinalFields, valueClassOf<decltype(fdFinalFields)>(), 132, "FinalFields", SerialTypeId::Object, 7, 0xE0007, 15, true, "plain"},
    {&fdNewFields, valueClassOf<decltype(fdNewFields)>(), 133, "NewFields", SerialTypeId::Object, 8, 0xE0008, 15, true, "plain"},
    {&fdTemplateEntry, valueClassOf<decltype(fdTemplateEntry)>(), 134, "TemplateEntry", SerialTypeId::Object, 9, 0xE0009, 15, true, "plain"},
    {&fdMemo, valueClassOf<decltype(fdMemo)>(), 135, "Memo", SerialTypeId::Object, 10, 0xE000A, 15, true, "plain"},
    {&fdSignerEntry, valueClassOf<decltype(fdSignerEntry)>(), 136, "SignerEntry", SerialTypeId::Object, 11, 0xE000B, 15, true, "plain"},
    {&fdSigner, valueClassOf<decltype(fdSigner)>(), 137, "Signer", SerialTypeId::Object, 16, 0xE0010, 15, true, "plain"},
    {&fdMajority, valueClassOf<decltype(fdMajority)>(), 138, "Majority", SerialTypeId::Object, 18, 0xE0012, 15, true, "plain"},
    {&fdSigners, valueClassOf<decltype(fdSigners)>(), 139, "Signers", SerialTypeId::Array, 3, 0xF0003, 15, false, "plain"},
    {&fdSignerEntries, valueClassOf<decltype(fdSignerEntries)>(), 140, "SignerEntries", SerialTypeId::Array, 4, 0xF0004, 15, true, "plain"},
    {&fdTemplate, valueClassOf<decltype(fdTemplate)>(), 141, "Template", SerialTypeId::Array, 5, 0xF0005, 15, true, "plain"},
    {&fdNecessary, valueClassOf<decltype(fdNecessary)>(), 142, "Necessary", SerialTypeId::Array, 6, 0xF0006, 15, true, "plain"},
    {&fdSufficient, valueClassOf<decltype(fdSufficient)>(), 143, "Sufficient", SerialTypeId::Array, 7, 0xF0007, 15, true, "plain"},
    {&fdAffectedNodes, valueClassOf<decltype(fdAffectedNodes)>(), 144, "AffectedNodes", SerialTypeId::Array, 8, 0xF0008, 15, true, "plain"},
    {&fdMemos, valueClassOf<decltype(fdMemos)>(), 145, "Memos", SerialTypeId::Array, 9, 0xF0009, 15, true, "plain"},
    {&fdMajorities, valueClassOf<decltype(fdMajorities)>(), 146, "Majorities", SerialTypeId::Array, 16, 0xF0010, 15, true, "plain"},
};

} // namespace

// Pins each SerialTypeId's number, which the field codes build on. 9 to 13 have no type, the four
// top-level kinds sit at 10001 to 10004, and Unknown is -2.
TEST(SerialTypeId, wireNumbers)
{
    struct Case {
        SerialTypeId id;
        int number;
    } const cases[] = {
        {SerialTypeId::NotPresent, 0}, {SerialTypeId::UInt16, 1},         {SerialTypeId::UInt32, 2},
        {SerialTypeId::UInt64, 3},     {SerialTypeId::Hash128, 4},        {SerialTypeId::Hash256, 5},
        {SerialTypeId::Amount, 6},     {SerialTypeId::Blob, 7},           {SerialTypeId::Account, 8},
        {SerialTypeId::Object, 14},    {SerialTypeId::Array, 15},         {SerialTypeId::UInt8, 16},
        {SerialTypeId::Hash160, 17},   {SerialTypeId::PathSet, 18},       {SerialTypeId::Vector256, 19},
        {SerialTypeId::Transaction, 10001}, {SerialTypeId::LedgerEntry, 10002},
        {SerialTypeId::Validation, 10003},  {SerialTypeId::Metadata, 10004}, {SerialTypeId::Unknown, -2},
    };
    // The cast exposes the enum's numeric value, so renumbering any entry fails here even where
    // the table still compiles.
    for (auto const& c : cases)
        EXPECT_EQ(static_cast<int>(c.id), c.number);
}

// Each row is checked through every accessor, and both lookups must return that very object by
// address, so a second definition with equal contents would fail.
TEST(FieldTable, everyFieldAsTheProtocolDefinesIt)
{
    for (auto const& row : fieldTable) {
        // Labels every failure inside the loop with the field's name.
        SCOPED_TRACE(row.name);
        FieldDef const& field = *row.field;
        EXPECT_EQ(field.ordinal(), row.ordinal);
        EXPECT_EQ(field.name(), row.name);
        EXPECT_EQ(field.typeId(), row.type);
        EXPECT_EQ(field.value(), row.value);
        EXPECT_EQ(field.code(), row.code);
        EXPECT_EQ(field.meta(), row.meta);
        EXPECT_EQ(field.signing(), row.signing);
        // For table fields, the JSON key and display name are both the plain name.
        EXPECT_EQ(field.jsonKey(), row.name);
        EXPECT_EQ(field.displayName(), row.name);
        // EXPECT_STREQ compares the texts, because the two strings come from separate literals
        // whose addresses may differ.
        EXPECT_STREQ(row.declaredClass, row.valueClass);
        // Lookup must hand back the global itself, not a copy that merely has equal members.
        EXPECT_EQ(&FieldDef::lookupByCode(row.code), &field);
        EXPECT_EQ(&FieldDef::lookupByName(row.name), &field);
    }
}

// The two fields outside the table share type, value, names, meta and signing, so only code and
// ordinal tell them apart. Lookup by name is left out because an empty name looks up fdInvalid, as
// the name test shows.
TEST(FieldTable, specialFields)
{
    struct Case {
        FieldDef const* field;
        int code;
        int ordinal;
    } const cases[] = {{&fdInvalid, -1, 1}, {&fdGeneric, 0, 2}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.field->code(), c.code);
        EXPECT_EQ(c.field->ordinal(), c.ordinal);
        EXPECT_EQ(c.field->typeId(), SerialTypeId::Unknown);
        EXPECT_EQ(c.field->value(), 0);
        EXPECT_EQ(c.field->name(), "");
        // metaNever is the library's named constant for these two fields; the table fields use the
        // plain numbers above instead.
        EXPECT_EQ(c.field->meta(), metaNever);
        EXPECT_TRUE(c.field->signing());
        EXPECT_EQ(c.field->jsonKey(), "");
        EXPECT_EQ(c.field->displayName(), "");
        EXPECT_EQ(&FieldDef::lookupByCode(c.code), c.field);
    }
}

// The registry, keyed by code, must hold the table's 144 fields plus fdInvalid and fdGeneric, 146
// in all. Each must sit under its own code, with no two sharing an ordinal.
TEST(FieldTable, knownRegistryHoldsExactlyTheTable)
{
    // A set collapses duplicates, so a field listed twice in the table would shrink the count and
    // stop the test at the assertion below.
    std::set<FieldDef const*> expected{&fdInvalid, &fdGeneric};
    for (auto const& row : fieldTable)
        expected.insert(row.field);
    // ASSERT rather than EXPECT: with a wrong table size, the size comparison with the registry
    // would mislead.
    ASSERT_EQ(expected.size(), 146u);

    auto const& known = knownFieldsByCode();
    EXPECT_EQ(known.size(), expected.size());
    std::set<int> ordinals;
    for (auto const& entry : known) {
        // The map key must equal the stored field's own code.
        EXPECT_EQ(entry.first, entry.second->code());
        EXPECT_EQ(expected.count(entry.second), 1u) << "unexpected field " << entry.second->name();
        ordinals.insert(entry.second->ordinal());
    }
    // The ordinal set is as large as the registry only when no two known fields share an ordinal.
    EXPECT_EQ(ordinals.size(), known.size());
    // At least 146, not exactly 146, because fields created by lookupByCode in other tests also
    // count toward definitionCount while staying out of the registry.
    EXPECT_GE(FieldDef::definitionCount(), 146);
}

TEST(FieldLookup, byCode)
{
    // Value 256 and above is refused unless the exact code is in the table, as hash's 0x50101 is.
    // Types 0, 9 to 13 and 20, a Transaction-type code absent from the table, and negative codes
    // other than -1 are refused too, down to INT_MIN.
    struct Case {
        int code;
        FieldDef const* expected;
    } const cases[] = {
        {0x20004, &fdSequence},
        {-1, &fdInvalid},
        {0, &fdGeneric},
        {0x50101, &fdhash},     // value above 255, yet in the table
        {0x27110101, &fdTransaction},
        {0x20100, &fdInvalid},  // value 256
        {0x2FFFF, &fdInvalid},
        {0x90001, &fdInvalid},  // types 9 to 13 are unassigned
        {0xD0001, &fdInvalid},
        {0x140001, &fdInvalid}, // type 20
        {0x0001, &fdInvalid},   // type 0
        {0x27110001, &fdInvalid},
        {-2, &fdInvalid},
        {-0x10000, &fdInvalid},
        {INT_MIN, &fdInvalid},
    };
    // Printing the code in hex shows its type and value halves directly.
    for (auto const& c : cases)
        EXPECT_EQ(&FieldDef::lookupByCode(c.code), c.expected) << std::hex << c.code;
}

TEST(FieldLookup, byName)
{
    // Name lookup is exact text matching, with no case folding or trimming.
    struct Case {
        char const* name;
        FieldDef const* expected;
    } const cases[] = {
        {"Account", &fdAccount},
        {"hash", &fdhash},
        {"TxnSignature", &fdTxnSignature},
        {"account", &fdInvalid},
        {"Account ", &fdInvalid},
        {"Accoun", &fdInvalid},
        {"", &fdInvalid},
        {"Hash", &fdInvalid},
    };
    // "account", "Account " and "Accoun" all miss, and "Hash" misses because the field is named
    // "hash" in lower case.
    for (auto const& c : cases)
        EXPECT_EQ(&FieldDef::lookupByName(c.name), c.expected) << '"' << c.name << '"';
}

// 0x200FF is type 2 (UInt32) with value 255, and is not in the table. The first lookup creates a
// field named "2/255" with default meta and signing on; before that, the name is unknown. A second
// lookup returns the same object without defining anything new, and from then on name lookup finds
// it too.
TEST(FieldLookup, unknownWellFormedCodeMakesOneRuntimeField)
{
    // Checked before the lookup by code, because the name resolves only once the field exists.
    EXPECT_EQ(&FieldDef::lookupByName("2/255"), &fdInvalid);
    int const countBefore = FieldDef::definitionCount();

    FieldDef const& field = FieldDef::lookupByCode(0x200FF);
    EXPECT_EQ(field.code(), 0x200FF);
    EXPECT_EQ(field.typeId(), SerialTypeId::UInt32);
    EXPECT_EQ(field.value(), 255);
    EXPECT_EQ(field.name(), "2/255");
    EXPECT_EQ(field.jsonKey(), "2/255");
    EXPECT_EQ(field.displayName(), "2/255");
    EXPECT_EQ(field.meta(), metaDefault);
    EXPECT_TRUE(field.signing());
    // The new field's ordinal equals definitionCount after it is added, so ordinals continue from
    // the last definition.
    EXPECT_EQ(field.ordinal(), countBefore + 1);
    EXPECT_EQ(FieldDef::definitionCount(), countBefore + 1);

    // Repeating the lookup must reuse the created field; the count staying put shows no second
    // definition was made.
    EXPECT_EQ(&FieldDef::lookupByCode(0x200FF), &field);
    EXPECT_EQ(FieldDef::definitionCount(), countBefore + 1);
    EXPECT_EQ(&FieldDef::lookupByName("2/255"), &field);
    // Runtime fields are findable but never join knownFieldsByCode, which stays limited to the
    // protocol's table.
    EXPECT_EQ(knownFieldsByCode().count(0x200FF), 0u);
}

// Value 0 is well formed for type 19 (Vector256), so lookup creates a "19/0" field instead of
// returning fdInvalid.
TEST(FieldLookup, runtimeFieldOfValueZero)
{
    FieldDef const& field = FieldDef::lookupByCode(0x130000);
    EXPECT_EQ(field.name(), "19/0");
    EXPECT_EQ(field.value(), 0);
    EXPECT_EQ(field.typeId(), SerialTypeId::Vector256);
    EXPECT_NE(&field, &fdInvalid);
}

// sharedCode is type 16 (UInt8) with value 254, and 0xE00F0 + i are type 14 (Object) with values
// 240 to 247. None of them is in the table, so every lookup here creates or finds a runtime field.
TEST(FieldLookup, concurrentLookupsAgreeOnOneDefinitionPerCode)
{
    // Each thread asks for the same new code, then for a code of its own.
    int const sharedCode = 0x1000FE;
    // Each thread writes only its own slot, so the vectors need no lock, and join makes the writes
    // visible before they are read.
    std::vector<FieldDef const*> shared(8), own(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // i is captured by value so each thread keeps its own index; everything else is shared by
        // reference.
        threads.emplace_back([&, i] {
            shared[i] = &FieldDef::lookupByCode(sharedCode);
            own[i] = &FieldDef::lookupByCode(0xE00F0 + i);
        });
    }
    for (auto& thread : threads)
        thread.join();

    std::set<int> ordinals;
    for (int i = 0; i < 8; ++i) {
        // All eight threads must have received the same object for the shared code.
        EXPECT_EQ(shared[i], shared[0]);
        EXPECT_EQ(own[i]->code(), 0xE00F0 + i);
        ordinals.insert(own[i]->ordinal());
    }
    ordinals.insert(shared[0]->ordinal());
    // Nine distinct ordinals, one for the shared field and one for each of the eight own fields,
    // show that concurrent creations never handed out the same ordinal twice.
    EXPECT_EQ(ordinals.size(), 9u);
}

// compare orders by code, so Account (0x80001) comes after Amount (0x60001). It returns 0 whenever
// either side is fdGeneric or fdInvalid, even against each other, so those two compare equal to
// everything.
TEST(FieldDef, compareOrdersByCodeExceptSpecialFields)
{
    struct Case {
        FieldDef const& a;
        FieldDef const& b;
        int expected;
    } const cases[] = {
        {fdAccount, fdAmount, 1},
        {fdAmount, fdAccount, -1},
        {fdAccount, fdAccount, 0},
        {fdAccount, fdGeneric, 0},
        {fdGeneric, fdAccount, 0},
        {fdInvalid, fdAccount, 0},
        {fdAccount, fdInvalid, 0},
        {fdGeneric, fdInvalid, 0},
    };
    for (auto const& c : cases)
        EXPECT_EQ(FieldDef::compare(c.a, c.b), c.expected) << c.a.code() << " vs " << c.b.code();
}

TEST(FieldDef, sameFieldMeansSameObject)
{
    // Equality means the same object: the looked-up Account equals fdAccount. fdInvalid differs
    // from fdGeneric, although the two share type, value and names.
    EXPECT_TRUE(fdAccount == FieldDef::lookupByName("Account"));
    EXPECT_TRUE(fdAccount != fdDestination);
    EXPECT_TRUE(fdInvalid != fdGeneric);
}
