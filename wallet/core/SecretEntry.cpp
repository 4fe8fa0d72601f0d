#include "wallet/core/SecretEntry.h"

#include <cstddef>
#include <initializer_list>

namespace {

bool startsWith(std::string_view text, std::size_t at, std::initializer_list<unsigned char> bytes)
{
    if (text.size() - at < bytes.size())
        return false;
    for (unsigned char const byte : bytes)
        if (static_cast<unsigned char>(text[at++]) != byte)
            return false;
    return true;
}

// The length of the white space character that starts at this byte, 0 when there is none.
std::size_t blankAt(std::string_view text, std::size_t at)
{
    unsigned char const first = static_cast<unsigned char>(text[at]);
    if (first == ' ' || (first >= '\t' && first <= '\r'))
        return 1;
    // U+0085 and U+00A0.
    if (startsWith(text, at, {0xC2, 0x85}) || startsWith(text, at, {0xC2, 0xA0}))
        return 2;
    // U+1680, U+202F, U+205F and U+3000.
    for (auto const bytes : {std::initializer_list<unsigned char>{0xE1, 0x9A, 0x80}, {0xE2, 0x80, 0xAF}, {0xE2, 0x81, 0x9F}, {0xE3, 0x80, 0x80}})
        if (startsWith(text, at, bytes))
            return 3;
    // U+2000 to U+200A, U+2028 and U+2029.
    if (startsWith(text, at, {0xE2, 0x80}) && text.size() - at >= 3) {
        unsigned char const last = static_cast<unsigned char>(text[at + 2]);
        if (last <= 0x8A || last == 0xA8 || last == 0xA9)
            return 3;
    }
    return 0;
}

// The length of the white space character that ends the text, 0 when there is none. UTF-8 never
// takes a character's last bytes for the start of another.
std::size_t blankBefore(std::string_view text)
{
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length)
        if (blankAt(text, text.size() - length) == length)
            return length;
    return 0;
}

} // namespace

QString newPassPhraseRefusal(SecureString const& passPhrase)
{
    std::string_view const text(passPhrase.data(), passPhrase.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        unsigned char const byte = static_cast<unsigned char>(text[at]);
        // The controls U+0000 to U+001F and U+007F, those of U+0080 to U+009F, and the line and
        // paragraph separators U+2028 and U+2029.
        unsigned char const next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
        bool const control = byte < 0x20 || byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F) ||
                             startsWith(text, at, {0xE2, 0x80, 0xA8}) || startsWith(text, at, {0xE2, 0x80, 0xA9});
        if (control)
            return QStringLiteral("This pass phrase holds a line break, a tab or another control character, which "
                                  "cannot be typed again when the wallet asks for it. Please enter a pass phrase "
                                  "without one.");
    }
    return {};
}

std::string_view withoutSurroundingBlanks(std::string_view text)
{
    while (!text.empty()) {
        std::size_t const blank = blankAt(text, 0);
        if (blank == 0)
            break;
        text.remove_prefix(blank);
    }
    while (!text.empty()) {
        std::size_t const blank = blankBefore(text);
        if (blank == 0)
            break;
        text.remove_suffix(blank);
    }
    return text;
}
