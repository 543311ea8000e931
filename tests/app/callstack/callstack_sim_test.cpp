// The call stack window of the real main window on the simulated probe,
// halted in the demo firmware (Cortex-M3 at -O0 and -O2, RV32 at -O0):
// its rows equal gdb's backtrace of the same program halted at the same
// place on QEMU, and selecting an outer frame makes the locals follow.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/cmdtable.h"
#include "common/qemu_gdb.h"
#include "common/services_guard.h"
#include "app/wiring.h"
#include "core/callstack.h"
#include "core/core_plugin_api.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/uitypes.h"
#include "handlers_env.h"
#include "foundation/app/cmdids.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "ui/dialogs/sysvardialog.h"
#include "ui/dialogs/sysvareditor.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/sourcewindow.h"
#include "state/bpops.h"
#include "ui/windows/core/callstackwindow.h"
#include "ui/windows/symbols/localswindow.h"
#include "ui/windows/symbols/symmodel.h"

namespace {

// One frame of gdb's view of the twin: the call text of its `bt` line
// (without the "0x... in " prefix and the " at file:line" tail), the
// frame's pc, `info frame`'s saved pc, the frame's $sp and the file name
// and line `info line` gives for the frame's code address (pc - 1 in outer
// frames, the call), and for frame 1 `info registers`.
struct GdbFrame {
  std::string call, file;
  U64 pc = 0, savedPc = 0, sp = 0;
  U32 line = 0;
};
struct GdbStop {
  std::vector<GdbFrame> frames;
  std::map<std::string, U64> frame1Regs;
};

U64 HexAfter(const std::string& s, const char* key) {
  const size_t at = s.find(key);
  return at == std::string::npos ? 0 : strtoull(s.c_str() + at + strlen(key), nullptr, 16);
}

// Runs the twin to the hits-th arrival at bp and reads gdb's view.
GdbStop GdbStopAt(const std::vector<std::string>& qemuArgs, const std::string& elf, U64 bp, int hits) {
  char b[32];
  snprintf(b, sizeof b, "%llx", (unsigned long long)bp);
  std::string body = std::string("break *0x") + b + "\n";
  if (hits > 1) body += "ignore 1 " + std::to_string(hits - 1) + "\n";
  body += "continue\necho BT\\n\nbt\necho END\\n\n"
          "python\n"
          "f = gdb.newest_frame()\n"
          "i = 0\n"
          "while f is not None:\n"
          "    f.select()\n"
          "    print('FRAME %x' % f.pc())\n"
          "    print(gdb.execute('info frame', to_string=True))\n"
          "    print('SP %x' % int(gdb.parse_and_eval('(unsigned long)$sp')))\n"
          "    print('LINE ' + gdb.execute('info line *0x%x' % (f.pc() - (1 if i else 0)), to_string=True))\n"
          "    if i == 1:\n"
          "        print('REGS')\n"
          "        print(gdb.execute('info registers', to_string=True))\n"
          "        print('ENDREGS')\n"
          "    i += 1\n"
          "    f = f.older()\n"
          "end";
  GdbStop stop;
  size_t calls = 0;
  bool inBt = false, inRegs = false;
  GdbFrame* f = nullptr;
  for (const std::string& l : testcommon::GdbOnQemu(qemuArgs, elf, body, 120)) {
    if (l == "BT") inBt = true;
    else if (l == "END") inBt = false;
    else if (l == "REGS") inRegs = true;
    else if (l == "ENDREGS") inRegs = false;
    else if (inBt && l.rfind("#", 0) == 0) {
      std::string call = l.substr(l.find("  ") + 2);
      const size_t in = call.find(" in ");
      if (call.rfind("0x", 0) == 0 && in != std::string::npos) call = call.substr(in + 4);
      const size_t at = call.find(" at ");
      if (at != std::string::npos) call = call.substr(0, at);
      stop.frames.emplace_back();
      stop.frames.back().call = call;
    } else if (inRegs) {
      std::istringstream in(l);
      std::string name, hex;
      if (in >> name >> hex && hex.rfind("0x", 0) == 0) stop.frame1Regs[name] = strtoull(hex.c_str(), nullptr, 16);
    } else if (l.rfind("FRAME ", 0) == 0) {
      f = calls < stop.frames.size() ? &stop.frames[calls++] : nullptr;
      if (f) f->pc = strtoull(l.c_str() + 6, nullptr, 16);
    } else if (f && l.find("saved pc = ") != std::string::npos) {
      f->savedPc = HexAfter(l, "saved pc = ");
    } else if (f && l.rfind("SP ", 0) == 0) {
      f->sp = strtoull(l.c_str() + 3, nullptr, 16);
    } else if (f && l.rfind("LINE Line ", 0) == 0) {
      // Line 68 of "/.../main.c" starts at address ...
      f->line = static_cast<U32>(strtoul(l.c_str() + 10, nullptr, 10));
      const size_t open = l.find('"'), close = open == std::string::npos ? open : l.find('"', open + 1);
      if (close != std::string::npos) {
        const std::string path = l.substr(open + 1, close - open - 1);
        f->file = path.substr(path.find_last_of('/') + 1);
      }
    }
  }
  return stop;
}

// The window's helpers on a session of one of the demo programs.
class CallStackBase : public handlers::SimSession {
 protected:
  explicit CallStackBase(const char* fixture = "demo_cm3_O0_dw5") : SimSession(fixture) {}
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_NAMES, 0, false, false);
    APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_VALUES, 0, false, false);
    APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_TYPES, 0, false, false);
    APP_EditPreference(PREF_CALLSTACK_DEPTH_LIMIT, 50, false, false);
    APP_EditPreference(PREF_CALLSTACK_LAYOUT, 0, false, false);
    CPopupMenu::ExecHook = nullptr;
    SimSession::TearDown();
  }
  // Runs to the next breakpoint; its call stack is published.
  static void Continue() {
    ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.Continue ()"), [] {
      CDevice* d = GetDevice();
      return d->BpListFind(d->GetCurrentPC()) >= 0;
    })) << std::hex << "pc 0x" << GetDevice()->GetCurrentPC();
  }
  // Every frame below the outermost shows its PC, return address and stack
  // frame, and frame 0 stands at the device's PC.
  static bool RowsFilled(CCallStackWindow* w) {
    const CCallStack* stack = CCallStack::Instance();
    const int n = stack->Frames.size();
    if (n == 0 || w->GetModel()->rowCount() != n + 1 || stack->Frames[0].PCState != 0 ||
        stack->Frames[0].PC != (GetDevice()->GetCurrentPC() & ~1ull))
      return false;
    for (int i = 0; i + 1 < n; i++) {
      const QString ret = Cell(w, i, CALLSTACK_COL_RETURN, ROLE_EXPORT_TEXT);
      if (Cell(w, i, CALLSTACK_COL_PC, ROLE_EXPORT_TEXT) == QLatin1String("N/A") ||
          Cell(w, i, CALLSTACK_COL_FRAME, ROLE_EXPORT_TEXT) == QLatin1String("N/A"))
        return false;
      if (ret != QLatin1String("<inline>") &&
          (!ret.contains(QStringLiteral(": ")) || ret.section(QStringLiteral(": "), -1).toULongLong(nullptr, 16) == 0))
        return false;
    }
    return true;
  }
  // The window, open in a floating dock.
  static CCallStackWindow* OpenWindow() {
    CCallStackWindow* w = CCallStackWindow::Instance();
    QDockWidget* dock = w ? qobject_cast<QDockWidget*>(w->parentWidget()) : nullptr;
    if (!dock) return nullptr;
    dock->setFloating(true);
    dock->resize(900, 600);
    dock->show();
    return handlers::WaitFor([w] { return w->IsOpen(); }) ? w : nullptr;
  }
  // The lowest address of the line of a demo source that holds a text
  // (before a call on the line, not its return site).
  static U64 DemoLineAddr(const char* file, const char* text) {
    const U32 line = handlers::DemoSourceLine(file, text);
    EXPECT_NE(line, 0u) << text;
    U64 addr = 0;
    for (U64 a : ELF_GetSrcLineAddrs(CSrcLoc(static_cast<U32>(ELF_GetFileNo(QLatin1String(file))), line)))
      if (!addr || a < addr) addr = a;
    EXPECT_NE(addr, 0u) << text;
    return addr;
  }
  // Halted at the hits-th arrival at a breakpoint; its address, 0 on failure.
  static U64 HaltAt(U64 bp, int hits) {
    if (!bp) return 0;
    EXPECT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(bp, 0, 16)).result, 0);
    EXPECT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
    for (int i = 0; i < hits; i++) {
      Continue();
      if (::testing::Test::HasFatalFailure()) return 0;
    }
    return bp;
  }
  // Halted on the factorial's recursive call, levels deep; its address.
  static U64 HaltInFactorial(int levels) {
    return HaltAt(DemoLineAddr("calc.c", "return n * calc_factorial(n - 1);"), levels);
  }
  // The open window halted levels deep in the factorial, its rows unwound to
  // main at least; null on failure.
  static CCallStackWindow* OpenHalted(int levels) {
    CCallStackWindow* w = OpenWindow();
    if (!w || !HaltInFactorial(levels)) return nullptr;
    const int frames = levels + 2;
    if (!handlers::WaitFor([w, frames] {
          return CCallStack::Instance()->Frames.size() >= frames && w->GetModel()->rowCount() > frames;
        }))
      return nullptr;
    return handlers::WaitFor([w] { return RowsFilled(w); }) ? w : nullptr;
  }
  static QString Cell(CCallStackWindow* w, int row, int column, int role = Qt::DisplayRole) {
    return w->GetModel()->data(w->GetModel()->index(row, column), role).toString();
  }
  // The outermost frame row of a function, -1 when none.
  static int RowOf(CCallStackWindow* w, const char* function) {
    int row = -1;
    for (int i = 0; i < CCallStack::Instance()->Frames.size(); i++)
      if (Cell(w, i, CALLSTACK_COL_FUNCTION).startsWith(QLatin1String(function))) row = i;
    return row;
  }
};

