// device_integration_test.cpp: the target connection's state reaches the
// widgets, and the device reads its system variables from the one store,
// joined by the application's wiring alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <cstdlib>
#include <thread>

#include "app/wiring.h"
#include "device/device.h"
#include "device/probelib.h"
#include "foundation/app/appvars.h"
#include "ui/widgets/widgets_hooks.h"

namespace {

TEST(DeviceIntegration, ConnectionStateAndSystemVariablesThroughTheWiring) {
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  APP_InstallServices();

  EXPECT_FALSE(WIDGETS_IsConnected());  // no device yet
  {
    CDevice device(false);
    EXPECT_FALSE(WIDGETS_IsConnected());
    device.SetConnectedForTest(true);
    EXPECT_TRUE(WIDGETS_IsConnected());
    device.SetConnectedForTest(false);
    EXPECT_FALSE(WIDGETS_IsConnected());
  }

  struct Case {
    DEVICE_SYSVARS which;
    int id;
    I64 value;
  } cases[] = {
      {DSV_INITIAL_PROGRAM_OP_COMPLETE, VAR_INITIAL_PROGRAM_OP_COMPLETE, 1},
      {DSV_STARTUP_COMPLETION_PC, VAR_STARTUP_COMPLETION_PC, 0x8000124},
      {DSV_BREAK_AT_THIS_PC, VAR_BREAK_AT_THIS_PC, 0x20000010},
      {DSV_BREAKPOINT_TYPE, VAR_BREAKPOINT_TYPE, 2},
      {DSV_TRACE_SOURCE, VAR_TRACE_SOURCE, 3},
  };
  for (const Case& c : cases) {
    const I64 old = APPVAR_Get(c.id);
    APPVAR_Set(c.id, c.value);
    EXPECT_EQ(DEVICE_GetSysVar(c.which), c.value) << "variable " << c.id;
    APPVAR_Set(c.id, old);
  }
}

}  // namespace

namespace {

// A probe-library error raised off the GUI thread becomes a box on it, which
// blocks nothing.
TEST(DeviceIntegration, ProbeLibraryErrorShownAsABoxOnTheGuiThread) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  APP_InstallServices();
  PROBELIB_ResetForTest("/nonexistent-zelta-folder");
  int rc = 0;
  std::thread worker([&rc] { rc = PROBELIB_Load(1); });
  worker.join();
  if (rc >= 0) {
    PROBELIB_ResetForTest(nullptr);
    GTEST_SKIP() << "a probe library was found through the settings (" << rc << ")";
  }
  QMessageBox* shown = nullptr;
  for (int i = 0; i < 200 && !shown; i++) {
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box && box->isVisible()) shown = box;
    }
  }
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->windowTitle(), "Vexo Error");
  EXPECT_TRUE(shown->text().startsWith("Target DLL ")) << shown->text().toStdString();
  EXPECT_TRUE(shown->text().endsWith(" not found !")) << shown->text().toStdString();
  EXPECT_FALSE(shown->isModal());
  shown->close();
  PROBELIB_ResetForTest(nullptr);
}

}  // namespace
