#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace ondine {

// Standard alphabet with '=' padding and no line breaks.
std::string base64Encode(void const* data, std::size_t length);

// Decodes up to the first '=' or character outside the alphabet and ignores the rest; a
// final group of two or three characters gives one or two bytes, a lone one nothing.
std::string base64Decode(std::string const& text);

namespace detail {

// Writes 4 * ceil(length / 3) characters; the buffer must hold them.
std::size_t base64EncodeInto(char* out, void const* data, std::size_t length);

// Writes at most length / 4 * 3 + 2 bytes; returns {bytes written, characters consumed}.
std::pair<std::size_t, std::size_t> base64DecodeInto(void* out, char const* text, std::size_t length);

} // namespace detail

} // namespace ondine
