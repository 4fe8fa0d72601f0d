#pragma once

// A console reporter that also keeps each benchmark's time per iteration, so that a program
// which measures the library next to a peer can print the ratio of each pair once everything
// has run: both sides measured in the same run, on the same machine, under the same load.
// Register the benchmarks with fastestRun to have the fastest repetition reported.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The fastest of the repetitions, as the statistic "min".
inline benchmark::internal::Benchmark* fastestRun(benchmark::internal::Benchmark* benchmark)
{
    return benchmark->ComputeStatistics("min", [](std::vector<double> const& times) {
        return *std::min_element(times.begin(), times.end());
    });
}

class PeerRatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that saved runs read as plain text.
    PeerRatioReporter() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_Defaults : OO_None) {}

    void ReportRuns(std::vector<Run> const& runs) override
    {
        // With repetitions the median and the fastest run stand for the benchmark; they are
        // reported after the runs. On a machine that others share, the fastest run is the one
        // least disturbed.
        for (auto const& run : runs) {
            if (run.error_occurred)
                continue;
            double const nanoseconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                median_[run.run_name.str()] = nanoseconds;
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "min")
                fastest_[run.run_name.str()] = nanoseconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // One line per pair that ran: our time and the peer's, as medians and as the fastest runs,
    // each with ours divided by the peer's (below 1 is faster than the peer).
    void printRatios(char const* peerName, std::vector<std::pair<std::string, std::string>> const& pairs) const
    {
        std::printf("\n%-32s %12s %12s %8s %12s %12s %8s\n", "ours / peer (median, fastest)", "ours ns", peerName,
                    "ratio", "ours ns", peerName, "ratio");
        for (auto const& [ours, peer] : pairs) {
            auto const mine = median_.find(ours);
            auto const theirs = median_.find(peer);
            if (mine == median_.end() || theirs == median_.end())
                continue;
            double const myFastest = fastest_.at(ours);
            double const theirFastest = fastest_.at(peer);
            std::printf("%-32s %12.1f %12.1f %8.3f %12.1f %12.1f %8.3f\n", ours.c_str(), mine->second, theirs->second,
                        mine->second / theirs->second, myFastest, theirFastest, myFastest / theirFastest);
        }
    }

private:
    std::map<std::string, double> median_;
    std::map<std::string, double> fastest_;
};

} // namespace bench
