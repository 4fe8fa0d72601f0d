#pragma once

#include "foundation/CountedObject.h"
#include "foundation/FixedBits.h"
#include "protocol/LedgerFormats.h"
#include "protocol/LedgerKeys.h"
#include "protocol/STObject.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ondine {

// One item of ledger state under its key: an object under the template of its entry type.
// The type and template are fixed at construction; a later change of the LedgerEntryType
// field does not change entryType.
class STLedgerEntry : public STObject, public CountedObject<STLedgerEntry> {
public:
    static char const* countedObjectLabel() noexcept { return "STLedgerEntry"; }

    // A fresh entry of the key's type with the template's defaults; std::runtime_error
    // "invalid ledger entry type" for a type of no format.
    explicit STLedgerEntry(LedgerKey const& key);
    // Fields read from the bytes, then checked against the template of their type.
    STLedgerEntry(SerialIter& iter, Bits256 const& key);
    STLedgerEntry(STObject const& object, Bits256 const& key);
    STLedgerEntry(STLedgerEntry const& other) = default;
    STLedgerEntry(STLedgerEntry&& other) noexcept = default;
    ~STLedgerEntry() override = default;

    Bits256 const& key() const noexcept { return key_; }
    LedgerEntryType entryType() const noexcept { return entryType_; }

    // Whether the entry records the last transaction that changed it.
    bool isThreadedType() const;
    // Makes txId the entry's last transaction, handing back the one it replaces with its
    // ledger sequence; false, changing nothing, when txId is already the last one.
    bool thread(Bits256 const& txId, std::uint32_t ledgerSeq, Bits256& previousTxId, std::uint32_t& previousLedgerSeq);

    STBase* copyInto(std::size_t size, void* buffer) const override;
    STBase* moveInto(std::size_t size, void* buffer) override;
    SerialTypeId typeId() const override { return SerialTypeId::LedgerEntry; }
    std::string labeledText() const override;
    std::string valueText() const override;
    // The fields' JSON with the member "index", the key.
    Json::Element toJson(int options) const override;

private:
    // Type and template from the LedgerEntryType field.
    void resolveEntryType();

    Bits256 key_;
    LedgerEntryType entryType_;
};

} // namespace ondine
