#include "protocol/STArray.h"
#include "protocol/STObject.h"
#include "protocol/Serializer.h"

#include "bench/AllocationCounting.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// Reading objects that hold many inner objects, with the heap allocations of each read beside
// what the values themselves need: one entry vector per object and one buffer per non-empty
// byte string.

namespace {

using namespace ondine;

constexpr int innerObjects = 64;

// An object whose Memos array holds 64 memos of two byte strings each.
Blob const& memosBytes()
{
    static Blob const bytes = [] {
        STArray memos(fdMemos, innerObjects);
        for (int i = 0; i < innerObjects; ++i) {
            STObject memo(fdMemo);
            memo.setBlob(fdMemoType, Blob(8, static_cast<std::uint8_t>(i)));
            memo.setBlob(fdMemoData, Blob(40, static_cast<std::uint8_t>(i + 1)));
            memos.push_back(std::move(memo));
        }
        STObject outer(fdGeneric);
        outer.setArray(fdMemos, memos);
        SerialWriter writer;
        outer.serializeFields(writer, FieldSelection::AllFields);
        return Blob(writer.bytes().begin(), writer.bytes().end());
    }();
    return bytes;
}

// An object with 64 inner objects among its own fields, each an inner object of two byte
// strings: the nesting that an object, not an array, holds.
Blob const& innerObjectBytes()
{
    static Blob const bytes = [] {
        STObject outer(fdGeneric);
        for (int i = 0; i < innerObjects; ++i) {
            STObject memo(fdMemo);
            memo.setBlob(fdMemoType, Blob(8, static_cast<std::uint8_t>(i)));
            memo.setBlob(fdMemoData, Blob(40, static_cast<std::uint8_t>(i + 1)));
            outer.emplaceBack(STVar(std::move(memo)));
        }
        SerialWriter writer;
        outer.serializeFields(writer, FieldSelection::AllFields);
        return Blob(writer.bytes().begin(), writer.bytes().end());
    }();
    return bytes;
}

void readObject(benchmark::State& state, Blob const& bytes)
{
    bench::AllocationCounter const counter;
    for (auto _ : state) {
        SerialIter iter(bytes.data(), bytes.size());
        STObject object(iter, fdGeneric, 0);
        benchmark::DoNotOptimize(object);
    }
    state.counters["allocations"] = counter.countPerIteration(state);
    // Each memo: its entry vector and its two byte strings.
    state.counters["valuesNeed"] = 3 * innerObjects;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void memosArray(benchmark::State& state)
{
    readObject(state, memosBytes());
}
BENCHMARK(memosArray);

void innerObjectFields(benchmark::State& state)
{
    readObject(state, innerObjectBytes());
}
BENCHMARK(innerObjectFields);

} // namespace

BENCHMARK_MAIN();
