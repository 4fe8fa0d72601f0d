#pragma once

#include "foundation/Bytes.h"
#include "foundation/FixedBits.h"
#include "protocol/PublicKey.h"
#include "protocol/Tokens.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace ondine {

// A big-endian secp256k1 secret scalar; its bytes are wiped when it is destroyed.
class SecretKey {
public:
    static constexpr std::size_t keySize = 32;

    // Exactly 32 bytes, else the process ends: for bytes this library produced. Bytes
    // from outside go through secretKeyFromBytes.
    explicit SecretKey(Slice bytes);
    SecretKey(SecretKey const& other) noexcept;
    SecretKey& operator=(SecretKey const& other) noexcept;
    ~SecretKey();

    std::uint8_t const* data() const noexcept { return bytes_; }
    static constexpr std::size_t size() noexcept { return keySize; }
    Slice slice() const noexcept { return Slice(bytes_, keySize); }

    friend bool operator==(SecretKey const& a, SecretKey const& b) noexcept;
    friend bool operator!=(SecretKey const& a, SecretKey const& b) noexcept { return !(a == b); }

private:
    std::uint8_t bytes_[keySize];
};

using KeyPair = std::pair<PublicKey, SecretKey>;

std::string secretKeyToHex(SecretKey const& key);

// The readers of outside secrets refuse, like any other bad text, a scalar that is 0 or not
// below the group order: no key of theirs can fail later in derivePublicKey or sign.
std::optional<SecretKey> secretKeyFromBytes(Slice bytes);
// A 32-byte payload; under TokenTag::Wif a 33-byte payload too, its last byte ignored.
std::optional<SecretKey> secretKeyFromText(TokenTag tag, std::string const& text);
// Whether a token payload of this size under the tag is read as a secret key (a usable one or not).
bool isSecretKeyPayloadSize(TokenTag tag, std::size_t size) noexcept;
// Exactly 64 hex digits of either case.
std::optional<SecretKey> secretKeyFromHex(std::string const& text);

// Drawn from the secure random engine until the scalar is a valid key.
SecretKey makeRandomSecretKey();
KeyPair makeRandomKeyPair();

PublicKey derivePublicKey(SecretKey const& secret);

// The low-S DER signature of the first half of SHA-512 of message, with RFC 6979 nonces.
ByteBuffer sign(PublicKey const& key, SecretKey const& secret, Slice message);
ByteBuffer signHash(PublicKey const& key, SecretKey const& secret, Bits256 const& digest);

} // namespace ondine