// Started as after a reset of the Cortex-M3 demo at -O0.
class CallStackSession : public CallStackBase {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    StartAndReset();
  }
};

// One of the demo programs the twin runs too: its core and simulated
// device, its QEMU board, and the registers a callee keeps for its caller
// (gdb's names, the core's register numbers).
struct TwinProgram {
  const char* fixture;
  U32 core;
  const char* device;
  bool optimised;  // -O2: no recursion left; parameters not compared
  const char* qemu;
  std::vector<std::string> board;
  std::vector<std::pair<std::string, U32>> calleeSaved;
};
void PrintTo(const TwinProgram& p, std::ostream* os) { *os << p.fixture; }

std::vector<std::pair<std::string, U32>> ArmCalleeSaved() {
  std::vector<std::pair<std::string, U32>> r;
  for (U32 i = 4; i <= 11; i++) r.push_back({"r" + std::to_string(i), i});
  return r;
}
std::vector<std::pair<std::string, U32>> RiscvCalleeSaved() {
  std::vector<std::pair<std::string, U32>> r = {{"fp", 8}, {"s1", 9}};
  for (U32 i = 2; i <= 11; i++) r.push_back({"s" + std::to_string(i), 16 + i});
  return r;
}

const TwinProgram kTwinPrograms[] = {
    {"demo_cm3_O0_dw5", CORE_ID_CORTEX_M3, "VexoSim-CM3", false, "qemu-system-arm", {"-M", "lm3s6965evb"},
     ArmCalleeSaved()},
    {"demo_cm3_O2_dw4", CORE_ID_CORTEX_M3, "VexoSim-CM3", true, "qemu-system-arm", {"-M", "lm3s6965evb"},
     ArmCalleeSaved()},
    {"demo_rv32_O0_dw5", CORE_ID_RV32, "VexoSim-RV32", false, "qemu-system-riscv32", {"-M", "virt", "-bios", "none"},
     RiscvCalleeSaved()},
};

