/*
 * Supplies the program's steady clock: one function-local static TSteadyClock, built on first call
 * and shared by every caller, reads std::chrono::steady_clock in nanoseconds.
 */
#include "workbench/MonotonicClock.h"

#include <chrono>

namespace {

class TSteadyClock : public IMonotonicClock {
public:
    qint64 NowNanoseconds() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace

const IMonotonicClock& SystemMonotonicClock() {
    static const TSteadyClock clock;
    return clock;
}
