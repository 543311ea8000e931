// main.cpp: an offscreen application with the program's wiring, fresh
// per-user settings, and the main window built and shown once for all tests.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <cstdlib>

#include "app/wiring.h"
#include "common/fake_probe.h"
#include "commands/cmdparse.h"
#include "commands/cmdrun.h"
#include "core/corehost.h"
#include "device/probelib.h"
#include "foundation/app/msgcatalog.h"
#include "state_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"

CMainWindow* STATE_MainWindow() { return GetMainWindow(); }

STATE_CorePluginGuard::~STATE_CorePluginGuard() {
  if (COREHOST_IsPluginInitialized()) COREHOST_DeinitPlugin();
}

bool STATE_WaitFor(const std::function<bool()>& done, int timeoutMs) { return fakeprobe::WaitFor(done, timeoutMs); }

I64 STATE_RunLine(const QString& line, QString* error) {
  QString parseError;
  bool ok = false;
  const CMD_INFO info = CMD_ParseConsoleLine(line, &parseError, &ok);
  if (!ok) {
    if (error) *error = parseError;
    return -1;
  }
  if (!CMD_IsEnabled(info.Id)) {
    // Refused as the console refuses it: the arguments the line stored go
    // with the run, so that a later click on the command's button runs it
    // without them.
    CMD_ClearArgs(info.Id);
    if (error) *error = QStringLiteral("Command disabled");
    return -1;
  }
  CMD_SetError(info.Id, QString(), QString());
  CMD_Trigger(info.Id);
  if (error) *error = CMD_GetError(info.Id);
  return CMD_GetResult(info.Id);
}

I64 STATE_Exec(const QString& name, const QStringList& args, QString* error) {
  const I32 id = CMD_FindByName(name);
  CMD_SetArgs(id, args);
  CMD_SetError(id, QString(), QString());
  CMD_Trigger(id);
  if (error) *error = CMD_GetError(id);
  return CMD_GetResult(id);
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir home;
  setenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit().constData(), 1);
  setenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit().constData(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  MSG_Init();
  APP_InstallServices();
  // The simulated probe library lies in the program folder, not beside the
  // test.
  PROBELIB_ResetForTest(ZELTA_BIN_DIR);
  CMainWindow* w = GetMainWindow();
  w->show();
  if (!QTest::qWaitFor([w] { return w->continuationDone; }, 20000)) return 3;
  // These tests read what a command left (its error, arguments, abort) as
  // the main window's own callers do; the console window's echo, which
  // consumes the invocation, is tested with the console.
  if (w->consoleWindow && MW_GetWindowCalls().removeCommandListener) {
    QList<CWindow*> windows = w->findChildren<CWindow*>();
    windows.prepend(w);
    for (CWindow* window : windows) MW_GetWindowCalls().removeCommandListener(w->consoleWindow, window);
  }
  return RUN_ALL_TESTS();
}
