#include "json/MemberNames.h"

#include "foundation/Hex.h"
#include "json/DocumentReader.h"

#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Json {

namespace {

// Up to this many names, a new name is compared with each name of its object; past it, the
// object's names go into an ordered set. A set ordered by comparison has no hash a text could be
// written to defeat.
constexpr std::size_t comparedNames = 16;

// The open arrays and objects the scan makes room for at the start, as many as most texts open.
constexpr std::size_t reservedLevels = 16;

// What a name may not hold, as Qt 5.15's reader compares and orders names (measured against it).
// Qt keeps a name written without escapes as UTF-8 and one with escapes as UTF-16:
// - a character above U+D7FF, astral or not, raw or escaped: Qt sorts an object's names and
//   looks a name up by bisection, ordering two names with escapes, and a name looked up against
//   one with escapes, by their UTF-16 units, and other pairs by code point. The two orders differ
//   where a surrogate pair meets a character from U+E000 on, so that in
//   {"<U+E000>":1,"\ud800\udc00":2} Qt does not find the first member;
// - a lone surrogate, and U+FFFD: Qt compares a name with escapes and one without code point by
//   code point, reading a lone surrogate as U+FFFD. So "\ud800" and "\udfff" each equal a raw
//   U+FFFD and differ from each other;
// - an escape JSON does not define: Qt reads it as the escaped character, and one of a byte of
//   0x80 or more as two units of its own, the second a lone surrogate, so that "\<80>" equals a
//   raw U+D7BF U+FFFD;
// - a zero character, raw or escaped: Qt compares names written without escapes by their bytes
//   up to the first zero byte and by their lengths, so that "A<0>B" and "A<0>C" are one name to
//   it, and \u0000 is the same character;
// - bytes that are not well-formed UTF-8: their characters are no code points to compare.
// Every other character, raw control characters included, Qt compares and orders by its code
// point, as UTF-16 units and UTF-8 bytes both order it, and so does a byte comparison of UTF-8.
bool comparable(char32_t point)
{
    return point != 0 && point <= 0xD7FF;
}

// The length of the well-formed UTF-8 sequence that starts bytes, with its code point in point;
// 0 for none: an overlong form, a surrogate, a code point past U+10FFFF, a sequence cut short
// or a stray continuation byte.
std::size_t utf8Sequence(std::string_view bytes, char32_t& point)
{
    auto const lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    // The bytes that may follow the lead byte: the second within [low, high], the others any
    // continuation byte.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    point = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto const next = static_cast<unsigned char>(bytes[i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
        point = point << 6 | (next & 0x3Fu);
    }
    return length;
}

// The UTF-16 unit of the four hex digits that start text; -1 when there are none.
long hexUnit(std::string_view text)
{
    if (text.size() < 4)
        return -1;
    long unit = 0;
    for (char const c : text.substr(0, 4)) {
        int const digit = ondine::hexDigitValue(c);
        if (digit < 0)
            return -1;
        unit = unit << 4 | digit;
    }
    return unit;
}

// The character a one-letter escape stands for; 0, which no name may hold, for a letter JSON
// gives no meaning.
char32_t escapedCharacter(char letter)
{
    switch (letter) {
    case '"':
    case '\\':
    case '/':
        return static_cast<char32_t>(letter);
    case 'b':
        return 0x08;
    case 'f':
        return 0x0C;
    case 'n':
        return 0x0A;
    case 'r':
        return 0x0D;
    case 't':
        return 0x09;
    default:
        return 0;
    }
}

enum class NameForm {
    // The name's bytes are the UTF-8 of its characters.
    asWritten,
    // The name has escapes: the UTF-8 of its characters was made.
    decoded,
    // The name holds what no name may hold.
    irregular,
    // The name has a \u escape without four hex digits, where a reader fails.
    broken,
};

bool isPlainAscii(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    return byte != 0 && byte < 0x80 && byte != '\\';
}

// Reads a name from the bytes between its quotes; when it has escapes, into decoded.
NameForm readName(std::string_view written, std::string& decoded)
{
    // Most names are ASCII without escapes or zeros: their bytes are their characters.
    std::size_t i = 0;
    while (i < written.size() && isPlainAscii(written[i]))
        ++i;
    if (i == written.size())
        return NameForm::asWritten;
    bool const escaped = std::memchr(written.data() + i, '\\', written.size() - i) != nullptr;
    if (escaped) {
        decoded.reserve(written.size());
        decoded.append(written, 0, i);
    }
    while (i < written.size()) {
        char32_t point = 0;
        if (written[i] != '\\') {
            std::size_t const length = utf8Sequence(written.substr(i), point);
            if (length == 0 || !comparable(point))
                return NameForm::irregular;
            if (escaped)
                decoded.append(written, i, length);
            i += length;
            continue;
        }
        // A name ends at a quote that no backslash escapes: a backslash is never its last byte.
        char const letter = written[i + 1];
        i += 2;
        if (letter == 'u') {
            long const unit = hexUnit(written.substr(i));
            if (unit < 0)
                return NameForm::broken;
            i += 4;
            // A surrogate, lone or the first of a pair, is no character a name may hold.
            point = static_cast<char32_t>(unit);
        } else {
            point = escapedCharacter(letter);
        }
        if (!comparable(point))
            return NameForm::irregular;
        appendUtf8(decoded, point);
    }
    return escaped ? NameForm::decoded : NameForm::asWritten;
}