// A demo program on the simulator halted at main, beside its twin on QEMU.
class CallStackTwin : public CallStackBase, public ::testing::WithParamInterface<TwinProgram> {
 protected:
  CallStackTwin() : CallStackBase(GetParam().fixture) {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    if (GetParam().core != CORE_ID_CORTEX_M3) UseCore(GetParam().core, GetParam().device);
    if (HasFatalFailure()) return;
    BreakAtMain();
    Start(1);
  }
  bool HaveTwin() const {
    return testcommon::HaveTool(GetParam().qemu) && testcommon::HaveTool("gdb-multiarch");
  }
  std::vector<std::string> TwinArgs() const {
    std::vector<std::string> a{GetParam().qemu};
    a.insert(a.end(), GetParam().board.begin(), GetParam().board.end());
    for (const char* o : {"-S", "-nographic", "-monitor", "none", "-serial", "none", "-nodefaults", "-kernel"})
      a.push_back(o);
    a.push_back(elf);
    return a;
  }
};

// The function name of a call text ("name (params)").
std::string FunctionOf(const std::string& call) { return call.substr(0, call.find(" (")); }

// Halted three levels into the factorial's recursion (at -O2 the recursion
// is a loop: its third pass, in a leaf whose return address is in a
// register) and in the callback the loop calls through a pointer: up to
// main the rows equal gdb's backtrace of the twin halted at the same place
// (function and parameters, PC, return address, the frame's SP, source
// line), and selecting frame 1 publishes the registers gdb's frame 1 has.
// At -O0 the locals follow the selected frame.
TEST_P(CallStackTwin, RowsEqualGdbBacktraceAndFrameOnePublishesItsRegisters) {
  const TwinProgram& prog = GetParam();
  CCallStackWindow* w = OpenWindow();
  ASSERT_NE(w, nullptr);
  const bool params = !prog.optimised;
  APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_NAMES, params, false, false);
  APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_VALUES, params, false, false);
  const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
  ASSERT_NE(info, nullptr);

  struct Halt {
    const char* name;
    U64 bp;
    int hits, frames;  // arrivals; frames up to main
  };
  // At -O2 the recursion is a loop in a leaf that keeps its return address
  // in a register: its third pass.
  const Halt factorial{"three levels into calc_factorial",
                       DemoLineAddr("calc.c", "return n * calc_factorial(n - 1);"), 3, prog.optimised ? 3 : 5};
  const Halt halts[] = {factorial, {"_on_tick", DemoLineAddr("main.c", "g_word.u32 = tick * 0x01010101u;"), 1, 3}};
  CCallStack* stack = CCallStack::Instance();
  for (const auto& halt : halts) {
    SCOPED_TRACE(halt.name);
    handlers::Console("Break.ClearAll ()");
    ASSERT_NE(HaltAt(halt.bp, halt.hits), 0u);
    const int frames = halt.frames;
    ASSERT_TRUE(handlers::WaitFor([w, stack, frames] {
      return stack->Frames.size() >= frames && w->GetModel()->rowCount() > frames;
    }));
    ASSERT_TRUE(handlers::WaitFor([w] { return RowsFilled(w); }));

    struct Row {
      std::string call;
      U64 pc, ret, sp;
      QString source;
    };
    std::vector<Row> ours;
    for (int i = 0; i < stack->Frames.size(); i++)
      ours.push_back(Row{Cell(w, i, CALLSTACK_COL_FUNCTION).toStdString(),
                         Cell(w, i, CALLSTACK_COL_PC, ROLE_EXPORT_TEXT).toULongLong(nullptr, 16),
                         Cell(w, i, CALLSTACK_COL_RETURN, ROLE_EXPORT_TEXT).section(QStringLiteral(": "), -1)
                             .toULongLong(nullptr, 16),
                         Cell(w, i, CALLSTACK_COL_FRAME, ROLE_EXPORT_TEXT).section(QStringLiteral(" @ "), -1)
                             .toULongLong(nullptr, 16),
                         Cell(w, i, CALLSTACK_COL_SOURCE)});
    // The last row tells why unwinding stopped.
    EXPECT_EQ(Cell(w, w->GetModel()->rowCount() - 1, 0), stack->GetStopReasonText());

    // Frame 1 selected: the registers it publishes.
    std::map<U32, U64> published;
    const QMetaObject::Connection c =
        QObject::connect(stack, &CCallStack::EvalFrameDone, [&](int frame, U32 n, U64* values, U8* states) {
          for (U32 i = 0; frame == 1 && values && states && i < n; i++)
            if (states[i] == 0) published[i] = values[i];
        });
    w->SelectFrame(1);
    QObject::disconnect(c);
    EXPECT_EQ(stack->SelectedFrame, 1);

    // At -O0 the locals window shows the selected frame's n.
    if (params && halt.hits > 1) {
      const I64 inner = QString::fromStdString(ours[0].call).section(QLatin1Char('='), 1).chopped(1).toLongLong();
      CLocalsWindow* locals = CLocalsWindow::Instance();
      ASSERT_NE(locals, nullptr);
      ASSERT_TRUE(handlers::ShowFloating(locals, 600, 600));
      locals->SetActive(true);
      ASSERT_TRUE(handlers::WaitFor([locals] { return locals->IsEnabled(); }));
      auto localN = [locals]() -> QString {
        locals->UpdateAllItems();
        CSymbolsDataModel* m = locals->GetModel();
        for (int r = 0; r < m->rowCount(); r++)
          if (m->data(m->index(r, 0)).toString() == QLatin1String("n")) return m->data(m->index(r, 1)).toString();
        return QString();
      };
      EXPECT_TRUE(handlers::WaitFor([&] { return localN().toLongLong(nullptr, 0) == inner + 1; }))
          << localN().toStdString() << " " << inner;
      w->SelectFrame(0);
      EXPECT_TRUE(handlers::WaitFor([&] { return localN().toLongLong(nullptr, 0) == inner; }))
          << localN().toStdString();
    }
    if (!HaveTwin()) continue;

    const GdbStop gdb = GdbStopAt(TwinArgs(), elf, halt.bp, halt.hits);
    ASSERT_GE(gdb.frames.size(), size_t(frames)) << "gdb's backtrace";
    size_t compared = 0;
    for (size_t i = 0; i < gdb.frames.size(); i++) {
      SCOPED_TRACE(testing::Message() << "frame " << i);
      ASSERT_LT(i, ours.size()) << gdb.frames[i].call;
      const GdbFrame& g = gdb.frames[i];
      const Row& o = ours[i];
      if (params) {
        // A prototyped function without parameters reads "(void)" here, "()" in gdb.
        std::string call = g.call;
        if (call.size() > 3 && call.compare(call.size() - 3, 3, " ()") == 0) call.insert(call.size() - 1, "void");
        EXPECT_EQ(o.call, call);
      } else {
        EXPECT_EQ(FunctionOf(o.call), FunctionOf(g.call));
      }
      // gdb gives an outer frame the address its call returns to, which is
      // the inner frame's return address; the row shows the call.
      const U64 gpc = g.pc & ~1ull;
      if (i == 0) {
        EXPECT_EQ(o.pc, gpc);
      } else {
        EXPECT_EQ(ours[i - 1].ret, gpc);
        EXPECT_LT(o.pc, gpc);
        EXPECT_GE(o.pc + 4, gpc);
      }
      EXPECT_EQ(o.ret, g.savedPc & ~1ull) << std::hex << o.ret << " " << g.savedPc;
      EXPECT_EQ(o.sp, g.sp) << std::hex << o.sp << " " << g.sp;
      EXPECT_EQ(o.source.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('/'), -1).toStdString() + ":" +
                    o.source.section(QLatin1Char(':'), 1, 1).toStdString(),
                g.file + ":" + std::to_string(g.line));
      compared++;
      if (FunctionOf(g.call) == "main") break;
    }
    EXPECT_EQ(compared, size_t(frames));

    // Frame 1's callee-saved registers and sp as gdb's frame 1 has them; its
    // pc is the call, just before gdb's.
    std::vector<std::pair<std::string, U32>> regs = prog.calleeSaved;
    regs.push_back({"sp", info->SPIndex});
    for (const auto& r : regs) {
      SCOPED_TRACE(r.first);
      const auto g = gdb.frame1Regs.find(r.first);
      ASSERT_NE(g, gdb.frame1Regs.end()) << "gdb printed it";
      ASSERT_TRUE(published.count(r.second)) << "published";
      EXPECT_EQ(published[r.second], g->second) << std::hex << published[r.second] << " " << g->second;
    }
    ASSERT_TRUE(published.count(info->PCIndex) && gdb.frame1Regs.count("pc"));
    EXPECT_EQ(published[info->PCIndex], ours[1].pc);
    EXPECT_EQ(gdb.frame1Regs.at("pc") & ~1ull, ours[0].ret);
  }
  if (!HaveTwin()) GTEST_SKIP() << "no QEMU or gdb-multiarch";
}

