// The main window's event handling: the alternative shortcut keys, Escape,
// one context menu per click, the focus bookkeeping of the memory windows, the
// F6 tour and the dock tab bars that follow a dragged tab.
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/dock_layout.h"
#include "foundation/app/cmdids.h"
#include "foundation/os/ctimer.h"
#include "mainwindow_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/smallwidgets.h"

namespace {

bool Press(CMainWindow* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, key, mods);
  return w->OnKeyPressed(nullptr, &e);
}

QList<CWindow*> g_listeners;
void FakeAdd(CWindow*, CWindow* w) {
  if (!g_listeners.contains(w)) g_listeners << w;
}
void FakeRemove(CWindow*, CWindow* w) { g_listeners.removeAll(w); }

struct FakeConsole {
  FakeConsole() {
    calls = MW_GetWindowCalls();
    calls.addCommandListener = FakeAdd;
    calls.removeCommandListener = FakeRemove;
    previous = MW_SetWindowCalls(&calls);
    g_listeners.clear();
  }
  ~FakeConsole() { MW_SetWindowCalls(previous); }
  MW_WINDOW_CALLS calls;
  const MW_WINDOW_CALLS* previous;
};

// Gives a window the focus as the application would report it.
void Focus(CMainWindow* w, QWidget* old, CWindow* now) { w->OnFocusChanged(old, now); }

}  // namespace

TEST(MainWindowEvents, AlternativeKeysRunTheirCommands) {
  CMainWindow* w = TEST_MainWindow();
  const I32 copy = CMD_FindByName("Edit.Copy");
  QAction* copyAction = CMD_GetAction(copy);
  ASSERT_TRUE(copyAction);
  QSignalSpy spy(copyAction, &QAction::triggered);
  Press(w, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(spy.count(), 1);
  // Keys without an alternative text pass.
  EXPECT_FALSE(Press(w, Qt::Key_A));
  EXPECT_FALSE(Press(w, Qt::Key_Insert));
  EXPECT_FALSE(Press(w, Qt::Key_F5));
  EXPECT_FALSE(Press(w, Qt::Key_Equal, Qt::ShiftModifier));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_FALSE(w->OnKeyPressed(nullptr, nullptr));
}

// The visible top-level dialogs and popups, for a failure's message.
std::string OpenDialogs() {
  std::string out;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    const int flags = int(top->windowFlags());
    if (top->isVisible() && ((flags & 9) == 9 || (flags & 3) == 3))
      out += std::string(" ") + top->metaObject()->className() + " \"" + top->windowTitle().toStdString() + "\"";
  }
  return out;
}

TEST(MainWindowEvents, EscapePassesToEditorsAndDialogs) {
  CMainWindow* w = TEST_MainWindow();
  w->activateWindow();
  // A closed combo-box popup: the next Escape is consumed and does nothing else.
  ComboPopupClosed = true;
  EXPECT_TRUE(w->OnEscapeKeyPressed());
  EXPECT_FALSE(ComboPopupClosed);
  // Focus in a line edit: the edit takes it.
  QLineEdit* edit = new QLineEdit(w->consoleWindow);
  w->ShowDebugWindow(w->consoleWindow, false);
  edit->show();
  edit->setFocus();
  EXPECT_TRUE(QTest::qWaitFor([edit] { return QApplication::focusWidget() == edit; }, 3000));
  if (QApplication::focusWidget() == edit) {
    EXPECT_FALSE(w->OnEscapeKeyPressed());
  }
  delete edit;
  // A dialog open: it passes.
  QDialog dialog(w);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_FALSE(w->OnEscapeKeyPressed());
  dialog.hide();
  // Nothing of that: consumed, the source window active.
  w->setFocus();
  EXPECT_TRUE(w->OnEscapeKeyPressed()) << "open:" << OpenDialogs();
  EXPECT_TRUE(w->sourceWindow->IsActive());
  // A floating toolbar (a tool window of this one, as a user file may
  // restore it) is no dialog: still consumed.
  QToolBar floating(w);
  floating.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  floating.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&floating));
  w->setFocus();
  EXPECT_TRUE(w->OnEscapeKeyPressed()) << "open:" << OpenDialogs();
}

namespace {
class MenuWindow : public CWindow {
 public:
  using CWindow::CWindow;
  void ShowContextMenu(QPoint at) override {
    shown++;
    last = at;
  }
  int shown = 0;
  QPoint last;
};
}  // namespace

