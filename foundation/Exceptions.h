#pragma once

#include <string>
#include <typeinfo>
#include <utility>

namespace gorm {

// The human-readable name of T as the run-time type information gives it.
std::string demangledTypeName(std::type_info const& type);

template <typename T>
std::string typeNameOf()
{
    return demangledTypeName(typeid(T));
}

} // namespace gorm

namespace ondine {

// Hands the text to the diagnostic journal at warning level when its sink wants it.
void logBeforeThrow(std::string const& text);

// Every exception of the ledger code begins here, so a log shows each one where it started.
template <typename E, typename... Args>
[[noreturn]] void throwWithLog(Args&&... args)
{
    E exception(std::forward<Args>(args)...);
    logBeforeThrow("Throwing exception of type " + gorm::typeNameOf<E>() + ": " + exception.what());
    throw exception;
}

namespace detail {
[[noreturn]] void abortProcess();
}

// A broken internal invariant: reported, then the process ends. Never returns, never throws.
[[noreturn]] void fatalLogicError(std::string const& text);

} // namespace ondine
