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
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "common/shell.h"
#include "device/device.h"
#include "device/vexo_api.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "project/sysvar.h"
#include "tl_feeder.h"
#include "trace/itrace.h"
#include "ui/mainwindow/mainwindow.h"
#include "state/bpops.h"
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
    CInstTraceWindow* w = CInstTraceWindow::Instance();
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
  void TraceOn(const char* source = "Trace Buffer") {
    EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetTraceSource (\"%1\")").arg(QLatin1String(source))).result, 0);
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
    ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.Continue ()"), [d, at] {
      return d->IsHalted() && (d->GetCurrentPC() & ~1ull) == at;
    })) << std::hex << "pc 0x" << d->GetCurrentPC();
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

TEST_F(TimelineSession, TracePinTimestampsStampTheirOwnInstructions) {
  // Over trace pins the simulated probe stamps every instruction it traced,
  // each stamp naming its instruction's place in the read: the store keeps
  // one sample per instruction, at its own position, the times falling
  // from the newest instruction to the oldest.
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  // The timestamp switch goes back as it was, whatever the case's end.
  struct Stamps {
    const I64 was = SYSVAR_GetValueByIndex(VAR_TRACE_TIMESTAMPS_ENABLED);
    ~Stamps() { handlers::Console(QStringLiteral("Edit.SysVar (VAR_TRACE_TIMESTAMPS_ENABLED, %1)").arg(was)); }
  } stamps;
  handlers::Console(QStringLiteral("Edit.SysVar (VAR_TRACE_TIMESTAMPS_ENABLED, 1)"));
  TraceOn("Trace Pins");
  ASSERT_FALSE(HasFatalFailure());
  const U64 leaf = Nm("tick_leaf") & ~1ull;
  BreakAt(leaf);
  RunTo(leaf);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GT(ITRACE_InstCount(), 10u);
  ASSERT_EQ(ITRACE_TimestampCount(), ITRACE_InstCount());
  for (U64 i = 0; i < ITRACE_TimestampCount(); i++) {
    const INST_TRACE_SAMPLE x = ITRACE_GetSample(i);
    ASSERT_EQ(ITRACE_SamplePos(x), i);
    if (i) {
      ASSERT_LT(x.timestamp, ITRACE_GetSample(i - 1).timestamp) << i;
    }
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

// An interrupt-driven run of ten seconds of target time (SysTick at 1 kHz,
// bursts of calls between sleeps; the burst loop begins with its call), read
// in blocks of 250 ticks. Each block rebuilt by the engine, whole and in
// small batches, equals a replay of the same block: a shadow call stack
// driven by the instructions' disassembly (objdump), with the engine's
// conventions at the edges (a
// function returned into that began before the block starts at position 0;
// an exception taken between a call and its callee lies above the callee's
// row; a handler tail-chained to the next, as a tick that fell due again
// while its handler ran, is followed by it in the same row). No instruction
// is traced on both sides of a handler, and the rows stay as deep as the
// program's calls.
struct REPLAY_INSN {
  bool call = false, ret = false;
  U64 target = ~0ull;
};

std::map<U64, REPLAY_INSN> ObjdumpCallsAndReturns(const std::string& elf) {
  std::map<U64, REPLAY_INSN> out;
  for (const std::string& l : testcommon::Lines(testcommon::Shell("arm-none-eabi-objdump -d --no-show-raw-insn " + elf))) {
    unsigned long long at = 0;
    char mn[32] = {0}, ops[128] = {0};
    if (sscanf(l.c_str(), " %llx: %31s %127[^\n]", &at, mn, ops) < 2) continue;
    const std::string m = mn, o = ops;
    REPLAY_INSN i;
    if (m == "bl" || m == "blx") {
      i.call = true;
      i.target = strtoull(ops, nullptr, 16);
    }
    i.ret = (m == "bx" && o.rfind("lr", 0) == 0) || (m.rfind("pop", 0) == 0 && o.find("pc") != std::string::npos) ||
            (m.rfind("ldm", 0) == 0 && o.find("pc") != std::string::npos);
    if (i.call || i.ret) out[at] = i;
  }
  return out;
}

struct REPLAY_FRAME {
  int level;
  I32 function;
  U64 start;
  bool record;
};

// The replay's records as the engine's rows give them; an empty string
// in *why when every transition was explained.
std::vector<REC> Replay(const std::vector<U64>& pos, const std::map<U64, REPLAY_INSN>& insns,
                        const std::set<U64>& handlerStarts, std::string* why) {
  std::vector<std::tuple<int, int, U64, U64>> recs;
  std::vector<REPLAY_FRAME> stack;
  struct ENTRY {
    std::vector<REPLAY_FRAME> before;
    U64 prev;  // the last instruction before the entry
  };
  std::vector<ENTRY> entries;
  auto info = [&](U64 a) {
    auto it = insns.find(a);
    return it == insns.end() ? REPLAY_INSN() : it->second;
  };
  auto close = [&](U64 end) {
    const REPLAY_FRAME f = stack.back();
    stack.pop_back();
    if (f.record && f.start < end) recs.emplace_back(f.level, f.function, f.start, end);
  };
  auto open = [&](int level, I32 function, U64 start, bool record = true) {
    stack.push_back({level, function, start, record});
  };
  // A return: the caller continues; one that began before the block is
  // opened from position 0.
  auto ret = [&](U64 p) {
    const int level = stack.back().level;
    close(p);
    if (stack.empty()) open(level - 1, TL_FindFunction(pos[p]), 0);
  };
  open(0, TL_FindFunction(pos[0]), 0);
  for (U64 p = 1; p < pos.size() && why->empty(); ++p) {
    const U64 prev = pos[p - 1], cur = pos[p];
    const REPLAY_INSN pi = info(prev);
    const I32 fprev = TL_FindFunction(prev), fcur = TL_FindFunction(cur);
    const bool handlerReturn = pi.ret && handlerStarts.count(TL_GetFunc(fprev) ? TL_GetFunc(fprev)->start : ~0ull);
    if (handlerStarts.count(cur) && handlerReturn) {
      // Tail-chained (the next exception was pending as the handler
      // returned): the next handler takes its place over the same
      // interrupted code.
      const int level = stack.back().level;
      close(p);
      open(level, fcur, p);
    } else if (handlerStarts.count(cur) && !(pi.call && pi.target == cur)) {
      entries.push_back({stack, prev});
      if (pi.call) open(stack.back().level + 1, TL_FindFunction(pi.target), p, false);
      open(stack.back().level + 1, fcur, p);
    } else if (handlerReturn) {
      if (entries.empty()) {
        *why = "a handler returned with no entry seen";
        break;
      }
      close(p);
      const ENTRY e = entries.back();
      entries.pop_back();
      // What the entry interrupted goes on as if the handler had not run.
      std::vector<REPLAY_FRAME> kept = e.before;
      stack.swap(kept);
      const REPLAY_INSN ei = info(e.prev);
      if (ei.call && ei.target == cur) open(stack.back().level + 1, fcur, p);
      else if (ei.ret) ret(p);
      else if (TL_FindFunction(e.prev) != fcur) *why = "the handler returned elsewhere";
    } else if (pi.call && pi.target == cur) {
      open(stack.back().level + 1, fcur, p);
    } else if (pi.ret) {
      ret(p);
    } else if (fcur != fprev) {
      *why = "a change of function the replay does not know";
    }
    if (!why->empty()) {
      char b[96];
      snprintf(b, sizeof b, " at position %llu (0x%llx to 0x%llx)", (unsigned long long)p, (unsigned long long)prev,
               (unsigned long long)cur);
      *why += b;
    }
  }
  while (!stack.empty()) close(pos.size());
  int lowest = 0;
  for (const auto& r : recs) lowest = std::min(lowest, std::get<0>(r));
  std::vector<REC> out;
  for (const auto& r : recs) out.emplace_back(std::get<0>(r) - lowest, std::get<1>(r), std::get<2>(r), std::get<3>(r));
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(TimelineSession, InterruptDrivenRunEqualsAReplayOfItsTrace) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  const U64 mainAddr = Nm("main") & ~1ull, checkpoint = Nm("tl_checkpoint") & ~1ull;
  BreakAt(mainAddr);
  RunTo(mainAddr);
  ASSERT_FALSE(HasFatalFailure());
  handlers::Console("Break.ClearAll ()");
  ASSERT_EQ(handlers::Console(QStringLiteral("Target.WriteU32 (0x%1, 1)").arg(Nm("g_tl_mode"), 0, 16)).result, 0);
  BreakAt(checkpoint);
  RunTo(checkpoint);  // past the deterministic section, SysTick running
  ASSERT_FALSE(HasFatalFailure());
  TraceOn();
  const std::map<U64, REPLAY_INSN> insns = ObjdumpCallsAndReturns(elf);
  ASSERT_GT(insns.size(), 10u);
  const std::set<U64> handlerStarts = {Nm("SysTick_Handler") & ~1ull, Nm("SVC_Handler") & ~1ull};
  const U64 burstLoop = (Nm("burst_calls") & ~1ull) + 6;  // the loop's call
  ASSERT_TRUE(insns.count(burstLoop) && insns.at(burstLoop).call);
  auto ticks = [this] {
    U32 v = 0;
    handlers::Console(QStringLiteral("Target.ReadU32 (0x%1)").arg(Nm("g_ticks"), 0, 16));
    memcpy(&v, CMD_GetResultData(CMD_FindByName("Target.ReadU32")).constData(), 4);
    return (U64)v;
  };
  const U64 firstTick = ticks();
  int entries = 0, atTheCall = 0, blocks = 0;
  std::mt19937 rng(7);
  while (ticks() - firstTick < 10000) {  // ten seconds at 1 kHz
    // Each block is a recording of its own (the probe's ring holds one):
    // the trace is reset as the main window's command does.
    handlers::Window()->ResetInstTrace();
    ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->FindQueuedJob(JT_FLUSH_STRACE_BUFFER, 4, 0) < 0; }));
    RunTo(checkpoint);
    ASSERT_FALSE(HasFatalFailure());
    ++blocks;
    ASSERT_TRUE(handlers::WaitFor([] { return ITRACE_GetInstCountToBlockEnd(0) > 0; })) << "the block was read";
    const U64 pc = GetDevice()->GetCurrentPC() & ~1ull;
    const std::vector<U64> pos = tlfeed::Positions(pc);
    ASSERT_LT(pos.size(), (U64)VEXO_SIM_TRACE_RING_SIZE) << "the block lost nothing to the ring";
    ASSERT_EQ(pos.front(), checkpoint) << "block " << blocks << " starts where the last halted";
    TL_Init(ELFAPI_GetProgramFile(), nullptr);
    tlfeed::FeedAll(pc, kMaxRead);
    ASSERT_EQ(TL_GetTotal(), pos.size()) << "block " << blocks;
    std::string why;
    const std::vector<REC> expected = Replay(pos, insns, handlerStarts, &why);
    ASSERT_EQ(why, "") << "block " << blocks;
    const auto sameRows = [&](const char* how) {
      std::vector<REC> got = AllRecords();
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got.size(), expected.size()) << "block " << blocks << how;
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "block " << blocks << how << " record " << i;
    };
    sameRows("");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_LE(TL_GetHighestLevel() - TL_GetLowestLevel(), 5) << "block " << blocks;
    // The same block in small batches, as a timeline fed while the trace
    // grows gets it: the same rows, whatever lies at a batch's border.
    const std::vector<U64> newestFirst(pos.rbegin(), pos.rend());
    TL_Reset();
    for (size_t at = 0; at < newestFirst.size();) {
      const size_t n = std::min<size_t>(1 + rng() % 4096, newestFirst.size() - at);
      TL_ProcessInstructions((U32)n, newestFirst.data() + at);
      at += n;
    }
    ASSERT_EQ(TL_GetTotal(), pos.size()) << "block " << blocks << " in small batches";
    sameRows(" in small batches");
    ASSERT_FALSE(HasFatalFailure());
    for (U64 p = 1; p < pos.size(); ++p) {
      if (!handlerStarts.count(pos[p])) continue;
      ++entries;
      // The instruction before the entry ran; after the handler's return
      // the program goes on past it.
      const I32 handler = TL_FindFunction(pos[p]);
      U64 r = p + 1;
      while (r < pos.size() && !(TL_FindFunction(pos[r - 1]) == handler && insns.count(pos[r - 1]) &&
                                 insns.at(pos[r - 1]).ret))
        ++r;
      if (r == pos.size()) continue;
      EXPECT_NE(pos[r], pos[p - 1]) << "traced before and after the handler, position " << p;
      if (pos[r] == burstLoop) ++atTheCall;
    }
  }
  EXPECT_GE(ticks() - firstTick, 10000u);
  EXPECT_GT(entries, 9000) << "every tick's handler is in the trace";
  EXPECT_GT(atTheCall, 0) << "ticks landed on the burst loop's call";
}

