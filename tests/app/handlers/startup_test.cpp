// The start-up of a debug session on the simulated probe, per reset mode:
// Debug.Start in connect mode 0 resets, downloads and then starts the
// program it downloaded (never the erased flash the first reset found):
// reset and halt stops at the program's reset handler, break at symbol runs
// to nm's main, reset and run runs the program. The hook order, and
// start-up completion once per cycle. The restart is part of the download's
// own jobs (a resume asked for at once runs behind it), and a program in
// RAM starts at its entry point instead of the flash's reset vector.
#include <gtest/gtest.h>

#include <QFile>
#include <QMutexLocker>
#include <QSignalSpy>
#include <cstring>

#include "app/wiring.h"
#include "common/firmware.h"
#include "common/log_capture.h"
#include "common/qemu_gdb.h"
#include "common/shell.h"
#include "core/corehost.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/devlistener.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "project/project.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

const char _startupFixture[] = "demo_cm3_O0_dw5";

// Hooks that record their order as hexadecimal digits of one number.
const char _startupHookScript[] =
    "int order;\n"
    "void BeforeTargetConnect() { order = order * 16 + 1; }\n"
    "void AfterTargetConnect() { order = order * 16 + 2; }\n"
    "void BeforeTargetReset() { order = order * 16 + 3; }\n"
    "void AfterTargetReset() { order = order * 16 + 4; }\n"
    "void BeforeTargetDownload() { order = order * 16 + 5; }\n"
    "void AfterTargetDownload() { order = order * 16 + 6; }\n"
    "int Order() { int o; o = order; order = 0; return o; }\n";

I64 _Order() {
  I64 r = 0;
  SCR_CallFunction("Order", 0, {}, &r);
  return r;
}

// The core's PC and halted state as the probe library reports them.
U32 _StartupProbePc() {
  return PROBEAPI_ReadReg(15);
}
bool _ProbeHalted() { return PROBEAPI_IsHalted() == 1; }

// The names of the event functions the main window ran ("Executing script
// function: " lines of the log file), in order.
QStringList _EventNames(const handlers::LogFileTail& log) {
  QStringList names;
  const QString marker = QStringLiteral("Executing script function: ");
  for (const QString& line : log.Text().split(QLatin1Char('\n'))) {
    const int at = line.indexOf(marker);
    if (at >= 0) names << line.mid(at + marker.size()).trimmed();
  }
  return names;
}

class Startup : public handlers::SimSession {
 protected:
  Startup() : SimSession(_startupFixture) {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    BreakAtMain();
    ASSERT_EQ(SCR_LoadScript(_startupHookScript), 0);
    FailOnMessageBoxes();
    mainAddr = testcommon::NmSymbol(elf, "main");
    resetAddr = testcommon::NmSymbol(elf, "Reset_Handler");
    ASSERT_NE(mainAddr, 0u);
    // The break at main, and start-up's completion at main, stop where
    // gdb's `break main` does, past the prologue.
    bodyAddr = testcommon::HaveTool("gdb-multiarch") ? testcommon::GdbBreakAddress(elf, "main")
                                                     : ELF_GetNamedFuncBreakAddr("main", mainAddr);
    ASSERT_NE(bodyAddr, 0u);
    ASSERT_NE(resetAddr, 0u);
  }
  // Erases what an earlier session left in flash, so a start that ran the
  // old contents cannot pass.
  void EraseFlash() {
    handlers::Console("Debug.SetConnectMode (2)");
    handlers::Console("Debug.Start ()");
    // The main window's part of the attach too, so none of its hooks runs late.
    ASSERT_TRUE(handlers::WaitFor([] {
      return GetDevice()->IsConnected() && GetDevice()->IsHalted() && APPVAR_Get(VAR_CONNECTED) == 1 &&
             APPVAR_Get(VAR_STARTUP_COMPLETE) == 1;
    }));
    DEVICE_JOB erase{};
    erase.JobType = JT_ERASE_CHIP;
    ASSERT_GE(GetDevice()->ScheduleJob(&erase, 3), 0);
    GetDevice()->WaitForJobCompletionOrTO(JT_ERASE_CHIP, true, 60000);
    U32 word = 0;
    {
      ASSERT_GE(PROBEAPI_ReadMemZonedEx(4, 4, &word, 4, nullptr), 0);
    }
    ASSERT_EQ(word, 0xFFFFFFFFu) << "the reset vector is erased";
    handlers::Console("Debug.Stop ()");
    ASSERT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0 && !GetDevice()->IsConnected(); }));
    handlers::Console("Debug.SetConnectMode (0)");
  }
  // Debug.Start in reset mode 0: halted at the program's reset handler.
  void StartHalted() {
    handlers::Console("Debug.SetResetMode (0)");
    handlers::Console("Debug.Start ()");
    ASSERT_TRUE(handlers::WaitFor([this] {
      return APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1 && GetDevice()->IsHalted() && _ProbeHalted() &&
             _StartupProbePc() == (U32)resetAddr;
    })) << std::hex << _StartupProbePc();
    _Order();
  }
  // The program started again runs to main: the stop at the symbol is
  // reported, and the probe and the device are halted in main's body.
  void WaitForTheStopAtMain(const QSignalSpy& atSymbol) {
    ASSERT_TRUE(handlers::WaitFor([&] { return atSymbol.count() >= 1; }))
        << std::hex << "probe pc " << _StartupProbePc() << ", halted " << _ProbeHalted();
    ASSERT_TRUE(handlers::WaitFor([&] {
      return _ProbeHalted() && _StartupProbePc() == (U32)bodyAddr && GetDevice()->IsHalted() &&
             GetDevice()->GetCurrentPC() == bodyAddr;
    })) << std::hex << _StartupProbePc();
  }
  U64 mainAddr = 0, resetAddr = 0, bodyAddr = 0;
};

