#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kox::test {

// A run of a secret's characters found in this process's memory.
struct SecretTrace {
    std::uintptr_t address;
    std::size_t first;       // the position in the secret of the run's first character
    std::size_t characters;
    bool utf16;          // as UTF-16 (each character followed by a zero byte), else as UTF-8
    std::string region;  // the mapping's name in /proc/self/maps, empty for an anonymous one
};

// Every run of at least shortestRun consecutive characters of the secret, as UTF-8 or UTF-16,
// in the writable memory of this process that belongs to no file: the heap, the anonymous
// mappings (large blocks, other threads' stacks) and the live frames of the calling thread's
// stack, from the caller's frame up. Freed blocks are read as well:
// what a program frees unwiped is found. The secret must be ASCII without any character twice,
// and must itself sit in read-only memory (a literal), where it is not looked for. Memory is
// read through /proc/self/mem, so a mapping that goes meanwhile is skipped, never faulted on.
std::vector<SecretTrace> findSecretTraces(char const* secret, std::size_t shortestRun);

std::string describe(std::vector<SecretTrace> const& traces);

} // namespace kox::test
