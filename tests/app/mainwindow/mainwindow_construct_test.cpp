// Construction of the main window: the singleton, the window list and
// docks in creation order, the split buttons, the window's own actions, the
// initial modes with their dressing, and the meta-type names.
#include <QMetaType>
#include <QToolButton>
#include <QWidgetAction>
#include <gtest/gtest.h>
#include <algorithm>

#include "commands/cmdtable.h"
#include "foundation/app/appvars.h"
#include "mainwindow_env.h"
#include "project/sysvar.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/dockwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/toolbar.h"

TEST(MainWindowConstruction, OneWindowForEveryCaller) {
  CMainWindow* w = TEST_MainWindow();
  EXPECT_EQ(GetMainWindow(), w);
  EXPECT_EQ(FindMainWindow(), w);
  EXPECT_EQ(w->objectName(), "MainWindow");
  EXPECT_TRUE(w->isWindow());
}

TEST(MainWindowConstruction, WindowsInCreationOrderEachInItsDock) {
  CMainWindow* w = TEST_MainWindow();
  // The windows in the order the start-up made them, as listed before any
  // test added or removed one (a test that removes the first memory window
  // leaves the renumbered second at the list's end). The windows of the
  // kinds made when first shown or needed are not among them.
  QStringList expected = {"Call Stack", "Registers 1", "Source Files", "Disassembly", "Source",
                          "Break & Tracepoints", "Memory 1", "Watched Data 1", "SmartView 1", "Functions",
                          "Code Profile", "Instruction Trace", "Terminal", "Power Sampling", "Timeline",
                          "Find Results", "Console", "RTOS"};
  for (int kind = 0; kind < MWK_SINGLE_COUNT; kind++)
    if (CMainWindow::IsDeferredKind(kind)) expected.removeAll(QString::fromUtf8(MW_GetWindowKind(kind).name));
  // So are the first windows of such multi-instance kinds, unless the first
  // start shows their docks.
  for (int kind = MWK_SINGLE_COUNT; kind < MWK_COUNT; kind++)
    if (CMainWindow::IsDeferredKind(kind) && !TEST_FirstStart().shownDocks.contains(w->GetKindName(kind, 1)))
      expected.removeAll(w->GetKindName(kind, 1));
  QStringList startup;
  for (const QString& name : TEST_FirstStart().madeWindows)
    if (expected.contains(name)) startup << name;
  EXPECT_EQ(startup, expected);
  // In the live list the main window stays first, and the windows of the
  // single kinds, those made later among them, stand in the kinds' order.
  EXPECT_EQ(w->windows.value(0), w);
  QStringList kinds;
  for (int kind = 0; kind < MWK_SINGLE_COUNT; kind++) kinds << QString::fromUtf8(MW_GetWindowKind(kind).name);
  QStringList single;
  for (CWindow* v : w->windows)
    if (v != w && kinds.contains(v->GetName())) single << v->GetName();
  QStringList inKindOrder = single;
  std::stable_sort(inKindOrder.begin(), inKindOrder.end(),
                   [&](const QString& a, const QString& b) { return kinds.indexOf(a) < kinds.indexOf(b); });
  EXPECT_EQ(single, inKindOrder);
  EXPECT_EQ(w->centralWidget(), w->sourceWindow);
  // The 19 docks of the form (one stays empty) and one per multi-instance
  // window, the first window of a kind made or not.
  int multi = w->registerWindows.size() + w->memoryWindows.size() + w->watchWindows.size() +
              w->smartViewWindows.size();
  for (int kind = MWK_SINGLE_COUNT; kind < MWK_COUNT; kind++)
    if (w->GetKindList(kind)->isEmpty() && w->GetKindDock(kind)) multi++;
  EXPECT_EQ(w->docks.size(), 19 + multi);
  for (CWindow* v : w->windows) {
    if (v == w || v == w->sourceWindow) continue;
    CDockWindow* dock = CWindow::FindDockWindow(v);
    ASSERT_TRUE(dock) << v->GetName().toStdString();
    EXPECT_EQ(dock->widget(), v);
    EXPECT_TRUE(w->docks.contains(dock));
  }
  QDockWidget* bp = w->findChild<QDockWidget*>("Break & Tracepoints");
  ASSERT_TRUE(bp);
  EXPECT_EQ(bp->windowTitle(), "Break & Tracepoints");  // a title bar shows no "&&" escape
  EXPECT_EQ(w->ui.actionWindowShowDataGraph->text(), "Data Sam&pling");
  EXPECT_EQ(w->ui.actionWindowShowPowerGraph->text(), "Power S&ampling");
  // The View actions of the single-instance windows and the probe panel.
  EXPECT_EQ(w->viewActions.value(w->ui.actionWindowShowConsole), w->consoleWindow);
  EXPECT_TRUE(w->viewActions.contains(w->ui.actionWindowShowVexoCtrlPanel));
  EXPECT_EQ(w->viewActions.value(w->ui.actionWindowShowVexoCtrlPanel), nullptr);
}

