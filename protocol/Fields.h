#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace ondine {

// Serialized types. The numbers are part of the wire format: they form the high half of every
// field code and appear in field headers, so they never change.
enum class SerialTypeId : std::int32_t {
    NotPresent = 0,
    UInt16 = 1,
    UInt32 = 2,
    UInt64 = 3,
    Hash128 = 4,
    Hash256 = 5,
    Amount = 6,
    Blob = 7,
    Account = 8,
    Object = 14,
    Array = 15,
    UInt8 = 16,
    Hash160 = 17,
    PathSet = 18,
    Vector256 = 19,
    // Types of whole-object fields; their fields never reach the binary form.
    Transaction = 10001,
    LedgerEntry = 10002,
    Validation = 10003,
    Metadata = 10004,
    // Type of the two special fields.
    Unknown = -2,
};

// Bits of a field's flag set.
enum FieldMetaFlag : std::int32_t {
    metaNever = 0,
    metaDeleteFinal = 4,
    metaDefault = 15,
    metaAlways = 16,
};

// One protocol field: its serialized type, its number within the type and its name. Fields are
// identities: they are never copied, live until the process ends, and two definitions are the
// same field only when they are the same object.
class FieldDef {
public:
    // A field of the table; registers itself so lookups by code and name find it.
    FieldDef(SerialTypeId type, int value, std::string name, int meta = metaDefault, bool signing = true);

    // A special field: no type, no name, meta 0; registered under the given code.
    explicit FieldDef(int code);

    FieldDef(FieldDef const&) = delete;
    FieldDef& operator=(FieldDef const&) = delete;

    // The field of a code. Well-formed codes missing from the table get a definition of their
    // own, made once and kept; anything else gives fdInvalid. Never throws for a bad code.
    static FieldDef const& lookupByCode(int code);

    // The field whose name is exactly the text, table first; fdInvalid when none is.
    static FieldDef const& lookupByName(std::string const& name);

    // How many definitions have been made so far: the highest ordinal.
    static int definitionCount() noexcept { return definitionCount_.load(); }

    // By code: -1, 0 or 1; the special fields compare equal to everything.
    static int compare(FieldDef const& a, FieldDef const& b) noexcept;

    // The name; for a nameless field with a value, "type/value"; otherwise empty.
    std::string displayName() const;

    int code() const noexcept { return code_; }
    SerialTypeId typeId() const noexcept { return typeId_; }
    int value() const noexcept { return value_; }
    std::string const& name() const noexcept { return name_; }
    int meta() const noexcept { return meta_; }
    int ordinal() const noexcept { return ordinal_; }
    bool signing() const noexcept { return signing_ != 0; }
    std::string const& jsonKey() const noexcept { return jsonKey_; }

private:
    struct RuntimeTag {};
    // A field first met at run time: named "type/value", not in the table's registry.
    FieldDef(RuntimeTag, int type, int value);

    static std::atomic<int> definitionCount_;

    std::int32_t code_;
    SerialTypeId typeId_;
    std::int32_t value_;
    std::string name_;
    std::int32_t meta_;
    std::int32_t ordinal_;
    std::uint8_t signing_;
    std::string jsonKey_;
};

inline bool operator==(FieldDef const& a, FieldDef const& b) noexcept { return &a == &b; }
inline bool operator!=(FieldDef const& a, FieldDef const& b) noexcept { return &a != &b; }

// Every definition of the table by code, the special fields included. Complete before main
// runs and never changed afterwards, so it is read without a lock.
std::map<int, FieldDef const*> const& knownFieldsByCode();

template <typename Integer>
class STInteger;
template <std::size_t Bits>
class STBitString;
class STAmount;
class STBlob;
class STAccount;
class STVector256;

// A field whose type also names the class of its values, for typed access to objects.
template <typename T>
class FieldDefOf : public FieldDef {
public:
    FieldDefOf(SerialTypeId type, int value, std::string name, int meta = metaDefault, bool signing = true)
        : FieldDef(type, value, std::move(name), meta, signing)
    {
    }
};

// The answer of the lookups when no field fits.
extern FieldDef const fdInvalid;
// The field of values that belong to no field.
extern FieldDef const fdGeneric;