// The position of the first queued job of a type among the queued jobs of
// the device's first ring; -1 when none is queued.
int _QueuePos(int type) {
  const int slot = GetDevice()->FindQueuedJob(type, 0, 0);
  if (slot < 0) return -1;
  for (int n = 0;; n++) {
    const int at = GetDevice()->FindQueuedJob(JT_ANY, 0, n);
    if (at < 0) return -1;
    if (at == slot) return n;
  }
}

TEST_F(Startup, EachResetModeStartsTheDownloadedProgram) {
  CMainWindow* w = handlers::Window();
  for (int resetMode : {1, 0, 2}) {
    SCOPED_TRACE(resetMode);
    EraseFlash();
    if (HasFatalFailure()) return;
    handlers::Console(QString("Debug.SetResetMode (%1)").arg(resetMode));
    QSignalSpy complete(w, &CMainWindow::StartupComplete);
    QSignalSpy atSymbol(w, &CMainWindow::RunToSymbolDone);
    TEST_LogCapture log;
    const handlers::LogFileTail events;
    _Order();
    EXPECT_EQ(handlers::Console("Debug.Start ()").lines, QStringList({"Debug.Start();"}));
    ASSERT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1; }));
    // Start-up completes at main; a target that stays at its reset handler
    // has not got there.
    if (resetMode != 0) {
      ASSERT_TRUE(handlers::WaitFor([&] { return complete.count() >= 1; }))
          << std::hex << "probe pc " << _StartupProbePc() << ", halted " << _ProbeHalted();
    }
    switch (resetMode) {
      case 0:
        // Halted at the downloaded program's reset handler.
        ASSERT_TRUE(handlers::WaitFor([&] { return _ProbeHalted() && _StartupProbePc() == (U32)resetAddr; }))
            << std::hex << _StartupProbePc();
        EXPECT_EQ(GetDevice()->GetCurrentPC(), resetAddr);
        break;
      case 1:
        // Ran from the reset handler to main and stopped where its body
        // begins.
        ASSERT_TRUE(handlers::WaitFor([&] { return _ProbeHalted() && _StartupProbePc() == (U32)bodyAddr; }))
            << std::hex << _StartupProbePc();
        ASSERT_TRUE(handlers::WaitFor([&] { return GetDevice()->GetCurrentPC() == bodyAddr; }));
        // The main window takes that halt after start-up completed on the way.
        EXPECT_TRUE(handlers::WaitFor([&] { return atSymbol.count() >= 1; }));
        EXPECT_EQ(atSymbol.count(), 1);
        EXPECT_GE(APPVAR_Get(VAR_RUN_TO_SYMBOL_DONE), 1);
        break;
      case 2:
        // Running the program: the hidden stop at main only completed
        // start-up.
        EXPECT_TRUE(handlers::WaitFor([] { return !_ProbeHalted(); }));
        break;
    }
    // Settled: start-up completed once, at main, except in reset and halt.
    handlers::WaitFor([] { return false; }, 300);  // kept: no second (or late) completion may follow
    EXPECT_EQ(complete.count(), resetMode == 0 ? 0 : 1);
    if (resetMode != 0) {
      EXPECT_EQ(complete.value(0).value(0).toULongLong(), bodyAddr);
      EXPECT_NE(log.Text().find("Startup complete (PC=0x" +
                                QString::number(bodyAddr, 16).toUpper().rightJustified(8, '0').toStdString() + ")"),
                std::string::npos);
    }
    // Connect, the reset of the sequence, the download; the restart after
    // it runs no hook.
    EXPECT_EQ(_Order(), 0x123456);
    // The same order in the log file, as the main window ran them.
    const QStringList hooks = {"BeforeTargetConnect", "AfterTargetConnect", "BeforeTargetReset",
                               "AfterTargetReset", "BeforeTargetDownload", "AfterTargetDownload"};
    QStringList ran;
    for (const QString& name : _EventNames(events))
      if (hooks.contains(name)) ran << name;
    EXPECT_EQ(ran, hooks) << _EventNames(events).join(' ').toStdString();
    handlers::Console("Debug.Stop ()");
    ASSERT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0 && !GetDevice()->IsConnected(); }));
  }
}

