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
