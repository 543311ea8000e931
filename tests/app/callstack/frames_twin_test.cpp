// Call stacks and locals of optimised code, frame by frame as gdb-multiarch
// gives them on QEMU: the frames fixture (helpers inlined two deep at several
// places, a recursion, a HardFault from thread mode and from a SysTick
// handler, basic and extended exception frames) run through every stop of
// one pass on the simulated probe and on QEMU through the GDB back-end,
// beside a twin QEMU that gdb drives through the same stops. Every frame's
// function, file, line and inline flag, and every local and argument gdb
// can read by name, must agree, by value too: values on entry that the
// callers' call sites record, places computed from registers, memory and
// values on entry, and "<optimized out>" where gdb reads none.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QFileInfo>
#include <QSignalSpy>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "common/gdb_frames.h"
#include "common/qemu_gdb.h"
#include "core/callstack.h"
#include "core/core_plugin_api.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/uitypes.h"
#include "handlers_env.h"
#include "twin_stops.h"
#include "proginfo/proginfo.h"
#include "state/bpops.h"
#include "ui/windows/core/callstackwindow.h"
#include "ui/windows/symbols/localswindow.h"
#include "ui/windows/symbols/symmodel.h"

namespace {

struct FramesProgram {
  const char* fixture;
  U32 core;
  const char* device;
  const char* board;
  bool onQemu;  // the session's back-end: QEMU's GDB stub, else the simulated probe
};
void PrintTo(const FramesProgram& p, std::ostream* os) { *os << p.fixture << (p.onQemu ? " on QEMU" : " on the simulator"); }

// Basic exception frames (Cortex-M3) and extended ones (Cortex-M4F), on the
// simulated probe and through the GDB back-end.
const FramesProgram kFramesPrograms[] = {
    {"frames_cm3_O2", CORE_ID_CORTEX_M3, "VexoSim-CM3", "mps2-an385", false},
    {"frames_cm4f_O2", CORE_ID_CORTEX_M4F, "VexoSim-CM4F", "mps2-an386", false},
    {"frames_cm3_O2", CORE_ID_CORTEX_M3, "VexoSim-CM3", "mps2-an385", true},
    {"frames_cm4f_O2", CORE_ID_CORTEX_M4F, "VexoSim-CM4F", "mps2-an386", true},
};

class FramesTwin : public twin::TwinSession, public ::testing::WithParamInterface<FramesProgram> {
 protected:
  FramesTwin()
      : TwinSession(GetParam().fixture, GetParam().core, GetParam().device, GetParam().board, GetParam().onQemu) {}
  // Every address of the lines of frames.c that hold a text.
  static std::vector<U64> LineAddrs(const char* text) {
    std::vector<U64> out;
    const U32 file = static_cast<U32>(ELF_GetFileNo(QStringLiteral(ZELTA_SOURCE_DIR "/firmware/frames/frames.c")));
    QFile src(QStringLiteral(ZELTA_SOURCE_DIR "/firmware/frames/frames.c"));
    EXPECT_TRUE(src.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(src.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); i++)
      if (lines[i].contains(QLatin1String(text)))
        for (U64 a : ELF_GetSrcLineAddrs(CSrcLoc(file, static_cast<U32>(i + 1)))) out.push_back(a);
    EXPECT_FALSE(out.empty()) << text;
    return out;
  }
  // The names of the variables and parameters of a frame's function whose
  // place at the frame's address is their value on entry.
  static std::set<std::string> EntryValued(const CCallFrame& f) {
    std::set<std::string> out;
    QMutexLocker lock(&ProgramInfoMutex);
    for (U32 k = 0; f.Func && k < ELFAPI_GetLocalSymCount(f.Func); k++) {
      const ELF_SYM_HANDLE v = ELFAPI_GetLocalSym(f.Func, k);
      const ELF_SYM_LOC l = ELFAPI_GetSymLocation(v, CCallFrame::GetPlacePc(f));
      if (l.count == 1 && l.pieces[0].kind == LOC_ENTRY_VALUE) out.insert(ELF_GetSymName(v).toStdString());
    }
    return out;
  }
  // Whether a variable or parameter of a frame's function has a place there
  // that is an expression to compute.
  static bool Computed(const CCallFrame& f, const std::string& name) {
    QMutexLocker lock(&ProgramInfoMutex);
    for (U32 k = 0; f.Func && k < ELFAPI_GetLocalSymCount(f.Func); k++) {
      const ELF_SYM_HANDLE v = ELFAPI_GetLocalSym(f.Func, k);
      if (ELF_GetSymName(v).toStdString() != name) continue;
      const ELF_SYM_LOC l = ELFAPI_GetSymLocation(v, CCallFrame::GetPlacePc(f));
      if (l.count == 1 && l.pieces[0].kind == LOC_EXPR) return true;
    }
    return false;
  }
};

// At every stop of one pass both views agree frame by frame: the inline
// callers are the scopes the expansions were written in, at their call
// lines, the exception frames lead into the code that was interrupted or
// faulted, and each frame shows the locals and arguments gdb reads there.
TEST_P(FramesTwin, EveryStopEqualsGdbFrameByFrame) {
  // Every instruction of the functions that holds an inline chain, and the
  // lines of the handlers.
  std::vector<U64> bps;
  for (const char* fn : {"outer", "depth", "tick_work"}) {
    const U64 start = Nm(fn) & ~1ull;
    const CAddrRange r = ELF_GetSymAddrRange(ELF_GetFuncAtAddr(start, true));
    int n = 0;
    for (U64 a = r.start; a < r.End(); a += std::max<U32>(Core::GetInstLen(a), 2))
      if (ELF_GetInlineChainAtAddr(a).size() > 1 && n++ % 3 == 0) bps.push_back(a);
  }
  // The handlers' own lines: the firmware pends every exception itself, so
  // the stops come at the same places on every target.
  for (const char* text : {"fault body", "depth bottom", "tick body", "pendsv body"})
    for (U64 a : LineAddrs(text)) bps.push_back(a);
  std::sort(bps.begin(), bps.end());
  bps.erase(std::unique(bps.begin(), bps.end()), bps.end());
  // A continue from one breakpoint must not end at the next instruction's.
  std::vector<U64> spaced;
  for (U64 a : bps)
    if (spaced.empty() || a - spaced.back() > 4) spaced.push_back(a);
  bps = spaced;
  // Every stop of the pass, up to frames_done.
  const std::vector<testcommon::GdbStop> gdb = testcommon::GdbFrameStops(QemuArgs(), elf, bps, 200, "frames_done");
  ASSERT_GE(gdb.size(), 20u) << "gdb's stops";
  const int kStops = static_cast<int>(gdb.size());

  CCallStackWindow* w = nullptr;
  CLocalsWindow* locals = nullptr;
  ASSERT_TRUE(twin::ShowWindowsAndBreak(bps, &w, &locals));
  CCallStack* stack = CCallStack::Instance();
  int exceptionStops = 0, inlineStops = 0, entryValues = 0, computed = 0, optimizedOut = 0, valueDiffs = 0;
  auto frameOfFirstException = [](const testcommon::GdbStop& st) {
    for (size_t i = 0; i < st.frames.size(); i++)
      if (st.frames[i].func == "<exception frame>") return static_cast<int>(i);
    return -1;
  };
  for (int s = 0; s < kStops; s++) {
    const testcommon::GdbStop& want = gdb[s];
    SCOPED_TRACE(testing::Message() << "stop " << s << " at 0x" << std::hex << want.pc);
    const int n = static_cast<int>(want.frames.size());
    ASSERT_TRUE(twin::ContinueToUnwoundStop(want.pc, n, w));
    for (int i = 0; i < n; i++) {
      SCOPED_TRACE(testing::Message() << "frame " << i);
      const CCallFrame& f = stack->Frames[i];
      testcommon::GdbFrameView ours;
      ours.func = Cell(w, i, CALLSTACK_COL_FUNCTION).section(QStringLiteral(" ("), 0, 0).toStdString();
      const QString source = Cell(w, i, CALLSTACK_COL_SOURCE);
      ours.file = want.frames[i].file.empty() ? std::string()
                                             : QFileInfo(source.section(QLatin1Char(':'), 0, 0)).fileName().toStdString();
      ours.line = want.frames[i].file.empty() ? 0 : source.section(QLatin1Char(':'), 1, 1).toUInt();
      ours.isTailCall = f.IsTailCall != 0;
      ours.isInline = f.IsInline != 0;
      w->SelectFrame(i);
      ASSERT_EQ(stack->SelectedFrame, i);
      const std::vector<std::string>& wantVars = want.frames[i].vars;
      handlers::WaitFor([&] { return LocalVars(locals) == wantVars; }, 3000);
      ours.vars = LocalVars(locals);
      testcommon::GdbFrameView expected = want.frames[i];
      expected.vars = wantVars;
      // Every local and argument by name and by value: values on entry that
      // only the caller's call site records, places that compute with several
      // operations on registers, memory and values on entry, and
      // "<optimized out>" where gdb has no value.
      auto names = [](const std::vector<std::string>& vars) {
        std::vector<std::string> n;
        for (const std::string& v : vars) n.push_back(v.substr(0, v.find('=')));
        return n;
      };
      EXPECT_EQ(names(ours.vars), names(expected.vars)) << testcommon::DescribeGdbFrame(ours) << " / " << testcommon::DescribeGdbFrame(expected);
      const std::set<std::string> onEntry = EntryValued(f);
      const std::set<std::string> mine(ours.vars.begin(), ours.vars.end());
      for (const std::string& v : expected.vars) {
        const std::string name = v.substr(0, v.find('='));
        EXPECT_TRUE(mine.count(v)) << v << " in " << testcommon::DescribeGdbFrame(ours);
        entryValues += v.back() != '?' && onEntry.count(name);
        computed += v.back() != '?' && Computed(f, name);
        optimizedOut += v.back() == '?';
      }
      valueDiffs += ours.vars != expected.vars;
      ours.vars.clear();
      expected.vars.clear();
      EXPECT_EQ(testcommon::DescribeGdbFrame(ours), testcommon::DescribeGdbFrame(expected));
      exceptionStops += want.frames[i].func == "<exception frame>" && i == frameOfFirstException(want);
      inlineStops += i == 0 && want.frames[i].isInline;
    }
    w->SelectFrame(0);
  }
  // The pass covers the inline chains and the handlers: the fault from
  // thread mode and from the SysTick handler, SysTick preempting the thread
  // and the PendSV handler.
  EXPECT_GE(inlineStops, 8);
  EXPECT_GE(exceptionStops, 5);
  // Values on entry that only the callers' call sites tell, and values gdb
  // has none of.
  EXPECT_GE(entryValues, 2);
  EXPECT_GE(computed, 8);
  EXPECT_GE(optimizedOut, 10);
  printf("%d stops, %d in exception handlers, %d in inline frames; %d values on entry, %d computed, %d optimized "
         "out; %d frames with other values\n",
         kStops, exceptionStops, inlineStops, entryValues, computed, optimizedOut, valueDiffs);
}

INSTANTIATE_TEST_SUITE_P(Programs, FramesTwin, ::testing::ValuesIn(kFramesPrograms));

}  // namespace
