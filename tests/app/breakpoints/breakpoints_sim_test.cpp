// The breakpoint window on the simulated Cortex-M3 running the demo loop:
// a breakpoint set on demo_loop_step halts where gdb's `break demo_loop_step` puts it,
// a skip count of 3 halts on the fourth pass, a condition halts at the value
// it names; g_loop_counter is read through the probe library.
#include "bp_target.h"

namespace {

class BreakpointsSim : public bptarget::BpTarget {};

TEST_F(BreakpointsSim, HaltsSkipsAndDecidesConditions) {
  ConnectAndReset();
  if (HasFatalFailure()) return;
  CBreakpointWindow window(nullptr);
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  const U64 counter = simtarget::Symbol(elf, "g_loop_counter");
  ASSERT_NE(step, 0u);
  ASSERT_NE(counter, 0u);
  QString error;
  const CSrcLoc loc = BP_ParseSrcLocDescriptor(QStringLiteral("demo_loop_step"), &error);
  ASSERT_TRUE(loc.IsValid()) << error.toStdString();
  window.SetBreakpointOnSrcLoc(loc, BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(Settle(window));
  ASSERT_EQ(window.BreakpointsModel->rowCount(), 1);
  EXPECT_EQ(window.BreakpointsModel->rowCount(window.BreakpointsModel->index(0, 0)), 1) << "one derived address";

  ASSERT_TRUE(RunToHalt());
  EXPECT_EQ(events.stops.back(), step);
  const U64 first = ReadDirect(counter, 4);

  // Skip 3 (hit counts reset): hits 1 to 3 pass, the fourth stops.
  CBreakpoint bp = window.GetBreakpointAtSrcLoc(loc);
  bp.SkipCount = 3;
  window.UpdateBreakpoint(bp);
  EXPECT_EQ(device->BpListGet(step).EvalCond, 1);
  Post(JT_RESET_BPS);
  ASSERT_TRUE(RunToHalt());
  EXPECT_EQ(events.stops.back(), step);
  EXPECT_EQ(ReadDirect(counter, 4), first + 4);

  // A condition on the counter stops where it holds.
  bp = window.GetBreakpointAtSrcLoc(loc);
  bp.SkipCount = 0;
  const U64 target = ReadDirect(counter, 4) + 3;
  bp.Condition = QStringLiteral("g_loop_counter == %1").arg(target);
  window.UpdateBreakpoint(bp);
  ASSERT_TRUE(RunToHalt());
  EXPECT_EQ(ReadDirect(counter, 4), target);

  // Trigger on change of g_loop_counter / 4: every fourth pass.
  bp = window.GetBreakpointAtSrcLoc(loc);
  bp.Condition = QStringLiteral("g_loop_counter / 4");
  bp.TriggerOnChange = 1;
  window.UpdateBreakpoint(bp);
  ASSERT_TRUE(RunToHalt());
  const U64 a = ReadDirect(counter, 4);
  ASSERT_TRUE(RunToHalt());
  const U64 b = ReadDirect(counter, 4);
  EXPECT_EQ(b / 4, a / 4 + 1) << a << " then " << b;
  EXPECT_EQ(b % 4, 0u) << "the change is seen on the first pass of each group of four";

  // A condition answered false: every hit is decided and passed on; the
  // rate is printed for the notes, not judged.
  bp = window.GetBreakpointAtSrcLoc(loc);
  bp.Condition = QStringLiteral("0");
  bp.TriggerOnChange = 0;
  window.UpdateBreakpoint(bp);
  Post(JT_RESET_BPS);
  const int halts = events.halts;
  Post(JT_CONTINUE, 0);
  QElapsedTimer clock;
  clock.start();
  RunUntil([&] { return clock.elapsed() >= 2000; }, 3000);
  Post(JT_HALT);
  ASSERT_TRUE(RunUntil([&] { return events.halts == halts + 1; }));
  const U64 hits = device->BpListGet(step).HitCnt;
  EXPECT_GT(hits, 0u);
  printf("condition answered false: %llu hits in %lld ms\n", (unsigned long long)hits, (long long)clock.elapsed());

  // Clearing removes the device entry.
  window.ClearBreakpointOnSrcLoc(loc);
  ASSERT_TRUE(Settle(window));
  EXPECT_FALSE(window.HasBreakpoints());
  EXPECT_EQ(device->BpListFind(step), -1);
}

}  // namespace