// A client polling Debug.IsHalted through a start-up that runs to main: the
// reset halt on the way is no halt for it (the answer is 0 there, asked as
// the reset is told and at every poll); it is halted once start-up has
// completed at main. In reset and halt mode the reset halt ends start-up:
// halted there.
TEST_F(Startup, IsHaltedAnswersOnceStartupHasEndedAtItsHalt) {
  CMainWindow* w = handlers::Window();
  // Asked as the reset and the download on the way are told, while the
  // target is halted there.
  struct AtReset : CDeviceEventListener {
    std::vector<int> answers;
    int halted = 0;
    void Ask() {
      halted += GetDevice()->IsHalted() ? 1 : 0;
      answers.push_back(handlers::Console("Debug.IsHalted ()").result);
    }
    void OnDeviceResetDone(U64, RESET_MODES) override { Ask(); }
    void AfterDeviceResetDone(U64, RESET_MODES) override { Ask(); }
    void OnDeviceEndDownloadDone(const char*, DOWNLOAD_MODES) override { Ask(); }
  } atReset;
  DEVEVT_AddListener(&atReset);
  handlers::Console("Debug.SetResetMode (1)");
  QSignalSpy complete(w, &CMainWindow::StartupComplete);
  handlers::Console("Debug.Start ()");
  int early = 0, polls = 0;
  const bool done = handlers::WaitFor([&] {
    const int answer = handlers::Console("Debug.IsHalted ()").result;
    polls++;
    if (complete.count() == 0) {
      early += answer == 1;
      return false;
    }
    return answer == 1;
  }, 60000);
  DEVEVT_RemoveListener(&atReset);
  ASSERT_TRUE(done) << "halted once start-up completed";
  EXPECT_EQ(GetDevice()->GetCurrentPC(), bodyAddr);
  EXPECT_EQ(early, 0) << "answered halted before start-up completed, of " << polls << " polls";
  ASSERT_FALSE(atReset.answers.empty()) << "the reset or download was told";
  EXPECT_GE(atReset.halted, 1) << "the target was halted there";
  for (int a : atReset.answers) EXPECT_EQ(a, 0) << "on the way to main";
  handlers::Console("Debug.Stop ()");
  ASSERT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0 && !GetDevice()->IsConnected(); }));
  // Reset and halt: start-up ends at the reset halt, which is the halt.
  StartHalted();
  if (HasFatalFailure()) return;
  EXPECT_EQ(handlers::Console("Debug.IsHalted ()").result, 1);
}

