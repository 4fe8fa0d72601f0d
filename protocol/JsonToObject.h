#pragma once

#include "json/Element.h"
#include "protocol/Fields.h"
#include "protocol/STArray.h"
#include "protocol/STObject.h"
#include "protocol/STVar.h"

#include <optional>
#include <string>

// Protocol JSON back to objects and arrays, members matched to fields by name. The first
// problem stops a parse, which then answers no value and an invalid-parameters error naming
// the failing value by its path: the caller's root name, "." and a member's name for each
// member, ".[" index "]." and the element's name for each array element.
namespace ondine {

// The deepest nesting below the root that a parse accepts; each object and array is a level.
inline constexpr int maxJsonNestingDepth = 64;

// Never throws: exactly one of object and error is set, the error staying null on success.
struct ObjectFromJson {
    ObjectFromJson(std::string const& name, Json::Element const& json);

    std::optional<STObject> object;
    Json::Element error;
};

// The same for an array of single-member objects.
struct ArrayFromJson {
    ArrayFromJson(std::string const& name, Json::Element const& json);

    std::optional<STArray> array;
    Json::Element error;
};

// A null json is an empty object; the object takes the inner-object template of inName.
std::optional<STObject> parseJsonObject(std::string const& jsonName, Json::Element const& json,
                                        FieldDef const& inName, int depth, Json::Element& error);
// The value holds an STArray of field inName; a null json is an empty array.
std::optional<STVar> parseJsonArray(std::string const& jsonName, Json::Element const& json, FieldDef const& inName,
                                    int depth, Json::Element& error);
// One value that is neither an object nor an array of objects, of the field named fieldName;
// inName, the enclosing object's field, has no effect on the result.
std::optional<STVar> parseJsonLeaf(std::string const& jsonName, std::string const& fieldName, FieldDef const* inName,
                                   Json::Element const& value, Json::Element& error);

namespace detail {
// parseJsonLeaf for a field already looked up.
std::optional<STVar> parseJsonLeafOf(std::string const& jsonName, std::string const& fieldName,
                                     FieldDef const& field, Json::Element const& value, Json::Element& error);
} // namespace detail

} // namespace ondine
