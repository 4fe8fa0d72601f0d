#include "foundation/SecureErase.h"

#include <cstdint>
#include <new>

namespace gorm {

namespace detail::secure_erase_impl {

// Eight bytes a store where the address allows, single bytes before and after: tokens and
// digest states that may hold secrets are wiped on every conversion.
void impl::operator()(void* dest, std::size_t count) const noexcept
{
    volatile unsigned char* p = static_cast<volatile unsigned char*>(dest);
    for (; count > 0 && reinterpret_cast<std::uintptr_t>(p) % alignof(std::uint64_t) != 0; --count)
        *p++ = 0;
    volatile std::uint64_t* words = reinterpret_cast<volatile std::uint64_t*>(p);
    for (; count >= sizeof(std::uint64_t); count -= sizeof(std::uint64_t))
        *words++ = 0;
    p = reinterpret_cast<volatile unsigned char*>(words);
    for (; count > 0; --count)
        *p++ = 0;
}

} // namespace detail::secure_erase_impl

void wipeBytes(void* dest, std::size_t count) noexcept
{
    // Built in static storage and never destroyed, so destructors of other statics can
    // still wipe their secrets while the process exits.
    alignas(detail::secure_erase_impl::impl) static unsigned char storage[sizeof(detail::secure_erase_impl::impl)];
    static detail::secure_erase_impl::base const* const erase = new (storage) detail::secure_erase_impl::impl;
    (*erase)(dest, count);
}

} // namespace gorm
