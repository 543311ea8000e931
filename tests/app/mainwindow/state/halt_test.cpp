// The main window's reactions to exports, a saved project file, and halts:
// an export at the size limit is not opened, saving the project file offers
// to reload it, the break-at-symbol notification runs once, every halt
// report is followed by the after-halt notifications, and Halt stands in
// for Continue while the target runs.
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/log_capture.h"
#include "core/core_plugin_api.h"
#include "core/corehost.h"
#include "device/devevt.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "script/scrhost.h"
#include "state_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

}  // namespace

TEST(MainWindowHalt, ExportSizeLimit) {
  CMainWindow* w = STATE_MainWindow();
  CSourceWindow* source = qobject_cast<CSourceWindow*>(w->sourceWindow);
  ASSERT_NE(source, nullptr);
  QTemporaryDir dir;
  const QString big = dir.path() + "/big.txt", small = dir.path() + "/small.txt";
  {
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.resize(5242880);
    QFile g(small);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.resize(5242879);
  }
  TEST_LogCapture log;
  w->OnFileExported(big);
  EXPECT_EQ(source->GetFile(big).tabIndex, -1);
  EXPECT_EQ(log.Count("too big for being auotmatically loaded into source viewer"), 1) << log.Text();
  w->OnFileExported(small);
  EXPECT_NE(source->GetFile(small).tabIndex, -1);
  // Exported again, the document is read afresh: closed, then opened.
  w->OnFileExported(small);
  EXPECT_NE(source->GetFile(small).tabIndex, -1);
  source->Close(small);
}

TEST(MainWindowHalt, SavedProjectFileOffersAReload) {
  CMainWindow* w = STATE_MainWindow();
  const QString project = QStringLiteral("/p/demo.vxdebug");
  SCR_SetProjectFilePath(project);
  static QString title;
  static int asked = 0;
  asked = 0;
  CMessageBox::ExecHook = [](CMessageBox* box) {
    asked++;
    title = box->windowTitle();
    box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::Yes));
  };
  const I32 open = CMD_FindByName("File.Open");
  CMD_ClearInvocation(open);
  w->OnDocSaved(QStringLiteral("/p/other.c"));
  EXPECT_EQ(asked, 0);
  w->OnDocSaved(project);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(title.contains("Project File Modified")) << title.toStdString();
  EXPECT_EQ(CMD_GetStoredArgs(open).value(0), project);
  // While another box is open nothing is asked.
  CMessageBox::BoxOpen = true;
  w->OnDocSaved(project);
  CMessageBox::BoxOpen = false;
  EXPECT_EQ(asked, 1);
  CMessageBox::ExecHook = nullptr;
  SCR_SetProjectFilePath(QString());
}

// While the target runs Halt is shown and Continue hidden; disconnected the
// Halt entry is grey.
TEST(MainWindowHalt, HaltStandsInForContinueWhileRunning) {
  CMainWindow* w = STATE_MainWindow();
  CDevice* device = GetDevice();
  ASSERT_FALSE(device->IsConnected());
  w->ui.actionDebugContinue->setVisible(true);
  w->UpdateActionDebugHaltResume();
  EXPECT_FALSE(w->ui.actionDebugContinue->isVisible());
  EXPECT_TRUE(w->ui.actionDebugHalt->isVisible());
  EXPECT_FALSE(w->ui.actionDebugHalt->isEnabled());
  EXPECT_TRUE(CMD_IsEnabled(CMD_FindByName("Debug.Halt")));
  EXPECT_TRUE(CMD_IsEnabled(CMD_FindByName("Debug.Continue")));
}

// At the break-at-symbol address the project's notification runs once;
// the next halt there performs the address's breakpoint actions instead
// (a script function set on the breakpoint).
TEST(MainWindowHalt, BreakAtSymbolNotificationRunsOnce) {
  CMainWindow* w = STATE_MainWindow();
  CDevice* device = GetDevice();
  ASSERT_EQ(SCR_LoadScript("int calls;\nint Calls() { return calls; }\n"
                           "int bpCalls;\nint BpCalls() { return bpCalls; }\n"
                           "void OnBreak(void) { bpCalls = bpCalls + 1; }\n"
                           "void OnDebugStartBreakSymReached(void) { calls = calls + 1; }\n"),
            0)
      << SCR_GetLastError().toStdString();
  const U64 pc = 0x1234;
  // A breakpoint at the address whose action calls a script function.
  QString error;
  STATE_RunLine("Break.Set(0x1234)", &error);
  ASSERT_TRUE(error.isEmpty()) << "Break.Set: " << error.toStdString();
  // The breakpoint list takes the new breakpoint when its job has run.
  auto setAction = [&] {
    STATE_RunLine("Break.SetCmdOnAddr(0x1234, \"OnBreak\")", &error);
    return error.isEmpty();
  };
  ASSERT_TRUE(STATE_WaitFor(setAction, 5000)) << error.toStdString();
  device->SetPcForTest(pc, true, true, true);
  APPVAR_Set(VAR_BREAK_AT_THIS_PC, (I64)pc);
  APPVAR_Set(VAR_RUN_TO_SYMBOL_DONE, 1);
  auto count = [](const char* function) {
    I64 n = -1;
    EXPECT_EQ(SCR_CallFunction(function, 0, {}, &n), 0) << function;
    return n;
  };
  // The first halt there: the notification, not the breakpoint's action.
  w->NotifyScriptsAndPluginsAfterTargetHalt();
  EXPECT_EQ(APPVAR_Get(VAR_RUN_TO_SYMBOL_DONE), 2);
  EXPECT_EQ(count("Calls"), 1);
  EXPECT_EQ(count("BpCalls"), 0);
  // The next: the breakpoint's action, the notification not again.
  w->NotifyScriptsAndPluginsAfterTargetHalt();
  EXPECT_EQ(APPVAR_Get(VAR_RUN_TO_SYMBOL_DONE), 2);
  EXPECT_EQ(count("Calls"), 1);
  EXPECT_EQ(count("BpCalls"), 1);
  STATE_RunLine("Break.ClearAll()", &error);
  SCR_Release();
  device->SetPcForTest(~0ull, false, false, false);
  APPVAR_Set(VAR_BREAK_AT_THIS_PC, -1);
  APPVAR_Set(VAR_RUN_TO_SYMBOL_DONE, 0);
}

