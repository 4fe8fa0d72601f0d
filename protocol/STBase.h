#pragma once

#include "json/Element.h"
#include "protocol/Fields.h"

#include <cstddef>
#include <new>
#include <ostream>
#include <string>
#include <typeinfo>
#include <utility>

namespace ondine {

class SerialWriter;

// The root of every serialized value: a value that knows its field, writes its canonical bytes
// and shows itself as text and JSON. A plain STBase is the placeholder of a field that holds
// no value.
class STBase {
public:
    STBase() noexcept : field_(&fdGeneric) {}
    explicit STBase(FieldDef const& field) noexcept : field_(&field) {}
    STBase(STBase const& other) = default;
    // Keeps this value's field unless it has none of its own (code 0 or below); the value
    // classes' own assignments follow the same rule through this one.
    STBase& operator=(STBase const& other) noexcept;
    virtual ~STBase() = default;

    // A copy constructed in the buffer when it is at least the class's size, on the heap
    // otherwise; the caller tells the two apart by comparing the pointer with the buffer.
    virtual STBase* copyInto(std::size_t size, void* buffer) const;
    // The same, moving the value where the class can.
    virtual STBase* moveInto(std::size_t size, void* buffer);

    virtual SerialTypeId typeId() const;
    virtual std::string labeledText() const;
    virtual std::string valueText() const;
    virtual Json::Element toJson(int options) const;
    // The value's bytes, without a field header.
    virtual void serialize(SerialWriter& writer) const;
    virtual bool sameValue(STBase const& other) const;
    virtual bool holdsDefault() const;

    FieldDef const& fieldDef() const noexcept { return *field_; }
    void setFieldDef(FieldDef const& field) noexcept { field_ = &field; }

    void writeFieldId(SerialWriter& writer) const;

    bool operator==(STBase const& other) const;
    bool operator!=(STBase const& other) const { return !(*this == other); }

protected:
    template <typename T, typename Source>
    static STBase* emplace(std::size_t size, void* buffer, Source&& source)
    {
        if (size >= sizeof(T))
            return ::new (buffer) T(std::forward<Source>(source));
        return new T(std::forward<Source>(source));
    }

    // The other value as T when it is of exactly that class, else null.
    template <typename T>
    static T const* exactly(STBase const& other) noexcept
    {
        if (typeid(other) != typeid(T))
            return nullptr;
        return static_cast<T const*>(&other);
    }

private:
    FieldDef const* field_;
};

std::ostream& operator<<(std::ostream& out, STBase const& value);

} // namespace ondine
