// The device, the core support plug-in and the program information joined
// by the wiring alone: source-level steps on the simulated target, judged by
// the plug-in's instruction analysis and the program's line table.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QObject>
#include <QMutexLocker>
#include <QString>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/device_jobs.h"
#include "common/firmware.h"
#include "app/wiring.h"
#include "common/log_capture.h"
#include "common/qemu_gdb.h"
#include "core/callstack.h"
#include "core/corehost.h"
#include "core/instcache.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/probelib.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"

namespace {

std::string StepsFixture(const char* name, const char* ext) { return testcommon::FirmwareFile(name, ext); }
U64 StepsSymbol(const std::string& elf, const char* name) { return testcommon::NmSymbol(elf, name); }

U64 FuncAt(U64 pc) {
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  return (U64)ELF_GetFuncAtAddr(pc);
}
U32 LineAt(U64 pc) {
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  return ELF_GetSrcLocAtAddr(pc).line;
}

struct StepsEvents : CDeviceEventListener {
  StepsEvents() { DEVEVT_AddListener(this); }
  ~StepsEvents() override { DEVEVT_RemoveListener(this); }
  int Connects = 0, Resets = 0, Halts = 0, Steps = 0;
  U64 Pc = 0;
  void OnDeviceConnectDone(CONNECT_MODES) override { Connects++; }
  void OnDeviceResetDone(U64, RESET_MODES) override { Resets++; }
  void OnDeviceHaltDone(U64 pc, HALT_REASONS) override { Halts++, Pc = pc; }
  void OnDeviceStepOverDone(U64 pc) override { Steps++, Pc = pc; }
  void OnDeviceStepIntoDone(U64 pc) override { Steps++, Pc = pc; }
  void OnDeviceStepOutDone(U64 pc) override { Steps++, Pc = pc; }
};

class DeviceSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_EnsureCoreApp("app_tests");
    APP_GuiThreadId = QThread::currentThreadId();
    APP_InstallServices();
    COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
    COREHOST_SelectInputs()->Interactive = false;
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c), 0);
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
    APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
    DEVEVT_ResetRing();
    PROBELIB_ResetForTest(ZELTA_BIN_DIR);
    ASSERT_EQ(PROBELIB_LoadOptional(), 1);
    m_dev = std::make_unique<CDevice>(false);
  }
  void TearDown() override {
    if (m_dev) m_dev->Disconnect();
    m_dev.reset();
    DEVEVT_ResetRing();
    ELF_Close();
    APP_DeinitCorePlugin();
  }
  void Post(int type, U64 p0 = 0, U64 p1 = 0) { testcommon::PostJob(*m_dev, type, p0, p1); }
  template <typename F>
  bool RunUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
      m_dev->ProcessJobs();
      for (;;) {
        DEVEVT_EVENT e;
        DEVEVT_PopEvent(&e);
        if (!e.code) break;
        DEVEVT_DispatchEvent(&e);
      }
      if (done()) return true;
      QThread::msleep(2);
    }
    return false;
  }
  std::unique_ptr<CDevice> m_dev;
  StepsEvents m_ev;
};

