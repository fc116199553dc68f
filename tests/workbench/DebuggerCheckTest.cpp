// The debugger check reads the TracerPid line of a process's status.

#include "workbench/DebuggerCheck.h"

#include <gtest/gtest.h>

namespace {

TEST(DebuggerCheck, TheTracerPidLineTellsADebugger) {
    const struct {
        const char* Status;
        qint64 Pid;
    } cases[] = {
        {"Name:\tx\nTracerPid:\t0\nUid:\t1", 0},
        {"Name:\tx\nTracerPid:\t4321\n", 4321},
        {"Name:\tx\n", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TracerPidOf(c.Status), c.Pid) << c.Status;
}

} // namespace
