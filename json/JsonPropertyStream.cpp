/*
 * Turns property-stream calls into a Json::Element tree by keeping a stack of pointers to the open
 * containers, with the root object at its bottom. Opening a map or array makes an empty container,
 * either under a key of the current object or as the next entry of the current array, and pushes
 * it; closing pops it. Each put writes into the container on top.
 */
#include "json/JsonPropertyStream.h"

#include <cstdint>
#include <utility>

namespace ondine {

namespace {

bool fitsInt(long value)
{
    return value >= INT32_MIN && value <= INT32_MAX;
}

} // namespace

JsonPropertyStream::JsonPropertyStream() : root(Json::typeObject)
{
    // Room for the nesting of any ordinary report, so the stack never reallocates.
    openTargets.reserve(64);
    // The root stays at the bottom of the stack for the stream's whole life, so current() always
    // has a container to return.
    openTargets.push_back(&root);
}

void JsonPropertyStream::open(Json::Element& container)
{
    openTargets.push_back(&container);
}

Json::Element& JsonPropertyStream::append(Json::Element&& value)
{
    // Moved in, not copied as pushBack would: a copy of a string stops at its first NUL.
    Json::Element& container = current();
    // Index count() is one past the last entry: an array holding 2 entries takes the new value at
    // index 2.
    Json::Element& entry = container[container.count()];
    entry = std::move(value);
    return entry;
}

void JsonPropertyStream::close()
{
    if (openTargets.size() > 1)
        openTargets.pop_back();
}

void JsonPropertyStream::openMember(std::string const& key, Json::ElementType kind)
{
    Json::Element& member = current()[key];
    // Assigning a fresh container replaces whatever the key held, so opening the same key twice in
    // one object keeps only the second container.
    member = Json::Element(kind);
    open(member);
}

void JsonPropertyStream::openMap(std::string const& key)
{
    openMember(key, Json::typeObject);
}

void JsonPropertyStream::openMap()
{
    open(append(Json::Element(Json::typeObject)));
}

void JsonPropertyStream::closeMap()
{
    close();
}

void JsonPropertyStream::openArray(std::string const& key)
{
    openMember(key, Json::typeArray);
}

void JsonPropertyStream::openArray()
{
    open(append(Json::Element(Json::typeArray)));
}

void JsonPropertyStream::closeArray()
{
    close();
}

// ---- entries of the current array

void JsonPropertyStream::put(double value)
{
    append(Json::Element(value));
}

void JsonPropertyStream::put(float value)
{
    append(Json::Element(static_cast<double>(value)));
}

void JsonPropertyStream::put(long value)
{
    // Where long is 32 bits, every value passes. A 64-bit 3000000000 fails and goes to the base
    // put, which formats it and calls this stream's string put.
    if (fitsInt(value))
        append(Json::Element(static_cast<int>(value)));
    else
        gorm::PropertyStream::put(value);
}

void JsonPropertyStream::put(unsigned int value)
{
    append(Json::Element(value));
}

void JsonPropertyStream::put(int value)
{
    append(Json::Element(value));
}

void JsonPropertyStream::put(unsigned short value)
{
    // Every short and unsigned short value fits an int, so this cast loses nothing.
    append(Json::Element(static_cast<int>(value)));
}

void JsonPropertyStream::put(short value)
{
    append(Json::Element(static_cast<int>(value)));
}

void JsonPropertyStream::put(std::string const& value)
{
    append(Json::Element(value));
}

// ---- members of the current object

void JsonPropertyStream::put(std::string const& key, double value)
{
    // Writing through the key overwrites an earlier member of the same name: the last put wins.
    current()[key] = Json::Element(value);
}

void JsonPropertyStream::put(std::string const& key, float value)
{
    current()[key] = Json::Element(static_cast<double>(value));
}

void JsonPropertyStream::put(std::string const& key, long value)
{
    if (fitsInt(value))
        current()[key] = Json::Element(static_cast<int>(value));
    else
        gorm::PropertyStream::put(key, value);
}

void JsonPropertyStream::put(std::string const& key, unsigned int value)
{
    current()[key] = Json::Element(value);
}

void JsonPropertyStream::put(std::string const& key, int value)
{
    current()[key] = Json::Element(value);
}

void JsonPropertyStream::put(std::string const& key, unsigned short value)
{
    current()[key] = Json::Element(static_cast<int>(value));
}

void JsonPropertyStream::put(std::string const& key, short value)
{
    current()[key] = Json::Element(static_cast<int>(value));
}

void JsonPropertyStream::put(std::string const& key, std::string const& value)
{
    current()[key] = Json::Element(value);
}

} // namespace ondine
