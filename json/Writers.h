#pragma once

#include "json/Element.h"
#include "json/TextFormat.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace Json {

template <typename Writer>
class IndentedLayout;

class WriterBase {
public:
    virtual ~WriterBase();
    virtual std::string render(Element const& root) = 0;
};

// Compact text: no spaces and no line feeds anywhere, not even at the end.
class FastWriter : public WriterBase {
public:
    std::string render(Element const& root) override;

private:
    void renderElement(Element const& value);

    std::string outputText;
    // The length of the previous text: a writer reused for similar documents then builds
    // each text in one allocation instead of regrowing (and re-faulting) it from nothing.
    std::size_t previousLength = 0;
};

// The layout the user sees: members one a line indented by three spaces, short arrays of
// scalars on one line, and a final line feed.
class StyledWriter : public WriterBase {
public:
    StyledWriter();
    std::string render(Element const& root) override;

private:
    friend class IndentedLayout<StyledWriter>;

    void emit(std::string_view text);
    void emitValue(Element const& value);
    void startLine();
    void emitOnNewLine(std::string_view text);
    void emitNameOnNewLine(char const* name);
    void append(std::string_view text);
    void increaseIndent();
    void decreaseIndent();

    // The texts of an array's children while the array is measured for one line.
    std::vector<std::string> childTexts;
    std::string outputText;
    std::string currentIndent;
    int lineLimit;
    int indentWidth;
    bool collectingChildTexts;
};

// The styled layout written to a stream with a chosen indentation unit. A stream cannot be
// looked back at, so every new line really starts one: a container value goes on the line
// below its member name.
class IndentedStreamWriter {
public:
    explicit IndentedStreamWriter(std::string indentUnit);
    std::ostream& write(std::ostream& out, Element const& root);

private:
    friend class IndentedLayout<IndentedStreamWriter>;

    void emit(std::string_view text);
    void emitValue(Element const& value);
    void startLine();
    void emitOnNewLine(std::string_view text);
    void emitNameOnNewLine(char const* name);
    void append(std::string_view text);
    void increaseIndent();
    void decreaseIndent();

    std::vector<std::string> childTexts;
    std::ostream* stream;
    std::string currentIndent;
    int lineLimit;
    std::string indentUnit;
    bool collectingChildTexts;
};

std::string compactText(Element const& element);
std::string styledText(Element const& element);

// The stream layout indented with tabs.
std::ostream& operator<<(std::ostream& out, Element const& element);

} // namespace Json
