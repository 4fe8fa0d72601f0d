#pragma once

// Counts the heap allocations of the benchmark program that includes it, by replacing the
// global operator new and delete. The replacements are definitions: include this in the
// program's one source file and nowhere else.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench {

inline std::atomic<std::uint64_t> allocationCount{0};
inline std::atomic<std::uint64_t> allocatedBytes{0};

// The allocations made, and the bytes they asked for, from its construction on, per
// iteration of the run it measures.
class AllocationCounter {
public:
    AllocationCounter() noexcept : count_(allocationCount.load()), bytes_(allocatedBytes.load()) {}

    double countPerIteration(benchmark::State const& state) const noexcept
    {
        return static_cast<double>(allocationCount.load() - count_) / static_cast<double>(state.iterations());
    }

    double bytesPerIteration(benchmark::State const& state) const noexcept
    {
        return static_cast<double>(allocatedBytes.load() - bytes_) / static_cast<double>(state.iterations());
    }

private:
    std::uint64_t count_;
    std::uint64_t bytes_;
};

} // namespace bench

void* operator new(std::size_t size)
{
    bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
    bench::allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// The replacements pair malloc with free; where the library's operator new is inlined beside
// them the compiler cannot see that and calls the pair mismatched.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
