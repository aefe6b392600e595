#pragma once

// The figures every bench program prints: the process's peak memory and a timer's
// milliseconds.

#include <QElapsedTimer>

#include <sys/resource.h>

/// The process's peak resident memory so far, in MiB.
inline double PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

/// The time \a timer has run, in milliseconds.
inline double Ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}
