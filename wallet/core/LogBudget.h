#pragma once

#include <chrono>

// The lines that a server's messages may write to the log. A malformed or unrequested message
// takes a server two bytes and writes a line of some 150: a flood of them would write megabytes a
// second to wherever the log goes. Up to burst lines are written at once, then perSecond lines a
// second; the lines left out are counted, and the next line admitted is preceded by one that says
// how many. So a server makes the wallet write at most some 1.5 KB of log a second.
class LogBudget {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr double burst = 50;
    static constexpr double perSecond = 10;

    // Whether one more line may be written at that time. When lines were left out before it,
    // writes the line that says how many first.
    bool admit(Clock::time_point now = Clock::now());

private:
    double lines_ = burst;
    Clock::time_point last_{};
    bool started_ = false;
    long long leftOut_ = 0;
};
