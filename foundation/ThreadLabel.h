#pragma once

#include <optional>
#include <string>

namespace gorm {

// A diagnostic name for the calling thread, kept by the process and never given to the
// operating system. Each thread sees only its own.
void setThreadLabel(std::string const& name);
void setThreadLabel(std::string&& name);

// The calling thread's name, or nothing when it never set one.
std::optional<std::string> threadLabel();

} // namespace gorm