class RtosSession : public TimelineSession {
 protected:
  RtosSession() : TimelineSession("rtos_cm3_O2") {}
  // Start-up to main, the tick rate set, the switch label named, the trace
  // on and a breakpoint at the program's checkpoint (its address returned).
  void StartAtMainTracing(U32 tickHz, U64* checkpoint) {
    StartAtMainWithTick(tickHz);
    ASSERT_FALSE(HasFatalFailure());
    g_switchAddr = Nm("ctx_switch_done") & ~1ull;
    ASSERT_NE(g_switchAddr, 0u);
    TraceOn();
    *checkpoint = Nm("app_checkpoint") & ~1ull;
    BreakAt(*checkpoint);
  }
};

// The RTOS program with a tick every 500 cycles (handlers between calls,
// in task switches and on top of one another) and its switch label: the
// trace handed over in batches of any size, as the window's tick hands it
// over while the store fills, gives the records and switches of one batch.
TEST_F(RtosSession, FastTicksGiveTheSameRecordsInAnyBatches) {
  U64 checkpoint = 0;
  StartAtMainTracing(50000, &checkpoint);
  ASSERT_FALSE(HasFatalFailure());
  const U64 tick = Nm("SysTick_Handler") & ~1ull;
  std::mt19937 rng(11);
  int handlers = 0;
  for (int round = 0; round < 6; ++round) {
    RunTo(checkpoint);
    ASSERT_FALSE(HasFatalFailure());
    const U64 pc = GetDevice()->GetCurrentPC() & ~1ull;
    const std::vector<U64> pos = tlfeed::Positions(pc);
    const std::vector<U64> newestFirst(pos.rbegin(), pos.rend());
    TL_Init(ELFAPI_GetProgramFile(), _SwitchProvider);
    TL_ProcessInstructions((U32)newestFirst.size(), newestFirst.data());
    const std::vector<REC> whole = AllRecords();
    std::vector<U64> switches;
    for (U64 i = 0; i < TL_GetTaskSwitchCount(); ++i) switches.push_back(TL_GetTaskSwitchPosition(i));
    const U64 total = TL_GetTotal();
    ASSERT_GT(switches.size(), 0u) << "round " << round;
    handlers += (int)std::count(pos.begin(), pos.end(), tick);
    for (U64 maxBatch : {1ull, 3ull, 64ull, 4096ull}) {
      TL_Reset();
      for (size_t at = 0; at < newestFirst.size();) {
        const size_t n = std::min<size_t>(1 + rng() % maxBatch, newestFirst.size() - at);
        TL_ProcessInstructions((U32)n, newestFirst.data() + at);
        at += n;
      }
      SCOPED_TRACE(testing::Message() << "round " << round << ", batches up to " << maxBatch);
      EXPECT_EQ(TL_GetTotal(), total);
      std::vector<U64> got;
      for (U64 i = 0; i < TL_GetTaskSwitchCount(); ++i) got.push_back(TL_GetTaskSwitchPosition(i));
      EXPECT_EQ(got, switches);
      const std::vector<REC> recs = AllRecords();
      EXPECT_EQ(recs.size(), whole.size());
      for (size_t i = 0; i < std::min(recs.size(), whole.size()); ++i)
        if (recs[i] != whole[i]) {
          ADD_FAILURE() << "record " << i << ": row " << std::get<0>(recs[i]) << " function " << std::get<1>(recs[i])
                        << " " << std::get<2>(recs[i]) << " to " << std::get<3>(recs[i]) << ", in one batch row "
                        << std::get<0>(whole[i]) << " function " << std::get<1>(whole[i]) << " "
                        << std::get<2>(whole[i]) << " to " << std::get<3>(whole[i]);
          break;
        }
    }
  }
  EXPECT_GT(handlers, 20) << "ticks in the traced rounds";
}

TEST_F(RtosSession, TaskSwitchesAtTheSwitchLabel) {
  U64 checkpoint = 0;
  StartAtMainTracing(10000, &checkpoint);
  ASSERT_FALSE(HasFatalFailure());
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
