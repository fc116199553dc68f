/*
 * Keeps one non-owning stack of objects for the whole run, plus an atomic on/off switch that any
 * thread may set or read.
 */
#include "workbench/UStack.h"

#include <QObject>

#include <atomic>

namespace {
std::atomic<bool> LogStackSwitch{false};
}

TLIFO<QObject>& LogStack() {
    static TLIFO<QObject> stack(false);
    return stack;
}

void EnableLogStack(bool enabled) {
    LogStackSwitch = enabled;
}

bool LogStackEnabled() {
    return LogStackSwitch;
}
