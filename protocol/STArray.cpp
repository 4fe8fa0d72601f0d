/*
 * Holds a sequence of STObject elements and converts it between bytes, text and JSON. The reading
 * constructor parses each element header itself, builds the element through STObject's reading
 * constructor one nesting level deeper, and then applies the element field's inner template.
 * serialize writes each element's field id, its fields in code order and an end-of-object byte.
 * Text and JSON follow stored element order, and equality compares elements position by position.
 */
#include "protocol/STArray.h"

#include "foundation/Exceptions.h"
#include "protocol/DiagnosticLog.h"
#include "protocol/Serializer.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace ondine {

namespace {

// Starting capacity when no size is given; it is only room, not elements.
constexpr std::size_t defaultReserve = 8;
constexpr int endMarkerValue = 1;
// The byte written after each element's fields, which closes that element in the serialized form.
constexpr std::uint8_t endOfObject = 0xE1;

} // namespace

STArray::STArray(FieldDef const& field) : STArray(field, defaultReserve) {}

STArray::STArray(FieldDef const& field, std::size_t reserved) : STBase(field)
{
    elements_.reserve(reserved);
}

STArray::STArray(std::size_t reserved) : STArray(fdGeneric, reserved) {}

STArray::STArray(SerialIter& iter, FieldDef const& field, int depth) : STBase(field)
{
    while (iter.remaining() > 0) {
        int type = 0;
        int value = 0;
        iter.getFieldHeader(type, value);
        // The end-of-array header is consumed and stops the read; bytes after it are left for the
        // containing object.
        if (type == static_cast<int>(SerialTypeId::Array) && value == endMarkerValue)
            return;
        // The same value under the Object type closes an object, not an array, so meeting it here
        // means the bytes are out of step with the nesting.
        if (type == static_cast<int>(SerialTypeId::Object) && value == endMarkerValue) {
            logError("Encountered array with end of object marker");
            throwWithLog<std::runtime_error>("Illegal terminator in array");
        }
        // A field code packs the type above the low 16 bits and the field value below them: type
        // 14 with value 9 gives (14 << 16) | 9 = 917513.
        FieldDef const& elementField = FieldDef::lookupByCode((type << 16) | value);
        if (elementField == fdInvalid) {
            logError("Unknown field: " + std::to_string(type) + "/" + std::to_string(value));
            throwWithLog<std::runtime_error>("Unknown field");
        }
        // Only object-typed fields may be elements; any other known field ends the read with an
        // exception.
        if (elementField.typeId() != SerialTypeId::Object) {
            logError("Array contains non-object");
            throwWithLog<std::runtime_error>("Non-object in array");
        }
        // Each element reads its own fields up to its end-of-object marker, and passing depth + 1
        // lets STObject's depth limit also bound arrays of objects.
        elements_.emplace_back(iter, elementField, depth + 1);
        // The template is applied only after the element is fully read, and a failed check throws
        // FieldErr out of this constructor.
        elements_.back().applyInnerTemplate(elementField);
    }
}

// The base part is copied, which for STBase is just the field pointer, while the element vector is
// moved.
STArray::STArray(STArray&& other) noexcept
    : STBase(other), CountedObject<STArray>(other), elements_(std::move(other.elements_))
{
}

STArray& STArray::operator=(STArray&& other) noexcept
{
    // Takes the other array's field outright instead of using STBase::operator=, which would keep
    // this array's field whenever it has one.
    setFieldDef(other.fieldDef());
    elements_ = std::move(other.elements_);
    return *this;
}

void STArray::sort(std::function<bool(STObject const&, STObject const&)> const& less)
{
    // less must be a strict weak ordering, as std::sort requires.
    std::sort(elements_.begin(), elements_.end(), less);
}

STBase* STArray::copyInto(std::size_t size, void* buffer) const
{
    // Constructs in buffer when it is large enough for an STArray and on the heap otherwise, as
    // STBase::emplace decides.
    return emplace<STArray>(size, buffer, *this);
}

STBase* STArray::moveInto(std::size_t size, void* buffer)
{
    // Leaves this array holding a moved-from element vector.
    return emplace<STArray>(size, buffer, std::move(*this));
}

namespace {

// Joins each element's text with commas inside brackets: no elements give "[]", and one gives
// "[x]".
template <typename Text>
std::string joined(std::vector<STObject> const& elements, Text text)
{
    std::string result = "[";
    bool first = true;
    for (STObject const& element : elements) {
        if (!first)
            result += ",";
        first = false;
        result += text(element);
    }
    return result + "]";
}

} // namespace

std::string STArray::labeledText() const
{
    return joined(elements_, [](STObject const& element) { return element.labeledText(); });
}

std::string STArray::valueText() const
{
    return joined(elements_, [](STObject const& element) { return element.valueText(); });
}

Json::Element STArray::toJson(int options) const
{
    Json::Element array(Json::typeArray);
    // Only written elements are counted, so absent ones leave no gap in the numbering of unnamed
    // ones: absent, unnamed, unnamed gives the keys "1" and "2".
    unsigned written = 0;
    for (STObject const& element : elements_) {
        if (element.typeId() == SerialTypeId::NotPresent)
            continue;
        ++written;
        // Each element becomes a one-member object keyed by its field, so the element's field
        // stays visible in JSON.
        Json::Element& wrapper = array.pushBack(Json::Element(Json::typeObject));
        FieldDef const& field = element.fieldDef();
        if (field.name().empty())
            wrapper[std::to_string(written)] = element.toJson(options);
        else
            wrapper.findOrAddMember(field.name().c_str(), true) = element.toJson(options);
    }
    return array;
}

void STArray::serialize(SerialWriter& writer) const
{
    // No end-of-array byte follows the last element, because STObject::serializeFields writes that
    // byte after the array's field.
    for (STObject const& element : elements_) {
        element.writeFieldId(writer);
        element.serializeFields(writer, FieldSelection::AllFields);
        writer.put8(endOfObject);
    }
}

bool STArray::sameValue(STBase const& other) const
{
    // Only an STArray of exactly this class can match. Element order matters, and each pair is
    // compared with STObject::operator==, which ignores the order of fields inside an element.
    auto const* const array = exactly<STArray>(other);
    if (array == nullptr || array->elements_.size() != elements_.size())
        return false;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        if (!(elements_[i] == array->elements_[i]))
            return false;
    }
    return true;
}

} // namespace ondine
