#pragma once

// A console reporter that also keeps each benchmark's time per iteration, so that a program
// which measures the library next to a peer can print the ratio of each pair once everything
// has run: both sides measured in the same run, on the same machine, under the same load.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class PeerRatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that saved runs read as plain text.
    PeerRatioReporter() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_Defaults : OO_None) {}

    void ReportRuns(std::vector<Run> const& runs) override
    {
        // With repetitions the median stands for the benchmark; it is reported after the runs.
        for (auto const& run : runs) {
            bool const wanted = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
            if (wanted && !run.error_occurred)
                nanoseconds_[run.run_name.str()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // One line per pair that ran: our time, the peer's, and ours divided by the peer's (below 1
    // is faster than the peer).
    void printRatios(char const* peerName, std::vector<std::pair<std::string, std::string>> const& pairs) const
    {
        std::printf("\n%-32s %12s %12s %10s\n", "ours / peer", "ours ns", peerName, "time ratio");
        for (auto const& [ours, peer] : pairs) {
            auto const mine = nanoseconds_.find(ours);
            auto const theirs = nanoseconds_.find(peer);
            if (mine == nanoseconds_.end() || theirs == nanoseconds_.end())
                continue;
            std::printf("%-32s %12.1f %12.1f %10.3f\n", ours.c_str(), mine->second, theirs->second,
                        mine->second / theirs->second);
        }
    }

private:
    std::map<std::string, double> nanoseconds_;
};

} // namespace bench
