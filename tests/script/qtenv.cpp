// qtenv.cpp: one offscreen QApplication for the whole test run (the command
// layer's actions need the GUI side of Qt) and the message catalogue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <cstdlib>

#include "foundation/app/appenv.h"

#include "foundation/app/msgcatalog.h"

namespace {
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "script_tests";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    MSG_Init();
    APP_GuiThreadId = QThread::currentThreadId();  // the log hands errors to the script here
  }
};
const ::testing::Environment* const _env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace
