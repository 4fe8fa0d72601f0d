// Formatting and masking log lines of 100 bytes, 1 KB and 12 KB, plain text and JSON holding
// secret members, with the heap allocations one line costs.

#include "foundation/Logs.h"

#include "bench/AllocationCounting.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// Plain prose, or account records whose every other member is a secret to mask.
std::string message(std::size_t size, bool secrets)
{
    std::string const record = secrets ? R"({"account":"rKOXq1dqh1xXy8bGMS8CyHc","secret":"snoPBrXtMeMyMHUVTgbuq"}, )"
                                       : "Ledger 12345 closed with 17 transactions and a base fee of 10 drops. ";
    std::string text;
    while (text.size() < size)
        text += record;
    text.resize(size);
    return text;
}

void formatLine(benchmark::State& state, bool secrets)
{
    std::string const text = message(static_cast<std::size_t>(state.range(0)), secrets);
    std::string line;
    bench::AllocationCounter const allocations;
    for (auto _ : state) {
        ondine::Logs::formatLine(line, text, gorm::warning, "Ledger");
        benchmark::DoNotOptimize(line.data());
    }
    state.counters["allocs/line"] = allocations.countPerIteration(state);
    state.counters["heap B/line"] = allocations.bytesPerIteration(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void plainLine(benchmark::State& state) { formatLine(state, false); }
void secretLine(benchmark::State& state) { formatLine(state, true); }

} // namespace

BENCHMARK(plainLine)->Arg(100)->Arg(1024)->Arg(12 * 1024);
BENCHMARK(secretLine)->Arg(100)->Arg(1024)->Arg(12 * 1024);

BENCHMARK_MAIN();
