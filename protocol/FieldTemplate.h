#pragma once

#include "protocol/Fields.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ondine {

// How a template treats one of its fields.
enum class FieldPresence : std::int32_t {
    // Not a template style: the answer for an object without a template.
    Invalid = -1,
    Required = 0,
    Optional = 1,
    // May be absent, and absence stands for the default value, which is never held explicitly.
    Default = 2,
};

struct FieldTemplateEntry {
    FieldDef const* field;
    FieldPresence presence;
};

// The format of one kind of object: its fields in order, each with its presence, and a table
// from field ordinal to position so a field is found in one step. Built once by its owner and
// only read afterwards; objects point to it and never own it.
class FieldTemplate {
public:
    class const_iterator {
    public:
        explicit const_iterator(std::vector<std::unique_ptr<FieldTemplateEntry>>::const_iterator at) : at_(at) {}
        FieldTemplateEntry const& operator*() const { return **at_; }
        FieldTemplateEntry const* operator->() const { return at_->get(); }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        bool operator==(const_iterator const& other) const { return at_ == other.at_; }
        bool operator!=(const_iterator const& other) const { return at_ != other.at_; }

    private:
        std::vector<std::unique_ptr<FieldTemplateEntry>>::const_iterator at_;
    };

    FieldTemplate() = default;
    FieldTemplate(FieldTemplate const&) = delete;
    FieldTemplate& operator=(FieldTemplate const&) = delete;

    // Adding a field twice appends a second entry and points the field's slot at it.
    void add(FieldTemplateEntry const& entry);
    void add(FieldDef const& field, FieldPresence presence) { add(FieldTemplateEntry{&field, presence}); }

    // -1 for a field that is not in the template, fields defined after the table was sized
    // included.
    int positionOf(FieldDef const& field) const noexcept;

    std::size_t size() const noexcept { return entries_.size(); }
    FieldTemplateEntry const& operator[](std::size_t i) const { return *entries_[i]; }
    const_iterator begin() const noexcept { return const_iterator(entries_.begin()); }
    const_iterator end() const noexcept { return const_iterator(entries_.end()); }

private:
    // Each entry on its own, so its address never changes once added.
    std::vector<std::unique_ptr<FieldTemplateEntry>> entries_;
    std::vector<std::int32_t> positions_;
};

} // namespace ondine
