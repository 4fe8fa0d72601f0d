/*
 * Declares the byte-string field, which owns its bytes in a ByteBuffer and offers them as a Slice
 * or as a pointer and size.
 */
#pragma once

#include "foundation/Bytes.h"
#include "protocol/STBase.h"

namespace ondine {

class SerialIter;

// A field of bytes of any length, written with a length prefix.
class STBlob : public STBase {
public:
    explicit STBlob(FieldDef const& field) noexcept : STBase(field) {}
    STBlob(FieldDef const& field, void const* data, std::size_t size) : STBase(field), value_(data, size) {}
    STBlob(SerialIter& iter, FieldDef const& field);

    ByteBuffer const& value() const noexcept { return value_; }
    Slice slice() const noexcept { return value_; }
    std::size_t size() const noexcept { return value_.size(); }
    std::uint8_t const* data() const noexcept { return value_.data(); }
    // Taking the buffer by value lets a caller move one in without a copy.
    void setValue(ByteBuffer value) noexcept { value_ = std::move(value); }

    STBase* copyInto(std::size_t size, void* buffer) const override;
    // Copies: the source keeps its bytes.
    STBase* moveInto(std::size_t size, void* buffer) override;
    SerialTypeId typeId() const override { return SerialTypeId::Blob; }
    std::string valueText() const override;
    void serialize(SerialWriter& writer) const override;
    bool sameValue(STBase const& other) const override;
    // An empty buffer, as left by the field-only constructor, counts as the default, so a
    // Default-presence template field rejects an explicitly empty blob.
    bool holdsDefault() const override { return value_.empty(); }

private:
    ByteBuffer value_;
};

} // namespace ondine