TEST_F(Startup, AResumeAskedForRightAfterADownloadRunsBehindTheRestart) {
  StartHalted();
  if (HasFatalFailure()) return;
  handlers::Console("Debug.SetResetMode (2)");
  {
    // The device runs nothing meanwhile: both commands queue their jobs as
    // a user's quick clicks do while the download is still being written.
    QMutexLocker<CRecursiveMutex> hold(&DEVICE_JobMutex());
    EXPECT_EQ(handlers::Console("Debug.Download ()").lines, QStringList({"Debug.Download();"}));
    EXPECT_EQ(handlers::Console("Debug.Continue ()").lines, QStringList({"Debug.Continue();"}));
    const int end = _QueuePos(JT_END_DOWNLOAD), reset = _QueuePos(JT_RESET), resume = _QueuePos(JT_CONTINUE);
    ASSERT_GE(end, 0);
    EXPECT_GT(reset, end) << "the restart belongs to the download";
    EXPECT_GT(resume, reset) << "the resume must not be undone by the restart";
  }
  // The new program runs, and device and probe agree on it.
  ASSERT_TRUE(handlers::WaitFor([] {
    return APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1 && !GetDevice()->IsHalted() && !_ProbeHalted();
  }));
  handlers::WaitFor([] { return false; }, 300);  // kept: nothing may halt the new program again
  EXPECT_FALSE(_ProbeHalted());
  EXPECT_FALSE(GetDevice()->IsHalted());
  // The download's hooks; the restart runs none.
  EXPECT_EQ(_Order(), 0x56);
}

// A download in reset mode "break at symbol" starts the program written
// again, so it stops at main once more, wherever the target was halted
// before the download (at main already, or still at the reset handler).
TEST_F(Startup, ADownloadInBreakAtSymbolModeStopsAtMainAgain) {
  CMainWindow* w = handlers::Window();
  struct Case {
    const char* name;
    int startMode;  // the reset mode of the session start
  };
  const Case cases[] = {{"halted at main", 1}, {"halted at the reset handler", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handlers::Console(QString("Debug.SetResetMode (%1)").arg(c.startMode));
    handlers::Console("Debug.Start ()");
    const U64 startPc = c.startMode == 1 ? bodyAddr : resetAddr;
    ASSERT_TRUE(handlers::WaitFor([&] {
      return APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1 && GetDevice()->IsHalted() && _ProbeHalted() &&
             _StartupProbePc() == (U32)startPc;
    })) << std::hex << _StartupProbePc();
    handlers::Console("Debug.SetResetMode (1)");
    QSignalSpy atSymbol(w, &CMainWindow::RunToSymbolDone);
    EXPECT_EQ(handlers::Console("Debug.Download ()").lines, QStringList({"Debug.Download();"}));
    WaitForTheStopAtMain(atSymbol);
    if (HasFatalFailure()) return;
    EXPECT_EQ(atSymbol.value(0).value(0).toULongLong(), bodyAddr);
    handlers::Console("Debug.Stop ()");
    ASSERT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0 && !GetDevice()->IsConnected(); }));
  }
}

// A download asked for while the halt at main that ended the start is
// still on its way to the main window: that halt, handled after the
// download restarted the program, belongs to the program before the
// restart, so the new program's run still stops at main, and the stop at
// the symbol is reported for it alone.
TEST_F(Startup, AHaltHandledAfterTheDownloadIsNotItsStopAtTheSymbol) {
  CMainWindow* w = handlers::Window();
  handlers::Console("Debug.SetResetMode (1)");
  handlers::Console("Debug.Start ()");
  ASSERT_TRUE(handlers::WaitFor([&] {
    return APPVAR_Get(VAR_STARTUP_COMPLETE) == 1 && GetDevice()->IsHalted() && _ProbeHalted() &&
           _StartupProbePc() == (U32)bodyAddr;
  })) << std::hex << _StartupProbePc();
  QSignalSpy atSymbol(w, &CMainWindow::RunToSymbolDone);
  {
    // The device runs none of the download's jobs while they are asked for.
    QMutexLocker<CRecursiveMutex> hold(&DEVICE_JobMutex());
    EXPECT_EQ(handlers::Console("Debug.Download ()").lines, QStringList({"Debug.Download();"}));
  }
  // The halt at main reaches the main window behind the download's request,
  // before any of the download's own reports.
  DEVICE_JOB late{};
  late.JobType = JT_HALT;
  late.Result = (I64)bodyAddr;
  late.Result1 = HALT_REASON_HIDDEN_BP;
  late.State = JOB_STATE_DONE;
  DEVEVT_DeliverJob(&late);
  EXPECT_EQ(atSymbol.count(), 0) << "the halt before the restart taken for the new program's stop";
  WaitForTheStopAtMain(atSymbol);
  if (HasFatalFailure()) return;
  EXPECT_EQ(atSymbol.count(), 1);
}

