/*
 * Computes SipHash-2-4 over a byte buffer. The key seeds four 64-bit state words. Each whole
 * 8-byte block is read little-endian and mixed in with two rounds. A last word, holding the
 * leftover bytes and the length's low byte, is mixed the same way. After a marker is XORed into
 * v2, four rounds run and the state folds into one 64-bit value. random() draws both key halves
 * from the secure random engine.
 */
#include "wallet/core/SipHash.h"

#include "foundation/SecureRandom.h"

namespace {

constexpr std::uint64_t rotateLeft(std::uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

std::uint64_t littleEndian(unsigned char const* bytes, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < size; ++index)
        value |= static_cast<std::uint64_t>(bytes[index]) << (8 * index);
    return value;
}

struct State {
    std::uint64_t v0, v1, v2, v3;

    void rounds(int count)
    {
        for (int round = 0; round < count; ++round) {
            v0 += v1;
            v1 = rotateLeft(v1, 13) ^ v0;
            v0 = rotateLeft(v0, 32);
            v2 += v3;
            v3 = rotateLeft(v3, 16) ^ v2;
            v0 += v3;
            v3 = rotateLeft(v3, 21) ^ v0;
            v2 += v1;
            v1 = rotateLeft(v1, 17) ^ v2;
            v2 = rotateLeft(v2, 32);
        }
    }

    void compress(std::uint64_t word)
    {
        v3 ^= word;
        rounds(2);
        v0 ^= word;
    }
};

} // namespace

SipHashKey SipHashKey::random()
{
    ondine::SecureRandomEngine& engine = ondine::secureRandom();
    SipHashKey key;
    key.k0 = engine();
    key.k1 = engine();
    return key;
}

std::uint64_t sipHash24(SipHashKey const& key, void const* data, std::size_t size) noexcept
{
    State state{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL, key.k0 ^ 0x6c7967656e657261ULL,
                key.k1 ^ 0x7465646279746573ULL};
    auto const* bytes = static_cast<unsigned char const*>(data);
    // For 13 bytes, whole is 8: one block goes through the loop and 5 bytes go into the final
    // word.
    std::size_t const whole = size - size % 8;
    for (std::size_t offset = 0; offset < whole; offset += 8)
        state.compress(littleEndian(bytes + offset, 8));
    // Leftover bytes fill at most bits 0 to 55, so the length's low byte in the top byte never
    // overlaps them; a length of 13 puts 0x0D there.
    state.compress(littleEndian(bytes + whole, size - whole) | static_cast<std::uint64_t>(size) << 56);
    state.v2 ^= 0xff;
    state.rounds(4);
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}
