/*
 * Declares the integer field template over an unsigned type; it stores the value directly and is
 * instantiated for four widths in the source file.
 */
#pragma once

#include "protocol/STBase.h"

#include <cstdint>

namespace ondine {

class SerialIter;

// An unsigned integer field of 8, 16, 32 or 64 bits, written big-endian.
template <typename Integer>
class STInteger : public STBase {
public:
    using value_type = Integer;

    // A field made without a value holds 0, which holdsDefault treats as the default, so a
    // template check rejects an explicit 0 in a Default-presence field.
    explicit STInteger(FieldDef const& field, Integer value = 0) noexcept : STBase(field), value_(value) {}
    STInteger(SerialIter& iter, FieldDef const& field);

    // Assigning a raw number changes only the value and keeps the field.
    STInteger& operator=(Integer value) noexcept
    {
        value_ = value;
        return *this;
    }

    Integer value() const noexcept { return value_; }
    void setValue(Integer value) noexcept { value_ = value; }

    STBase* copyInto(std::size_t size, void* buffer) const override;
    STBase* moveInto(std::size_t size, void* buffer) override;
    SerialTypeId typeId() const override;
    std::string valueText() const override;
    Json::Element toJson(int options) const override;
    void serialize(SerialWriter& writer) const override;
    bool sameValue(STBase const& other) const override;
    bool holdsDefault() const override { return value_ == 0; }

private:
    Integer value_;
};

// These keep other files from instantiating the four widths; the bodies come from the source file.
extern template class STInteger<std::uint8_t>;
extern template class STInteger<std::uint16_t>;
extern template class STInteger<std::uint32_t>;
extern template class STInteger<std::uint64_t>;

using STUInt8 = STInteger<std::uint8_t>;
using STUInt16 = STInteger<std::uint16_t>;
using STUInt32 = STInteger<std::uint32_t>;
using STUInt64 = STInteger<std::uint64_t>;

} // namespace ondine
