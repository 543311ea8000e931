// qtenv.cpp: one offscreen QApplication for the whole test run.
#include "ui/widgets/qtenv.h"

#include <gtest/gtest.h>
#include <cstdlib>

QApplication* TEST_App() {
  static int argc = 1;
  static char name[] = "widgets_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return app;
}

namespace {
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { TEST_App(); }
};
const ::testing::Environment* const _env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The system's font configuration library keeps its pattern caches until
// the process ends; those are its own, not leaks of the widgets under test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
