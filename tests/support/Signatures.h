#pragma once

#include "foundation/Bytes.h"

#include <utility>

namespace kox::test {

// A DER signature of two INTEGERs holding the given value bytes.
ondine::Blob der(ondine::Blob const& r, ondine::Blob const& s);

// The value bytes of R and S of a strict DER signature.
std::pair<ondine::Blob, ondine::Blob> integersOf(ondine::Slice signature);

// order - value, for a value of at most 32 bytes below the group order, with a 0x00 in front
// when the result's top bit is set.
ondine::Blob orderMinus(ondine::Blob value);

// The same signature with S replaced by order - S: still valid, but not fully canonical.
ondine::Blob highSTwin(ondine::Slice signature);

} // namespace kox::test
