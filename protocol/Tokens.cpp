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
// The token work space of the largest payload, on the stack: the token and twice its size for
// the digits.
constexpr std::size_t tokenWorkSize = 3 * (1 + maxTokenPayload + checksumSize);

// The conversions work on 32-bit limbs: base-58 numbers in limbs of five digits (58^5 fits in
// 30 bits), base-256 numbers in limbs of four bytes. A limb times the other base plus a carry
// fits in 64 bits, so each step takes four bytes or five characters across all limbs at once
// instead of one.
constexpr std::uint32_t digitsPerLimb = 5;
constexpr std::uint32_t limbBase = 58u * 58u * 58u * 58u * 58u;
// Limbs of the longest number either conversion keeps on the stack: the decoder's longest text
// and the encoder's token work space.
constexpr std::size_t stackLimbs = 96;

// Limbs on the stack for the usual sizes, on the heap beyond; wiped when released, since
// they hold the number of a token that may be a secret key.
class Limbs {
public:
    explicit Limbs(std::size_t count) : data_(count <= stackLimbs ? stack_ : nullptr)
    {
        if (data_ == nullptr) {
            heap_.reset(new std::uint32_t[count]);
            data_ = heap_.get();
        }
    }
    Limbs(Limbs const&) = delete;
    Limbs& operator=(Limbs const&) = delete;
    ~Limbs() { gorm::wipeBytes(data_, used * sizeof(std::uint32_t)); }

    std::uint32_t& operator[](std::size_t i) noexcept { return data_[i]; }

    // Limbs in use, least significant first.
    std::size_t used = 0;

private:
    std::uint32_t stack_[stackLimbs];
    std::unique_ptr<std::uint32_t[]> heap_;
    std::uint32_t* data_;
};

} // namespace

std::string bytesToBase58(std::uint8_t const* bytes, std::size_t size, std::uint8_t* work, std::size_t workSize,
                          char const* alphabet)
{
    std::size_t zeros = 0;
    while (zeros < size && bytes[zeros] == 0)
        ++zeros;
    // Each byte adds less than 1.38 base-58 digits.
    std::size_t const maxDigits = (size - zeros) * 138 / 100 + 1;
    if (workSize < maxDigits)
        return {};

    // The number in base 58^5, four input bytes at a time; the first step takes the bytes
    // that do not fill a group of four.
    Limbs limbs(maxDigits / digitsPerLimb + 1);
    std::size_t at = zeros;
    std::size_t step = (size - zeros) % 4 == 0 ? 4 : (size - zeros) % 4;
    for (; at < size; at += step, step = 4) {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < step; ++i)
            carry = (carry << 8) | bytes[at + i];
        unsigned const shift = 8 * static_cast<unsigned>(step);
        for (std::size_t i = 0; i < limbs.used; ++i) {
            std::uint64_t const x = (std::uint64_t{limbs[i]} << shift) + carry;
            limbs[i] = static_cast<std::uint32_t>(x % limbBase);
            carry = x / limbBase;
        }
        while (carry != 0) {
            limbs[limbs.used++] = static_cast<std::uint32_t>(carry % limbBase);
            carry /= limbBase;
        }
    }

    // Digits from the least significant end of the work area back; the top limb without its
    // leading zero digits.
    std::size_t first = workSize;
    for (std::size_t i = 0; i < limbs.used; ++i) {
        std::uint32_t limb = limbs[i];
        bool const top = i + 1 == limbs.used;
        for (std::uint32_t d = 0; d < digitsPerLimb && (!top || limb != 0); ++d) {
            work[--first] = static_cast<std::uint8_t>(limb % 58);
            limb /= 58;
        }
    }

    std::string text(zeros + workSize - first, alphabet[0]);
    for (std::size_t d = first; d < workSize; ++d)
        text[zeros + d - first] = alphabet[work[d]];
    return text;
}

namespace {

// The bytes of a base-58 text into out, which has room for maxBase58TextSize bytes: their
// count, or none for a character outside the alphabet or a text that is too long.
std::optional<std::size_t> decodeBase58(std::string const& text, Base58Inverse const& inverse, std::uint8_t* out)
{
    if (text.size() > maxBase58TextSize)
        return std::nullopt;
    // Every character looked up first, with one test for all: the lookups do not wait on the
    // arithmetic below.
    std::uint8_t digits[maxBase58TextSize];
    std::int32_t outside = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::int32_t const value = inverse[static_cast<unsigned char>(text[i])];
        outside |= value;
        digits[i] = static_cast<std::uint8_t>(value);
    }
    if (outside < 0)
        return std::nullopt;
    std::size_t zeros = 0;
    while (zeros < text.size() && digits[zeros] == 0)
        ++zeros;

