#pragma once

#include "foundation/CountedObject.h"
#include "protocol/STBase.h"
#include "protocol/STObject.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace ondine {

class SerialIter;

// An ordered list of objects, each named by its own field (a Memo in Memos, a Signer in
// Signers). The array writes neither its own header nor its end marker: the containing object
// does.
class STArray : public STBase, public CountedObject<STArray> {
public:
    static char const* countedObjectLabel() noexcept { return "STArray"; }

    STArray() = default;
    // Room for 8 elements, the default value of an array field.
    explicit STArray(FieldDef const& field);
    STArray(FieldDef const& field, std::size_t reserved);
    explicit STArray(std::size_t reserved);
    // Elements up to the end-of-array marker or the end of the bytes; each takes the
    // inner-object template of its field, when there is one.
    STArray(SerialIter& iter, FieldDef const& field, int depth);
    STArray(STArray const& other) = default;
    STArray(STArray&& other) noexcept;
    STArray& operator=(STArray const& other) = default;
    STArray& operator=(STArray&& other) noexcept;
    ~STArray() override = default;

    std::size_t size() const noexcept { return elements_.size(); }
    bool empty() const noexcept { return elements_.empty(); }
    STObject& operator[](std::size_t i) { return elements_[i]; }
    STObject const& operator[](std::size_t i) const { return elements_[i]; }
    std::vector<STObject>::iterator begin() noexcept { return elements_.begin(); }
    std::vector<STObject>::iterator end() noexcept { return elements_.end(); }
    std::vector<STObject>::const_iterator begin() const noexcept { return elements_.begin(); }
    std::vector<STObject>::const_iterator end() const noexcept { return elements_.end(); }
    STObject& back() { return elements_.back(); }
    void push_back(STObject const& element) { elements_.push_back(element); }
    void push_back(STObject&& element) { elements_.push_back(std::move(element)); }

    // In place, with a strict ordering; equal elements may change places.
    void sort(std::function<bool(STObject const&, STObject const&)> const& less);

    STBase* copyInto(std::size_t size, void* buffer) const override;
    STBase* moveInto(std::size_t size, void* buffer) override;
    SerialTypeId typeId() const override { return SerialTypeId::Array; }
    std::string labeledText() const override;
    std::string valueText() const override;
    Json::Element toJson(int options) const override;
    void serialize(SerialWriter& writer) const override;
    bool sameValue(STBase const& other) const override;
    bool holdsDefault() const override { return elements_.empty(); }

private:
    std::vector<STObject> elements_;
};

} // namespace ondine
