#include "foundation/Exceptions.h"

#include "foundation/Journal.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace gorm {

std::string demangledTypeName(std::type_info const& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && name)
        return name.get();
    return type.name();
}

} // namespace gorm

namespace ondine {

// One journal per message: it keeps the sink it tested alive until the message is out.
void logBeforeThrow(std::string const& text)
{
    gorm::Journal const journal = diagnosticJournal();
    if (journal.sink().enabledFor(gorm::warning))
        journal.atWarning() << text;
}

namespace detail {
void abortProcess()
{
    std::abort();
}
} // namespace detail

void fatalLogicError(std::string const& text)
{
    try {
        gorm::Journal const journal = diagnosticJournal();
        if (journal.sink().enabledFor(gorm::fatal))
            journal.atFatal() << text;
    } catch (...) {
        // The process ends either way; a failing sink must not stop that.
    }
    std::cerr << "Logic error: " << text << std::endl;
    detail::abortProcess();
}

} // namespace ondine