    // The number in base 2^32, five digits at a time; the first step takes the digits that do
    // not fill a group of five. Each digit adds less than 0.733 bytes.
    std::size_t const remaining = text.size() - zeros;
    Limbs limbs((remaining * 733 / 1000 + 1) / 4 + 1);
    std::size_t step = remaining % digitsPerLimb == 0 ? digitsPerLimb : remaining % digitsPerLimb;
    for (std::size_t at = zeros; at < text.size(); at += step, step = digitsPerLimb) {
        std::uint64_t carry = 0;
        std::uint64_t multiplier = 1;
        for (std::size_t i = 0; i < step; ++i) {
            carry = carry * 58 + digits[at + i];
            multiplier *= 58;
        }
        for (std::size_t i = 0; i < limbs.used; ++i) {
            std::uint64_t const x = limbs[i] * multiplier + carry;
            limbs[i] = static_cast<std::uint32_t>(x);
            carry = x >> 32;
        }
        for (; carry != 0; carry >>= 32)
            limbs[limbs.used++] = static_cast<std::uint32_t>(carry);
    }
    gorm::wipeBytes(digits, text.size());

    // Big-endian, the top limb without its leading zero bytes.
    std::memset(out, 0, zeros);
    std::size_t size = zeros;
    if (limbs.used > 0) {
        std::uint32_t const top = limbs[limbs.used - 1];
        for (int shift = 24; shift >= 0; shift -= 8) {
            if ((top >> shift) != 0 || size > zeros)
                out[size++] = static_cast<std::uint8_t>(top >> shift);
        }
        for (std::size_t i = limbs.used - 1; i-- > 0; size += 4) {
            std::uint32_t const limb = limbs[i];
            out[size] = static_cast<std::uint8_t>(limb >> 24);
            out[size + 1] = static_cast<std::uint8_t>(limb >> 16);
            out[size + 2] = static_cast<std::uint8_t>(limb >> 8);
            out[size + 3] = static_cast<std::uint8_t>(limb);
        }
    }
    return size;
}

} // namespace

std::string base58ToBytes(std::string const& text, Base58Inverse const& inverse)
{
    std::uint8_t bytes[maxBase58TextSize];
    std::optional<std::size_t> const size = decodeBase58(text, inverse, bytes);
    if (!size)
        return {};
    std::string decoded(reinterpret_cast<char const*>(bytes), *size);
    gorm::wipeBytes(bytes, *size);
    return decoded;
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
    if (size > maxTokenPayload)
        return {};
    std::size_t const expanded = 1 + size + checksumSize;
    std::size_t const bufferSize = 3 * expanded;
    std::uint8_t buffer[tokenWorkSize];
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

namespace {

// A token read into a buffer on the stack and wiped when it goes: the text may be a secret key's.
class DecodedToken {
public:
    DecodedToken(std::string const& text, TokenTag tag, Base58Inverse const& inverse)
    {
        std::optional<std::size_t> const size = decodeBase58(text, inverse, bytes_);
        if (!size)
            return;
        size_ = *size;
        if (size_ < 1 + checksumSize + 1 || bytes_[0] != static_cast<std::uint8_t>(tag))
            return;
        std::size_t const checked = size_ - checksumSize;
        std::uint8_t checksum[checksumSize];
        tokenChecksum(checksum, bytes_, checked);
        valid_ = std::memcmp(checksum, bytes_ + checked, checksumSize) == 0;
    }
    DecodedToken(DecodedToken const&) = delete;
    DecodedToken& operator=(DecodedToken const&) = delete;
    ~DecodedToken() { gorm::wipeBytes(bytes_, size_); }

    // Empty for any defect.
    Slice payload() const noexcept { return valid_ ? Slice(bytes_ + 1, size_ - 1 - checksumSize) : Slice(); }

private:
    std::uint8_t bytes_[maxBase58TextSize];
    std::size_t size_ = 0;
    bool valid_ = false;
};

} // namespace

std::string tokenPayload(std::string const& text, TokenTag tag, Base58Inverse const& inverse)
{
    DecodedToken const token(text, tag, inverse);
    Slice const payload = token.payload();
    if (payload.empty())
        return {};
    return std::string(reinterpret_cast<char const*>(payload.data()), payload.size());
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

// Without the payload's own string: accounts are read in bulk.
std::optional<AccountIdentifier> accountOfText(std::string const& text, Base58Inverse const& inverse)
{
    DecodedToken const token(text, TokenTag::Account, inverse);
    Slice const payload = token.payload();
    if (payload.size() != accountBytes)
        return std::nullopt;
    return AccountIdentifier(payload.data());
}

} // namespace

std::optional<AccountIdentifier> accountFromText(std::string const& text)
{
    return accountOfText(text, base58Inverse[0]);
}

std::optional<AccountIdentifier> accountFromTextAlt(std::string const& text)
{
    return accountOfText(text, base58Inverse[1]);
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
