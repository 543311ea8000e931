// Source steps in optimised code, stop by stop as gdb-multiarch takes them
// on QEMU: the steps fixture's recursion stepped over at every depth (the
// step ends in the activation it started in), its helpers inlined two deep
// stepped out of one frame at a time (the step ends after the inlined body,
// as gdb's `finish` does), and on Cortex-M the SysTick handler taken while
// the program runs on the process stack. Each sequence runs on the
// simulated probe and on QEMU through the GDB back-end, beside a twin QEMU
// that gdb drives through the same breakpoints and steps: every stop's PC
// and every frame's function, file, line, inline flag, locals and
// arguments must agree.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSignalSpy>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "common/firmware.h"
#include "common/shell.h"
#include "common/gdb_frames.h"
#include "common/qemu_gdb.h"
#include "core/callstack.h"
#include "core/coremodule.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/devlistener.h"
#include "foundation/uitypes.h"
#include "handlers_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "proginfo/proginfo.h"
#include "twin_stops.h"
#include "state/bpops.h"
#include "ui/windows/core/callstackwindow.h"
#include "ui/windows/symbols/localswindow.h"

namespace {

struct StepsProgram {
  const char* fixture;
  U32 core;
  const char* device;
  std::vector<std::string> qemu;  // QEMU and its board
  bool onQemu;                    // the session's back-end: QEMU's GDB stub, else the simulated probe
};
void PrintTo(const StepsProgram& p, std::ostream* os) { *os << p.fixture << (p.onQemu ? " on QEMU" : " on the simulator"); }

const std::vector<std::string> kArm = {"qemu-system-arm", "-M", "mps2-an385"};
const std::vector<std::string> kRiscv = {"qemu-system-riscv32", "-M", "virt", "-bios", "none"};
const StepsProgram kStepsPrograms[] = {
    {"steps_cm3_O2", CORE_ID_CORTEX_M3, "VexoSim-CM3", kArm, false},
    {"steps_cm3_O2", CORE_ID_CORTEX_M3, "VexoSim-CM3", kArm, true},
    {"steps_clang_cm3_O2", CORE_ID_CORTEX_M3, "VexoSim-CM3", kArm, false},
    {"steps_clang_cm3_O2", CORE_ID_CORTEX_M3, "VexoSim-CM3", kArm, true},
    {"steps_cm3_O0", CORE_ID_CORTEX_M3, "VexoSim-CM3", kArm, false},
    {"steps_cm3_O0", CORE_ID_CORTEX_M3, "VexoSim-CM3", kArm, true},
    {"steps_rv32_O2", CORE_ID_RV32, "VexoSim-RV32", kRiscv, false},
    {"steps_rv32_O2", CORE_ID_RV32, "VexoSim-RV32", kRiscv, true},
};

// One thing both debuggers do, each followed by a look at the stop: a run
// to a breakpoint's `hits`-th arrival (the breakpoint cleared then), a line
// step over, a step out, a line step into.
struct Act {
  enum Kind { Break, Over, Out, Into } kind;
  U64 addr = 0;
  int hits = 1;
};

// The device's report of each halt, step or not.
class HaltCount : public CDeviceEventListener {
 public:
  HaltCount() { DEVEVT_AddListener(this); }
  ~HaltCount() override { DEVEVT_RemoveListener(this); }
  HaltCount(const HaltCount&) = delete;
  HaltCount& operator=(const HaltCount&) = delete;
  int n = 0;
  void OnDeviceStepOverDone(U64) override { n++; }
  void OnDeviceStepIntoDone(U64) override { n++; }
  void OnDeviceStepOutDone(U64) override { n++; }
  void OnDeviceHaltDone(U64, HALT_REASONS) override { n++; }
};

class StepsTwin : public twin::TwinSession, public ::testing::WithParamInterface<StepsProgram> {
 protected:
  StepsTwin()
      : TwinSession(GetParam().fixture, GetParam().core, GetParam().device, GetParam().qemu[2].c_str(),
                    GetParam().onQemu) {}
  // The twin's QEMU is the program's own (Cortex-M or RISC-V).
  void SetUp() override {
    if (!testcommon::HaveTool(GetParam().qemu[0].c_str()) || !testcommon::HaveTool("gdb-multiarch"))
      GTEST_SKIP() << "QEMU or gdb-multiarch missing";
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    UseCore(GetParam().core, GetParam().device);
    if (HasFatalFailure()) return;
    StartTwinAtMain(GetParam().onQemu ? QemuArgs() : std::vector<std::string>());
  }
  bool Arm() const { return GetParam().core != CORE_ID_RV32; }
  std::vector<std::string> QemuArgs() const {
    std::vector<std::string> a = GetParam().qemu;
    for (const char* o : {"-S", "-nographic", "-monitor", "none", "-serial", "none", "-nodefaults", "-kernel"})
      a.push_back(o);
    a.push_back(elf);
    return a;
  }
  // The first address of the line of steps.c that holds a text.
  static U64 LineAddr(const char* text) {
    const QString path = QStringLiteral(ZELTA_SOURCE_DIR "/firmware/steps/steps.c");
    QFile src(path);
    EXPECT_TRUE(src.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(src.readAll()).split(QLatin1Char('\n'));
    QMutexLocker lock(&ProgramInfoMutex);
    const U32 file = static_cast<U32>(ELF_GetFileNo(path));
    for (int i = 0; i < lines.size(); i++)
      if (lines[i].contains(QLatin1String(text))) {
        const auto addrs = ELF_GetSrcLineAddrs(CSrcLoc(file, static_cast<U32>(i + 1)));
        if (!addrs.isEmpty()) return *std::min_element(addrs.begin(), addrs.end());
      }
    ADD_FAILURE() << "no code for " << text;
    return 0;
  }
  // The addresses of a function where the innermost inline expansion is
  // `inlined` and does not begin there (a stop there is in its frame for
  // both debuggers).
  std::vector<U64> InsideExpansions(const char* func, const char* inlined) const {
    std::vector<U64> out;
    // The function's instructions as the toolchain disassembles them.
    const std::string objdump = Arm() ? "arm-none-eabi-objdump" : "riscv64-unknown-elf-objdump";
    std::vector<U64> insts;
    for (const std::string& l : testcommon::Lines(testcommon::Shell(objdump + " -d --disassemble=" + func + " " + elf))) {
      const char* begin = l.c_str() + l.find_first_not_of(' ');
      char* end = nullptr;
      const U64 a = strtoull(begin, &end, 16);
      if (end && end != begin && *end == ':') insts.push_back(a);
    }
    QMutexLocker lock(&ProgramInfoMutex);
    U64 prev = 0;
    for (U64 a : insts) {
      const ELF_SYM_HANDLES chain = ELF_GetInlineChainAtAddr(a);
      const U64 inner = chain.size() > 1 ? (U64)chain[0] : 0;
      if (inner && ELF_GetSymName(chain[0]) == QLatin1String(inlined) && inner == prev) out.push_back(a);
      prev = inner;
    }
    return out;
  }
  // gdb's stops for the acts on the twin.
  std::vector<testcommon::GdbStop> GdbStops(const std::vector<Act>& acts) const {
    std::ostringstream body;
    body << testcommon::GdbFrameDumpPython() << "python\n";
    for (const Act& a : acts) {
      switch (a.kind) {
        case Act::Break:
          body << "gdb.execute('break *0x" << std::hex << a.addr << std::dec << "', to_string=True)\n"
               << "for i in range(" << a.hits << "):\n    gdb.execute('continue', to_string=True)\n"
               << "gdb.execute('delete', to_string=True)\n";
          break;
        case Act::Over: body << "gdb.execute('next', to_string=True)\n"; break;
        case Act::Out: body << "gdb.execute('finish', to_string=True)\n"; break;
        case Act::Into: body << "gdb.execute('step', to_string=True)\n"; break;
      }
      body << "dump()\n";
    }
    body << "end\n";
    return testcommon::ParseGdbFrameDumps(testcommon::GdbOnQemu(QemuArgs(), elf, body.str(), 280));
  }
  // Our stop after an act: the halt reported and the call stack unwound
  // and shown there.
  ::testing::AssertionResult Do(const Act& a, CCallStackWindow* w, int frames) {
    CDevice* d = GetDevice();
    if (a.kind == Act::Break) {
      if (handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(a.addr, 0, 16)).result != 0 ||
          !handlers::WaitFor([] { return PendingBreakpointJobs == 0; }))
        return ::testing::AssertionFailure() << "a breakpoint at 0x" << std::hex << a.addr;
      for (int i = 0; i < a.hits; i++) {
        const ::testing::AssertionResult r = twin::ContinueToUnwoundStop(a.addr, i + 1 < a.hits ? 1 : frames, w);
        if (!r) return r;
      }
      handlers::Console(QStringLiteral("Break.Clear (0x%1)").arg(a.addr, 0, 16));
      if (!handlers::WaitFor([] { return PendingBreakpointJobs == 0; }))
        return ::testing::AssertionFailure() << "the breakpoint cleared";
      return ::testing::AssertionSuccess();
    }
    CCallStack* stack = CCallStack::Instance();
    const U64 generation = d->GetExecGeneration();
    // The innermost PC of the last unwind after the step's first halt was
    // counted: a halt is counted as soon as it is seen, so the stop's
    // unwind may complete before its handling is over. The step is unwound
    // once the last unwind is at the PC the handled stop ends at.
    bool unwoundAny = false;
    U64 unwoundAt = 0;
    QObject receiver;
    QObject::connect(stack, &CCallStack::UnwindComplete, &receiver, [&] {
      if (d->GetExecGeneration() != generation && !stack->Frames.isEmpty()) {
        unwoundAny = true;
        unwoundAt = stack->Frames[0].PC;
      }
    });
    auto unwound = [&] { return unwoundAny && unwoundAt == d->GetCurrentPC(); };
    HaltCount reports;
    DEVEVT_NotifyAboutToStep();
    DEVICE_JOB job{};
    job.JobType = a.kind == Act::Over ? JT_STEP_OVER : a.kind == Act::Into ? JT_STEP_INTO : JT_STEP_OUT;
    if (d->ScheduleJob(&job, CDevice::GetDefaultJobPrio(job.JobType)) < 0)
      return ::testing::AssertionFailure() << "the step is posted";
    if (!handlers::WaitFor([&] { return reports.n > 0 && d->IsHaltHandled() && !d->IsSrcStepInProgress(); }, 30000))
      return ::testing::AssertionFailure() << "the step ends, PC 0x" << std::hex << d->GetLastKnownPC();
    if (!handlers::WaitFor([&] { return unwound() && (int)stack->Frames.size() >= frames && w->GetModel()->rowCount() > frames; }))
      return ::testing::AssertionFailure() << stack->Frames.size() << " frames, " << stack->GetStopReasonText().toStdString();
    return ::testing::AssertionSuccess();
  }
};

// Every act's stop equals gdb's: the PC, and frame by frame the function,
// file, line, inline flag and every local and argument gdb reads there.
TEST_P(StepsTwin, EveryStepStopsWhereGdbStopsWithItsFrames) {
  std::vector<Act> acts;
  // The recursive call stepped over at each depth, and on into the line
  // after and out to the caller: a deeper activation never ends the step.
  const U64 recCall = LineAddr("/* rec call */");
  for (int hits = 1; hits <= 4; hits++) {
    acts.push_back({Act::Break, recCall, hits});
    for (int i = 0; i < 3; i++) acts.push_back({Act::Over});
  }
  // Step out of each place inside the inlined leaf, and once out of every
  // frame in turn from the inner expansion: each ends after the body.
  const std::vector<U64> inside = InsideExpansions("inl", "leaf3");
  ASSERT_FALSE(inside.empty());
  for (size_t i = 0; i < inside.size(); i++) {
    acts.push_back({Act::Break, inside[i], 1});
    acts.push_back({Act::Out});
    if (i == 0) acts.push_back({Act::Out});
  }
  // Steps into from the last line of a function: the return lands in the
  // middle of the caller's line, and the step goes on to the start of the
  // caller's next line as gdb's `step` does (out of every depth of the
  // recursion, out of rec into main and on into inl, out of inl).
  acts.push_back({Act::Break, LineAddr("/* rec base */"), 1});
  for (int i = 0; i < 12; i++) acts.push_back({Act::Into});
  acts.push_back({Act::Break, LineAddr("/* inl return */"), 1});
  for (int i = 0; i < 2; i++) acts.push_back({Act::Into});
  if (Arm()) {
    acts.push_back({Act::Break, LineAddr("/* task after */"), 1});
    for (int i = 0; i < 3; i++) acts.push_back({Act::Into});
  }
  // The SysTick handler taken with the program on the process stack, and
  // the steps over the call that takes it.
  if (Arm()) {
    acts.push_back({Act::Break, LineAddr("/* tick body */"), 1});
    acts.push_back({Act::Break, LineAddr("/* task body */"), 1});
    acts.push_back({Act::Over});
    acts.push_back({Act::Over});
  }
  const std::vector<testcommon::GdbStop> gdb = GdbStops(acts);
  ASSERT_EQ(gdb.size(), acts.size()) << "gdb's stops";

  CCallStackWindow* w = nullptr;
  CLocalsWindow* locals = nullptr;
  ASSERT_TRUE(twin::ShowWindowsAndBreak({}, &w, &locals));
  CCallStack* stack = CCallStack::Instance();
  int compared = 0, inlineStops = 0, exceptionStops = 0;
  for (size_t s = 0; s < acts.size(); s++) {
    const testcommon::GdbStop& want = gdb[s];
    SCOPED_TRACE(testing::Message() << "act " << s << " (" << acts[s].kind << ") gdb at 0x" << std::hex << want.pc);
    // Past an exception frame gdb reads the stack the handler was entered
    // from, which QEMU's stub does not offer (no process stack pointer):
    // what gdb shows there is not compared.
    int n = static_cast<int>(want.frames.size());
    bool exception = false;
    for (int i = 0; i < n; i++)
      if (want.frames[i].func == "<exception frame>") {
        n = i + 1;
        exception = true;
      }
    ASSERT_TRUE(Do(acts[s], w, n));
    ASSERT_EQ(GetDevice()->GetCurrentPC(), want.pc);
    for (int i = 0; i < n; i++) {
      SCOPED_TRACE(testing::Message() << "frame " << i);
      testcommon::GdbFrameView ours;
      ours.func = Cell(w, i, CALLSTACK_COL_FUNCTION).section(QStringLiteral(" ("), 0, 0).toStdString();
      const QString source = Cell(w, i, CALLSTACK_COL_SOURCE);
      ours.file = want.frames[i].file.empty() ? std::string()
                                             : QFileInfo(source.section(QLatin1Char(':'), 0, 0)).fileName().toStdString();
      ours.line = want.frames[i].file.empty() ? 0 : source.section(QLatin1Char(':'), 1, 1).toUInt();
      ours.isInline = stack->Frames[i].IsInline != 0;
      ours.isTailCall = stack->Frames[i].IsTailCall != 0;
      w->SelectFrame(i);
      // gdb lists a variable of an inline expansion once per block that
      // holds it (the abstract one with no location too): the one that has
      // a value is the variable.
      std::vector<std::string> wantVars;
      for (const std::string& v : want.frames[i].vars) {
        const std::string name = v.substr(0, v.find('='));
        const bool valued = std::any_of(want.frames[i].vars.begin(), want.frames[i].vars.end(), [&](const std::string& o) {
          return o != v && o.substr(0, o.find('=')) == name && o.back() != '?';
        });
        if (!(valued && v.back() == '?')) wantVars.push_back(v);
      }
      testcommon::GdbFrameView expected = want.frames[i];
      expected.vars = wantVars;
      // Unoptimised code keeps a variable in its stack slot before its
      // first store: what the slot holds is what the target's RAM held,
      // which differs between the simulator and the twin QEMU. Names only.
      const bool namesOnly = !GetParam().onQemu && GetParam().fixture == std::string("steps_cm3_O0");
      auto seen = [&](std::vector<std::string> v) {
        if (namesOnly)
          for (std::string& x : v) x = x.substr(0, x.find('='));
        return v;
      };
      expected.vars = seen(expected.vars);
      handlers::WaitFor([&] { return seen(LocalVars(locals)) == expected.vars; }, 3000);
      ours.vars = seen(LocalVars(locals));
      EXPECT_EQ(testcommon::DescribeGdbFrame(ours), testcommon::DescribeGdbFrame(expected));
      inlineStops += i == 0 && want.frames[i].isInline;
      exceptionStops += want.frames[i].func == "<exception frame>";
    }
    if (exception && GetParam().onQemu) {
      // A short unwind shows only what it found.
      EXPECT_EQ(stack->Frames.size(), n) << "frames past the exception frame";
    } else if (exception) {
      // The simulated probe has the process stack: the unwind goes on into
      // the code the handler interrupted, up to main.
      ASSERT_GT(stack->Frames.size(), n + 1);
      EXPECT_EQ(Cell(w, n, CALLSTACK_COL_FUNCTION).section(QStringLiteral(" ("), 0, 0), QStringLiteral("pend_tick"));
      EXPECT_EQ(Cell(w, n + 1, CALLSTACK_COL_FUNCTION).section(QStringLiteral(" ("), 0, 0), QStringLiteral("task_step"));
    }
    w->SelectFrame(0);
    compared++;
  }
  EXPECT_GE(inlineStops, GetParam().fixture == std::string("steps_cm3_O0") ? 0 : 1);
  EXPECT_EQ(exceptionStops > 0, Arm());
  printf("%d stops equal gdb's, %d in inline frames, %d in the SysTick handler\n", compared, inlineStops, exceptionStops);
}

// Past main the call stack goes on into the start-up as gdb's backtrace
// does, and ends where it ends: a frame of start-up code written in
// assembler, which has a symbol and lines but no function in the debug
// information, is named by its symbol and placed by the line table; a
// reset handler whose last instruction is the call that never returns is
// the frame that call returns to, past the end of the code, and nothing
// stands past it (its return address is the reset value of LR).
TEST_P(StepsTwin, StartUpFramesPastMainAsGdb) {
  const U64 at = LineAddr("/* main rec */");
  std::ostringstream body;
  body << "set backtrace past-main on\n" << testcommon::GdbFrameDumpPython(true) << "break *0x" << std::hex << at << std::dec
       << "\ncontinue\npython dump()\n";
  const std::vector<testcommon::GdbStop> gdb =
      testcommon::ParseGdbFrameDumps(testcommon::GdbOnQemu(QemuArgs(), elf, body.str(), 120));
  ASSERT_EQ(gdb.size(), 1u);
  std::vector<std::string> want;
  for (const testcommon::GdbFrameView& f : gdb[0].frames) want.push_back(f.func + " at " + f.file + ":" + std::to_string(f.line));
  ASSERT_GE(want.size(), 3u);

  CCallStackWindow* w = nullptr;
  CLocalsWindow* locals = nullptr;
  ASSERT_TRUE(twin::ShowWindowsAndBreak({at}, &w, &locals));
  ASSERT_TRUE(twin::ContinueToUnwoundStop(at, (int)want.size(), w));
  std::vector<std::string> ours;
  for (int i = 0; i < (int)want.size(); i++) {
    const QString source = Cell(w, i, CALLSTACK_COL_SOURCE);
    ours.push_back(Cell(w, i, CALLSTACK_COL_FUNCTION).section(QStringLiteral(" ("), 0, 0).toStdString() + " at " +
                   QFileInfo(source.section(QLatin1Char(':'), 0, 0)).fileName().toStdString() + ":" +
                   std::to_string(source.section(QLatin1Char(':'), 1, 1).toUInt()));
  }
  EXPECT_EQ(ours, want);
  EXPECT_EQ(CCallStack::Instance()->Frames.size(), want.size()) << CCallStack::Instance()->GetStopReasonText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Programs, StepsTwin, ::testing::ValuesIn(kStepsPrograms));

}  // namespace
