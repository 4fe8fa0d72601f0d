/*
 * Builds 16-byte seeds from random draws, hex, seed tokens, RFC 1751 words or pass phrases, and
 * turns a seed into key pairs. seedFromAnyText tries these readings in a fixed order. It first
 * rejects any text that reads as an account or a key token, so such text is never hashed as a pass
 * phrase. Key pairs come from a KeyFamily, which derives the root generator once. From that
 * generator it then derives the child secret and public key for each ordinal.
 */
#include "protocol/Seed.h"

#include "foundation/Digests.h"
#include "foundation/Exceptions.h"
#include "foundation/Hex.h"
#include "foundation/KeyWords.h"
#include "foundation/SecureErase.h"
#include "foundation/SecureRandom.h"

#include <algorithm>
#include <cstring>

namespace ondine {

namespace {

// Whether text is a token of the tag whose payload has the shape that the key parsers take
// from it. Whether the key itself is usable (a point on the curve, a secret below the group
// order) does not matter: a key text whose key is refused is still no seed.
template <typename Shape>
bool isTokenOfShape(std::string const& text, TokenTag tag, Shape const& shape)
{
    std::string payload = tokenFromText(text, tag);
    // An empty payload is taken to mean that the text is not a token of the tag.
    bool const matches = !payload.empty() && shape(Slice(payload.data(), payload.size()));
    gorm::wipeString(payload);
    return matches;
}

bool isPublicKeyToken(std::string const& text, TokenTag tag)
{
    return isTokenOfShape(text, tag, [](Slice payload) { return PublicKey::hasCompressedShape(payload); });
}

bool isSecretKeyToken(std::string const& text, TokenTag tag)
{
    return isTokenOfShape(text, tag, [tag](Slice payload) { return isSecretKeyPayloadSize(tag, payload.size()); });
}

bool isAccountOrKeyText(std::string const& text)
{
    // The tests short-circuit in this order, so an account text stops the check before any token
    // is decoded.
    return accountFromText(text) || isPublicKeyToken(text, TokenTag::NodePublicKey) ||
           isPublicKeyToken(text, TokenTag::AccountPublicKey) || isSecretKeyToken(text, TokenTag::NodeSecretKey) ||
           isSecretKeyToken(text, TokenTag::AccountSecretKey) || isSecretKeyToken(text, TokenTag::Wif);
}

std::optional<Seed> seedFromHex(std::string const& text)
{
    if (text.size() != 2 * Seed::seedSize)
        return std::nullopt;
    auto [bytes, digits] = fromHex(text);
    std::optional<Seed> seed;
    // 32 hex digits decode to exactly 16 bytes, so the size check in Seed's constructor does not
    // end the process here.
    if (digits)
        seed.emplace(makeSlice(bytes));
    gorm::wipeBytes(bytes.data(), bytes.size());
    return seed;
}

} // namespace

Seed::Seed(Slice bytes)
{
    if (bytes.size() != seedSize)
        fatalLogicError("Seed::Seed: invalid size");
    std::memcpy(bytes_, bytes.data(), seedSize);
}

Seed::Seed(Bits128 const& bits)
{
    std::memcpy(bytes_, bits.data(), seedSize);
}

Seed::Seed(Seed const& other) noexcept
{
    std::memcpy(bytes_, other.bytes_, seedSize);
}

Seed& Seed::operator=(Seed const& other) noexcept
{
    std::memmove(bytes_, other.bytes_, seedSize);
    return *this;
}

Seed::~Seed()
{
    gorm::wipeBytes(bytes_, seedSize);
}

std::optional<Seed> seedFromText(std::string const& text)
{
    std::string payload = tokenFromText(text, TokenTag::SeedValue);
    std::optional<Seed> seed;
    // Checked before emplace, because Seed ends the process on any other size.
    if (payload.size() == Seed::seedSize)
        seed.emplace(Slice(payload.data(), payload.size()));
    gorm::wipeString(payload);
    return seed;
}

Seed seedFromPassphrase(std::string const& text)
{
    TruncatedSha512Digester digester;
    digester.update(text.data(), text.size());
    Bits256 digest = digester.finish();
    // The digest has 32 bytes; only its first 16 become the seed.
    Seed seed(Slice(digest.data(), Seed::seedSize));
    // The digester's internal state was fed the pass phrase, so it is wiped along with the digest.
    gorm::wipeBytes(&digester, sizeof digester);
    gorm::wipeBytes(digest.data(), digest.size());
    return seed;
}

std::optional<Seed> seedFromAnyText(std::string const& text)
{
    // An empty text gives no seed, rather than the seed of an empty pass phrase.
    if (text.empty() || isAccountOrKeyText(text))
        return std::nullopt;
    if (auto seed = seedFromHex(text))
        return seed;
    if (auto seed = seedFromText(text))
        return seed;
    std::string key;
    if (EnglishKeyWords::wordsToKey(key, text) == EnglishKeyWords::success) {
        // The words encode the seed bytes in reverse, matching seedToWords: seed bytes 00 01 … 0F
        // are spoken as the key 0F 0E … 00.
        std::reverse(key.begin(), key.end());
        Seed seed(Slice(key.data(), key.size()));
        gorm::wipeString(key);
        return seed;
    }
    return seedFromPassphrase(text);
}

std::string seedToWords(Seed const& seed)
{
    std::string reversed(reinterpret_cast<char const*>(seed.data()), seed.size());
    std::reverse(reversed.begin(), reversed.end());
    std::string words;
    EnglishKeyWords::keyToWords(words, reversed);
    gorm::wipeString(reversed);
    return words;
}

Seed makeRandomSeed()
{
    // Two 64-bit draws make the 16 bytes. Seed applies no validity check, so unlike secret keys
    // there is no retry loop.
    std::uint64_t draws[2];
    for (auto& draw : draws)
        draw = secureRandom()();
    Seed seed(Slice(draws, sizeof draws));
    gorm::wipeBytes(draws, sizeof draws);
    return seed;
}

SecretKey secretKeyFromSeed(Seed const& seed)
{
    Bits256 root = rootSecretKey(seed.bytes());
    SecretKey secret(root);
    gorm::wipeBytes(root.data(), root.size());
    return secret;
}

KeyPair keyPairFromSeed(Seed const& seed)
{
    return detail::KeyFamily(seed).pairAt(seed, 0);
}

namespace detail {

// The root generator is computed once here and reused by each pairAt call on this family.
KeyFamily::KeyFamily(Seed const& seed) : rootGenerator_(rootPublicGenerator(seed.bytes())) {}

KeyPair KeyFamily::pairAt(Seed const& seed, std::uint32_t ordinal) const
{
    Bits256 childSecret = childSecretKey(rootGenerator_, seed.bytes(), ordinal);
    KeyPair pair(PublicKey(childPublicKey(rootGenerator_, ordinal)), SecretKey(childSecret));
    gorm::wipeBytes(childSecret.data(), childSecret.size());
    return pair;
}

} // namespace detail

} // namespace ondine
