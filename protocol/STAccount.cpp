/*
 * Reads, writes and compares an account field that can be absent. A flag kept apart from the
 * account value marks the absent case, which reads from and writes to an empty length-prefixed
 * buffer. A present account goes out as its raw bytes.
 */
#include "protocol/STAccount.h"

#include "foundation/Exceptions.h"
#include "protocol/Serializer.h"

#include <stdexcept>

namespace ondine {

STAccount::STAccount(FieldDef const& field, Slice bytes) : STBase(field)
{
    if (bytes.empty())
        return;
    auto const account = AccountIdentifier::fromSlice(bytes);
    if (!account)
        throwWithLog<std::runtime_error>("Invalid STAccount size");
    value_ = *account;
    isDefault_ = false;
}

// Reads one length-prefixed buffer and hands it to the byte constructor, so an empty prefix gives
// the absent field and a wrong length throws.
STAccount::STAccount(SerialIter& iter, FieldDef const& field) : STAccount(field, Slice(iter.getVLByteBuffer())) {}

STBase* STAccount::copyInto(std::size_t size, void* buffer) const
{
    return emplace<STAccount>(size, buffer, *this);
}

STBase* STAccount::moveInto(std::size_t size, void* buffer)
{
    return emplace<STAccount>(size, buffer, *this);
}

std::string STAccount::valueText() const
{
    if (isDefault_)
        return {};
    return accountToText(value_);
}

void STAccount::serialize(SerialWriter& writer) const
{
    if (isDefault_)
        writer.putVL(Slice());
    else
        writer.putVL(Slice(value_));
}

bool STAccount::sameValue(STBase const& other) const
{
    auto const* same = exactly<STAccount>(other);
    // Both the flag and the account must match.
    return same != nullptr && same->isDefault_ == isDefault_ && same->value_ == value_;
}

} // namespace ondine
