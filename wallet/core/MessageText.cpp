#include "wallet/core/MessageText.h"

#include <cstddef>
#include <cstring>

namespace {

// A stretch of the message: a value's text, or a member name between its quotes.
struct Span {
    char const* begin = nullptr;
    char const* end = nullptr;

    bool is(char const* name) const
    {
        std::size_t const length = std::strlen(name);
        return static_cast<std::size_t>(end - begin) == length && std::memcmp(begin, name, length) == 0;
    }
    bool escaped() const { return std::memchr(begin, '\\', static_cast<std::size_t>(end - begin)) != nullptr; }
    QByteArray text() const { return QByteArray(begin, static_cast<int>(end - begin)); }
};

// Walks a text that Qt has parsed without error, so it is well formed JSON. Any other text
// is walked safely too, never beyond its end: a step that finds what it cannot follow sets
// failed and answers the end of the text, which ends every loop above it.
class Walker {
public:
    explicit Walker(QByteArray const& text) : end_(text.constData() + text.size()), start_(skipSpace(text.constData())) {}

    char const* start() const { return start_; }
    bool failed() const { return failed_; }

    char const* fail()
    {
        failed_ = true;
        return end_;
    }

    // One past the value that begins at p.
    char const* skipValue(char const* p)
    {
        if (*p == '"')
            return skipString(p);
        if (*p != '{' && *p != '[') {
            while (p < end_ && !std::strchr(",}] \t\n\r", *p))
                ++p;
            return p;
        }
        int depth = 0;
        while (p < end_) {
            char const c = *p;
            if (c == '"') {
                p = skipString(p);
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return p + 1;
            ++p;
        }
        return fail();
    }

    // Calls visit(name, value start) for each member of the object at p; visit answers one past
    // the value. Answers one past the object.
    template <typename Visit>
    char const* forEachMember(char const* p, Visit&& visit)
    {
        p = skipSpace(after(p));
        while (p < end_ && *p != '}') {
            if (*p != '"')
                return fail();
            char const* const nameEnd = skipString(p);
            if (failed_)
                return end_;
            Span const name{p + 1, nameEnd - 1};
            p = skipSpace(nameEnd);
            if (p == end_ || *p != ':')
                return fail();
            p = skipSpace(visit(name, skipSpace(p + 1)));
            if (p < end_ && *p == ',')
                p = skipSpace(p + 1);
        }
        return after(p);
    }

    // Calls visit(value start) for each element of the array at p; visit answers one past the
    // element. Answers one past the array.
    template <typename Visit>
    char const* forEachElement(char const* p, Visit&& visit)
    {
        p = skipSpace(after(p));
        while (p < end_ && *p != ']') {
            char const* const next = skipSpace(visit(p));
            if (next <= p)
                return fail();
            p = next;
            if (p < end_ && *p == ',')
                p = skipSpace(p + 1);
        }
        return after(p);
    }

    // Walks into the last member named wanted of the object at p: each member of that name calls
    // reset, and enter(value start), answering one past the value, when the value opens with
    // opening. Any member of a name written with escapes could be the one: then the walk fails.
    template <typename Reset, typename Enter>
    char const* lastMember(char const* p, char const* wanted, char opening, Reset&& reset, Enter&& enter)
    {
        return forEachMember(p, [&](Span const& name, char const* value) {
            if (name.escaped())
                fail();
            if (!name.is(wanted))
                return skipValue(value);
            reset();
            return *value == opening ? enter(value) : skipValue(value);
        });
    }

    // The text of the last member named wanted of the object at p, when that is an object.
    char const* lastObjectMember(char const* p, char const* wanted, Span& found)
    {
        found = Span();
        return lastMember(
            p, wanted, '{', [&] { found = Span(); },
            [&](char const* value) {
                found = Span{value, skipValue(value)};
                return found.end;
            });
    }

private:
    char const* skipSpace(char const* p) const
    {
        while (p < end_ && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
        return p;
    }

    // One past the closing quote of the string at p.
    char const* skipString(char const* p)
    {
        char const* from = p + 1;
        while (from < end_) {
            auto const* quote = static_cast<char const*>(std::memchr(from, '"', static_cast<std::size_t>(end_ - from)));
            if (!quote)
                break;
            char const* backslashes = quote;
            while (backslashes > from && backslashes[-1] == '\\')
                --backslashes;
            if ((quote - backslashes) % 2 == 0)
                return quote + 1;
            from = quote + 1;
        }
        return fail();
    }

    // One past p, which is never beyond the end: the text's terminating zero is there to read.
    char const* after(char const* p) { return p < end_ ? p + 1 : fail(); }

    char const* const end_;
    char const* const start_;
    bool failed_ = false;
};

} // namespace

std::optional<std::vector<QByteArray>> accountTxTransactionTexts(QByteArray const& reply)
{
    Walker walker(reply);
    if (*walker.start() != '{')
        return std::nullopt;
    std::vector<Span> texts;
    auto const restart = [&] { texts.clear(); };
    walker.lastMember(walker.start(), "result", '{', restart, [&](char const* result) {
        return walker.lastMember(result, "transactions", '[', restart, [&](char const* transactions) {
            return walker.forEachElement(transactions, [&](char const* entry) {
                texts.emplace_back();
                if (*entry != '{')
                    return walker.skipValue(entry);
                return walker.lastObjectMember(entry, "tx", texts.back());
            });
        });
    });
    if (walker.failed())
        return std::nullopt;
    std::vector<QByteArray> copies;
    copies.reserve(texts.size());
    for (Span const& text : texts)
        copies.push_back(text.text());
    return copies;
}

QByteArray streamTransactionText(QByteArray const& message)
{
    Walker walker(message);
    if (*walker.start() != '{')
        return QByteArray();
    Span found;
    walker.lastObjectMember(walker.start(), "transaction", found);
    return walker.failed() ? QByteArray() : found.text();
}
