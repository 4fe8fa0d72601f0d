#include "json/MemberNames.h"

#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Json {

namespace {

// Up to this many names, a new name is compared with each name of its object; past it, the
// object's names go into an ordered set. A set ordered by comparison has no hash a text could be
// written to defeat.
constexpr std::size_t comparedNames = 16;

// Appends one UTF-16 code unit as up to three UTF-8-style bytes. Applied to every unit of a
// name, surrogates included, this gives the name's own bytes for UTF-8 without four-byte
// sequences, and one text for each sequence of units.
void appendUnit(std::string& out, unsigned unit)
{
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | unit >> 6);
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | unit >> 12);
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// A four-byte UTF-8 sequence at the start of bytes, as its code point; 0 when there is none.
unsigned fourByteCodePoint(std::string_view bytes)
{
    if (bytes.size() < 4 || !isContinuation(bytes[1]) || !isContinuation(bytes[2]) || !isContinuation(bytes[3]))
        return 0;
    unsigned const point = (static_cast<unsigned char>(bytes[0]) & 0x07u) << 18 |
                           (static_cast<unsigned char>(bytes[1]) & 0x3Fu) << 12 |
                           (static_cast<unsigned char>(bytes[2]) & 0x3Fu) << 6 | (static_cast<unsigned char>(bytes[3]) & 0x3Fu);
    return point >= 0x10000 && point <= 0x10FFFF ? point : 0;
}

// Whether a name's bytes are already the form names are compared in.
bool comparedAsWritten(std::string_view name)
{
    for (char const c : name) {
        if (c == '\\' || static_cast<unsigned char>(c) >= 0xF0)
            return false;
    }
    return true;
}

// The form a name is compared in, from the bytes between its quotes; false at a \u escape that
// a reader fails on.
bool decodeName(std::string_view name, std::string& out)
{
    out.clear();
    out.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        auto const c = static_cast<unsigned char>(name[i]);
        if (c >= 0xF0) {
            if (unsigned const point = fourByteCodePoint(name.substr(i))) {
                appendUnit(out, 0xD800 + ((point - 0x10000) >> 10));
                appendUnit(out, 0xDC00 + ((point - 0x10000) & 0x3FF));
                i += 4;
                continue;
            }
        }
        if (c != '\\') {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A name ends at a quote that no backslash escapes: a backslash is never its last byte.
        auto const escaped = static_cast<unsigned char>(name[i + 1]);
        i += 2;
        switch (escaped) {
        case 'b':
            appendUnit(out, 0x08);
            break;
        case 'f':
            appendUnit(out, 0x0C);
            break;
        case 'n':
            appendUnit(out, 0x0A);
            break;
        case 'r':
            appendUnit(out, 0x0D);
            break;
        case 't':
            appendUnit(out, 0x09);
            break;
        case 'u': {
            if (name.size() - i < 4)
                return false;
            unsigned unit = 0;
            for (int digit = 0; digit < 4; ++digit) {
                int const value = hexValue(name[i++]);
                if (value < 0)
                    return false;
                unit = unit << 4 | static_cast<unsigned>(value);
            }
            appendUnit(out, unit);
            break;
        }
        default:
            if (escaped < 0x80) {
                appendUnit(out, escaped);
            } else {
                // Qt takes the byte as a negative code point and writes it as these two units.
                appendUnit(out, 0xD7BF);
                appendUnit(out, 0xDF00 + escaped);
            }
        }
    }
    return true;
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
    explicit Scanner(std::string_view text) : text_(text) {}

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
                frames_.push_back({c == '{', c == '{', names_.size(), decoded_.size(), nullptr});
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
        if (!comparedAsWritten(written)) {
            std::string form;
            if (!decodeName(written, form))
                return false;
            decoded_.push_back(std::move(form));
            name = decoded_.back();
        }
        ++scan_.names;
        if (!isNew(frame, name))
            scan_.repeated = true;
        // Qt compares two names written without escapes by their bytes up to the first zero byte
        // and by their lengths, so that "a\0b" and "a\0c" are one name to it; beside names of
        // other forms it compares their whole texts. Such a name is taken in both forms; the form
        // of its bytes up to the zero starts with a byte that starts no name Qt reads.
        std::size_t const zero = written.find('\0');
        if (zero != std::string_view::npos && written.find('\\') == std::string_view::npos) {
            decoded_.push_back("\xFF" + std::string(written.substr(0, zero)) + '\0' + std::to_string(written.size()));
            if (!isNew(frame, decoded_.back()))
                scan_.repeated = true;
        }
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
        decoded_.resize(frame.firstDecoded);
        frames_.pop_back();
    }

    std::string_view text_;
    MemberNameScan scan_;
    std::vector<Frame> frames_;
    // The names of the open objects that compare them one by one, each object's after its
    // enclosing object's.
    std::vector<std::string_view> names_;
    // The names that are compared in another form than their bytes; a deque keeps them in place.
    std::deque<std::string> decoded_;
};

} // namespace

MemberNameScan scanMemberNames(std::string_view text)
{
    return Scanner(text).run();
}

} // namespace Json
