#pragma once

#include "json/Element.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Json {

// Takes one piece of text (pointer and length); every call hands over a whole piece.
using OutputFunction = std::function<void(char const*, std::size_t)>;

// The two-character replacements the streaming writer uses for these bytes. Other control
// bytes are written as \u00XX so that the text stays valid JSON; bytes from 128 up pass as
// they are.
extern std::map<char, char const*> const escapeSequences;

class Collection;

// Writes compact JSON piece by piece, keeping only the stack of open collections: nothing
// is buffered, so a document of any size costs the same memory.
class StreamingWriter {
public:
    enum CollectionKind { array = 0, object = 1 };

    struct OpenCollection {
        CollectionKind kind;
        bool first;
    };

    explicit StreamingWriter(OutputFunction const& output);
    StreamingWriter(StreamingWriter&& other) noexcept;
    StreamingWriter& operator=(StreamingWriter&& other) noexcept;
    StreamingWriter(StreamingWriter const&) = delete;
    StreamingWriter& operator=(StreamingWriter const&) = delete;
    // Closes whatever is still open, so the output is always balanced. A failure of the
    // output function here is logged, not thrown.
    ~StreamingWriter();

    void openRoot(CollectionKind kind);
    // Opens a collection as the next entry of the innermost array.
    void startAppend(CollectionKind kind);
    // Opens a collection as the member key of the innermost object; the key is not checked.
    void startSet(CollectionKind kind, std::string const& key);
    // Introduces the next entry of the innermost array; the caller then writes one value.
    void append();
    // Introduces the member tag of the innermost object; the caller then writes one value.
    void set(std::string const& tag);
    void finish();
    void closeAll();
    bool isFinished() const;

    void write(std::string const& text);
    void write(char const* text);
    void write(std::nullptr_t);
    void write(bool value);
    void write(int value);
    void write(unsigned value);
    // "%f" cut after the last non-zero decimal (one zero kept); NaN and infinities as null.
    void write(double value);
    void write(float value);
    void writeRaw(std::string const& text);
    // A whole element, through a writer of its own on the same output; inside an open
    // collection the caller introduces it with append() or set() first.
    void write(Element const& value);

private:
    friend class Collection;
    friend void streamElementInto(Element const& value, StreamingWriter& writer);
    class Core;

    Core& core() const;
    // For a handle that closes its collection: true while a collection is open.
    bool hasOpenCollection() const noexcept;

    std::unique_ptr<Core> core_;
};

// The output function that appends every piece to a text. A writer given one appends to the
// text itself instead of calling through the std::function for each piece, which for a
// document of short members is a good part of the writer's time.
class TextAppender {
public:
    explicit TextAppender(std::string& target) : target_(&target) {}

    void operator()(char const* piece, std::size_t length) const { append(*target_, piece, length); }
    std::string& target() const { return *target_; }

    // Most pieces are one byte (brackets, commas, colons, quotes), which a single push is
    // quicker at than a general append.
    static void append(std::string& text, char const* piece, std::size_t length)
    {
        if (length == 1)
            text.push_back(*piece);
        else
            text.append(piece, length);
    }

private:
    std::string* target_;
};

void streamElementInto(Element const& value, StreamingWriter& writer);
void streamElement(Element const& value, OutputFunction const& output);
std::string streamedText(Element const& value);

// How much of a "%f" text to keep: up to the last non-zero decimal, or one zero after the
// point when all decimals are zero.
std::size_t trimmedRealLength(std::string const& text);

} // namespace Json
