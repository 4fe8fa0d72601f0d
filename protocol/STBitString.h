/*
 * Declares the hash field template, whose value is a FixedBits of the given width. It offers plain
 * accessors, and its STBase overrides are implemented and instantiated in the matching source
 * file.
 */
#pragma once

#include "foundation/FixedBits.h"
#include "protocol/STBase.h"

namespace ondine {

class SerialIter;

// A fixed-width bit string field: its bytes as they are, without a length prefix.
template <std::size_t Bits>
class STBitString : public STBase {
public:
    using value_type = FixedBits<Bits>;

    // Without a value the field starts at all-zero bits, which holdsDefault reports as the
    // default.
    explicit STBitString(FieldDef const& field, value_type const& value = value_type()) noexcept
        : STBase(field), value_(value)
    {
    }
    STBitString(SerialIter& iter, FieldDef const& field);

    // Assigning a raw value changes only the bits and leaves the field as it is.
    STBitString& operator=(value_type const& value) noexcept
    {
        value_ = value;
        return *this;
    }

    value_type const& value() const noexcept { return value_; }
    void setValue(value_type const& value) noexcept { value_ = value; }

    STBase* copyInto(std::size_t size, void* buffer) const override;
    STBase* moveInto(std::size_t size, void* buffer) override;
    SerialTypeId typeId() const override;
    std::string valueText() const override;
    void serialize(SerialWriter& writer) const override;
    bool sameValue(STBase const& other) const override;
    bool holdsDefault() const override { return value_.isZero(); }

private:
    value_type value_;
};

// These keep other files from instantiating the three widths; the definitions come from the source
// file.
extern template class STBitString<128>;
extern template class STBitString<160>;
extern template class STBitString<256>;

using STHash128 = STBitString<128>;
using STHash160 = STBitString<160>;
using STHash256 = STBitString<256>;

} // namespace ondine
