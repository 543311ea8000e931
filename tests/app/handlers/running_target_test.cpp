// The memory and register commands while the demo program runs on the
// simulated target: with background memory access the reads succeed; with
// the probe's background access switched off ("EnableBMA=0") a read logs
// the usage warning and fails, and register access is refused.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/log_capture.h"
#include "device/device.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "state/bpops.h"
#include "common/firmware.h"
#include "proginfo/proginfo.h"
#include <QMutexLocker>

namespace {

// Switches the simulated probe's background memory access; the device reads
// the capability when it connects.
void SetBackgroundAccess(bool on) {
  CDevice* d = GetDevice();
  ASSERT_GE(d->ScheduleExecVexoCmd(on ? "EnableBMA=1" : "EnableBMA=0", 1), 0);
  d->WaitForJobCompletionOrTO(JT_EXEC_VEXO_CMD, true, 20000);
  handlers::DisconnectTarget();
  handlers::ConnectTarget();
  ASSERT_EQ(d->GetHWCapability(HW_CAP_BMA) == 1, on);
}

QString DemoElf() { return QString::fromStdString(handlers::Fixture("demo_cm3_O0_dw5", ".elf")); }

// The demo program downloaded into flash and halted at its reset.
void DownloadAndReset() {
  CDevice* d = GetDevice();
  handlers::Console(QStringLiteral("Exec.Download (\"%1\")").arg(DemoElf()));
  d->WaitForJobCompletionOrTO(JT_END_DOWNLOAD, true, 60000);
  DEVICE_JOB reset{};
  reset.JobType = JT_RESET;
  ASSERT_GE(d->ScheduleJob(&reset, 3), 0);
  ASSERT_TRUE(handlers::WaitFor([d] { return d->IsHalted(); }));
  d->WaitForJobCompletionOrTO(JT_RESET, true, 20000);
}

// The demo program downloaded into flash and started from reset.
void RunDemo() {
  DownloadAndReset();
  if (::testing::Test::HasFatalFailure()) return;
  CDevice* d = GetDevice();
  DEVICE_JOB go{};
  go.JobType = JT_CONTINUE;
  ASSERT_GE(d->ScheduleJob(&go, 3), 0);
  ASSERT_TRUE(handlers::WaitFor([d] { return d->IsConnected() && !d->IsHalted(); }));
}

void Halt() {
  CDevice* d = GetDevice();
  DEVICE_JOB halt{};
  halt.JobType = JT_HALT;
  d->ScheduleJob(&halt, 3);
  ASSERT_TRUE(handlers::WaitFor([d] { return d->IsHalted(); }));
}

TEST(RunningTarget, ReadsNeedBackgroundAccessAndRegistersAHalt) {
  handlers::ConnectTarget();
  SetBackgroundAccess(true);
  RunDemo();
  // The probe reads the running target.
  EXPECT_EQ(handlers::Both("Target.ReadU32 (0)").result, 4);
  handlers::RunRows(
      {
          {"Target.SetReg (\"R0\", 1)", {"Target.SetReg (\"R0\", 1);", "Program is running."}, -1},
          {"Target.GetReg (\"R0\")", {"Target.GetReg (\"R0\"); // returns -1", "Program is running."}, -1},
      },
      "registers while running");
  Halt();

  SetBackgroundAccess(false);
  RunDemo();
  {
    TEST_LogCapture log;
    handlers::RunRows({{"Target.ReadU32 (20000000)",
                        {"Target.ReadU32 (20000000); // returns -1, data is 0x0", "Could not read target memory."},
                        -1}},
                      "no background access");
    EXPECT_EQ(log.Count("Invalid command usage: cannot access target memory: target not halted and background "
                        "memory access not supported"),
              2)
        << log.Text();
  }
  Halt();
  SetBackgroundAccess(true);
  handlers::DisconnectTarget();
}

// A script polls Debug.IsHalted right after Debug.Continue: the answer is
// "running" even before the device thread has let the target go, never the
// halt the continue left.
TEST(RunningTarget, IsHaltedRightAfterContinueAnswersRunning) {
  handlers::ConnectTarget();
  CDevice* d = GetDevice();
  DownloadAndReset();
  ASSERT_FALSE(HasFatalFailure());
  for (int i = 0; i < 5; i++) {
    ASSERT_TRUE(handlers::WaitFor([d] { return d->IsHalted() && !d->IsResumePending(); })) << i;
    EXPECT_EQ(handlers::Console(QStringLiteral("Debug.IsHalted ()")).result, 1) << i;
    EXPECT_EQ(handlers::Console(QStringLiteral("Debug.Continue ()")).result, 0) << i;
    EXPECT_EQ(handlers::Console(QStringLiteral("Debug.IsHalted ()")).result, 0) << i;
    ASSERT_TRUE(handlers::WaitFor([d] { return !d->IsHalted(); })) << i;
    Halt();
  }
  handlers::DisconnectTarget();
}

// A breakpoint whose condition is answered false halts the target for a
// moment while the condition is weighed: a script polling Debug.IsHalted
// then is told the target runs, as it does once the answer is in.
TEST(RunningTarget, IsHaltedWhileAConditionIsWeighedAnswersRunning) {
  handlers::ConnectTarget();
  CDevice* d = GetDevice();
  DownloadAndReset();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(handlers::WaitFor([d] { return d->IsHalted() && !d->IsResumePending(); }));
  const QString elf = DemoElf();
  {
    QMutexLocker lock(&ProgramInfoMutex);
    ASSERT_EQ(ELF_Open(elf), 0);
  }
  const U64 step = testcommon::NmSymbol(elf.toStdString(), "demo_loop_step") & ~1ull;
  ASSERT_NE(step, 0u);
  ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(step, 0, 16)).result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  ASSERT_EQ(handlers::Console(QStringLiteral("Break.Edit (\"%1\", \"0\", 0, 0, \"\", \"\", \"\")").arg(step, 0, 16)).result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  ASSERT_EQ(handlers::Console(QStringLiteral("Debug.Continue ()")).result, 0);
  // The condition is weighed on this thread: until its events run, the
  // device waits with the target halted at the breakpoint.
  QElapsedTimer clock;
  clock.start();
  while (!d->IsHaltHandlingInProgress() && clock.elapsed() < 20000) QThread::yieldCurrentThread();
  ASSERT_TRUE(d->IsHaltHandlingInProgress()) << "the breakpoint's halt is weighed";
  EXPECT_EQ(handlers::Console(QStringLiteral("Debug.IsHalted ()")).result, 0);
  ASSERT_TRUE(handlers::WaitFor([d] { return !d->IsHaltHandlingInProgress() && !d->IsHalted(); }));
  EXPECT_EQ(handlers::Console(QStringLiteral("Debug.IsHalted ()")).result, 0);
  handlers::Console(QStringLiteral("Break.ClearAll ()"));
  Halt();
  handlers::DisconnectTarget();
  QMutexLocker lock(&ProgramInfoMutex);
  ELF_Close();
}

}  // namespace
