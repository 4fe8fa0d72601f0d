#pragma once

#include "json/Element.h"
#include "protocol/STObject.h"

#include <string>

namespace kox::test {

// The error message of parsing json as an object under the root name "tx"; a parse that
// succeeds, or an error that is not an invalid-parameters object, fails the running test.
std::string parseFailure(Json::Element const& json);

// The object parsed from json under the root name "tx"; a failed parse fails the running test
// and gives an empty object.
ondine::STObject parsedObject(Json::Element const& json);

} // namespace kox::test