// A right click deep inside a debug window (a view's viewport in frames)
// opens one menu per click, docked, floating and in a dialog, at the place
// clicked: the event passes the main window's filter at every step up to its
// window. A window that was moved and not yet told so (a dock just floated
// by a double click) has a screen position that no longer names its widget:
// the click's place in the window holds.
TEST(MainWindowEvents, OneContextMenuPerClickDockedFloatingAndInADialog) {
  CMainWindow* w = TEST_MainWindow();
  CDockWindow* dock = new CDockWindow(w, Qt::SubWindow);
  dock->setObjectName("MenuTestDock");
  MenuWindow* menuWindow = new MenuWindow(dock, "Menu Test");
  QWidget* inner = menuWindow;
  for (int depth = 0; depth < 4; depth++) {
    QFrame* frame = new QFrame(inner);
    frame->setGeometry(3, 4, 300, 300);
    inner = frame;
  }
  dock->setWidget(menuWindow);
  w->addDockWidget(Qt::BottomDockWidgetArea, dock);
  dock->show();
  ASSERT_TRUE(QTest::qWaitFor([inner] { return inner->isVisible(); }));
  const auto click = [&](QPoint screenOffset = QPoint()) {
    const QPoint global = inner->mapToGlobal(QPoint(20, 20)) + screenOffset;
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20), global);
    QApplication::sendEvent(inner, &e);
  };
  click();
  EXPECT_EQ(menuWindow->shown, 1) << "docked";
  EXPECT_EQ(menuWindow->last, inner->mapTo(menuWindow, QPoint(20, 20)));
  click();
  EXPECT_EQ(menuWindow->shown, 2) << "docked, the same point again";
  dock->setFloating(true);
  dock->resize(300, 300);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
  click();
  EXPECT_EQ(menuWindow->shown, 3) << "floating";
  menuWindow->last = QPoint();
  click(QPoint(-2000, -2000));
  EXPECT_EQ(menuWindow->shown, 4) << "floating, the window's screen position not yet known";
  EXPECT_EQ(menuWindow->last, inner->mapTo(menuWindow, QPoint(20, 20)));
  dock->setFloating(false);
  dock->setFloating(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
  click();
  EXPECT_EQ(menuWindow->shown, 5) << "floating again";
  w->removeDockWidget(dock);
  QDialog dialog(w);
  dialog.resize(300, 300);
  menuWindow->setParent(&dialog);
  menuWindow->setGeometry(0, 0, 300, 300);
  menuWindow->show();
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  click();
  EXPECT_EQ(menuWindow->shown, 6) << "in a dialog";
  delete menuWindow;
  delete dock;
}

TEST(MainWindowEvents, FocusPicksTheCurrentMemoryWindowAndTheConsoleListener) {
  CMainWindow* w = TEST_MainWindow();
  FakeConsole console;
  while (w->memoryWindows.size() < 3) w->AddMemoryWindow();
  Focus(w, nullptr, w->memoryWindows[1]);
  EXPECT_EQ(w->m_CurMemoryWindowIndex, 1);
  EXPECT_EQ(g_listeners, QList<CWindow*>({w->memoryWindows[1]}));
  Focus(w, w->memoryWindows[1], w->sourceWindow);
  EXPECT_TRUE(g_listeners.isEmpty());
  EXPECT_EQ(w->m_CurMemoryWindowIndex, 1);
  EXPECT_EQ(w->m_LastFocusWindow, w->memoryWindows[1]);
  while (w->memoryWindows.size() > 1) w->RemoveMemoryWindow(w->memoryWindows.last());
}

TEST(MainWindowEvents, BacktraceSelectionFollowsTheTraceWindows) {
  CMainWindow* w = TEST_MainWindow();
  QSignalSpy spy(w, SIGNAL(BacktraceSelected(I64)));
  ASSERT_NE(w->EnsureWindow(MWK_INST_TRACE), nullptr);
  emit w->instTraceWindow->BacktraceSelected(7);
  spy.clear();
  w->EnsureWindow(MWK_TIMELINE);  // made when first shown
  Focus(w, w->instTraceWindow, w->timelineWindow);
  EXPECT_EQ(spy.count(), 0);
  Focus(w, w->timelineWindow, w->sourceWindow);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst().at(0).toLongLong(), -1);
  // The code profile window is made when first shown.
  ASSERT_EQ(CMD_Execute(CMD_WINDOW_SHOW, {QStringLiteral("Code Profile")}), 0);
  ASSERT_NE(w->codeProfileWindow, nullptr);
  spy.clear();
  Focus(w, w->sourceWindow, w->codeProfileWindow);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst().at(0).toLongLong(), 7);
}

