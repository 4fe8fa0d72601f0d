#include "protocol/FieldTemplate.h"

namespace ondine {

void FieldTemplate::add(FieldTemplateEntry const& entry)
{
    if (positions_.empty())
        positions_.assign(static_cast<std::size_t>(FieldDef::definitionCount()) + 1, -1);
    auto const slot = static_cast<std::size_t>(entry.field->ordinal());
    // A field defined after the table was sized cannot have a slot; it stays out of look-ups.
    if (slot < positions_.size())
        positions_[slot] = static_cast<std::int32_t>(entries_.size());
    entries_.push_back(std::make_unique<FieldTemplateEntry>(entry));
}

int FieldTemplate::positionOf(FieldDef const& field) const noexcept
{
    auto const slot = static_cast<std::size_t>(field.ordinal());
    if (field.ordinal() < 0 || slot >= positions_.size())
        return -1;
    return positions_[slot];
}

} // namespace ondine
