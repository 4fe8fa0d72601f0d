#pragma once

#include "foundation/Bytes.h"
#include "foundation/CountedObject.h"
#include "foundation/FixedBits.h"
#include "protocol/DigestPrefix.h"
#include "protocol/FieldTemplate.h"
#include "protocol/STAccount.h"
#include "protocol/STAmount.h"
#include "protocol/STBitString.h"
#include "protocol/STBlob.h"
#include "protocol/STInteger.h"
#include "protocol/STVar.h"
#include "protocol/STVector256.h"
#include "protocol/Serializer.h"
#include "protocol/Tokens.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ondine {

class STArray;
class STPathSet;

// Which fields serializeFields writes: those covered by signatures, or all.
enum class FieldSelection : std::int32_t {
    SigningFields = 0,
    AllFields = 1,
};

namespace detail {

[[noreturn]] void throwTemplateFieldError(FieldDef const& field);
[[noreturn]] void throwFieldNotFound();
[[noreturn]] void throwWrongFieldType();

// How a value of the typed access is compared with the default of its class, held, and stored.
// A value is held (copied into a value of its own) before it is stored: the value handed in may
// live in the very object written to, whose entries move while the target is made.
template <typename T>
struct FieldValueTraits;

template <typename Integer>
struct FieldValueTraits<STInteger<Integer>> {
    using type = Integer;
    using held = Integer;
    static bool isDefault(Integer value) noexcept { return value == 0; }
    static void assign(STInteger<Integer>& target, Integer value) noexcept { target.setValue(value); }
};

template <std::size_t Bits>
struct FieldValueTraits<STBitString<Bits>> {
    using type = FixedBits<Bits>;
    using held = FixedBits<Bits>;
    static bool isDefault(type const& value) noexcept { return value.isZero(); }
    static void assign(STBitString<Bits>& target, type const& value) noexcept { target.setValue(value); }
};

template <>
struct FieldValueTraits<STAccount> {
    using type = AccountIdentifier;
    using held = AccountIdentifier;
    static bool isDefault(type const& value) noexcept { return value.isZero(); }
    static void assign(STAccount& target, type const& value) noexcept { target.setValue(value); }
};

template <>
struct FieldValueTraits<STBlob> {
    using type = Slice;
    using held = ByteBuffer;
    static bool isDefault(Slice value) noexcept { return value.empty(); }
    static void assign(STBlob& target, ByteBuffer&& value) noexcept { target.setValue(std::move(value)); }
};

template <>
struct FieldValueTraits<STAmount> {
    using type = STAmount;
    using held = STAmount;
    static bool isDefault(STAmount const& value) noexcept { return value == STAmount(std::uint64_t{0}, false); }
    static void assign(STAmount& target, STAmount const& value) { target = value; }
};

template <>
struct FieldValueTraits<STVector256> {
    using type = std::vector<Bits256>;
    using held = std::vector<Bits256>;
    static bool isDefault(type const& value) noexcept { return value.empty(); }
    static void assign(STVector256& target, type&& value) noexcept { target = std::move(value); }
};

} // namespace detail

// An object of fields: each value held in an STVar, in object order, optionally governed by a
// template that says which fields it may hold and in which order. Its binary form orders the
// fields by code whatever their order in the object.
class STObject : public STBase, public CountedObject<STObject> {
public:
    // A template the object does not meet.
    class FieldErr : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Assignment to one typed field of an object, through operator[].
    template <typename T>
    class FieldRef {
    public:
        using value_type = typename detail::FieldValueTraits<T>::type;

        FieldRef(STObject& object, FieldPresence presence, FieldDefOf<T> const& field) noexcept
            : object_(&object), presence_(presence), field_(&field)
        {
        }

        // A default value stored into a Default field removes the field instead.
        FieldRef& operator=(value_type const& value)
        {
            store(value);
            return *this;
        }
        void store(value_type const& value);

        STObject& object() const noexcept { return *object_; }
        FieldPresence presence() const noexcept { return presence_; }
        FieldDefOf<T> const& field() const noexcept { return *field_; }

    private:
        STObject* object_;
        FieldPresence presence_;
        FieldDefOf<T> const* field_;
    };

    static char const* countedObjectLabel() noexcept { return "STObject"; }

