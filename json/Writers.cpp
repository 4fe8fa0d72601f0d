/*
 * Renders an element as text in three layouts: compact through FastWriter, and indented through
 * StyledWriter into a text or IndentedStreamWriter onto a std::ostream. The indented writers share
 * IndentedLayout, which calls back into them to emit values, start lines and change the
 * indentation. IndentedLayout may render an array's children twice, first into childTexts to
 * measure whether the array fits on one line and then for real. While collectingChildTexts is set,
 * only emit and emitValue are called, and each adds one entry to childTexts. Arrays are walked
 * with forEachIndex, so sparse gaps come out as nulls.
 */
#include "json/Writers.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace Json {

namespace {

// The text of a null, number, string or boolean; containers are laid out by the writers,
// and a kind outside the known ones writes nothing.
void appendScalar(std::string& out, Element const& value)
{
    switch (value.elementType()) {
    case typeNull:
        out += "null";
        return;
    case typeInt:
        appendInt(out, value.toInt());
        return;
    case typeUInt:
        appendUInt(out, value.toUInt());
        return;
    case typeReal:
        appendReal(out, value.toDouble());
        return;
    case typeString:
        appendQuoted(out, value.textPointer());
        return;
    case typeBool:
        out += value.toBool() ? "true" : "false";
        return;
    case typeArray:
    case typeObject:
        return;
    }
}

// Visits every index of an array in order; the gaps of a sparse array come out as the
// shared null, as the read-only index lookup gives them.
template <typename Visit>
void forEachIndex(Element const& array, Visit&& visit)
{
    // next is the first index not yet visited. Children at indices 0 and 3 give visits for 0, null
    // at 1, null at 2, then 3.
    std::uint32_t next = 0;
    for (auto it = array.begin(), end = array.end(); it != end; ++it) {
        std::uint32_t const index = it.childIndex();
        for (; next < index; ++next)
            visit(Element::nullElement, next);
        visit(*it, index);
        next = index + 1;
    }
}

} // namespace

// The indented layout shared by the styled and the stream writer; they differ only in where
// text goes, how a line starts and what one indentation step is.
template <typename Writer>
class IndentedLayout {
public:
    static void renderElement(Writer& w, Element const& value)
    {
        switch (value.elementType()) {
        case typeArray:
            renderArray(w, value);
            return;
        case typeObject:
            renderObject(w, value);
            return;
        default:
            w.emitValue(value);
            return;
        }
    }

private:
    static void renderObject(Writer& w, Element const& value)
    {
        // An empty object is a single piece through emit, so it can stand as one child text while
        // an array is measured.
        if (value.count() == 0) {
            w.emit("{}");
            return;
        }
        // In the styled writer this brace stays on the member's line after " : ", while the stream
        // writer always starts a new line.
        w.emitOnNewLine("{");
        w.increaseIndent();
        for (auto it = value.begin(), end = value.end(); it != end;) {
            w.emitNameOnNewLine(it.childName());
            w.append(" : ");
            renderElement(w, *it);
            if (++it != end)
                w.append(",");
        }
        w.decreaseIndent();
        w.emitOnNewLine("}");
    }

    static void renderArray(Writer& w, Element const& value)
    {
        std::uint32_t const n = value.count();
        if (n == 0) {
            w.emit("[]");
            return;
        }
        // Here childTexts holds one text per index, each a scalar or an empty container, so they
        // are joined on one line.
        if (!arrayNeedsLines(w, value)) {
            w.append("[ ");
            for (std::size_t i = 0; i < w.childTexts.size(); ++i) {
                if (i != 0)
                    w.append(", ");
                w.append(w.childTexts[i]);
            }
            w.append(" ]");
            return;
        }
        w.emitOnNewLine("[");
        w.increaseIndent();
        // Texts from the measuring pass are reused; nested arrays rendered below refill
        // childTexts, so whether they are ours is decided once, here.
        bool const measured = !w.childTexts.empty();
        // childTexts was filled in forEachIndex order, one entry per index from 0, so index picks
        // the matching text.
        forEachIndex(value, [&](Element const& child, std::uint32_t index) {
            if (measured) {
                w.emitOnNewLine(w.childTexts[index]);
            } else {
                w.startLine();
                renderElement(w, child);
            }
            if (index + 1 != n)
                w.append(",");
        });
        w.decreaseIndent();
        w.emitOnNewLine("]");
    }

    // Arrays that may fit on one line are rendered once into childTexts to measure them;
    // long arrays and those holding a non-empty container skip that pass.
    static bool arrayNeedsLines(Writer& w, Element const& value)
    {
        std::uint32_t const n = value.count();
        auto const lineLimit = static_cast<std::uint64_t>(w.lineLimit);
        // Each child takes at least one character plus a two-character separator, so with the
        // limit of 74 an array of 25 or more entries cannot fit and is not measured. The 64-bit
        // product cannot overflow.
        bool lines = std::uint64_t{n} * 3 >= lineLimit;
        // Cleared first, so an empty childTexts tells renderArray that no measuring was done.
        w.childTexts.clear();
        // A non-empty array or object child forces lines, which also keeps renderObject and
        // multi-line arrays out of the measuring pass.
        for (auto it = value.begin(), end = value.end(); !lines && it != end; ++it)
            lines = (it->holdsArray() || it->holdsObject()) && it->count() > 0;
        if (lines)
            return true;
        w.childTexts.reserve(n);
        w.collectingChildTexts = true;
        // 2n + 2 counts both brackets with their spaces and the n - 1 separators, so lineLength is
        // the exact length of the one-line form. Children 1, 22 and 333 give 8 + 6 = 14 for "[ 1,
        // 22, 333 ]".
        std::uint64_t lineLength = 2 * std::uint64_t{n} + 2;
        forEachIndex(value, [&](Element const& child, std::uint32_t) {
            renderElement(w, child);
            lineLength += w.childTexts.back().size();
        });
        w.collectingChildTexts = false;
        return lineLength >= lineLimit;
    }
};

