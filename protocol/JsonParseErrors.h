#pragma once

#include "json/Element.h"
#include "protocol/Fields.h"

#include <string>

// The errors of the JSON-to-object parser: each an RPC error object with the code
// invalidParams whose message names the failing value by its path.
namespace ondine {

// The object's path, then "." and the field name when there is one.
std::string jsonFieldName(std::string const& object, std::string const& field);

Json::Element notAnObjectError(std::string const& object);
Json::Element notAnObjectError(std::string const& object, std::string const& field);
Json::Element arrayExpectedError(std::string const& object, std::string const& field);
Json::Element badTypeError(std::string const& object, std::string const& field);
Json::Element invalidDataError(std::string const& object);
Json::Element invalidDataError(std::string const& object, std::string const& field);
Json::Element outOfRangeError(std::string const& object, std::string const& field);
Json::Element stringExpectedError(std::string const& object, std::string const& field);
Json::Element unknownFieldError(std::string const& object, std::string const& field);
Json::Element tooDeepError(std::string const& object);
Json::Element nonObjectInArrayError(std::string const& item, unsigned index);
Json::Element singletonExpectedError(std::string const& object, unsigned index);
Json::Element templateMismatchError(FieldDef const& field);

} // namespace ondine
