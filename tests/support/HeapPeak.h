#pragma once

// Measures the heap a piece of code takes at most, by replacing the global operator new and
// delete: a program links this only where it measures (CMake's kox_test_heap_peak).

#include <cstddef>

namespace kox::test {

// The most heap bytes that operator new held at once during its life, above those it held at its
// start. One at a time: a new one starts the peak anew.
class HeapPeak {
public:
    HeapPeak() noexcept;

    std::size_t bytes() const noexcept;

private:
    std::size_t start_;
};

} // namespace kox::test