TEST_F(DeviceSteps, OverIntoAndOutOnTheDemoLoop) {
  const char* fx = "demo_cm3_O0_dw5";
  const std::string elf = StepsFixture(fx, ".elf");
  ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
  ASSERT_EQ(m_dev->SetConfigParam(DCP_DEVICE_NAME, "VexoSim-CM3"), 0);
  Post(JT_CONNECT, CM_DOWNLOAD_RESET);
  ASSERT_TRUE(RunUntil([&] { return m_ev.Connects == 1; }));
  // The whole image, as objcopy wrote it, programmed through the download bracket.
  const std::vector<U8> bin = testcommon::FileBytes(StepsFixture(fx, ".bin"));
  ASSERT_FALSE(bin.empty());
  ASSERT_EQ(m_dev->BeginDownload(), 0);
  ASSERT_EQ(m_dev->WriteMem(0, (U32)bin.size(), 0x4000, 0, MA_CODE | MA_ALLOW_TARGET, nullptr, bin.data()),
            (int)bin.size());
  ASSERT_EQ(m_dev->EndDownload(true), 0);
  Post(JT_RESET, RM_RESET_HALT);
  ASSERT_TRUE(RunUntil([&] { return m_ev.Resets == 1; }));
  const U64 loop = StepsSymbol(elf, "demo_loop_step"), callee = StepsSymbol(elf, "control_next");
  Post(JT_RUN_TO, loop, ~0ull);
  ASSERT_TRUE(RunUntil([&] { return m_ev.Halts == 1; }));
  ASSERT_EQ(m_ev.Pc, loop);
  const U64 loopFunc = FuncAt(loop);
  ASSERT_NE(loopFunc, 0u);
  U32 line = LineAt(loop);
  int n = 0;
  for (int i = 0; i < 3; i++) {
    Post(JT_STEP_OVER);
    ASSERT_TRUE(RunUntil([&] { return m_ev.Steps == n + 1; })) << i;
    n = m_ev.Steps;
    EXPECT_EQ(FuncAt(m_ev.Pc), loopFunc) << std::hex << m_ev.Pc;
    EXPECT_NE(LineAt(m_ev.Pc), line) << std::hex << m_ev.Pc;
    line = LineAt(m_ev.Pc);
  }
  for (int i = 0; i < 6 && FuncAt(m_ev.Pc) == loopFunc; i++) {
    Post(JT_STEP_INTO);
    ASSERT_TRUE(RunUntil([&] { return m_ev.Steps == n + 1; }));
    n = m_ev.Steps;
  }
  EXPECT_EQ(FuncAt(m_ev.Pc), FuncAt(callee)) << std::hex << m_ev.Pc;
  Post(JT_STEP_OUT);
  ASSERT_TRUE(RunUntil([&] { return m_ev.Steps == n + 1; }));
  EXPECT_EQ(FuncAt(m_ev.Pc), loopFunc) << std::hex << m_ev.Pc;
}

// Memory flags follow the instruction cache: the program's code ranges
// mark an access as code, data addresses do not.
TEST_F(DeviceSteps, MemoryFlagsFollowTheInstructionCache) {
  const std::string elf = StepsFixture("demo_cm3_O0_dw5", ".elf");
  ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
  const U64 code = StepsSymbol(elf, "demo_loop_step"), data = StepsSymbol(elf, "g_loop_counter");
  ASSERT_NE(code, 0u);
  ASSERT_NE(data, 0u);
  INSTCACHE_Clear();
  EXPECT_EQ(m_dev->GetMemWriteFlagsAt(code) & MA_CODE, 0u);
  INSTCACHE_Update(0);
  ASSERT_FALSE(INSTCACHE_GetCodeRanges().isEmpty());
  EXPECT_EQ(m_dev->GetMemWriteFlagsAt(code) & MA_CODE, (U32)MA_CODE);
  EXPECT_EQ(m_dev->GetMemFlagsAt(code) & MA_CODE, (U32)MA_CODE);
  EXPECT_EQ(m_dev->GetMemWriteFlagsAt(data) & MA_CODE, 0u);
  EXPECT_EQ(m_dev->GetMemFlagsAt(data) & MA_CODE, 0u);
  INSTCACHE_Clear();
}

// ---- source-level steps beside gdb on QEMU ---------------------------------------------

// Where a step ended: PC, and file (name only) and line of the line table.
struct StepEnd {
  U64 Pc = ~0ull;
  std::string File;
  U32 Line = 0;  // 0: no line information at the PC
};

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

StepEnd OurEnd(U64 pc) {
  StepEnd e;
  e.Pc = pc;
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  if (!ELF_HasSrcLocAtAddr(pc)) return e;
  const CSrcLoc l = ELF_GetSrcLocAtAddr(pc);
  e.Line = l.line;
  e.File = BaseName(ELF_GetFilePath(l.fileNo).toStdString());
  return e;
}

U64 FuncStart(U64 pc) {
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  const ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(pc);
  return f ? ELF_GetSymAddrRange(f).start : ~0ull;
}

// gdb's answer to "info line": the first address of a source line, and the
// line at an address ("Line 9 of \"calc.c\" starts at address 0x2c8 <...>").
bool ParseInfoLine(const std::string& text, StepEnd* e, U64* start) {
  unsigned line = 0;
  char file[256];
  if (sscanf(text.c_str(), "Line %u of \"%255[^\"]\"", &line, file) != 2) return false;
  if (e) {
    e->Line = line;
    e->File = BaseName(file);
  }
  const size_t at = text.find("starts at address 0x");
  if (start && at != std::string::npos) *start = strtoull(text.c_str() + at + 18, nullptr, 16);
  return true;
}