// A project script's TargetDownload takes the place of the download's own
// jobs: it runs between the two download hooks, and nothing else writes
// the flash.
TEST_F(Startup, AScriptedDownloadReplacesTheDownloadJobs) {
  StartHalted();
  if (HasFatalFailure()) return;
  ASSERT_EQ(SCR_LoadScript(QString::fromLatin1(_startupHookScript) +
                           QStringLiteral("void TargetDownload() { order = order * 16 + 7; }\n")),
            0);
  DEVICE_JOB erase{};
  erase.JobType = JT_ERASE_CHIP;
  ASSERT_GE(GetDevice()->ScheduleJob(&erase, 3), 0);
  GetDevice()->WaitForJobCompletionOrTO(JT_ERASE_CHIP, true, 60000);
  const handlers::LogFileTail events;
  QSignalSpy downloaded(handlers::Window(), &CMainWindow::ProgramFileDownloaded);
  EXPECT_EQ(handlers::Console("Debug.Download ()").lines, QStringList({"Debug.Download();"}));
  ASSERT_TRUE(handlers::WaitFor([&] { return downloaded.count() == 1; }));
  EXPECT_EQ(_Order(), 0x576);
  EXPECT_TRUE(_EventNames(events).contains(QStringLiteral("TargetDownload"))) << _EventNames(events).join(' ').toStdString();
  U32 vector[2] = {};
  ASSERT_GE(PROBEAPI_ReadMemZonedEx(0, 8, vector, 4, nullptr), 0);
  EXPECT_EQ(vector[1], 0xFFFFFFFFu) << "no download job wrote the flash";
  ASSERT_EQ(SCR_LoadScript(_startupHookScript), 0);
}

// A session whose project downloads through its own TargetDownload starts
// as any other: the script's download, the restart behind it, then the
// start-up rule (here: break at main) completes once.
TEST_F(Startup, DebugStartWithAScriptedDownloadCompletesStartup) {
  EraseFlash();
  if (HasFatalFailure()) return;
  const QString hex = handlers::TempDir() + "/scripted_start.hex";
  QFile::remove(hex);
  ASSERT_TRUE(QFile::copy(QString::fromStdString(handlers::Fixture(_startupFixture, ".hex")), hex));
  ASSERT_EQ(SCR_LoadScript(QString::fromLatin1(_startupHookScript) + "void TargetDownload() { Exec.Download(\"" + hex +
                           "\"); order = order * 16 + 7; }\n"),
            0);
  CMainWindow* w = handlers::Window();
  handlers::Console("Debug.SetResetMode (1)");
  QSignalSpy complete(w, &CMainWindow::StartupComplete);
  _Order();
  EXPECT_EQ(handlers::Console("Debug.Start ()").lines, QStringList({"Debug.Start();"}));
  ASSERT_TRUE(handlers::WaitFor([&] { return complete.count() >= 1; }))
      << std::hex << "probe pc " << _StartupProbePc() << ", halted " << _ProbeHalted();
  ASSERT_TRUE(handlers::WaitFor([&] { return _ProbeHalted() && _StartupProbePc() == (U32)bodyAddr; })) << std::hex
                                                                                                 << _StartupProbePc();
  EXPECT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1; }));
  handlers::WaitFor([] { return false; }, 300);  // kept: no second completion may follow
  EXPECT_EQ(complete.count(), 1);
  EXPECT_EQ(complete.value(0).value(0).toULongLong(), bodyAddr);
  EXPECT_EQ(_Order(), 0x1234576);
  handlers::Console("Debug.Stop ()");
  ASSERT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0 && !GetDevice()->IsConnected(); }));
  ASSERT_EQ(SCR_LoadScript(_startupHookScript), 0);
}

