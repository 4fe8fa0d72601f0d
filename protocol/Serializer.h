#pragma once

#include "foundation/Bytes.h"
#include "foundation/FixedBits.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ondine {

// Size of the length prefix of variable-length data of the given length: 1, 2 or 3 bytes.
int vlPrefixSize(int length);
// Size of a length prefix, known from its first byte.
int vlPrefixSizeFromFirstByte(int b1);
// The length a prefix encodes, from its one, two or three bytes.
int vlLengthFrom1(int b1);
int vlLengthFrom2(int b1, int b2);
int vlLengthFrom3(int b1, int b2, int b3);

// Builds the canonical binary form. Every put appends and answers the offset its bytes begin at.
class SerialWriter {
public:
    SerialWriter() = default;

    void reserve(std::size_t capacity) { data_.reserve(capacity); }

    int put8(int v);
    int put16(int v);
    int put32(int v);
    int put64(std::uint64_t v);

    template <typename T>
    int putInteger(T v)
    {
        static_assert(std::is_unsigned_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8),
                      "an unsigned integer of 8, 16, 32 or 64 bits");
        if constexpr (sizeof(T) == 1)
            return put8(v);
        else if constexpr (sizeof(T) == 2)
            return put16(v);
        else if constexpr (sizeof(T) == 4)
            return put32(static_cast<int>(v));
        else
            return put64(v);
    }

    int putBits128(Bits128 const& v);
    int putBits256(Bits256 const& v);

    // A negative length appends nothing.
    int putRaw(void const* data, int length);
    int putRaw(Slice bytes);
    int putRaw(SerialWriter const& other);
    int putZeros(int count);

    // The length prefix, then the bytes; answers the offset of the prefix. Lengths outside
    // 0 to 918744 throw std::overflow_error "lenlen" and append nothing.
    int putVL(void const* data, int length);
    int putVL(Slice bytes);
    int putVLLength(int length);

    // The header that tags a field in an object: type id and field value in 1 to 3 bytes.
    int putFieldId(int type, int value);

    // Positional reads answer false (or empty) for anything outside the buffer, negative
    // positions and lengths included.
    bool byteAt(int& out, int pos) const;
    bool bits256At(Bits256& out, int pos) const;
    bool rawAt(Blob& out, int pos, int length) const;
    Blob rawAt(int pos, int length) const;
    // consumed: prefix size plus data length. A first byte of 255 throws "b1>254".
    bool vlAt(Blob& out, int pos, int& consumed) const;
    bool vlLengthAt(int& length, int pos) const;

    // Drops the last n bytes; false, and nothing changes, when fewer are held.
    bool trimEnd(int n);

    // The first 256 bits of SHA-512 of the contents.
    Bits256 truncatedSha512() const noexcept;

    Blob const& bytes() const noexcept { return data_; }
    std::uint8_t const* data() const noexcept { return data_.data(); }
    int size() const noexcept { return static_cast<int>(data_.size()); }

private:
    bool inRange(int pos, int length) const noexcept;
    bool prefixAt(int pos, int& prefixSize, int& length) const;

    Blob data_;
};

// Reads the canonical binary form from bytes it does not own; they must outlive it and stay
// unchanged while it reads. A read that finds too few bytes throws std::runtime_error.
class SerialIter {
public:
    SerialIter(void const* data, std::size_t size) noexcept
        : position_(static_cast<std::uint8_t const*>(data)), remaining_(size)
    {
    }

    unsigned int get8();
    std::uint16_t get16();
    std::uint32_t get32();
    std::uint64_t get64();

    template <std::size_t Bits>
    FixedBits<Bits> getBitString()
    {
        return FixedBits<Bits>(take(FixedBits<Bits>::bytes, "invalid SerialIter getBitString"));
    }

    // A view of the next n bytes, valid as long as the bytes read.
    Slice getSlice(std::size_t n);
    // A negative count fails like a count beyond the end.
    Blob getRaw(int n);
    void skip(int n);

    int getVLLength();
    Blob getVLBytes();
    ByteBuffer getVLByteBuffer();

    void getFieldHeader(int& type, int& value);

    void rewind() noexcept;

    std::size_t remaining() const noexcept { return remaining_; }
    std::size_t used() const noexcept { return used_; }

private:
    // Consumes n bytes and answers where they start; throws the message, consuming nothing,
    // when fewer remain.
    std::uint8_t const* take(std::size_t n, char const* error);

    std::uint8_t const* position_;
    std::size_t remaining_;
    std::size_t used_ = 0;
};

} // namespace ondine
