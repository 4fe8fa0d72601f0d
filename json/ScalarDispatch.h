#pragma once

#include "json/Element.h"

#include <cstddef>

namespace Json {

// Hands the value of a null, number, string or boolean element to put, as nullptr, int,
// unsigned, double, char const* (never null; a string stops at its first NUL) or bool, and
// answers true. Arrays and objects are left to the caller: put is not called and the answer
// is false.
template <typename Put>
bool dispatchScalar(Element const& value, Put&& put)
{
    switch (value.elementType()) {
    case typeNull:
        put(nullptr);
        return true;
    case typeInt:
        put(value.toInt());
        return true;
    case typeUInt:
        put(value.toUInt());
        return true;
    case typeReal:
        put(value.toDouble());
        return true;
    case typeString: {
        char const* text = value.textPointer();
        put(text != nullptr ? text : "");
        return true;
    }
    case typeBool:
        put(value.toBool());
        return true;
    case typeArray:
    case typeObject:
        return false;
    }
    return false;
}

} // namespace Json