TEST(MainWindowEvents, WindowStateChangeWhileRestoringDoesNothing) {
  CMainWindow* w = TEST_MainWindow();
  w->windowStateRestoreTimer->stop();
  w->m_LastWindowState = 0;
  w->m_RestoringWindowState = 1;
  QWindowStateChangeEvent e(Qt::WindowNoState);
  w->eventFilter(w, &e);
  w->m_RestoringWindowState = 0;
  EXPECT_FALSE(w->windowStateRestoreTimer->isActive());
  // Maximized and the kept maximized layout count as one mode.
  w->m_LastWindowState = 32;
  w->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->isMaximized(); }, 3000));
  w->windowStateRestoreTimer->stop();
  w->eventFilter(w, &e);
  EXPECT_FALSE(w->windowStateRestoreTimer->isActive());
  // Back to normal, and the kept-maximized mark this test set goes with it:
  // left, the window would count its next maximize as no change of mode
  // and keep no normal frame for it.
  w->showNormal();
  ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isMaximized(); }, 3000));
  QCoreApplication::processEvents();
  w->windowStateRestoreTimer->stop();
  w->m_LastWindowState = 0;
}

TEST(MainWindowFocus, F6ToursTheWindowsAndShiftF6GoesBack) {
  CMainWindow* w = TEST_MainWindow();
  w->CloseAllDebugWindows();
  // Left: a tab group of three above one dock; bottom: two; right: one.
  QDockWidget* functions = w->ui.dockWidgetFunctions;
  QDockWidget* files = w->findChild<QDockWidget*>("Source Files");
  QDockWidget* graph = w->findChild<QDockWidget*>("Call Graph");
  QDockWidget* usage = w->findChild<QDockWidget*>("Memory Usage");
  QDockWidget* console = w->ui.dockWidgetConsole;
  QDockWidget* terminal = w->findChild<QDockWidget*>("Terminal");
  QDockWidget* globals = w->findChild<QDockWidget*>("Global Data");
  for (QDockWidget* d : {functions, files, graph, usage, console, terminal, globals}) ASSERT_TRUE(d);
  w->addDockWidget(Qt::LeftDockWidgetArea, functions);
  w->splitDockWidget(functions, usage, Qt::Vertical);
  w->tabifyDockWidget(functions, files);
  w->tabifyDockWidget(files, graph);
  w->addDockWidget(Qt::BottomDockWidgetArea, console);
  w->splitDockWidget(console, terminal, Qt::Horizontal);
  w->addDockWidget(Qt::RightDockWidgetArea, globals);
  for (QDockWidget* d : {functions, files, graph, usage, console, terminal, globals}) d->show();
  functions->raise();
  // The docks take their places when the main window lays them out.
  w->layout()->activate();

  auto focused = [w]() -> QString {
    for (CWindow* v : w->windows)
      if (v != w && v->HasFocus()) return v->GetName();
    return QString();
  };
  // Focus bookkeeping as the application would report it.
  auto step = [w](bool forward) {
    QWidget* before = QApplication::focusWidget();
    w->FocusNextWindow(forward);
    w->OnFocusChanged(before, QApplication::focusWidget());
  };
  // The docks just shown may still take the focus as their show completes:
  // the source window asks again until it holds it.
  auto focusSource = [w] {
    w->activateWindow();
    const bool focused = QTest::qWaitFor([w] {
      if (!w->sourceWindow->HasFocus()) w->sourceWindow->setFocus();
      return w->sourceWindow->HasFocus();
    });
    w->OnFocusChanged(nullptr, w->sourceWindow);
    return focused;
  };
  ASSERT_TRUE(focusSource());
  QStringList tour;
  for (int i = 0; i < 8; i++) {
    step(true);
    tour << focused();
  }
  // Pages of one tab group share a key and come in reverse window-list
  // order; then the dock below, the bottom from left to right, the right
  // area, and the wrap.
  EXPECT_EQ(tour, QStringList({"Call Graph", "Functions", "Source Files", "Memory Usage", "Console", "Terminal",
                               "Global Data", "Call Graph"}))
      << tour.join(", ").toStdString();
  // Backward from the first: the last window of the forward tour.
  step(false);
  EXPECT_EQ(focused(), "Global Data");
  // From the source window Shift+F6 starts at the top of the right area.
  ASSERT_TRUE(focusSource());
  step(false);
  EXPECT_EQ(focused(), "Global Data");
  ASSERT_TRUE(focusSource());
  step(true);
  EXPECT_EQ(focused(), "Call Graph");
}

