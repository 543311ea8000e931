// main.cpp: an offscreen application started as the program's entry starts
// it: the wiring, the automation server on a thread of its own, the probe
// and core plug-ins from the build, and the main window with its console,
// shown once for all tests.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <cstdlib>

#include "app/wiring.h"
#include "common/workdir_reset.h"
#include "commands/automation.h"
#include "core/corehost.h"
#include "device/probelib.h"
#include "foundation/app/appenv.h"
#include "foundation/app/msgcatalog.h"
#include "handlers_env.h"
#include "ui/mainwindow/mainwindow.h"

namespace handlers {
namespace {
QString _tempDir;
}
QString TempDir() { return _tempDir; }
}  // namespace handlers

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir home;
  handlers::_tempDir = home.path();
  setenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit().constData(), 1);
  setenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit().constData(), 1);
  setenv("HOME", home.path().toLocal8Bit().constData(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  TEST_KeepStartupDir();
  QApplication app(argc, argv);
  APP_GuiThreadId = QThread::currentThreadId();
  MSG_Init();
  APP_InstallServices();
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  PROBELIB_ResetForTest(ZELTA_BIN_DIR);
  APP_CmdLineOptions.port = QStringLiteral("0");
  CAutomationTask* task = CAutomationTask::Instance();
  QThread* thread = new QThread();
  task->moveToThread(thread);
  QObject::connect(thread, &QThread::started, task, &CAutomationTask::Init);
  thread->start();
  CMainWindow* w = GetMainWindow();
  w->show();
  if (!QTest::qWaitFor([w] { return w->continuationDone; }, 20000)) return 3;
  const int status = RUN_ALL_TESTS();
  QMetaObject::invokeMethod(task, [task] {
    task->Quit();
    task->HandleStateMachine();
  }, Qt::BlockingQueuedConnection);
  thread->quit();
  thread->wait();
  return status;
}
