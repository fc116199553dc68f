#pragma once

// Whether a debugger traces this process (read from /proc/self/status).

#include <QByteArray>

// The TracerPid line of a /proc/<pid>/status text; 0 when there is none.
qint64 TracerPidOf(const QByteArray& status);
// Whether a debugger traces this process.
bool UnderDebugger();
