// Formatting and masking log lines of 100 bytes, 1 KB and 12 KB, plain text and JSON holding
// secret members, with the heap allocations one line costs.

#include "foundation/Logs.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<long> allocations{0};
std::atomic<long> allocatedBytes{0};

} // namespace

// The replacements below pair malloc with free, which the compiler cannot see across them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    allocatedBytes.fetch_add(static_cast<long>(size), std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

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
    long const allocationsBefore = allocations.load();
    long const bytesBefore = allocatedBytes.load();
    for (auto _ : state) {
        ondine::Logs::formatLine(line, text, gorm::warning, "Ledger");
        benchmark::DoNotOptimize(line.data());
    }
    auto const iterations = static_cast<double>(state.iterations());
    state.counters["allocs/line"] = static_cast<double>(allocations.load() - allocationsBefore) / iterations;
    state.counters["heap B/line"] = static_cast<double>(allocatedBytes.load() - bytesBefore) / iterations;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void plainLine(benchmark::State& state) { formatLine(state, false); }
void secretLine(benchmark::State& state) { formatLine(state, true); }

} // namespace

BENCHMARK(plainLine)->Arg(100)->Arg(1024)->Arg(12 * 1024);
BENCHMARK(secretLine)->Arg(100)->Arg(1024)->Arg(12 * 1024);

BENCHMARK_MAIN();
