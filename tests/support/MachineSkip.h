#pragma once

#include <gtest/gtest.h>

// Skips the running test because this machine lacks what it needs (a locale, a processor
// feature), saying which. The test command prints the reason; a skip without this line fails
// the run there.
#define KOX_SKIP_ON_THIS_MACHINE(reason) GTEST_SKIP() << "Cannot run on this machine: " << reason
