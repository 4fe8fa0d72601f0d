/*
 * Tests the conversion between 16-byte keys and twelve dictionary words, six per 8-byte block.
 * Each word stands for an 11-bit index into a 2048-word dictionary: entries below 571 are the
 * short words, the rest the four-letter ones. Six indexes span 66 bits, two more than the block,
 * and a word swapped for another is caught as a parity mismatch. The cases cover listed word lists
 * both ways, round trips of generated keys, lenient spellings, and each failure code with the
 * output left untouched. They also cover the bit-field helpers, findWord's range limits and the
 * dictionary's sorted order.
 */
#include "foundation/KeyWords.h"

#include "foundation/Hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ondine::EnglishKeyWords;

namespace {

std::string bytesOfHex(std::string const& hex)
{
    // fromHex reports success beside its bytes; the expectation names the hex text if it fails.
    auto const [bytes, ok] = ondine::fromHex(hex);
    EXPECT_TRUE(ok) << hex;
    return std::string(bytes.begin(), bytes.end());
}

std::string wordsOf(std::string const& key)
{
    std::string words;
    // keyToWords writes into its first argument and returns whether the key was accepted.
    EXPECT_TRUE(EnglishKeyWords::keyToWords(words, key));
    return words;
}

} // namespace

TEST(EnglishKeyWords, publishedExamplesBothWays)
{
    struct Case {
        char const* hex;
        char const* words;
    };
    // Each row is checked both ways: the key must give exactly this text, and the text must decode
    // back to the same 16 bytes.
    Case const cases[] = {
        {"CCAC2AED591056BE4F90FD441C534766", "RASH BUSH MILK LOOK BAD BRIM AVID GAFF BAIT ROT POD LOVE"},
        {"EFF81F9BFBC65350920CDD7416DE8009", "TROD MUTE TAIL WARM CHAR KONG HAAG CITY BORE O TEAL AWL"},
        {"00000000000000000000000000000000", "A A A A A A A A A A A A"},
        {"4740000000000000FFFFFFFFFFFFFFFF", "YOU A A A A ACE YOKE YOKE YOKE YOKE YOKE YEAR"},
    };
    for (auto const& c : cases) {
        std::string const key = bytesOfHex(c.hex);
        EXPECT_EQ(wordsOf(key), c.words) << c.hex;
        std::string decoded;
        EXPECT_EQ(EnglishKeyWords::wordsToKey(decoded, c.words), EnglishKeyWords::success) << c.words;
        EXPECT_EQ(decoded, key) << c.words;
    }
}

TEST(EnglishKeyWords, singleBlockExample)
{
    std::uint8_t const block[8] = {0xEB, 0x33, 0xF7, 0x7E, 0xE7, 0x3D, 0x40, 0x53};
    // blockToWords returns one block's six words as a single space-separated string, while
    // wordsToBlock takes the words already split.
    EXPECT_EQ(EnglishKeyWords::blockToWords(block), "TIDE ITCH SLOW REIN RULE MOT");

    std::uint8_t decoded[8] = {};
    EXPECT_EQ(EnglishKeyWords::wordsToBlock(decoded, {"TIDE", "ITCH", "SLOW", "REIN", "RULE", "MOT"}),
              EnglishKeyWords::success);
    EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + 8), std::vector<std::uint8_t>(block, block + 8));
}

TEST(EnglishKeyWords, everyKeyComesBackFromItsWords)
{
    std::string key(16, '\0');
    for (int round = 0; round < 64; ++round) {
        for (std::size_t i = 0; i < key.size(); ++i)
            key[i] = static_cast<char>((round * 37 + static_cast<int>(i) * 101 + round * round * i) & 0xFF);
        std::string decoded;
        // ASSERT ends the test at the first failing round, so one bad key does not flood the
        // output.
        ASSERT_EQ(EnglishKeyWords::wordsToKey(decoded, wordsOf(key)), EnglishKeyWords::success);
        EXPECT_EQ(decoded, key);
    }
}

