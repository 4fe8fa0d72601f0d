/*
 * Supplies the base property stream's default puts and its scope helpers. Every scalar put that a
 * derived stream leaves alone is turned into classic-locale text, or into a one-character string
 * for char types, and handed to the string put of the same stream. MapScope and ArrayScope open a
 * container when built and close it when destroyed, so nesting follows C++ scope. A ValueSlot from
 * MapScope::operator[] gathers streamed text and puts it under its key when destroyed.
 */
#include "json/PropertyStream.h"

#include "json/DestructorFailure.h"

#include <locale>

namespace gorm {

namespace {

// The text a default stream gives; the classic locale keeps numbers free of a process
// locale's grouping and decimal signs.
template <typename Value>
std::string defaultText(Value value)
{
    std::stringstream text;
    text.imbue(std::locale::classic());
    // At the stream's default precision of six significant digits, a double 1234567.0 comes out as
    // "1.23457e+06".
    text << value;
    return text.str();
}

char const* boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

PropertyStream::~PropertyStream() = default;

// ---- defaults: every scalar as text

void PropertyStream::put(long double value) { put(defaultText(value)); }
void PropertyStream::put(double value) { put(defaultText(value)); }
void PropertyStream::put(float value) { put(defaultText(value)); }
void PropertyStream::put(unsigned long long value) { put(defaultText(value)); }
void PropertyStream::put(long long value) { put(defaultText(value)); }
void PropertyStream::put(unsigned long value) { put(defaultText(value)); }
void PropertyStream::put(long value) { put(defaultText(value)); }
void PropertyStream::put(unsigned int value) { put(defaultText(value)); }
void PropertyStream::put(int value) { put(defaultText(value)); }
void PropertyStream::put(unsigned short value) { put(defaultText(value)); }
void PropertyStream::put(short value) { put(defaultText(value)); }
// A wide character is written as its number, so L'A' becomes "65" rather than a letter.
void PropertyStream::put(wchar_t value) { put(defaultText(static_cast<long long>(value))); }
// The byte itself becomes a one-character string: an unsigned char 65 gives "A", not "65".
void PropertyStream::put(unsigned char value) { put(std::string(1, static_cast<char>(value))); }
void PropertyStream::put(signed char value) { put(std::string(1, static_cast<char>(value))); }
void PropertyStream::put(char value) { put(std::string(1, value)); }
// A boolean reaches the string put as the text "true" or "false", not as a separate boolean value.
void PropertyStream::put(bool value) { put(std::string(boolText(value))); }

void PropertyStream::put(std::string const& key, long double value) { put(key, defaultText(value)); }
void PropertyStream::put(std::string const& key, double value) { put(key, defaultText(value)); }
void PropertyStream::put(std::string const& key, float value) { put(key, defaultText(value)); }
void PropertyStream::put(std::string const& key, unsigned long long value) { put(key, defaultText(value)); }
void PropertyStream::put(std::string const& key, long long value) { put(key, defaultText(value)); }
void PropertyStream::put(std::string const& key, unsigned long value) { put(key, defaultText(value)); }
void PropertyStream::put(std::string const& key, long value) { put(key, defaultText(value)); }
void PropertyStream::put(std::string const& key, unsigned int value) { put(key, defaultText(value)); }
void PropertyStream::put(std::string const& key, int value) { put(key, defaultText(value)); }
void PropertyStream::put(std::string const& key, unsigned short value) { put(key, defaultText(value)); }
void PropertyStream::put(std::string const& key, short value) { put(key, defaultText(value)); }
void PropertyStream::put(std::string const& key, wchar_t value)
{
    put(key, defaultText(static_cast<long long>(value)));
}
void PropertyStream::put(std::string const& key, unsigned char value)
{
    put(key, std::string(1, static_cast<char>(value)));
}
void PropertyStream::put(std::string const& key, signed char value)
{
    put(key, std::string(1, static_cast<char>(value)));
}
void PropertyStream::put(std::string const& key, char value) { put(key, std::string(1, value)); }
void PropertyStream::put(std::string const& key, bool value) { put(key, std::string(boolText(value))); }

// ---- scopes

PropertyStream::MapScope::MapScope(PropertyStream& stream) : stream_(stream) {}

PropertyStream::MapScope::MapScope(std::string const& key, PropertyStream& stream) : stream_(stream)
{
    stream_.openMap(key);
}

PropertyStream::MapScope::MapScope(std::string const& key, MapScope& parent) : stream_(parent.stream())
{
    stream_.openMap(key);
}

PropertyStream::MapScope::MapScope(ArrayScope& parent) : stream_(parent.stream())
{
    stream_.openMap();
}

PropertyStream::MapScope::~MapScope()
{
    // The catch keeps a failing closeMap inside this destructor, which is implicitly noexcept and
    // would otherwise end the program through std::terminate. The failure is logged instead.
    try {
        stream_.closeMap();
    } catch (...) {
        Json::logDestructorFailure("PropertyStream::MapScope");
    }
}

// The slot is a temporary bound to this map. Its text is put when it is destroyed, at the end of
// the full expression that streamed into it.
PropertyStream::ValueSlot PropertyStream::MapScope::operator[](std::string const& key)
{
    return ValueSlot(*this, key);
}

PropertyStream::ArrayScope::ArrayScope(std::string const& key, PropertyStream& stream) : stream_(stream)
{
    stream_.openArray(key);
}

PropertyStream::ArrayScope::ArrayScope(std::string const& key, MapScope& parent) : stream_(parent.stream())
{
    stream_.openArray(key);
}

PropertyStream::ArrayScope::~ArrayScope()
{
    try {
        stream_.closeArray();
    } catch (...) {
        Json::logDestructorFailure("PropertyStream::ArrayScope");
    }
}

// ---- value slots

PropertyStream::ValueSlot::ValueSlot(MapScope& map, std::string key) : map_(&map), key_(std::move(key))
{
    text_.imbue(std::locale::classic());
}

// A copy takes the map and key but starts with empty text, so it puts nothing unless it is written
// to itself.
PropertyStream::ValueSlot::ValueSlot(ValueSlot const& other) : map_(other.map_), key_(other.key_)
{
    text_.imbue(std::locale::classic());
}

PropertyStream::ValueSlot::~ValueSlot()
{
    try {
        std::string const text = text_.str();
        // Empty text means nothing was written, or only an empty string. Then no member is put, so
        // map["x"]; on its own leaves the map untouched.
        if (!text.empty())
            map_->stream().put(key_, text);
    } catch (...) {
        Json::logDestructorFailure("PropertyStream::ValueSlot");
    }
}

// Manipulators act on this slot's own buffer, so std::endl adds a newline to the stored text and
// format flags never reach other slots.
PropertyStream::ValueSlot& PropertyStream::ValueSlot::operator<<(std::ostream& (*manipulator)(std::ostream&))
{
    manipulator(text_);
    return *this;
}

PropertyStream::ValueSlot& PropertyStream::ValueSlot::operator<<(std::ios_base& (*manipulator)(std::ios_base&))
{
    manipulator(text_);
    return *this;
}

} // namespace gorm