INSTANTIATE_TEST_SUITE_P(Demo, CallStackTwin, ::testing::ValuesIn(kTwinPrograms),
                         [](const ::testing::TestParamInfo<TwinProgram>& p) {
                           return std::string(p.param.fixture);
                         });

// The frame commands, the window's options and Export in the context menu;
// Show.Data reads "Show Stack Frame" while the menu is open.
TEST_F(CallStackSession, ContextMenuOffersFrameCommandsAndOptions) {
  CCallStackWindow* w = OpenHalted(1);
  ASSERT_NE(w, nullptr);
  // Halted on a breakpoint: frame 0 shows the breakpoint under the arrow.
  EXPECT_EQ(w->GetModel()->data(w->GetModel()->index(0, 0), Qt::DecorationRole).value<QPixmap>().cacheKey(),
            GUI_GetPixmap(QStringLiteral("breakpoint-arrow-green.png"), true).cacheKey());
  w->SelectFrameRow(1, true);
  QAction* showData = CMD_GetAction(CMD_SHOW_DATA);
  ASSERT_NE(showData, nullptr);
  const QString dataText = showData->text();

  static QStringList names;
  static QString dataTextInMenu;
  static QAction* pick;
  names.clear();
  pick = nullptr;
  CPopupMenu::ExecHook = [](QMenu* menu, const QPoint&) -> QAction* {
    for (QAction* a : menu->actions()) {
      names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
      if (a == CMD_GetAction(CMD_SHOW_DATA)) dataTextInMenu = a->text();
    }
    return pick;
  };
  w->OnContextMenuRequested(QPoint(5, 5));
  const QStringList head = {"actionBPSet",
                            "actionBPClear",
                            "-",
                            "actionShowSource",
                            "actionShowDisassembly",
                            "actionShowData",
                            "-",
                            "actionCallstackShowParamNames",
                            "actionCallstackShowParamValues",
                            "actionCallstackShowParamTypes",
                            "actionCallstackCurrFrameOnTop"};
  EXPECT_EQ(names.mid(0, head.size()), head);
  EXPECT_EQ(names.value(names.size() - 1), QStringLiteral("actionWinExport"));
  EXPECT_EQ(dataTextInMenu, QStringLiteral("Show Stack &Frame"));
  EXPECT_EQ(showData->text(), dataText);
  // The frame's stack is what Show.Data would show.
  EXPECT_TRUE(showData->isVisible());

  // Picking an option stores its preference and rebuilds the texts.
  pick = w->actionCallstackShowParamTypes;
  w->OnContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(APPVAR_Get(PREF_CALLSTACK_SHOW_PARAM_TYPES), 1);
  // Types only: the parameter's type, no name, no value.
  const QString text = Cell(w, 0, CALLSTACK_COL_FUNCTION);
  EXPECT_TRUE(text.startsWith(QStringLiteral("calc_factorial (")) && text.endsWith(QLatin1Char(')'))) << text.toStdString();
  EXPECT_FALSE(text.contains(QLatin1Char('=')) || text.contains(QStringLiteral(" n")) || text.contains("void"))
      << text.toStdString();
  pick = nullptr;
}

