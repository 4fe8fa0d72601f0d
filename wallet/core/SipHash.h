#pragma once

#include <cstddef>
#include <cstdint>

// SipHash-2-4, the keyed hash made for tables whose keys an adversary picks: without the key,
// no one can choose texts that share a value, as a server can under Qt 5's string hash, whose
// seed does not change which texts collide. A seeded fast hash such as xxHash was not made to
// keep its collisions from being found without the seed, and OpenSSL's SipHash, through its
// MAC interface, costs more per call than hashing a 32-byte hash does here.
struct SipHashKey {
    // The key's first and last eight bytes, each read little-endian.
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;

    // A key from the secure random engine; throws as the engine does.
    static SipHashKey random();
};

std::uint64_t sipHash24(SipHashKey const& key, void const* data, std::size_t size) noexcept;
