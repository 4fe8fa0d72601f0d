/*
 * Pins down the serializer's byte layout: big-endian integers, raw bytes, variable-length data
 * with a 1-, 2- or 3-byte length prefix, and field headers of one to three bytes. SerialWriter
 * appends, answers the offset where each put started, and also reads back by position with calls
 * that answer false on failure. SerialIter reads forward over a pointer and length, counting used
 * and remaining bytes. Tests write values, compare hex text, then read them back both ways; bad
 * reads and writes throw runtime_error or overflow_error with fixed messages, which are also
 * logged.
 */
#include "protocol/Serializer.h"
#include "tests/support/CapturingSink.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <stdexcept>
#include <string>

using namespace ondine;
using kox::test::ScopedDiagnosticCapture;

namespace {

// A bad hex input is reported as a failure, and the parsed bytes are returned anyway so the test
// goes on.
Blob hex(std::string const& text)
{
    auto const parsed = fromHex(text);
    EXPECT_TRUE(parsed.second) << text;
    return parsed.first;
}

// Runs the call, expecting it to throw E with exactly the message.
template <typename E>
void expectThrows(std::function<void()> const& call, std::string const& message)
{
    // An exception of a type other than E is not caught here and fails the test as uncaught.
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (E const& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

} // namespace

// One byte holds 0 to 192. Two bytes hold 193 + (b1-193)*256 + b2: 448 is 193+0*256+255, C1 FF;
// 12480 is 193+47*256+255, F0 FF. Three bytes hold 12481 + (b1-241)*65536 + the next two bytes:
// 12737 is 12481+0+256, F1 01 00; 918744 is 12481+13*65536+54295, FE D4 17.
TEST(VLPrefix, writtenAndReadBack)
{
    struct Case {
        int length;
        char const* prefix;
    } const cases[] = {
        {0, "00"},       {1, "01"},         {192, "C0"},       {193, "C100"},       {448, "C1FF"},
        {449, "C200"},   {12480, "F0FF"},   {12481, "F10000"}, {12737, "F10100"},   {78016, "F1FFFF"}, {78017, "F20000"},
        {918744, "FED417"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.length);
        SerialWriter writer;
        writer.put8(0xAA);
        // The leading 0xAA byte makes the answer 1, showing that putVLLength answers where the
        // prefix starts and not the buffer's start.
        EXPECT_EQ(writer.putVLLength(c.length), 1);
        Blob const prefix = hex(c.prefix);
        EXPECT_EQ(toHex(writer.rawAt(1, writer.size() - 1)), c.prefix);
        EXPECT_EQ(vlPrefixSize(c.length), static_cast<int>(prefix.size()));
        EXPECT_EQ(vlPrefixSizeFromFirstByte(prefix[0]), static_cast<int>(prefix.size()));

        int length = -1;
        EXPECT_TRUE(writer.vlLengthAt(length, 1));
        EXPECT_EQ(length, c.length);

        SerialIter reader(prefix.data(), prefix.size());
        EXPECT_EQ(reader.getVLLength(), c.length);
        EXPECT_EQ(reader.remaining(), 0u);
    }
}

TEST(VLPrefix, readerAcceptsEveryThreeBytePrefix)
{
    struct Case {
        char const* prefix;
        int length;
    } const cases[] = {{"FED418", 918745}, {"FEFFFF", 929984}};
    for (auto const& c : cases) {
        Blob const prefix = hex(c.prefix);
        SerialIter reader(prefix.data(), prefix.size());
        EXPECT_EQ(reader.getVLLength(), c.length) << c.prefix;
    }
}

TEST(VLPrefix, writerRefusesLengthsOutsideTheRange)
{
    // Each refused length throws before anything is written, so the buffer still holds only the 07
    // put first.
    for (int length : {918745, 929984, INT_MAX, -1, INT_MIN}) {
        SCOPED_TRACE(length);
        SerialWriter writer;
        writer.put8(7);
        expectThrows<std::overflow_error>([&] { writer.putVLLength(length); }, "lenlen");
        expectThrows<std::overflow_error>([&] { writer.putVL(nullptr, length); }, "lenlen");
        EXPECT_EQ(toHex(writer.bytes()), "07");
    }
    SerialWriter writer;
    // 918745 bytes is one past the writer's limit of 918744.
    Blob const tooLong(918745, 0x55);
    expectThrows<std::overflow_error>([&] { writer.putVL(tooLong); }, "lenlen");
    EXPECT_EQ(writer.size(), 0);
}

TEST(VLPrefix, firstByte255IsNeverALength)
{
    // A first prefix byte runs up to 254, so 255 is refused by the iterator and by the writer's
    // positional reads.
    Blob const prefix = hex("FF0000");
    SerialIter reader(prefix.data(), prefix.size());
    expectThrows<std::overflow_error>([&] { reader.getVLLength(); }, "b1>254");

    SerialWriter writer;
    writer.putRaw(prefix);
    int length = 0;
    int consumed = 0;
    Blob out;
    expectThrows<std::overflow_error>([&] { writer.vlLengthAt(length, 0); }, "b1>254");
    expectThrows<std::overflow_error>([&] { writer.vlAt(out, 0, consumed); }, "b1>254");
}

TEST(VLPrefix, truncatedPrefixNeedsItsMissingBytes)
{
    // C1 and F1 each need more bytes, F100 needs one more and empty text has no first byte; the
    // iterator throws from its byte read having used up all bytes, while vlLengthAt only answers
    // false.
    for (char const* text : {"C1", "F1", "F100", ""}) {
        SCOPED_TRACE(text);
        Blob const prefix = hex(text);
        SerialIter reader(prefix.data(), prefix.size());
        expectThrows<std::runtime_error>([&] { reader.getVLLength(); }, "invalid SerialIter get8");
        EXPECT_EQ(reader.remaining(), 0u);

        SerialWriter writer;
        writer.putRaw(prefix);
        int length = -1;
        EXPECT_FALSE(writer.vlLengthAt(length, 0));
    }
}

TEST(VLPrefix, lengthFunctionsRefuseBytesOfTheWrongForm)
{
    struct Case {
        std::function<int()> call;
        char const* message;
    } const cases[] = {
        {[] { return vlPrefixSize(-1); }, "len<0"},
        {[] { return vlPrefixSize(918745); }, "len>918744"},
        {[] { return vlPrefixSizeFromFirstByte(-1); }, "b1<0"},
        {[] { return vlPrefixSizeFromFirstByte(255); }, "b1>254"},
        {[] { return vlLengthFrom1(-1); }, "b1<0"},
        {[] { return vlLengthFrom1(255); }, "b1>254"},
        {[] { return vlLengthFrom2(192, 0); }, "b1<193"},
        {[] { return vlLengthFrom2(241, 0); }, "b1>240"},
        {[] { return vlLengthFrom3(240, 0, 0); }, "b1<241"},
        {[] { return vlLengthFrom3(255, 0, 0); }, "b1>254"},
    };
    // The two-byte helper takes first bytes 193 to 240 and the three-byte one 241 to 254; each
    // message names the bound that was broken.
    for (auto const& c : cases)
        expectThrows<std::overflow_error>([&] { c.call(); }, c.message);

    // Edge values of each form: 192, 193, 12480 = 193+47*256+255, 12481 and 929984 =
    // 12481+13*65536+65535.
    EXPECT_EQ(vlLengthFrom1(192), 192);
    EXPECT_EQ(vlLengthFrom2(193, 0), 193);
    EXPECT_EQ(vlLengthFrom2(240, 255), 12480);
    EXPECT_EQ(vlLengthFrom3(241, 0, 0), 12481);
    EXPECT_EQ(vlLengthFrom3(254, 255, 255), 929984);
}

// Type and value from 1 to 15 share one byte, type in the high nibble (2,4 gives 24). A value of
// 16 or more follows in its own byte (2,27 gives 20 1B). A type of 16 or more gives a first byte
// of 0 then the value nibble, then the type byte (16,3 gives 03 10). Both large give 00, type,
// value (16,16 gives 00 10 10).
TEST(FieldHeader, writtenAndReadBack)
{
    struct Case {
        int type;
        int value;
        char const* header;
    } const cases[] = {
        {2, 4, "24"},       {7, 3, "73"},     {2, 27, "201B"},   {16, 3, "0310"},    {16, 16, "001010"},
        {14, 2, "E2"},      {1, 1, "11"},     {15, 15, "FF"},    {8, 16, "8010"},    {17, 15, "0F11"},
        {19, 255, "0013FF"}, {15, 255, "F0FF"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.header);
        SerialWriter writer;
        writer.put8(0);
        EXPECT_EQ(writer.putFieldId(c.type, c.value), 1);
        EXPECT_EQ(toHex(writer.rawAt(1, writer.size() - 1)), c.header);

        // Reading starts after the leading zero byte, so the header must account for every byte
        // left.
        SerialIter reader(writer.data() + 1, static_cast<std::size_t>(writer.size() - 1));
        int type = 0;
        int value = 0;
        reader.getFieldHeader(type, value);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(reader.remaining(), 0u);
    }
}

TEST(FieldHeader, malformedHeadersThrowAndKeepWhatTheyRead)
{
    struct Case {
        char const* bytes;
        char const* message;
        std::size_t used;
    } const cases[] = {
        {"000F", "gFID: uncommon type out of range 15", 2},
        {"2005", "gFID: uncommon name out of range 5", 2},
        {"0000", "gFID: uncommon type out of range 0", 2},
        {"200F", "gFID: uncommon name out of range 15", 2},
        {"001000", "gFID: uncommon name out of range 0", 3},
        {"20", "invalid SerialIter get8", 1},
        {"00", "invalid SerialIter get8", 1},
        {"0010", "invalid SerialIter get8", 2},
        {"", "invalid SerialIter get8", 0},
    };
    // A zero nibble means the type or value comes in a following byte, which must then be 16 or
    // more: 000F gives type 15 and 2005 value 5, both refused. used counts the bytes read before
    // the throw, and type and value keep their -7 markers, so nothing is stored on failure.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.bytes);
        Blob const bytes = hex(c.bytes);
        SerialIter reader(bytes.data(), bytes.size());
        int type = -7;
        int value = -7;
        expectThrows<std::runtime_error>([&] { reader.getFieldHeader(type, value); }, c.message);
        EXPECT_EQ(reader.used(), c.used);
        EXPECT_EQ(type, -7);
        EXPECT_EQ(value, -7);
    }
}

TEST(SerialWriter, integersAreBigEndianAndPutsAnswerTheirOffset)
{
    SerialWriter writer;
    // Values wider than the put keep only their low bytes: 0x1FF writes FF, 0x12345 writes 2345
    // and -2 writes FFFFFFFE. Each put answers its start offset: 0, 1, 3, 7 and 11.
    EXPECT_EQ(writer.put8(0x1FF), 0);
    EXPECT_EQ(writer.put16(0x12345), 1);
    EXPECT_EQ(writer.put32(1), 3);
    EXPECT_EQ(writer.put32(-2), 7);
    EXPECT_EQ(writer.put64(0x4000000000000001ull), 11);
    EXPECT_EQ(toHex(writer.bytes()), "FF2345" "00000001" "FFFFFFFE" "4000000000000001");

    SerialWriter typed;
    typed.putInteger<std::uint8_t>(0xFF);
    typed.putInteger<std::uint16_t>(0x2345);
    typed.putInteger<std::uint32_t>(1);
    typed.putInteger<std::uint32_t>(0xFFFFFFFEu);
    typed.putInteger<std::uint64_t>(0x4000000000000001ull);
    // putInteger with matching widths must give the same bytes as the named puts.
    EXPECT_EQ(typed.bytes(), writer.bytes());

    SerialIter reader(writer.data(), static_cast<std::size_t>(writer.size()));
    EXPECT_EQ(reader.get8(), 0xFFu);
    EXPECT_EQ(reader.get16(), 0x2345u);
    EXPECT_EQ(reader.get32(), 1u);
    EXPECT_EQ(reader.get32(), 0xFFFFFFFEu);
    EXPECT_EQ(reader.get64(), 0x4000000000000001ull);
    EXPECT_EQ(reader.remaining(), 0u);
    // 1+2+4+4+8 gives 19 bytes read in all.
    EXPECT_EQ(reader.used(), 19u);
}

TEST(SerialWriter, rawBytesBitStringsAndZeros)
{
    Bits128 small;
    small[0] = 0x80;
    small[15] = 0x01;
    Bits256 large;
    large[31] = 0xEE;

    SerialWriter inner;
    inner.put16(0xABCD);

    SerialWriter writer;
    // Offsets add up: 16 bytes of Bits128 end at 16, 32 bytes of Bits256 at 48, the inner writer's
    // two bytes at 50, the two raw bytes at 52 and three zeros at 55.
    EXPECT_EQ(writer.putBits128(small), 0);
    EXPECT_EQ(writer.putBits256(large), 16);
    EXPECT_EQ(writer.putRaw(inner), 48);
    EXPECT_EQ(writer.putRaw(hex("0102")), 50);
    EXPECT_EQ(writer.putZeros(3), 52);
    // A negative length or count writes nothing and answers the current size, 55.
    EXPECT_EQ(writer.putRaw(hex("99").data(), -1), 55);
    EXPECT_EQ(writer.putZeros(-4), 55);
    EXPECT_EQ(writer.size(), 55);
    EXPECT_EQ(toHex(writer.rawAt(48, 7)), "ABCD0102000000");

    SerialIter reader(writer.data(), static_cast<std::size_t>(writer.size()));
    EXPECT_EQ(reader.getBitString<128>(), small);
    EXPECT_EQ(reader.getBitString<256>(), large);
    Slice const view = reader.getSlice(2);
    // getSlice points into the writer's own storage at the read position, as the pointer
    // comparison shows.
    EXPECT_EQ(view.data(), writer.data() + 48);
    EXPECT_EQ(toHex(view), "ABCD");
    EXPECT_EQ(toHex(reader.getRaw(2)), "0102");
    reader.skip(3);
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(SerialWriter, variableLengthDataRoundTrips)
{
    // The lengths cover each prefix size and the edges between them, so the second putVL's offset,
    // 1 plus one prefix and its data, shifts with the prefix size.
    for (int length : {0, 1, 192, 193, 12480, 12481, 20000}) {
        SCOPED_TRACE(length);
        Blob data(static_cast<std::size_t>(length));
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i * 7 + 3);

        SerialWriter writer;
        writer.put8(0x5A);
        EXPECT_EQ(writer.putVL(data), 1);
        int const prefixSize = vlPrefixSize(length);
        EXPECT_EQ(writer.putVL(ByteBuffer(makeSlice(data))), 1 + prefixSize + length);
        EXPECT_EQ(writer.size(), 1 + 2 * (prefixSize + length));

        Blob out;
        int consumed = 0;
        // consumed holds the prefix plus the data, so a caller can step to the next item.
        EXPECT_TRUE(writer.vlAt(out, 1, consumed));
        EXPECT_EQ(consumed, prefixSize + length);
        EXPECT_EQ(out, data);

        SerialIter reader(writer.data() + 1, static_cast<std::size_t>(writer.size() - 1));
        EXPECT_EQ(reader.getVLBytes(), data);
        ByteBuffer const buffer = reader.getVLByteBuffer();
        EXPECT_EQ(Blob(buffer.begin(), buffer.end()), data);
        EXPECT_EQ(reader.remaining(), 0u);
    }
}

TEST(SerialWriter, emptyVariableLengthDataIsOneZeroByte)
{
    SerialWriter writer;
    writer.putVL(Blob{});
    // An empty Blob and a null pointer with length 0 each write just the prefix byte 00.
    writer.putVL(nullptr, 0);
    EXPECT_EQ(toHex(writer.bytes()), "0000");
}

TEST(SerialWriter, positionalReadsStayInsideTheBuffer)
{
    SerialWriter writer;
    // Each byte equals its own index, 0x00 to 0x20, so a read at pos can be checked by its value.
    writer.putRaw(hex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20"));
    ASSERT_EQ(writer.size(), 33);

    struct ByteCase {
        int pos;
        bool found;
    } const byteCases[] = {{0, true}, {32, true}, {33, false}, {-1, false}, {INT_MIN, false}, {INT_MAX, false}};
    for (auto const& c : byteCases) {
        int out = -1;
        EXPECT_EQ(writer.byteAt(out, c.pos), c.found) << c.pos;
        if (c.found) {
            EXPECT_EQ(out, c.pos);
        }
    }

    struct BitsCase {
        int pos;
        bool found;
    } const bitsCases[] = {{0, true}, {1, true}, {2, false}, {-1, false}, {INT_MAX, false}};
    for (auto const& c : bitsCases) {
        Bits256 out;
        EXPECT_EQ(writer.bits256At(out, c.pos), c.found) << c.pos;
        if (c.found) {
            EXPECT_EQ(out[0], c.pos);
        }
    }

    struct RawCase {
        int pos;
        int length;
        bool found;
        char const* bytes;
    } const rawCases[] = {
        {0, 2, true, "0001"},  {31, 2, true, "1F20"}, {33, 0, true, ""},   {32, 2, false, ""},
        {-1, 2, false, ""},    {2, -1, false, ""},    {-2, 1, false, ""}, {1, INT_MAX, false, ""},
        {INT_MAX, 1, false, ""}, {34, 0, false, ""},
    };
    // A read that ends exactly at the end, such as 33 with length 0, succeeds. One past it, or any
    // negative part, answers false and leaves out still holding EE, and the returning form gives
    // empty bytes.
    for (auto const& c : rawCases) {
        SCOPED_TRACE(testing::Message() << c.pos << "," << c.length);
        Blob out = hex("EE");
        EXPECT_EQ(writer.rawAt(out, c.pos, c.length), c.found);
        EXPECT_EQ(toHex(out), c.found ? c.bytes : "EE");
        EXPECT_EQ(toHex(writer.rawAt(c.pos, c.length)), c.bytes);
    }
}

TEST(SerialWriter, variableLengthReadsStopAtTheEnd)
{
    struct Case {
        char const* bytes;
        int pos;
        bool found;
        int consumed;
    } const cases[] = {
        {"03AABBCC", 0, true, 4},
        {"03AABB", 0, false, 4},   // the data runs past the end
        {"C1", 0, false, -1},      // so does the prefix
        {"0200", -1, false, -1},
        {"0200", 2, false, -1},
        {"00", 0, true, 1},
    };
    // When the prefix fits, consumed is set to prefix plus data length even if the data runs past
    // the end; when the prefix or position is bad it keeps its -1.
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " at " << c.pos);
        SerialWriter writer;
        writer.putRaw(hex(c.bytes));
        Blob out;
        int consumed = -1;
        EXPECT_EQ(writer.vlAt(out, c.pos, consumed), c.found);
        EXPECT_EQ(consumed, c.consumed);
    }
}