// The instruction trace's selected position selects the frame of its
// function; no position or an unknown function leaves frame 0.
TEST_F(CallStackSession, BacktracePositionSelectsTheFrameOfItsFunction) {
  CCallStackWindow* w = OpenHalted(2);
  ASSERT_NE(w, nullptr);
  CCallStack* stack = CCallStack::Instance();
  const int mainRow = RowOf(w, "main");
  ASSERT_GT(mainRow, 1);

  static U64 tracePc;
  static bool traceSelected;
  TEST_ServicesGuard<CODE_SERVICES> code(CODE_SetServices, CODE_GetServices);
  code->traceSelection = [](U64* addr) {
    *addr = tracePc;
    return traceSelected;
  };
  tracePc = stack->Frames[mainRow].PC;
  traceSelected = false;
  w->OnBacktraceSelectionChanged(7);
  EXPECT_EQ(stack->SelectedFrame, 0);
  traceSelected = true;
  w->OnBacktraceSelectionChanged(-1);
  EXPECT_EQ(stack->SelectedFrame, 0);
  w->OnBacktraceSelectionChanged(7);
  EXPECT_EQ(stack->SelectedFrame, mainRow);
  EXPECT_EQ(w->GetModel()->data(w->GetModel()->index(mainRow, 0), Qt::DecorationRole).value<QPixmap>().cacheKey(),
            GUI_GetPixmap(QStringLiteral("arrow-pc-yellow.png"), true).cacheKey());
  tracePc = 0;  // no function there
  w->OnBacktraceSelectionChanged(8);
  EXPECT_EQ(stack->SelectedFrame, 0);
}

