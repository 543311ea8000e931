// app_testutil.h: shared helpers of the foundation tests: a Qt core
// application on demand and a capture of the log router's standard output.
#pragma once

#include <QString>

#include "common/log_capture.h"

inline void TEST_EnsureCoreApp() { TEST_EnsureCoreApp("foundation_tests"); }
