/*
 * Reads and writes a list of 256-bit values as one VL-prefixed run of 32-byte blocks. It copies or
 * moves the list into holder buffers and renders it as a JSON array of hex strings.
 */
#include "protocol/STVector256.h"

#include "foundation/Exceptions.h"
#include "protocol/Serializer.h"

#include <stdexcept>

namespace ondine {

STVector256::STVector256(SerialIter& iter, FieldDef const& field) : STBase(field)
{
    auto const length = static_cast<std::size_t>(iter.getVLLength());
    // Checked ahead of getSlice, so a short input reports the getRaw message.
    if (iter.remaining() < length)
        throwWithLog<std::runtime_error>("invalid SerialIter getRaw");
    Slice const bytes = iter.getSlice(length);
    // A run of 70 bytes gives 2 values; the last 6 bytes are skipped.
    std::size_t const count = length / Bits256::bytes;
    values_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        values_.emplace_back(bytes.data() + i * Bits256::bytes);
}

STBase* STVector256::copyInto(std::size_t size, void* buffer) const
{
    return emplace<STVector256>(size, buffer, *this);
}

STBase* STVector256::moveInto(std::size_t size, void* buffer)
{
    return emplace<STVector256>(size, buffer, std::move(*this));
}

Json::Element STVector256::toJson(int) const
{
    Json::Element array(Json::typeArray);
    for (Bits256 const& value : values_)
        array.pushBack(Json::Element(toHex(value)));
    return array;
}

void STVector256::serialize(SerialWriter& writer) const
{
    // putVLLength throws above 918744 bytes, so a list of more than 28710 values cannot be
    // written.
    writer.putVLLength(static_cast<int>(values_.size() * Bits256::bytes));
    for (Bits256 const& value : values_)
        writer.putBits256(value);
}

bool STVector256::sameValue(STBase const& other) const
{
    auto const* same = exactly<STVector256>(other);
    return same != nullptr && same->values_ == values_;
}

} // namespace ondine
