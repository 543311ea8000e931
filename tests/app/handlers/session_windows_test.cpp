// The windows a debug session fills (call stack, breakpoints, trace,
// terminal) cost nothing at start-up: each is made in its dock when the
// session begins, before anything of the session reaches it, so the call
// stack of the first halt is there when the window is first shown. A user
// file that holds breakpoints makes the breakpoint window when it is read,
// and a save that leaves breakpoints out keeps the file's lines.
#include <gtest/gtest.h>

#include <QFile>

#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "project/userfile.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"
#include "ui/windows/breakpoints/bpmodel.h"
#include "ui/windows/breakpoints/bpwindow.h"
#include "ui/windows/core/callstackwindow.h"
#include "ui/windows/console/terminalwindow.h"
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
    {MWK_BREAKPOINTS, [] { return (CWindow*)CBreakpointWindow::Existing(); }},
    {MWK_INST_TRACE, [] { return (CWindow*)CInstTraceWindow::Existing(); }},
    {MWK_TERMINAL, [] { return (CWindow*)CTerminalWindow::Existing(); }},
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

TEST_F(SessionWindows, AUserFileWithBreakpointsMakesTheBreakpointWindowAndASaveKeepsThem) {
  CMainWindow* mw = handlers::Window();
  if (CBreakpointWindow::Existing()) GTEST_SKIP() << "an earlier test of this process made the breakpoint window";
  const U64 addr = Nm("demo_loop_step");
  ASSERT_NE(addr, 0u);
  const QString bpLine = QStringLiteral("Breakpoint=0x%1, State=BP_STATE_ON").arg(addr, 8, 16, QLatin1Char('0'));
  const QString path = handlers::TempDir() + QStringLiteral("/session_windows.user");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write((bpLine + QStringLiteral("\n")).toUtf8());
  }
  mw->LoadUserFile(path);
  CBreakpointWindow* bps = CBreakpointWindow::Existing();
  ASSERT_NE(bps, nullptr) << "the file's breakpoints made the window";
  EXPECT_EQ(mw->breakpointWindow, bps);
  ASSERT_TRUE(handlers::WaitFor([bps] { return !bps->GetBreakpointLines().isEmpty(); }))
      << "the breakpoint of the file is restored";
  // A save that keeps no breakpoints keeps the file's lines.
  const I64 flags = APPVAR_Get(PREF_SESSION_SAVE_FLAGS);
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, 8);
  const CUserFile file(path);
  const QString saved = bps->GetUserConfigStr(file);
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, flags);
  EXPECT_TRUE(saved.contains(bpLine)) << saved.toStdString();
  bps->ClearAllBreakpoints();
}
