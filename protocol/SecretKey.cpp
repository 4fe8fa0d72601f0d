/*
 * Stores a secp256k1 secret as 32 raw bytes that are wiped when the key object is destroyed, and
 * gathers the ways to obtain one. Keys come from checked parsing of bytes, tokens and hex, or from
 * random generation, and the matching public key can be derived from a secret. Parsers check the
 * size first, then ask libsecp256k1 whether the scalar is nonzero and below the group order.
 * Signing hashes the message with truncated SHA-512 and signs the digest with libsecp256k1, ending
 * the process if the library reports failure.
 */
#include "protocol/SecretKey.h"

#include "foundation/Digests.h"
#include "foundation/Exceptions.h"
#include "foundation/Hex.h"
#include "foundation/SecureErase.h"
#include "foundation/SecureRandom.h"

#include <cstring>

namespace ondine {

namespace {

bool isValidScalar(std::uint8_t const* bytes) noexcept
{
    return secp256k1_ec_seckey_verify(signingContext(), bytes) == 1;
}

} // namespace

SecretKey::SecretKey(Slice bytes)
{
    if (bytes.size() != keySize)
        fatalLogicError("SecretKey::SecretKey: invalid size");
    std::memcpy(bytes_, bytes.data(), keySize);
}

SecretKey::SecretKey(SecretKey const& other) noexcept
{
    std::memcpy(bytes_, other.bytes_, keySize);
}

SecretKey& SecretKey::operator=(SecretKey const& other) noexcept
{
    // memmove tolerates self-assignment, where source and destination are the same bytes.
    std::memmove(bytes_, other.bytes_, keySize);
    return *this;
}

SecretKey::~SecretKey()
{
    gorm::wipeBytes(bytes_, keySize);
}

bool operator==(SecretKey const& a, SecretKey const& b) noexcept
{
    // Every byte is looked at, so the time taken says nothing about where keys differ.
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < SecretKey::keySize; ++i)
        difference |= a.bytes_[i] ^ b.bytes_[i];
    return difference == 0;
}

std::string secretKeyToHex(SecretKey const& key)
{
    return toHex(key.slice());
}

std::optional<SecretKey> secretKeyFromBytes(Slice bytes)
{
    // The size test comes first, so isValidScalar never reads past the end of a short slice.
    if (bytes.size() != SecretKey::keySize || !isValidScalar(bytes.data()))
        return std::nullopt;
    return SecretKey(bytes);
}

std::optional<SecretKey> secretKeyFromText(TokenTag tag, std::string const& text)
{
    std::string payload = tokenFromText(text, tag);
    std::optional<SecretKey> key;
    if (isSecretKeyPayloadSize(tag, payload.size()))
        key = secretKeyFromBytes(Slice(payload.data(), SecretKey::keySize));
    gorm::wipeString(payload);
    return key;
}

bool isSecretKeyPayloadSize(TokenTag tag, std::size_t size) noexcept
{
    return size == SecretKey::keySize || (tag == TokenTag::Wif && size == SecretKey::keySize + 1);
}

std::optional<SecretKey> secretKeyFromHex(std::string const& text)
{
    if (text.size() != 2 * SecretKey::keySize)
        return std::nullopt;
    auto [bytes, digits] = fromHex(text);
    std::optional<SecretKey> key;
    if (digits)
        key = secretKeyFromBytes(makeSlice(bytes));
    gorm::wipeBytes(bytes.data(), bytes.size());
    return key;
}

SecretKey makeRandomSecretKey()
{
    // Four 64-bit draws fill the 32 bytes. When the scalar is zero or not below the group order,
    // all four are drawn again.
    std::uint64_t draws[4];
    do {
        for (auto& draw : draws)
            draw = secureRandom()();
    } while (!isValidScalar(reinterpret_cast<std::uint8_t const*>(draws)));
    SecretKey key(Slice(draws, sizeof draws));
    gorm::wipeBytes(draws, sizeof draws);
    return key;
}

KeyPair makeRandomKeyPair()
{
    SecretKey const secret = makeRandomSecretKey();
    return KeyPair(derivePublicKey(secret), secret);
}

PublicKey derivePublicKey(SecretKey const& secret)
{
    secp256k1_context const* context = signingContext();
    secp256k1_pubkey point;
    if (secp256k1_ec_pubkey_create(context, &point, secret.data()) != 1)
        fatalLogicError("derivePublicKey: secp256k1_ec_pubkey_create failed");
    std::uint8_t bytes[PublicKey::keySize];
    std::size_t size = sizeof bytes;
    if (secp256k1_ec_pubkey_serialize(context, bytes, &size, &point, SECP256K1_EC_COMPRESSED) != 1)
        fatalLogicError("derivePublicKey: secp256k1_ec_pubkey_serialize failed");
    return PublicKey(Slice(bytes, size));
}

ByteBuffer signHash(PublicKey const&, SecretKey const& secret, Bits256 const& digest)
{
    secp256k1_context const* context = signingContext();
    secp256k1_ecdsa_signature signature;
    // The RFC 6979 nonce is derived from the key and the digest, so the same pair always yields
    // the same signature; libsecp256k1 emits the low-S form.
    if (secp256k1_ecdsa_sign(context, &signature, digest.data(), secret.data(), secp256k1_nonce_function_rfc6979,
                             nullptr) != 1)
        fatalLogicError("sign: secp256k1_ecdsa_sign failed");
    // 72 bytes is the largest DER encoding of a secp256k1 signature; the library sets size to the
    // actual length.
    std::uint8_t der[72];
    std::size_t size = sizeof der;
    if (secp256k1_ecdsa_signature_serialize_der(context, der, &size, &signature) != 1)
        fatalLogicError("sign: secp256k1_ecdsa_signature_serialize_der failed");
    return ByteBuffer(der, size);
}

ByteBuffer sign(PublicKey const& key, SecretKey const& secret, Slice message)
{
    return signHash(key, secret, truncatedSha512(message));
}

} // namespace ondine
