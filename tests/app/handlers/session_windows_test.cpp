// The windows a debug session fills (call stack, trace) cost nothing at
// start-up: each is made in its dock when the session begins, before
// anything of the session reaches it, so the call stack of the first halt
// is there when the window is first shown. The disassembly is made when
// something first needs it: its command, an instruction step, a halt that
// has no source line to show.
#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "device/devevt.h"
#include "device/device.h"
#include "handlers_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/core/callstackwindow.h"
#include "ui/windows/search/findresultswindow.h"
#include "ui/windows/trace/tracewindow.h"

namespace {

class SessionWindows : public handlers::SimSession {};

struct KIND_ROW {
  int kind;
  CWindow* (*existing)();
};
const KIND_ROW _sessionKinds[] = {
    {MWK_CALL_STACK, [] { return (CWindow*)CCallStackWindow::Existing(); }},
    {MWK_INST_TRACE, [] { return (CWindow*)CInstTraceWindow::Existing(); }},
};

// The PCs of the stops the windows hear: halts and steps.
struct STOPS : CDeviceEventListener {
  STOPS() { DEVEVT_AddListener(this); }
  ~STOPS() override { DEVEVT_RemoveListener(this); }
  std::vector<U64> pcs;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS) override { pcs.push_back(pc); }
  void OnDeviceStepped(U64 pc) override { pcs.push_back(pc); }
};

QString DockName(int kind) { return QString::fromUtf8(MW_GetWindowKind(kind).name); }

}  // namespace

TEST_F(SessionWindows, AreMadeWhenTheSessionBeginsAndShowItsFirstHalt) {
  CMainWindow* mw = handlers::Window();
  for (const KIND_ROW& k : _sessionKinds)
    if (k.existing()) GTEST_SKIP() << "an earlier test of this process made " << DockName(k.kind).toStdString();
  for (const KIND_ROW& k : _sessionKinds) {
    CDockWindow* dock = mw->findChild<CDockWindow*>(DockName(k.kind));
    ASSERT_TRUE(dock) << DockName(k.kind).toStdString();
    EXPECT_TRUE(dock->isHidden());
    EXPECT_EQ(dock->widget() && dock->widget()->inherits("CWindow"), false) << "no window before the session";
    EXPECT_EQ(mw->FindWindow(DockName(k.kind), true), nullptr) << "a look for shown windows makes none";
  }
  EXPECT_TRUE(CMainWindow::IsDeferredKind(MWK_FIND_RESULTS));
  EXPECT_EQ(CFindResultsWindow::Existing(), nullptr) << "no search made the find results";

  StartAtMain();
  ASSERT_FALSE(HasFatalFailure());
  for (const KIND_ROW& k : _sessionKinds) {
    CWindow* w = k.existing();
    ASSERT_NE(w, nullptr) << DockName(k.kind).toStdString();
    CDockWindow* dock = mw->findChild<CDockWindow*>(DockName(k.kind));
    EXPECT_EQ(CWindow::FindDockWindow(w), dock);
    EXPECT_TRUE(mw->windows.contains(w));
    EXPECT_TRUE(dock->isHidden()) << "made, not shown";
  }
  // The call stack unwound the halt while hidden, as the code windows'
  // marks need; shown, it lists main.
  CCallStackWindow* stack = CCallStackWindow::Existing();
  EXPECT_EQ(mw->callStackWindow, stack);
  ASSERT_TRUE(handlers::WaitFor([stack] { return stack->GetModel()->rowCount() >= 1; }));
  ASSERT_EQ(handlers::Console("Window.Show (\"Call Stack\")").result, 0);
  ASSERT_TRUE(handlers::WaitFor([stack] { return stack->IsVisible(); }));
  const QString top = stack->GetModel()->data(stack->GetModel()->index(0, 0)).toString();
  EXPECT_TRUE(top.startsWith(QStringLiteral("main"))) << top.toStdString();
  // The main window hears the call stack's changes.
  EXPECT_TRUE(QObject::disconnect(stack, &CCallStackWindow::CallStackChanged, mw, &CMainWindow::OnCallStackChanged));
  QObject::connect(stack, &CCallStackWindow::CallStackChanged, mw, &CMainWindow::OnCallStackChanged);
  CWindow::FindDockWindow(stack)->hide();
}

TEST_F(SessionWindows, DisassemblyIsMadeWhenFirstNeededAndShowsThePC) {
  CMainWindow* mw = handlers::Window();
  if (CDisassemblyWindow::Existing()) GTEST_SKIP() << "an earlier test of this process made the disassembly";
  CDockWindow* dock = mw->findChild<CDockWindow*>(DockName(MWK_DISASSEMBLY));
  ASSERT_TRUE(dock);
  EXPECT_TRUE(dock->isHidden());
  EXPECT_EQ(mw->FindWindow(DockName(MWK_DISASSEMBLY), true), nullptr) << "a look for shown windows makes none";
  // The source window taking the focus, a session and its halt at a source
  // line need no disassembly.
  CSourceWindow::Instance()->SetFocus();
  StartAtMain();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(CDisassemblyWindow::Existing(), nullptr);
  EXPECT_TRUE(CSourceWindow::Instance()->IsActive());

  // Show.PC makes it in its dock, where a window made at start stands, and
  // shows the halt's instruction as the active code window.
  const U64 pc = GetDevice()->GetCurrentPC();
  ASSERT_EQ(handlers::Console("Show.PC ()").result, 0);
  CDisassemblyWindow* dasm = CDisassemblyWindow::Existing();
  ASSERT_NE(dasm, nullptr);
  EXPECT_EQ(mw->disassemblyWindow, dasm);
  EXPECT_EQ(CWindow::FindDockWindow(dasm), dock);
  EXPECT_EQ(mw->windows.count(dasm), 1);
  EXPECT_LT(mw->windows.indexOf(dasm), mw->windows.indexOf(mw->sourceWindow)) << "the kinds' order";
  ASSERT_TRUE(handlers::WaitFor([dasm] { return dasm->IsVisible(); }));
  const int line = dasm->GetLineOfAddr(pc);
  ASSERT_GE(line, 0) << "the PC's instruction is listed";
  EXPECT_EQ(dasm->GetCursorAddr(), pc);
  EXPECT_TRUE(dasm->GetLineString(line).contains(QStringLiteral("%1").arg(pc, 8, 16, QLatin1Char('0')), Qt::CaseInsensitive))
      << dasm->GetLineString(line).toStdString();

  // A click into the listing makes it the active code window, which takes
  // the step over: one instruction (a call's whole), as a window made at
  // start does.
  mw->activateWindow();
  QTest::mouseClick(dasm->GetCanvas(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(40, (line - dasm->GetTopLine()) * dasm->GetLineHeight() + dasm->GetLineHeight() / 2));
  ASSERT_TRUE(handlers::WaitFor([dasm] { return dasm->IsActive(); }));
  EXPECT_FALSE(CSourceWindow::Instance()->IsActive());
  STOPS stops;
  ASSERT_EQ(handlers::Console("Debug.StepOver ()").result, 0);
  ASSERT_TRUE(handlers::WaitFor([&stops] { return !stops.pcs.empty() && GetDevice()->IsHalted(); }));
  const U64 next = stops.pcs.back();
  EXPECT_TRUE(next == pc + 2 || next == pc + 4) << std::hex << pc << " to " << next;
  EXPECT_EQ(mw->windows.count(dasm), 1) << "made once";
  dock->hide();
}
