#pragma once

#include <QString>

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

// Wipes every block before handing it back, so pass phrases and key material never linger in
// freed heap memory, whether the container is destroyed or just grows.
template <typename T>
struct ZeroingAllocator {
    using value_type = T;

    ZeroingAllocator() noexcept = default;
    template <typename U>
    ZeroingAllocator(ZeroingAllocator<U> const&) noexcept
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }

    void deallocate(T* p, std::size_t n) noexcept
    {
        OPENSSL_cleanse(p, n * sizeof(T));
        ::operator delete(p);
    }
};

template <typename T, typename U>
bool operator==(ZeroingAllocator<T> const&, ZeroingAllocator<U> const&) noexcept
{
    return true;
}
template <typename T, typename U>
bool operator!=(ZeroingAllocator<T> const&, ZeroingAllocator<U> const&) noexcept
{
    return false;
}

// A text short enough for the string's own inline buffer never reaches the heap and is not
// wiped by the allocator; holders that fill one from user input reserve room first.
using SecureString = std::basic_string<char, std::char_traits<char>, ZeroingAllocator<char>>;
using SecureBytes = std::vector<std::uint8_t, ZeroingAllocator<std::uint8_t>>;

// Overwrites the characters of a text that held a secret, before it is freed. A text shared with
// another copy gets its own buffer first, so only this copy is wiped.
inline void wipeText(QString& text)
{
    OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
}
