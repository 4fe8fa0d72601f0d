#pragma once

#include "foundation/Bytes.h"
#include "foundation/Digests.h"
#include "foundation/FixedBits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// Base58 tokens: a tag byte, the payload and a four-byte double-SHA-256 checksum, written
// in a 58-character alphabet. Account addresses, keys and seeds travel as such tokens.

namespace Json {
class Element;
}

namespace ondine {

class PublicKey;

enum class TokenTag : std::uint8_t {
    Account = 0,
    NodePublicKey = 28,
    NodeSecretKey = 32,
    SeedValue = 33,
    AccountSecretKey = 34,
    AccountPublicKey = 35,
    // The wallet's exported secret key: the 32 key bytes followed by 0x01.
    Wif = 128,
};

struct AccountIdentifierTag;
struct NodeIdentifierTag;
using AccountIdentifier = FixedBits<160, AccountIdentifierTag>;
using NodeIdentifier = FixedBits<160, NodeIdentifierTag>;

// Both entries hold the same alphabet; the second serves only the *Alt functions.
inline constexpr char base58Alphabet[2][59] = {
    "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz",
    "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz",
};

// For each byte value, its position in an alphabet, or -1 for bytes outside it.
using Base58Inverse = std::array<std::int32_t, 256>;

namespace detail {
constexpr Base58Inverse inverseOf(char const (&alphabet)[59])
{
    Base58Inverse inverse{};
    for (auto& entry : inverse)
        entry = -1;
    for (int i = 0; i < 58; ++i)
        inverse[static_cast<unsigned char>(alphabet[i])] = i;
    return inverse;
}
} // namespace detail

inline constexpr Base58Inverse base58Inverse[2] = {
    detail::inverseOf(base58Alphabet[0]),
    detail::inverseOf(base58Alphabet[1]),
};

// The bound that encoder and decoder share. A token carries a payload of at most maxTokenPayload
// bytes: the encoder writes no text (an empty one) for a larger payload. The decoder reads every
// text of at most maxBase58TextSize characters and refuses longer ones at once, since its work
// grows with the square of the length. Every token the encoder writes reads back: its
// 1 + 336 + 4 bytes are a number below 256^341, which has at most 466 base-58 digits (2728 bits
// over log2(58) bits a digit, 465.7). A leading zero byte writes one character where another
// byte writes up to 1.37, so zeros make no text longer. The longest token of the system is 52
// characters.
inline constexpr std::size_t maxTokenPayload = 336;
inline constexpr std::size_t maxBase58TextSize = 466;

// Plain base-58 of size bytes; work is scratch space for the digits and must hold at least
// size * 138 / 100 + 1 bytes (a smaller one gives an empty text). Leading zero bytes become
// leading alphabet[0] characters.
std::string bytesToBase58(std::uint8_t const* bytes, std::size_t size, std::uint8_t* work, std::size_t workSize,
                          char const* alphabet);

// Plain base-58 text back to bytes; empty for a character outside the alphabet or a text
// longer than maxBase58TextSize.
std::string base58ToBytes(std::string const& text, Base58Inverse const& inverse);

// The first 4 bytes of SHA-256(SHA-256(data)) into out.
void tokenChecksum(void* out, void const* data, std::size_t size);

// The token text; empty for a payload of more than maxTokenPayload bytes, which would not read
// back.
std::string tokenToTextWith(TokenTag tag, void const* data, std::size_t size, char const* alphabet);
std::string tokenToText(TokenTag tag, void const* data, std::size_t size);
std::string tokenToTextAlt(TokenTag tag, void const* data, std::size_t size);

// The payload of a token of the given tag, or an empty string for any defect.
std::string tokenPayload(std::string const& text, TokenTag tag, Base58Inverse const& inverse);
std::string tokenFromText(std::string const& text, TokenTag tag);
std::string tokenFromTextAlt(std::string const& text, TokenTag tag);

// RIPEMD-160 of SHA-256 of the 33 key bytes.
AccountIdentifier accountIdOf(PublicKey const& key);
NodeIdentifier nodeIdOf(PublicKey const& key);

std::string accountToText(AccountIdentifier const& account);
std::optional<AccountIdentifier> accountFromText(std::string const& text);
std::optional<AccountIdentifier> accountFromTextAlt(std::string const& text);
// False unless the element is a string holding an account text; out changes only on success.
bool accountFromJsonText(AccountIdentifier& out, Json::Element const& element);
// Exactly 40 hex digits of either case.
std::optional<AccountIdentifier> accountFromHex(std::string const& text);
std::optional<AccountIdentifier> accountFromHexOrText(std::string const& text);
// Forty characters are read as hex, leniently, and always answer true; anything else must
// be an account token.
bool issuerFromText(AccountIdentifier& out, std::string const& text);

// The issuer of the native currency.
AccountIdentifier const& zeroAccount();
// The identifier 1: the issuer of the unset currency-issuer pair.
AccountIdentifier const& placeholderAccount();

// Remembers the texts of recently printed accounts: up to twice its capacity, in two
// generations, each lookup a hash lookup.
class AccountTextCache {
public:
    explicit AccountTextCache(std::size_t capacity);

    std::string toText(AccountIdentifier const& account);

private:
    using Map = std::unordered_map<AccountIdentifier, std::string, gorm::ByteHash>;

    std::mutex mutex_;
    std::size_t capacity_;
    Map older_;
    Map newer_;
};

// Hex text back to bytes, white space between byte pairs skipped. An odd length gives none;
// otherwise the bytes read before the first pair that is not hex.
std::optional<Blob> hexToBlob(std::string const& text);

} // namespace ondine
