#pragma once

// A process's resident memory from /proc (this process's unless another is named), for the
// benchmarks, soaks and tests that bound how far a run made it grow.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace kox::test {

// Under AddressSanitizer freed blocks wait in its quarantine, resident: a process's resident size
// is then more than what its code holds, and a bound of it tells nothing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool residentSizeIsWhatIsHeld = false;
#else
constexpr bool residentSizeIsWhatIsHeld = true;
#endif

// A /proc/<process>/status figure, in KiB: "VmRSS" now, "VmHWM" the peak since the last resetPeak
// (since the process started, for one that never reset it); -1 when it cannot be read.
inline qint64 statusKiB(QByteArray const& name, QString const& process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray const& line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// From here on the peak resident size is measured anew.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// How far the process's peak resident size rose above where it stood (resident KiB), in MiB.
inline double peakMiBAbove(qint64 residentKiB)
{
    return static_cast<double>(statusKiB("VmHWM") - residentKiB) / 1024;
}

} // namespace kox::test