    // Free-form and empty.
    explicit STObject(FieldDef const& field);
    // Every field of the template: required ones with their default values, the others as
    // not-present entries.
    STObject(FieldTemplate const& fieldTemplate, FieldDef const& field);
    // Read from the bytes, then checked against the template.
    STObject(FieldTemplate const& fieldTemplate, SerialIter& iter, FieldDef const& field);
    // Read from the bytes as a nested object at the given depth; deeper than maxObjectDepth
    // throws std::runtime_error "Maximum nesting depth of STObject exceeded".
    STObject(SerialIter& iter, FieldDef const& field, int depth);
    STObject(STObject const& other) = default;
    STObject(STObject&& other) noexcept;
    // Keeps this object's own field (the STBase rule) and copies the rest.
    STObject& operator=(STObject const& other) = default;
    // Takes the other's field, template and entries.
    STObject& operator=(STObject&& other) noexcept;
    ~STObject() override = default;

    FieldTemplate const* fieldTemplate() const noexcept { return fieldTemplate_; }

    // The entries in object order.
    std::size_t size() const noexcept { return fields_.size(); }
    bool empty() const noexcept { return fields_.empty(); }
    STBase const& entryAt(std::size_t index) const { return *fields_[index]; }
    STBase& entryAt(std::size_t index) { return *fields_[index]; }
    std::vector<STVar>::const_iterator begin() const noexcept { return fields_.begin(); }
    std::vector<STVar>::const_iterator end() const noexcept { return fields_.end(); }
    // Appends an entry as it is, without a template check.
    void emplaceBack(STVar&& entry);

    // -1 when the field has no entry.
    int fieldPosition(FieldDef const& field) const noexcept;
    FieldDef const& fieldDefAt(std::size_t index) const { return fields_[index]->fieldDef(); }
    STBase const* findField(FieldDef const& field) const noexcept;
    STBase* findField(FieldDef const& field) noexcept;
    // With create, a free-form object without the field gains its default value.
    STBase* accessField(FieldDef const& field, bool create);
    // std::runtime_error "Field not found" when the field has no entry.
    STBase const& requireField(FieldDef const& field) const;
    STBase& requireField(FieldDef const& field);
    bool hasField(FieldDef const& field) const noexcept;

    STBase& ensureField(FieldDef const& field);
    void clearField(FieldDef const& field);
    bool removeField(FieldDef const& field);
    void removeFieldAt(std::size_t index);
    void replaceField(STBase const& value);
    void replaceField(STBase&& value);
    bool containsEqual(STBase const& value) const;

    // Typed reads: "Field not found" without an entry, the class's default for a not-present
    // entry, "Wrong field type" for a value of another class.
    std::uint8_t getU8(FieldDef const& field) const;
    std::uint16_t getU16(FieldDef const& field) const;
    std::uint32_t getU32(FieldDef const& field) const;
    std::uint64_t getU64(FieldDef const& field) const;
    Bits128 getBits128(FieldDef const& field) const;
    Bits160 getBits160(FieldDef const& field) const;
    Bits256 getBits256(FieldDef const& field) const;
    AccountIdentifier getAccount(FieldDef const& field) const;
    Blob getBlob(FieldDef const& field) const;
    STAmount const& getAmount(FieldDef const& field) const;
    STPathSet const& getPathSet(FieldDef const& field) const;
    STVector256 const& getVector256(FieldDef const& field) const;
    STArray const& getArray(FieldDef const& field) const;
    // Never throws for a missing field.
    std::optional<Slice> findBlob(FieldDef const& field) const;

    // Typed writes: the field is made present first; "Field not found" when a templated object
    // has no place for it, "Wrong field type" for a value of another class.
    void setU8(FieldDef const& field, std::uint8_t value);
    void setU16(FieldDef const& field, std::uint16_t value);
    void setU32(FieldDef const& field, std::uint32_t value);
    void setU64(FieldDef const& field, std::uint64_t value);
    void setBits128(FieldDef const& field, Bits128 const& value);
    void setBits256(FieldDef const& field, Bits256 const& value);
    void setAccount(FieldDef const& field, AccountIdentifier const& value);
    void setBlob(FieldDef const& field, Blob const& value);
    void setBlob(FieldDef const& field, Slice value);
    void setBlob(FieldDef const& field, ByteBuffer value);
    void setAmount(FieldDef const& field, STAmount const& value);
    void setPathSet(FieldDef const& field, STPathSet const& value);
    void setVector256(FieldDef const& field, STVector256 const& value);
    void setArray(FieldDef const& field, STArray const& value);
    STObject& editObject(FieldDef const& field);
    STArray& editArray(FieldDef const& field);

