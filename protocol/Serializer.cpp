/*
 * Writes and reads the binary field format: big-endian integers, raw bytes, variable-length (VL)
 * prefixed blobs and packed field headers. SerialWriter appends to a growing byte vector, and each
 * put returns the offset where its bytes begin. Its ...At readers look back into written data with
 * bounds checks and mostly report failure by returning false. SerialIter walks a byte range,
 * moving position, remaining and used together in take, and throws std::runtime_error on any
 * shortfall; rewind goes back over all it has consumed.
 */
#include "protocol/Serializer.h"

#include "foundation/Digests.h"
#include "foundation/Exceptions.h"

#include <stdexcept>
#include <string>

namespace ondine {

namespace {

// A VL prefix has 1 byte for lengths up to 192, 2 bytes up to 12480 and 3 bytes up to 918744; each
// constant is the largest length of its size.
constexpr int maxOneBytePrefix = 192;
constexpr int maxTwoBytePrefix = 12480;
constexpr int maxThreeBytePrefix = 918744;

[[noreturn]] void overflow(char const* text)
{
    throwWithLog<std::overflow_error>(text);
}

} // namespace

int vlPrefixSize(int length)
{
    if (length < 0)
        overflow("len<0");
    if (length <= maxOneBytePrefix)
        return 1;
    if (length <= maxTwoBytePrefix)
        return 2;
    if (length <= maxThreeBytePrefix)
        return 3;
    overflow("len>918744");
}

int vlPrefixSizeFromFirstByte(int b1)
{
    if (b1 < 0)
        overflow("b1<0");
    if (b1 <= 192)
        return 1;
    if (b1 <= 240)
        return 2;
    if (b1 <= 254)
        return 3;
    overflow("b1>254");
}

int vlLengthFrom1(int b1)
{
    if (b1 < 0)
        overflow("b1<0");
    if (b1 > 254)
        overflow("b1>254");
    return b1;
}

int vlLengthFrom2(int b1, int b2)
{
    if (b1 <= 192)
        overflow("b1<193");
    if (b1 > 240)
        overflow("b1>240");
    // First bytes 193 to 240 carry the high part: 193 followed by 7 gives 200, and 240 followed by
    // 255 gives 12480.
    return 193 + (b1 - 193) * 256 + b2;
}

int vlLengthFrom3(int b1, int b2, int b3)
{
    if (b1 <= 240)
        overflow("b1<241");
    if (b1 > 254)
        overflow("b1>254");
    // First bytes 241 to 254 carry the high part: 241 0 0 gives 12481, and 254 212 23 gives
    // 918744.
    return 12481 + (b1 - 241) * 65536 + b2 * 256 + b3;
}

int SerialWriter::put8(int v)
{
    int const offset = size();
    data_.push_back(static_cast<std::uint8_t>(v));
    return offset;
}

int SerialWriter::put16(int v)
{
    auto const u = static_cast<std::uint16_t>(v);
    std::uint8_t const bytes[] = {static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
    return putRaw(bytes, sizeof bytes);
}

int SerialWriter::put32(int v)
{
    auto const u = static_cast<std::uint32_t>(v);
    std::uint8_t const bytes[] = {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
                                  static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
    return putRaw(bytes, sizeof bytes);
}

int SerialWriter::put64(std::uint64_t v)
{
    std::uint8_t bytes[8];
    // Filled from the last byte back, so the most significant byte comes first.
    for (int i = 7; i >= 0; --i, v >>= 8)
        bytes[i] = static_cast<std::uint8_t>(v);
    return putRaw(bytes, sizeof bytes);
}

int SerialWriter::putBits128(Bits128 const& v)
{
    return putRaw(v);
}

int SerialWriter::putBits256(Bits256 const& v)
{
    return putRaw(v);
}

int SerialWriter::putRaw(void const* data, int length)
{
    int const offset = size();
    // A zero or negative length appends nothing but still returns the current offset.
    if (length > 0) {
        auto const* bytes = static_cast<std::uint8_t const*>(data);
        data_.insert(data_.end(), bytes, bytes + length);
    }
    return offset;
}

int SerialWriter::putRaw(Slice bytes)
{
    int const offset = size();
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return offset;
}

int SerialWriter::putRaw(SerialWriter const& other)
{
    return putRaw(Slice(other.data_));
}

int SerialWriter::putZeros(int count)
{
    int const offset = size();
    if (count > 0)
        data_.insert(data_.end(), static_cast<std::size_t>(count), 0);
    return offset;
}

int SerialWriter::putVL(void const* data, int length)
{
    int const offset = putVLLength(length);
    putRaw(data, length);
    return offset;
}

int SerialWriter::putVL(Slice bytes)
{
    // Checked before the cast to int, so a huge size cannot wrap to a small or negative length.
    if (bytes.size() > static_cast<std::size_t>(maxThreeBytePrefix))
        overflow("lenlen");
    return putVL(bytes.data(), static_cast<int>(bytes.size()));
}

int SerialWriter::putVLLength(int length)
{
    // A negative length is no size at all; refusing it keeps a corrupt prefix out of the form.
    if (length < 0 || length > maxThreeBytePrefix)
        overflow("lenlen");
    if (length <= maxOneBytePrefix)
        return put8(length);
    if (length <= maxTwoBytePrefix) {
        // A length of 200 gives n = 7 and is written as 193, 7; vlLengthFrom2 inverts this.
        int const n = length - 193;
        std::uint8_t const bytes[] = {static_cast<std::uint8_t>(193 + (n >> 8)), static_cast<std::uint8_t>(n)};
        return putRaw(bytes, sizeof bytes);
    }
    // A length of 918744 gives n = 906263 and is written as 254, 212, 23.
    int const n = length - 12481;
    std::uint8_t const bytes[] = {static_cast<std::uint8_t>(241 + (n >> 16)), static_cast<std::uint8_t>(n >> 8),
                                  static_cast<std::uint8_t>(n)};
    return putRaw(bytes, sizeof bytes);
}

int SerialWriter::putFieldId(int type, int value)
{
    auto const t = static_cast<unsigned>(type);
    auto const v = static_cast<unsigned>(value);
    int const offset = size();
    // Type and value each take a nibble when below 16, else a byte of their own, marked by a zero
    // nibble. Type 1 value 2 is 0x12, and type 1 value 20 is 0x10 then 20. Type 16 value 2 is 0x02
    // then 16, and type 16 value 20 is 0, 16, 20.
    if (type < 16) {
        if (value < 16) {
            put8(static_cast<int>((t << 4) | (v & 0x0F)));
        } else {
            put8(static_cast<int>(t << 4));
            put8(value);
        }
    } else if (value < 16) {
        put8(value);
        put8(type);
    } else {
        put8(0);
        put8(type);
        put8(value);
    }
    return offset;
}

bool SerialWriter::inRange(int pos, int length) const noexcept
{
    // The sum is taken in size_t, so a large pos plus length cannot overflow int.
    return pos >= 0 && length >= 0 && static_cast<std::size_t>(pos) + static_cast<std::size_t>(length) <= data_.size();
}

bool SerialWriter::byteAt(int& out, int pos) const
{
    if (!inRange(pos, 1))
        return false;
    out = data_[static_cast<std::size_t>(pos)];
    return true;
}

bool SerialWriter::bits256At(Bits256& out, int pos) const
{
    if (!inRange(pos, static_cast<int>(Bits256::bytes)))
        return false;
    out = Bits256(data_.data() + pos);
    return true;
}

bool SerialWriter::rawAt(Blob& out, int pos, int length) const
{
    if (!inRange(pos, length))
        return false;
    out.assign(data_.begin() + pos, data_.begin() + pos + length);
    return true;
}

// Out of range gives an empty blob, which cannot be told apart from a zero-length read.
Blob SerialWriter::rawAt(int pos, int length) const
{
    Blob out;
    rawAt(out, pos, length);
    return out;
}

bool SerialWriter::prefixAt(int pos, int& prefixSize, int& length) const
{
    if (!inRange(pos, 1))
        return false;
    int const b1 = data_[static_cast<std::size_t>(pos)];
    // A first byte of 255 throws here instead of returning false.
    prefixSize = vlPrefixSizeFromFirstByte(b1);
    // The second and third prefix bytes must also lie within the data before they are read.
    if (!inRange(pos, prefixSize))
        return false;
    auto const at = [this, pos](int i) { return static_cast<int>(data_[static_cast<std::size_t>(pos + i)]); };
    if (prefixSize == 1)
        length = vlLengthFrom1(b1);
    else if (prefixSize == 2)
        length = vlLengthFrom2(b1, at(1));
    else
        length = vlLengthFrom3(b1, at(1), at(2));
    return true;
}

bool SerialWriter::vlAt(Blob& out, int pos, int& consumed) const
{
    int prefixSize = 0;
    int length = 0;
    if (!prefixAt(pos, prefixSize, length))
        return false;
    // consumed is set before the body is checked, so it changes even when false is returned.
    consumed = prefixSize + length;
    return rawAt(out, pos + prefixSize, length);
}

bool SerialWriter::vlLengthAt(int& length, int pos) const
{
    int prefixSize = 0;
    return prefixAt(pos, prefixSize, length);
}

bool SerialWriter::trimEnd(int n)
{
    // Removing more bytes than exist, or a negative count, fails and leaves the data unchanged.
    if (n < 0 || static_cast<std::size_t>(n) > data_.size())
        return false;
    data_.resize(data_.size() - static_cast<std::size_t>(n));
    return true;
}

Bits256 SerialWriter::truncatedSha512() const noexcept
{
    return ondine::truncatedSha512(Slice(data_));
}

std::uint8_t const* SerialIter::take(std::size_t n, char const* error)
{
    // Throws before touching any state, so a failed read leaves the iterator where it was.
    if (n > remaining_)
        throwWithLog<std::runtime_error>(error);
    std::uint8_t const* const start = position_;
    position_ += n;
    remaining_ -= n;
    used_ += n;
    return start;
}

unsigned int SerialIter::get8()
{
    return *take(1, "invalid SerialIter get8");
}

std::uint16_t SerialIter::get16()
{
    std::uint8_t const* p = take(2, "invalid SerialIter get16");
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t SerialIter::get32()
{
    std::uint8_t const* p = take(4, "invalid SerialIter get32");
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint64_t SerialIter::get64()
{
    std::uint8_t const* p = take(8, "invalid SerialIter get64");
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

Slice SerialIter::getSlice(std::size_t n)
{
    return Slice(take(n, "invalid SerialIter getSlice"), n);
}

Blob SerialIter::getRaw(int n)
{
    // A negative n converts to a huge count, which take refuses with an exception.
    auto const count = static_cast<std::size_t>(n);
    std::uint8_t const* p = take(count, "invalid SerialIter getRaw");
    return Blob(p, p + count);
}

void SerialIter::skip(int n)
{
    take(static_cast<std::size_t>(n), "invalid SerialIter skip");
}

int SerialIter::getVLLength()
{
    int const b1 = static_cast<int>(get8());
    if (b1 <= 192)
        return b1;
    if (b1 <= 240) {
        int const b2 = static_cast<int>(get8());
        return vlLengthFrom2(b1, b2);
    }
    // 255 is the one first byte with no length meaning; 241 to 254 read two more bytes.
    if (b1 == 255)
        overflow("b1>254");
    int const b2 = static_cast<int>(get8());
    int const b3 = static_cast<int>(get8());
    return vlLengthFrom3(b1, b2, b3);
}

Blob SerialIter::getVLBytes()
{
    return getRaw(getVLLength());
}

ByteBuffer SerialIter::getVLByteBuffer()
{
    auto const length = static_cast<std::size_t>(getVLLength());
    return ByteBuffer(take(length, "invalid SerialIter getRaw"), length);
}

void SerialIter::getFieldHeader(int& type, int& value)
{
    unsigned int const b = get8();
    int t = static_cast<int>(b >> 4);
    int v = static_cast<int>(b & 0x0F);
    if (t == 0) {
        t = static_cast<int>(get8());
        // A type or name below 16 must use the nibble form, so an escaped small value is refused
        // and each pair has a single encoding.
        if (t < 16)
            throwWithLog<std::runtime_error>("gFID: uncommon type out of range " + std::to_string(t));
    }
    if (v == 0) {
        v = static_cast<int>(get8());
        if (v < 16)
            throwWithLog<std::runtime_error>("gFID: uncommon name out of range " + std::to_string(v));
    }
    type = t;
    value = v;
}

void SerialIter::rewind() noexcept
{
    // Undoes every take since construction or the previous rewind.
    position_ -= used_;
    remaining_ += used_;
    used_ = 0;
}

} // namespace ondine
