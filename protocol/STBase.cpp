/*
 * Supplies the behaviour of a value with no content: the NotPresent type, empty text, no bytes and
 * a default state. The value classes override these methods, and labeledText, writeFieldId and
 * operator== here build on the overrides.
 */
#include "protocol/STBase.h"

#include "protocol/Serializer.h"

namespace ondine {

STBase& STBase::operator=(STBase const& other) noexcept
{
    // Example: a value whose field has code 0 takes the other's field, while one whose field has
    // code 5 keeps its own.
    if (field_->code() <= 0)
        field_ = other.field_;
    return *this;
}

STBase* STBase::copyInto(std::size_t size, void* buffer) const
{
    return emplace<STBase>(size, buffer, *this);
}

STBase* STBase::moveInto(std::size_t size, void* buffer)
{
    // The base holds only a field pointer, so moving is the same as copying.
    return emplace<STBase>(size, buffer, *this);
}

SerialTypeId STBase::typeId() const
{
    return SerialTypeId::NotPresent;
}

std::string STBase::labeledText() const
{
    if (typeId() == SerialTypeId::NotPresent)
        return {};
    std::string const& name = field_->name();
    // An unnamed field shows its value alone, without the "name = " part.
    if (name.empty())
        return valueText();
    return name + " = " + valueText();
}

std::string STBase::valueText() const
{
    return {};
}

Json::Element STBase::toJson(int) const
{
    return Json::Element(valueText());
}

void STBase::serialize(SerialWriter&) const {}

bool STBase::sameValue(STBase const& other) const
{
    return other.typeId() == SerialTypeId::NotPresent;
}

bool STBase::holdsDefault() const
{
    return true;
}

void STBase::writeFieldId(SerialWriter& writer) const
{
    // Type and value come from the field definition, not from typeId(), so a placeholder still
    // writes its field's declared type.
    writer.putFieldId(static_cast<int>(field_->typeId()), field_->value());
}

bool STBase::operator==(STBase const& other) const
{
    // Type ids are compared first, so a derived sameValue only ever sees an other of its own type
    // id.
    return other.typeId() == typeId() && sameValue(other);
}

std::ostream& operator<<(std::ostream& out, STBase const& value)
{
    return out << value.labeledText();
}

} // namespace ondine
