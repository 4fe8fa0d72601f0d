/*
 * Reads a transaction hash text into one of three forms. Exactly 64 upper-case hex digits become
 * 32 bytes. Any other text of up to longestText characters is kept as it is. A longer text becomes
 * its shortened start plus the first 16 bytes of a SHA-256 over its UTF-16 code units. text() and
 * key() each branch on the form held.
 */
#include "wallet/core/TransactionHash.h"

#include "wallet/core/LogExcerpt.h"

#include "foundation/Digests.h"
#include "foundation/Hex.h"

#include <algorithm>
#include <cstddef>

namespace {

int digitValue(QChar digit)
{
    ushort const code = digit.unicode();
    if (code >= '0' && code <= '9')
        return code - '0';
    if (code >= 'A' && code <= 'F')
        return code - 'A' + 10;
    // Any other character, a lower-case digit included, gives -1, which makes readUpperHex fail.
    return -1;
}

// Lower-case digits do not count: read as bytes, they would write back upper-case, another
// text, and so another hash.
bool readUpperHex(QString const& text, std::uint8_t* bytes, std::size_t size)
{
    // The length is checked before any indexing: a 63-character text fails here for 32 bytes.
    if (static_cast<std::size_t>(text.size()) != 2 * size)
        return false;
    for (std::size_t index = 0; index < size; ++index) {
        int const high = digitValue(text[static_cast<int>(2 * index)]);
        int const low = digitValue(text[static_cast<int>(2 * index + 1)]);
        if (high < 0 || low < 0)
            return false;
        // The high nibble comes first: "A5" gives 0xA5.
        bytes[index] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

} // namespace

TransactionHash::TransactionHash(QString const& text)
{
    Bytes bytes;
    if (readUpperHex(text, bytes.data(), bytes.size())) {
        form_ = bytes;
    } else if (text.size() <= longestText) {
        form_ = text;
    } else {
        gorm::Sha256Digester digester;
        digester.update(text.constData(), sizeof(QChar) * static_cast<std::size_t>(text.size()));
        auto const whole = digester.finish();
        LongText kept{shortenedText(text, longestText), {}};
        // Only the first 16 of the digest's bytes are copied, which is the size of the digest
        // field.
        std::copy_n(whole.begin(), kept.digest.size(), kept.digest.begin());
        form_ = std::move(kept);
    }
}

QString TransactionHash::text() const
{
    if (auto const* text = std::get_if<QString>(&form_))
        return *text;
    if (auto const* kept = std::get_if<LongText>(&form_))
        return kept->shown;
    Bytes const& bytes = std::get<Bytes>(form_);
    return QString::fromStdString(ondine::toHex(bytes.begin(), bytes.end()));
}

uint TransactionHash::key(SipHashKey const& key) const
{
    if (auto const* text = std::get_if<QString>(&form_))
        return static_cast<uint>(sipHash24(key, text->constData(), sizeof(QChar) * static_cast<std::size_t>(text->size())));
    if (auto const* kept = std::get_if<LongText>(&form_))
        return static_cast<uint>(sipHash24(key, kept->digest.data(), kept->digest.size()));
    Bytes const& bytes = std::get<Bytes>(form_);
    return static_cast<uint>(sipHash24(key, bytes.data(), bytes.size()));
}
