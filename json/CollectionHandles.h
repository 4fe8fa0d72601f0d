#pragma once

#include "json/Element.h"
#include "json/StreamingWriter.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace Json {

class Array;
class Object;

// A scoped handle on one open collection of a streaming writer: it closes the collection
// when destroyed. Only the innermost handle may write; opening a child disables its parent
// until the child is gone.
class Collection {
public:
    Collection(Collection&& other) noexcept;
    // Closes this handle's own collection first, as its destruction would.
    Collection& operator=(Collection&& other) noexcept;
    Collection(Collection const&) = delete;
    Collection& operator=(Collection const&) = delete;
    // A failure of the output function here is logged, not thrown.
    ~Collection();

protected:
    Collection(Collection* parent, StreamingWriter* writer);

    void requireWritable(char const* label) const;

    Collection* parent;
    StreamingWriter* writer;
    bool enabled;

private:
    void release() noexcept;
};

class Object : public Collection {
public:
    class MemberSlot;

    Object setObject(std::string const& key);
    Array setArray(std::string const& key);

    void set(std::string const& key, std::nullptr_t);
    void set(std::string const& key, bool value);
    void set(std::string const& key, int value);
    void set(std::string const& key, unsigned value);
    void set(std::string const& key, double value);
    void set(std::string const& key, std::string const& value);
    // A C text is a string value, never the bool that it would otherwise convert to.
    void set(std::string const& key, char const* value);
    void set(std::string const& key, Element const& value);

    MemberSlot operator[](std::string const& key);
    MemberSlot operator[](StaticText const& key);

protected:
    using Collection::Collection;
    friend class Array;

private:
    template <typename Value>
    void setScalar(std::string const& key, Value value);
};

class Object::MemberSlot {
public:
    MemberSlot(Object& object, std::string key) : object_(object), key_(std::move(key)) {}

    template <typename Value>
    MemberSlot& operator=(Value const& value)
    {
        object_.set(key_, value);
        return *this;
    }

private:
    Object& object_;
    std::string key_;
};

class Array : public Collection {
public:
    Object appendObject();
    Array makeArray();

    void append(std::nullptr_t);
    void append(bool value);
    void append(int value);
    void append(unsigned value);
    void append(double value);
    void append(std::string const& value);
    void append(char const* value);
    void append(Element const& value);

private:
    using Collection::Collection;
    friend class Object;

    template <typename Value>
    void appendScalar(Value value);
};

// The top-level object of a writer, opened by the handle itself.
class RootObject : public Object {
public:
    explicit RootObject(StreamingWriter& writer);
};

// A root object streamed into a string; destroying it closes the root object and anything
// still open, then frees the writer.
class TextObjectWriter {
public:
    static TextObjectWriter forString(std::string& target);

    RootObject& rootObject() { return *root; }

private:
    TextObjectWriter(std::unique_ptr<StreamingWriter> writer, std::unique_ptr<RootObject> root);

    // Declared in this order so that the root is destroyed before its writer.
    std::unique_ptr<StreamingWriter> writer;
    std::unique_ptr<RootObject> root;
};

// Into an element: a copy of from when to has no content, else each member of from
// assigned into to (which must then be an object).
void copyMembers(Element& to, Element const& from);
// Into a streamed object: each member of from, in byte order of the names.
void copyMembers(Object& to, Element const& from);

} // namespace Json
