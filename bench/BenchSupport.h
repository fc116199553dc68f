#pragma once

// What the benchmark programs report to bench/run.sh: the time of the work they measure
// themselves, and the process's peak memory.

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <sys/resource.h>

#include <cstdio>

namespace bench {

// The largest resident set so far, in KiB.
inline long PeakRSSKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The processor time the process has used so far (user and system), in nanoseconds.
inline qint64 CpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) {
        return qint64(t.tv_sec) * 1000000000 + t.tv_usec * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// Hands the measured nanoseconds to bench/run.sh, through the file $BENCH_ELAPSED_FILE names.
inline void WriteElapsedFile(qint64 ns) {
    QFile file(qEnvironmentVariable("BENCH_ELAPSED_FILE"));
    if (!file.fileName().isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(ns));
}

// The same, and shows them.
inline void ReportElapsed(qint64 ns) {
    WriteElapsedFile(ns);
    std::fprintf(stderr, "%.3f ms\n", double(ns) / 1e6);
}

} // namespace bench