U64 LineAddress(const std::string& elf, const std::string& fileLine) {
  const std::vector<std::string> out =
      testcommon::Lines(testcommon::Shell("gdb-multiarch -nx -batch -ex 'info line " + fileLine + "' '" + elf + "'"));
  U64 a = 0;
  for (const std::string& l : out)
    if (ParseInfoLine(l, nullptr, &a)) break;
  return a;
}

// Step out runs to the return address the call stack's unwinding gave the
// device (OUT), or without one steps instructions until the function was
// left (OUT_STEPPED).
enum StepKind { OVER, INTO, OUT, OUT_STEPPED };

// How our end relates to gdb's: the same line (step out: the same PC too),
// or one of the rules in which the stepping rules differ from gdb's.
enum StepRule {
  SAME,
  // A call through a linker thunk without line information: gdb's next does
  // not take the thunk for a called function and stops at its first
  // instruction; our step over runs the call.
  GDB_STOPS_IN_THUNK,
  // Inside a function without line information, a source step stops in that
  // function after one instruction; gdb runs on to code with lines.
  OURS_ONE_INSTRUCTION_WITHOUT_LINES,
  // Both stop at the first address of inlined calls, in the outermost of
  // them; gdb shows the line in it that calls the next one, the line table
  // has other rows at that address.
  OTHER_LINE_ROWS,
};

struct StepCase {
  const char* Name;
  const char* Fixture;
  const char* Start;  // "file:line", or a symbol whose address is the start
  StepKind Kind;
  StepRule Rule;
};

class DeviceStepsVsGdb : public DeviceSteps {
 protected:
  // Download, reset, and run to the first arrival at the start address.
  void Reach(const char* fx, U64 start) {
    const std::string elf = StepsFixture(fx, ".elf");
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
    INSTCACHE_Update(0);
    ASSERT_EQ(m_dev->SetConfigParam(DCP_DEVICE_NAME, "VexoSim-CM3"), 0);
    Post(JT_CONNECT, CM_DOWNLOAD_RESET);
    ASSERT_TRUE(RunUntil([&] { return m_ev.Connects == 1; }));
    const std::vector<U8> bin = testcommon::FileBytes(StepsFixture(fx, ".bin"));
    ASSERT_FALSE(bin.empty());
    ASSERT_EQ(m_dev->BeginDownload(), 0);
    ASSERT_EQ(m_dev->WriteMem(0, (U32)bin.size(), 0x4000, 0, MA_CODE | MA_ALLOW_TARGET, nullptr, bin.data()),
              (int)bin.size());
    ASSERT_EQ(m_dev->EndDownload(true), 0);
    Post(JT_RESET, RM_RESET_HALT);
    ASSERT_TRUE(RunUntil([&] { return m_ev.Resets == 1; }));
    Post(JT_SET_BP, start, BP_STATE_ON);
    Post(JT_CONTINUE, 0);
    ASSERT_TRUE(RunUntil([&] { return m_ev.Halts == 1; }));
    ASSERT_EQ(m_ev.Pc, start);
    Post(JT_CLEAR_BP, start);
    RunUntil([] { return true; });
  }
  // The call stack, unwound as its window does after a halt; the innermost
  // return address goes to the device for step out.
  void Unwind() {
    CCallStack* cs = CCallStack::Instance();
    int done = 0, asked = 1;
    bool complete = false;
    QObject ctx;
    QObject::connect(cs, &CCallStack::UnwindNextFrameDone, &ctx, [&] { done++; });
    QObject::connect(cs, &CCallStack::UnwindComplete, &ctx, [&] { complete = true; });
    cs->RestartUnwinding();
    cs->UnwindNextFrame();
    RunUntil([&] {
      QCoreApplication::processEvents();
      if (!complete && done == asked) {
        asked++;
        cs->UnwindNextFrame();
      }
      return complete;
    });
  }
  StepEnd Ours(StepKind kind) {
    const int before = m_ev.Steps;
    Post(kind == OVER ? JT_STEP_OVER : kind == INTO ? JT_STEP_INTO : JT_STEP_OUT);
    EXPECT_TRUE(RunUntil([&] { return m_ev.Steps > before; }));
    return OurEnd(m_ev.Pc);
  }
  static StepEnd Gdbs(const std::string& elf, U64 start, StepKind kind) {
    char body[256];
    snprintf(body, sizeof body, "tbreak *0x%llx\ncontinue\n%s\nprintf \"PC %%x\\n\", $pc\nframe\n",
             (unsigned long long)start, kind == OVER ? "next" : kind == INTO ? "step" : "finish");
    const std::vector<std::string> args = {"qemu-system-arm", "-M", "lm3s6965evb", "-nographic", "-S", "-monitor",
                                           "none", "-serial", "null", "-kernel", elf};
    StepEnd e;
    for (const std::string& l : testcommon::GdbOnQemu(args, elf, body, 120)) {
      unsigned long long v;
      if (sscanf(l.c_str(), "PC %llx", &v) == 1) e.Pc = v;
      // "#0  scale (r=..., k=1) at /path/inline_app.cpp:42": the line gdb
      // shows, an inlined call's call site included.
      const size_t at = l.rfind(" at ");
      const size_t colon = l.rfind(':');
      if (l.rfind("#0", 0) == 0 && at != std::string::npos && colon != std::string::npos && colon > at) {
        e.File = BaseName(l.substr(at + 4, colon - at - 4));
        e.Line = (U32)strtoul(l.c_str() + colon + 1, nullptr, 10);
      }
    }
    return e;
  }
};

