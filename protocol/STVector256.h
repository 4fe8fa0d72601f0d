/*
 * Declares the value class for a list of 256-bit values. It can be built empty, from a vector or
 * from bytes, and is read like a const vector. It changes only through indexing, push_back or
 * assignment of a whole vector.
 */
#pragma once

#include "foundation/FixedBits.h"
#include "protocol/STBase.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace ondine {

class SerialIter;

// A list of 256-bit values, duplicates allowed and order kept, written with one length prefix
// for the whole list.
class STVector256 : public STBase {
public:
    using value_type = std::vector<Bits256>;

    explicit STVector256(FieldDef const& field) noexcept : STBase(field) {}
    STVector256(FieldDef const& field, std::vector<Bits256> values) : STBase(field), values_(std::move(values)) {}
    // Bytes past the last whole 32-byte value are consumed and ignored.
    STVector256(SerialIter& iter, FieldDef const& field);

    // Takes the vector by value and moves it in, so a caller passing an rvalue avoids a copy.
    STVector256& operator=(std::vector<Bits256> values)
    {
        values_ = std::move(values);
        return *this;
    }

    std::vector<Bits256> const& value() const noexcept { return values_; }
    std::size_t size() const noexcept { return values_.size(); }
    bool empty() const noexcept { return values_.empty(); }
    // No bounds check, as with std::vector indexing.
    Bits256 const& operator[](std::size_t i) const { return values_[i]; }
    Bits256& operator[](std::size_t i) { return values_[i]; }
    // Only const iterators are offered; elements change through the non-const operator[].
    std::vector<Bits256>::const_iterator begin() const noexcept { return values_.begin(); }
    std::vector<Bits256>::const_iterator end() const noexcept { return values_.end(); }
    void push_back(Bits256 const& value) { values_.push_back(value); }

    STBase* copyInto(std::size_t size, void* buffer) const override;
    STBase* moveInto(std::size_t size, void* buffer) override;
    SerialTypeId typeId() const override { return SerialTypeId::Vector256; }
    Json::Element toJson(int options) const override;
    void serialize(SerialWriter& writer) const override;
    bool sameValue(STBase const& other) const override;
    // An empty list counts as the type's default value.
    bool holdsDefault() const override { return values_.empty(); }

private:
    std::vector<Bits256> values_;
};

} // namespace ondine
