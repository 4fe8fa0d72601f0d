#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

namespace gorm {

// Thrown directly, without the logging throw helper.
class BadLexicalCast : public std::bad_cast {
public:
    char const* what() const noexcept override { return "bad cast"; }
};

// Strict, locale-free decimal conversions: an optional sign and digits, nothing else.
// On failure the out-parameter holds what had been accumulated; callers use only the bool.
bool tryLexicalConvert(std::int32_t& out, std::string const& text);
bool tryLexicalConvert(std::uint32_t& out, std::string const& text);
bool tryLexicalConvert(std::uint64_t& out, std::string const& text);
bool tryLexicalConvert(unsigned& out, char const* text);
bool tryLexicalConvert(std::string& out, std::int32_t value);

template <typename Target>
Target lexicalConvert(std::string const& text);

template <>
std::uint8_t lexicalConvert<std::uint8_t>(std::string const& text);
template <>
std::uint16_t lexicalConvert<std::uint16_t>(std::string const& text);
template <>
std::uint32_t lexicalConvert<std::uint32_t>(std::string const& text);
template <>
std::int32_t lexicalConvert<std::int32_t>(std::string const& text);
template <>
std::uint64_t lexicalConvert<std::uint64_t>(std::string const& text);

std::int32_t lexicalConvert(char const* text);
std::string lexicalConvert(std::uint8_t value);
std::string lexicalConvert(std::uint16_t value);

std::uint16_t lexicalConvertOr(std::string const& text, std::uint16_t fallback);

} // namespace gorm
