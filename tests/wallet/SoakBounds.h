#pragma once

#include "tests/support/qt/ProcessMemory.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace kox::test {

// The most the process's peak resident size may rise over a run, above where it stood when the
// run began. A run of ordinary sessions rises by 14 MiB over seeds 19, 4 and 2 for 8 s each, and
// by 15 MiB over five seeds of 30 s (its first session loads what the window needs once; each
// window's memory is freed with it, for the next to use): measured in a RelWithDebInfo build with
// the hostile server's misbehaviours that cost a client nothing to keep (garbled, cut, oversized,
// repeated, reordered, retyped and stalled messages, replies to ids never asked, disconnections).
// Names read as one, deep nesting and floods may cost the wallet at most 50 MB more, and so may
// each attack the server keeps to alone. The figure is the wallet's alone: the server that sends
// the mix or the attack runs apart.
constexpr double ordinarySessionMiB = 15;
constexpr double peakBoundMiB = ordinarySessionMiB + 50e6 / (1 << 20);

// The seeds of the hostile mix: KOX_SOAK_SEEDS (a comma-separated list) asks for others by hand.
inline std::vector<std::uint32_t> soakSeeds()
{
    char const* const asked = std::getenv("KOX_SOAK_SEEDS");
    std::vector<std::uint32_t> seeds;
    for (QString const& seed : QString::fromLatin1(asked ? asked : "19,4,2").split(',', Qt::SkipEmptyParts))
        seeds.push_back(seed.trimmed().toUInt());
    return seeds;
}

// How long the wallet meets the hostile mix of each seed in the suite.
constexpr int hostileMixSeconds = 8;

// How long a soak runs: a few seconds in the suite (that many); KOX_SOAK_SECONDS asks for a
// longer run by hand.
inline int soakSeconds(int inTheSuite)
{
    char const* const asked = std::getenv("KOX_SOAK_SECONDS");
    return asked ? std::atoi(asked) : inTheSuite;
}

} // namespace kox::test