TEST(MainWindowConstruction, SplitButtonsStandBeforeStopAndStepOver) {
  CMainWindow* w = TEST_MainWindow();
  const QList<QAction*> actions = w->ui.toolBarDebug->actions();
  auto indexOfWidget = [&](QWidget* widget) {
    for (int i = 0; i < actions.size(); i++)
      if (w->ui.toolBarDebug->widgetForAction(actions[i]) == widget) return i;
    return -1;
  };
  const int connect = indexOfWidget(w->connectPanel.buttonConnect->parentWidget());
  const int reset = indexOfWidget(w->resetPanel.buttonReset->parentWidget());
  ASSERT_GE(connect, 0);
  ASSERT_GE(reset, 0);
  EXPECT_EQ(actions.value(connect + 1), w->ui.actionDebugStop);
  EXPECT_EQ(actions.value(reset + 1), w->ui.actionDebugStepOver);
  EXPECT_EQ(w->ui.menuReset->menuAction()->objectName(), "actionDebugReset");
  EXPECT_EQ(w->ui.menuConnect->menuAction()->objectName(), "actionDebugStart");
  // Bound to their commands, they carry the commands' status tips.
  EXPECT_EQ(CMD_GetAction(CMD_FindByName("Debug.Reset")), w->ui.menuReset->menuAction());
  EXPECT_EQ(CMD_GetAction(CMD_FindByName("Debug.Start")), w->ui.menuConnect->menuAction());
}

TEST(MainWindowConstruction, OwnActionsCarryTheShortcuts) {
  CMainWindow* w = TEST_MainWindow();
  const QList<QAction*> own = w->actions();
  struct Case {
    const char* name;
    bool own;
  } cases[] = {{"actionHelpAbout", true},      {"actionFileOpen", true},         {"actionDebugStepOver", true},
               {"actionDebugStart", true},     {"actionDebugReset", true},       {"actionEditCopy", false},
               {"actionEditSelectAll", false}, {"actionDebugAttach", false},     {"actionExportDasmDlg", false},
               {"actionSetVexoScript", false}, {"actionWindowNewMemoryWindow", false}};
  for (const Case& c : cases) {
    QAction* a = w->findChild<QAction*>(c.name);
    ASSERT_TRUE(a) << c.name;
    EXPECT_EQ(own.contains(a), c.own) << c.name;
  }
}

TEST(MainWindowConstruction, ModesDressTheirSplitButtons) {
  CMainWindow* w = TEST_MainWindow();
  EXPECT_EQ(SYSVAR_GetValueByIndex(VAR_RESET_MODE), 1);
  EXPECT_EQ(SYSVAR_GetValueByIndex(VAR_CONNECT_MODE), 0);
  QToolButton* connect = w->connectPanel.buttonConnect;
  EXPECT_EQ(connect->statusTip(), w->ui.actionDebugDownloadReset->statusTip());
  ASSERT_EQ(w->OnSysVarConnectModeChanged(1, 0), 1);
  EXPECT_EQ(SYSVAR_GetValueByIndex(VAR_CONNECT_MODE), 1);
  EXPECT_EQ(connect->statusTip(), w->ui.actionDebugAttach->statusTip());
  EXPECT_EQ(connect->icon().cacheKey(), w->ui.actionDebugAttach->icon().cacheKey());
  EXPECT_TRUE(connect->toolTip().startsWith(w->ui.actionDebugAttach->toolTip() + ' ')) << connect->toolTip().toStdString();
  // Another value changes nothing.
  EXPECT_EQ(w->OnSysVarConnectModeChanged(3, 0), 0);
  EXPECT_EQ(SYSVAR_GetValueByIndex(VAR_CONNECT_MODE), 1);
  EXPECT_EQ(connect->statusTip(), w->ui.actionDebugAttach->statusTip());
  ASSERT_EQ(w->OnSysVarResetModeChanged(2, 0), 1);
  EXPECT_EQ(w->resetPanel.buttonReset->statusTip(), w->ui.actionDebugResetRun->statusTip());
  w->OnSysVarConnectModeChanged(0, 0);
  w->OnSysVarResetModeChanged(1, 0);
}

TEST(MainWindowConstruction, TypeNamesResolve) {
  TEST_MainWindow();
  for (const char* name : {"QStringList&", "CCallFrame", "CCallFrame&", "CAddrRange&", "CMemBlock", "CSymbol",
                           "QSrcLoc", "ELF_SYM_HANDLE", "ELF_SYM_HANDLE&", "ELF_SYM_LOCS&", "QList<U32>&",
                           "QAddrList", "QMemBlocks", "QAddrRanges", "QList<CAddrRange>", "DEVICE_JOB",
                           "DEVICE_JOB&", "U8", "I64", "PLUGIN_TYPES"})
    EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;
  EXPECT_EQ(QMetaType::fromName("QAddrRanges"), QMetaType::fromName("QList<CAddrRange>"));
  EXPECT_EQ(QMetaType::fromName("DEVICE_JOB&"), QMetaType::fromName("DEVICE_JOB"));
}
