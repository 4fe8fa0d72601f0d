#pragma once

#include "foundation/Bytes.h"
#include "protocol/STBase.h"

#include <string>

namespace kox::test {

// The upper-case hex of what the value serializes to (no field header).
std::string wireHex(ondine::STBase const& value);

// Bytes of a hex text written in a test; a malformed text fails the running test.
ondine::Blob bytesOf(std::string const& hex);

} // namespace kox::test
