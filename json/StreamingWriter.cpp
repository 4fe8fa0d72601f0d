/*
 * Writes compact JSON straight to an output function as calls arrive. The Core holds the output, a
 * shortcut to the appended text when that output is a TextAppender, the stack of open collections
 * and whether anything was written yet. The public methods check their place against that stack
 * (beginEntry for separators, beginOutput against a second root) and then send brackets, quoted
 * texts and numbers through piece. Whole elements go through writeElement, which recurses over the
 * element without further checks and closes each collection it opens through the same stack. The
 * destructor closes whatever is still open, so output cut short by an exception is still closed.
 */
#include "json/StreamingWriter.h"

#include "foundation/Exceptions.h"
#include "json/DestructorFailure.h"
#include "json/ScalarDispatch.h"
#include "json/TextFormat.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace Json {

std::map<char, char const*> const escapeSequences = {
    {'"', "\\\""}, {'\\', "\\\\"}, {'/', "\\/"}, {'\b', "\\b"},
    {'\f', "\\f"}, {'\n', "\\n"},  {'\r', "\\r"}, {'\t', "\\t"},
};

namespace {

// What each byte is written as inside a quoted text; an empty replacement means the byte
// joins the current run. Built from escapeSequences, which is defined above and so is
// ready first.
struct Replacement {
    // At most six characters are stored and there is no terminating NUL, so the text is always
    // written together with its length.
    char text[7];
    unsigned char length;
};

std::array<Replacement, 256> const replacements = [] {
    static char const hexDigits[] = "0123456789ABCDEF";
    std::array<Replacement, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte) {
        Replacement& r = table[static_cast<std::size_t>(byte)];
        char const escape[] = {'\\', 'u', '0', '0', hexDigits[byte >> 4], hexDigits[byte & 0xF]};
        std::memcpy(r.text, escape, sizeof escape);
        r.length = sizeof escape;
    }
    for (auto const& [byte, text] : escapeSequences) {
        Replacement& r = table[static_cast<unsigned char>(byte)];
        r.length = static_cast<unsigned char>(std::strlen(text));
        std::memcpy(r.text, text, r.length);
    }
    return table;
}();

// The bytes that end a run of plain text: those with a replacement, NUL among them.
std::array<bool, 256> const endsRun = [] {
    std::array<bool, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        table[byte] = replacements[byte].length != 0;
    return table;
}();

// Cuts the trailing zeros after the point but keeps one decimal. "1.500000" gives 3 ("1.5").
// "2.000000" also gives 3 ("2.0"), because its last non-zero byte is the point itself. A text
// without a point is kept whole, and a text ending at the point, such as "7.", drops the point.
std::size_t trimmedLength(std::string_view text)
{
    std::size_t const point = text.find('.');
    if (point == std::string_view::npos)
        return text.size();
    std::size_t const lastKept = text.find_last_not_of('0');
    if (lastKept > point)
        return lastKept + 1;
    return text.size() >= point + 2 ? point + 2 : point;
}

// Marked noreturn, so callers need nothing after it; the message goes to ondine::throwWithLog as a
// std::logic_error.
[[noreturn]] void fail(std::string const& message)
{
    ondine::throwWithLog<std::logic_error>(message);
}

} // namespace

class StreamingWriter::Core {
public:
    // The text pointer is found once here so that piece can skip the std::function call for every
    // piece; started stays false until the first bracket or value.
    explicit Core(OutputFunction const& function) : output(function), text(appendedText(output)), started(false) {}

    void piece(char const* piece, std::size_t length)
    {
        if (text != nullptr)
            TextAppender::append(*text, piece, length);
        else
            output(piece, length);
    }

    // Guards against a second top-level value: once something was written and the stack is empty
    // again, the root is finished and any further output fails. The first call only records that
    // output began.
    void beginOutput()
    {
        if (started && stack.empty())
            fail("isFinished() in output.");
        started = true;
    }

    void open(CollectionKind kind)
    {
        beginOutput();
        piece(kind == array ? "[" : "{", 1);
        stack.push_back({kind, true});
    }

    void close()
    {
        if (stack.empty())
            fail("Empty stack in finish()");
        piece(stack.back().kind == array ? "]" : "}", 1);
        stack.pop_back();
    }

    // The innermost open collection must be of the expected kind. A comma goes before every entry
    // but the first, and a writer with nothing open fails with the caller's label.
    void beginEntry(CollectionKind kind, char const* label)
    {
        if (stack.empty())
            fail(std::string("empty () in ") + label);
        OpenCollection& innermost = stack.back();
        if (innermost.kind != kind)
            fail(std::string("Not an ") + (kind == object ? "object: " : "array: ") + label);
        if (innermost.first)
            innermost.first = false;
        else
            piece(",", 1);
    }

    void writeQuoted(std::string_view text)
    {
        beginOutput();
        emitQuoted(text.data(), text.data() + text.size());
    }

    void writeQuoted(char const* text)
    {
        beginOutput();
        emitQuoted(text);
    }

