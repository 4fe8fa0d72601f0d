#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ondine {

// RFC 1751: a 128-bit key as twelve short English words and back. Each 64-bit half is six
// 11-bit dictionary indices; the last word also carries a 2-bit parity of its half.
class EnglishKeyWords {
public:
    static constexpr int dictionarySize = 2048;
    // Indices below this hold the words of one to three letters, the rest the four-letter words.
    static constexpr int firstFourLetterWord = 571;

    // Results of the word readers.
    static constexpr int success = 1;
    static constexpr int unknownWord = 0;
    static constexpr int badShape = -1;
    static constexpr int parityMismatch = -2;

    // The first 16 bytes of key as twelve words. A key shorter than 16 bytes is refused:
    // false, and words is left as it was.
    static bool keyToWords(std::string& words, std::string const& key);

    // Twelve words (any white space between and around them) back to 16 bytes. Answers one of
    // the result codes above; key is changed only on success.
    static int wordsToKey(std::string& key, std::string const& words);

    static std::string blockToWords(std::uint8_t const (&block)[8]);

    // Six words back to 8 bytes; block is changed only on success.
    static int wordsToBlock(std::uint8_t (&block)[8], std::vector<std::string> const& words);

    // One dictionary word for any bytes, chosen by a hash of them.
    static std::string wordOfBytes(void const* data, std::size_t size);

    // Upper case, with the digits 1, 0 and 5 read as the letters L, O and S.
    static void normalizeWord(std::string& word);

    // The index of word among the dictionary entries low <= i < high, or -1.
    static int findWord(std::string const& word, int low, int high);

    // Bit 0 is the most significant bit of byte 0; length is at most 11. Only the bytes the
    // bit range touches are read.
    static unsigned extractBits(std::uint8_t const* buffer, int start, int length);

    // ORs value into the bit range, so the range must start zeroed.
    static void insertBits(std::uint8_t* buffer, unsigned value, int start, int length);
};

} // namespace ondine
