#pragma once

// Shared pieces of the script host tests: a print collector and a clock that moves on
// every reading (so that the hosts' polls come due while a script runs).

#include "scripting/UScript.h"
#include "workbench/MonotonicClock.h"

#include <QStringList>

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
