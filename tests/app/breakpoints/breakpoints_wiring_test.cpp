// The breakpoint and code windows joined by the application's wiring: the
// disassembly side bar marks the store's breakpoints (derived ones small)
// and follows a set and a clear at once, with a tracepoint's badge beside
// a breakpoint; extra actions reach the command layer's console and stay
// quiet about script functions while the program closes.
#include <QImage>
#include <QStringList>

#include "bp_target.h"
#include "commands/cmdparse.h"
#include "state/runcmds.h"
#include "ui/mainwindow/mainwindow.h"
#include "state/bpservices.h"
#include "state/bptracepoint.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sidebar.h"

namespace {

QStringList _printed;
QList<int> _printedClasses;
void _WiringPrint(int cls, const QString& text) {
  _printed << text;
  _printedClasses << cls;
}
const CMD_PRINT_SERVICES _wiringPrintServices = {_WiringPrint};

class BreakpointsWiring : public bptarget::BpTarget {
 protected:
  void TearDown() override {
    CMD_SetPrintServices(nullptr);
    GUI_ShuttingDown = false;
    BpTarget::TearDown();
  }
  // The side-bar marker of the row that shows an address (-1: not shown).
  static int MarkerAt(CDisassemblyWindow& d, U64 addr) {
    const int line = d.GetLineOfAddr(addr);
    if (line < 0) return -1;
    const int row = line - d.GetTopLine();
    if (row < 0 || row >= d.GetVisibleRowCount()) return -1;
    return d.GetSideBar()->GetMarkerCode(row);
  }
};

TEST_F(BreakpointsWiring, ServicesAreInstalled) {
  EXPECT_NE(BP_Services().refreshSideBars, nullptr);
  EXPECT_NE(BP_Services().consolePrint, nullptr);
  EXPECT_NE(BP_Services().appClosing, nullptr);
  ASSERT_NE(CODE_GetServices(), nullptr);
  EXPECT_NE(CODE_GetServices()->progressStart, nullptr);
  EXPECT_NE(CMDCODE_GetServices()->stepInstruction, nullptr) << "the disassembly window's instruction steps";
  GUI_ShuttingDown = true;
  EXPECT_TRUE(BP_IsAppClosing());
  GUI_ShuttingDown = false;
  EXPECT_FALSE(BP_IsAppClosing());
}

TEST_F(BreakpointsWiring, SideBarMarksTheStoreAndExtraActionsReachTheConsole) {
  ConnectAndReset();
  if (HasFatalFailure()) return;
  CBreakpointWindow window(nullptr);
  CDisassemblyWindow dasm(nullptr);
  dasm.resize(600, 400);
  dasm.show();
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  const U64 main = simtarget::Symbol(elf, "main");
  ASSERT_NE(step, 0u);
  ASSERT_NE(main, 0u);

  // A source-line breakpoint: its code address is a derived one.
  QString error;
  const CSrcLoc loc = BP_ParseSrcLocDescriptor(QStringLiteral("demo_loop_step"), &error);
  ASSERT_TRUE(loc.IsValid()) << error.toStdString();
  window.SetBreakpointOnSrcLoc(loc, BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(Settle(window));
  const DASM_BP_MARK m = DASM_GetBreakpointMark(step);
  EXPECT_EQ(m.bpState, (U32)BP_STATE_ON);
  EXPECT_TRUE(m.derived);
  dasm.ShowLocation(step);
  EXPECT_EQ(MarkerAt(dasm, step), 3) << "derived breakpoint, small icon";

  // An address breakpoint on main: the side bar follows without a scroll.
  dasm.ShowLocation(main);
  EXPECT_EQ(MarkerAt(dasm, main), 0);
  BP_PostSetBP(main, BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(Settle(window));
  CBreakpoint bp = window.GetBreakpointAtAddr(main);
  ASSERT_EQ(bp.State, (U32)BP_STATE_ON);
  bp.ConsoleMsg = QStringLiteral("reached main, again");
  window.UpdateBreakpoint(bp);
  EXPECT_EQ(MarkerAt(dasm, main), 1);
  EXPECT_FALSE(DASM_GetBreakpointMark(main).derived);

  // A start tracepoint at the same address: the marker keeps the
  // breakpoint, the execution column shows the tracepoint's badge.
  auto rowImage = [&](U64 addr) {
    const int row = dasm.GetLineOfAddr(addr) - dasm.GetTopLine();
    CSideBar* bar = dasm.GetSideBar();
    return bar->grab(QRect(0, row * bar->rowHeight, bar->width(), bar->rowHeight)).toImage();
  };
  const QImage breakpointOnly = rowImage(main);
  TP tp = TP_Make(TP_OP_START_TRACE, QStringLiteral("0x%1").arg(main, 0, 16));
  tp.State = BP_STATE_ON;
  BP_PostSetTracepoint(tp);
  ASSERT_TRUE(Settle(window));
  ASSERT_EQ(window.GetTracepointAtAddr(main).Addr, main);
  EXPECT_EQ(MarkerAt(dasm, main), 1);
  const int mainRow = dasm.GetLineOfAddr(main) - dasm.GetTopLine();
  EXPECT_EQ(dasm.GetSideBar()->GetExecCode(mainRow), 12);
  EXPECT_NE(rowImage(main), breakpointOnly) << "the badge is painted beside the breakpoint";
  BP_PostClearAllTracepoints();
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(dasm.GetSideBar()->GetExecCode(mainRow), 0);

  // Extra actions: the console text in class 15 through the command layer.
  CMD_SetPrintServices(&_wiringPrintServices);
  _printed.clear();
  _printedClasses.clear();
  window.ExecuteExtraActions(main);
  ASSERT_EQ(_printed, QStringList{QStringLiteral("reached main, again")});
  EXPECT_EQ(_printedClasses.value(0), 15);
  window.ExecuteExtraActions(step);
  EXPECT_EQ(_printed.size(), 1) << "no actions on the other breakpoint";

  // Cleared: the mark goes at once.
  BP_PostSetBP(main, BP_STATE_OFF, BP_TYPE_ANY);
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(MarkerAt(dasm, main), 0);
}

}  // namespace
