/*
 * Reads and writes single fields of an STObject by type, and its flags. Getters go through
 * typedEntry, which tells three cases apart. A missing entry throws "Field not found". A
 * not-present entry gives null, and the getter then answers zero, an empty value or a shared empty
 * object. An entry of another class throws "Wrong field type". Setters go through typedTarget,
 * which makes the field present before its value is set; flags are the 32-bit value of fdFlags.
 */
#include "protocol/STArray.h"
#include "protocol/STObject.h"
#include "protocol/STPathSet.h"

#include <utility>

// The typed getters and setters of STObject and its flags.

namespace ondine {

template <typename T>
T const* STObject::typedEntry(FieldDef const& field) const
{
    STBase const* const entry = findField(field);
    if (entry == nullptr)
        detail::throwFieldNotFound();
    // A not-present entry is a template field that has no value yet; null lets the getter answer a
    // default instead of throwing.
    if (entry->typeId() == SerialTypeId::NotPresent)
        return nullptr;
    auto const* const typed = dynamic_cast<T const*>(entry);
    if (typed == nullptr)
        detail::throwWrongFieldType();
    return typed;
}

namespace {

// Serves any entry class with value_type and value(); for example, getU32 on a not-present field
// returns the fallback 0.
template <typename T>
auto valueOr(T const* entry, typename T::value_type fallback)
{
    return entry == nullptr ? fallback : entry->value();
}

// The values a getter answers for a not-present field, made once and kept until exit.
template <typename T>
T const& emptyOf()
{
    // Bound to fdGeneric, so the returned object carries the generic field, not the one asked for;
    // C++ makes this one-time initialisation thread-safe.
    static T const empty(fdGeneric);
    return empty;
}

} // namespace

std::uint8_t STObject::getU8(FieldDef const& field) const
{
    return valueOr(typedEntry<STUInt8>(field), 0);
}

std::uint16_t STObject::getU16(FieldDef const& field) const
{
    return valueOr(typedEntry<STUInt16>(field), 0);
}

std::uint32_t STObject::getU32(FieldDef const& field) const
{
    return valueOr(typedEntry<STUInt32>(field), 0);
}

std::uint64_t STObject::getU64(FieldDef const& field) const
{
    return valueOr(typedEntry<STUInt64>(field), 0);
}

Bits128 STObject::getBits128(FieldDef const& field) const
{
    return valueOr(typedEntry<STHash128>(field), Bits128());
}

Bits160 STObject::getBits160(FieldDef const& field) const
{
    return valueOr(typedEntry<STHash160>(field), Bits160());
}

Bits256 STObject::getBits256(FieldDef const& field) const
{
    return valueOr(typedEntry<STHash256>(field), Bits256());
}

AccountIdentifier STObject::getAccount(FieldDef const& field) const
{
    STAccount const* const entry = typedEntry<STAccount>(field);
    return entry == nullptr ? AccountIdentifier() : entry->value();
}

Blob STObject::getBlob(FieldDef const& field) const
{
    STBlob const* const entry = typedEntry<STBlob>(field);
    // Copies the bytes into a new Blob, so the result does not depend on the object afterwards;
    // findBlob answers a Slice instead.
    return entry == nullptr ? Blob() : Blob(entry->data(), entry->data() + entry->size());
}

STAmount const& STObject::getAmount(FieldDef const& field) const
{
    // One zero amount, bound to fdGeneric, is shared by every call that finds a not-present entry.
    static STAmount const zero(fdGeneric, std::uint64_t{0});
    STAmount const* const entry = typedEntry<STAmount>(field);
    return entry == nullptr ? zero : *entry;
}

STPathSet const& STObject::getPathSet(FieldDef const& field) const
{
    STPathSet const* const entry = typedEntry<STPathSet>(field);
    return entry == nullptr ? emptyOf<STPathSet>() : *entry;
}

STVector256 const& STObject::getVector256(FieldDef const& field) const
{
    STVector256 const* const entry = typedEntry<STVector256>(field);
    return entry == nullptr ? emptyOf<STVector256>() : *entry;
}

STArray const& STObject::getArray(FieldDef const& field) const
{
    STArray const* const entry = typedEntry<STArray>(field);
    return entry == nullptr ? emptyOf<STArray>() : *entry;
}

std::optional<Slice> STObject::findBlob(FieldDef const& field) const
{
    STBase const* const entry = findField(field);
    // Unlike typedEntry, a missing entry and a not-present one both give nullopt; only an entry of
    // another class still throws.
    if (entry == nullptr || entry->typeId() == SerialTypeId::NotPresent)
        return std::nullopt;
    auto const* const blob = dynamic_cast<STBlob const*>(entry);
    if (blob == nullptr)
        detail::throwWrongFieldType();
    return blob->slice();
}

void STObject::setU8(FieldDef const& field, std::uint8_t value)
{
    typedTarget<STUInt8>(field).setValue(value);
}

void STObject::setU16(FieldDef const& field, std::uint16_t value)
{
    typedTarget<STUInt16>(field).setValue(value);
}

void STObject::setU32(FieldDef const& field, std::uint32_t value)
{
    typedTarget<STUInt32>(field).setValue(value);
}

void STObject::setU64(FieldDef const& field, std::uint64_t value)
{
    typedTarget<STUInt64>(field).setValue(value);
}

// The setters that take a value by reference copy it before they make the target: the value
// may live in this very object, whose entries move when the target is added.

void STObject::setBits128(FieldDef const& field, Bits128 const& value)
{
    Bits128 const copy = value;
    typedTarget<STHash128>(field).setValue(copy);
}

void STObject::setBits256(FieldDef const& field, Bits256 const& value)
{
    Bits256 const copy = value;
    typedTarget<STHash256>(field).setValue(copy);
}

void STObject::setAccount(FieldDef const& field, AccountIdentifier const& value)
{
    AccountIdentifier const copy = value;
    typedTarget<STAccount>(field).setValue(copy);
}

void STObject::setBlob(FieldDef const& field, Blob const& value)
{
    ByteBuffer copy(value.data(), value.size());
    typedTarget<STBlob>(field).setValue(std::move(copy));
}

void STObject::setBlob(FieldDef const& field, Slice value)
{
    ByteBuffer copy(value);
    typedTarget<STBlob>(field).setValue(std::move(copy));
}

void STObject::setBlob(FieldDef const& field, ByteBuffer value)
{
    // The buffer is already owned by value, so it moves straight in without a second copy.
    typedTarget<STBlob>(field).setValue(std::move(value));
}

void STObject::setAmount(FieldDef const& field, STAmount const& value)
{
    STAmount const copy(value);
    typedTarget<STAmount>(field) = copy;
}

// The copies are moved in; moving keeps the target's own field, as assignment does.
void STObject::setPathSet(FieldDef const& field, STPathSet const& value)
{
    STPathSet copy(value);
    typedTarget<STPathSet>(field) = std::move(copy);
}

void STObject::setVector256(FieldDef const& field, STVector256 const& value)
{
    STVector256 copy(value);
    typedTarget<STVector256>(field) = std::move(copy);
}

// An array's move takes the other's field, so the copy is assigned instead.
void STObject::setArray(FieldDef const& field, STArray const& value)
{
    STArray const copy(value);
    typedTarget<STArray>(field) = copy;
}

STObject& STObject::editObject(FieldDef const& field)
{
    // A not-present field, or a missing one in a free-form object, is created first, so the caller
    // always gets an object to edit.
    return typedTarget<STObject>(field);
}

STArray& STObject::editArray(FieldDef const& field)
{
    return typedTarget<STArray>(field);
}

std::uint32_t STObject::flags() const noexcept
{
    // dynamic_cast of a null pointer is null, so a missing field or any entry that is not an
    // STUInt32 reads as 0, and this never throws.
    auto const* const value = dynamic_cast<STUInt32 const*>(findField(fdFlags));
    return value == nullptr ? 0 : value->value();
}

bool STObject::setFlag(std::uint32_t bits)
{
    // With create, a free-form object gains fdFlags; false, with nothing changed, when no STUInt32
    // comes back.
    auto* const value = dynamic_cast<STUInt32*>(accessField(fdFlags, true));
    if (value == nullptr)
        return false;
    // Bits are only added: flags 0x1 with bits 0x4 become 0x5.
    value->setValue(value->value() | bits);
    return true;
}

bool STObject::clearFlag(std::uint32_t bits)
{
    // findField rather than accessField: clearing bits in an absent field creates nothing and
    // returns false.
    auto* const value = dynamic_cast<STUInt32*>(findField(fdFlags));
    if (value == nullptr)
        return false;
    // Only the given bits drop: flags 0x5 with bits 0x4 become 0x1.
    value->setValue(value->value() & ~bits);
    return true;
}

} // namespace ondine
