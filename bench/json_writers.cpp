#include "json/StreamingWriter.h"
#include "json/Writers.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// Member keys either borrow constant texts, as the protocol builds its JSON, or own copies
// of their names, as a tree read from text does.
enum class Keys { borrowed, owned };

class RecordBuilder {
public:
    explicit RecordBuilder(Keys keys) : borrowed_(keys == Keys::borrowed) {}

    Json::Element& member(Json::Element& object, char const* name) const
    {
        return object.findOrAddMember(name, borrowed_);
    }

    // A transaction-like record: strings, signed, unsigned and real numbers, a short array
    // of scalars that fits on one line, a long one that does not, and nested objects.
    Json::Element record(std::uint32_t n) const
    {
        Json::Element r(Json::typeObject);
        member(r, "Account") = "rHb9CJAWyB4rj91VRWn96DkukG4bwdtyTh" + std::to_string(n);
        member(r, "Destination") = "rPT1Sjq2YGrBMTttX4GZHjKu9dyfzbpAYe";
        member(r, "Fee") = "12";
        member(r, "Flags") = 2147483648u;
        member(r, "Sequence") = static_cast<int>(n);
        member(r, "Quality") = 1.0 / (n + 3);
        member(r, "TransactionType") = "Payment";
        member(r, "Memo") = "line one\nline \"two\"";
        Json::Element& amount = member(r, "Amount");
        member(amount, "currency") = "USD";
        member(amount, "issuer") = "rvYAfWj5gh67oV6fW32ZzP3Aw4Eubs59B";
        member(amount, "value") = "1234.5678";
        Json::Element& paths = member(r, "Paths");
        for (unsigned p = 0; p < 2; ++p) {
            Json::Element& path = paths[p];
            for (unsigned step = 0; step < 3; ++step) {
                Json::Element& hop = path[step];
                member(hop, "account") = "rMwjYedjc7qqtKYVLiAccJSmCwih4LnE2q";
                member(hop, "type") = 1;
            }
        }
        Json::Element& ledgers = member(r, "Ledgers");
        for (int i = 0; i < 4; ++i)
            ledgers.pushBack(static_cast<int>(n) * 4 + i);
        Json::Element& history = member(r, "History");
        for (int i = 0; i < 30; i += 3) {
            history.pushBack(-i * 1000);
            history.pushBack(4000000000u + static_cast<unsigned>(i));
            history.pushBack(i * 1.25);
        }
        return r;
    }

    // About one megabyte of compact text.
    Json::Element document() const
    {
        Json::Element d(Json::typeObject);
        std::size_t const recordSize = Json::compactText(record(0)).size();
        auto const records = static_cast<std::uint32_t>((1u << 20) / recordSize);
        Json::Element& list = member(d, "transactions");
        for (std::uint32_t n = 0; n < records; ++n)
            list.pushBack(record(n));
        member(d, "ledger_index") = 123456u;
        member(d, "validated") = true;
        return d;
    }

private:
    bool borrowed_;
};

Json::Element const& document(Keys keys)
{
    static Json::Element const borrowed = RecordBuilder(Keys::borrowed).document();
    static Json::Element const owned = RecordBuilder(Keys::owned).document();
    return keys == Keys::borrowed ? borrowed : owned;
}

// Reports the bytes of text the writer produces per second.
template <typename Writer>
void writerThroughput(benchmark::State& state, Keys keys)
{
    Json::Element const& doc = document(keys);
    Writer writer;
    std::size_t written = 0;
    for (auto _ : state) {
        std::string text = writer.render(doc);
        written = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
    state.counters["text_bytes"] = static_cast<double>(written);
    state.counters["document_bytes"] = static_cast<double>(Json::compactText(doc).size());
}

void compactWriter(benchmark::State& state, Keys keys)
{
    writerThroughput<Json::FastWriter>(state, keys);
}

void styledWriter(benchmark::State& state, Keys keys)
{
    writerThroughput<Json::StyledWriter>(state, keys);
}

// The streaming writer into a string through the library's TextAppender (appended to
// directly) or through a function of the caller's own (one std::function call per piece);
// like the reused compact writer, the string is given the room of the previous text up front.
enum class Output { appender, callback };

void streamingWriter(benchmark::State& state, Keys keys, Output output)
{
    Json::Element const& doc = document(keys);
    std::size_t written = 0;
    for (auto _ : state) {
        std::string text;
        text.reserve(written);
        if (output == Output::appender)
            Json::streamElement(doc, Json::TextAppender(text));
        else
            Json::streamElement(doc, [&text](char const* piece, std::size_t length) { text.append(piece, length); });
        written = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
    state.counters["text_bytes"] = static_cast<double>(written);
}

// The whole document as streamedText() makes it, growing its string from nothing.
void streamedText(benchmark::State& state, Keys keys)
{
    Json::Element const& doc = document(keys);
    std::size_t written = 0;
    for (auto _ : state) {
        std::string text = Json::streamedText(doc);
        written = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}

// The compact text as compactText() makes it, with a new writer each time.
void compactText(benchmark::State& state, Keys keys)
{
    Json::Element const& doc = document(keys);
    std::size_t written = 0;
    for (auto _ : state) {
        std::string text = Json::compactText(doc);
        written = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}

} // namespace

BENCHMARK_CAPTURE(compactWriter, borrowed_keys, Keys::borrowed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(compactWriter, owned_keys, Keys::owned)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(styledWriter, borrowed_keys, Keys::borrowed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(styledWriter, owned_keys, Keys::owned)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(streamingWriter, borrowed_keys, Keys::borrowed, Output::appender)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(streamingWriter, owned_keys, Keys::owned, Output::appender)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(streamingWriter, borrowed_keys_callback, Keys::borrowed, Output::callback)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(streamingWriter, owned_keys_callback, Keys::owned, Output::callback)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(streamedText, borrowed_keys, Keys::borrowed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(compactText, borrowed_keys, Keys::borrowed)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
