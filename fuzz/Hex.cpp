// The hex readers from any text: each reads exactly the digits its rules allow, and what it read
// is written back as the same digits.

#include "support/FuzzCheck.h"

#include "foundation/FixedBits.h"
#include "foundation/Hex.h"
#include "protocol/SecretKey.h"
#include "protocol/Tokens.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

using namespace ondine;

namespace {

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

bool allHex(std::string const& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return hexDigitValue(c) >= 0; });
}

void checkBytes(std::string const& text)
{
    auto const [bytes, ok] = fromHex(text);
    FUZZ_CHECK(ok == allHex(text));
    if (ok)
        FUZZ_CHECK(toHex(bytes) == (text.size() % 2 == 1 ? "0" : "") + upper(text));
    else
        FUZZ_CHECK(bytes.empty());

    auto const lenient = hexToBlob(text);
    FUZZ_CHECK(lenient.has_value() == (text.size() % 2 == 0));
    if (lenient) {
        // White space may stand between pairs only: without it, what was read starts the text.
        std::string packed = text;
        packed.erase(std::remove_if(packed.begin(), packed.end(), [](unsigned char c) { return std::isspace(c); }),
                     packed.end());
        FUZZ_CHECK(upper(packed).compare(0, 2 * lenient->size(), toHex(*lenient)) == 0);
        if (ok)
            FUZZ_CHECK(*lenient == bytes);
    }
}

void checkNumber(std::string const& text)
{
    try {
        std::uint64_t const value = parseHex64(text);
        FUZZ_CHECK(text.size() <= 16 && allHex(text));
        FUZZ_CHECK(toHex(value) == std::string(16 - text.size(), '0') + upper(text));
    } catch (std::invalid_argument const&) {
        FUZZ_CHECK(text.size() > 16 || !allHex(text));
    }
}

// The digits a fixed-width value takes from a text: after white space and 0x unless strict, the
// run of hex digits, of which the last 2N count; reaching the end means nothing followed them.
template <std::size_t Bits>
void checkFixed(std::string const& text, bool strict)
{
    std::string const untilNul = text.c_str();
    std::size_t start = 0;
    if (!strict) {
        while (start < untilNul.size() && std::isspace(static_cast<unsigned char>(untilNul[start])))
            ++start;
        if (untilNul.compare(start, 2, "0x") == 0 || untilNul.compare(start, 2, "0X") == 0)
            start += 2;
    }
    std::size_t end = start;
    while (end < untilNul.size() && hexDigitValue(untilNul[end]) >= 0)
        ++end;
    std::size_t const width = 2 * FixedBits<Bits>::bytes;
    std::string digits = upper(untilNul.substr(start, end - start));
    if (digits.size() > width)
        digits.erase(0, digits.size() - width);

    FixedBits<Bits> value;
    bool const whole = value.parseHex(text, strict);
    FUZZ_CHECK(whole == (end == untilNul.size()));
    FUZZ_CHECK(value.toText() == std::string(width - digits.size(), '0') + digits);
}

void checkKeys(std::string const& text)
{
    auto const key = secretKeyFromHex(text);
    if (key) {
        FUZZ_CHECK(text.size() == 64 && allHex(text));
        FUZZ_CHECK(secretKeyToHex(*key) == upper(text));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    checkBytes(text);
    checkNumber(text);
    for (bool const strict : {false, true}) {
        checkFixed<128>(text, strict);
        checkFixed<160>(text, strict);
        checkFixed<256>(text, strict);
    }
    checkKeys(text);
    return 0;
}
