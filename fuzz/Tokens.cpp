// Base58 tokens and account texts from any text: whatever decodes encodes back to the very same
// text, every payload that fits the encoder's stack encodes to a text that decodes back to it,
// and both conversions give what the per-byte conversion gives.

#include "support/FuzzCheck.h"

#include "foundation/FixedBits.h"
#include "protocol/PublicKey.h"
#include "protocol/SecretKey.h"
#include "protocol/Tokens.h"
#include "tests/support/PerByteBase58.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace ondine;

namespace {

// Every text is tried as each of these seven tags; the key checks below use subsets of them.
TokenTag const tags[] = {TokenTag::Account,          TokenTag::NodePublicKey,    TokenTag::NodeSecretKey,
                         TokenTag::SeedValue,        TokenTag::AccountSecretKey, TokenTag::AccountPublicKey,
                         TokenTag::Wif};

// Works on a copy; casting to unsigned char keeps std::toupper defined for bytes above 127, and
// lower- or mixed-case hex input then still matches a hex account's text.
std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Both inverse tables must decode any text alike. A text that is too long or holds a character
// outside the alphabet must decode to nothing; the empty text counts as decodable, so it must
// round-trip too.
void checkPlainBase58(std::string const& text)
{
    std::string const bytes = base58ToBytes(text, base58Inverse[0]);
    FUZZ_CHECK(bytes == base58ToBytes(text, base58Inverse[1]));
    bool const decodable = text.size() <= maxBase58TextSize &&
                           text.find_first_not_of(base58Alphabet[0]) == std::string::npos;
    if (!decodable) {
        FUZZ_CHECK(bytes.empty());
        return;
    }
    FUZZ_CHECK(bytes == kox::test::perByteBase58Decode(text, base58Inverse[0]));
    // The encoder writes into a caller's buffer, given 1.38 characters per byte plus one: 10
    // decoded bytes give 10 * 138 / 100 + 1 = 14 slots.
    std::vector<std::uint8_t> work(bytes.size() * 138 / 100 + 1);
    FUZZ_CHECK(bytesToBase58(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size(), work.data(),
                             work.size(), base58Alphabet[0]) == text);
}

void checkTokens(std::string const& text)
{
    for (TokenTag const tag : tags) {
        // A non-empty payload must encode back to the exact input, so no two texts may decode to
        // one payload under the same tag.
        std::string const payload = tokenFromText(text, tag);
        FUZZ_CHECK(payload == tokenFromTextAlt(text, tag));
        if (!payload.empty())
            FUZZ_CHECK(tokenToText(tag, payload.data(), payload.size()) == text);
    }
    for (TokenTag const tag : {TokenTag::AccountSecretKey, TokenTag::NodeSecretKey, TokenTag::Wif}) {
        auto const key = secretKeyFromText(tag, text);
        // A secret key read from a token must equal the first keySize bytes of that token's
        // payload.
        if (key)
            FUZZ_CHECK(tokenFromText(text, tag).compare(0, SecretKey::keySize, reinterpret_cast<char const*>(key->data()),
                                                        SecretKey::keySize) == 0);
    }
    for (TokenTag const tag : {TokenTag::AccountPublicKey, TokenTag::NodePublicKey}) {
        auto const key = publicKeyFromText(tag, text);
        if (key)
            FUZZ_CHECK(tokenToText(tag, key->data(), key->size()) == text);
    }
}

void checkAccounts(std::string const& text)
{
    // Static, so its entries outlive each input: a lookup may be served from an earlier run's
    // entry and must still give this text.
    static AccountTextCache cache(4);
    auto const account = accountFromText(text);
    FUZZ_CHECK(account == accountFromTextAlt(text));
    if (account) {
        FUZZ_CHECK(accountToText(*account) == text);
        FUZZ_CHECK(cache.toText(*account) == text);
    }
    auto const hex = accountFromHex(text);
    if (hex)
        FUZZ_CHECK(hex->toText() == upper(text));
    // When the text reads both as hex and as an account text, the hex reading wins.
    FUZZ_CHECK(accountFromHexOrText(text) == (hex ? hex : account));

    AccountIdentifier issuer;
    bool const issued = issuerFromText(issuer, text);
    // A text exactly twice the identifier's size must be taken as an issuer; at any other length
    // only a readable account text is taken, and as that account.
    if (text.size() == 2 * AccountIdentifier::size())
        FUZZ_CHECK(issued);
    else
        FUZZ_CHECK(issued == account.has_value() && (!account || issuer == *account));
}

// The first byte as a tag, the rest as its payload.
void checkEncoding(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return;
    auto const tag = static_cast<TokenTag>(data[0]);
    std::string const payload(reinterpret_cast<char const*>(data + 1), size - 1);
    std::string const text = tokenToText(tag, payload.data(), payload.size());
    FUZZ_CHECK(text == tokenToTextAlt(tag, payload.data(), payload.size()));
    // The per-byte conversion takes time with the square of the size: only up to the longest
    // token.
    if (payload.size() <= maxTokenPayload) {
        // The whole input is the tag byte then the payload; with its four checksum bytes appended,
        // the per-byte encoding must equal the token text.
        std::string token(reinterpret_cast<char const*>(data), size);
        char checksum[4];
        tokenChecksum(checksum, token.data(), token.size());
        FUZZ_CHECK(text == kox::test::perByteBase58Encode(token.append(checksum, sizeof checksum), base58Alphabet[0]));
    }
    // Every token the encoder writes reads back; past the bound they share, it writes none.
    if (payload.size() > maxTokenPayload) {
        FUZZ_CHECK(text.empty());
        return;
    }
    // Every token written must fit what the decoder accepts and read back, under the same tag, as
    // the very payload.
    FUZZ_CHECK(text.size() <= maxBase58TextSize);
    FUZZ_CHECK(tokenFromText(text, tag) == payload);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    checkPlainBase58(text);
    checkTokens(text);
    checkAccounts(text);
    checkEncoding(data, size);
    return 0;
}