// The index of the quote that ends a string whose text starts at from, or npos.
std::size_t closingQuote(std::string_view text, std::size_t from)
{
    while (from < text.size()) {
        void const* found = std::memchr(text.data() + from, '"', text.size() - from);
        if (found == nullptr)
            return std::string_view::npos;
        std::size_t const quote = static_cast<std::size_t>(static_cast<char const*>(found) - text.data());
        std::size_t backslashes = 0;
        while (quote - backslashes > from && text[quote - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return quote;
        from = quote + 1;
    }
    return std::string_view::npos;
}

class Scanner {
public:
    // Outside text is scanned a message at a time, most of them small: a scan makes room for its
    // stacks once rather than as they grow.
    explicit Scanner(std::string_view text) : text_(text)
    {
        frames_.reserve(reservedLevels);
        names_.reserve(comparedNames);
    }

    MemberNameScan run()
    {
        std::size_t i = 0;
        while (i < text_.size()) {
            char const c = text_[i];
            if (c == '"') {
                std::size_t const end = closingQuote(text_, i + 1);
                if (end == std::string_view::npos)
                    break;
                if (nameComesNext() && !admit(text_.substr(i + 1, end - i - 1)))
                    break;
                i = end + 1;
                continue;
            }
            if (c == '{' || c == '[') {
                if (frames_.size() == deepestNesting) {
                    scan_.tooDeep = true;
                    break;
                }
                frames_.push_back({c == '{', c == '{', names_.size(), decoded_ ? decoded_->size() : 0, nullptr});
            } else if (c == '}' || c == ']') {
                if (frames_.empty() || frames_.back().object != (c == '}'))
                    break;
                close();
                // Nothing after the first value is read.
                if (frames_.empty())
                    break;
            } else if (c == ',' && !frames_.empty() && frames_.back().object) {
                frames_.back().nameNext = true;
            }
            ++i;
        }
        return scan_;
    }

private:
    struct Frame {
        bool object;
        // In an object: a string read now is a member's name.
        bool nameNext;
        std::size_t firstName;
        std::size_t firstDecoded;
        std::unique_ptr<std::set<std::string_view>> sorted;
    };

    bool nameComesNext() const { return !frames_.empty() && frames_.back().nameNext; }

    // Takes a member name; false when the scan must stop there.
    bool admit(std::string_view written)
    {
        Frame& frame = frames_.back();
        frame.nameNext = false;
        std::string_view name = written;
        std::string decoded;
        switch (readName(written, decoded)) {
        case NameForm::asWritten:
            break;
        case NameForm::decoded:
            if (!decoded_)
                decoded_.emplace();
            decoded_->push_back(std::move(decoded));
            name = decoded_->back();
            break;
        case NameForm::irregular:
            scan_.irregularName = true;
            return false;
        case NameForm::broken:
            return false;
        }
        ++scan_.names;
        if (!isNew(frame, name))
            scan_.repeated = true;
        return true;
    }

    bool isNew(Frame& frame, std::string_view name)
    {
        if (frame.sorted)
            return frame.sorted->insert(name).second;
        std::size_t const count = names_.size() - frame.firstName;
        for (std::size_t index = frame.firstName; index != names_.size(); ++index) {
            if (names_[index] == name)
                return false;
        }
        if (count + 1 < comparedNames) {
            names_.push_back(name);
            return true;
        }
        frame.sorted = std::make_unique<std::set<std::string_view>>(names_.begin() + static_cast<std::ptrdiff_t>(frame.firstName),
                                                                     names_.end());
        frame.sorted->insert(name);
        names_.resize(frame.firstName);
        return true;
    }

    void close()
    {
        Frame const& frame = frames_.back();
        names_.resize(frame.firstName);
        if (decoded_)
            decoded_->resize(frame.firstDecoded);
        frames_.pop_back();
    }

    std::string_view text_;
    MemberNameScan scan_;
    // The open arrays and objects, never more than deepestNesting.
    std::vector<Frame> frames_;
    // The names of the open objects that compare them one by one, each object's after its
    // enclosing object's.
    std::vector<std::string_view> names_;
    // The names written with escapes, as the UTF-8 of their characters; a deque keeps them in
    // place. Made at the first such name: most texts have none.
    std::optional<std::deque<std::string>> decoded_;
};

} // namespace

MemberNameScan scanMemberNames(std::string_view text)
{
    return Scanner(text).run();
}

} // namespace Json
