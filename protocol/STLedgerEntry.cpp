/*
 * Builds ledger entries in three ways: fresh from a key, read from bytes, or converted from an
 * object. Each way fixes the entry type through the LedgerFormats registry and applies that
 * format's field template. The key is kept beside the fields, never among them. Threading rewrites
 * the previous-transaction fields, and the text and JSON forms add the key.
 */
#include "protocol/STLedgerEntry.h"

#include "foundation/Exceptions.h"
#include "foundation/Hex.h"
#include "foundation/Journal.h"

#include <stdexcept>
#include <utility>

namespace ondine {

namespace {

// Every constructor passes through here, so no entry is built for a type that has no format.
LedgerFormats::Entry const& requireFormat(LedgerEntryType type)
{
    LedgerFormats::Entry const* const format = LedgerFormats::singleton().findByType(type);
    if (format == nullptr)
        throwWithLog<std::runtime_error>("invalid ledger entry type");
    return *format;
}

} // namespace

STLedgerEntry::STLedgerEntry(LedgerKey const& key)
    : STObject(fdLedgerEntry), key_(key.key), entryType_(key.type)
{
    // The template comes first, so the type field already has its place in template order when it
    // is set.
    resetToTemplate(requireFormat(entryType_).fields);
    setU16(fdLedgerEntryType, static_cast<std::uint16_t>(entryType_));
}

STLedgerEntry::STLedgerEntry(SerialIter& iter, Bits256 const& key)
    : STObject(fdLedgerEntry), key_(key), entryType_(LedgerEntryType::Invalid)
{
    // Depth 0 marks a top-level object; entryType_ stays Invalid until resolveEntryType runs.
    readFields(iter, 0);
    resolveEntryType();
}

STLedgerEntry::STLedgerEntry(STObject const& object, Bits256 const& key)
    : STObject(object), key_(key), entryType_(LedgerEntryType::Invalid)
{
    // The copied object keeps its own field, so the entry's field is set explicitly.
    setFieldDef(fdLedgerEntry);
    resolveEntryType();
}

void STLedgerEntry::resolveEntryType()
{
    LedgerFormats::Entry const& format = requireFormat(static_cast<LedgerEntryType>(getU16(fdLedgerEntryType)));
    // entryType_ is taken from the format found, so a type field naming no format has already
    // thrown.
    entryType_ = format.type;
    // Reorders the fields to the template and throws FieldErr when a required field is missing or
    // a stray field is present.
    applyTemplate(format.fields);
}

bool STLedgerEntry::isThreadedType() const
{
    // With a template, the answer depends on the type alone, even when the entry's field is
    // absent; without one, it depends on whether an entry for that field exists.
    if (FieldTemplate const* const fields = fieldTemplate())
        return fields->positionOf(fdPreviousTxnID) >= 0;
    return findField(fdPreviousTxnID) != nullptr;
}

bool STLedgerEntry::thread(Bits256 const& txId, std::uint32_t ledgerSeq, Bits256& previousTxId,
                           std::uint32_t& previousLedgerSeq)
{
    Bits256 const old = getBits256(fdPreviousTxnID);
    auto const journal = diagnosticJournal();
    if (journal.sink().enabledFor(gorm::info))
        journal.atInfo() << "Thread Tx:" << toHex(txId) << " prev:" << toHex(old);
    // Threading the same transaction twice leaves both the entry and the out-parameters unchanged.
    if (old == txId)
        return false;
    // Example: an entry last touched by transaction A in ledger 10 and threaded with B in ledger
    // 12 hands back A and 10, and its fields become B and 12.
    std::uint32_t const oldLedgerSeq = getU32(fdPreviousTxnLgrSeq);
    previousTxId = old;
    previousLedgerSeq = oldLedgerSeq;
    setBits256(fdPreviousTxnID, txId);
    setU32(fdPreviousTxnLgrSeq, ledgerSeq);
    return true;
}

std::string STLedgerEntry::labeledText() const
{
    LedgerFormats::Entry const& format = requireFormat(entryType_);
    return "\"" + toHex(key_) + "\" = { " + format.name + ", " + STObject::labeledText() + "}";
}

std::string STLedgerEntry::valueText() const
{
    return "{ " + toHex(key_) + ", " + STObject::valueText() + " }";
}

Json::Element STLedgerEntry::toJson(int options) const
{
    static constexpr Json::StaticText indexKey("index");
    Json::Element json = STObject::toJson(options);
    // The key is written after the fields, under the member "index".
    json[indexKey] = Json::Element(toHex(key_));
    return json;
}

STBase* STLedgerEntry::copyInto(std::size_t size, void* buffer) const
{
    return emplace<STLedgerEntry>(size, buffer, *this);
}

STBase* STLedgerEntry::moveInto(std::size_t size, void* buffer)
{
    return emplace<STLedgerEntry>(size, buffer, std::move(*this));
}

} // namespace ondine
