// The timeline engine on traces of the real program: the main window's
// trace window reads the simulated probe's trace after each halt, the
// feeder hands it to the engine. The deterministic section of the timeline
// firmware rebuilt as gdb-multiarch sees it stepping the same code on QEMU
// (functions by nm -S, depths by backtrace); the same trace in other batches
// gives the same records; SysTick handlers nest over what they interrupt;
// RTOS task switches are marked at ctx_switch_done; the time base uses the
// trace clock the main window set at start-up.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "common/shell.h"
#include "device/device.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "project/sysvar.h"
#include "tl_feeder.h"
#include "trace/itrace.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/breakpoints/bpops.h"
#include "ui/windows/timeline/tl_engine.h"
#include "ui/windows/timeline/tltime.h"
#include "ui/windows/trace/tracewindow.h"

namespace {

const U64 kMaxRead = 200000;

// A function symbol of nm -S: start and size.
struct NM_FUNC {
  U64 start, size;
  std::string name;
};

std::vector<NM_FUNC> NmFunctions(const std::string& elf) {
  std::vector<NM_FUNC> out;
  for (const std::string& l : testcommon::Lines(testcommon::Shell("arm-none-eabi-nm -S " + elf))) {
    unsigned long long start = 0, size = 0;
    char type = 0;
    char name[256];
    if (sscanf(l.c_str(), "%llx %llx %c %255s", &start, &size, &type, name) == 4 && (type == 'T' || type == 't') &&
        size)
      out.push_back({start & ~1ull, size, name});
  }
  return out;
}

// The nm function holding an address; null for code without one.
const NM_FUNC* NmFunctionAt(const std::vector<NM_FUNC>& nm, U64 a) {
  for (const NM_FUNC& f : nm)
    if (a >= f.start && a < f.start + f.size) return &f;
  return nullptr;
}

// The innermost record at a position: its row, and the record; row -1 none.
int InnermostAt(U64 p, TL_CALL* out) {
  const int rows = TL_GetHighestLevel() - TL_GetLowestLevel();
  for (int row = rows; row >= 0; --row) {
    const I64 i = TL_FindCallAtOrBefore((U8)(TL_GetLowestLevel() + row), p);
    if (i < 0) continue;
    TL_CALL c;
    if (TL_GetCall((U8)row, i, &c) == 0 && c.end > p && c.start <= p) {
      *out = c;
      return row;
    }
  }
  return -1;
}

typedef std::tuple<int, int, U64, U64> REC;
std::vector<REC> AllRecords() {
  std::vector<REC> out;
  for (int row = 0; TL_GetLowestLevel() + row <= TL_GetHighestLevel(); ++row) {
    TL_CALL c;
    for (I64 i = 0; TL_GetCall((U8)row, i, &c) == 0; ++i) out.emplace_back(row, c.function, c.start, c.end);
  }
  return out;
}

// One gdb step: the PC and the call depth of its backtrace without the
// "<signal handler called>" frames and with a recursion's repeated frames
// counted once (the timeline shows a function calling itself as one
// execution); depth -1 where gdb did not unwind to main.
struct GDB_STEP {
  U64 pc;
  int depth;
};

std::vector<GDB_STEP> GdbSteps(const std::string& elf, U64 begin, U64 end) {
  // The frames of each step through gdb's Python: without the "<signal
  // handler called>" frames and without the tail-call frames gdb rebuilds
  // from call-site information (the timeline shows a tail-called function in
  // its caller's row).
  char body[2048];
  snprintf(body, sizeof body,
           "python\n"
           "def zl_frames():\n"
           "    f = gdb.newest_frame()\n"
           "    out = []\n"
           "    while f is not None and len(out) < 64:\n"
           "        if f.type() not in (gdb.TAILCALL_FRAME, gdb.SIGTRAMP_FRAME):\n"
           "            out.append(f.name() or '?')\n"
           "        try:\n"
           "            f = f.older()\n"
           "        except gdb.error:\n"
           "            break\n"
           "    print('FR ' + ' '.join(out))\n"
           "end\n"
           "hbreak *0x%llx\ncontinue\ndelete\nset $n = 0\n"
           "while $pc != 0x%llx && $n < 5000\n  printf \"PC %%x\\n\", $pc\n  python zl_frames()\n  stepi\n"
           "  set $n = $n + 1\nend\n"
           "printf \"PC %%x\\n\", $pc\npython zl_frames()\n",
           (unsigned long long)begin, (unsigned long long)end);
  std::vector<GDB_STEP> steps;
  for (const std::string& l : testcommon::GdbOnQemu(handlers::QemuArgs(elf), elf, body, 600)) {
    if (l.rfind("PC ", 0) == 0) {
      steps.push_back({strtoull(l.c_str() + 3, nullptr, 16), -1});
    } else if (l.rfind("FR ", 0) == 0 && !steps.empty()) {
      // A function calling itself is one execution on the timeline.
      std::vector<std::string> kept;
      bool unwound = false;
      size_t at = 3;
      while (at < l.size()) {
        const size_t sp = l.find(' ', at);
        const std::string name = l.substr(at, sp == std::string::npos ? std::string::npos : sp - at);
        at = sp == std::string::npos ? l.size() : sp + 1;
        if (name.empty()) continue;
        if (name == "main") unwound = true;
        if (kept.empty() || kept.back() != name) kept.push_back(name);
      }
      steps.back().depth = unwound ? (int)kept.size() : -1;
    }
  }
  return steps;
}

// Task switches are marked at ctx_switch_done of the RTOS program.
U64 g_switchAddr = 0;
void _SwitchProvider(CTXSWITCH_INFO* info) {
  info->count1 = 1;
  info->addrs1[0] = g_switchAddr;
}

class TimelineSession : public handlers::SimSession {
 protected:
  explicit TimelineSession(const char* fixture = "timeline_cm3") : SimSession(fixture) {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    CInstTraceWindow* w = CInstTraceWindow::Existing();
    ASSERT_NE(w, nullptr);
    trace = w;
    QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget());
    if (dock) {
      dock->setFloating(true);
      dock->show();
    }
    handlers::WaitFor([w] { return w->isVisible(); });
  }
  void TearDown() override {
    TL_Free();
    handlers::Console("Break.ClearAll ()");
    handlers::Console("Project.SetTraceSource (\"None\")");
    SimSession::TearDown();
  }
  void TraceOn() {
    EXPECT_EQ(handlers::Console("Project.SetTraceSource (\"Trace Buffer\")").result, 0);
    ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsTraceStarted(); })) << "the probe's trace runs";
  }
  void BreakAt(U64 addr) {
    ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(addr, 0, 16)).result, 0);
    ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  }
  // Continues to a halt at the address and waits for the trace window's
  // reading after it.
  void RunTo(U64 at) {
    CDevice* d = GetDevice();
    const U64 generation = d->GetExecGeneration();
    handlers::Console("Debug.Continue ()");
    ASSERT_TRUE(handlers::WaitFor([d, generation, at] {
      return d->IsHalted() && d->IsHaltHandled() && d->GetExecGeneration() != generation &&
             (d->GetCurrentPC() & ~1ull) == at;
    })) << std::hex << "pc 0x" << d->GetCurrentPC();
    handlers::WaitFor([] { return false; }, 100);
    ASSERT_TRUE(handlers::WaitFor([this] { return !trace->IsUpdating(); }, 60000));
  }
  // The engine over the program, fed the whole newest block.
  void Rebuild(TL_CTXSWITCH_PROVIDER provider = nullptr) {
    TL_Init(ELFAPI_GetProgramFile(), provider);
    tlfeed::FeedAll(GetDevice()->GetCurrentPC() & ~1ull, kMaxRead);
  }
  CInstTraceWindow* trace = nullptr;
};