TEST(EnglishKeyWords, lenientSpellingsDecodeLikeCanonicalWords)
{
    std::string const key = bytesOfHex("CCAC2AED591056BE4F90FD441C534766");
    // Lowercase, mixed case, the digits 5, 1 and 0 in place of S, L and O, surrounding whitespace,
    // and runs of tabs, spaces or newlines between words must all decode to the same key.
    char const* const spellings[] = {
        "rash bush milk look bad brim avid gaff bait rot pod love",
        "RaSh BuSh MiLk LoOk BaD BrIm AvId GaFf BaIt RoT PoD LoVe",
        "RA5H BU5H MI1K 100K BAD BRIM AVID GAFF BAIT R0T P0D 10VE",
        "  RASH BUSH MILK LOOK BAD BRIM AVID GAFF BAIT ROT POD LOVE \n",
        "RASH\tBUSH  MILK \t LOOK BAD\nBRIM AVID GAFF BAIT ROT POD LOVE",
    };
    for (char const* words : spellings) {
        std::string decoded;
        EXPECT_EQ(EnglishKeyWords::wordsToKey(decoded, words), EnglishKeyWords::success) << words;
        EXPECT_EQ(decoded, key) << words;
    }
}

TEST(EnglishKeyWords, badWordsAreReportedAndLeaveTheKeyAlone)
{
    struct Case {
        char const* words;
        int expected;
    };
    // Word count and word length are checked before any lookup. Fewer or more than twelve words, a
    // five-letter word, or two words joined by a hyphen give badShape; a word of valid length
    // missing from its section gives unknownWord.
    Case const cases[] = {
        {"", EnglishKeyWords::badShape},
        {"RASH BUSH MILK LOOK BAD BRIM AVID GAFF BAIT ROT POD", EnglishKeyWords::badShape},
        {"RASH BUSH MILK LOOK BAD BRIM AVID GAFF BAIT ROT POD LOVE LOVE", EnglishKeyWords::badShape},
        {"RASHY BUSH MILK LOOK BAD BRIM AVID GAFF BAIT ROT POD LOVE", EnglishKeyWords::badShape},
        {"RASH BUSH MILK LOOK BAD BRIM AVID GAFF BAIT ROT POD LOVES", EnglishKeyWords::badShape},
        // Right length, not in the dictionary; a short word is looked up among short words only.
        {"RASH BUSH MILK LOOK BAD BRIM AVID GAFF BAIT ROT POD QQQQ", EnglishKeyWords::unknownWord},
        {"RASH BUSH MILK LOOK BAD BRIM AVID GAFF BAIT ROT POD LOV", EnglishKeyWords::unknownWord},
        {"RASH-BUSH MILK LOOK BAD BRIM AVID GAFF BAIT ROT POD LOVE", EnglishKeyWords::badShape},
        // A valid word swapped for another changes the parity.
        {"RASH BUSH MILK LOOK BAD BRIM AVID GAFF BAIT ROT POD LOOK", EnglishKeyWords::parityMismatch},
        {"RASH BUSH MILK LOOK BAD BRAD AVID GAFF BAIT ROT POD LOVE", EnglishKeyWords::parityMismatch},
        // The first failing half decides.
        {"RASH BUSH MILK LOOK BAD BRAD AVID GAFF BAIT ROT POD QQQQ", EnglishKeyWords::parityMismatch},
    };
    for (auto const& c : cases) {
        // The output is preset, so the test sees that a failed decode writes nothing to it.
        std::string key = "unchanged";
        EXPECT_EQ(EnglishKeyWords::wordsToKey(key, c.words), c.expected) << c.words;
        EXPECT_EQ(key, "unchanged") << c.words;
    }
}

TEST(EnglishKeyWords, wordsToBlockChecksItsShape)
{
    std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Five words or an empty sixth word are badShape. Six well-formed words with a wrong last word
    // fail parity, and in each case the block keeps its prior bytes.
    EXPECT_EQ(EnglishKeyWords::wordsToBlock(block, {"TIDE", "ITCH", "SLOW", "REIN", "RULE"}),
              EnglishKeyWords::badShape);
    EXPECT_EQ(EnglishKeyWords::wordsToBlock(block, {"TIDE", "ITCH", "SLOW", "REIN", "RULE", ""}),
              EnglishKeyWords::badShape);
    EXPECT_EQ(EnglishKeyWords::wordsToBlock(block, {"TIDE", "ITCH", "SLOW", "REIN", "RULE", "MOW"}),
              EnglishKeyWords::parityMismatch);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[7], 8);
}

TEST(EnglishKeyWords, shortKeyIsRefused)
{
    std::string words = "before";
    // Fifteen bytes or none are refused, and the output string keeps what it held.
    EXPECT_FALSE(EnglishKeyWords::keyToWords(words, std::string(15, '\x7F')));
    EXPECT_FALSE(EnglishKeyWords::keyToWords(words, std::string()));
    EXPECT_EQ(words, "before");
    // Only the first 16 bytes of a longer key count.
    EXPECT_EQ(wordsOf(std::string(17, '\0')), "A A A A A A A A A A A A");
}

TEST(EnglishKeyWords, findWordSearchesOnlyItsRange)
{
    struct Case {
        char const* word;
        int low;
        int high;
        int expected;
    };
    // The range is half-open: YOU at 570 is found below a high of 571, YOKE at 2047 below 2048,
    // and a low of 1 excludes A at 0. Words from the other section, words absent from the
    // dictionary and lowercase text are not found, so callers pass normalized words and the right
    // section.
    Case const cases[] = {
        {"A", 0, 571, 0},
        {"YOU", 0, 571, 570},
        {"ABED", 571, 2048, 571},
        {"YOKE", 571, 2048, 2047},
        {"YOU", 571, 2048, -1},
        {"ABED", 0, 571, -1},
        {"AB", 0, 571, -1},
        {"ZZZZ", 571, 2048, -1},
        {"a", 0, 571, -1},
        {"A", 1, 571, -1},
    };
    for (auto const& c : cases)
        EXPECT_EQ(EnglishKeyWords::findWord(c.word, c.low, c.high), c.expected) << c.word;
}

TEST(EnglishKeyWords, aWordHoldingANulByteIsNoDictionaryWord)
{
    using namespace std::string_literals;
    // Every byte of the word counts: a dictionary word followed by a NUL and more is another
    // word, so pasted text that carries a NUL never reads as the words before it.
    struct Case {
        std::string word;
        int low;
        int high;
    };
    Case const cases[] = {
        {"A\0B"s, 0, EnglishKeyWords::firstFourLetterWord},
        {"YO\0"s, 0, EnglishKeyWords::firstFourLetterWord},
        {"YOU\0"s, EnglishKeyWords::firstFourLetterWord, EnglishKeyWords::dictionarySize},
        {"\0"s, 0, EnglishKeyWords::firstFourLetterWord},
    };
    for (auto const& c : cases)
        EXPECT_EQ(EnglishKeyWords::findWord(c.word, c.low, c.high), -1) << c.word.size() << " bytes";

    std::string key = "unchanged";
    // The three-byte first word has a short word's length, so it is looked up among short words
    // and fails as unknownWord rather than badShape.
    EXPECT_EQ(EnglishKeyWords::wordsToKey(key, "A\0B A A A A A A A A A A A"s), EnglishKeyWords::unknownWord);
    EXPECT_EQ(key, "unchanged");
}

TEST(EnglishKeyWords, normalizeWord)
{
    struct Case {
        char const* in;
        char const* out;
    };
    // Letters are upper-cased, and 1, 0 and 5 become L, O and S; other characters, such as 2 and
    // the hyphen, are left as they are.
    Case const cases[] = {{"look", "LOOK"}, {"100k", "LOOK"}, {"5O1E", "SOLE"}, {"A-2b", "A-2B"}, {"", ""}};
    for (auto const& c : cases) {
        std::string word = c.in;
        EnglishKeyWords::normalizeWord(word);
        EXPECT_EQ(word, c.out);
    }
}

