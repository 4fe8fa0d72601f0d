/*
 * Inline builders that copy each listed child into a new array or object in the order given, so a
 * test table can write a nested JSON tree as one expression.
 */
#pragma once

#include "json/Element.h"

#include <initializer_list>
#include <utility>

namespace kox::test {

// Compact builders for JSON trees in test tables.
inline Json::Element jsonArray(std::initializer_list<Json::Element> children)
{
    Json::Element array(Json::typeArray);
    for (Json::Element const& child : children)
        array.pushBack(child);
    return array;
}

inline Json::Element jsonObject(std::initializer_list<std::pair<char const*, Json::Element>> members)
{
    Json::Element object(Json::typeObject);
    for (auto const& [name, child] : members)
        object[name] = child;
    return object;
}

} // namespace kox::test
