#pragma once

#include "foundation/Bytes.h"
#include "foundation/FixedBits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// The ledger's own digests. They live on the stack, never allocate, and compress whole
// input blocks straight from the caller's buffer. Byte counters are 64-bit, so the results
// are the standard digests for inputs of any practical size. A digester is spent once
// finish has been called. Callers that feed secrets wipe the digester afterwards.

namespace gorm {

namespace detail {

// Compress `count` consecutive whole blocks (64 bytes for SHA-256 and RIPEMD-160, 128 bytes
// for SHA-512) into the chaining state; a count of 0 does nothing.
void sha256Blocks(std::uint32_t state[8], std::uint8_t const* blocks, std::size_t count) noexcept;
void sha512Blocks(std::uint64_t state[8], std::uint8_t const* blocks, std::size_t count) noexcept;

// The two SHA-256 compressions sha256Blocks chooses from: the portable one, and the one on
// the processor's SHA extensions, null where the processor has none.
using Sha256BlocksFunction = void (*)(std::uint32_t*, std::uint8_t const*, std::size_t) noexcept;
void sha256BlocksPortable(std::uint32_t state[8], std::uint8_t const* blocks, std::size_t count) noexcept;
Sha256BlocksFunction sha256BlocksAccelerated() noexcept;
// The same pair for SHA-512: the accelerated one schedules the message on AVX2 and rotates
// with BMI2, null where the processor lacks either.
using Sha512BlocksFunction = void (*)(std::uint64_t*, std::uint8_t const*, std::size_t) noexcept;
void sha512BlocksPortable(std::uint64_t state[8], std::uint8_t const* blocks, std::size_t count) noexcept;
Sha512BlocksFunction sha512BlocksAccelerated() noexcept;

void ripemd160Compress(std::uint32_t chain[5], std::uint32_t const words[16]) noexcept;
// Sixteen little-endian 32-bit words from 64 bytes.
void ripemd160LoadBlock(std::uint32_t words[16], std::uint8_t const* bytes) noexcept;

} // namespace detail

namespace detail {

// What distinguishes the three Merkle-Damgard digests: block and digest size, chaining
// state, compression, and the byte order of words and of the length field.
struct Sha256Algorithm {
    using Word = std::uint32_t;
    static constexpr std::size_t blockSize = 64;
    static constexpr std::size_t lengthBytes = 8;
    static constexpr std::size_t stateWords = 8;
    static constexpr std::size_t digestSize = 32;
    static constexpr bool bigEndian = true;
};

struct Sha512Algorithm {
    using Word = std::uint64_t;
    static constexpr std::size_t blockSize = 128;
    static constexpr std::size_t lengthBytes = 16;
    static constexpr std::size_t stateWords = 8;
    static constexpr std::size_t digestSize = 64;
    static constexpr bool bigEndian = true;
};

struct Ripemd160Algorithm {
    using Word = std::uint32_t;
    static constexpr std::size_t blockSize = 64;
    static constexpr std::size_t lengthBytes = 8;
    static constexpr std::size_t stateWords = 5;
    static constexpr std::size_t digestSize = 20;
    static constexpr bool bigEndian = false;
};

template <typename Algorithm>
class BlockDigester {
public:
    using result_type = std::array<std::uint8_t, Algorithm::digestSize>;

    BlockDigester() noexcept;
    void update(void const* data, std::size_t size) noexcept;
    void update(ondine::Slice bytes) noexcept { update(bytes.data(), bytes.size()); }
    result_type finish() noexcept;

private:
    std::uint64_t completedBytes_ = 0;
    std::uint32_t heldBytes_ = 0;
    // Twice the block size, so the padding can spill into a second block.
    std::uint8_t block_[2 * Algorithm::blockSize];
    typename Algorithm::Word h_[Algorithm::stateWords];
};

extern template class BlockDigester<Sha256Algorithm>;
extern template class BlockDigester<Sha512Algorithm>;
extern template class BlockDigester<Ripemd160Algorithm>;

} // namespace detail

class Sha256Digester : public detail::BlockDigester<detail::Sha256Algorithm> {};
class Sha512Digester : public detail::BlockDigester<detail::Sha512Algorithm> {};
class Ripemd160Digester : public detail::BlockDigester<detail::Ripemd160Algorithm> {};

// RIPEMD-160 of the SHA-256 of everything fed: account and node identifiers.
class Hash160Digester {
public:
    using result_type = std::array<std::uint8_t, 20>;

