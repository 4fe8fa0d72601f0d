#include "foundation/SecureErase.h"

#include <new>

namespace gorm {

namespace detail::secure_erase_impl {

void impl::operator()(void* dest, std::size_t count) const noexcept
{
    volatile unsigned char* p = static_cast<volatile unsigned char*>(dest);
    for (std::size_t i = 0; i < count; ++i)
        p[i] = 0;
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