    void writeReal(double value)
    {
        beginOutput();
        emitReal(value);
    }

    template <typename Integer>
    void writeInteger(Integer value)
    {
        beginOutput();
        emitInteger(value);
    }

    // What openRoot, append, set, the scalar writers and finish do for each part of the
    // element. The checks they make cannot fail inside a collection this call opened, so
    // only the first output is checked.
    void writeElement(Element const& value)
    {
        beginOutput();
        emitElement(value);
    }

private:
    // A text of known length, which may hold NUL bytes: they are escaped like the other
    // control bytes.
    void emitQuoted(char const* begin, char const* end)
    {
        piece("\"", 1);
        // run marks the first byte not yet written, and each escaped byte flushes it, so plain
        // text goes out in as few pieces as possible; a text with nothing to escape is written as
        // one piece.
        char const* run = begin;
        for (char const* p = begin; p != end; ++p) {
            if (endsRun[static_cast<unsigned char>(*p)]) {
                emitRunAndEscape(run, p);
                run = p + 1;
            }
        }
        if (end != run)
            piece(run, static_cast<std::size_t>(end - run));
        piece("\"", 1);
    }

    // A text up to its NUL, found in the same pass that writes it: the NUL ends a run like
    // a byte to escape, so the scan makes one test a byte.
    void emitQuoted(char const* text)
    {
        piece("\"", 1);
        char const* run = text;
        // The inner while stops only at a byte that has a replacement. NUL has one, so the scan
        // cannot run past the terminator, and the for's increment then steps over the byte just
        // escaped.
        for (char const* p = text;; ++p) {
            while (!endsRun[static_cast<unsigned char>(*p)])
                ++p;
            if (*p == '\0') {
                if (p != run)
                    piece(run, static_cast<std::size_t>(p - run));
                break;
            }
            emitRunAndEscape(run, p);
            run = p + 1;
        }
        piece("\"", 1);
    }

    void emitRunAndEscape(char const* run, char const* escaped)
    {
        if (escaped != run)
            piece(run, static_cast<std::size_t>(escaped - run));
        Replacement const& r = replacements[static_cast<unsigned char>(*escaped)];
        piece(r.text, r.length);
    }

    // Kept out of line: its buffer would otherwise enlarge every frame of the recursion.
    [[gnu::noinline]] void emitReal(double value)
    {
        // NaN and infinities have no JSON form and are written as null.
        if (!std::isfinite(value)) {
            piece("null", 4);
            return;
        }
        // The fixed form of the largest double fits with room to spare: DBL_MAX_10_EXP + 1
        // integral digits plus a sign, the point and six decimals.
        char buffer[DBL_MAX_10_EXP + 16];
        auto const result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
        // For example, 0.25 formats as "0.250000" and is written as 0.25, and 3.0 is written as
        // 3.0.
        piece(buffer, trimmedLength(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer))));
    }

    template <typename Integer>
    void emitInteger(Integer value)
    {
        // The callers pass only int and unsigned, and 16 bytes hold their decimal text, sign
        // included.
        char buffer[16];
        auto const result = std::to_chars(buffer, buffer + sizeof buffer, value);
        piece(buffer, static_cast<std::size_t>(result.ptr - buffer));
    }

    // These overloads match the types dispatchScalar passes, so each scalar kind reaches its own
    // emitter.
    void emitScalar(std::nullptr_t) { piece("null", 4); }
    void emitScalar(int value) { emitInteger(value); }
    void emitScalar(unsigned value) { emitInteger(value); }
    void emitScalar(double value) { emitReal(value); }
    void emitScalar(char const* text) { emitQuoted(text); }
    void emitScalar(bool value)
    {
        if (value)
            piece("true", 4);
        else
            piece("false", 5);
    }

    void emitElement(Element const& value)
    {
        if (dispatchScalar(value, [this](auto scalar) { emitScalar(scalar); }))
            return;
        if (value.holdsArray()) {
            piece("[", 1);
            // The collection goes on the stack so that close() writes the matching bracket, and so
            // that the destructor still closes it if a member name fails further down.
            stack.push_back({array, true});
            for (auto it = value.begin(), first = it, end = value.end(); it != end; ++it) {
                if (it != first)
                    piece(",", 1);
                stack.back().first = false;
                emitElement(*it);
            }
        } else {
            piece("{", 1);
            stack.push_back({object, true});
            // The child map is ordered by the bytes of the names, as memberNames() lists them.
            for (auto it = value.begin(), first = it, end = value.end(); it != end; ++it) {
                char const* name = it.childName();
                // An empty member name fails here, after the opening brace and any earlier members
                // were written; the writer's destructor then closes whatever is open.
                if (*name == '\0')
                    fail("Tag can't be empty");
                if (it != first)
                    piece(",", 1);
                stack.back().first = false;
                emitQuoted(name);
                piece(":", 1);
                emitElement(*it);
            }
        }
        close();
    }

    // Only an OutputFunction whose stored target is exactly a TextAppender gives a text; any other
    // callable gives null, and piece then calls through the function.
    static std::string* appendedText(OutputFunction const& function)
    {
        TextAppender const* appender = function.target<TextAppender>();
        return appender != nullptr ? &appender->target() : nullptr;
    }