namespace {

// Counts the halts the windows hear of.
class HaltCounter : public CDeviceEventListener {
 public:
  HaltCounter() { DEVEVT_AddListener(this); }
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override {
    halts++;
    lastPc = pc;
    lastReason = reason;
  }
  int halts = 0;
  U64 lastPc = 0;
  int lastReason = -1;
};

int coreNotes = 0;
int coreScriptFlag = -1;
CP_I32 CountCoreNote(CP_U8 scriptDefined) {
  coreNotes++;
  coreScriptFlag = scriptDefined;
  return 0;
}

I64 ScriptHalts() {
  I64 n = -1;
  return SCR_CallFunction("Halts", 0, {}, &n) == 0 ? n : -1;
}

}  // namespace

// Every halt the user sees, whoever reported it, is followed 100 ms later
// by the after-halt notifications: the core plug-in, then the project
// script. A stop on a hidden start-up breakpoint is none of theirs.
TEST(MainWindowHalt, AfterHaltNotificationsFollowEveryHaltReport) {
  CMainWindow* w = STATE_MainWindow();
  CDevice* device = GetDevice();
  ASSERT_FALSE(device->IsConnected());
  ASSERT_EQ(SCR_LoadScript("int halts;\nint Halts() { return halts; }\n"
                           "void AfterTargetHalt(void) { halts = halts + 1; }\n"),
            0)
      << SCR_GetLastError().toStdString();
  // The host's copy of the plug-in table gets a recording entry for the
  // test's duration.
  CORE_PLUGIN_API* api = const_cast<CORE_PLUGIN_API*>(COREHOST_GetPluginApi());
  const auto kept = api->OnAfterTargetHalt;
  api->OnAfterTargetHalt = CountCoreNote;
  APPVAR_Set(VAR_RESET_MODE, RM_RESET_HALT);
  APPVAR_Set(VAR_FLAG_ATTACHED, 0);
  APPVAR_Set(VAR_STARTUP_COMPLETE, 1);
  APPVAR_Set(VAR_STARTUP_COMPLETION_PC, -1);
  APPVAR_Set(VAR_BREAK_AT_THIS_PC, -1);
  const U64 pc = 0x2468;
  device->SetPcForTest(pc, true, true, true);
  HaltCounter windows;
  struct Case {
    const char* report;
    std::function<void()> raise;
    int notes;        // after-halt notifications expected
    int windowHalts;  // halts another listener hears
  } cases[] = {
      {"halt at a breakpoint", [&] { w->OnDeviceHaltDone(pc, HALT_REASON_BP); }, 1, 0},
      {"step", [&] { w->OnDeviceStepped(pc); }, 1, 0},
      {"halt after a reset", [&] { w->EnsureHaltedAt(pc); }, 1, 1},
      {"hidden breakpoint", [&] { w->OnDeviceHaltDone(pc, HALT_REASON_HIDDEN_BP); }, 0, 0},
  };
  for (const Case& c : cases) {
    coreNotes = 0;
    coreScriptFlag = -1;
    windows.halts = 0;
    const I64 before = ScriptHalts();
    c.raise();
    if (c.notes) {
      EXPECT_TRUE(STATE_WaitFor([&] { return ScriptHalts() == before + c.notes; }, 5000)) << c.report;
      EXPECT_EQ(coreNotes, c.notes) << c.report;
      EXPECT_EQ(coreScriptFlag, 1) << c.report;
    } else {
      // Whether or not the halt armed the after-halt wait: once it has run
      // out, nothing of it is left to come.
      EXPECT_TRUE(STATE_WaitFor([&] { return !w->targetHaltedTimer->isActive(); }, 5000)) << c.report;
      EXPECT_EQ(ScriptHalts(), before) << c.report;
      EXPECT_EQ(coreNotes, 0) << c.report;
    }
    EXPECT_EQ(windows.halts, c.windowHalts) << c.report;
    if (c.windowHalts) {
      EXPECT_EQ(windows.lastPc, pc) << c.report;
      EXPECT_EQ(windows.lastReason, HALT_REASON_RESET) << c.report;
    }
  }
  api->OnAfterTargetHalt = kept;
  SCR_Release();
  device->SetPcForTest(~0ull, false, false, false);
}