TEST(MainWindowTabBars, DraggedTabReStacksTheGroup) {
  CMainWindow* w = TEST_MainWindow();
  w->CloseAllDebugWindows();
  QDockWidget* a = w->ui.dockWidgetFunctions;
  QDockWidget* b = w->findChild<QDockWidget*>("Source Files");
  QDockWidget* c = w->findChild<QDockWidget*>("Call Graph");
  w->addDockWidget(Qt::LeftDockWidgetArea, a);
  w->tabifyDockWidget(a, b);
  w->tabifyDockWidget(b, c);
  for (QDockWidget* d : {a, b, c}) d->show();
  // The area wide enough for the three tabs side by side, whatever width
  // an earlier layout left it (a narrower bar scrolls its tabs, and a press
  // at the third's place would miss it).
  w->resizeDocks({a}, {w->width() / 2}, Qt::Horizontal);
  ASSERT_TRUE(TEST_WaitDocksLaidOut(w));
  w->UpdateTabBars();
  QTabBar* bar = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {  // the group's tab bar shows, every tab in it
    for (QTabBar* t : w->findChildren<QTabBar*>())
      if (t->isVisible() && t->count() == 3 && t->rect().contains(t->tabRect(2))) bar = t;
    return bar != nullptr;
  }));
  EXPECT_TRUE(bar->isMovable());
  const int before = w->findChildren<QTabBar*>().size();
  w->UpdateTabBars();
  EXPECT_EQ(w->findChildren<QTabBar*>().size(), before);

  // A press without a drag: the dock of that tab has the focus, no timer.
  const QPoint third = bar->tabRect(2).center();
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, third);
  EXPECT_EQ(w->m_PressedTabDock, c);
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, third);
  EXPECT_FALSE(w->tabBarUpdateTimer->isActive());

  // The third tab dragged to the front: re-stacked after the timer.
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, third);
  bar->moveTab(2, 0);
  w->OnTabMoved(0, 1);
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
  EXPECT_TRUE(w->tabBarUpdateTimer->isActive());
  ASSERT_TRUE(QTest::qWaitFor([w] { return !w->m_PressedTabDock; }, 3000));
  EXPECT_EQ(CDockWindow::GetTabIndex(c), 0);
  QTemporaryDir dir;
  const QString path = dir.filePath("t.vxdebug.user");
  ASSERT_EQ(w->SaveUserFile(path), 0);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("OpenWindow=\"Call Graph\", DockArea=LEFT, x=0, y=0")) << text.toStdString();
  const int line = text.indexOf("OpenWindow=\"Call Graph\"");
  EXPECT_TRUE(text.mid(line, text.indexOf('\n', line) - line).contains("TabPos=0")) << text.toStdString();
}

TEST(MainWindowTabBars, PressedDockRemovedBeforeTheUpdate) {
  CMainWindow* w = TEST_MainWindow();
  w->CloseAllDebugWindows();
  w->AddMemoryWindow();
  QDockWidget* first = CWindow::FindDockWindow(w->memoryWindows[0]);
  QDockWidget* second = CWindow::FindDockWindow(w->memoryWindows[1]);
  w->tabifyDockWidget(first, second);
  first->show();
  second->show();
  ASSERT_TRUE(TEST_WaitDocksLaidOut(w));
  w->UpdateTabBars();
  w->m_PressedTabDock = second;
  w->m_TabPressIndex = 1;
  w->m_TabFromIndex = 0;
  w->RemoveMemoryWindow(w->memoryWindows[1]);
  EXPECT_TRUE(w->m_PressedTabDock.isNull());
  w->UpdateTabBars();
}
