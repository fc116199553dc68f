#pragma once

// The millisecond stopwatch and the text of a duration.

#include "workbench/MonotonicClock.h"

#include <QString>

// A stopwatch on a monotonic clock that can be paused (the batch runner pauses it while a
// prompt waits for the user). While paused, Elapsed is 0 and Total is the time accumulated
// before the pause.
class THiresTimer {
public:
    // A new stopwatch runs from its creation, as after Start.
    explicit THiresTimer(const IMonotonicClock& clock = SystemMonotonicClock())
        : FClock(&clock), FStart(clock.NowNanoseconds()), FLatest(FStart) {}

    // Zeroes the accumulated time and starts running.
    void Start();
    // Adds the running time to the accumulated time and stops running (nothing when paused).
    void Pause();
    // Runs again from now (nothing while running).
    void Resume();
    // Milliseconds since the last Start or Resume while running; 0 while paused.
    qint64 Elapsed();
    // Accumulated time plus the running time.
    qint64 Total();
    bool Paused() const { return FPaused; }

private:
    qint64 RunningNanoseconds();

    const IMonotonicClock* FClock;
    qint64 FAccumulated = 0; // nanoseconds of the runs before the last Pause
    qint64 FStart = 0;       // the clock at the last Start or Resume
    qint64 FLatest = 0;      // the clock at the last reading
    bool FPaused = false;
};

// "1500 ms".
QString NiceFormatTime(qint64 milliseconds);
