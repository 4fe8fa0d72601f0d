#pragma once

#include "protocol/STObject.h"

#include <string>

namespace ondine {

// The memos a transaction may carry: at most 1024 bytes of them, only Memo objects holding
// only MemoType, MemoData and MemoFormat, and type and format in characters allowed in URLs.
// On failure reason tells which rule failed; it is left alone on success.
bool checkMemos(STObject const& object, std::string& reason);

} // namespace ondine
