#pragma once

#include "json/Element.h"

// The constant member names of protocol JSON. Members set through them borrow the text, so
// building an object from them allocates no names.
namespace ondine::jsonkey {

inline constexpr Json::StaticText error("error");
inline constexpr Json::StaticText error_code("error_code");
inline constexpr Json::StaticText error_message("error_message");

} // namespace ondine::jsonkey
