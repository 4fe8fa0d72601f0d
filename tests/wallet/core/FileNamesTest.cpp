/*
 * Holds the wallet's file-name handling against Qt's own. After keepFileNamesWhole,
 * QFile::decodeName and encodeName must give back any byte string, including bytes that are no
 * UTF-8, and the locale decoder must give the same text when fed a name in two pieces.
 * shownFileName must write bytes that are no text as hex escapes. shellWord must quote a name so
 * that bash, running printf, prints its exact bytes. Each test calls keepFileNamesWhole before its
 * first decode.
 */
#include "wallet/core/FileNames.h"

#include <QFile>
#include <QProcess>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

QByteArray bytes(std::string const& text)
{
    // Built from pointer and size, so every byte of the string is kept instead of stopping at a
    // zero.
    return QByteArray(text.data(), static_cast<int>(text.size()));
}

} // namespace

TEST(FileNames, EveryNameComesBackAsTheBytesItWasAndUtf8TextDecodesAsItself)
{
    keepFileNamesWhole();
    struct Case {
        char const* what;
        std::string name;
        bool text;   // whether it is UTF-8 text
    };
    Case const cases[] = {
        {"plain ASCII", "/home/jorg/Documents", true},
        {"UTF-8 of two, three and four bytes", "/home/j\xC3\xB6rg/\xE2\x82\xAC/\xF0\x9F\x98\x80", true},
        {"a Latin-1 byte", "/home/j\xF6rg", false},
        {"a lone continuation byte", "a\x80z", false},
        {"an overlong slash", "a\xC0\xAFz", false},
        {"an encoded surrogate", "a\xED\xA0\x80z", false},
        {"past U+10FFFF", "a\xF4\x90\x80\x80z", false},
        {"a sequence cut at the end", "a\xE2\x82", false},
        {"every byte from 0x80 up", [] {
             std::string all;
             for (int byte = 0x80; byte <= 0xFF; ++byte)
                 all += static_cast<char>(byte);
             return all;
         }(), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QString const decoded = QFile::decodeName(bytes(c.name));
        EXPECT_EQ(QFile::encodeName(decoded), bytes(c.name));
        // Only valid UTF-8 must decode to the same text as fromUtf8; for the other cases, the byte
        // round trip above is all that is checked.
        if (c.text) {
            EXPECT_EQ(decoded, QString::fromUtf8(bytes(c.name)));
        }
    }
    // Whatever the bytes, and however a stream cuts them into pieces.
    std::mt19937 random(48);
    for (int round = 0; round < 2000; ++round) {
        // Names are 1 to 24 bytes, each drawn from 1 to 255, since no file name holds a zero byte.
        std::string name(std::uniform_int_distribution<int>(1, 24)(random), '\0');
        for (char& byte : name)
            byte = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
        QString const decoded = QFile::decodeName(bytes(name));
        ASSERT_EQ(QFile::encodeName(decoded), bytes(name)) << round;
        QTextDecoder decoder(QTextCodec::codecForLocale());
        // The cut runs from 0 to the full length, so either piece may be empty.
        std::size_t const cut = std::uniform_int_distribution<std::size_t>(0, name.size())(random);
        QString pieces = decoder.toUnicode(name.data(), static_cast<int>(cut));
        pieces += decoder.toUnicode(name.data() + cut, static_cast<int>(name.size() - cut));
        // A sequence cut at the very end waits for a next piece that never comes.
        QString const whole = QFile::decodeName(bytes(name + "!"));
        // Feeding the decoder the same trailing byte pushes out any sequence left pending, so the
        // streamed text and the one-shot decode cover the same bytes.
        ASSERT_EQ(pieces + decoder.toUnicode("!", 1), whole) << round << " cut at " << cut;
    }
}

TEST(FileNames, AMessageShowsEachByteThatIsNoTextAsItsHexCode)
{
    keepFileNamesWhole();
    // A byte that is no text shows as a backslash, x and two uppercase hex digits, while the valid
    // UTF-8 between such bytes stays as its characters.
    EXPECT_EQ(shownFileName(QFile::decodeName("/home/j\xF6rg/\xC3\xA9t\xE9")), QString::fromUtf8("/home/j\\xF6rg/\xC3\xA9t\\xE9"));
    EXPECT_EQ(shownFileName("/home/plain"), "/home/plain");
}

// Held against the shell itself: what the wallet writes into a command must reach the same bytes.
TEST(FileNames, AShellWordIsTheNamesOwnBytesToTheShell)
{
    keepFileNamesWhole();
    struct Case {
        char const* what;
        std::string name;
        bool plain;   // whether it stands unquoted
    };
    Case const cases[] = {
        {"a plain mount point", "/media/usb-stick_1.0", true},
        {"blanks", "/media/jorg/My Disk", false},
        {"a quote and a backslash", "/mnt/it's \\here", false},
        {"what a shell expands", "/mnt/$HOME/*/`id`/;&|<>", false},
        {"UTF-8 text", "/media/j\xC3\xB6rg", false},
        {"bytes that are no text", "/media/j\xF6rg/\xFF", false},
        {"a line break", "/mnt/a\nb", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QString const word = shellWord(QFile::decodeName(bytes(c.name)));
        // The word equals the decoded name exactly when the case stands unquoted, so quoting is
        // added only where a case needs it.
        EXPECT_EQ(word == QFile::decodeName(bytes(c.name)), c.plain) << word.toStdString();
        QProcess shell;
        // printf %s writes its argument with no newline and without reading it as a format, so the
        // output must be the name's own bytes as the shell received them.
        shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + word});
        ASSERT_TRUE(shell.waitForFinished(10000));
        EXPECT_EQ(shell.readAllStandardOutput(), bytes(c.name));
    }
}