public:
    OutputFunction output;
    // The text that output appends to, when it is a TextAppender.
    std::string* text;
    std::vector<OpenCollection> stack;
    bool started;
};

StreamingWriter::StreamingWriter(OutputFunction const& output) : core_(std::make_unique<Core>(output)) {}

StreamingWriter::StreamingWriter(StreamingWriter&& other) noexcept = default;

StreamingWriter& StreamingWriter::operator=(StreamingWriter&& other) noexcept = default;

// A writer that was moved from, or that wrote nothing, leaves the output untouched. Otherwise
// every open collection is closed, and a failure of the output is logged instead of escaping the
// destructor.
StreamingWriter::~StreamingWriter()
{
    if (!core_ || !core_->started)
        return;
    try {
        while (!core_->stack.empty())
            core_->close();
    } catch (...) {
        logDestructorFailure("StreamingWriter");
    }
}

// Every public method except finish, closeAll, isFinished and hasOpenCollection comes through
// here, so using a moved-from writer fails instead of dereferencing null.
StreamingWriter::Core& StreamingWriter::core() const
{
    if (!core_)
        fail("StreamingWriter: moved from");
    return *core_;
}

bool StreamingWriter::hasOpenCollection() const noexcept
{
    return core_ && !core_->stack.empty();
}

// The beginOutput check inside open makes a second root fail once the first one is finished.
void StreamingWriter::openRoot(CollectionKind kind)
{
    core().open(kind);
}

// beginEntry writes the comma, if one is needed, before open writes the bracket; open's own check
// passes because the array is still open.
void StreamingWriter::startAppend(CollectionKind kind)
{
    Core& c = core();
    c.beginEntry(array, "startAppend");
    c.open(kind);
}

void StreamingWriter::startSet(CollectionKind kind, std::string const& key)
{
    Core& c = core();
    c.beginEntry(object, "startSet");
    c.writeQuoted(key);
    c.piece(":", 1);
    c.open(kind);
}

void StreamingWriter::append()
{
    core().beginEntry(array, "append");
}

// An empty tag fails before anything is written, so the output stays as it was.
void StreamingWriter::set(std::string const& tag)
{
    if (tag.empty())
        fail("Tag can't be empty");
    Core& c = core();
    c.beginEntry(object, "set");
    c.writeQuoted(tag);
    c.piece(":", 1);
}

// Unlike the other methods, finish does nothing on a moved-from writer; with nothing open, close
// fails.
void StreamingWriter::finish()
{
    if (core_)
        core_->close();
}

// Works like the destructor, but exceptions from the output reach the caller.
void StreamingWriter::closeAll()
{
    if (!core_ || !core_->started)
        return;
    while (!core_->stack.empty())
        core_->close();
}

// False before the first output, so a fresh writer is not finished.
bool StreamingWriter::isFinished() const
{
    return core_ && core_->started && core_->stack.empty();
}

void StreamingWriter::write(std::string const& text)
{
    core().writeQuoted(text);
}

void StreamingWriter::write(char const* text)
{
    core().writeQuoted(text);
}

void StreamingWriter::write(std::nullptr_t)
{
    Core& c = core();
    c.beginOutput();
    c.piece("null", 4);
}

void StreamingWriter::write(bool value)
{
    Core& c = core();
    c.beginOutput();
    if (value)
        c.piece("true", 4);
    else
        c.piece("false", 5);
}

void StreamingWriter::write(int value)
{
    core().writeInteger(value);
}

void StreamingWriter::write(unsigned value)
{
    core().writeInteger(value);
}

void StreamingWriter::write(double value)
{
    core().writeReal(value);
}

void StreamingWriter::write(float value)
{
    write(static_cast<double>(value));
}

// The text is neither escaped nor checked, so keeping the document valid is left to the caller.
void StreamingWriter::writeRaw(std::string const& text)
{
    Core& c = core();
    c.beginOutput();
    c.piece(text.data(), text.size());
}

// The inner writer has its own stack and started flag, so the element's checks start afresh, and
// this writer's separators are left to append() or set(). It shares the output and finds a
// TextAppender again in its copy.
void StreamingWriter::write(Element const& value)
{
    Core& c = core();
    c.beginOutput();
    StreamingWriter inner(c.output);
    streamElementInto(value, inner);
}

// Exposes the same trimming that emitReal uses.
std::size_t trimmedRealLength(std::string const& text)
{
    return trimmedLength(text);
}

void streamElementInto(Element const& value, StreamingWriter& writer)
{
    writer.core().writeElement(value);
}

void streamElement(Element const& value, OutputFunction const& output)
{
    StreamingWriter writer(output);
    streamElementInto(value, writer);
}

// The TextAppender becomes the writer's output, so the Core appends to text directly through its
// text pointer.
std::string streamedText(Element const& value)
{
    std::string text;
    streamElement(value, TextAppender(text));
    return text;
}

} // namespace Json