TEST(EnglishKeyWords, bitFieldsRoundTripAtEveryAlignment)
{
    // start runs from 0 to 61, every position where an 11-bit field fits in the 72-bit buffer.
    for (int start = 0; start + 11 <= 72; ++start) {
        // Zero, the lowest bit, the highest bit, alternating bits and all eleven bits set.
        for (unsigned value : {0u, 1u, 0x400u, 0x555u, 0x7FFu}) {
            std::uint8_t buffer[9] = {};
            EnglishKeyWords::insertBits(buffer, value, start, 11);
            EXPECT_EQ(EnglishKeyWords::extractBits(buffer, start, 11), value) << start;
            // The buffer starts zeroed, so the set bits over all 72 positions equal the value's
            // own bit count only if nothing outside the field was written.
            int set = 0;
            for (int bit = 0; bit < 72; ++bit)
                set += EnglishKeyWords::extractBits(buffer, bit, 1);
            EXPECT_EQ(set, __builtin_popcount(value)) << "bits outside the field at " << start;
        }
    }
    std::uint8_t const buffer[9] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xC0};
    // Bits are numbered from the most significant bit of byte 0. 0x12 0x34 is 0001 0010 0011 0100,
    // whose first eleven bits, 00010010001, are 0x091, and whose bits 4 to 11 are 0x23; byte 8's
    // 0xC0 sets bits 64 and 65, giving 3.
    EXPECT_EQ(EnglishKeyWords::extractBits(buffer, 0, 11), 0x091u);
    EXPECT_EQ(EnglishKeyWords::extractBits(buffer, 4, 8), 0x23u);
    EXPECT_EQ(EnglishKeyWords::extractBits(buffer, 64, 2), 3u);
}

TEST(EnglishKeyWords, wordOfBytesUsesTheOneAtATimeHash)
{
    struct Case {
        std::string bytes;
        char const* word;
    };
    // one-at-a-time("a") = 0xCA2E9442 and of the fox sentence 0x519E91F5; the word is the
    // entry at the hash modulo 2048.
    Case const cases[] = {
        {"", "A"},
        {"a", "GAIN"},
        {"The quick brown fox jumps over the lazy dog", "SUN"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(EnglishKeyWords::wordOfBytes(c.bytes.data(), c.bytes.size()), c.word) << c.bytes;
}

TEST(EnglishKeyWords, everyDictionaryWordIsFoundAtItsOwnIndex)
{
    std::string previous;
    for (int index = 0; index < EnglishKeyWords::dictionarySize; ++index) {
        std::uint8_t buffer[9] = {};
        // Writing the index into the first eleven bits of a zeroed buffer makes the block's first
        // word the dictionary entry at that index.
        EnglishKeyWords::insertBits(buffer, static_cast<unsigned>(index), 0, 11);
        std::uint8_t block[8];
        // Only the first eight bytes form the block handed to blockToWords.
        std::copy(buffer, buffer + 8, block);
        std::string const words = EnglishKeyWords::blockToWords(block);
        std::string const word = words.substr(0, words.find(' '));

        bool const shortWord = index < EnglishKeyWords::firstFourLetterWord;
        EXPECT_EQ(word.size() < 4, shortWord) << index;
        int const found = shortWord ? EnglishKeyWords::findWord(word, 0, EnglishKeyWords::firstFourLetterWord)
                                    : EnglishKeyWords::findWord(word, EnglishKeyWords::firstFourLetterWord,
                                                                EnglishKeyWords::dictionarySize);
        EXPECT_EQ(found, index) << word;
        // Sorted order restarts where the four-letter words begin, since YOU ends the short words
        // and ABED opens the long ones, so that one step is not compared.
        if (index != EnglishKeyWords::firstFourLetterWord) {
            EXPECT_LT(previous, word) << index;
        }
        previous = word;
    }
}
