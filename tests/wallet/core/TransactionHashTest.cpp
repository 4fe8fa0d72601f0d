#include "tests/support/CollidingHashes.h"
#include "tests/support/CryptoReference.h"
#include "wallet/core/SipHash.h"
#include "wallet/core/TransactionHash.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

ondine::Blob littleEndianBytes(std::uint64_t value)
{
    ondine::Blob bytes;
    for (int index = 0; index < 8; ++index)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
    return bytes;
}

std::uint64_t littleEndianWord(ondine::Blob const& bytes, std::size_t offset)
{
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < 8; ++index)
        value |= static_cast<std::uint64_t>(bytes[offset + index]) << (8 * index);
    return value;
}

} // namespace

TEST(SipHash, IsSipHash24AsItsAuthorsAndOpenSslWriteIt)
{
    ondine::Blob key;
    ondine::Blob message;
    for (std::uint8_t byte = 0; byte < 16; ++byte)
        key.push_back(byte);
    SipHashKey const counting{littleEndianWord(key, 0), littleEndianWord(key, 8)};
    // The example of the paper that defines it: the counting key, and a message of 15 counting bytes.
    for (std::uint8_t byte = 0; byte < 15; ++byte)
        message.push_back(byte);
    EXPECT_EQ(sipHash24(counting, message.data(), message.size()), 0xa129ca6149be45e5ULL);

    // Every length of the last block, and of a few whole ones, under keys of all kinds of bits.
    std::vector<ondine::Blob> keys{key, ondine::Blob(16, 0), ondine::Blob(16, 0xff)};
    for (std::uint8_t& byte : keys[0])
        byte = static_cast<std::uint8_t>(byte * 37 + 11);
    message.clear();
    for (std::size_t size = 0; size <= 64; ++size) {
        for (ondine::Blob const& bytes : keys) {
            SipHashKey const sipKey{littleEndianWord(bytes, 0), littleEndianWord(bytes, 8)};
            EXPECT_EQ(littleEndianBytes(sipHash24(sipKey, message.data(), message.size())),
                      kox::test::referenceSipHash24(bytes, message))
                << size << " bytes";
        }
        message.push_back(static_cast<std::uint8_t>(size * 101 + 7));
    }
}

// The form a hash is kept in must not change which texts are the same hash: not their case,
// length or characters. A text longer than any hash gives back its start.
TEST(TransactionHash, TwoAreEqualWhenTheirTextsAreAndGiveTheirTextBack)
{
    QString const upper = QStringLiteral("0123456789ABCDEF").repeated(4);
    QString const padded = upper + QString(100000, QLatin1Char('x'));
    QString const texts[] = {
        upper,
        upper.toLower(),
        QStringLiteral("0123456789ABCDEf") + upper.mid(16),
        upper.left(63),
        upper + "0",
        QString(64, QLatin1Char('0')),
        QStringLiteral("G") + upper.mid(1),
        QStringLiteral("30").repeated(32),
        // Its characters are the bytes that the hex above writes.
        QString(16, QChar(0x3030)),
        QString::fromStdString(kox::test::qtCollidingHash(0)),
        QString::fromStdString(kox::test::qtCollidingHash(1)),
        QStringLiteral("caf\u00e9"),
        QString(1, QChar(0xd800)),
        QString(QLatin1String("")),
        QString(),
        // Longer than a hash: alike in their first characters, or in what they show.
        padded,
        padded.left(padded.size() - 1) + "y",
        upper + "...",
        upper + QString(65, QLatin1Char('.')),
        QStringLiteral("\U0001F600").repeated(40),
    };
    SipHashKey const key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
    for (QString const& text : texts) {
        TransactionHash const hash(text);
        QString const shown = text.size() <= TransactionHash::longestText ? text : text.left(TransactionHash::longestText) + "...";
        EXPECT_EQ(hash.text(), shown) << text.left(100).toStdString();
        for (QString const& other : texts) {
            EXPECT_EQ(hash == TransactionHash(other), text == other)
                << text.left(100).toStdString() << " and " << other.left(100).toStdString();
            if (text == other) {
                EXPECT_EQ(hash.key(key), TransactionHash(other).key(key)) << text.left(100).toStdString();
            }
        }
    }
    // A cut never splits a character in two.
    QString const faces = QStringLiteral("a") + QStringLiteral("\U0001F600").repeated(40);
    EXPECT_EQ(TransactionHash(faces).text(), faces.left(63) + "...");
}
