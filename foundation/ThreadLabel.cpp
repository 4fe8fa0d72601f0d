#include "foundation/ThreadLabel.h"

#include <boost/thread/tss.hpp>

#include <utility>

namespace gorm {

namespace {

// Deletes a thread's string when the thread ends, and the main thread's at static destruction.
boost::thread_specific_ptr<std::string> label;

} // namespace

void setThreadLabel(std::string const& name)
{
    label.reset(new std::string(name));
}

void setThreadLabel(std::string&& name)
{
    label.reset(new std::string(std::move(name)));
}

std::optional<std::string> threadLabel()
{
    std::string const* const name = label.get();
    if (name == nullptr)
        return std::nullopt;
    return *name;
}

} // namespace gorm
