#pragma once

// The monotonic clock that stopwatches and timeouts read: the system's steady clock in the
// program, a clock moved by hand in tests.

#include <QtGlobal>

class IMonotonicClock {
public:
    virtual ~IMonotonicClock() = default;
    // Nanoseconds since an arbitrary fixed point; never goes backwards.
    virtual qint64 NowNanoseconds() const = 0;
};

// The steady clock of the system (one process-wide object).
const IMonotonicClock& SystemMonotonicClock();

// A clock that stands still until moved.
class TManualClock : public IMonotonicClock {
public:
    qint64 NowNanoseconds() const override { return FNow; }
    void AdvanceMilliseconds(qint64 ms) { FNow += ms * 1000000; }
    void AdvanceNanoseconds(qint64 ns) { FNow += ns; }

private:
    qint64 FNow = 0;
};
