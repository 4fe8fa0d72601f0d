#pragma once

#include <cstddef>
#include <string>

namespace gorm {

namespace detail::secure_erase_impl {

// The erasure is called through this interface so the compiler cannot see, and drop,
// stores into memory that is about to be freed or to go out of scope.
class base {
public:
    virtual void operator()(void* dest, std::size_t count) const noexcept = 0;
    virtual ~base() = default;
};

class impl final : public base {
public:
    void operator()(void* dest, std::size_t count) const noexcept override;
};

} // namespace detail::secure_erase_impl

// Overwrites count bytes at dest with zeros; a count of 0 touches nothing.
void wipeBytes(void* dest, std::size_t count) noexcept;

// Overwrites the characters of a string that held secret text, before it is freed.
inline void wipeString(std::string& text) noexcept
{
    wipeBytes(text.data(), text.size());
}

} // namespace gorm
