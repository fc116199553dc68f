#include "PsTestRunner.h"

#include <gtest/gtest.h>