// A new depth limit takes effect at once: the halted stack is unwound anew
// to it, and back to the top after it is raised again.
TEST_F(CallStackSession, DepthLimitReunwindsTheHaltedStack) {
  CCallStackWindow* w = OpenHalted(2);
  ASSERT_NE(w, nullptr);
  CCallStack* stack = CCallStack::Instance();
  const int full = stack->Frames.size();
  const QString top = stack->GetStopReasonText();
  APP_EditPreference(PREF_CALLSTACK_DEPTH_LIMIT, 2, false, false);
  EXPECT_TRUE(handlers::WaitFor([w, stack] { return stack->Frames.size() == 2 && w->GetModel()->rowCount() == 3; }));
  EXPECT_TRUE(Cell(w, 2, CALLSTACK_COL_FUNCTION).endsWith(QStringLiteral("depth limit reached")));
  // The outer frame still reads its registers from the new tables.
  EXPECT_NE(Cell(w, 1, CALLSTACK_COL_FRAME), QStringLiteral("N/A"));
  APP_EditPreference(PREF_CALLSTACK_DEPTH_LIMIT, 50, false, false);
  EXPECT_TRUE(handlers::WaitFor([stack, full] { return stack->Frames.size() == full; }));
  EXPECT_EQ(stack->GetStopReasonText(), top);
}

