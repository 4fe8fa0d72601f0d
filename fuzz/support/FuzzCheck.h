#pragma once

#include <cstdio>
#include <cstdlib>

// A broken property ends the run like any crash: libFuzzer keeps the input that broke it, and a
// replay of that input fails the test suite.
#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::kox::fuzz::propertyBroken(#condition, __FILE__, __LINE__))

namespace kox::fuzz {

[[noreturn]] inline void propertyBroken(char const* condition, char const* file, int line)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
    std::abort();
}

} // namespace kox::fuzz