std::string Text(const StepEnd& e) {
  char t[320];
  snprintf(t, sizeof t, "0x%llx %s:%u", (unsigned long long)e.Pc, e.File.c_str(), e.Line);
  return t;
}

// From a table of start points, step over, into and out end where gdb's
// next, step and finish end on QEMU, on the same firmware; the rows where
// the stepping rules differ from gdb's say which rule and test it.
TEST_F(DeviceStepsVsGdb, OverIntoAndOutEndWhereGdbEnds) {
  if (!testcommon::HaveTool("gdb-multiarch") || !testcommon::HaveTool("qemu-system-arm"))
    GTEST_SKIP() << "no QEMU or gdb-multiarch";
  static const StepCase cases[] = {
      {"line with a call, over", "demo_cm3_O0_dw5", "main.c:65", OVER, SAME},
      {"line with a call, into", "demo_cm3_O0_dw5", "main.c:65", INTO, SAME},
      {"line with a call, out", "demo_cm3_O0_dw5", "main.c:65", OUT, SAME},
      {"line with a call, out without a return address", "demo_cm3_O0_dw5", "main.c:65", OUT_STEPPED, SAME},
      {"loop body, over", "demo_cm3_O0_dw5", "main.c:105", OVER, SAME},
      {"loop head, over", "demo_cm3_O0_dw5", "main.c:104", OVER, SAME},
      {"recursion, over", "demo_cm3_O0_dw5", "calc.c:9", OVER, SAME},
      {"recursion, into", "demo_cm3_O0_dw5", "calc.c:9", INTO, SAME},
      {"recursion, out", "demo_cm3_O0_dw5", "calc.c:9", OUT, SAME},
      {"recursion, out without a return address", "demo_cm3_O0_dw5", "calc.c:9", OUT_STEPPED, SAME},
      {"call of library assembler code, into", "demo_cm3_O0_dw5", "main.c:73", INTO, SAME},
      {"in library assembler code, over", "demo_cm3_O0_dw5", "__aeabi_fdiv", OVER, SAME},
      {"in library assembler code, out", "demo_cm3_O0_dw5", "__aeabi_fdiv", OUT, SAME},
      {"in library assembler code, out without a return address", "demo_cm3_O0_dw5", "__aeabi_fdiv", OUT_STEPPED,
       SAME},
      {"call through code without lines, over", "demo_cm3_clang_O0_dw5", "main.c:71", OVER, GDB_STOPS_IN_THUNK},
      {"call through code without lines, into", "demo_cm3_clang_O0_dw5", "main.c:71", INTO, SAME},
      {"in code without lines, over", "demo_cm3_clang_O0_dw5", "__Thumbv7ABSLongThunk_calc_ram_checksum", OVER,
       OURS_ONE_INSTRUCTION_WITHOUT_LINES},
      {"in code without lines, into", "demo_cm3_clang_O0_dw5", "__Thumbv7ABSLongThunk_calc_ram_checksum", INTO,
       OURS_ONE_INSTRUCTION_WITHOUT_LINES},
      {"inlined code at -O2, over", "inline_cm3_O2_dw5", "_Z5scaleP4Recti", OVER, SAME},
      {"inlined code at -O2, into", "inline_cm3_O2_dw5", "_Z5scaleP4Recti", INTO, SAME},
      {"inlined code at -O2, out", "inline_cm3_O2_dw5", "_Z5scaleP4Recti", OUT, SAME},
      {"inlined code at -O2, out without a return address", "inline_cm3_O2_dw5", "_Z5scaleP4Recti", OUT_STEPPED,
       SAME},
      {"inlined calls at -O2, over", "inline_cm3_O2_dw5", "inline_app.cpp:51", OVER, SAME},
      {"inlined calls at -O2, into", "inline_cm3_O2_dw5", "inline_app.cpp:51", INTO, OTHER_LINE_ROWS},
      {"call at -O2, over", "inline_cm3_O2_dw5", "inline_app.cpp:53", OVER, SAME},
      {"call at -O2, into", "inline_cm3_O2_dw5", "inline_app.cpp:53", INTO, SAME},
      {"last line, over", "demo_cm3_O0_dw5", "calc.c:25", OVER, SAME},
      {"last line, into", "demo_cm3_O0_dw5", "calc.c:25", INTO, SAME},
      {"last line, out", "demo_cm3_O0_dw5", "calc.c:25", OUT, SAME},
      {"last line, out without a return address", "demo_cm3_O0_dw5", "calc.c:25", OUT_STEPPED, SAME},
      // After the frame is popped: the jump to tail_finish and its return to
      // main both lie ahead.
      {"before a tail call, out", "tailcall_cm3_O2_dw5", "tailcall.c:26", OUT, SAME},
      {"before a tail call, out without a return address", "tailcall_cm3_O2_dw5", "tailcall.c:26", OUT_STEPPED,
       SAME},
      {"in the callee of a tail call, out without a return address", "tailcall_cm3_O2_dw5", "tail_finish",
       OUT_STEPPED, SAME},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string elf = StepsFixture(c.Fixture, ".elf");
    const U64 start = strchr(c.Start, ':') ? LineAddress(elf, c.Start) : StepsSymbol(elf, c.Start);
    ASSERT_NE(start, 0u) << c.Start;
    const StepEnd gdb = Gdbs(elf, start, c.Kind);
    ASSERT_NE(gdb.Pc, ~0ull) << "gdb gave no PC";
    Reach(c.Fixture, start);
    if (HasFatalFailure()) return;
    if (c.Kind == OUT_STEPPED) m_dev->SetRetAddr(~0ull, 1);
    else Unwind();
    const StepEnd ours = Ours(c.Kind);
    printf("%s: ours %s, gdb %s\n", c.Name, Text(ours).c_str(), Text(gdb).c_str());
    const StepEnd from = OurEnd(start);
    switch (c.Rule) {
      case SAME:
        EXPECT_EQ(ours.File, gdb.File);
        EXPECT_EQ(ours.Line, gdb.Line);
        // Without a line to compare, and for step out, the PC itself.
        if (c.Kind == OUT || c.Kind == OUT_STEPPED || gdb.Line == 0) {
          EXPECT_EQ(ours.Pc, gdb.Pc);
        }
        break;
      case GDB_STOPS_IN_THUNK:
        EXPECT_EQ(gdb.Line, 0u);
        EXPECT_EQ(FuncStart(gdb.Pc), gdb.Pc);
        EXPECT_EQ(FuncStart(ours.Pc), FuncStart(start));
        EXPECT_GT(ours.Line, from.Line);
        break;
      case OURS_ONE_INSTRUCTION_WITHOUT_LINES:
        EXPECT_EQ(ours.Line, 0u);
        EXPECT_EQ(FuncStart(ours.Pc), start);
        EXPECT_GT(ours.Pc, start);
        EXPECT_LE(ours.Pc, start + 4);
        EXPECT_NE(gdb.Line, 0u);
        break;
      case OTHER_LINE_ROWS: {
        EXPECT_EQ(ours.Pc, gdb.Pc);
        EXPECT_NE(OurEnd(gdb.Pc).Line, gdb.Line);
        QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
        bool callLine = false;
        for (ELF_SYM_HANDLE h : ELF_GetInlineChainAtAddr(gdb.Pc))
          if (ELF_GetSymTag(h) == 0x1D && ELF_GetInlineCallSrcLoc(h).line == gdb.Line) callLine = true;
        EXPECT_TRUE(callLine) << "gdb's line calls an inlined function there";
        break;
      }
    }
    // The next row starts from a fresh connection.
    m_dev->Disconnect();
    RunUntil([] { return true; });
    ELF_Close();
    m_ev.Connects = m_ev.Resets = m_ev.Halts = m_ev.Steps = 0;
  }
}

}  // namespace