// Activating a frame shows its source line and selects it; the stop-reason
// row does nothing.
TEST_F(CallStackSession, ActivationShowsTheFramesSourceAndSelectsIt) {
  CCallStackWindow* w = OpenHalted(2);
  ASSERT_NE(w, nullptr);
  CCallStack* stack = CCallStack::Instance();
  const int mainRow = RowOf(w, "main");
  ASSERT_GT(mainRow, 1);
  CSourceWindow* source = CSourceWindow::Existing();
  ASSERT_NE(source, nullptr);
  auto shownFile = [source] { return source->GetActiveFile().fileNo; };
  const U32 calc = static_cast<U32>(ELF_GetFileNo(QStringLiteral("calc.c")));
  const U32 mainFile = ELF_GetSrcLocAtAddr(stack->Frames[mainRow].PC).fileNo;
  ASSERT_NE(mainFile, calc);

  w->OnItemActivated(w->MapFromSource(w->GetModel()->index(mainRow, 0)));
  EXPECT_EQ(stack->SelectedFrame, mainRow);
  EXPECT_TRUE(handlers::WaitFor([&] { return shownFile() == mainFile; })) << shownFile();
  w->OnItemActivated(w->MapFromSource(w->GetModel()->index(1, 0)));
  EXPECT_EQ(stack->SelectedFrame, 1);
  EXPECT_TRUE(handlers::WaitFor([&] { return shownFile() == calc; })) << shownFile();
  w->OnItemActivated(w->MapFromSource(w->GetModel()->index(stack->Frames.size(), 0)));
  EXPECT_EQ(stack->SelectedFrame, 1);
}

// Picks a value of a variable in the System Variables dialog that
// Tools.SysVars opens; true when the dialog was there and offered it.
bool PickInSysVarsDialog(int id, const QString& text) {
  bool picked = false;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<CSysVarsDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    CSysVarsEditor* e = d->tableWidget;
    const int row = e->GetVariables().indexOf(id);
    if (row >= 0) {
      const QRect r = e->visualItemRect(e->item(row, SYSVAREDITOR_COL_VALUE));
      QTest::mouseClick(e->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
      CComboBox* list = e->GetDropDown();
      const int choice = list->findText(text);
      if (list->view()->isVisible() && choice >= 0) {
        list->view()->setCurrentIndex(list->model()->index(choice, 0));
        QTest::keyClick(list->view(), Qt::Key_Return);
        picked = true;
      }
    }
    d->close();
  });
  handlers::Console(QStringLiteral("Tools.SysVars ()"));
  return picked;
}