TEST(SerialWriter, trimEnd)
{
    struct Case {
        int n;
        bool done;
        char const* left;
    } const cases[] = {{0, true, "010203"}, {2, true, "01"}, {3, true, ""}, {4, false, "010203"}, {-1, false, "010203"}};
    for (auto const& c : cases) {
        SerialWriter writer;
        writer.putRaw(hex("010203"));
        // Only 0 <= n <= size removes bytes; larger or negative n answers false and keeps all
        // three bytes.
        EXPECT_EQ(writer.trimEnd(c.n), c.done) << c.n;
        EXPECT_EQ(toHex(writer.bytes()), c.left) << c.n;
    }
}

TEST(SerialWriter, digestIsTheFirstHalfOfSha512)
{
    struct Case {
        char const* contents;
        char const* digest;
    } const cases[] = {
        {"", "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE"},
        {"616263", "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"},
    };
    for (auto const& c : cases) {
        SerialWriter writer;
        writer.putRaw(hex(c.contents));
        // Each expected digest is the first 32 bytes of the SHA-512 of the buffer's contents.
        EXPECT_EQ(toHex(writer.truncatedSha512()), c.digest) << c.contents;
    }
}

TEST(SerialIter, failedFixedReadsConsumeNothing)
{
    struct Case {
        char const* name;
        std::size_t available;
        std::function<void(SerialIter&)> read;
        char const* message;
    } const cases[] = {
        {"get8", 0, [](SerialIter& s) { s.get8(); }, "invalid SerialIter get8"},
        {"get16", 1, [](SerialIter& s) { s.get16(); }, "invalid SerialIter get16"},
        {"get32", 3, [](SerialIter& s) { s.get32(); }, "invalid SerialIter get32"},
        {"get64", 7, [](SerialIter& s) { s.get64(); }, "invalid SerialIter get64"},
        {"getBitString", 19, [](SerialIter& s) { s.getBitString<160>(); }, "invalid SerialIter getBitString"},
        {"getSlice", 4, [](SerialIter& s) { s.getSlice(5); }, "invalid SerialIter getSlice"},
        {"getRaw", 4, [](SerialIter& s) { s.getRaw(5); }, "invalid SerialIter getRaw"},
        {"getRaw negative", 4, [](SerialIter& s) { s.getRaw(-1); }, "invalid SerialIter getRaw"},
        {"skip", 4, [](SerialIter& s) { s.skip(5); }, "invalid SerialIter skip"},
        {"skip negative", 4, [](SerialIter& s) { s.skip(-1); }, "invalid SerialIter skip"},
    };
    Blob const bytes = hex("01020304050607080910111213141516171819");
    // Each case has one byte fewer than its read needs (160 bits is 20 bytes, given 19); the read
    // throws and used and remaining stay as they were.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        SerialIter reader(bytes.data() + bytes.size() - c.available, c.available);
        expectThrows<std::runtime_error>([&] { c.read(reader); }, c.message);
        EXPECT_EQ(reader.remaining(), c.available);
        EXPECT_EQ(reader.used(), 0u);
    }

    Blob const one = hex("7F");
    SerialIter reader(one.data(), one.size());
    EXPECT_THROW(reader.get16(), std::runtime_error);
    // After the failed get16 the single byte is still there for get8.
    EXPECT_EQ(reader.get8(), 0x7Fu);
}

