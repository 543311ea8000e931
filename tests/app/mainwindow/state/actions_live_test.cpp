// The action state on the real window and the simulated probe: a script's
// Debug.Halt refused while no core plug-in is initialised and taken after;
// a session connected from the console, run and halted from the Debug
// toolbar, reset and erased through the probe commands, and disconnected,
// with the toolbar following each state.
#include <QAction>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/firmware.h"
#include "common/log_capture.h"
#include "core/core_plugin_api.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "state/sessionstate.h"
#include "state_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/toolbar.h"

namespace {

const char* kFixture = "demo_cm3_O0_dw5";

struct Row {
  bool connectShown, connectEnabled, stopShown, stopEnabled, continueShown, continueEnabled, haltShown, haltEnabled,
      stepsEnabled, resetEnabled;
};

// What the Debug toolbar and the split buttons show now.
Row Look(CMainWindow* w) {
  Row r;
  r.connectShown = w->connectPanel.buttonConnect->isVisibleTo(w->connectPanel.buttonConnect->parentWidget());
  r.connectEnabled = w->connectPanel.buttonConnect->isEnabled();
  r.stopShown = w->ui.actionDebugStop->isVisible();
  r.stopEnabled = w->ui.actionDebugStop->isEnabled();
  r.continueShown = w->ui.actionDebugContinue->isVisible();
  r.continueEnabled = w->ui.actionDebugContinue->isEnabled();
  r.haltShown = w->ui.actionDebugHalt->isVisible();
  r.haltEnabled = w->ui.actionDebugHalt->isEnabled();
  r.stepsEnabled = w->ui.actionDebugStepInto->isEnabled() && w->ui.actionDebugStepOver->isEnabled() &&
                   w->ui.actionDebugStepOut->isEnabled();
  r.resetEnabled = w->resetPanel.buttonReset->isEnabled();
  return r;
}

bool SameLook(const Row& a, const Row& b) {
  return a.connectShown == b.connectShown && a.connectEnabled == b.connectEnabled && a.stopShown == b.stopShown &&
         a.stopEnabled == b.stopEnabled && a.continueShown == b.continueShown &&
         a.continueEnabled == b.continueEnabled && a.haltShown == b.haltShown && a.haltEnabled == b.haltEnabled &&
         a.stepsEnabled == b.stepsEnabled && a.resetEnabled == b.resetEnabled;
}

// The actions follow a state change in passes of their own: the look is
// read once they have taken it (or the wait gave up, and the row says what
// differs).
void ExpectLook(CMainWindow* w, const Row& e, const char* state) {
  STATE_WaitFor([&] { return SameLook(Look(w), e); }, 5000);
  const Row r = Look(w);
  EXPECT_EQ(r.connectShown, e.connectShown) << state;
  EXPECT_EQ(r.connectEnabled, e.connectEnabled) << state;
  EXPECT_EQ(r.stopShown, e.stopShown) << state;
  EXPECT_EQ(r.stopEnabled, e.stopEnabled) << state;
  EXPECT_EQ(r.continueShown, e.continueShown) << state;
  EXPECT_EQ(r.continueEnabled, e.continueEnabled) << state;
  EXPECT_EQ(r.haltShown, e.haltShown) << state;
  EXPECT_EQ(r.haltEnabled, e.haltEnabled) << state;
  EXPECT_EQ(r.stepsEnabled, e.stepsEnabled) << state;
  EXPECT_EQ(r.resetEnabled, e.resetEnabled) << state;
}

// The symbol's range as nm prints it with its size.
bool NmRange(const std::string& elf, const char* name, U64* start, U64* size) {
  const std::string cmd = "arm-none-eabi-nm -S " + elf + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  char line[512];
  bool found = false;
  while (p && fgets(line, sizeof line, p)) {
    unsigned long long a = 0, s = 0;
    char type = 0, sym[256] = {};
    if (sscanf(line, "%llx %llx %c %255s", &a, &s, &type, sym) == 4 && strcmp(sym, name) == 0) {
      *start = a & ~1ull, *size = s, found = true;
    }
  }
  if (p) pclose(p);
  return found;
}

// Memory straight from the probe while the device thread waits.
U32 ReadWord(U64 address) {
  CDevice* d = GetDevice();
  QMutexLocker hold(&DEVICE_JobMutex());
  U8 data[4] = {}, states[4] = {};
  if (d->ReadMem(address, 4, 4, 4, MA_ALLOW_TARGET, nullptr, data, states) != 4) return 0xDEADBEEF;
  U32 v;
  memcpy(&v, data, 4);
  return v;
}

// The program counter straight from the probe while the device thread waits.
U64 ReadPC() {
  QMutexLocker hold(&DEVICE_JobMutex());
  return PROBEAPI_ReadReg(15) & ~1ull;
}

void Click(CMainWindow* w, QAction* action) {
  QWidget* button = w->ui.toolBarDebug->widgetForAction(action);
  ASSERT_NE(button, nullptr) << action->objectName().toStdString();
  ASSERT_TRUE(STATE_WaitFor([button] { return button->isVisible() && button->isEnabled(); }, 5000))
      << action->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

// Leaves the session disconnected whatever the test's outcome.
struct Disconnector {
  ~Disconnector() {
    CDevice* device = GetDevice();
    if (!device->IsConnected()) return;
    DEVICE_JOB job{};
    job.JobType = JT_DISCONNECT;
    device->ScheduleJob(&job, 3);
    STATE_WaitFor([device] { return !device->IsConnected(); });
  }
};

TEST(MainWindowActionsLive, SessionOnTheSimulatedProbe) {
  CMainWindow* w = STATE_MainWindow();
  CDevice* device = GetDevice();
  STATE_CorePluginGuard plugin;  // ends after the disconnect
  Disconnector disconnect;
  ASSERT_FALSE(device->IsConnected());
  ASSERT_FALSE(COREHOST_IsPluginInitialized());
  w->UpdateActions();

  // No core support yet: the run-control entries are grey and a script's
  // halt is refused.
  ExpectLook(w, {true, false, false, false, false, false, true, false, false, false}, "no core");
  QString error;
  STATE_RunLine("Debug.Halt()", &error);
  EXPECT_EQ(error, "Command disabled");
  EXPECT_FALSE(CMD_IsEnabled(CMD_FindByName("Debug.Halt")));

  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  ASSERT_EQ(w->InitCorePlugin(CORE_ID_CORTEX_M3, false), 0);
  EXPECT_TRUE(COREHOST_IsPluginInitialized());
  ExpectLook(w, {true, true, false, false, false, false, true, false, false, false}, "core ready");
  // The marker follows the core alone: the script's halt runs although the
  // entry stays grey (the disconnected device refuses it itself).
  EXPECT_TRUE(CMD_IsEnabled(CMD_FindByName("Debug.Halt")));
  EXPECT_FALSE(w->ui.actionDebugHalt->isEnabled());
  STATE_RunLine("Debug.Halt()", &error);
  EXPECT_NE(error, "Command disabled");

  // Connect from the console, then put the demo firmware into the
  // simulator's flash and reset to a halt.
  device->ScheduleSetConfigParam(DCP_DEVICE_NAME, "VexoSim-CM3");
  APPVAR_Set(VAR_CONNECT_MODE, 0);
  // No program is loaded: a break-at-symbol reset would stop on its question.
  APPVAR_Set(VAR_RESET_MODE, RM_RESET_HALT);
  TEST_LogCapture log;
  STATE_RunLine("Debug.Connect()", &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_TRUE(STATE_WaitFor([&] { return device->IsConnected(); })) << log.Text();
  const std::string elf = testcommon::FirmwareFile(kFixture, ".elf");
  const std::vector<U8> bin = testcommon::FileBytes(testcommon::FirmwareFile(kFixture, ".bin"));
  ASSERT_FALSE(bin.empty());
  QSignalSpy downloaded(w, &CMainWindow::ProgramFileDownloaded);
  {
    QMutexLocker hold(&DEVICE_JobMutex());
    ASSERT_EQ(device->BeginDownload(), 0);
    ASSERT_EQ(device->WriteMem(0, (U32)bin.size(), 0x4000, 0, MA_CODE | MA_ALLOW_TARGET, nullptr, bin.data()),
              (int)bin.size());
    ASSERT_EQ(device->EndDownload(true), 0);
  }
  // The download's own ending (the core restarted, its PC read, the initial
  // program operation) comes first when the main window sees it; the reset
  // below follows it.
  STATE_WaitFor([&] { return downloaded.count() > 0 && !STATE_Session()->downloadStartupWaiting; }, 5000);
  DEVICE_JOB reset{};
  reset.JobType = JT_RESET;
  reset.Param0 = RM_RESET_HALT;
  ASSERT_GE(device->ScheduleJob(&reset, 3), 0);
  // The connect may have halted the target already: wait for the reset job.
  device->WaitForJobCompletionOrTO(JT_RESET, true, 20000);
  ASSERT_TRUE(STATE_WaitFor([&] { return device->IsHalted(); }));
  ASSERT_TRUE(STATE_WaitFor([&] { return w->ui.actionDebugContinue->isVisible(); }));
  ExpectLook(w, {false, false, true, true, true, true, false, false, true, true}, "connected, halted");

  // Continue from the toolbar: the target runs.
  Click(w, w->ui.actionDebugContinue);
  ASSERT_TRUE(STATE_WaitFor([&] { return !device->IsHalted() && w->ui.actionDebugHalt->isVisible(); }));
  ExpectLook(w, {false, false, true, true, false, false, true, true, false, true}, "connected, running");

  // Halt from the toolbar, once the demo's loop runs: the loop stops.
  U64 counter = 0, counterSize = 0;
  ASSERT_TRUE(NmRange(elf, "g_loop_counter", &counter, &counterSize));
  auto loopRuns = [&] {  // the loop's pass counter moves on while the target runs
    const U32 before = ReadWord(counter);
    return before != 0xDEADBEEF && STATE_WaitFor([&] {
             const U32 now = ReadWord(counter);
             return now != 0xDEADBEEF && now != before;
           });
  };
  ASSERT_TRUE(loopRuns());
  Click(w, w->ui.actionDebugHalt);
  ASSERT_TRUE(STATE_WaitFor([&] { return device->IsHalted() && w->ui.actionDebugContinue->isVisible(); }));
  ExpectLook(w, {false, false, true, true, true, true, false, false, true, true}, "halted again");
  U64 mainStart = 0, mainSize = 0, stepStart = 0, stepSize = 0;
  ASSERT_TRUE(NmRange(elf, "main", &mainStart, &mainSize));
  ASSERT_TRUE(NmRange(elf, "demo_loop_step", &stepStart, &stepSize));
  auto inLoop = [&](U64 pc) {
    return (pc >= mainStart && pc < mainStart + mainSize) || (pc >= stepStart && pc < stepStart + stepSize);
  };
  // A halt may fall into the start-up code or a callee of the loop: run and
  // halt again until it falls into the loop.
  U64 pc = ReadPC();
  for (int i = 0; i < 20 && !inLoop(pc); i++) {
    STATE_RunLine("Debug.Continue()", &error);
    ASSERT_TRUE(STATE_WaitFor([&] { return !device->IsHalted(); }));
    ASSERT_TRUE(loopRuns());
    STATE_RunLine("Debug.Halt()", &error);
    ASSERT_TRUE(STATE_WaitFor([&] { return device->IsHalted(); }));
    pc = ReadPC();
  }
  EXPECT_TRUE(inLoop(pc)) << std::hex << pc << " main " << mainStart << "+" << mainSize << " step " << stepStart
                          << "+" << stepSize;
  EXPECT_EQ(STATE_RunLine("Debug.IsHalted()", &error), 1);

  // The start-up breakpoint goes hidden to main.
  APPVAR_Set(VAR_RESET_MODE, RM_BREAK_AT_SYMBOL);
  APPVAR_Set(VAR_RUN_TO_SYMBOL_DONE, 0);
  APPVAR_Set(VAR_FLAG_ATTACHED, 0);
  APPVAR_Set(VAR_STARTUP_COMPLETE, 1);
  APPVAR_Set(VAR_BREAK_AT_THIS_PC, (I64)mainStart);
  w->SetStartupBreakpointsIfRequired();
  EXPECT_TRUE(STATE_WaitFor([&] { return device->IsHiddenBPSet(mainStart); }));
  {
    // The simulator's own breakpoint list holds it.
    QMutexLocker hold(&DEVICE_JobMutex());
    EXPECT_NE(device->GetProbeBPHandle(mainStart), 0u);
  }
  APPVAR_Set(VAR_BREAK_AT_THIS_PC, -1);
  APPVAR_Set(VAR_RESET_MODE, RM_BREAK_AT_SYMBOL);

  // Exec.Reset: halted at the reset entry of the vector table.
  const U32 resetEntry = ReadWord(4) & ~1u;
  STATE_RunLine("Exec.Reset()", &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_TRUE(STATE_WaitFor([&] { return device->IsHalted() && ReadPC() == resetEntry; }, 5000))
      << std::hex << ReadPC() << " " << resetEntry << " halted " << device->IsHalted();

  // Target.EraseChip: the flash reads erased.
  STATE_RunLine("Target.EraseChip()", &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_TRUE(STATE_WaitFor([&] { return ReadWord(0) == 0xFFFFFFFFu && ReadWord(bin.size() - 4) == 0xFFFFFFFFu; }));

  // Disconnected again: the rows of a ready core.
  STATE_RunLine("Debug.Disconnect()", &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_TRUE(STATE_WaitFor([&] { return !device->IsConnected(); }));
  ASSERT_TRUE(STATE_WaitFor([&] { return w->connectPanel.buttonConnect->isEnabled(); }));
  ExpectLook(w, {true, true, false, false, false, false, true, false, false, false}, "disconnected");
  // Without a document the save entries read as their templates without a name.
  EXPECT_EQ(w->ui.actionFileSave->text(), "&Save");
  EXPECT_EQ(w->ui.actionFileSaveAs->text(), "Save  &As...");
  EXPECT_EQ(w->ui.actionFileSaveCopyAs->text(), "Save Copy Of&  As...");
}
