#pragma once

#include "protocol/STBase.h"

#include <cstddef>
#include <type_traits>

namespace ondine {

class SerialIter;

// Tags of the two STVar constructors that make a value for a field without one at hand.
struct AbsentValueTag {};
struct DefaultValueTag {};
inline constexpr AbsentValueTag absentValue{};
inline constexpr DefaultValueTag defaultValue{};

// Deeper nesting of objects and arrays in binary input is refused.
inline constexpr int maxObjectDepth = 10;

// Holds one field value of any class of the STBase family, inside its own buffer when the
// class fits there, so the entries of an object need no allocation of their own.
class STVar {
public:
    static constexpr std::size_t bufferSize = 72;

    explicit STVar(STBase const& value);
    explicit STVar(STBase&& value);
    STVar(STVar const& other);
    // A heap value changes hands by pointer; one held in place is moved into the new buffer.
    // Neither allocates, so a vector of entries moves them when it grows instead of copying.
    STVar(STVar&& other) noexcept;
    // The new value is made before the old one is destroyed, so a throw keeps the old value,
    // and a source that lives inside the old value is read before it goes.
    STVar& operator=(STVar const& other);
    STVar& operator=(STVar&& other) noexcept;
    ~STVar();

    // The not-present placeholder of the field.
    STVar(AbsentValueTag, FieldDef const& field);
    // The default value of the field's type.
    STVar(DefaultValueTag, FieldDef const& field);
    // The default value of a type; std::runtime_error "Unknown object type" for a type that
    // has no value class.
    STVar(SerialTypeId type, FieldDef const& field);
    // One value of the field's type from the bytes; depth is that of the containing object.
    STVar(SerialIter& iter, FieldDef const& field, int depth);

    STBase& value() noexcept { return *value_; }
    STBase const& value() const noexcept { return *value_; }
    STBase* operator->() noexcept { return value_; }
    STBase const* operator->() const noexcept { return value_; }
    STBase& operator*() noexcept { return *value_; }
    STBase const& operator*() const noexcept { return *value_; }

    bool onHeap() const noexcept { return value_ != nullptr && static_cast<void const*>(value_) != buffer_; }

private:
    template <typename T, typename... Args>
    void construct(Args&&... args);
    void destroy() noexcept;
    // Takes over other's value, which leaves other holding a moved-from value or nothing.
    void takeFrom(STVar& other) noexcept;
    // Destroys the held value and takes over fresh's.
    void replaceWith(STVar&& fresh) noexcept;

    alignas(std::max_align_t) unsigned char buffer_[bufferSize];
    STBase* value_ = nullptr;
};

static_assert(std::is_nothrow_move_constructible_v<STVar> && std::is_nothrow_move_assignable_v<STVar>,
              "entry vectors must move their values when they grow");

} // namespace ondine
