#pragma once

// Waits for a state while the event loop runs, then checks it as a gtest assertion. Qt's
// QTRY_* macros report to QTest's own log, which a gtest run does not have: a wait that never
// ends there returns from the test silently, and the test passes. These fail it instead.
// The wait is a bound for failures (testsupport::waitFor's), never a pause a test relies on.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#define ASSERT_EVENTUALLY(condition)                                                               \
    ASSERT_TRUE(testsupport::waitFor([&] { return bool(condition); }))                             \
        << "never became true: " #condition

#define ASSERT_EVENTUALLY_EQ(actual, expected)                                                     \
    do {                                                                                           \
        if (testsupport::waitFor([&] { return (actual) == (expected); }))                          \
            break;                                                                                 \
        ASSERT_EQ(actual, expected) << "after waiting";                                            \
    } while (false)
