// The windows a debug session fills (call stack, trace) cost nothing at
// start-up: each is made in its dock when the session begins, before
// anything of the session reaches it, so the call stack of the first halt
// is there when the window is first shown.
#include <gtest/gtest.h>

#include "handlers_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"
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
