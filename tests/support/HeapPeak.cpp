/*
 * Replaces the global operator new and delete so that each allocation through them adds its
 * block's usable size to a shared total, and each release takes the same amount back, with a
 * running maximum kept beside it. HeapPeak records the total when constructed and resets the
 * maximum to it, so bytes() gives the rise above that start.
 */
#include "tests/support/HeapPeak.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// What operator new holds, counted in the sizes the allocator gave, so that a block counts the
// same when it is freed as when it was handed out.
std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};

void* allocate(std::size_t size)
{
    void* const memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr)
        throw std::bad_alloc();
    // The usable size can exceed the request; counting it, not the request, lets release subtract
    // exactly what was added without knowing the request.
    std::size_t const usable = malloc_usable_size(memory);
    std::size_t const now = held.fetch_add(usable, std::memory_order_relaxed) + usable;
    std::size_t highest = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads highest, so the loop ends once this total or a larger one from
    // another thread is stored.
    while (now > highest && !peak.compare_exchange_weak(highest, now, std::memory_order_relaxed)) {
    }
    return memory;
}

void release(void* memory) noexcept
{
    if (memory == nullptr)
        return;
    held.fetch_sub(malloc_usable_size(memory), std::memory_order_relaxed);
    std::free(memory);
}

} // namespace

namespace kox::test {

HeapPeak::HeapPeak() noexcept : start_(held.load(std::memory_order_relaxed))
{
    peak.store(start_, std::memory_order_relaxed);
}

std::size_t HeapPeak::bytes() const noexcept
{
    // A later HeapPeak may reset the peak below this start_; the max keeps the difference from
    // wrapping below zero.
    return std::max(peak.load(std::memory_order_relaxed), start_) - start_;
}

} // namespace kox::test

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void operator delete(void* memory) noexcept
{
    release(memory);
}

void operator delete[](void* memory) noexcept
{
    release(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    release(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    release(memory);
}