TEST_F(Startup, AProgramInRamStartsAtItsEntryPoint) {
  StartHalted();
  if (HasFatalFailure()) return;
  // The demo moved to the start of SRAM (sections and entry point), small
  // enough to fit there whole.
  const std::string ram = handlers::TempDir().toStdString() + "/demo_in_ram.elf";
  testcommon::Shell("arm-none-eabi-objcopy --change-addresses 0x20000000 '" + elf + "' '" + ram + "' 2>/dev/null");
  ASSERT_EQ(ELF_Open(QString::fromStdString(ram)), 0);
  CProject::Instance()->SetProgramFile(QString::fromStdString(ram));
  const U64 entry = ELF_GetEntryPoint();
  ASSERT_EQ(entry, resetAddr + 0x20000000u);
  U32 flashVector[2] = {};
  ASSERT_GE(PROBEAPI_ReadMemZonedEx(0, 8, flashVector, 4, nullptr), 0);
  QSignalSpy downloaded(handlers::Window(), &CMainWindow::ProgramFileDownloaded);
  EXPECT_EQ(handlers::Console("Debug.Download ()").lines, QStringList({"Debug.Download();"}));
  ASSERT_TRUE(handlers::WaitFor([&] { return downloaded.count() == 1; }));
  // Not restarted from the flash's vector table: halted at the RAM entry.
  ASSERT_TRUE(handlers::WaitFor([&] { return _ProbeHalted() && _StartupProbePc() == (U32)entry; }))
      << std::hex << _StartupProbePc();
  EXPECT_TRUE(handlers::WaitFor([&] { return GetDevice()->GetCurrentPC() == entry; }));
  U32 after[2] = {};
  ASSERT_GE(PROBEAPI_ReadMemZonedEx(0, 8, after, 4, nullptr), 0);
  EXPECT_EQ(after[1], flashVector[1]) << "the flash is left alone";
  EXPECT_EQ(_Order(), 0x56);
  ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
  CProject::Instance()->SetProgramFile(QString::fromStdString(elf));
}

// The start-up's break at main, over the programs: where gdb's `break main`
// puts it (past the prologue, or the first address in optimised GCC code).
TEST_F(Startup, BreakAtMainIsWhereGdbBreaksMain) {
  if (!testcommon::HaveTool("gdb-multiarch")) GTEST_SKIP() << "gdb-multiarch missing";
  CMainWindow* w = handlers::Window();
  int moved = 0;
  for (const char* fixture : {"demo_cm3_O0_dw5", "demo_cm3_O0_dw2", "demo_cm3_O2_dw4", "demo_rv32_O0_dw5",
                              "demo_rv64gc_O2_dw5", "demo_cm3_clang_O0_dw5", "demo_cm3_clang_O2_dw5", "frames_cm3_O2",
                              "calls_cm3_O2_dw5", "cxx_cm3_O0_dw5", "termio_cm3", "rtos_cm3_O2",
                              "inmain_cm3_clang_O2_dw5"}) {
    SCOPED_TRACE(fixture);
    const std::string path = handlers::Fixture(fixture, ".elf");
    const U64 gdb = testcommon::GdbBreakAddress(path, "main");
    ASSERT_NE(gdb, 0u) << "gdb's break main";
    ASSERT_EQ(ELF_Open(QString::fromStdString(path)), 0);
    w->SetBreakAtSymbol("main");
    EXPECT_EQ((U64)APPVAR_Get(VAR_BREAK_AT_THIS_PC), gdb);
    w->SetStartupCompletionPoint("main");
    EXPECT_EQ((U64)APPVAR_Get(VAR_STARTUP_COMPLETION_PC), gdb) << "the completion at main";
    moved += gdb != ELF_GetSymAddr(ELF_GetMainFunc());
  }
  EXPECT_GE(moved, 3);
  ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
  BreakAtMain();
}

// A reset handler that calls main in its own unit, built by clang: the
// handler holds a copy of main's body, and main's own code never runs. The
// start-up stops in the copy and completes there, as gdb's `break main`
// stops, with main still at its own address for the program's queries.
class StartupInlinedMain : public handlers::SimSession {
 protected:
  StartupInlinedMain() : SimSession("inmain_cm3_clang_O2_dw5") {}
};

TEST_F(StartupInlinedMain, StopsAndCompletesInTheCopyOfMainTheResetHandlerRuns) {
  if (!testcommon::HaveTool("gdb-multiarch")) GTEST_SKIP() << "gdb-multiarch missing";
  const U64 gdb = testcommon::GdbBreakAddress(elf, "main");
  const U64 own = testcommon::NmSymbol(elf, "main");
  ASSERT_NE(gdb, 0u);
  ASSERT_NE(gdb, own) << "gdb breaks in the copy, not in main's own code";
  EXPECT_EQ((U64)handlers::Console("Elf.GetEntryFuncPC ()").result, own);
  StartAtMain();
  if (HasFatalFailure()) return;
  EXPECT_EQ(GetDevice()->GetCurrentPC(), gdb);
  EXPECT_EQ(_StartupProbePc(), (U32)gdb);
  EXPECT_EQ(APPVAR_Get(VAR_STARTUP_COMPLETE), 1);
  EXPECT_EQ(APPVAR_Get(VAR_RUN_TO_SYMBOL_DONE), 1);
}

}  // namespace
