/*
 * Tests base-58 conversion and the tagged, checksummed tokens built on it, along with account
 * identifiers, their text and hex forms, and a shared cache of account texts. Results are checked
 * three ways: against published encodings, against a per-byte reference conversion from the test
 * support code, and by round trips through the encoders and decoders, including the Alt functions.
 * Local helpers build token texts by hand (tag byte, payload, four checksum bytes, then plain
 * base-58), so tests can forge bad checksums and compare their texts with the library's. Refusals
 * appear as empty strings or empty optionals.
 */
#include "protocol/Tokens.h"

#include "foundation/Hex.h"
#include "json/Element.h"
#include "protocol/PublicKey.h"
#include "tests/support/PerByteBase58.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace ondine;

namespace {

// Expected texts of zeroAccount() and placeholderAccount(); the AccountText and AccountIds tests
// rely on them.
char const* const zeroAccountText = "1111111111111111111114oLvT2";
char const* const placeholderAccountText = "11111111111111111111BZbvjr";

std::string bytesOfHex(std::string const& hex)
{
    // A bad hex string marks the test failed; the bytes come back in a std::string so they compare
    // directly with decoder output.
    auto const [bytes, ok] = fromHex(hex);
    EXPECT_TRUE(ok) << hex;
    return std::string(bytes.begin(), bytes.end());
}

std::string plainBase58(std::string const& bytes)
{
    // Base-58 of the bytes with no tag or checksum. The work area is 2n+2 bytes, which is more
    // than the 13 that the work-area test shows ten bytes need.
    std::vector<std::uint8_t> work(2 * bytes.size() + 2);
    return bytesToBase58(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size(), work.data(), work.size(),
                         base58Alphabet[0]);
}

// A token text whose checksum is whatever the caller gives.
std::string tokenWithChecksum(TokenTag tag, std::string const& payload, std::string const& checksum)
{
    // Encodes tag byte, payload and checksum as one number, so a wrong checksum still yields a
    // well-formed text that only the checksum test can refuse.
    return plainBase58(std::string(1, static_cast<char>(tag)) + payload + checksum);
}

std::string checksumOf(TokenTag tag, std::string const& payload)
{
    // The checksum is taken over tag and payload together, in the same layout that
    // tokenWithChecksum encodes.
    std::string const body = std::string(1, static_cast<char>(tag)) + payload;
    char checksum[4];
    tokenChecksum(checksum, body.data(), body.size());
    return std::string(checksum, 4);
}

std::string textOf(TokenTag tag, std::string const& payload)
{
    // The library's own token text, which the hand-built texts are compared against.
    return tokenToText(tag, payload.data(), payload.size());
}

} // namespace

