// qtenv.cpp: one offscreen QApplication for the whole test run (actions and
// key sequences need the GUI side of Qt).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "foundation/app/msgcatalog.h"

namespace {
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "commands_tests";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    MSG_Init();  // the console texts come from the message catalogue
  }
};
const ::testing::Environment* const _env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace
