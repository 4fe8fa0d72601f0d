#include "protocol/Tokens.h"

#include "foundation/Hex.h"
#include "foundation/SecureErase.h"
#include "json/Element.h"
#include "protocol/PublicKey.h"

#include <cctype>
#include <cstring>
#include <memory>

namespace ondine {

namespace {

constexpr std::size_t checksumSize = 4;
constexpr std::size_t accountBytes = AccountIdentifier::size();
// Up to this many bytes of token work space live on the stack: payloads of up to 336 bytes.
constexpr std::size_t stackWorkSize = 1024;

} // namespace

std::string bytesToBase58(std::uint8_t const* bytes, std::size_t size, std::uint8_t* work, std::size_t workSize,
                          char const* alphabet)
{
    std::size_t zeros = 0;
    while (zeros < size && bytes[zeros] == 0)
        ++zeros;
    // Each byte adds less than 1.38 base-58 digits.
    if (workSize < (size - zeros) * 138 / 100 + 1)
        return {};

    std::memset(work, 0, workSize);
    // Digits at indices [workSize - used, workSize) are in use; the rest are still zero.
    std::size_t used = 0;
    for (std::size_t i = zeros; i < size; ++i) {
        std::uint32_t carry = bytes[i];
        std::size_t touched = 0;
        for (std::size_t d = workSize; d-- > 0 && (carry != 0 || touched < used); ++touched) {
            carry += 256u * work[d];
            work[d] = static_cast<std::uint8_t>(carry % 58);
            carry /= 58;
        }
        used = touched;
    }

    std::size_t first = workSize - used;
    while (first < workSize && work[first] == 0)
        ++first;
    std::string text;
    text.reserve(zeros + workSize - first);
    text.assign(zeros, alphabet[0]);
    for (std::size_t d = first; d < workSize; ++d)
        text += alphabet[work[d]];
    return text;
}

std::string base58ToBytes(std::string const& text, Base58Inverse const& inverse)
{
    if (text.size() > maxBase58TextSize)
        return {};
    std::size_t zeros = 0;
    while (zeros < text.size() && inverse[static_cast<unsigned char>(text[zeros])] == 0)
        ++zeros;

    // Each base-58 digit adds less than 0.733 bytes of base-256 number.
    std::size_t const remaining = text.size() - zeros;
    std::uint8_t number[maxBase58TextSize * 733 / 1000 + 1];
    std::size_t const numberSize = remaining * 733 / 1000 + 1;
    std::memset(number, 0, numberSize);
    std::size_t used = 0;
    bool ok = true;
    for (std::size_t i = zeros; i < text.size(); ++i) {
        std::int32_t const value = inverse[static_cast<unsigned char>(text[i])];
        if (value < 0) {
            ok = false;
            break;
        }
        std::uint32_t carry = static_cast<std::uint32_t>(value);
        std::size_t touched = 0;
        for (std::size_t b = numberSize; b-- > 0 && (carry != 0 || touched < used); ++touched) {
            carry += 58u * number[b];
            number[b] = static_cast<std::uint8_t>(carry % 256);
            carry /= 256;
        }
        used = touched;
    }

    std::string bytes;
    if (ok) {
        std::size_t first = numberSize - used;
        while (first < numberSize && number[first] == 0)
            ++first;
        bytes.reserve(zeros + numberSize - first);
        bytes.assign(zeros, '\0');
        bytes.append(reinterpret_cast<char const*>(number + first), numberSize - first);
    }
    gorm::wipeBytes(number, numberSize);
    return bytes;
}

void tokenChecksum(void* out, void const* data, std::size_t size)
{
    gorm::Sha256Digester first;
    first.update(data, size);
    auto inner = first.finish();
    gorm::Sha256Digester second;
    second.update(inner.data(), inner.size());
    auto outer = second.finish();
    std::memcpy(out, outer.data(), checksumSize);
    gorm::wipeBytes(&first, sizeof first);
    gorm::wipeBytes(&second, sizeof second);
    gorm::wipeBytes(inner.data(), inner.size());
    gorm::wipeBytes(outer.data(), outer.size());
}

std::string tokenToTextWith(TokenTag tag, void const* data, std::size_t size, char const* alphabet)
{
    std::size_t const expanded = 1 + size + checksumSize;
    std::size_t const bufferSize = 3 * expanded;
    std::uint8_t stackBuffer[stackWorkSize];
    std::unique_ptr<std::uint8_t[]> heapBuffer;
    std::uint8_t* buffer = stackBuffer;
    if (bufferSize > stackWorkSize) {
        heapBuffer.reset(new std::uint8_t[bufferSize]);
        buffer = heapBuffer.get();
    }

    buffer[0] = static_cast<std::uint8_t>(tag);
    if (size != 0)
        std::memcpy(buffer + 1, data, size);
    tokenChecksum(buffer + 1 + size, buffer, 1 + size);
    std::string text = bytesToBase58(buffer, expanded, buffer + expanded, bufferSize - expanded, alphabet);
    gorm::wipeBytes(buffer, bufferSize);
    return text;
}

std::string tokenToText(TokenTag tag, void const* data, std::size_t size)
{
    return tokenToTextWith(tag, data, size, base58Alphabet[0]);
}

std::string tokenToTextAlt(TokenTag tag, void const* data, std::size_t size)
{
    return tokenToTextWith(tag, data, size, base58Alphabet[1]);
}

std::string tokenPayload(std::string const& text, TokenTag tag, Base58Inverse const& inverse)
{
    std::string decoded = base58ToBytes(text, inverse);
    std::string payload;
    if (decoded.size() >= 1 + checksumSize + 1 && static_cast<std::uint8_t>(decoded[0]) == static_cast<std::uint8_t>(tag)) {
        std::size_t const checked = decoded.size() - checksumSize;
        std::uint8_t checksum[checksumSize];
        tokenChecksum(checksum, decoded.data(), checked);
        if (std::memcmp(checksum, decoded.data() + checked, checksumSize) == 0)
            payload.assign(decoded, 1, checked - 1);
    }
    gorm::wipeString(decoded);
    return payload;
}

std::string tokenFromText(std::string const& text, TokenTag tag)
{
    return tokenPayload(text, tag, base58Inverse[0]);
}

std::string tokenFromTextAlt(std::string const& text, TokenTag tag)
{
    return tokenPayload(text, tag, base58Inverse[1]);
}

AccountIdentifier accountIdOf(PublicKey const& key)
{
    gorm::Hash160Digester digester;
    digester.update(key.data(), key.size());
    return AccountIdentifier(digester.finish().data());
}

NodeIdentifier nodeIdOf(PublicKey const& key)
{
    return NodeIdentifier(accountIdOf(key).data());
}

std::string accountToText(AccountIdentifier const& account)
{
    return tokenToText(TokenTag::Account, account.data(), account.size());
}

namespace {

std::optional<AccountIdentifier> accountOfPayload(std::string const& payload)
{
    if (payload.size() != accountBytes)
        return std::nullopt;
    return AccountIdentifier(payload.data());
}

} // namespace

std::optional<AccountIdentifier> accountFromText(std::string const& text)
{
    return accountOfPayload(tokenFromText(text, TokenTag::Account));
}

std::optional<AccountIdentifier> accountFromTextAlt(std::string const& text)
{
    return accountOfPayload(tokenFromTextAlt(text, TokenTag::Account));
}

bool accountFromJsonText(AccountIdentifier& out, Json::Element const& element)
{
    if (!element.holdsString())
        return false;
    auto const account = accountFromText(element.toString());
    if (!account)
        return false;
    out = *account;
    return true;
}

std::optional<AccountIdentifier> accountFromHex(std::string const& text)
{
    if (text.size() != 2 * accountBytes)
        return std::nullopt;
    auto const [bytes, digits] = fromHex(text);
    if (!digits)
        return std::nullopt;
    return AccountIdentifier(bytes.data());
}

std::optional<AccountIdentifier> accountFromHexOrText(std::string const& text)
{
    if (auto account = accountFromHex(text))
        return account;
    return accountFromText(text);
}

bool issuerFromText(AccountIdentifier& out, std::string const& text)
{
    if (text.size() == 2 * accountBytes) {
        out.parseHex(text);
        return true;
    }
    auto const account = accountFromText(text);
    if (!account)
        return false;
    out = *account;
    return true;
}

AccountIdentifier const& zeroAccount()
{
    static AccountIdentifier const zero;
    return zero;
}

AccountIdentifier const& placeholderAccount()
{
    static AccountIdentifier const one = [] {
        AccountIdentifier account;
        account[accountBytes - 1] = 1;
        return account;
    }();
    return one;
}

AccountTextCache::AccountTextCache(std::size_t capacity) : capacity_(capacity)
{
    newer_.reserve(capacity_);
}

std::string AccountTextCache::toText(AccountIdentifier const& account)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto const found = newer_.find(account); found != newer_.end())
        return found->second;

    std::string text;
    if (auto found = older_.find(account); found != older_.end()) {
        text = std::move(found->second);
        older_.erase(found);
    } else {
        text = accountToText(account);
    }

    if (newer_.size() >= capacity_) {
        older_ = std::move(newer_);
        newer_ = Map();
        newer_.reserve(capacity_);
    }
    newer_.emplace(account, text);
    return text;
}

std::optional<Blob> hexToBlob(std::string const& text)
{
    if (text.size() % 2 == 1)
        return std::nullopt;
    Blob bytes;
    // Reserved once: the text may be a secret key, and growing would leave copies behind.
    bytes.reserve(text.size() / 2);
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i + 1 >= text.size())
            break;
        int const high = hexDigitValue(text[i]);
        int const low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes.push_back(static_cast<std::uint8_t>((high << 4) | low));
        i += 2;
    }
    return bytes;
}

} // namespace ondine