TEST(Base58, publishedEncodings)
{
    struct Case {
        std::string bytes;
        char const* text;
    };
    // Each leading zero byte becomes one '1', the digit for zero, so 00 gives "1" and 000000 gives
    // "111". A single byte is one digit below 58 or two digits above: 0x39 is 57, the last digit
    // 'z'; 0x3A is 58 = 1·58 + 0, written "21"; 0xFF is 255 = 4·58 + 23.
    Case const cases[] = {
        {"", ""},
        {"Hello World!", "2NEpo7TZRRrLZSi2U"},
        {"The quick brown fox jumps over the lazy dog.", "USm3fpXnKG5EUBx2ndxBDMPVciP5hGey2Jh4NDv6gmeo1LkMeiKrLJUUBk6Z"},
        {bytesOfHex("0000287FB4CD"), "11233QC4"},
        {bytesOfHex("00"), "1"},
        {bytesOfHex("000000"), "111"},
        {bytesOfHex("39"), "z"},
        {bytesOfHex("3A"), "21"},
        {bytesOfHex("FF"), "5Q"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(plainBase58(c.bytes), c.text) << toHex(Slice(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(base58ToBytes(c.text, base58Inverse[0]), c.bytes) << c.text;
    }
}

TEST(Base58, decodingRefusesForeignCharactersAndOverlongTexts)
{
    // Any character outside the alphabet, whether a lookalike, whitespace, a high byte or an
    // embedded NUL, spoils the whole text and gives an empty result rather than a partial one.
    std::vector<std::string> const foreign = {"0", "O", "I", "l", " ", "2NEpo7TZ RRrLZSi2U", "2NEpo7TZRRrLZSi2U\n",
                                              "\x80", "2NEpo7TZRRrLZSi2U\xff", std::string("2NEpo\0", 6)};
    for (std::string const& text : foreign)
        EXPECT_EQ(base58ToBytes(text, base58Inverse[0]), "") << text;

    // maxBase58TextSize is the decoder's length limit: that many '1's decode to as many zero
    // bytes, and one more character is refused.
    std::string const longest(maxBase58TextSize, '1');
    EXPECT_EQ(base58ToBytes(longest, base58Inverse[0]), std::string(maxBase58TextSize, '\0'));
    EXPECT_EQ(base58ToBytes(longest + "1", base58Inverse[0]), "");
    std::string const longNumber(maxBase58TextSize, 'z');
    // A text of the full length made of the largest digit still decodes, and encodes back to the
    // same text.
    EXPECT_FALSE(base58ToBytes(longNumber, base58Inverse[0]).empty());
    EXPECT_EQ(plainBase58(base58ToBytes(longNumber, base58Inverse[0])), longNumber);
    // A text of megabytes is refused by its length alone, before any work.
    std::string const megabytes(8 << 20, 'z');
    EXPECT_EQ(base58ToBytes(megabytes, base58Inverse[0]), "");
    // tokenFromText refuses the same oversized text.
    EXPECT_EQ(tokenFromText(megabytes, TokenTag::Account), "");
}

// The conversions work on several bytes or characters at a time; the per-byte conversion says
// what the text of every input is. Every length up to past the longest token, and a few long
// ones, in the shapes that stress carries and the leading-zero rule.
TEST(Base58, sameTextsAndBytesAsThePerByteConversion)
{
    // The seed is fixed, so any failure repeats with the same bytes.
    std::mt19937 random(58);
    auto const randomBytes = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        return bytes;
    };
    struct Shape {
        char const* name;
        std::function<std::string(std::size_t)> make;
    };
    Shape const shapes[] = {
        {"random", randomBytes},
        {"all zero", [](std::size_t size) { return std::string(size, '\0'); }},
        {"all 0xFF", [](std::size_t size) { return std::string(size, '\xFF'); }},
        {"zeros, then random",
         [&](std::size_t size) {
             std::string bytes = randomBytes(size);
             // One to six leading zero bytes, capped by the size.
             std::fill_n(bytes.begin(), std::min<std::size_t>(size, 1 + random() % 6), '\0');
             return bytes;
         }},
        {"zero, then 0xFF",
         [](std::size_t size) { return size == 0 ? std::string() : std::string(1, '\0') + std::string(size - 1, '\xFF'); }},
        {"one low byte last",
         [](std::size_t size) { return size == 0 ? std::string() : std::string(size - 1, '\0') + "\x01"; }},
        {"0x80 then zeros",
         [](std::size_t size) { return size == 0 ? std::string() : "\x80" + std::string(size - 1, '\0'); }},
    };
    std::vector<std::size_t> sizes;
    // Every length from 0 to 80 is tried one by one, and the list adds a spread of larger inputs
    // up to 600 bytes.
    for (std::size_t size = 0; size <= 80; ++size)
        sizes.push_back(size);
    for (std::size_t size : {127u, 128u, 129u, 187u, 255u, 341u, 342u, 600u})
        sizes.push_back(size);

    for (auto const& shape : shapes) {
        for (std::size_t size : sizes) {
            for (int draw = 0; draw < 3; ++draw) {
                std::string const bytes = shape.make(size);
                std::string const expected = kox::test::perByteBase58Encode(bytes, base58Alphabet[0]);
                std::string const text = plainBase58(bytes);
                ASSERT_EQ(text, expected) << shape.name << ", " << size << " bytes: " << toHex(Slice(bytes.data(), size));
                // Decoding is checked only within the decoder's length limit, since longer texts
                // are encode-only. Both inverse tables must give back the same bytes.
                if (text.size() <= maxBase58TextSize) {
                    ASSERT_EQ(base58ToBytes(text, base58Inverse[0]), bytes) << shape.name << ", " << text;
                    ASSERT_EQ(base58ToBytes(text, base58Inverse[1]), bytes) << shape.name << ", " << text;
                }
            }
        }
    }

    // Texts that no encoder wrote: any run of "1"s, any digits, every length the decoder takes.
    for (std::size_t length = 0; length <= maxBase58TextSize; ++length) {
        std::string text(length, '1');
        // Between none and all of the characters stay '1' and the rest are drawn from the whole
        // alphabet, so the texts vary in their leading zeros and in what follows them.
        std::size_t const ones = random() % (length + 1);
        for (std::size_t i = ones; i < length; ++i)
            text[i] = base58Alphabet[0][random() % 58];
        // The decoder must match the per-byte reference; .value() also requires the reference to
        // accept the text.
        EXPECT_EQ(base58ToBytes(text, base58Inverse[0]), kox::test::perByteBase58Decode(text, base58Inverse[0]).value())
            << text;
        // One character outside the alphabet anywhere spoils the whole text.
        if (length > 0) {
            std::string spoiled = text;
            // One of eight characters outside the alphabet replaces the character at a random
            // position.
            spoiled[random() % length] = "0OIl+/ \x80"[random() % 8];
            EXPECT_FALSE(kox::test::perByteBase58Decode(spoiled, base58Inverse[0]));
            EXPECT_EQ(base58ToBytes(spoiled, base58Inverse[0]), "") << spoiled;
        }
    }
}

// Every tag with random payloads of its own length and of the lengths around it: the text is
// the per-byte text of tag, payload and checksum, and it reads back to the payload.
TEST(Tokens, sameTextsAsThePerByteConversionForEveryTag)
{
    std::mt19937 random(33);
    // Random payloads for each tag at sizes around 16, 20, 32 and 33 bytes. Draws 1, 5, 9, 13 and
    // 17 get one to three leading zero bytes, and draws 2, 6, 10, 14 and 18 are all 0xFF.
    for (TokenTag tag : {TokenTag::Account, TokenTag::NodePublicKey, TokenTag::NodeSecretKey, TokenTag::SeedValue,
                         TokenTag::AccountSecretKey, TokenTag::AccountPublicKey, TokenTag::Wif}) {
        for (std::size_t size : {1u, 15u, 16u, 17u, 19u, 20u, 21u, 31u, 32u, 33u, 34u}) {
            for (int draw = 0; draw < 20; ++draw) {
                std::string payload(size, '\0');
                for (char& byte : payload)
                    byte = static_cast<char>(random());
                if (draw % 4 == 1)
                    std::fill_n(payload.begin(), 1 + draw % 3, '\0');
                if (draw % 4 == 2)
                    payload.assign(size, '\xFF');
                std::string const body = std::string(1, static_cast<char>(tag)) + payload + checksumOf(tag, payload);
                std::string const text = textOf(tag, payload);
                // The library text must equal the per-byte base-58 of tag, payload and checksum,
                // and must decode to the payload under the same tag.
                ASSERT_EQ(text, kox::test::perByteBase58Encode(body, base58Alphabet[0]))
                    << static_cast<int>(tag) << ", " << size << " bytes";
                ASSERT_EQ(tokenFromText(text, tag), payload) << text;
            }
        }
    }
}

TEST(Base58, inverseTablesMapTheAlphabetOnly)
{
    // Each inverse table maps the 58 alphabet characters to 0 through 57, and every other byte
    // value, lookalikes and bytes above 0x7F included, to -1.
    for (auto const& inverse : base58Inverse) {
        int mapped = 0;
        for (int c = 0; c < 256; ++c)
            if (inverse[c] >= 0)
                ++mapped;
        EXPECT_EQ(mapped, 58);
        EXPECT_EQ(inverse['1'], 0);
        EXPECT_EQ(inverse['z'], 57);
        EXPECT_EQ(inverse['0'], -1);
        EXPECT_EQ(inverse['l'], -1);
        EXPECT_EQ(inverse[0xC3], -1);
    }
}

TEST(Base58, tooSmallWorkAreaGivesNothing)
{
    // These ten bytes need a work area of at least 13 bytes; with 12 the encoder returns an empty
    // text.
    std::uint8_t const bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::uint8_t work[20];
    EXPECT_EQ(bytesToBase58(bytes, sizeof bytes, work, 12, base58Alphabet[0]), "");
    EXPECT_FALSE(bytesToBase58(bytes, sizeof bytes, work, 13, base58Alphabet[0]).empty());
}

TEST(AccountText, zeroAndPlaceholderAccounts)
{
    // The zero and placeholder accounts encode to the fixed texts and decode back, through the
    // main functions and the Alt ones alike.
    EXPECT_TRUE(zeroAccount().isZero());
    EXPECT_EQ(toHex(placeholderAccount()), "0000000000000000000000000000000000000001");
    EXPECT_EQ(accountToText(zeroAccount()), zeroAccountText);
    EXPECT_EQ(accountToText(placeholderAccount()), placeholderAccountText);
    EXPECT_EQ(accountFromText(zeroAccountText), zeroAccount());
    EXPECT_EQ(accountFromText(placeholderAccountText), placeholderAccount());
    EXPECT_EQ(accountFromTextAlt(zeroAccountText), zeroAccount());
    EXPECT_EQ(tokenToTextAlt(TokenTag::Account, placeholderAccount().data(), 20), placeholderAccountText);
}

TEST(AccountText, anyOneCharacterChangedIsRefused)
{
    // Each position of both fixed texts is replaced by each of six alphabet characters that differ
    // from it, and every such text is refused.
    for (std::string const valid : {zeroAccountText, placeholderAccountText}) {
        for (std::size_t i = 0; i < valid.size(); ++i) {
            for (char replacement : {'1', '2', 'B', 'z', 'o', 'L'}) {
                if (valid[i] == replacement)
                    continue;
                std::string changed = valid;
                changed[i] = replacement;
                EXPECT_FALSE(accountFromText(changed)) << changed;
            }
        }
    }
}

TEST(AccountText, roundTripsOfManyAccounts)
{
    for (int n = 0; n < 200; ++n) {
        AccountIdentifier account;
        // Bytes follow n*31 + i*(n+7), cut to a byte; for n = 1 that gives 31, 39, 47 and so on.
        // Accounts 0, 3, 6 and so on begin with a zero byte.
        for (std::size_t i = 0; i < account.size(); ++i)
            account[i] = static_cast<std::uint8_t>(n * 31 + i * (n + 7));
        // Leading zero bytes become leading "1"s after the tag's own.
        account[0] = n % 3 == 0 ? 0 : account[0];
        std::string const text = accountToText(account);
        EXPECT_EQ(accountFromText(text), account) << text;
        // accountFromHexOrText must accept the address text as well as hex.
        EXPECT_EQ(accountFromHexOrText(text), account) << text;
    }
}

TEST(Tokens, roundTripsOfEveryTag)
{
    struct Case {
        TokenTag tag;
        std::string payload;
    };
    // One payload of the usual size for each tag, plus short and zero-led ones. Every text must be
    // distinct, decode through both decoders, match the Alt encoder, and be refused under each
    // differing tag among the four listed.
    Case const cases[] = {
        {TokenTag::Account, std::string(20, '\x11')},
        {TokenTag::NodePublicKey, "\x02" + std::string(32, '\x7E')},
        {TokenTag::NodeSecretKey, std::string(32, '\xA5')},
        {TokenTag::SeedValue, std::string(16, '\x00')},
        {TokenTag::SeedValue, std::string(3, '\x00') + std::string(13, '\x42')},
        {TokenTag::AccountSecretKey, std::string(31, '\x00') + "\x01"},
        {TokenTag::AccountPublicKey, "\x03" + std::string(32, '\xFF')},
        {TokenTag::Wif, std::string(32, '\x5C') + "\x01"},
        {TokenTag::Wif, std::string(1, '\x01')},
    };
    std::set<std::string> texts;
    for (auto const& c : cases) {
        std::string const text = textOf(c.tag, c.payload);
        // insert fails on a repeated text, which would mean two rows share one text.
        EXPECT_TRUE(texts.insert(text).second) << text;
        EXPECT_EQ(tokenFromText(text, c.tag), c.payload) << text;
        EXPECT_EQ(tokenFromTextAlt(text, c.tag), c.payload) << text;
        EXPECT_EQ(tokenToTextAlt(c.tag, c.payload.data(), c.payload.size()), text);
        for (TokenTag other : {TokenTag::Account, TokenTag::SeedValue, TokenTag::AccountSecretKey, TokenTag::Wif})
            if (other != c.tag) {
                EXPECT_EQ(tokenFromText(text, other), "") << text;
            }
    }
}

TEST(Tokens, badChecksumsAreRefused)
{
    // Flipping the low bit of any one checksum byte yields a well-formed text that decoding
    // refuses.
    std::string const payload(16, '\x21');
    std::string const good = checksumOf(TokenTag::SeedValue, payload);
    // The hand-built text with the true checksum must first equal the library's, so the forged
    // texts below differ only in what they change.
    ASSERT_EQ(tokenWithChecksum(TokenTag::SeedValue, payload, good), textOf(TokenTag::SeedValue, payload));
    for (std::size_t i = 0; i < 4; ++i) {
        std::string bad = good;
        bad[i] = static_cast<char>(bad[i] ^ 0x01);
        EXPECT_EQ(tokenFromText(tokenWithChecksum(TokenTag::SeedValue, payload, bad), TokenTag::SeedValue), "");
    }
    // A payload byte changed under the old checksum.
    std::string changed = payload;
    changed[5] = '\x22';
    EXPECT_EQ(tokenFromText(tokenWithChecksum(TokenTag::SeedValue, changed, good), TokenTag::SeedValue), "");
}

TEST(Tokens, tooShortToBeATokenIsRefused)
{
    // A token with no payload still decodes to five bytes, the tag and four checksum bytes, yet
    // tokenFromText refuses it, as it does shorter texts.
    std::string const empty = tokenToText(TokenTag::Account, nullptr, 0);
    EXPECT_EQ(base58ToBytes(empty, base58Inverse[0]).size(), 5u);
    EXPECT_EQ(tokenFromText(empty, TokenTag::Account), "");
    EXPECT_EQ(tokenFromText("", TokenTag::Account), "");
    EXPECT_EQ(tokenFromText("1", TokenTag::Account), "");
    EXPECT_EQ(tokenFromText("11111", TokenTag::Account), "");
    EXPECT_FALSE(accountFromText(empty));
    EXPECT_FALSE(accountFromText(""));
}

TEST(Tokens, accountPayloadMustBeTwentyBytes)
{
    // tokenFromText returns Account payloads of any size; the twenty-byte rule is enforced by
    // accountFromText and its Alt form.
    for (std::size_t size : {1u, 19u, 21u, 32u}) {
        std::string const text = textOf(TokenTag::Account, std::string(size, '\x09'));
        EXPECT_EQ(tokenFromText(text, TokenTag::Account).size(), size);
        EXPECT_FALSE(accountFromText(text)) << size;
        EXPECT_FALSE(accountFromTextAlt(text)) << size;
    }
    // An address is no seed and no key.
    EXPECT_EQ(tokenFromText(placeholderAccountText, TokenTag::SeedValue), "");
}

// Encoder and decoder agree on one bound: every payload the encoder writes a text for reads back,
// at every size up to the bound, and a larger one writes no text at all. The largest numbers,
// behind the largest tag, write the longest texts, and a run of zero bytes the most "1"s.
TEST(Tokens, everyTokenTheEncoderWritesReadsBackAndLargerPayloadsWriteNone)
{
    // For sizes 1 to 1200 the main and Alt encoders must agree. Payloads over maxTokenPayload get
    // an empty text, and every smaller one fits the decoder's limit and reads back through both
    // decoders.
    std::mt19937 random(336);
    struct Shape {
        char const* name;
        TokenTag tag;
        std::function<std::string(std::size_t)> make;
    };
    Shape const shapes[] = {
        {"all 0xFF", TokenTag::Wif, [](std::size_t size) { return std::string(size, '\xFF'); }},
        {"all zero", TokenTag::Account, [](std::size_t size) { return std::string(size, '\0'); }},
        {"random", TokenTag::AccountSecretKey,
         [&](std::size_t size) {
             std::string bytes(size, '\0');
             for (char& byte : bytes)
                 byte = static_cast<char>(random());
             return bytes;
         }},
    };
    for (Shape const& shape : shapes) {
        for (std::size_t size = 1; size <= 1200; ++size) {
            std::string const payload = shape.make(size);
            std::string const text = tokenToText(shape.tag, payload.data(), payload.size());
            ASSERT_EQ(tokenToTextAlt(shape.tag, payload.data(), payload.size()), text) << shape.name << ", " << size << " bytes";
            // Past the bound the text must be empty; the check above has already required the Alt
            // encoder to give the same empty text.
            if (size > maxTokenPayload) {
                ASSERT_EQ(text, "") << shape.name << ", " << size << " bytes";
                continue;
            }
            ASSERT_LE(text.size(), maxBase58TextSize) << shape.name << ", " << size << " bytes";
            ASSERT_EQ(tokenFromText(text, shape.tag), payload) << shape.name << ", " << size << " bytes: " << text;
            ASSERT_EQ(tokenFromTextAlt(text, shape.tag), payload) << shape.name << ", " << size << " bytes: " << text;
        }
    }
    // The longest of them is the longest text the decoder takes, and is the plain base-58 of the
    // token.
    std::string const largest(maxTokenPayload, '\xFF');
    // At exactly maxTokenPayload bytes of 0xFF the text reaches the decoder's limit exactly, so
    // the encoder's bound and the decoder's leave no gap.
    std::string const text = tokenToText(TokenTag::Wif, largest.data(), largest.size());
    EXPECT_EQ(text.size(), maxBase58TextSize);
    std::string body = std::string(1, static_cast<char>(TokenTag::Wif)) + largest;
    body += checksumOf(TokenTag::Wif, largest);
    EXPECT_EQ(text, plainBase58(body));
}

TEST(AccountIds, ofAPublicKey)
{
    // For this 33-byte key, accountIdOf and nodeIdOf give the same twenty bytes, and the account
    // survives a trip through its text.
    auto const key =
        PublicKey::fromBytes(makeSlice(fromHex("0330E7FC9D56BB25D6893BA3F317AE5BCF33B3291BD63DB32654A313222F7FD020").first));
    ASSERT_TRUE(key);
    EXPECT_EQ(toHex(accountIdOf(*key)), "B5F762798A53D543A014CAF8B297CFF8F2F937E8");
    EXPECT_EQ(toHex(nodeIdOf(*key)), "B5F762798A53D543A014CAF8B297CFF8F2F937E8");
    EXPECT_EQ(accountFromText(accountToText(accountIdOf(*key))), accountIdOf(*key));
}

TEST(AccountIds, fromHex)
{
    struct Case {
        std::string text;
        bool present;
    };
    // accountFromHex takes exactly forty hex digits in either case. 39 or 41 digits, an 0x prefix,
    // a leading space, a non-hex digit or an embedded NUL give no account.
    Case const cases[] = {
        {"B5F762798A53D543A014CAF8B297CFF8F2F937E8", true},
        {"b5f762798a53d543a014caf8b297cff8f2f937e8", true},
        {"B5F762798A53D543A014CAF8B297CFF8F2F937E", false},
        {"B5F762798A53D543A014CAF8B297CFF8F2F937E80", false},
        {"0xF762798A53D543A014CAF8B297CFF8F2F937E8", false},
        {" 5F762798A53D543A014CAF8B297CFF8F2F937E8", false},
        {"B5F762798A53D543A014CAF8B297CFF8F2F937EG", false},
        {std::string("B5F762798A53D543A014CAF8B297CFF8F2F937E\0", 40), false},
        {"", false},
    };
    for (auto const& c : cases) {
        auto const account = accountFromHex(c.text);
        EXPECT_EQ(account.has_value(), c.present) << c.text;
        if (account) {
            EXPECT_EQ(toHex(*account), "B5F762798A53D543A014CAF8B297CFF8F2F937E8");
        }
    }
    // accountFromHexOrText accepts either hex or address text and refuses anything else.
    EXPECT_EQ(accountFromHexOrText("0000000000000000000000000000000000000001"), placeholderAccount());
    EXPECT_EQ(accountFromHexOrText(placeholderAccountText), placeholderAccount());
    EXPECT_FALSE(accountFromHexOrText("neither"));
}

TEST(AccountIds, fromJsonText)
{
    AccountIdentifier account;
    EXPECT_TRUE(accountFromJsonText(account, Json::Element(placeholderAccountText)));
    EXPECT_EQ(account, placeholderAccount());

    struct Case {
        char const* name;
        Json::Element element;
    };
    // Only a JSON string holding a valid address is accepted; hex text, other element types and a
    // changed address are refused. After each refusal the account still holds the placeholder
    // stored by the first call.
    Case const cases[] = {
        {"null", Json::Element()},
        {"number", Json::Element(7)},
        {"object", Json::Element(Json::typeObject)},
        {"hex text", Json::Element("0000000000000000000000000000000000000000")},
        {"changed address", Json::Element("11111111111111111111BZbvjs")},
        {"empty text", Json::Element("")},
    };
    for (auto const& c : cases) {
        EXPECT_FALSE(accountFromJsonText(account, c.element)) << c.name;
        EXPECT_EQ(account, placeholderAccount()) << c.name;
    }
}

TEST(AccountIds, issuerFromText)
{
    AccountIdentifier issuer;
    // issuerFromText reads forty characters as hex and any other text as an address.
    EXPECT_TRUE(issuerFromText(issuer, "0000000000000000000000000000000000000001"));
    EXPECT_EQ(issuer, placeholderAccount());
    // Forty characters are taken as hex whatever they hold.
    EXPECT_TRUE(issuerFromText(issuer, std::string(40, 'x')));
    EXPECT_TRUE(issuerFromText(issuer, placeholderAccountText));
    EXPECT_EQ(issuer, placeholderAccount());
    // A refused text leaves the target holding what it held before.
    AccountIdentifier untouched = placeholderAccount();
    EXPECT_FALSE(issuerFromText(untouched, "rNotAnAccount"));
    EXPECT_FALSE(issuerFromText(untouched, ""));
    EXPECT_EQ(untouched, placeholderAccount());
}

TEST(AccountTextCache, givesTheAccountTextAcrossGenerations)
{
    // Four slots face eleven accounts. Pass 0 visits all of them, pass 1 every second one and pass
    // 2 every third, so accounts come back after others have filled the cache, and each lookup
    // must still equal the uncached text.
    AccountTextCache cache(4);
    std::vector<AccountIdentifier> accounts(11);
    for (std::size_t n = 0; n < accounts.size(); ++n)
        accounts[n][19] = static_cast<std::uint8_t>(n);
    for (int pass = 0; pass < 3; ++pass)
        for (std::size_t n = 0; n < accounts.size(); n += (pass + 1))
            EXPECT_EQ(cache.toText(accounts[n]), accountToText(accounts[n])) << n;
    EXPECT_EQ(cache.toText(placeholderAccount()), placeholderAccountText);
    EXPECT_EQ(cache.toText(placeholderAccount()), placeholderAccountText);
}

TEST(AccountTextCache, sharedBetweenThreads)
{
    // Four threads each make 500 lookups over 23 accounts of their own through a cache of eight.
    // Each thread counts mismatches in its own slot of wrong, so the counting shares no element
    // between threads.
    AccountTextCache cache(8);
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, &wrong, t] {
            for (int i = 0; i < 500; ++i) {
                AccountIdentifier account;
                account[0] = static_cast<std::uint8_t>(i % 23);
                account[1] = static_cast<std::uint8_t>(t);
                if (cache.toText(account) != accountToText(account))
                    ++wrong[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(HexToBlob, readsPairsUntilTheFirstNonHex)
{
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    // Each case fixes whether bytes come back and which ones. The cases cover whitespace around
    // and between digits, stray characters such as "ZZ" (which leave only the pair before them),
    // odd digit counts such as "0A0", and an embedded NUL.
    Case const cases[] = {
        {"0A0b", bytesOfHex("0A0B")},
        {"0A 0B", std::nullopt},
        {" 0A0B ", bytesOfHex("0A0B")},
        {"0AZZ", bytesOfHex("0A")},
        {"zz", std::string()},
        {"", std::string()},
        {"  ", std::string()},
        {"0A 0", std::string("\x0A", 1)},
        {"\t0a\n0B", bytesOfHex("0A0B")},
        {"\t0a\n0B1", std::nullopt},
        {"0A0", std::nullopt},
        {std::string("0A\0B", 4), bytesOfHex("0A")},
    };
    for (auto const& c : cases) {
        auto const blob = hexToBlob(c.text);
        ASSERT_EQ(blob.has_value(), c.bytes.has_value()) << c.text;
        if (blob) {
            EXPECT_EQ(std::string(blob->begin(), blob->end()), *c.bytes) << c.text;
        }
    }
}
