#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ondine {

// Leading and trailing white space of the default locale removed; inner white space stays.
std::string stripWhitespace(std::string text);

// An optional '+' and decimal digits up to 18446744073709551615; nothing else.
std::optional<std::uint64_t> parseUint64(std::string const& text);

} // namespace ondine