WriterBase::~WriterBase() = default;

// ---- compact

std::string FastWriter::render(Element const& root)
{
    outputText.clear();
    // The previous render's length serves as a capacity guess. Swapping hands the buffer to the
    // result and leaves outputText empty for the next call.
    outputText.reserve(previousLength);
    renderElement(root);
    previousLength = outputText.size();
    std::string text;
    text.swap(outputText);
    return text;
}

void FastWriter::renderElement(Element const& value)
{
    switch (value.elementType()) {
    case typeArray:
        outputText += '[';
        forEachIndex(value, [this](Element const& child, std::uint32_t index) {
            // forEachIndex starts at 0 and visits every index in turn, so index 0 is always the
            // first entry.
            if (index != 0)
                outputText += ',';
            renderElement(child);
        });
        outputText += ']';
        return;
    case typeObject:
        outputText += '{';
        for (auto it = value.begin(), first = it, end = value.end(); it != end; ++it) {
            if (it != first)
                outputText += ',';
            appendQuoted(outputText, it.childName());
            outputText += ':';
            renderElement(*it);
        }
        outputText += '}';
        return;
    default:
        appendScalar(outputText, value);
        return;
    }
}

// ---- styled

StyledWriter::StyledWriter() : lineLimit(74), indentWidth(3), collectingChildTexts(false) {}

std::string StyledWriter::render(Element const& root)
{
    outputText.clear();
    currentIndent.clear();
    collectingChildTexts = false;
    // State left by an earlier render is reset, so one writer can render several roots.
    IndentedLayout<StyledWriter>::renderElement(*this, root);
    outputText += '\n';
    return outputText;
}

void StyledWriter::emit(std::string_view text)
{
    if (collectingChildTexts)
        childTexts.emplace_back(text);
    else
        outputText.append(text);
}

void StyledWriter::emitValue(Element const& value)
{
    if (collectingChildTexts) {
        childTexts.emplace_back();
        appendScalar(childTexts.back(), value);
    } else {
        appendScalar(outputText, value);
    }
}

void StyledWriter::startLine()
{
    // At the very start nothing precedes the indentation, so the text does not begin with a
    // newline.
    if (!outputText.empty()) {
        char const last = outputText.back();
        // After " : " or an indentation the text goes on where it is.
        if (last == ' ')
            return;
        if (last != '\n')
            outputText += '\n';
    }
    outputText += currentIndent;
}

void StyledWriter::emitOnNewLine(std::string_view text)
{
    startLine();
    outputText.append(text);
}

void StyledWriter::emitNameOnNewLine(char const* name)
{
    startLine();
    appendQuoted(outputText, name);
}

void StyledWriter::append(std::string_view text)
{
    outputText.append(text);
}

void StyledWriter::increaseIndent()
{
    currentIndent.append(static_cast<std::size_t>(indentWidth), ' ');
}

void StyledWriter::decreaseIndent()
{
    // Undoes one earlier increaseIndent; renderObject and renderArray always call the two in
    // pairs.
    currentIndent.resize(currentIndent.size() - static_cast<std::size_t>(indentWidth));
}

// ---- stream

IndentedStreamWriter::IndentedStreamWriter(std::string unit)
    : stream(nullptr), lineLimit(74), indentUnit(std::move(unit)), collectingChildTexts(false)
{
}

std::ostream& IndentedStreamWriter::write(std::ostream& out, Element const& root)
{
    // stream is set only for the length of this call, and emit and the other callbacks write
    // through it.
    stream = &out;
    collectingChildTexts = false;
    currentIndent.clear();
    IndentedLayout<IndentedStreamWriter>::renderElement(*this, root);
    out << '\n';
    stream = nullptr;
    return out;
}

void IndentedStreamWriter::emit(std::string_view text)
{
    if (collectingChildTexts)
        childTexts.emplace_back(text);
    else
        *stream << text;
}

void IndentedStreamWriter::emitValue(Element const& value)
{
    std::string text;
    appendScalar(text, value);
    if (collectingChildTexts)
        childTexts.push_back(std::move(text));
    else
        *stream << text;
}

// This always starts a fresh line. Unlike the styled writer, the output therefore begins with a
// newline when the root is drawn on lines, and an object or multi-line array value sits on the
// line below its member name.
void IndentedStreamWriter::startLine()
{
    *stream << '\n' << currentIndent;
}

void IndentedStreamWriter::emitOnNewLine(std::string_view text)
{
    startLine();
    *stream << text;
}

void IndentedStreamWriter::emitNameOnNewLine(char const* name)
{
    startLine();
    *stream << quoteText(name);
}

void IndentedStreamWriter::append(std::string_view text)
{
    *stream << text;
}

void IndentedStreamWriter::increaseIndent()
{
    currentIndent += indentUnit;
}

void IndentedStreamWriter::decreaseIndent()
{
    currentIndent.resize(currentIndent.size() - indentUnit.size());
}

// ---- shortcuts

std::string Element::toStyledText() const
{
    return StyledWriter().render(*this);
}

std::string compactText(Element const& element)
{
    return FastWriter().render(element);
}

std::string styledText(Element const& element)
{
    return StyledWriter().render(element);
}

std::ostream& operator<<(std::ostream& out, Element const& element)
{
    // Indents with one tab per level.
    return IndentedStreamWriter("\t").write(out, element);
}

} // namespace Json
