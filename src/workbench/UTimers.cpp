/*
 * Implements the pausable stopwatch. Time is kept in nanoseconds from the given monotonic clock,
 * the runs before a pause are added to an accumulated sum, and only the results are cut to whole
 * milliseconds.
 */
#include "workbench/UTimers.h"

namespace {
constexpr qint64 NanosecondsPerMillisecond = 1000000;
}

void THiresTimer::Start() {
    FAccumulated = 0;
    FStart = FClock->NowNanoseconds();
    FLatest = FStart;
    FPaused = false;
}

void THiresTimer::Pause() {
    if (FPaused)
        return;
    FAccumulated += RunningNanoseconds();
    FPaused = true;
}

void THiresTimer::Resume() {
    if (!FPaused)
        return;
    FStart = FClock->NowNanoseconds();
    FLatest = FStart;
    FPaused = false;
}

qint64 THiresTimer::Elapsed() {
    return RunningNanoseconds() / NanosecondsPerMillisecond;
}

qint64 THiresTimer::Total() {
    // Summed in nanoseconds, so that many short runs do not each lose their fraction.
    return (FAccumulated + RunningNanoseconds()) / NanosecondsPerMillisecond;
}

// Also stores the reading in FLatest; time spent paused is never counted, because Resume moves
// FStart to now.
qint64 THiresTimer::RunningNanoseconds() {
    if (FPaused)
        return 0;
    FLatest = FClock->NowNanoseconds();
    return FLatest - FStart;
}

QString NiceFormatTime(qint64 milliseconds) {
    return QString::number(milliseconds) + QStringLiteral(" ms");
}
