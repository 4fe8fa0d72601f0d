/*
 * Trims text with Boost, and reads an unsigned 64-bit number through the project's lexical
 * conversion, giving an empty optional when conversion fails.
 */
#include "foundation/TextUtilities.h"

#include "foundation/LexicalCast.h"

#include <boost/algorithm/string/trim.hpp>

namespace ondine {

std::string stripWhitespace(std::string text)
{
    boost::algorithm::trim(text);
    return text;
}

std::optional<std::uint64_t> parseUint64(std::string const& text)
{
    std::uint64_t value = 0;
    if (!gorm::tryLexicalConvert(value, text))
        return std::nullopt;
    return value;
}

} // namespace ondine