TEST_F(TimelineSession, TimeBaseUsesTheClockSetAtStartUp) {
  // The CPU clock variable keeps its default (100 MHz): one instruction
  // without timestamps is one cycle, 10,000 ps, from the start on.
  const I64 hz = SYSVAR_GetValueByIndex(VAR_TRACE_CORE_CLOCK);
  ASSERT_GT(hz, 0);
  EXPECT_EQ(ITRACE_GetClock(), (U64)hz);
  APPVAR_Set(PREF_TIMELINE_TIME_ORIGIN, 0);
  if (ITRACE_TimestampCount() == 0) {
    EXPECT_EQ(TL_GetInstTimePs(nullptr, 0.0), -(I64)(1000000000000ll / hz));
  }
}

TEST_F(TimelineSession, DeterministicSectionFollowsGdb) {
  if (!HaveQemu()) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  const U64 begin = Nm("tl_det_begin") & ~1ull, end = Nm("tl_det_end") & ~1ull;
  ASSERT_TRUE(begin && end);
  TraceOn();
  BreakAt(end);
  RunTo(end);
  ASSERT_FALSE(HasFatalFailure());
  const U64 pc = GetDevice()->GetCurrentPC() & ~1ull;
  Rebuild();
  const std::vector<U64> pos = tlfeed::Positions(pc);
  ASSERT_EQ(TL_GetTotal(), pos.size()) << "every traced instruction placed";
  size_t p0 = pos.size();
  for (size_t p = pos.size(); p-- > 0;)
    if (pos[p] == begin) {
      p0 = p;
      break;
    }
  ASSERT_LT(p0, pos.size()) << "the trace holds the section's start";

  const std::vector<GDB_STEP> gdb = GdbSteps(elf, begin, end);
  ASSERT_EQ(gdb.size(), pos.size() - p0) << "gdb's steps over the section";
  const std::vector<NM_FUNC> nm = NmFunctions(elf);
  TL_CALL first;
  const int row0 = InnermostAt(p0, &first);
  ASSERT_GE(row0, 0);
  int compared = 0;
  std::set<std::string> seen;
  for (size_t k = 0; k < gdb.size(); ++k) {
    const U64 p = p0 + k;
    ASSERT_EQ(pos[p], gdb[k].pc) << "step " << k;
    TL_CALL c;
    const int row = InnermostAt(p, &c);
    ASSERT_GE(row, 0) << "step " << k;
    const NM_FUNC* f = NmFunctionAt(nm, pos[p]);
    const TL_FUNC* tf = TL_GetFunc(c.function);
    if (f) {
      ASSERT_NE(tf, nullptr) << "step " << k << " in " << f->name;
      EXPECT_EQ(tf->start, f->start) << "step " << k << " in " << f->name;
      seen.insert(f->name);
    } else {
      EXPECT_EQ(c.function, -1) << "step " << k << std::hex << " at 0x" << pos[p];
      seen.insert("<unknown>");
    }
    if (gdb[k].depth >= 0 && gdb[0].depth >= 0) {
      EXPECT_EQ(row - row0, gdb[k].depth - gdb[0].depth)
          << "step " << k << std::hex << " at 0x" << pos[p] << " in " << (f ? f->name : "<unknown>");
      ++compared;
    }
  }
  EXPECT_GT(compared, (int)gdb.size() / 2) << "gdb unwinds most steps";
  for (const char* name : {"chain_leaf", "chain_mid", "chain_top", "tail_callee", "recurse", "pointer_target",
                           "det_call_nosym", "<unknown>", "SVC_Handler", "trap_leaf"})
    EXPECT_TRUE(seen.count(name)) << name;

  // The same trace in other batches: the same records.
  const std::vector<REC> whole = AllRecords();
  std::mt19937 rng(5);
  const std::vector<U64> newestFirst(pos.rbegin(), pos.rend());
  for (U64 maxBatch : {1ull, 7ull, 1000ull}) {
    TL_Reset();
    for (size_t at = 0; at < newestFirst.size();) {
      const size_t n = std::min<size_t>(1 + rng() % maxBatch, newestFirst.size() - at);
      TL_ProcessInstructions((U32)n, newestFirst.data() + at);
      at += n;
    }
    EXPECT_EQ(TL_GetTotal(), pos.size()) << "batches up to " << maxBatch;
    EXPECT_TRUE(AllRecords() == whole) << "batches up to " << maxBatch;
  }
}