TEST(SerialIter, variableLengthDataMissingItsBytesKeepsThePrefixRead)
{
    Blob const bytes = hex("05AABBCC");
    SerialIter reader(bytes.data(), bytes.size());
    // The prefix 05 asks for five bytes but only three follow; unlike a failed fixed-size read,
    // the prefix byte stays used.
    expectThrows<std::runtime_error>([&] { reader.getVLBytes(); }, "invalid SerialIter getRaw");
    EXPECT_EQ(reader.used(), 1u);
    // Without rewinding, the second call would start after the prefix.
    reader.rewind();
    expectThrows<std::runtime_error>([&] { reader.getVLByteBuffer(); }, "invalid SerialIter getRaw");
    EXPECT_EQ(reader.used(), 1u);
}

TEST(SerialIter, rewindReturnsToTheFirstByte)
{
    Blob const bytes = hex("0102030405060708090A");
    SerialIter reader(bytes.data(), bytes.size());
    reader.get8();
    reader.get32();
    reader.skip(2);
    EXPECT_EQ(reader.used(), 7u);
    EXPECT_EQ(reader.remaining(), 3u);
    reader.rewind();
    EXPECT_EQ(reader.used(), 0u);
    EXPECT_EQ(reader.remaining(), bytes.size());
    EXPECT_EQ(reader.get16(), 0x0102u);
}

TEST(SerialIter, readErrorsAreLoggedBeforeTheyAreThrown)
{
    ScopedDiagnosticCapture capture(gorm::warning);
    Blob const bytes = hex("2005");
    SerialIter reader(bytes.data(), bytes.size());
    int type = 0;
    int value = 0;
    EXPECT_THROW(reader.getFieldHeader(type, value), std::runtime_error);
    EXPECT_THROW(reader.get8(), std::runtime_error);
    SerialWriter writer;
    EXPECT_THROW(writer.putVLLength(-1), std::overflow_error);
    // The capture expects one message per throw, in the order thrown, each naming the exception
    // type and its message.
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{
                                   "Throwing exception of type std::runtime_error: gFID: uncommon name out of range 5",
                                   "Throwing exception of type std::runtime_error: invalid SerialIter get8",
                                   "Throwing exception of type std::overflow_error: lenlen",
                               }));
}
