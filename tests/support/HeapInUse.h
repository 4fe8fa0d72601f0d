#pragma once

#include <malloc.h>

#include <cstddef>

namespace kox::test {

// Bytes the C allocator has handed out and not had back, large blocks included. Under a
// sanitizer, whose allocator glibc does not see, it stays 0 and a bound on it holds trivially.
inline std::size_t heapInUse()
{
    struct mallinfo2 const info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace kox::test
