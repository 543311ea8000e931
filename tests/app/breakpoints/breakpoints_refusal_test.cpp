// The simulated target refusing breakpoints: with every comparator taken,
// the next data breakpoint is refused; the window logs one line with the
// address and the reason at each refresh, the store keeps the refused record
// with every property, the pending-job count ends at 0, and the next
// connection sends the record again. With every hardware unit taken, a
// hardware code breakpoint is refused with one device line that names its
// address; its source line keeps condition and skip count, and it goes
// through once a unit is free.
#include <string>

#include "bp_target.h"
#include "common/log_capture.h"
#include "proginfo/proginfo.h"
#include "state/bpwatchpoint.h"

namespace {

class BreakpointsRefusal : public bptarget::BpTarget {};

// The device's log lines, as the main window hears them.
struct DEVICE_LOG : CDeviceEventListener {
  DEVICE_LOG() { DEVEVT_AddListener(this); }
  ~DEVICE_LOG() override { DEVEVT_RemoveListener(this); }
  std::string text;
  void OnDeviceLogMsg(const char* line, U32) override { text += std::string(line ? line : "") + "\n"; }
};

size_t _Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST_F(BreakpointsRefusal, DataBreakpointsBeyondTheComparatorsAreRefusedAndKept) {
  ConnectAndReset();
  if (HasFatalFailure()) return;
  CBreakpointWindow window(nullptr);
  const U64 base = simtarget::Symbol(elf, "g_loop_counter");
  ASSERT_NE(base, 0u);
  // Take every comparator the simulator has, then one more.
  int taken = 0;
  U64 refusedAt = 0;
  for (int i = 0; i < 16 && !refusedAt; i++) {
    CWatchpoint w = CWatchpoint::FromWP(WP_New(base + 4 * (U64)i));
    w.State = BP_STATE_ON;
    w.AccessType = AT_WRITE_ONLY;
    w.AccessSize = AW_WORD;
    BP_PostSetWatchpoint(w);
    ASSERT_TRUE(Settle(window));
    EXPECT_EQ(PendingBreakpointJobs, 0);
    for (const CWatchpoint& s : window.BreakpointsModel->Watchpoints())
      if (s.Addr == w.Addr && s.ErrorCode != 0) refusedAt = s.Addr;
    if (!refusedAt) taken++;
  }
  ASSERT_NE(refusedAt, 0u) << "the simulator's comparators are limited";
  EXPECT_GT(taken, 0);

  // One clear line per refresh: address and reason.
  char expect[128];
  snprintf(expect, sizeof expect, "Error setting data breakpoint @ 0x%llX: no more address comparison units",
           (unsigned long long)refusedAt);
  {
    TEST_LogCapture log;
    window.Refresh();
    EXPECT_EQ(_Count(log.Text(), expect), 1u) << log.Text();
  }
  // The store keeps the refused record with its properties.
  bool kept = false;
  for (const CWatchpoint& s : window.BreakpointsModel->Watchpoints())
    if (s.Addr == refusedAt) {
      kept = true;
      EXPECT_EQ(s.AccessType, (U32)AT_WRITE_ONLY);
      EXPECT_EQ(s.AccessSize, (U32)AW_WORD);
    }
  EXPECT_TRUE(kept);
  EXPECT_EQ(window.BreakpointsModel->Watchpoints().size(), taken + 1);

  // After a new connection every record is sent again, the refused one too.
  const QStringList before = window.GetBreakpointLines();
  const int disconnects = events.disconnects;
  Post(JT_DISCONNECT);
  ASSERT_TRUE(RunUntil([&] { return events.disconnects == disconnects + 1; }));
  window.Refresh();
  EXPECT_EQ(window.BreakpointsModel->Watchpoints().size(), taken + 1) << "a disconnect keeps the list";
  const int connects = events.connects;
  Post(JT_CONNECT, CM_ATTACH);
  ASSERT_TRUE(RunUntil([&] { return events.connects == connects + 1; }));
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(PendingBreakpointJobs, 0);
  EXPECT_EQ(window.GetBreakpointLines(), before);
  int accepted = 0;
  for (const CWatchpoint& s : window.BreakpointsModel->Watchpoints()) accepted += s.ErrorCode == 0 ? 1 : 0;
  EXPECT_EQ(accepted, taken) << "the comparators are taken again in order; the last record is refused again";
}

TEST_F(BreakpointsRefusal, HardwareCodeBreakpointsBeyondTheUnitsAreRefusedWithTheirAddress) {
  ConnectAndReset();
  if (HasFatalFailure()) return;
  CBreakpointWindow window(nullptr);
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  ASSERT_NE(step, 0u);
  // Every hardware unit of the simulated Cortex-M3 taken by address
  // breakpoints on other functions.
  std::vector<U64> taken;
  for (const char* f : {"_on_tick", "demo_init", "main", "_area_rect", "_op_add", "_op_sub"}) {
    const U64 a = simtarget::Symbol(elf, f);
    ASSERT_NE(a, 0u) << f;
    taken.push_back(a);
    BP_PostSetBP(a, BP_STATE_ON, BP_TYPE_HARD);
  }
  ASSERT_TRUE(Settle(window));
  for (U64 a : taken) EXPECT_NE(device->BpListFind(a), -1);

  char expect[160];
  snprintf(expect, sizeof expect,
           "SetBreakpoint: VEXO API call failed @ 0x%llX: the probe refused a hardware breakpoint (every unit may be "
           "taken)",
           (unsigned long long)step);
  QString error;
  const CSrcLoc loc = BP_ParseSrcLocDescriptor(QStringLiteral("demo_loop_step"), &error);
  ASSERT_TRUE(loc.IsValid()) << error.toStdString();
  {
    DEVICE_LOG log;
    window.SetBreakpointOnSrcLoc(loc, BP_STATE_ON, BP_TYPE_HARD);
    ASSERT_TRUE(Settle(window));
    Pump();
    EXPECT_EQ(_Count(log.text, expect), 1u) << log.text;
  }
  EXPECT_EQ(PendingBreakpointJobs, 0);
  EXPECT_EQ(device->BpListFind(step), -1);
  // The source line keeps its properties while its address is refused.
  CBreakpoint bp = window.GetBreakpointAtSrcLoc(loc);
  ASSERT_TRUE(bp.SrcLoc.IsValid());
  bp.Condition = QStringLiteral("g_loop_counter > 2");
  bp.SkipCount = 1;
  {
    DEVICE_LOG log;
    window.UpdateBreakpoint(bp);
    ASSERT_TRUE(Settle(window));
    Pump();
    EXPECT_LE(_Count(log.text, expect), 1u) << "one line per refused post";
  }
  EXPECT_EQ(PendingBreakpointJobs, 0);
  bp = window.GetBreakpointAtSrcLoc(loc);
  EXPECT_EQ(bp.Condition, QStringLiteral("g_loop_counter > 2"));
  EXPECT_EQ(bp.SkipCount, 1u);

  // A free unit: sending again sets it, with its condition.
  BP_PostSetBP(taken.back(), BP_STATE_OFF, BP_TYPE_HARD);
  ASSERT_TRUE(Settle(window));
  {
    DEVICE_LOG log;
    window.ResendAllBreakpoints();
    ASSERT_TRUE(Settle(window));
    Pump();
    EXPECT_EQ(_Count(log.text, "SetBreakpoint: VEXO API call failed"), 0u) << log.text;
  }
  EXPECT_EQ(PendingBreakpointJobs, 0);
  EXPECT_NE(device->BpListFind(step), -1);
  EXPECT_EQ(device->BpListGet(step).EvalCond, 1);
  EXPECT_EQ(window.GetBreakpointAtSrcLoc(loc).Condition, QStringLiteral("g_loop_counter > 2"));
}

}  // namespace
