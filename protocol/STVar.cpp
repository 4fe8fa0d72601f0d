/*
 * Keeps one value of any STBase class either inside the holder's own buffer or on the heap, and
 * gives it the copy, move and destruction rules of a plain value. construct places a class whose
 * size fits the buffer there and allocates any larger one. Copying and moving go through the
 * value's own copyInto and moveInto, which receive the buffer and choose the place. Both
 * assignments first build a temporary holder, then replaceWith destroys the old value and takes
 * the temporary's. The two switches map each SerialTypeId to its value class: one makes a default
 * value, the other reads a value from bytes.
 */
#include "protocol/STVar.h"

#include "foundation/Exceptions.h"
#include "protocol/STAccount.h"
#include "protocol/STAmount.h"
#include "protocol/STArray.h"
#include "protocol/STBitString.h"
#include "protocol/STBlob.h"
#include "protocol/STInteger.h"
#include "protocol/STObject.h"
#include "protocol/STPathSet.h"
#include "protocol/STVector256.h"
#include "protocol/Serializer.h"

#include <new>
#include <typeinfo>
#include <stdexcept>
#include <utility>

namespace ondine {

namespace {

[[noreturn]] void unknownType()
{
    throwWithLog<std::runtime_error>("Unknown object type");
}

} // namespace

template <typename T, typename... Args>
void STVar::construct(Args&&... args)
{
    // Chosen at compile time: a class of 72 bytes or fewer is built in buffer_, and one of 80
    // bytes goes to the heap. onHeap later tells the two apart by comparing value_ with buffer_.
    if constexpr (sizeof(T) <= bufferSize)
        value_ = ::new (static_cast<void*>(buffer_)) T(std::forward<Args>(args)...);
    else
        value_ = new T(std::forward<Args>(args)...);
}

STVar::STVar(STBase const& value) : value_(value.copyInto(bufferSize, buffer_)) {}

STVar::STVar(STBase&& value) : value_(value.moveInto(bufferSize, buffer_)) {}

// A holder left empty, after its heap value was moved away, copies as empty.
STVar::STVar(STVar const& other) : value_(other.value_ == nullptr ? nullptr : other.value_->copyInto(bufferSize, buffer_))
{
}

STVar::STVar(STVar&& other) noexcept
{
    takeFrom(other);
}

STVar& STVar::operator=(STVar const& other)
{
    if (this != &other)
        replaceWith(STVar(other));
    return *this;
}

STVar& STVar::operator=(STVar&& other) noexcept
{
    if (this != &other)
        replaceWith(STVar(std::move(other)));
    return *this;
}

STVar::~STVar()
{
    destroy();
}

void STVar::destroy() noexcept
{
    // A holder is empty once its heap value has been moved away. value_ is nulled below, so a
    // second call does nothing.
    if (value_ == nullptr)
        return;
    if (onHeap())
        delete value_;
    else
        value_->~STBase();
    value_ = nullptr;
}

// A blob's moveInto copies its bytes, so that a value moved from outside a holder keeps them;
// a holder that is moved from gives its value up, so here the bytes change hands instead. Every
// other class held in place moves without allocating.
void STVar::takeFrom(STVar& other) noexcept
{
    if (other.value_ == nullptr)
        return;
    // A heap value moves by pointer. Nulling other's pointer keeps other's destructor from
    // deleting the value.
    if (other.onHeap()) {
        value_ = other.value_;
        other.value_ = nullptr;
        return;
    }
    STBase& held = *other.value_;
    // The typeid test stops a class derived from STBlob that reports the same type id from being
    // sliced into a plain STBlob.
    if (held.typeId() == SerialTypeId::Blob && typeid(held) == typeid(STBlob))
        value_ = ::new (static_cast<void*>(buffer_)) STBlob(std::move(static_cast<STBlob&>(held)));
    else
        value_ = held.moveInto(bufferSize, buffer_);
}

void STVar::replaceWith(STVar&& fresh) noexcept
{
    destroy();
    takeFrom(fresh);
}

STVar::STVar(AbsentValueTag, FieldDef const& field)
{
    // The bare STBase is the placeholder of a field that is not present.
    construct<STBase>(field);
}

STVar::STVar(DefaultValueTag, FieldDef const& field) : STVar(field.typeId(), field) {}

STVar::STVar(SerialTypeId type, FieldDef const& field)
{
    switch (type) {
    case SerialTypeId::NotPresent:
        construct<STBase>(field);
        return;
    case SerialTypeId::UInt8:
        construct<STUInt8>(field);
        return;
    case SerialTypeId::UInt16:
        construct<STUInt16>(field);
        return;
    case SerialTypeId::UInt32:
        construct<STUInt32>(field);
        return;
    case SerialTypeId::UInt64:
        construct<STUInt64>(field);
        return;
    case SerialTypeId::Hash128:
        construct<STHash128>(field);
        return;
    case SerialTypeId::Hash160:
        construct<STHash160>(field);
        return;
    case SerialTypeId::Hash256:
        construct<STHash256>(field);
        return;
    case SerialTypeId::Amount:
        // An amount has no field-only default here; it is built with an explicit zero.
        construct<STAmount>(field, std::uint64_t{0});
        return;
    case SerialTypeId::Blob:
        construct<STBlob>(field);
        return;
    case SerialTypeId::Account:
        construct<STAccount>(field);
        return;
    case SerialTypeId::Object:
        construct<STObject>(field);
        return;
    case SerialTypeId::Array:
        construct<STArray>(field);
        return;
    case SerialTypeId::PathSet:
        construct<STPathSet>(field);
        return;
    case SerialTypeId::Vector256:
        construct<STVector256>(field);
        return;
    default:
        // unknownType always throws, so no case leaves the switch without a value.
        unknownType();
    }
}

STVar::STVar(SerialIter& iter, FieldDef const& field, int depth)
{
    // Depth 10 is still read and depth 11 throws. Only the object and array cases below pass depth
    // on, since only they nest.
    if (depth > maxObjectDepth)
        throwWithLog<std::runtime_error>("Maximum nesting depth of STVar exceeded");
    switch (field.typeId()) {
    case SerialTypeId::NotPresent:
        construct<STBase>(field);
        return;
    case SerialTypeId::UInt8:
        construct<STUInt8>(iter, field);
        return;
    case SerialTypeId::UInt16:
        construct<STUInt16>(iter, field);
        return;
    case SerialTypeId::UInt32:
        construct<STUInt32>(iter, field);
        return;
    case SerialTypeId::UInt64:
        construct<STUInt64>(iter, field);
        return;
    case SerialTypeId::Hash128:
        construct<STHash128>(iter, field);
        return;
    case SerialTypeId::Hash160:
        construct<STHash160>(iter, field);
        return;
    case SerialTypeId::Hash256:
        construct<STHash256>(iter, field);
        return;
    case SerialTypeId::Amount:
        construct<STAmount>(iter, field);
        return;
    case SerialTypeId::Blob:
        construct<STBlob>(iter, field);
        return;
    case SerialTypeId::Account:
        construct<STAccount>(iter, field);
        return;
    case SerialTypeId::Object:
        construct<STObject>(iter, field, depth);
        return;
    case SerialTypeId::Array:
        construct<STArray>(iter, field, depth);
        return;
    case SerialTypeId::PathSet:
        construct<STPathSet>(iter, field);
        return;
    case SerialTypeId::Vector256:
        construct<STVector256>(iter, field);
        return;
    default:
        unknownType();
    }
}

} // namespace ondine
