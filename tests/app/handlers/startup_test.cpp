// The start-up of a debug session on the simulated probe, per reset mode:
// Debug.Start in connect mode 0 resets, downloads and then starts the
// program it downloaded (never the erased flash the first reset found):
// reset and halt stops at the program's reset handler, break at symbol runs
// to nm's main, reset and run runs the program. The hook order, and
// start-up completion once per cycle.
#include <gtest/gtest.h>

#include <QMutexLocker>
#include <QSignalSpy>
#include <cstring>

#include "app/wiring.h"
#include "common/firmware.h"
#include "common/log_capture.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "project/project.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

const char _fixture[] = "demo_cm3_O0_dw5";

// Hooks that record their order as hexadecimal digits of one number.
const char _hookScript[] =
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
U32 _ProbePc() {
  return PROBEAPI_ReadReg(15);
}
bool _ProbeHalted() { return PROBEAPI_IsHalted() == 1; }

class Startup : public handlers::SimSession {
 protected:
  Startup() : SimSession(_fixture) {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    BreakAtMain();
    ASSERT_EQ(SCR_LoadScript(_hookScript), 0);
    FailOnMessageBoxes();
    mainAddr = testcommon::NmSymbol(elf, "main");
    resetAddr = testcommon::NmSymbol(elf, "Reset_Handler");
    ASSERT_NE(mainAddr, 0u);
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
  U64 mainAddr = 0, resetAddr = 0;
};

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
    _Order();
    EXPECT_EQ(handlers::Console("Debug.Start ()").lines, QStringList({"Debug.Start();"}));
    ASSERT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1; }));
    // Start-up completes at main; a target that stays at its reset handler
    // has not got there.
    if (resetMode != 0) {
      ASSERT_TRUE(handlers::WaitFor([&] { return complete.count() >= 1; }))
          << std::hex << "probe pc " << _ProbePc() << ", halted " << _ProbeHalted();
    }
    switch (resetMode) {
      case 0:
        // Halted at the downloaded program's reset handler.
        ASSERT_TRUE(handlers::WaitFor([&] { return _ProbeHalted() && _ProbePc() == (U32)resetAddr; }))
            << std::hex << _ProbePc();
        EXPECT_EQ(GetDevice()->GetCurrentPC(), resetAddr);
        break;
      case 1:
        // Ran from the reset handler to main and stopped there.
        ASSERT_TRUE(handlers::WaitFor([&] { return _ProbeHalted() && _ProbePc() == (U32)mainAddr; }))
            << std::hex << _ProbePc();
        ASSERT_TRUE(handlers::WaitFor([&] { return GetDevice()->GetCurrentPC() == mainAddr; }));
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
    handlers::WaitFor([] { return false; }, 300);
    EXPECT_EQ(complete.count(), resetMode == 0 ? 0 : 1);
    if (resetMode != 0) {
      EXPECT_EQ(complete.value(0).value(0).toULongLong(), mainAddr);
      EXPECT_NE(log.Text().find("Startup complete (PC=0x" +
                                QString::number(mainAddr, 16).toUpper().rightJustified(8, '0').toStdString() + ")"),
                std::string::npos);
    }
    // Connect, the reset of the sequence, the download; the restart after
    // it runs no hook.
    EXPECT_EQ(_Order(), 0x123456);
    handlers::Console("Debug.Stop ()");
    ASSERT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0 && !GetDevice()->IsConnected(); }));
  }
}

}  // namespace
