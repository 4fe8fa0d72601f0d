#pragma once

#include "foundation/Bytes.h"
#include "foundation/FixedBits.h"
#include "protocol/Tokens.h"

#include <secp256k1.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace ondine {

class SecretKey;

namespace detail {
class KeyFamily;
}

// A compressed secp256k1 public key: 0x02 or 0x03, then the 32-byte X coordinate.
class PublicKey {
public:
    static constexpr std::size_t keySize = 33;

    // Bytes from outside (a file, a token, a blob): none unless they are a 33-byte
    // compressed key of a point on the curve.
    static std::optional<PublicKey> fromBytes(Slice bytes);
    // Whether the bytes have the shape of a compressed key, 33 bytes beginning 0x02 or 0x03,
    // whether or not their point lies on the curve.
    static bool hasCompressedShape(Slice bytes) noexcept;

    std::uint8_t const* data() const noexcept { return bytes_; }
    std::size_t size() const noexcept { return size_; }
    std::uint8_t const* begin() const noexcept { return bytes_; }
    std::uint8_t const* end() const noexcept { return bytes_ + size_; }
    Slice slice() const noexcept { return Slice(bytes_, size_); }
    operator Slice() const noexcept { return slice(); }

    friend bool operator==(PublicKey const& a, PublicKey const& b) noexcept { return a.slice() == b.slice(); }
    friend bool operator!=(PublicKey const& a, PublicKey const& b) noexcept { return !(a == b); }
    friend bool operator<(PublicKey const& a, PublicKey const& b) noexcept { return a.slice() < b.slice(); }

private:
    // For keys this library made itself: anything but 33 bytes beginning 0x02 or 0x03 is a
    // broken invariant and ends the process.
    explicit PublicKey(Slice bytes);

    friend PublicKey derivePublicKey(SecretKey const& secret);
    friend class detail::KeyFamily;

    std::size_t size_;
    std::uint8_t bytes_[keySize];
};

// Upper-case hex of the key bytes.
std::ostream& operator<<(std::ostream& out, PublicKey const& key);

// A token of the tag whose payload is a valid public key.
std::optional<PublicKey> publicKeyFromText(TokenTag tag, std::string const& text);

// The process-wide libsecp256k1 context, created on first use; signing and verifying only
// read it.
secp256k1_context const* signingContext();

enum class SignatureForm {
    // Valid, but S is the higher of S and order - S.
    Canonical = 0,
    FullyCanonical = 1,
};

// The form of a strict DER signature whose R and S are below the group order; none for
// anything else.
std::optional<SignatureForm> signatureForm(Slice signature);

// Reads one strict DER INTEGER from the front of rest and moves rest past it.
std::optional<Slice> readDerInteger(Slice& rest);

// "0x" and the upper-case hex of a DER integer's value bytes, with "00" in front when the
// first byte has its top bit set.
std::string derIntegerHex(Slice value);

// Whether signature is a valid signature of the first half of SHA-512 of message.
bool checkSignature(PublicKey const& key, Slice message, Slice signature, bool mustBeFullyCanonical);
bool checkDigestSignature(PublicKey const& key, Bits256 const& digest, Slice signature,
                          bool mustBeFullyCanonical);

} // namespace ondine
