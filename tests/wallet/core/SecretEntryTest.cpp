/*
 * Checks two text helpers used when secrets are entered. newPassPhraseRefusal gives an empty text
 * for a pass phrase it takes and a refusal message for one it refuses. withoutSurroundingBlanks
 * strips whitespace from both ends of pasted key text. Each case is a UTF-8 byte string with a
 * label that is printed when it fails.
 */
#include "wallet/core/SecretEntry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies the bytes one by one, so zero bytes and multi-byte UTF-8 sequences reach SecureString
// unchanged; that is why the cases are written as std::string.
SecureString secure(std::string const& text)
{
    return SecureString(text.begin(), text.end());
}

} // namespace

TEST(SecretEntry, ANewPassPhraseMustBeOneThatCanBeTypedAgain)
{
    struct Case {
        char const* what;
        std::string passPhrase;
        bool taken;
    };
    // Rows that are taken show that spaces, the no-break space and joined emoji pass. Rows that
    // are refused cover the first control range, delete, the second control range and the line and
    // paragraph separators. The row for the character after the second range shows that this range
    // ends where its labelled last control is.
    Case const cases[] = {
        {"letters, an umlaut and an emoji", "p\xC3\xA4\xF0\x9F\x98\x80ss", true},
        {"blanks at both ends and inside", " pass phrase ", true},
        {"a no-break space", "pass\xC2\xA0phrase", true},
        {"an emoji joined of three", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", true},
        {"the character after the second range of controls", "pass\xC2\xA1", true},
        {"a pasted line break at the end", "p\xC3\xA4\xF0\x9F\x98\x80ss\n", false},
        {"a carriage return and line feed", "pass\r\n", false},
        {"a tab", "pass\tphrase", false},
        {"a zero character", std::string("pass\0phrase", 11), false},
        {"the escape character", "pass\x1B", false},
        {"delete", "pass\x7F", false},
        {"a control of the second range, next line", "pass\xC2\x85", false},
        {"the last control of the second range", "pass\xC2\x9F", false},
        {"the line separator", "pass\xE2\x80\xA8phrase", false},
        {"the paragraph separator", "pass\xE2\x80\xA9", false},
    };
    // An empty refusal means the pass phrase is taken, so isEmpty is compared with the expected
    // flag.
    for (Case const& c : cases)
        EXPECT_EQ(newPassPhraseRefusal(secure(c.passPhrase)).isEmpty(), c.taken) << c.what;
    // The wording of the refusal is checked once, with a single trailing line feed as the refused
    // character.
    EXPECT_EQ(newPassPhraseRefusal(secure("pass\n")).toStdString(),
              "This pass phrase holds a line break, a tab or another control character, which cannot be typed again when "
              "the wallet asks for it. Please enter a pass phrase without one.");
}

TEST(SecretEntry, APastedKeyTextIsTakenWithoutTheBlanksAroundIt)
{
    // The key holds no blanks of any kind, so any difference after trimming comes from the ends
    // alone.
    std::string const key = "p2Key0Text";
    struct Case {
        char const* what;
        std::string given;
        std::string taken;
    };
    // Both ASCII whitespace and Unicode spaces and separators are stripped from the ends, and
    // blanks inside are kept. A zero byte, the zero-width space and broken UTF-8 at an end are not
    // blanks, so they are kept as given instead of being dropped.
    Case const cases[] = {
        {"as it is", key, key},
        {"a trailing line break", key + "\n", key},
        {"a leading space and a carriage return and line feed", " " + key + "\r\n", key},
        {"tabs, form feeds and vertical tabs", "\t\f" + key + "\v\t", key},
        {"no-break and ideographic spaces", "\xC2\xA0" + key + "\xE3\x80\x80", key},
        {"the line and paragraph separators, a thin space", "\xE2\x80\xA8" + key + "\xE2\x80\x89\xE2\x80\xA9", key},
        {"next line, narrow no-break and medium spaces, the ogham space mark",
         "\xC2\x85\xE2\x80\xAF" + key + "\xE2\x81\x9F\xE1\x9A\x80", key},
        {"blanks inside stay", " two words\n", "two words"},
        {"nothing but blanks", " \r\n\t", ""},
        {"empty", "", ""},
        {"a zero character is no blank", std::string("\0", 1) + key, std::string("\0", 1) + key},
        {"a character cut short at the end is kept", key + "\xE2\x80", key + "\xE2\x80"},
        {"a lone lead byte is kept", "\xC2", "\xC2"},
        {"the zero-width space is no blank", "\xE2\x80\x8B" + key, "\xE2\x80\x8B" + key},
    };
    for (Case const& c : cases)
        EXPECT_EQ(std::string(withoutSurroundingBlanks(c.given)), c.taken) << c.what;
}