// With the window closed a halt unwinds only the first frames; opening it
// unwinds to the top, and a new unwinding-information source picked in the
// System Variables dialog unwinds anew at once, to the same frames.
TEST_F(CallStackSession, ClosedWindowUnwindsOnlyTheFirstFrames) {
  CCallStackWindow* w = CCallStackWindow::Instance();
  ASSERT_NE(w, nullptr);
  QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget());
  ASSERT_NE(dock, nullptr);
  dock->hide();
  ASSERT_TRUE(handlers::WaitFor([w] { return !w->IsOpen(); }));
  CCallStack* stack = CCallStack::Instance();
  QSignalSpy done(stack, &CCallStack::UnwindComplete);
  HaltInFactorial(2);
  ASSERT_FALSE(HasFatalFailure());
  // The halt's unwinding is published in one step (Continue waited for
  // it): the frames read now are all it makes.
  ASSERT_TRUE(handlers::WaitFor([&done] { return done.count() > 0; }));
  EXPECT_GE(stack->Frames.size(), 1);
  EXPECT_LT(stack->Frames.size(), 4);

  ASSERT_NE(OpenWindow(), nullptr);
  ASSERT_TRUE(handlers::WaitFor([w] { return RowOf(w, "main") > 1 && RowsFilled(w); }));
  QStringList before;
  for (int i = 0; i < stack->Frames.size(); i++) before << Cell(w, i, CALLSTACK_COL_FUNCTION);
  done.clear();
  const I64 source = APPVAR_Get(VAR_CALLSTACK_UNWIND_INFO_SRC);
  ASSERT_TRUE(PickInSysVarsDialog(VAR_CALLSTACK_UNWIND_INFO_SRC,
                                  source == 0 ? QStringLiteral("DWARF information") : QStringLiteral("Automatic")));
  EXPECT_EQ(APPVAR_Get(VAR_CALLSTACK_UNWIND_INFO_SRC), source == 0 ? 1 : 0);
  EXPECT_TRUE(handlers::WaitFor([&done, w] { return done.count() > 0 && RowsFilled(w); }));
  QStringList after;
  for (int i = 0; i < stack->Frames.size(); i++) after << Cell(w, i, CALLSTACK_COL_FUNCTION);
  EXPECT_EQ(after, before);
  handlers::Console(QStringLiteral("Edit.SysVar (44, %1)").arg(source));
}

// Each option action stores its preference; Current Frame on Top off puts
// the stop-reason row first at once.
TEST_F(CallStackSession, OptionActionsStoreTheirPreferences) {
  CCallStackWindow* w = OpenHalted(1);
  ASSERT_NE(w, nullptr);
  const struct {
    QAction* action;
    int preference;
    bool checkedMeansOne;
  } cases[] = {
      {w->actionCallstackShowParamNames, PREF_CALLSTACK_SHOW_PARAM_NAMES, true},
      {w->actionCallstackShowParamValues, PREF_CALLSTACK_SHOW_PARAM_VALUES, true},
      {w->actionCallstackShowParamTypes, PREF_CALLSTACK_SHOW_PARAM_TYPES, true},
      {w->actionCallstackCurrFrameOnTop, PREF_CALLSTACK_LAYOUT, false},
  };
  for (const auto& c : cases) {
    for (int round = 0; round < 2; round++) {
      c.action->trigger();
      const bool checked = c.action->isChecked();
      EXPECT_EQ(APPVAR_Get(c.preference), checked == c.checkedMeansOne ? 1 : 0) << c.preference << " " << round;
    }
  }
  QAbstractItemModel* shown = w->GetView()->model();
  const int last = shown->rowCount() - 1;
  w->actionCallstackCurrFrameOnTop->setChecked(true);
  w->actionCallstackCurrFrameOnTop->trigger();  // now unchecked: the bottom layout
  EXPECT_EQ(APPVAR_Get(PREF_CALLSTACK_LAYOUT), 1);
  EXPECT_EQ(w->MapToSource(shown->index(0, 0)).row(), last);
  EXPECT_EQ(w->MapToSource(shown->index(last, 0)).row(), 0);
  w->actionCallstackCurrFrameOnTop->trigger();
  EXPECT_EQ(APPVAR_Get(PREF_CALLSTACK_LAYOUT), 0);
  EXPECT_EQ(w->MapToSource(shown->index(0, 0)).row(), 0);
}

}  // namespace
