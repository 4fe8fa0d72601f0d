/*
 * Validates compressed secp256k1 public keys and checks ECDSA signatures through libsecp256k1. Key
 * bytes from outside go through fromBytes, which also parses the point. A signature is first
 * vetted as strict DER by signatureForm, which reads R and S with readDerInteger and compares each
 * with the group order. It is then parsed, moved to low S when it is only Canonical, and verified
 * against a 32-byte digest. Every library call shares one context created on first use.
 */
#include "protocol/PublicKey.h"

#include "foundation/Digests.h"
#include "foundation/Exceptions.h"
#include "foundation/Hex.h"

#include <cstring>

namespace ondine {

namespace {

// The secp256k1 group order and half of it (rounded down), big-endian.
constexpr std::uint8_t groupOrder[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,
    0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48, 0xA0, 0x3B, 0xBF, 0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x41,
};
constexpr std::uint8_t halfGroupOrder[32] = {
    0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0x5D, 0x57, 0x6E, 0x73, 0x57, 0xA4, 0x50, 0x1D, 0xDF, 0xE9, 0x2F, 0x46, 0x68, 0x1B, 0x20, 0xA0,
};

// Compares the unsigned big-endian value of a DER integer with a 32-byte constant.
int compareWith(Slice value, std::uint8_t const (&constant)[32]) noexcept
{
    std::uint8_t const* digits = value.data();
    std::size_t size = value.size();
    // Leading zeros are skipped so a DER padding byte does not count: 33 bytes starting 0x00
    // compare as their last 32.
    while (size > 0 && *digits == 0) {
        ++digits;
        --size;
    }
    if (size != sizeof constant)
        return size < sizeof constant ? -1 : 1;
    return std::memcmp(digits, constant, sizeof constant);
}

class SigningContext {
public:
    SigningContext() : context_(secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY)) {}
    ~SigningContext() { secp256k1_context_destroy(context_); }
    SigningContext(SigningContext const&) = delete;
    SigningContext& operator=(SigningContext const&) = delete;

    secp256k1_context* get() const noexcept { return context_; }

private:
    secp256k1_context* context_;
};

} // namespace

bool PublicKey::hasCompressedShape(Slice bytes) noexcept
{
    return bytes.size() == keySize && (bytes[0] == 0x02 || bytes[0] == 0x03);
}

PublicKey::PublicKey(Slice bytes) : size_(keySize)
{
    if (!hasCompressedShape(bytes))
        fatalLogicError("PublicKey::PublicKey invalid type");
    std::memcpy(bytes_, bytes.data(), keySize);
}

std::optional<PublicKey> PublicKey::fromBytes(Slice bytes)
{
    if (!hasCompressedShape(bytes))
        return std::nullopt;
    secp256k1_pubkey parsed;
    // The shape test cannot tell whether X lies on the curve, so the library parses the point as
    // well.
    if (secp256k1_ec_pubkey_parse(signingContext(), &parsed, bytes.data(), bytes.size()) != 1)
        return std::nullopt;
    return PublicKey(bytes);
}

std::ostream& operator<<(std::ostream& out, PublicKey const& key)
{
    return out << toHex(key.slice());
}

std::optional<PublicKey> publicKeyFromText(TokenTag tag, std::string const& text)
{
    std::string const payload = tokenFromText(text, tag);
    return PublicKey::fromBytes(Slice(payload.data(), payload.size()));
}

secp256k1_context const* signingContext()
{
    // A function-local static is built once, thread-safely, and destroyed at exit.
    static SigningContext const context;
    return context.get();
}

std::optional<Slice> readDerInteger(Slice& rest)
{
    // 0x02 is the DER INTEGER tag, and tag, length and one content byte need at least 3 bytes.
    if (rest.size() < 3 || rest[0] != 0x02)
        return std::nullopt;
    std::size_t const length = rest[1];
    Slice const after(rest.data() + 2, rest.size() - 2);
    // Only the one-byte length form is read; 33 leaves room for 32 value bytes behind a zero pad.
    if (length < 1 || length > 33 || length > after.size())
        return std::nullopt;
    // A set top bit would make the integer negative.
    if ((after[0] & 0x80) != 0)
        return std::nullopt;
    // A leading zero is allowed only to stop the next byte from reading as negative; a lone zero,
    // the value 0, fails too.
    if (after[0] == 0x00 && (length == 1 || (after[1] & 0x80) == 0))
        return std::nullopt;
    Slice const value(after.data(), length);
    rest = Slice(after.data() + length, after.size() - length);
    return value;
}

std::string derIntegerHex(Slice value)
{
    std::string text = "0x";
    if (!value.empty() && (value[0] & 0x80) != 0)
        text += "00";
    return text + toHex(value);
}

std::optional<SignatureForm> signatureForm(Slice signature)
{
    // 0x30 is the DER SEQUENCE tag, and its length byte must cover exactly the rest; 8 bytes fit
    // two one-byte integers, and 72 fit two of 33 bytes.
    if (signature.size() < 8 || signature.size() > 72 || signature[0] != 0x30 ||
        signature[1] != signature.size() - 2)
        return std::nullopt;
    Slice rest(signature.data() + 2, signature.size() - 2);
    auto const r = readDerInteger(rest);
    if (!r)
        return std::nullopt;
    auto const s = readDerInteger(rest);
    if (!s || !rest.empty())
        return std::nullopt;
    // R or S at or above the order is no valid scalar.
    if (compareWith(*r, groupOrder) >= 0 || compareWith(*s, groupOrder) >= 0)
        return std::nullopt;
    // S > order - S exactly when S > (order - 1) / 2, the order being odd.
    return compareWith(*s, halfGroupOrder) > 0 ? SignatureForm::Canonical : SignatureForm::FullyCanonical;
}

bool checkDigestSignature(PublicKey const& key, Bits256 const& digest, Slice signature, bool mustBeFullyCanonical)
{
    auto const form = signatureForm(signature);
    if (!form || (mustBeFullyCanonical && *form != SignatureForm::FullyCanonical))
        return false;

    secp256k1_context const* context = signingContext();
    secp256k1_pubkey parsedKey;
    secp256k1_ecdsa_signature parsedSignature;
    if (secp256k1_ec_pubkey_parse(context, &parsedKey, key.data(), key.size()) != 1 ||
        secp256k1_ecdsa_signature_parse_der(context, &parsedSignature, signature.data(), signature.size()) != 1)
        return false;
    // libsecp256k1 verifies only low-S signatures, so a high-S one let through here is normalised
    // first.
    if (*form == SignatureForm::Canonical &&
        secp256k1_ecdsa_signature_normalize(context, &parsedSignature, &parsedSignature) != 1)
        return false;
    return secp256k1_ecdsa_verify(context, &parsedSignature, digest.data(), &parsedKey) == 1;
}

bool checkSignature(PublicKey const& key, Slice message, Slice signature, bool mustBeFullyCanonical)
{
    return checkDigestSignature(key, truncatedSha512(message), signature, mustBeFullyCanonical);
}

} // namespace ondine
