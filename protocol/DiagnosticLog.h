#pragma once

#include <string>

namespace ondine {

// One line at error level on the diagnostic journal, built and sent only when its sink
// accepts that level.
void logError(std::string const& text);

} // namespace ondine
