// qtenv.cpp: one offscreen QApplication for the whole run (timers, signals
// and the settings store need it), the message catalogue, and a fresh
// system-variable store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <cstdlib>

#include "foundation/app/appenv.h"
#include "foundation/app/msgcatalog.h"
#include "project/sysvar.h"

namespace {
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "project_tests";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    MSG_Init();
    APP_GuiThreadId = QThread::currentThreadId();
    SYSVAR_ResetAll();
  }
};
const ::testing::Environment* const _env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace
