// Frames of functions that left by a tail call, as gdb-multiarch shows them
// on QEMU: the tail-call fixtures (one tail call; chains of them with one
// path, paths that share a call, paths that share none, and a loop) run
// through the stops of two passes on the simulated probe and on QEMU
// through the GDB back-end, beside a twin QEMU that gdb drives through the
// same stops. Every frame's function, file, line, whether it is a
// tail-call frame (the window's "<tail call>") or an inline one must
// agree, and so must every frame's locals and arguments by value.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QFileInfo>
#include <QSignalSpy>
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/gdb_frames.h"
#include "common/qemu_gdb.h"
#include "core/callstack.h"
#include "core/core_plugin_api.h"
#include "core/coremodule.h"
#include "device/device.h"
#include "handlers_env.h"
#include "twin_stops.h"
#include "proginfo/proginfo.h"
#include "state/bpops.h"
#include "ui/windows/core/callstackwindow.h"
#include "ui/windows/symbols/localswindow.h"
#include "ui/windows/symbols/symmodel.h"

namespace {

struct TailProgram {
  const char* fixture;
  bool onQemu;  // the session's back-end: QEMU's GDB stub, else the simulated probe
};
void PrintTo(const TailProgram& p, std::ostream* os) { *os << p.fixture << (p.onQemu ? " on QEMU" : " on the simulator"); }

const TailProgram kTailPrograms[] = {
    {"tailcall_cm3_O2_dw5", false},
    {"tailchain_cm3_O2_dw5", false},
    {"tailcall_cm3_O2_dw5", true},
    {"tailchain_cm3_O2_dw5", true},
};

class TailCallTwin : public twin::TwinSession, public ::testing::WithParamInterface<TailProgram> {
 protected:
  TailCallTwin()
      : TwinSession(GetParam().fixture, CORE_ID_CORTEX_M3, "VexoSim-CM3", "mps2-an385", GetParam().onQemu) {}
};

// At every stop both views agree frame by frame: a function the caller's
// call reached through tail calls stands between them once for each tail
// call that leads on unambiguously, at the line of its tail call.
TEST_P(TailCallTwin, EveryStopEqualsGdbFrameByFrame) {
  // Instructions of every function but main and the start-up's, none
  // right after another (a continue from one breakpoint must not end at
  // the next one's).
  std::vector<U64> bps;
  for (const char* fn : {"tail_scale", "tail_finish", "tail_caller", "chain_leaf", "chain_mid", "chain_top",
                         "fork_leaf", "fork_join", "fork_a", "fork_b", "fork_top", "split_leaf", "split_a", "split_b",
                         "split_top", "cycle_leaf", "cycle_a", "cycle_b"}) {
    const U64 start = Nm(fn) & ~1ull;
    if (!start) continue;
    const CAddrRange r = ELF_GetSymAddrRange(ELF_GetFuncAtAddr(start, true));
    for (U64 a = r.start; a < r.End(); a += std::max<U32>(Core::GetInstLen(a), 2)) bps.push_back(a);
  }
  std::sort(bps.begin(), bps.end());
  std::vector<U64> spaced;
  for (U64 a : bps)
    if (spaced.empty() || a - spaced.back() > 4) spaced.push_back(a);
  bps = spaced;
  ASSERT_GE(bps.size(), 4u);
  const std::vector<testcommon::GdbStop> gdb = testcommon::GdbFrameStops(QemuArgs(), elf, bps, 60);
  ASSERT_GE(gdb.size(), 40u) << "gdb's stops";

  CCallStackWindow* w = nullptr;
  CLocalsWindow* locals = nullptr;
  ASSERT_TRUE(twin::ShowWindowsAndBreak(bps, &w, &locals));
  CCallStack* stack = CCallStack::Instance();
  int tailFrames = 0, stopsWithTailFrames = 0, longest = 0;
  std::set<std::string> seen;  // function of frame 0 and its tail-call frames, as "name:count"

  for (size_t s = 0; s < gdb.size(); s++) {
    const testcommon::GdbStop& want = gdb[s];
    SCOPED_TRACE(testing::Message() << "stop " << s << " at 0x" << std::hex << want.pc);
    const int n = static_cast<int>(want.frames.size());
    ASSERT_TRUE(twin::ContinueToUnwoundStop(want.pc, n, w));
    std::ostringstream ours, theirs;
    int tails = 0;
    for (int i = 0; i < n; i++) {
      testcommon::GdbFrameView f;
      f.func = Cell(w, i, CALLSTACK_COL_FUNCTION).section(QStringLiteral(" ("), 0, 0).toStdString();
      const QString source = Cell(w, i, CALLSTACK_COL_SOURCE);
      f.file = QFileInfo(source.section(QLatin1Char(':'), 0, 0)).fileName().toStdString();
      f.line = source.section(QLatin1Char(':'), 1, 1).toUInt();
      f.isTailCall = Cell(w, i, CALLSTACK_COL_RETURN) == QLatin1String("<tail call>");
      f.isInline = Cell(w, i, CALLSTACK_COL_RETURN) == QLatin1String("<inline>");
      const testcommon::GdbFrameView& expected = want.frames[i];
      w->SelectFrame(i);
      ASSERT_EQ(stack->SelectedFrame, i);
      handlers::WaitFor([&] { return LocalVars(locals) == expected.vars; }, 3000);
      f.vars = LocalVars(locals);
      ours << "#" << i << " " << testcommon::DescribeGdbFrame(f) << "\n";
      theirs << "#" << i << " " << testcommon::DescribeGdbFrame(expected) << "\n";
      tails += want.frames[i].isTailCall;
    }
    w->SelectFrame(0);
    // The frame after gdb's last is the one after main: none of ours is
    // left over in between.
    if (stack->Frames.size() > n) {
      const CCallFrame& next = stack->Frames[n];
      EXPECT_FALSE(next.IsTailCall) << "a tail-call frame after main";
    }
    EXPECT_EQ(ours.str(), theirs.str());
    tailFrames += tails;
    stopsWithTailFrames += tails > 0;
    longest = std::max(longest, tails);
    if (n) seen.insert(want.frames[0].func + ":" + std::to_string(tails));
  }
  // The passes meet tail-call frames, on the chain fixture a chain of two.
  EXPECT_GE(stopsWithTailFrames, 4);
  // On the chain fixture: one path of two tail calls, two paths that
  // share one, two that share none, and a direct call of a function that
  // tail calls reach too.
  if (std::string(GetParam().fixture) == "tailchain_cm3_O2_dw5") {
    for (const char* s : {"chain_leaf:2", "fork_leaf:1", "split_leaf:0", "chain_leaf:0"}) EXPECT_TRUE(seen.count(s)) << s;
  }
  printf("%zu stops, %d with tail-call frames, %d tail-call frames, at most %d in one stack\n", gdb.size(),
         stopsWithTailFrames, tailFrames, longest);
}

INSTANTIATE_TEST_SUITE_P(Programs, TailCallTwin, ::testing::ValuesIn(kTailPrograms));

}  // namespace
