// The windows of the four kinds that may exist several times: naming,
// renumbering after a removal, the last window kept, and the View submenus
// whose entries always point at live windows.
#include <QMenu>
#include <QPointer>
#include <gtest/gtest.h>

#include "mainwindow_env.h"
#include "foundation/app/cmdids.h"
#include "commands/cmdrun.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"

namespace {

QStringList Names(const QList<CWindow*>& list) {
  QStringList out;
  for (CWindow* w : list) out << w->GetName();
  return out;
}

// Removes every window of the list but the first.
void TrimToOne(CMainWindow* w, QList<CWindow*>& list, void (CMainWindow::*remove)(CWindow*)) {
  while (list.size() > 1) (w->*remove)(list.last());
}

// Every entry of the View-action map is a live action of the main window
// and shows a live window of the window list.
void ExpectMapAlive(CMainWindow* w) {
  const QList<QAction*> all = w->findChildren<QAction*>();
  for (auto it = w->viewActions.cbegin(); it != w->viewActions.cend(); ++it) {
    ASSERT_TRUE(all.contains(it.key()));
    EXPECT_FALSE(it.key()->text().isNull());
    if (it.value()) {
      EXPECT_TRUE(w->windows.contains(it.value())) << it.key()->text().toStdString();
    }
  }
}

}  // namespace

TEST(MainWindowWindows, MemoryWindowsAreNumberedAndRenumbered) {
  CMainWindow* w = TEST_MainWindow();
  TrimToOne(w, w->memoryWindows, &CMainWindow::RemoveMemoryWindow);
  const int listed = w->windows.size();
  w->AddMemoryWindow();
  w->AddMemoryWindow();
  ASSERT_EQ(Names(w->memoryWindows), QStringList({"Memory 1", "Memory 2", "Memory 3"}));
  EXPECT_EQ(w->windows.size(), listed + 2);
  for (CWindow* m : w->memoryWindows) {
    CDockWindow* dock = CWindow::FindDockWindow(m);
    ASSERT_TRUE(dock);
    EXPECT_EQ(w->dockWidgetArea(dock), Qt::BottomDockWidgetArea) << m->GetName().toStdString();
    EXPECT_EQ(dock->objectName(), m->GetName());
  }
  EXPECT_TRUE(CWindow::FindDockWindow(w->memoryWindows[2])->isHidden());

  QPointer<CWindow> first = w->memoryWindows[0];
  QPointer<CDockWindow> firstDock = CWindow::FindDockWindow(first);
  const int docks = w->docks.size();
  w->RemoveMemoryWindow(first);
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(firstDock.isNull());
  EXPECT_EQ(w->docks.size(), docks - 1);
  EXPECT_EQ(Names(w->memoryWindows), QStringList({"Memory 1", "Memory 2"}));
  // The renamed window titles its dock with its name and first address.
  const QString title = CWindow::FindDockWindow(w->memoryWindows[0])->windowTitle();
  EXPECT_TRUE(title.startsWith(QStringLiteral("Memory 1 @ "))) << title.toStdString();
  EXPECT_EQ(title, w->memoryWindows[0]->GetWindowTitle());
  w->AddMemoryWindow();
  EXPECT_EQ(Names(w->memoryWindows), QStringList({"Memory 1", "Memory 2", "Memory 3"}));

  // Unknown and null windows change nothing.
  w->RemoveMemoryWindow(nullptr);
  w->RemoveMemoryWindow(w->consoleWindow);
  EXPECT_EQ(w->memoryWindows.size(), 3);
  TrimToOne(w, w->memoryWindows, &CMainWindow::RemoveMemoryWindow);
}

TEST(MainWindowWindows, TheLastWindowOfAKindStays) {
  CMainWindow* w = TEST_MainWindow();
  TrimToOne(w, w->memoryWindows, &CMainWindow::RemoveMemoryWindow);
  TrimToOne(w, w->registerWindows, &CMainWindow::RemoveRegisterWindow);
  w->m_CurMemoryWindowIndex = 5;
  QPointer<CWindow> memory = w->memoryWindows[0];
  w->RemoveMemoryWindow(memory);
  EXPECT_FALSE(memory.isNull());
  EXPECT_EQ(w->m_CurMemoryWindowIndex, 0);
  QPointer<CWindow> registers = w->registerWindows[0];
  w->RemoveRegisterWindow(registers);
  EXPECT_FALSE(registers.isNull());
  EXPECT_EQ(w->registerWindows.size(), 1);
}

