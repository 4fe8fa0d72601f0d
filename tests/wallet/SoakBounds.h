#pragma once

#include "tests/support/qt/ProcessMemory.h"

#include <cstdlib>

namespace kox::test {

// The most the process's peak resident size may rise over a run, above where it stood when the
// run began. A run of ordinary sessions rises by 14 MiB over seeds 19, 4 and 2 for 8 s each, and
// by 15 MiB over five seeds of 30 s (its first session loads what the window needs once; each
// window's memory is freed with it, for the next to use): measured in a RelWithDebInfo build with
// the hostile server's misbehaviours that cost a client nothing to keep (garbled, cut, oversized,
// repeated, reordered, retyped and stalled messages, replies to ids never asked, disconnections).
// Names read as one, deep nesting and floods may cost the wallet at most 50 MB more, and so may
// each attack the server keeps to alone. In the soak of the seeded mix the server runs in this
// process and its share is in the figure, small and bounded: a flood waits for the client's
// socket to drain below 64 KiB, a relay holds at most 64 KiB each way, and no message is more than
// a few hundred kilobytes. Under one attack alone it runs apart, and the figure is the wallet's.
constexpr double ordinarySessionMiB = 15;
constexpr double peakBoundMiB = ordinarySessionMiB + 50e6 / (1 << 20);

// Under AddressSanitizer freed blocks wait in its quarantine, resident: the size is not the wallet's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool residentSizeIsTheWallets = false;
#else
constexpr bool residentSizeIsTheWallets = true;
#endif

// How long a soak runs: a few seconds in the suite (that many); KOX_SOAK_SECONDS asks for a
// longer run by hand.
inline int soakSeconds(int inTheSuite)
{
    char const* const asked = std::getenv("KOX_SOAK_SECONDS");
    return asked ? std::atoi(asked) : inTheSuite;
}

} // namespace kox::test
