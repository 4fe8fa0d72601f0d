#pragma once

// Hash texts that Qt 5's unseeded string hash (h = 31h + c) sends to one value, as a hostile
// server can choose them: "Aa" and "BB" hash alike, and so does every text of 32 such blocks.
// Header-only, so the benchmarks can flood with them too.

#include <cstdint>
#include <string>

namespace kox::test {

// The n-th of the 2^32 texts, 64 characters long: block i is "BB" where bit i of n is set.
inline std::string qtCollidingHash(std::uint32_t n)
{
    std::string text;
    for (int block = 0; block < 32; ++block)
        text += (n >> block & 1) != 0 ? "BB" : "Aa";
    return text;
}

} // namespace kox::test
