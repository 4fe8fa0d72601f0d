/*
 * Byte containers: Blob is a growable vector, ByteBuffer is an owning array whose size is set at
 * construction, and Slice is a pointer-and-length view over either. ByteBuffer and Blob convert to
 * Slice, implicitly or through makeSlice, so a function taking a Slice accepts all three. Equality
 * and ordering are declared for Slice and for ByteBuffer. A Slice owns nothing, so it must not
 * outlive, or be used after a reallocation of, the storage it came from.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace ondine {

using Blob = std::vector<std::uint8_t>;

// A non-owning view of bytes; valid only while the storage it views lives.
class Slice {
public:
    // A default Slice has a null pointer and size zero, so empty() is true and begin() equals
    // end().
    constexpr Slice() noexcept = default;
    constexpr Slice(void const* data, std::size_t size) noexcept
        : data_(static_cast<std::uint8_t const*>(data)), size_(size)
    {
    }
    // Implicit, so a Blob can be passed wherever a Slice is expected; the view points at the
    // vector's current storage, which any growth of the vector moves.
    Slice(Blob const& blob) noexcept : data_(blob.data()), size_(blob.size()) {}

    std::uint8_t const* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    // No bounds check: i must be below size().
    std::uint8_t operator[](std::size_t i) const noexcept { return data_[i]; }

    std::uint8_t const* begin() const noexcept { return data_; }
    std::uint8_t const* end() const noexcept { return data_ + size_; }

    // Moves the view n bytes forward; past its end throws std::domain_error "too small"
    // and leaves the view unchanged.
    Slice& advance(std::size_t n);
    // Returns the same view, so that steps can be chained.
    Slice& operator+=(std::size_t n) { return advance(n); }

private:
    std::uint8_t const* data_ = nullptr;
    std::size_t size_ = 0;
};

bool operator==(Slice const& a, Slice const& b) noexcept;
inline bool operator!=(Slice const& a, Slice const& b) noexcept { return !(a == b); }
bool operator<(Slice const& a, Slice const& b) noexcept;

inline Slice makeSlice(Blob const& blob) noexcept { return Slice(blob.data(), blob.size()); }

// An owning byte array whose size is fixed once built; never allocates for zero bytes.
class ByteBuffer {
public:
    ByteBuffer() noexcept = default;
    ByteBuffer(void const* data, std::size_t size);
    explicit ByteBuffer(std::size_t size);
    explicit ByteBuffer(Slice slice) : ByteBuffer(slice.data(), slice.size()) {}
    // A copy is deep: it allocates its own array and copies the other buffer's bytes into it.
    ByteBuffer(ByteBuffer const& other) : ByteBuffer(other.data(), other.size()) {}
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer const& other);
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer() = default;

    std::uint8_t* data() noexcept { return data_.get(); }
    std::uint8_t const* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    std::uint8_t* begin() noexcept { return data_.get(); }
    std::uint8_t* end() noexcept { return data_.get() + size_; }
    std::uint8_t const* begin() const noexcept { return data_.get(); }
    std::uint8_t const* end() const noexcept { return data_.get() + size_; }

    // The view shares this buffer's array, so it is valid only while this buffer lives and is not
    // assigned to.
    operator Slice() const noexcept { return Slice(data_.get(), size_); }

private:
    // Null whenever size_ is zero.
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
};

bool operator==(ByteBuffer const& a, ByteBuffer const& b) noexcept;
inline bool operator!=(ByteBuffer const& a, ByteBuffer const& b) noexcept { return !(a == b); }
bool operator<(ByteBuffer const& a, ByteBuffer const& b) noexcept;

inline Slice makeSlice(ByteBuffer const& buffer) noexcept { return Slice(buffer.data(), buffer.size()); }

} // namespace ondine
