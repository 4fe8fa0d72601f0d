/*
 * Implements the variable-length byte field: it is read and written with a length prefix, shown as
 * hex, and equal only to another STBlob with the same bytes.
 */
#include "protocol/STBlob.h"

#include "foundation/Hex.h"
#include "protocol/Serializer.h"

namespace ondine {

// getVLByteBuffer reads the length prefix and then that many bytes, the inverse of putVL in
// serialize.
STBlob::STBlob(SerialIter& iter, FieldDef const& field) : STBase(field), value_(iter.getVLByteBuffer()) {}

STBase* STBlob::copyInto(std::size_t size, void* buffer) const
{
    return emplace<STBlob>(size, buffer, *this);
}

STBase* STBlob::moveInto(std::size_t size, void* buffer)
{
    return emplace<STBlob>(size, buffer, *this);
}

std::string STBlob::valueText() const
{
    return toHex(slice());
}

void STBlob::serialize(SerialWriter& writer) const
{
    writer.putVL(slice());
}

bool STBlob::sameValue(STBase const& other) const
{
    auto const* same = exactly<STBlob>(other);
    return same != nullptr && same->value_ == value_;
}

} // namespace ondine
