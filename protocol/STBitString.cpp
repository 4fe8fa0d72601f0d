/*
 * Implements the fixed-width hash fields for 128, 160 and 256 bits. Reading takes a FixedBits of
 * that width from the iterator, writing puts its bytes back unchanged, text is hex, and equality
 * needs the same width and the same bits.
 */
#include "protocol/STBitString.h"

#include "protocol/Serializer.h"

namespace ondine {

template <std::size_t Bits>
STBitString<Bits>::STBitString(SerialIter& iter, FieldDef const& field)
    : STBase(field), value_(iter.template getBitString<Bits>())
{
}

template <std::size_t Bits>
STBase* STBitString<Bits>::copyInto(std::size_t size, void* buffer) const
{
    return emplace<STBitString>(size, buffer, *this);
}

template <std::size_t Bits>
STBase* STBitString<Bits>::moveInto(std::size_t size, void* buffer)
{
    return emplace<STBitString>(size, buffer, *this);
}

template <std::size_t Bits>
SerialTypeId STBitString<Bits>::typeId() const
{
    // Widths are told apart at compile time; only the three instantiated below exist, so the last
    // branch serves 256.
    if constexpr (Bits == 128)
        return SerialTypeId::Hash128;
    else if constexpr (Bits == 160)
        return SerialTypeId::Hash160;
    else
        return SerialTypeId::Hash256;
}

template <std::size_t Bits>
std::string STBitString<Bits>::valueText() const
{
    return toHex(value_);
}

template <std::size_t Bits>
void STBitString<Bits>::serialize(SerialWriter& writer) const
{
    // No length prefix is written, because the reader knows the width from the field's type.
    writer.putRaw(value_.data(), static_cast<int>(value_.size()));
}

template <std::size_t Bits>
bool STBitString<Bits>::sameValue(STBase const& other) const
{
    auto const* same = exactly<STBitString>(other);
    return same != nullptr && same->value_ == value_;
}

// These explicit instantiations match the extern declarations in the header, so the member bodies
// are compiled only in this file.
template class STBitString<128>;
template class STBitString<160>;
template class STBitString<256>;

} // namespace ondine
