// The first step after a connect is judged as any other: a download-and-
// reset connect to QEMU through the GDB back-end, and as soon as the target
// answers halted (the device still busy with the connect's start-up) a new
// PC set on an instruction without source lines and a step into with the
// source window active: the step is one instruction, as it is later on.
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include <signal.h>
#include <sys/wait.h>

#include "common/qemu_gdb.h"
#include "device/device.h"
#include "handlers_env.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

class ConnectStep : public handlers::SimSession {
 protected:
  ConnectStep() : SimSession("steps_cm3_O2") {}
};

TEST_F(ConnectStep, FirstStepIntoAfterConnectIsOneInstructionWithoutSourceLines) {
  if (!HaveQemu()) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  CSourceWindow* source = CSourceWindow::Instance();
  ASSERT_NE(source, nullptr);
  const U64 code = 0x20003F00;  // RAM no line of the program covers
  for (int session = 0; session < 3; session++) {
    SCOPED_TRACE(testing::Message() << "session " << session);
    UseQemu();
    if (HasFatalFailure()) return;
    source->SetActive(true);
    BreakAtMain();
    handlers::Console("Debug.SetConnectMode (0)");
    handlers::Console("Debug.Start ()");
    ASSERT_TRUE(handlers::WaitFor([] { return handlers::Console("Debug.IsHalted ()").result == 1; }, 60000));
    // Two NOPs, the PC on the first.
    ASSERT_EQ(handlers::Console(QStringLiteral("Target.WriteU32 (0x%1, 0xBF00BF00)").arg(code, 0, 16)).result, 0);
    handlers::Console(QStringLiteral("Debug.SetNextPC (%1)").arg(code, 0, 16));
    source->SetActive(true);
    CDevice* d = GetDevice();
    const U64 generation = d->GetExecGeneration();
    handlers::Console("Debug.StepInto ()");
    ASSERT_TRUE(handlers::WaitFor([&] {
      return d->GetExecGeneration() != generation && d->IsHaltHandled() && !d->IsSrcStepInProgress() &&
             d->GetCurrentPC() != code;
    }, 30000));
    EXPECT_EQ(d->GetCurrentPC(), code + 2) << std::hex << d->GetCurrentPC();
    Stop();
    if (qemu > 0) {
      kill(qemu, SIGKILL);
      waitpid(qemu, nullptr, 0);
      qemu = -1;
    }
  }
}

}  // namespace
