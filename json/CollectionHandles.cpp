/*
 * Writes JSON through a StreamingWriter by scoped handles: setObject, setArray, appendObject and
 * makeArray open a child collection on the writer and return its handle, disabling the parent
 * handle until the child is released. Every write first passes requireWritable, so writing through
 * a disabled or moved-from handle throws. release, run on destruction and on move-assignment,
 * calls finish on the writer while it still has an open collection, then enables the parent again.
 * An Element is written as a scalar where dispatchScalar takes it, else recursively as an array or
 * object.
 */
#include "json/CollectionHandles.h"

#include "foundation/Exceptions.h"
#include "json/DestructorFailure.h"
#include "json/ScalarDispatch.h"

#include <stdexcept>
#include <utility>

namespace Json {

// ---- handles

Collection::Collection(Collection* parent_, StreamingWriter* writer_) : parent(parent_), writer(writer_), enabled(true)
{
    // The new handle's writer must not be null and its parent must be enabled, so a second child
    // of one parent cannot open while the first lives.
    requireWritable("Collection::Collection()");
    if (parent != nullptr) {
        if (!parent->enabled)
            ondine::throwWithLog<std::logic_error>("Parent not enabled in constructor");
        parent->enabled = false;
    }
}

// The moved-from handle keeps no writer or parent, so its destruction closes nothing, and the
// parent stays disabled until the new owner is released.
Collection::Collection(Collection&& other) noexcept
    : parent(std::exchange(other.parent, nullptr)), writer(std::exchange(other.writer, nullptr)),
      enabled(std::exchange(other.enabled, false))
{
}

Collection& Collection::operator=(Collection&& other) noexcept
{
    if (this != &other) {
        release();
        parent = std::exchange(other.parent, nullptr);
        writer = std::exchange(other.writer, nullptr);
        enabled = std::exchange(other.enabled, false);
    }
    return *this;
}

Collection::~Collection()
{
    release();
}

void Collection::release() noexcept
{
    // A collection that the writer already closed (a finish() or closeAll() on the writer
    // itself) is left alone: closing it again would fail.
    if (writer != nullptr && writer->hasOpenCollection()) {
        // release is noexcept and runs in destructors, so a throw from the writer is logged
        // instead; the parent is enabled again either way.
        try {
            writer->finish();
        } catch (...) {
            logDestructorFailure("Collection");
        }
    }
    if (parent != nullptr)
        parent->enabled = true;
    parent = nullptr;
    writer = nullptr;
    enabled = false;
}

void Collection::requireWritable(char const* label) const
{
    // Checked before the writer, so a moved-from handle reports that it is not enabled.
    if (!enabled)
        ondine::throwWithLog<std::logic_error>(std::string(label) + ": not enabled");
    if (writer == nullptr)
        ondine::throwWithLog<std::logic_error>(std::string(label) + ": not writable");
}

// ---- objects

Object Object::setObject(std::string const& key)
{
    requireWritable("Object::setObject");
    writer->startSet(StreamingWriter::object, key);
    return Object(this, writer);
}

Array Object::setArray(std::string const& key)
{
    requireWritable("Object::setArray");
    writer->startSet(StreamingWriter::array, key);
    return Array(this, writer);
}

template <typename Value>
void Object::setScalar(std::string const& key, Value value)
{
    requireWritable("set");
    writer->set(key);
    writer->write(value);
}

void Object::set(std::string const& key, std::nullptr_t)
{
    setScalar(key, nullptr);
}

void Object::set(std::string const& key, bool value)
{
    setScalar(key, value);
}

void Object::set(std::string const& key, int value)
{
    setScalar(key, value);
}

void Object::set(std::string const& key, unsigned value)
{
    setScalar(key, value);
}

void Object::set(std::string const& key, double value)
{
    setScalar(key, value);
}

void Object::set(std::string const& key, std::string const& value)
{
    // The explicit argument keeps the string passed by reference; deduction would take std::string
    // by value and copy it.
    setScalar<std::string const&>(key, value);
}

void Object::set(std::string const& key, char const* value)
{
    setScalar(key, value);
}

void Object::set(std::string const& key, Element const& value)
{
    if (dispatchScalar(value, [&](auto scalar) { set(key, scalar); }))
        return;
    // Any value that is neither a scalar nor an array is written as an object.
    if (value.holdsArray()) {
        // The child handle lives only in this block, so its collection is closed and this object
        // enabled again before set returns.
        Array array = setArray(key);
        for (Element const& child : value)
            array.append(child);
    } else {
        Object object = setObject(key);
        copyMembers(object, value);
    }
}

Object::MemberSlot Object::operator[](std::string const& key)
{
    // The slot holds a reference to this object; assigning to it calls set with the key.
    return MemberSlot(*this, key);
}

Object::MemberSlot Object::operator[](StaticText const& key)
{
    return MemberSlot(*this, key.c_str());
}

// ---- arrays

Object Array::appendObject()
{
    requireWritable("Array::appendObject");
    writer->startAppend(StreamingWriter::object);
    return Object(this, writer);
}

Array Array::makeArray()
{
    requireWritable("Array::makeArray");
    writer->startAppend(StreamingWriter::array);
    return Array(this, writer);
}

template <typename Value>
void Array::appendScalar(Value value)
{
    requireWritable("append");
    writer->append();
    writer->write(value);
}

void Array::append(std::nullptr_t)
{
    appendScalar(nullptr);
}

void Array::append(bool value)
{
    appendScalar(value);
}

void Array::append(int value)
{
    appendScalar(value);
}

void Array::append(unsigned value)
{
    appendScalar(value);
}

void Array::append(double value)
{
    appendScalar(value);
}

void Array::append(std::string const& value)
{
    appendScalar<std::string const&>(value);
}

void Array::append(char const* value)
{
    appendScalar(value);
}

void Array::append(Element const& value)
{
    if (dispatchScalar(value, [&](auto scalar) { append(scalar); }))
        return;
    if (value.holdsArray()) {
        Array array = makeArray();
        for (Element const& child : value)
            array.append(child);
    } else {
        Object object = appendObject();
        copyMembers(object, value);
    }
}

// ---- roots

RootObject::RootObject(StreamingWriter& writer_) : Object(nullptr, &writer_)
{
    writer_.openRoot(StreamingWriter::object);
}

TextObjectWriter::TextObjectWriter(std::unique_ptr<StreamingWriter> writer_, std::unique_ptr<RootObject> root_)
    : writer(std::move(writer_)), root(std::move(root_))
{
}

TextObjectWriter TextObjectWriter::forString(std::string& target)
{
    // The writer lives on the heap so that the root's pointer to it stays valid when the
    // TextObjectWriter is moved.
    auto writer = std::make_unique<StreamingWriter>(TextAppender(target));
    auto root = std::make_unique<RootObject>(*writer);
    return TextObjectWriter(std::move(writer), std::move(root));
}

// ---- copying members

void copyMembers(Element& to, Element const& from)
{
    // An element with no content takes a whole copy; otherwise each member of from overwrites or
    // adds its name, and members only in to stay.
    if (!to.hasContent()) {
        to = from;
        return;
    }
    for (std::string const& name : from.memberNames())
        to[name] = from[name];
}

void copyMembers(Object& to, Element const& from)
{
    for (std::string const& name : from.memberNames())
        to.set(name, from[name]);
}

} // namespace Json
