/*
 * Turns protocol JSON into STObject and STArray values by recursive descent. parseMember sends
 * each member, by its field's type, to parseJsonObject, to parseJsonArray or to the leaf parser,
 * and every nested object or array raises the depth by one. One error element is passed down
 * through every call. The first failure writes it, and each caller then returns no value at once;
 * array parsing also puts the element's path in front of the message. ObjectFromJson and
 * ArrayFromJson start at depth 0 under fdGeneric and catch any exception that is left.
 */
#include "protocol/JsonToObject.h"

#include "protocol/JsonKeys.h"
#include "protocol/JsonParseErrors.h"
#include "protocol/RpcErrors.h"

#include <cstdint>
#include <utility>

namespace ondine {

namespace {

// True for the four serialized types whose values parse as a nested object: Object, Transaction,
// LedgerEntry and Validation.
bool holdsObjectType(FieldDef const& field)
{
    SerialTypeId const type = field.typeId();
    return type == SerialTypeId::Object || type == SerialTypeId::Transaction || type == SerialTypeId::LedgerEntry ||
           type == SerialTypeId::Validation;
}

// The value of one member, by its field's type.
std::optional<STVar> parseMember(std::string const& jsonName, std::string const& name, FieldDef const& field,
                                 Json::Element const& value, int depth, Json::Element& error)
{
    if (holdsObjectType(field)) {
        // Only a root may be null: a member of an object type must hold an object.
        if (!value.holdsObject()) {
            error = notAnObjectError(jsonName, name);
            return std::nullopt;
        }
        // The path grows by "." and the member name, so root "tx" and member "Memo" give
        // "tx.Memo"; the nested object takes its inner template from field.
        auto inner = parseJsonObject(jsonName + "." + name, value, field, depth + 1, error);
        if (!inner)
            return std::nullopt;
        return STVar(std::move(*inner));
    }
    // An array member is handed on with its path and the next depth; its elements are checked in
    // parseJsonArray.
    if (field.typeId() == SerialTypeId::Array)
        return parseJsonArray(jsonName + "." + name, value, field, depth + 1, error);
    // Every other type is a leaf, parsed under the unchanged path and the member's name.
    return detail::parseJsonLeafOf(jsonName, name, field, value, error);
}

// The error of a failure that the parse could not name more closely. Building it may itself
// fail for want of memory; the error then stays as it was rather than escape the parser.
void setInvalidData(Json::Element& error, std::string const& jsonName) noexcept
{
    try {
        error = invalidDataError(jsonName);
    } catch (...) {
    }
}

} // namespace

std::optional<STObject> parseJsonObject(std::string const& jsonName, Json::Element const& json,
                                        FieldDef const& inName, int depth, Json::Element& error)
{
    // The type is checked before the depth, so a value that is too deep and also not an object
    // reports not-an-object. The root is depth 0, and because the limit is 64, a value at depth 65
    // is refused.
    if (!json.holdsObjectOrNull()) {
        error = notAnObjectError(jsonName);
        return std::nullopt;
    }
    if (depth > maxJsonNestingDepth) {
        error = tooDeepError(jsonName);
        return std::nullopt;
    }
    try {
        STObject object(inName);
        for (auto member = json.begin(); member != json.end(); ++member) {
            std::string const name = member.childName();
            FieldDef const& field = FieldDef::lookupByName(name);
            // An unknown member name stops the parse, and the members already added are dropped
            // along with object.
            if (field == fdInvalid) {
                error = unknownFieldError(jsonName, name);
                return std::nullopt;
            }
            std::optional<STVar> value;
            // An exception from one member's parse is reported here with that member's name, which
            // is more precise than the catch-all below.
            try {
                value = parseMember(jsonName, name, field, *member, depth, error);
            } catch (...) {
                error = invalidDataError(jsonName, name);
                return std::nullopt;
            }
            // parseMember has already written error.
            if (!value)
                return std::nullopt;
            object.emplaceBack(std::move(*value));
        }
        // The template is applied only after every member is in; an STObject::FieldErr thrown
        // anywhere in this block becomes a template mismatch of inName, and any other exception
        // becomes invalid data.
        object.applyInnerTemplate(inName);
        return object;
    } catch (STObject::FieldErr const&) {
        error = templateMismatchError(inName);
    } catch (...) {
        setInvalidData(error, jsonName);
    }
    return std::nullopt;
}

std::optional<STVar> parseJsonArray(std::string const& jsonName, Json::Element const& json, FieldDef const& inName,
                                    int depth, Json::Element& error)
{
    if (!json.holdsArrayOrNull()) {
        error = makeRpcError(RpcErrorCode::invalidParams, "Field '" + jsonName + "' is not a JSON array.");
        return std::nullopt;
    }
    if (depth > maxJsonNestingDepth) {
        error = tooDeepError(jsonName);
        return std::nullopt;
    }
    try {
        STArray array(inName);
        // By index, so a gap of a sparse array is met as a null element and refused there.
        for (std::uint32_t i = 0, n = json.count(); i < n; ++i) {
            Json::Element const& item = json[i];
            // Each element must be an object with exactly one member, such as {"Memo": {...}},
            // whose name picks the element's field; an empty object or one with two members is
            // refused with its index.
            if (!item.holdsObject() || item.count() != 1) {
                error = singletonExpectedError(jsonName, i);
                return std::nullopt;
            }
            auto const member = item.begin();
            std::string const objectName = member.childName();
            FieldDef const& nameField = FieldDef::lookupByName(objectName);
            if (nameField == fdInvalid) {
                error = unknownFieldError(jsonName, objectName);
                return std::nullopt;
            }
            // For example, jsonName "tx.Memos", i 2 and name "Memo" give "tx.Memos.[2].Memo".
            std::string const path = jsonName + ".[" + std::to_string(i) + "]." + objectName;
            auto element = parseJsonObject(path, *member, nameField, depth + 1, error);
            if (!element) {
                // The nested error is kept, but this element's path is put in front of its
                // message; an element several arrays deep collects one prefix per array on the way
                // out.
                std::string const message = error[jsonkey::error_message].toString();
                error[jsonkey::error_message] = Json::Element("Error at '" + path + "'. " + message);
                return std::nullopt;
            }
            // Only a field of type Object is taken as an element; the other object types, such as
            // Transaction, parse but are refused here.
            if (element->fieldDef().typeId() != SerialTypeId::Object) {
                error = nonObjectInArrayError(path, i);
                return std::nullopt;
            }
            array.push_back(std::move(*element));
        }
        return STVar(std::move(array));
    } catch (...) {
        setInvalidData(error, jsonName);
    }
    return std::nullopt;
}

ObjectFromJson::ObjectFromJson(std::string const& name, Json::Element const& json)
{
    try {
        // The root is parsed at depth 0 under fdGeneric.
        object = parseJsonObject(name, json, fdGeneric, 0, error);
    } catch (...) {
        object.reset();
        setInvalidData(error, name);
    }
}

ArrayFromJson::ArrayFromJson(std::string const& name, Json::Element const& json)
{
    try {
        auto parsed = parseJsonArray(name, json, fdGeneric, 0, error);
        if (parsed) {
            // The array is moved out only when the STVar holds an STArray.
            if (auto* const held = dynamic_cast<STArray*>(&parsed->value()))
                array.emplace(std::move(*held));
        }
    } catch (...) {
        array.reset();
        setInvalidData(error, name);
    }
}

} // namespace ondine
