/*
 * Slice is compared byte by byte and can drop bytes from its front. ByteBuffer owns a heap array
 * of its size, left unallocated when that size is zero, and compares itself through Slice.
 */
#include "foundation/Bytes.h"

#include "foundation/Exceptions.h"

#include <algorithm>
#include <stdexcept>

namespace ondine {

Slice& Slice::advance(std::size_t n)
{
    // Asking for exactly size_ bytes is allowed and leaves an empty slice.
    if (n > size_)
        throwWithLog<std::domain_error>("too small");
    data_ += n;
    size_ -= n;
    return *this;
}

bool operator==(Slice const& a, Slice const& b) noexcept
{
    // Empty slices are equal without calling memcmp, since their data pointer may be null and
    // memcmp needs valid pointers even for zero bytes.
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

bool operator<(Slice const& a, Slice const& b) noexcept
{
    // A slice that is a prefix of the other sorts first.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

ByteBuffer::ByteBuffer(void const* data, std::size_t size) : size_(size)
{
    if (size_ == 0)
        return;
    data_ = std::make_unique<std::uint8_t[]>(size_);
    std::memcpy(data_.get(), data, size_);
}

ByteBuffer::ByteBuffer(std::size_t size) : size_(size)
{
    if (size_ != 0)
        data_ = std::make_unique<std::uint8_t[]>(size_);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept : data_(std::move(other.data_)), size_(other.size_)
{
    // The moved-from buffer keeps a size that matches its now-null data.
    other.size_ = 0;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer const& other)
{
    // Builds the copy first and then move-assigns it, so a failed allocation leaves *this
    // unchanged.
    if (this != &other)
        *this = ByteBuffer(other);
    return *this;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other) {
        data_ = std::move(other.data_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

bool operator==(ByteBuffer const& a, ByteBuffer const& b) noexcept
{
    return Slice(a) == Slice(b);
}

bool operator<(ByteBuffer const& a, ByteBuffer const& b) noexcept
{
    return Slice(a) < Slice(b);
}

} // namespace ondine
