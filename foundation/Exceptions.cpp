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

namespace {

gorm::Journal::Sink& currentDiagnosticSink()
{
    DiagnosticSinkSlot& slot = diagnosticSinkSlot();
    std::lock_guard<std::mutex> lock(slot.guard);
    return *slot.current;
}

} // namespace

void logBeforeThrow(std::string const& text)
{
    if (!currentDiagnosticSink().enabledFor(gorm::warning))
        return;
    diagnosticJournal().atWarning() << text;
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
        if (currentDiagnosticSink().enabledFor(gorm::fatal))
            diagnosticJournal().atFatal() << text;
    } catch (...) {
        // The process ends either way; a failing sink must not stop that.
    }
    std::cerr << "Logic error: " << text << std::endl;
    detail::abortProcess();
}

} // namespace ondine
