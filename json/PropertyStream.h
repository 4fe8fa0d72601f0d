#pragma once

#include <cstddef>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

namespace gorm {

// A sink for a tree of named values written in nesting order: objects ("maps"), arrays and
// scalar properties. By default every scalar is turned into text and handed to the string
// form of put; a sink overrides the forms it stores otherwise.
class PropertyStream {
public:
    class MapScope;
    class ArrayScope;
    class ValueSlot;
    class Source;
    struct SourceLink;

    PropertyStream() = default;
    PropertyStream(PropertyStream const&) = delete;
    PropertyStream& operator=(PropertyStream const&) = delete;
    virtual ~PropertyStream();

    // An object as the member key of the current object, or as the next entry of the
    // current array.
    virtual void openMap(std::string const& key) = 0;
    virtual void openMap() = 0;
    virtual void closeMap() = 0;

    // The next entry of the current array.
    virtual void put(long double value);
    virtual void put(double value);
    virtual void put(float value);
    virtual void put(unsigned long long value);
    virtual void put(long long value);
    virtual void put(unsigned long value);
    virtual void put(long value);
    virtual void put(unsigned int value);
    virtual void put(int value);
    virtual void put(unsigned short value);
    virtual void put(short value);
    virtual void put(wchar_t value);
    virtual void put(unsigned char value);
    virtual void put(signed char value);
    virtual void put(char value);
    virtual void put(bool value);
    virtual void put(std::string const& value) = 0;

    // A member of the current object.
    virtual void put(std::string const& key, long double value);
    virtual void put(std::string const& key, double value);
    virtual void put(std::string const& key, float value);
    virtual void put(std::string const& key, unsigned long long value);
    virtual void put(std::string const& key, long long value);
    virtual void put(std::string const& key, unsigned long value);
    virtual void put(std::string const& key, long value);
    virtual void put(std::string const& key, unsigned int value);
    virtual void put(std::string const& key, int value);
    virtual void put(std::string const& key, unsigned short value);
    virtual void put(std::string const& key, short value);
    virtual void put(std::string const& key, wchar_t value);
    virtual void put(std::string const& key, unsigned char value);
    virtual void put(std::string const& key, signed char value);
    virtual void put(std::string const& key, char value);
    virtual void put(std::string const& key, bool value);
    virtual void put(std::string const& key, std::string const& value) = 0;

    virtual void openArray(std::string const& key) = 0;
    virtual void openArray() = 0;
    virtual void closeArray() = 0;

    // A C text is a text, never the bool it would otherwise convert to.
    void put(char const* value) { put(std::string(value)); }
    void put(std::string const& key, char const* value) { put(key, std::string(value)); }
};

// A handle on an object of the stream; it closes the object when destroyed. The handle on
// the stream's current object opens nothing but closes all the same.
class PropertyStream::MapScope {
public:
    explicit MapScope(PropertyStream& stream);
    MapScope(std::string const& key, PropertyStream& stream);
    MapScope(std::string const& key, MapScope& parent);
    explicit MapScope(ArrayScope& parent);
    MapScope(MapScope const&) = delete;
    MapScope& operator=(MapScope const&) = delete;
    // A failing sink here is logged, not thrown.
    ~MapScope();

    // A slot that puts what is inserted into it as the text of member key.
    ValueSlot operator[](std::string const& key);
    PropertyStream& stream() const { return stream_; }

private:
    PropertyStream& stream_;
};

class PropertyStream::ArrayScope {
public:
    ArrayScope(std::string const& key, PropertyStream& stream);
    ArrayScope(std::string const& key, MapScope& parent);
    ArrayScope(ArrayScope const&) = delete;
    ArrayScope& operator=(ArrayScope const&) = delete;
    // A failing sink here is logged, not thrown.
    ~ArrayScope();

    PropertyStream& stream() const { return stream_; }

private:
    PropertyStream& stream_;
};

// Collects what is inserted with << (manipulators included) and, when destroyed, puts the
// text as a member of its map unless nothing was inserted.
class PropertyStream::ValueSlot {
public:
    ValueSlot(MapScope& map, std::string key);
    // A copy starts with an empty text.
    ValueSlot(ValueSlot const& other);
    ValueSlot& operator=(ValueSlot const&) = delete;
    // A failing sink here is logged, not thrown.
    ~ValueSlot();

    template <typename Value>
    ValueSlot& operator<<(Value const& value)
    {
        text_ << value;
        return *this;
    }
    ValueSlot& operator<<(std::ostream& (*manipulator)(std::ostream&));
    ValueSlot& operator<<(std::ios_base& (*manipulator)(std::ios_base&));

private:
    MapScope* map_;
    std::string key_;
    std::ostringstream text_;
};

struct PropertyStream::SourceLink {
    SourceLink* previous = nullptr;
    SourceLink* next = nullptr;
    Source* source = nullptr;
};

// A named node of a tree of reporting components. Each source reports its own properties
// into an object named after it; a subtree, or one source found by a path, can be written to
// a stream. Sources may be attached, detached and written from different threads.
class PropertyStream::Source {
public:
    explicit Source(std::string const& name);
    Source(Source const&) = delete;
    Source& operator=(Source const&) = delete;
    // Detaches from the parent, then detaches every child (the children live on, detached).
    virtual ~Source();

    std::string const& name() const { return name_; }

    void attachChild(Source& child);
    void detachChild(Source& child);
    void detachAll();

    // Writes this source's own properties; nothing by default.
    virtual void report(MapScope& map);

    void writeOne(PropertyStream& stream);
    void writeTree(PropertyStream& stream);
    // "name" finds the first source of that name anywhere below, "/a/b" walks from here, a
    // trailing "*" writes the found source with its descendants.
    void writePath(PropertyStream& stream, std::string const& path);
    // The source the path names (or null) and whether the path asked for its descendants.
    std::pair<Source*, bool> locate(std::string path);

private:
    struct ChildList {
        ChildList();
        SourceLink head;
        SourceLink tail;
        std::size_t count = 0;
    };

    Source* findAnywhere(std::string const& childName);
    Source* findChild(std::string const& childName);
    Source* followPath(std::string path);

    std::string name_;
    std::recursive_mutex lock_;
    SourceLink link_;
    Source* parent_;
    ChildList children_;
};

} // namespace gorm
