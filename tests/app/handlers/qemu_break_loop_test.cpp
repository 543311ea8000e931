// A breakpoint at a function that the program calls in an endless loop, on
// QEMU's RISC-V virt board through the GDB back-end: every continue, from
// a line a step reached after the breakpoint, halts at the breakpoint
// again, reported as a breakpoint hit; and while the continue is on its
// way, the device never reads as halted and handled in a new execution
// generation at the step's old PC (the halt a waiter would take for the
// continue's own).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <string>
#include <vector>

#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "core/core_plugin_api.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/devlistener.h"
#include "handlers_env.h"
#include "state/bpops.h"

namespace {

class QemuBreakLoop : public handlers::SimSession {
 protected:
  QemuBreakLoop() : SimSession("symbench_rv32") {}
  void SetUp() override {
    if (!testcommon::HaveTool("qemu-system-riscv32")) GTEST_SKIP() << "qemu-system-riscv32 missing";
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    UseCore(CORE_ID_RV32, "VexoSim-RV32");
    if (HasFatalFailure()) return;
    StartTwinAtMain({"qemu-system-riscv32", "-M", "virt", "-bios", "none", "-S", "-nographic", "-monitor", "none",
                     "-serial", "none", "-nodefaults", "-kernel", elf});
  }
};

// The device's reports: halts with their reason, and line steps.
struct Reports : CDeviceEventListener {
  Reports() { DEVEVT_AddListener(this); }
  ~Reports() override { DEVEVT_RemoveListener(this); }
  Reports(const Reports&) = delete;
  Reports& operator=(const Reports&) = delete;
  int halts = 0, steps = 0;
  U64 pc = 0;
  HALT_REASONS reason = HALT_REASON_HALT;
  void OnDeviceHaltDone(U64 at, HALT_REASONS why) override {
    halts++;
    pc = at;
    reason = why;
  }
  void OnDeviceStepIntoDone(U64 at) override {
    steps++;
    pc = at;
  }
};

// Continue to the breakpoint, a line step onto the function's next line,
// continue again: forty times, each continue halting at the breakpoint.
TEST_F(QemuBreakLoop, EveryContinueAfterLineStepsHaltsAtTheBreakpoint) {
  const U64 at = testcommon::GdbBreakAddress(elf, "symbench_locals");
  ASSERT_NE(at, 0u);
  FailOnMessageBoxes();
  Reports reports;
  ASSERT_EQ(handlers::Console("Break.Set (symbench_locals)").result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  CDevice* d = GetDevice();
  for (int pass = 0; pass < 40; pass++) {
    const int halts = reports.halts;
    const U64 generation = d->GetExecGeneration();
    const U64 from = d->GetCurrentPC();
    ASSERT_EQ(handlers::Console("Debug.Continue ()").result, 0);
    // Watched at every turn of the event loop until the halt is reported.
    bool staleHalt = false;
    QElapsedTimer bound;
    bound.start();
    while (!(reports.halts > halts && d->IsHaltHandled()) && bound.elapsed() < 10000) {
      if (d->IsHaltHandled() && d->GetExecGeneration() != generation && reports.halts == halts &&
          d->GetCurrentPC() == from && from != at)
        staleHalt = true;
      QCoreApplication::processEvents();
    }
    ASSERT_GT(reports.halts, halts) << "pass " << pass << ": no halt; " << (d->IsHalted() ? "halted" : "running");
    EXPECT_FALSE(staleHalt) << "pass " << pass << ": the step's halt read as the continue's";
    ASSERT_EQ(reports.pc, at) << "pass " << pass;
    EXPECT_EQ(reports.reason, HALT_REASON_BP) << "pass " << pass;
    // A line step onto the next line (the next continue leaves from there).
    const int steps = reports.steps;
    ASSERT_EQ(handlers::Console("Debug.StepInto ()").result, 0);
    ASSERT_TRUE(handlers::WaitFor([&] { return reports.steps > steps && d->IsHaltHandled(); })) << "pass " << pass;
    EXPECT_NE(reports.pc, at) << "pass " << pass;
  }
}

}  // namespace