    // With a template that has no place for the field, throws FieldErr.
    template <typename T>
    FieldRef<T> operator[](FieldDefOf<T> const& field);

    std::uint32_t flags() const noexcept;
    bool setFlag(std::uint32_t bits);
    bool clearFlag(std::uint32_t bits);
    bool hasFlags(std::uint32_t bits) const noexcept { return (flags() & bits) == bits; }

    void resetToTemplate(FieldTemplate const& fieldTemplate);
    // Puts the entries into template order, filling in absent optional fields; throws FieldErr
    // for the first violation. The template stays set even then: callers discard the object.
    void applyTemplate(FieldTemplate const& fieldTemplate);
    void applyInnerTemplate(FieldDef const& field);

    // The fields, without any header or end marker of the object itself.
    void serializeFields(SerialWriter& writer, FieldSelection selection) const;
    SerialWriter serialized() const;
    Bits256 digest(DigestPrefix prefix) const;
    Bits256 signingDigest(DigestPrefix prefix) const;

    // The present entries whose fields reach the binary form, in field-code order.
    std::vector<STBase const*> orderedFields(FieldSelection selection) const;

    bool sameEntries(STObject const& other) const;
    bool sameSortedFields(STObject const& other) const;
    // Present fields that reach the binary form, whatever their order.
    bool operator==(STObject const& other) const;
    bool operator!=(STObject const& other) const { return !(*this == other); }

    STBase* copyInto(std::size_t size, void* buffer) const override;
    STBase* moveInto(std::size_t size, void* buffer) override;
    SerialTypeId typeId() const override { return SerialTypeId::Object; }
    std::string labeledText() const override;
    std::string valueText() const override;
    Json::Element toJson(int options) const override;
    void serialize(SerialWriter& writer) const override { serializeFields(writer, FieldSelection::AllFields); }
    bool sameValue(STBase const& other) const override;
    bool holdsDefault() const override { return fields_.empty(); }

protected:
    // Reads fields until the end-of-object marker (true) or the end of the bytes (false).
    bool readFields(SerialIter& iter, int depth);

private:
    template <typename T>
    T const* typedEntry(FieldDef const& field) const;
    template <typename T>
    T& typedTarget(FieldDef const& field);
    void placeEntry(STVar&& entry);

    std::vector<STVar> fields_;
    FieldTemplate const* fieldTemplate_ = nullptr;
};

// The prefix as four big-endian bytes, then the selected fields: the data that digests and
// signatures of an object are made over.
SerialWriter prefixedFields(STObject const& object, DigestPrefix prefix, FieldSelection selection);

template <typename T>
STObject::FieldRef<T> STObject::operator[](FieldDefOf<T> const& field)
{
    FieldPresence presence = FieldPresence::Invalid;
    if (fieldTemplate_ != nullptr) {
        int const position = fieldTemplate_->positionOf(field);
        if (position < 0)
            detail::throwTemplateFieldError(field);
        presence = (*fieldTemplate_)[static_cast<std::size_t>(position)].presence;
    }
    return FieldRef<T>(*this, presence, field);
}

template <typename T>
T& STObject::typedTarget(FieldDef const& field)
{
    STBase* target = accessField(field, true);
    if (target == nullptr)
        detail::throwFieldNotFound();
    if (target->typeId() == SerialTypeId::NotPresent)
        target = &ensureField(field);
    auto* const typed = dynamic_cast<T*>(target);
    if (typed == nullptr)
        detail::throwWrongFieldType();
    return *typed;
}

template <typename T>
void STObject::FieldRef<T>::store(value_type const& value)
{
    using Traits = detail::FieldValueTraits<T>;
    if (presence_ == FieldPresence::Default && Traits::isDefault(value)) {
        object_->clearField(*field_);
        return;
    }
    typename Traits::held owned(value);
    Traits::assign(object_->typedTarget<T>(*field_), std::move(owned));
}

} // namespace ondine
