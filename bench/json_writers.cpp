#include "json/Writers.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// A transaction-like record: strings, signed, unsigned and real numbers, a short array of
// scalars that fits on one line, a long one that does not, and nested objects.
Json::Element record(std::uint32_t n)
{
    Json::Element r(Json::typeObject);
    r["Account"] = "rHb9CJAWyB4rj91VRWn96DkukG4bwdtyTh" + std::to_string(n);
    r["Destination"] = "rPT1Sjq2YGrBMTttX4GZHjKu9dyfzbpAYe";
    r["Fee"] = "12";
    r["Flags"] = 2147483648u;
    r["Sequence"] = static_cast<int>(n);
    r["Quality"] = 1.0 / (n + 3);
    r["TransactionType"] = "Payment";
    r["Memo"] = "line one\nline \"two\"";
    Json::Element& amount = r["Amount"];
    amount["currency"] = "USD";
    amount["issuer"] = "rvYAfWj5gh67oV6fW32ZzP3Aw4Eubs59B";
    amount["value"] = "1234.5678";
    Json::Element& paths = r["Paths"];
    for (int p = 0; p < 2; ++p) {
        Json::Element& path = paths[static_cast<unsigned>(p)];
        for (int step = 0; step < 3; ++step) {
            Json::Element& hop = path[static_cast<unsigned>(step)];
            hop["account"] = "rMwjYedjc7qqtKYVLiAccJSmCwih4LnE2q";
            hop["type"] = 1;
        }
    }
    Json::Element& ledgers = r["Ledgers"];
    for (int i = 0; i < 4; ++i)
        ledgers.pushBack(static_cast<int>(n) * 4 + i);
    Json::Element& history = r["History"];
    for (int i = 0; i < 30; ++i)
        history.pushBack(i * 1.25);
    return r;
}

// About one megabyte of compact text.
Json::Element const& document()
{
    static Json::Element const doc = [] {
        Json::Element d(Json::typeObject);
        std::size_t const recordSize = Json::compactText(record(0)).size();
        std::uint32_t const records = static_cast<std::uint32_t>((1u << 20) / recordSize);
        Json::Element& list = d["transactions"];
        for (std::uint32_t n = 0; n < records; ++n)
            list.pushBack(record(n));
        d["ledger_index"] = 123456u;
        d["validated"] = true;
        return d;
    }();
    return doc;
}

// Reports the bytes of text the writer produces per second.
template <typename Writer>
void writerThroughput(benchmark::State& state)
{
    Json::Element const& doc = document();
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

} // namespace

BENCHMARK_TEMPLATE(writerThroughput, Json::FastWriter)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(writerThroughput, Json::StyledWriter)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
