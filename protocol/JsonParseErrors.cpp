/*
 * Builds the parser's error objects: fieldError joins object and field with jsonFieldName, wraps
 * the result as "Field '<path>' <complaint>", and makeRpcError gives it the invalidParams code.
 * The one-argument overloads pass an empty field, so their messages name the object alone; the
 * last four errors compose their messages directly.
 */
#include "protocol/JsonParseErrors.h"

#include "protocol/RpcErrors.h"

namespace ondine {

namespace {

Json::Element invalidParams(std::string const& message)
{
    return makeRpcError(RpcErrorCode::invalidParams, message);
}

Json::Element fieldError(std::string const& object, std::string const& field, char const* complaint)
{
    // For object "tx_json", field "Fee" and "has bad type." the message is "Field 'tx_json.Fee'
    // has bad type."
    return invalidParams("Field '" + jsonFieldName(object, field) + "' " + complaint);
}

} // namespace

std::string jsonFieldName(std::string const& object, std::string const& field)
{
    // An empty field adds no dot: "tx_json" and "" give "tx_json".
    return field.empty() ? object : object + "." + field;
}

Json::Element notAnObjectError(std::string const& object)
{
    return notAnObjectError(object, "");
}

Json::Element notAnObjectError(std::string const& object, std::string const& field)
{
    return fieldError(object, field, "is not a JSON object.");
}

Json::Element arrayExpectedError(std::string const& object, std::string const& field)
{
    return fieldError(object, field, "must be a JSON array.");
}

Json::Element badTypeError(std::string const& object, std::string const& field)
{
    return fieldError(object, field, "has bad type.");
}

Json::Element invalidDataError(std::string const& object)
{
    return invalidDataError(object, "");
}

Json::Element invalidDataError(std::string const& object, std::string const& field)
{
    return fieldError(object, field, "has invalid data.");
}

Json::Element outOfRangeError(std::string const& object, std::string const& field)
{
    return fieldError(object, field, "is out of range.");
}

Json::Element stringExpectedError(std::string const& object, std::string const& field)
{
    return fieldError(object, field, "must be a string.");
}

Json::Element unknownFieldError(std::string const& object, std::string const& field)
{
    return fieldError(object, field, "is unknown.");
}

Json::Element tooDeepError(std::string const& object)
{
    // The object is used as given, not joined with a field name.
    return invalidParams("Field '" + object + "' exceeds nesting depth limit.");
}

Json::Element nonObjectInArrayError(std::string const& item, unsigned index)
{
    return invalidParams("Item '" + item + "' at index " + std::to_string(index) +
                         " is not an object.  Arrays may only contain objects.");
}

Json::Element singletonExpectedError(std::string const& object, unsigned index)
{
    // For "Memos" and 0 the message starts "Field 'Memos[0]'".
    return invalidParams("Field '" + object + "[" + std::to_string(index) +
                         "]' must be an object with a single key/object value.");
}

Json::Element templateMismatchError(FieldDef const& field)
{
    // Names the field by its display name, not by a JSON path.
    return invalidParams("Object '" + field.displayName() + "' contents did not meet requirements for that type.");
}

} // namespace ondine
