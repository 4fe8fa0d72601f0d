/*
 * Limits log lines like a token bucket. Each call refills the line count by the time since the
 * last call, capped at burst, and spends one line. Each refusal is counted, and the next admitted
 * line reports the total.
 */
#include "wallet/core/LogBudget.h"

#include <QDebug>

#include <algorithm>

bool LogBudget::admit(Clock::time_point now)
{
    if (started_) {
        double const seconds = std::chrono::duration<double>(now - last_).count();
        // A clock that reads earlier adds nothing. After 0.25 s on an empty bucket, 2.5 lines are
        // available, so two are admitted and half a line is kept.
        lines_ = std::min(burst, lines_ + std::max(0.0, seconds) * perSecond);
    }
    started_ = true;
    last_ = now;
    if (lines_ < 1) {
        ++leftOut_;
        return false;
    }
    lines_ -= 1;
    if (leftOut_ > 0) {
        qDebug().noquote().nospace() << leftOut_ << " more lines about the server's messages were left out of the log";
        leftOut_ = 0;
    }
    return true;
}
