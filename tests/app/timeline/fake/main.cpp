// main.cpp: an offscreen application with the program's wiring over the
// scriptable fake probe library, the main window built and shown once.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <cstdlib>

#include "app/wiring.h"
#include "device/probelib.h"
#include "foundation/app/appenv.h"
#include "foundation/app/msgcatalog.h"
#include "ui/mainwindow/mainwindow.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir home;
  setenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit().constData(), 1);
  setenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit().constData(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  APP_GuiThreadId = QThread::currentThreadId();
  MSG_Init();
  APP_InstallServices();
  // The device thread loads the fake in place of the probe library.
  PROBELIB_ResetForTest(ZELTA_FAKE_VEXO_DIR);
  CMainWindow* w = GetMainWindow();
  w->show();
  if (!QTest::qWaitFor([w] { return w->continuationDone; }, 20000)) return 3;
  return RUN_ALL_TESTS();
}