TEST_F(TimelineSession, SysTickHandlersNestOverWhatTheyInterrupt) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  TraceOn();
  const U64 leaf = Nm("tick_leaf") & ~1ull;
  BreakAt(leaf);
  for (int i = 0; i < 4; ++i) {
    RunTo(leaf);
    ASSERT_FALSE(HasFatalFailure());
  }
  const U64 pc = GetDevice()->GetCurrentPC() & ~1ull;
  Rebuild();
  const std::vector<U64> pos = tlfeed::Positions(pc);
  ASSERT_EQ(TL_GetTotal(), pos.size());
  const U64 tick = Nm("SysTick_Handler") & ~1ull;
  const I32 tickFunc = TL_FindFunction(tick);
  ASSERT_GE(tickFunc, 0);
  EXPECT_TRUE(TL_IsExceptionHandler(tickFunc)) << "a vector table entry points at it";
  int handlers = 0;
  for (int row = 0; TL_GetLowestLevel() + row <= TL_GetHighestLevel(); ++row) {
    TL_CALL c;
    for (I64 i = 0; TL_GetCall((U8)row, i, &c) == 0; ++i) {
      if (c.function != tickFunc || c.start == 0) continue;
      ++handlers;
      ASSERT_GE(row, 1);
      // The record below: the function of the instruction before the entry,
      // running on after the handler's return (unless the trace ends first).
      const I64 j = TL_FindCallAtOrBefore((U8)(TL_GetLowestLevel() + row - 1), c.start - 1);
      TL_CALL below;
      ASSERT_EQ(TL_GetCall((U8)(row - 1), j, &below), 0);
      EXPECT_LT(below.start, c.start);
      EXPECT_TRUE(below.end > c.end || c.end == pos.size()) << "it runs on after the handler";
      EXPECT_EQ(TL_FindFunction(pos[c.start - 1]), below.function) << "the interrupted function";
      if (c.end < pos.size()) {
        EXPECT_EQ(TL_FindFunction(pos[c.end]), below.function) << "returned into";
      }
    }
  }
  EXPECT_GE(handlers, 4);
}

