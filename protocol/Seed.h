#pragma once

#include "foundation/Bytes.h"
#include "foundation/CurveDerivation.h"
#include "foundation/FixedBits.h"
#include "protocol/SecretKey.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ondine {

// Sixteen bytes from which a family of key pairs derives; wiped when destroyed.
class Seed {
public:
    static constexpr std::size_t seedSize = 16;

    // Exactly 16 bytes, else the process ends.
    explicit Seed(Slice bytes);
    explicit Seed(Bits128 const& bits);
    Seed(Seed const& other) noexcept;
    Seed& operator=(Seed const& other) noexcept;
    ~Seed();

    SeedBytes const& bytes() const noexcept { return bytes_; }
    std::uint8_t const* data() const noexcept { return bytes_; }
    static constexpr std::size_t size() noexcept { return seedSize; }
    Slice slice() const noexcept { return Slice(bytes_, seedSize); }

    friend bool operator==(Seed const& a, Seed const& b) noexcept { return a.slice() == b.slice(); }
    friend bool operator!=(Seed const& a, Seed const& b) noexcept { return !(a == b); }

private:
    SeedBytes bytes_;
};

// A token of TokenTag::SeedValue with a 16-byte payload.
std::optional<Seed> seedFromText(std::string const& text);
// The first 16 bytes of SHA-512 of the text.
Seed seedFromPassphrase(std::string const& text);
// Hex, a seed token, RFC 1751 words or, failing those, a pass phrase. Texts that are
// accounts or keys are never taken for seeds.
std::optional<Seed> seedFromAnyText(std::string const& text);
// The seed bytes in reverse order as twelve RFC 1751 words.
std::string seedToWords(Seed const& seed);

Seed makeRandomSeed();

// The family's root secret.
SecretKey secretKeyFromSeed(Seed const& seed);
// The pair of ordinal 0, which is not the root secret.
KeyPair keyPairFromSeed(Seed const& seed);

namespace detail {

class KeyFamily {
public:
    explicit KeyFamily(Seed const& seed);

    KeyPair pairAt(Seed const& seed, std::uint32_t ordinal) const;

private:
    Blob rootGenerator_;
};

} // namespace detail

} // namespace ondine