    void update(void const* data, std::size_t size) noexcept { sha_.update(data, size); }
    void update(ondine::Slice bytes) noexcept { sha_.update(bytes); }
    result_type finish() noexcept;

private:
    Sha256Digester sha_;
};

// XXH64 with seed 1: hashes for tables keyed by identifiers, not for anything adversarial
// beyond what a keyed table needs.
class Xxh64Digester {
public:
    using result_type = std::uint64_t;

    Xxh64Digester() noexcept;
    void update(void const* data, std::size_t size) noexcept;
    void update(ondine::Slice bytes) noexcept { update(bytes.data(), bytes.size()); }
    result_type finish() const noexcept;

private:
    // Holds the library's XXH64 state; its size and alignment are checked where it is used.
    alignas(8) unsigned char state_[88];
};

namespace detail {

template <typename Digester, typename Value>
void feedOne(Digester& digester, Value const& value) noexcept
{
    static_assert(std::is_integral_v<Value> && std::is_unsigned_v<Value> && !std::is_same_v<Value, bool>,
                  "feedHash takes unsigned integers and fixed-width bit strings");
    std::uint8_t bytes[sizeof(Value)];
    for (std::size_t i = 0; i < sizeof(Value); ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * (sizeof(Value) - 1 - i)));
    digester.update(bytes, sizeof(Value));
}

template <typename Digester, std::size_t Bits, typename Tag>
void feedOne(Digester& digester, ondine::FixedBits<Bits, Tag> const& value) noexcept
{
    digester.update(value.data(), value.size());
}

} // namespace detail

// Feeds each value in canonical form, in argument order: unsigned integers big-endian in
// their own width, fixed-width bit strings as their bytes, most significant first.
template <typename Digester, typename... Values>
void feedHash(Digester& digester, Values const&... values) noexcept
{
    (detail::feedOne(digester, values), ...);
}

// Hash functor for unordered containers keyed by fixed-width byte values.
struct ByteHash {
    template <std::size_t Bits, typename Tag>
    std::size_t operator()(ondine::FixedBits<Bits, Tag> const& value) const noexcept
    {
        Xxh64Digester digester;
        digester.update(value.data(), value.size());
        return static_cast<std::size_t>(digester.finish());
    }
};

} // namespace gorm

namespace ondine {

// The first 256 bits of SHA-512.
class TruncatedSha512Digester {
public:
    using result_type = Bits256;

    void update(void const* data, std::size_t size) noexcept { sha_.update(data, size); }
    void update(Slice bytes) noexcept { sha_.update(bytes); }
    result_type finish() noexcept;

private:
    gorm::Sha512Digester sha_;
};

Bits256 truncatedSha512(Slice bytes) noexcept;

namespace detail {
template <typename... Values>
Bits256 truncatedSha512Keyed(std::uint16_t space, Values const&... values) noexcept
{
    TruncatedSha512Digester digester;
    gorm::feedHash(digester, space, values...);
    return digester.finish();
}
} // namespace detail

// Keyed forms: a 16-bit space key (in practice one ASCII letter) followed by the values.
inline Bits256 truncatedSha512(std::uint16_t space) noexcept { return detail::truncatedSha512Keyed(space); }

template <typename Tag>
Bits256 truncatedSha512(std::uint16_t space, FixedBits<160, Tag> const& value) noexcept
{
    return detail::truncatedSha512Keyed(space, value);
}

template <typename Tag>
Bits256 truncatedSha512(std::uint16_t space, FixedBits<160, Tag> const& value, std::uint32_t number) noexcept
{
    return detail::truncatedSha512Keyed(space, value, number);
}

template <typename Tag1, typename Tag2, typename Tag3>
Bits256 truncatedSha512(std::uint16_t space, FixedBits<160, Tag1> const& a, FixedBits<160, Tag2> const& b,
                        FixedBits<160, Tag3> const& c) noexcept
{
    return detail::truncatedSha512Keyed(space, a, b, c);
}

} // namespace ondine