TEST(MainWindowWindows, SubmenusListOpenWindowsOnly) {
  CMainWindow* w = TEST_MainWindow();
  TrimToOne(w, w->watchWindows, &CMainWindow::RemoveWatchWindow);
  w->AddWatchWindow();
  w->AddWatchWindow();
  for (CWindow* v : w->watchWindows) w->CloseDebugWindow(v, false);
  w->ShowDebugWindow(w->watchWindows[1], false);
  w->UpdateMenuViewWatchedData();
  QMenu* menu = w->ui.actionWindowShowWatchedData->menu();
  ASSERT_TRUE(menu);
  const QList<QAction*> entries = menu->actions();
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0], w->ui.actionWindowNewWatchWindow);
  EXPECT_TRUE(entries[1]->isSeparator());
  EXPECT_EQ(entries[2]->text(), "Watched Data 2");
  EXPECT_EQ(w->viewActions.value(entries[2]), w->watchWindows[1]);
  w->CloseDebugWindow(w->watchWindows[1], false);
  w->UpdateMenuViewWatchedData();
  EXPECT_EQ(menu->actions().size(), 2);
  TrimToOne(w, w->watchWindows, &CMainWindow::RemoveWatchWindow);
  ExpectMapAlive(w);
}

// Many additions, removals and submenu refills: the map never keeps an
// entry whose action or window is gone (run under the address sanitizer).
TEST(MainWindowWindows, ViewMapSurvivesManyChanges) {
  CMainWindow* w = TEST_MainWindow();
  for (int round = 0; round < 30; round++) {
    w->AddMemoryWindow();
    w->AddRegisterWindow();
    for (CWindow* v : w->memoryWindows) w->ShowDebugWindow(v, false);
    for (CWindow* v : w->registerWindows) w->ShowDebugWindow(v, false);
    w->UpdateMenuViewMemory();
    w->UpdateMenuViewRegisters();
    w->RemoveMemoryWindow(w->memoryWindows[round % w->memoryWindows.size()]);
    if (round % 3 == 0) w->RemoveRegisterWindow(w->registerWindows.first());
    w->UpdateMenuViewMemory();
    ExpectMapAlive(w);
  }
  TrimToOne(w, w->memoryWindows, &CMainWindow::RemoveMemoryWindow);
  TrimToOne(w, w->registerWindows, &CMainWindow::RemoveRegisterWindow);
  w->UpdateMenuViewMemory();
  w->UpdateMenuViewRegisters();
  ExpectMapAlive(w);
  for (CWindow* v : w->memoryWindows) w->CloseDebugWindow(v, false);
}

// The windows of the kinds made when first shown cost nothing at start-up: each
// dock stands in its place, empty and hidden, until the window is first
// shown or named. Then the window is made in it, listed, reached from its
// View entry and in the fonts of the windows made before it.
TEST(MainWindowWindows, WindowsNotShownAtStartAreMadeWhenFirstNamed) {
  CMainWindow* w = TEST_MainWindow();
  const QStringList& made = TEST_FirstStart().madeWindows;
  EXPECT_TRUE(made.contains("Functions")) << made.join(", ").toStdString();
  EXPECT_TRUE(made.contains("Console"));
  int deferred = 0;
  for (int kind = 0; kind < MWK_SINGLE_COUNT; kind++) {
    if (!CMainWindow::IsDeferredKind(kind)) continue;
    deferred++;
    const QString name = QString::fromUtf8(MW_GetWindowKind(kind).name);
    EXPECT_FALSE(made.contains(name)) << name.toStdString();
    CDockWindow* dock = w->findChild<CDockWindow*>(name);
    ASSERT_TRUE(dock) << name.toStdString();
    EXPECT_TRUE(w->docks.contains(dock));
  }
  EXPECT_GE(deferred, 12) << "the windows not shown at start";
  if (w->memoryUsageWindow) GTEST_SKIP() << "an earlier test of this process showed the memory usage window";
  CDockWindow* dock = w->findChild<CDockWindow*>("Memory Usage");
  EXPECT_TRUE(dock->isHidden());
  EXPECT_EQ(w->FindWindow("Memory Usage", true), nullptr);
  EXPECT_EQ(w->memoryUsageWindow, nullptr) << "a look for shown windows makes none";
  ASSERT_EQ(CMD_Execute(CMD_WINDOW_SHOW, {QStringLiteral("Memory Usage")}), 0);
  CWindow* usage = w->memoryUsageWindow;
  ASSERT_TRUE(usage);
  EXPECT_EQ(CWindow::FindDockWindow(usage), dock);
  EXPECT_EQ(dock->widget(), usage);
  EXPECT_FALSE(dock->isHidden());
  EXPECT_TRUE(w->windows.contains(usage));
  EXPECT_EQ(w->viewActions.value(w->ui.actionWindowShowMemoryUsage), usage);
  const QFont shown = dock->font(), before = CWindow::FindDockWindow(w->functionsWindow)->font();
  EXPECT_EQ(shown.family(), before.family());
  EXPECT_EQ(shown.pointSizeF(), before.pointSizeF());
  ExpectMapAlive(w);
  w->CloseDebugWindow(usage, false);
  EXPECT_TRUE(dock->isHidden());
  EXPECT_EQ(w->FindWindow("Memory Usage", false), usage);
}
