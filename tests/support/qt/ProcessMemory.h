#pragma once

// The process's resident memory from /proc/self, for the benchmarks, soaks and tests that bound how
// far a run made it grow.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace kox::test {

// A /proc/self/status figure, in KiB: "VmRSS" now, "VmHWM" the peak since the last resetPeak.
inline qint64 statusKiB(QByteArray const& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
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