class RtosSession : public TimelineSession {
 protected:
  RtosSession() : TimelineSession("rtos_cm3_O2") {}
};

TEST_F(RtosSession, TaskSwitchesAtTheSwitchLabel) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  const U64 mainAddr = Nm("main") & ~1ull;
  BreakAt(mainAddr);
  RunTo(mainAddr);
  ASSERT_FALSE(HasFatalFailure());
  handlers::Console("Break.ClearAll ()");
  ASSERT_EQ(handlers::Console(QStringLiteral("Target.WriteU32 (0x%1, 10000)").arg(Nm("g_tick_hz"), 0, 16)).result, 0);
  g_switchAddr = Nm("ctx_switch_done") & ~1ull;
  ASSERT_NE(g_switchAddr, 0u);
  TraceOn();
  const U64 checkpoint = Nm("app_checkpoint") & ~1ull;
  BreakAt(checkpoint);
  for (int i = 0; i < 3; ++i) {
    RunTo(checkpoint);
    ASSERT_FALSE(HasFatalFailure());
  }
  const U64 pc = GetDevice()->GetCurrentPC() & ~1ull;
  Rebuild(_SwitchProvider);
  const std::vector<U64> pos = tlfeed::Positions(pc);
  std::vector<U64> passes;
  for (U64 p = 0; p < pos.size(); ++p)
    if (pos[p] == g_switchAddr) passes.push_back(p);
  ASSERT_GT(passes.size(), 3u);
  // A pass in a dropped tail (the oldest instructions, waiting for more) is
  // not placed yet.
  const U64 waiting = pos.size() - TL_GetTotal();
  std::vector<U64> marked;
  for (U64 i = 0; i < TL_GetTaskSwitchCount(); ++i) marked.push_back(TL_GetTaskSwitchPosition(i) + waiting);
  EXPECT_EQ(marked, passes);
  EXPECT_TRUE(TL_HasTaskSwitch());
}

}  // namespace
