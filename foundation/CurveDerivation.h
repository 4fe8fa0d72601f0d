#pragma once

#include "foundation/Bytes.h"
#include "foundation/FixedBits.h"

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstddef>
#include <cstdint>

// Seed-derived families of secp256k1 key pairs, computed with OpenSSL's big numbers and
// curve arithmetic: a root key pair from a 16-byte seed and a child pair for each ordinal.

namespace ondine {

using SeedBytes = std::uint8_t[16];

// Owns one BIGNUM. Scalars held here are often secret, so release always clears first.
class big_number {
public:
    big_number();
    big_number(std::uint8_t const* data, std::size_t size);
    ~big_number();
    big_number(big_number&& other) noexcept;
    big_number& operator=(big_number&& other) noexcept;
    big_number(big_number const&) = delete;
    big_number& operator=(big_number const&) = delete;

    // Re-reads the value from big-endian bytes in place.
    void assign(std::uint8_t const* data, std::size_t size);

    BIGNUM* get() noexcept { return number_; }
    BIGNUM const* get() const noexcept { return number_; }

private:
    BIGNUM* number_;
};

class number_context {
public:
    number_context();
    ~number_context();
    number_context(number_context const&) = delete;
    number_context& operator=(number_context const&) = delete;

    BN_CTX* get() noexcept { return context_; }

private:
    BN_CTX* context_;
};

// Owns one point of the secp256k1 group.
class curve_point {
public:
    explicit curve_point(EC_GROUP const* group);
    ~curve_point();
    curve_point(curve_point&& other) noexcept;
    curve_point& operator=(curve_point&& other) noexcept;
    curve_point(curve_point const&) = delete;
    curve_point& operator=(curve_point const&) = delete;

    EC_POINT* get() noexcept { return point_; }
    EC_POINT const* get() const noexcept { return point_; }

private:
    EC_POINT* point_;
};

// Owns one EC_KEY or nothing; a copy of a full one is a duplicate in compressed form.
class ec_key {
public:
    ec_key() noexcept = default;
    explicit ec_key(EC_KEY* owned) noexcept : key_(owned) {}
    ec_key(ec_key const& other);
    ec_key& operator=(ec_key const& other);
    ~ec_key() { release(); }

    EC_KEY* get() const noexcept { return key_; }
    bool empty() const noexcept { return key_ == nullptr; }
    void release() noexcept;

private:
    EC_KEY* key_ = nullptr;
};

struct CurveParams {
    EC_GROUP const* group;
    big_number order;
};

// The secp256k1 group and its order, built on first use. A missing curve ends the process.
CurveParams const& curveParams();

// The group operations used by the derivation; failures throw std::runtime_error.
big_number groupOrder(EC_GROUP const* group);
curve_point multiplyGenerator(EC_GROUP const* group, big_number const& scalar, number_context& context);
// sum = addend + sum.
void addPoint(EC_GROUP const* group, curve_point const& addend, curve_point& sum, number_context& context);
// The point whose encoding the number's big-endian bytes hold.
curve_point pointFromNumber(EC_GROUP const* group, big_number const& encoding, number_context& context);

constexpr std::size_t compressedPointSize = 33;
// A secp256k1 point in compressed form; anything but a 33-byte encoding throws.
void serializeCompressed(curve_point const& point, std::uint8_t (&out)[compressedPointSize]);
Blob serializeCompressed(curve_point const& point);

namespace detail {
big_number deriveRootScalar(SeedBytes const& seed);
// rootGenerator must be the 33-byte compressed root point; anything else throws.
big_number deriveChildScalar(Blob const& rootGenerator, std::uint32_t ordinal, big_number const& order);
} // namespace detail

// Secret scalars come out as 32 big-endian bytes, zero-filled in front.
Bits256 rootSecretKey(SeedBytes const& seed);
// The root scalar times the generator, compressed (33 bytes).
Blob rootPublicGenerator(SeedBytes const& seed);
// (root scalar + child scalar of the ordinal) modulo the order.
Bits256 childSecretKey(Blob const& rootGenerator, SeedBytes const& seed, std::uint32_t ordinal);
// Child scalar times the generator, plus the root point, compressed.
Blob childPublicKey(Blob const& rootGenerator, std::uint32_t ordinal);

} // namespace ondine