extern FieldDef const fdLedgerEntry;
extern FieldDef const fdTransaction;
extern FieldDef const fdValidation;
extern FieldDef const fdMetadata;
extern FieldDef const fdhash;
extern FieldDef const fdindex;
extern FieldDefOf<STInteger<std::uint8_t>> const fdCloseResolution;
extern FieldDefOf<STInteger<std::uint8_t>> const fdMethod;
extern FieldDefOf<STInteger<std::uint8_t>> const fdTransactionResult;
extern FieldDefOf<STInteger<std::uint8_t>> const fdTickSize;
extern FieldDefOf<STInteger<std::uint16_t>> const fdLedgerEntryType;
extern FieldDefOf<STInteger<std::uint16_t>> const fdTransactionType;
extern FieldDefOf<STInteger<std::uint16_t>> const fdSignerWeight;
extern FieldDefOf<STInteger<std::uint32_t>> const fdFlags;
extern FieldDefOf<STInteger<std::uint32_t>> const fdSourceTag;
extern FieldDefOf<STInteger<std::uint32_t>> const fdSequence;
extern FieldDefOf<STInteger<std::uint32_t>> const fdPreviousTxnLgrSeq;
extern FieldDefOf<STInteger<std::uint32_t>> const fdLedgerSequence;
extern FieldDefOf<STInteger<std::uint32_t>> const fdCloseTime;
extern FieldDefOf<STInteger<std::uint32_t>> const fdParentCloseTime;
extern FieldDefOf<STInteger<std::uint32_t>> const fdSigningTime;
extern FieldDefOf<STInteger<std::uint32_t>> const fdExpiration;
extern FieldDefOf<STInteger<std::uint32_t>> const fdTransferRate;
extern FieldDefOf<STInteger<std::uint32_t>> const fdWalletSize;
extern FieldDefOf<STInteger<std::uint32_t>> const fdOwnerCount;
extern FieldDefOf<STInteger<std::uint32_t>> const fdDestinationTag;
extern FieldDefOf<STInteger<std::uint32_t>> const fdHighQualityIn;
extern FieldDefOf<STInteger<std::uint32_t>> const fdHighQualityOut;
extern FieldDefOf<STInteger<std::uint32_t>> const fdLowQualityIn;
extern FieldDefOf<STInteger<std::uint32_t>> const fdLowQualityOut;
extern FieldDefOf<STInteger<std::uint32_t>> const fdQualityIn;
extern FieldDefOf<STInteger<std::uint32_t>> const fdQualityOut;
extern FieldDefOf<STInteger<std::uint32_t>> const fdStampEscrow;
extern FieldDefOf<STInteger<std::uint32_t>> const fdBondAmount;
extern FieldDefOf<STInteger<std::uint32_t>> const fdLoadFee;
extern FieldDefOf<STInteger<std::uint32_t>> const fdOfferSequence;
extern FieldDefOf<STInteger<std::uint32_t>> const fdFirstLedgerSequence;
extern FieldDefOf<STInteger<std::uint32_t>> const fdLastLedgerSequence;
extern FieldDefOf<STInteger<std::uint32_t>> const fdTransactionIndex;
extern FieldDefOf<STInteger<std::uint32_t>> const fdOperationLimit;
extern FieldDefOf<STInteger<std::uint32_t>> const fdReferenceFeeUnits;
extern FieldDefOf<STInteger<std::uint32_t>> const fdReserveBase;
extern FieldDefOf<STInteger<std::uint32_t>> const fdReserveIncrement;
extern FieldDefOf<STInteger<std::uint32_t>> const fdSetFlag;
extern FieldDefOf<STInteger<std::uint32_t>> const fdClearFlag;
extern FieldDefOf<STInteger<std::uint32_t>> const fdSignerQuorum;
extern FieldDefOf<STInteger<std::uint32_t>> const fdCancelAfter;
extern FieldDefOf<STInteger<std::uint32_t>> const fdFinishAfter;
extern FieldDefOf<STInteger<std::uint32_t>> const fdSignerListID;
extern FieldDefOf<STInteger<std::uint32_t>> const fdSettleDelay;
extern FieldDefOf<STInteger<std::uint64_t>> const fdIndexNext;
extern FieldDefOf<STInteger<std::uint64_t>> const fdIndexPrevious;
extern FieldDefOf<STInteger<std::uint64_t>> const fdBookNode;
extern FieldDefOf<STInteger<std::uint64_t>> const fdOwnerNode;
extern FieldDefOf<STInteger<std::uint64_t>> const fdBaseFee;
extern FieldDefOf<STInteger<std::uint64_t>> const fdExchangeRate;
extern FieldDefOf<STInteger<std::uint64_t>> const fdLowNode;
extern FieldDefOf<STInteger<std::uint64_t>> const fdHighNode;
extern FieldDefOf<STInteger<std::uint64_t>> const fdDestinationNode;
extern FieldDefOf<STInteger<std::uint64_t>> const fdCookie;
extern FieldDefOf<STBitString<128>> const fdEmailHash;
extern FieldDefOf<STBitString<160>> const fdTakerPaysCurrency;
extern FieldDefOf<STBitString<160>> const fdTakerPaysIssuer;
extern FieldDefOf<STBitString<160>> const fdTakerGetsCurrency;
extern FieldDefOf<STBitString<160>> const fdTakerGetsIssuer;
extern FieldDefOf<STBitString<256>> const fdLedgerHash;
extern FieldDefOf<STBitString<256>> const fdParentHash;
extern FieldDefOf<STBitString<256>> const fdTransactionHash;
extern FieldDefOf<STBitString<256>> const fdAccountHash;
extern FieldDefOf<STBitString<256>> const fdPreviousTxnID;
extern FieldDefOf<STBitString<256>> const fdLedgerIndex;
extern FieldDefOf<STBitString<256>> const fdWalletLocator;
extern FieldDefOf<STBitString<256>> const fdRootIndex;
extern FieldDefOf<STBitString<256>> const fdAccountTxnID;
extern FieldDefOf<STBitString<256>> const fdBookDirectory;
extern FieldDefOf<STBitString<256>> const fdInvoiceID;
extern FieldDefOf<STBitString<256>> const fdNickname;
extern FieldDefOf<STBitString<256>> const fdAmendment;
extern FieldDefOf<STBitString<256>> const fdTicketID;
extern FieldDefOf<STBitString<256>> const fdDigest;
extern FieldDefOf<STBitString<256>> const fdChannel;
extern FieldDefOf<STBitString<256>> const fdConsensusHash;
extern FieldDefOf<STBitString<256>> const fdCheckID;
extern FieldDefOf<STAmount> const fdAmount;
extern FieldDefOf<STAmount> const fdBalance;
extern FieldDefOf<STAmount> const fdLimitAmount;
extern FieldDefOf<STAmount> const fdTakerPays;
extern FieldDefOf<STAmount> const fdTakerGets;
extern FieldDefOf<STAmount> const fdLowLimit;
extern FieldDefOf<STAmount> const fdHighLimit;
extern FieldDefOf<STAmount> const fdFee;
extern FieldDefOf<STAmount> const fdSendMax;
extern FieldDefOf<STAmount> const fdDeliverMin;
extern FieldDefOf<STAmount> const fdMinimumOffer;
extern FieldDefOf<STAmount> const fdOndineEscrow;
extern FieldDefOf<STAmount> const fdDeliveredAmount;
extern FieldDefOf<STBlob> const fdPublicKey;
extern FieldDefOf<STBlob> const fdSigningPubKey;
extern FieldDefOf<STBlob> const fdSignature;
extern FieldDefOf<STBlob> const fdMessageKey;
extern FieldDefOf<STBlob> const fdTxnSignature;
extern FieldDefOf<STBlob> const fdDomain;
extern FieldDefOf<STBlob> const fdFundCode;
extern FieldDefOf<STBlob> const fdRemoveCode;
extern FieldDefOf<STBlob> const fdExpireCode;
extern FieldDefOf<STBlob> const fdCreateCode;
extern FieldDefOf<STBlob> const fdMemoType;
extern FieldDefOf<STBlob> const fdMemoData;
extern FieldDefOf<STBlob> const fdMemoFormat;
extern FieldDefOf<STBlob> const fdFulfillment;
extern FieldDefOf<STBlob> const fdCondition;
extern FieldDefOf<STBlob> const fdMasterSignature;
extern FieldDefOf<STAccount> const fdAccount;
extern FieldDefOf<STAccount> const fdOwner;
extern FieldDefOf<STAccount> const fdDestination;
extern FieldDefOf<STAccount> const fdIssuer;
extern FieldDefOf<STAccount> const fdAuthorize;
extern FieldDefOf<STAccount> const fdUnauthorize;
extern FieldDefOf<STAccount> const fdTarget;
extern FieldDefOf<STAccount> const fdRegularKey;
extern FieldDef const fdPaths;
extern FieldDefOf<STVector256> const fdIndexes;
extern FieldDefOf<STVector256> const fdHashes;
extern FieldDefOf<STVector256> const fdAmendments;
extern FieldDef const fdTransactionMetaData;
extern FieldDef const fdCreatedNode;
extern FieldDef const fdDeletedNode;
extern FieldDef const fdModifiedNode;
extern FieldDef const fdPreviousFields;
extern FieldDef const fdFinalFields;
extern FieldDef const fdNewFields;
extern FieldDef const fdTemplateEntry;
extern FieldDef const fdMemo;
extern FieldDef const fdSignerEntry;
extern FieldDef const fdSigner;
extern FieldDef const fdMajority;
extern FieldDef const fdSigners;
extern FieldDef const fdSignerEntries;
extern FieldDef const fdTemplate;
extern FieldDef const fdNecessary;
extern FieldDef const fdSufficient;
extern FieldDef const fdAffectedNodes;
extern FieldDef const fdMemos;
extern FieldDef const fdMajorities;

} // namespace ondine
