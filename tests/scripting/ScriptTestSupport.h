#pragma once

// Shared pieces of the script host tests: a print collector and a clock that moves on
// every reading (so that the hosts' polls come due while a script runs).

#include "scripting/UScript.h"
#include "workbench/MonotonicClock.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <time.h>
#include <vector>

// Collects every piece a host prints.
struct TPrintCollector {
    QStringList Pieces;
    void Attach(TScript& host) {
        host.SetOnPrint([this](TScript*, const QString& value) { Pieces << value; });
    }
};

// Each reading is one millisecond later than the one before.
class TSteppingClock : public IMonotonicClock {
public:
    qint64 NowNanoseconds() const override { return FNow += 1'000'000; }

private:
    mutable qint64 FNow = 0;
};

// A poll that asks the host to stop on its third call.
struct TStoppingPoll {
    int Calls = 0;
    void Attach(TScript& host) {
        host.SetOnPoll([this](TScript* sender) {
            if (++Calls == 3)
                sender->Stop();
        });
    }
};

// The times of a host's polls on the real clock, and the processor time its thread had used
// at each; it asks the host to stop after StopAfter polls.
struct TTimedPolls {
    int StopAfter = 30;
    std::vector<qint64> Times;
    std::vector<qint64> ThreadTimes;
    void Attach(TScript& host) {
        host.SetOnPoll([this](TScript* sender) {
            Times.push_back(SystemMonotonicClock().NowNanoseconds());
            ThreadTimes.push_back(ThreadProcessorNanoseconds());
            if (int(Times.size()) == StopAfter)
                sender->Stop();
        });
    }
    // The processor time the script's thread ran between polls, shortest first. A loaded
    // machine may hold the thread back between two polls; what it ran without polling is what
    // a poll that does not come shows.
    std::vector<qint64> Gaps() const {
        std::vector<qint64> gaps;
        for (size_t i = 1; i < ThreadTimes.size(); ++i)
            gaps.push_back(ThreadTimes[i] - ThreadTimes[i - 1]);
        std::sort(gaps.begin(), gaps.end());
        return gaps;
    }
    static qint64 ThreadProcessorNanoseconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
};

// Stops the host once the limit has passed, so that a run whose own stop never comes still
// ends (and its test fails on what it checks) instead of hanging.
class TStopGuard {
public:
    TStopGuard(TScript& host, std::chrono::seconds limit)
        : FThread([this, &host, limit] {
              std::unique_lock<std::mutex> lock(FLock);
              if (!FDone.wait_for(lock, limit, [this] { return FFinished; })) {
                  host.Stop();
                  FFired = true;
              }
          }) {}
    ~TStopGuard() { Finish(); }
    // Whether the guard had to stop the host; call after the run.
    bool Fired() {
        Finish();
        return FFired;
    }

private:
    void Finish() {
        {
            std::lock_guard<std::mutex> guard(FLock);
            FFinished = true;
        }
        FDone.notify_all();
        if (FThread.joinable())
            FThread.join();
    }

    std::mutex FLock;
    std::condition_variable FDone;
    bool FFinished = false;
    bool FFired = false;
    std::thread FThread;
};
