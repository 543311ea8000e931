// form_test.cpp: the main window's form against its design tables: actions
// with pictures, initial states and texts, menus, tool bars, docks, style
// sheets, and the binding to the command table.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QHash>
#include <QImage>
#include <QMainWindow>
#include <QSet>
#include <QTabBar>
#include <QToolBar>
#include <QtTest/QTest>
#include "commands/cmdtable.h"
#include "ui/mainwindow/form_tables.h"
#include "ui/mainwindow/mainwindow_form.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/toolbar.h"

namespace {

// Builds a new main window through setupUi for each test and compares the resulting objects with
// the form tables and with literal rows. Actions and docks are matched to their rows by position,
// so creation order is part of what is tested. Most checks read the window unshown; the tool bar
// and tabbed dock tests show it because they depend on real layout. The binding test also touches
// the command table, whose bindings outlive a window, so it resets them before and after.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override { ui.setupUi(&window); }

  // The window's actions in their order of creation.
  QList<QAction*> Actions() const {
    // Direct children only: the actions owned by menus and tool bars sit deeper and stay out. Qt
    // appends a new child to the end of its parent's list, which is what makes this creation
    // order.
    QList<QAction*> list;
    for (QAction* a : window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
      if (a->objectName().startsWith("action")) list << a;
    return list;
  }
  // Searches the whole tree below the window and gives a null pointer for an unknown name.
  QAction* Action(const char* name) const { return window.findChild<QAction*>(name); }

  // Entries of a menu or tool bar: object names, "-" for a separator, the
  // menu's name for a submenu; widget actions by their widget's name.
  static QStringList Entries(const QList<QAction*>& actions) {
    // A submenu's entry is an action whose menu() is set, so it is listed under the menu's name
    // rather than the action's own. Separators are sorted out first.
    QStringList list;
    for (QAction* a : actions) {
      if (a->isSeparator()) list << "-";
      else if (a->menu()) list << a->menu()->objectName();
      else list << a->objectName();
    }
    return list;
  }

  // The window owns the objects that ui points to. Since ui is declared after it, ui is destroyed
  // first and the window then deletes its children.
  QMainWindow window;
  CMainWindowForm ui;
};

// Copies count C strings into a list; names must hold at least that many entries.
QStringList _List(const char* const* names, size_t count) {
  QStringList list;
  for (size_t i = 0; i < count; ++i) list << names[i];
  return list;
}
// Needs a real array: for a pointer, sizeof would give the pointer's size and the count would be
// wrong. An array of 8 names with 8-byte pointers gives 64 / 8 = 8.
#define LIST(a) _List(a, sizeof a / sizeof a[0])

// The picture behind an action's icon is the resource file the table names.
bool _SamePicture(const QIcon& icon, const QString& file) {
  // A missing resource loads as a null image and returns false, so it can never match an icon that
  // is empty too.
  const QImage expected(":/Resources/Icons/" + file);
  if (expected.isNull()) return false;
  // The icon is asked for the file's own size, so that no scaling changes the pixels. Both sides
  // are converted to one format because QImage treats images of different formats as unequal.
  const QImage got = icon.pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32);
  return got == expected.convertToFormat(QImage::Format_ARGB32);
}

TEST_F(FormTest, ActionsInOrderWithTheirPicturesAndTexts) {
  const QList<QAction*> actions = Actions();
  // Both sizes are asserted before the loop, which uses one index for the window's actions and the
  // table rows.
  ASSERT_EQ(actions.size(), 285);
  ASSERT_EQ(sizeof _formActions / sizeof _formActions[0], 285u);
  int withIcon = 0;
  // Collects distinct file names, as several actions share a picture.
  QSet<QString> files;
  for (int i = 0; i < actions.size(); ++i) {
    // Row and action are paired by position, so an action created out of turn makes the rows after
    // it fail as well.
    const FORM_ACTION& row = _formActions[i];
    QAction* a = actions[i];
    // Adds the row's name to each failure below, since the expectations themselves print just the
    // values.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(a->objectName(), row.name);
    EXPECT_EQ(a->parent(), &window);
    EXPECT_EQ(a->text(), QString::fromUtf8(row.text));
    // An empty icon string stands for no picture, and the action's icon must then be null.
    if (*row.icon) {
      ++withIcon;
      files.insert(row.icon);
      EXPECT_TRUE(_SamePicture(a->icon(), row.icon));
    } else {
      EXPECT_TRUE(a->icon().isNull());
    }
  }
  // With 160 icons drawn from 101 files, 59 actions reuse a picture that another one already
  // shows.
  EXPECT_EQ(withIcon, 160);
  EXPECT_EQ(files.size(), 101);
  // Each pointer of the form is the object of its name.
  EXPECT_EQ(ui.actionFileExit, Action("actionFileExit"));
  EXPECT_EQ(ui.actionDebugStepOver, Action("actionDebugStepOver"));
  // Also pins the end of the creation order: a new action appended to the form has to change this
  // line.
  EXPECT_EQ(ui.actionFileOpenZeltaFolder, actions.last());
}

TEST_F(FormTest, InitialStates) {
  // One row per property: the names that must have it, how many there are, and the test for it on
  // an action.
  struct Case {
    const char* what;
    QStringList names;
    int count;
    bool (*has)(const QAction*);
  };
  // The lambdas capture nothing, which is what lets them convert to the plain function pointer in
  // the row.
  const Case cases[] = {
      {"checkable", LIST(_checkable), 8, [](const QAction* a) { return a->isCheckable(); }},
      {"disabled", LIST(_disabled), 55, [](const QAction* a) { return !a->isEnabled(); }},
      {"hidden", LIST(_hidden), 1, [](const QAction* a) { return !a->isVisible(); }},
      {"no icon in menus", LIST(_noMenuIcon), 44, [](const QAction* a) { return !a->isIconVisibleInMenu(); }},
      {"widget-with-children shortcut", LIST(_scChildren), 10,
       [](const QAction* a) { return a->shortcutContext() == Qt::WidgetWithChildrenShortcut; }},
      {"application shortcut", LIST(_scApp), 14,
       [](const QAction* a) { return a->shortcutContext() == Qt::ApplicationShortcut; }},
      {"no menu role", LIST(_noRole), 2, [](const QAction* a) { return a->menuRole() == QAction::NoRole; }},
  };
  const QList<QAction*> actions = Actions();
  for (const Case& c : cases) {
    // The loop below compares against the table, so a name removed from both table and form would
    // pass there. The fixed count catches that.
    EXPECT_EQ(c.names.size(), c.count) << c.what;
    // Compares in both directions: a listed action without the property fails, and so does an
    // unlisted action that has it.
    for (QAction* a : actions)
      EXPECT_EQ(c.has(a), c.names.contains(a->objectName())) << c.what << ": " << qPrintable(a->objectName());
  }
  for (QAction* a : actions) {
    // Covers the checkable actions too: they start unchecked.
    EXPECT_FALSE(a->isChecked()) << qPrintable(a->objectName());
    // The remaining 285 - 10 - 14 = 261 actions must have Qt's default context.
    if (a->shortcutContext() != Qt::WidgetWithChildrenShortcut && a->shortcutContext() != Qt::ApplicationShortcut) {
      EXPECT_EQ(a->shortcutContext(), Qt::WindowShortcut) << qPrintable(a->objectName());
    }
  }
  // This is the single hidden action counted above, and it is disabled as well.
  EXPECT_FALSE(ui.actionShowSource->isEnabled());
  EXPECT_FALSE(ui.actionShowSource->isVisible());
}

TEST_F(FormTest, IconTextsAndFormShortcuts) {
  // An icon text that was set is returned unchanged, so a doubled ampersand stays doubled here.
  // The hash has no fixed order, which does not matter because each entry is looked up by its key.
  const QHash<QString, QString> iconTexts = {
      {"actionFileNewProject", "Project"},
      {"actionWindowShowInstTrace", "Execution Trace"},
      {"actionWindowShowBreakpoints", "Show Break & Tracepoints Window"},
      {"actionDebugDownload", "Download"},
      {"actionDebugDownloadReset", "Download and Reset Program"},
      {"actionDebugSetNextPC", "Clear"},
      {"actionDebugSetNextStmnt", "Clear"},
      {"actionDebugRunTo", "Clear"},
      {"actionDebugExec", "Clear"},
      {"actionDebugExecAddCommandOnOpen", "Clear"},
      {"actionDebugConnect", "Connect"},
      {"actionDebugDisconnect", "Disconnect"},
      {"actionDebugStop", "Stop Debug Session"},
      {"actionDebugResetHalt", "Reset && Halt"},
      {"actionDebugResetBreakAtSymbol", "Reset && Break At Symbol"},
      {"actionDebugResetRun", "Reset && Run"},
  };
  // The lookup is dereferenced at once, so each key has to be the name of an existing action.
  for (auto it = iconTexts.begin(); it != iconTexts.end(); ++it)
    EXPECT_EQ(Action(qPrintable(it.key()))->iconText(), it.value()) << qPrintable(it.key());
  // Only the beginning of this text is fixed by the test.
  EXPECT_TRUE(ui.actionHelpAbout->iconText().startsWith("About "));
  // Without an icon text of its own Qt derives one from the menu text.
  EXPECT_EQ(ui.actionFileExit->iconText(), "Exit");

  struct Case {
    QAction* action;
    const char* shortcut;
  };
  // An empty string makes an empty key sequence, meaning no shortcut. Two actions share R at this
  // stage; the binding test checks that both lose it once the command table is bound.
  const Case shortcuts[] = {
      {ui.actionEditRefreshRate, "R"}, {ui.actionEditMemZone, "R"}, {ui.actionOSAddContextSwitchSymbol, "F1"},
      {ui.actionFileSelectInExplorer, ""}, {ui.actionTraceSetPoint, ""}, {ui.actionFileExit, ""},
  };
  for (const Case& c : shortcuts)
    EXPECT_EQ(c.action->shortcut(), QKeySequence(c.shortcut)) << qPrintable(c.action->objectName());
  // The tips come from the command table's records alone.
  for (QAction* a : Actions()) EXPECT_TRUE(a->statusTip().isEmpty()) << qPrintable(a->objectName());
}

TEST_F(FormTest, WindowProperties) {
  // The fixture's window had no name before setupUi, so this one comes from the form. The end of
  // the test covers a window that was named beforehand.
  EXPECT_EQ(window.objectName(), "MainWindow");
  EXPECT_EQ(window.windowModality(), Qt::NonModal);
  // The window is not shown in this test, so this is the size the form set, untouched by a window
  // system.
  EXPECT_EQ(window.size(), QSize(1193, 960));
  EXPECT_EQ(window.contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_FALSE(window.windowIcon().isNull());
  // The form's sheet stands on the window's bars, not on the window: the
  // windows below it draw without the style-sheet engine.
  EXPECT_TRUE(window.styleSheet().isEmpty());
  // The sheet is spelled out in full and compared byte for byte, so a change to the constant, even
  // in spacing, has to be repeated here.
  const QByteArray sheet("QStatusBar::item {border: 0px solid black}\n"
                       "QTabBar{qproperty-drawBase:0}\n"
                       "QTabBar::tab:bottom {padding-top:0px; padding-bottom:3px; padding-left:12px; "
                       "padding-right:12px;}\n"
                       "QTabBar::tab:top {padding-top:2px; padding-bottom:3px; padding-left:12px; "
                       "padding-right:12px;}\n"
                       "QToolBar {background-color:palette(window);border-top:1px solid palette(light); "
                       "border-bottom:1px solid palette(dark)}\n"
                       "QTabWidget::tab-bar{left:0px;}");
  // The constant is checked first; the status bar and the tool bars are then held against the same
  // text.
  EXPECT_EQ(QByteArray(MAINWINDOW_FORM_StyleSheet), sheet);
  EXPECT_EQ(ui.statusbar->styleSheet().toUtf8(), sheet);
  const QList<QToolBar*> bars = window.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
  EXPECT_EQ(bars.size(), 5);
  for (QToolBar* bar : bars) EXPECT_EQ(bar->styleSheet().toUtf8(), sheet) << qPrintable(bar->objectName());
  EXPECT_TRUE(window.isAnimated());
  EXPECT_TRUE(window.documentMode());
  EXPECT_EQ(window.tabShape(), QTabWidget::Triangular);
  EXPECT_TRUE(window.isDockNestingEnabled());
  // Compares the complete set of options, so an additional flag such as vertical tabs would fail
  // even though the two single checks above still pass.
  EXPECT_EQ(window.dockOptions(),
            QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
  EXPECT_EQ(window.windowTitle(), "MARVEK Zelta");
  EXPECT_EQ(window.centralWidget(), ui.centralwidget);
  EXPECT_EQ(ui.gridLayout->spacing(), 0);
  EXPECT_EQ(ui.gridLayout->contentsMargins(), QMargins(0, 0, 0, 0));
  EXPECT_EQ(window.menuBar(), ui.menubar);
  // The width equals the window's 1193.
  EXPECT_EQ(ui.menubar->geometry(), QRect(0, 0, 1193, 22));
  EXPECT_EQ(window.statusBar(), ui.statusbar);

  // A window that already has a name keeps it.
  QMainWindow named;
  named.setObjectName("Named");
  CMainWindowForm other;
  other.setupUi(&named);
  EXPECT_EQ(named.objectName(), "Named");
}

TEST_F(FormTest, MenusInOrder) {
  // The parent is a plain QObject because a top menu belongs to the menu bar and a submenu to the
  // menu that holds it.
  struct Case {
    QMenu* menu;
    QObject* parent;
    const char* title;
    QStringList entries;
  };
  // Submenus appear in the entries under their menu's name. The two recent lists and the Window
  // menu start empty, and the View menu begins with a separator.
  const Case cases[] = {
      {ui.menuFile, ui.menubar, "&File",
       {"menuFileNew", "actionFileOpen", "menuOpenFolder", "actionFileOpenProjectInEditor", "-",
        "actionFileSaveProjAs", "actionFileSave", "actionFileSaveAs", "actionFileSaveCopyAs", "actionFileSaveAll", "-",
        "menuFileRecentProjects", "menuFileRecentPrograms", "-", "menuExport", "-", "actionFileExit"}},
      {ui.menuFileNew, ui.menuFile, "&New", {"actionFileNewProject", "-", "actionFileNewProjectWizard"}},
      {ui.menuFileRecentProjects, ui.menuFile, "&Recent Projects", {}},
      {ui.menuFileRecentPrograms, ui.menuFile, "Re&cent Programs", {}},
      {ui.menuExport, ui.menuFile, "&Export",
       {"actionExportCodeProfileDlg", "actionExportDasmDlg", "actionExportTraceDlg", "actionExportPowerGraphsDlg",
        "actionExportDataGraphsDlg"}},
      {ui.menuOpenFolder, ui.menuFile, "Open Folder...",
       {"actionFileOpenProjectFolder", "actionFileOpenProgramFolder", "actionFileOpenSrcFolder",
        "actionFileOpenZeltaFolder"}},
      {ui.menuView, ui.menubar, "&View",
       {"-", "actionWindowShowBreakpoints", "actionWindowShowCallStack", "actionWindowShowDisassembly",
        "actionWindowShowGlobalData", "actionWindowShowLocalData", "actionWindowShowMemory",
        "actionWindowShowRegisters", "actionWindowShowTerminal", "actionWindowShowWatchedData", "-",
        "actionWindowShowCodeProfile", "actionWindowShowDataGraph", "actionWindowShowInstTrace",
        "actionWindowShowPowerGraph", "actionWindowShowSmartView", "actionWindowShowTimeline",
        "actionWindowShowOS", "-", "actionWindowShowCallGraph", "actionWindowShowFindResults",
        "actionWindowShowFunctions", "actionWindowShowMemoryUsage", "actionWindowShowSrcFiles", "-",
        "actionWindowShowConsole", "actionWindowShowVexoCtrlPanel", "-", "menuViewToolbars",
        "actionWindowShowFullScreen"}},
      {ui.menuViewToolbars, ui.menuView, "Toolbars",
       {"actionToolbarShowBreakpoints", "actionToolbarShowDebug", "actionToolbarShowFile", "actionToolbarShowViews",
        "actionToolbarShowCustom"}},
      {ui.menu_Help, ui.menubar, "&Help",
       {"actionHelpManual", "actionHelpCommands", "actionHelpReleaseNotes", "-", "actionHelpAbout"}},
      {ui.menu_Debug, ui.menubar, "&Debug",
       {"menuConnect", "actionDebugStop", "actionDebugContinue", "actionDebugHalt", "menuReset", "-",
        "actionDebugStepOver", "actionDebugStepInto", "actionDebugStepOut", "-", "actionDebugLoadSnapshot",
        "actionDebugSaveSnapshot"}},
      {ui.menuReset, ui.menu_Debug, "&Reset",
       {"actionDebugResetBreakAtSymbol", "actionDebugResetHalt", "actionDebugResetRun"}},
      {ui.menuConnect, ui.menu_Debug, "&Start Debug Session",
       {"actionDebugDownloadReset", "actionDebugAttach", "actionDebugAttachHalt"}},
      {ui.menuTools, ui.menubar, "&Tools",
       {"actionToolsDebugSettings", "actionToolsTraceSettings", "actionToolsSemihostSettings",
        "actionToolsPreferences", "actionToolsSysVars"}},
      {ui.menuWindow, ui.menubar, "&Window", {}},
      {ui.menuFind, ui.menubar, "Fi&nd",
       {"actionFindText", "actionFindTextInFiles", "actionFindTextInTrace", "-", "actionFindFunc",
        "actionFindGlobalData", "actionFindSrcFile"}},
  };
  // This search goes through all levels, so nested menus count. The 15 found equal the 15 rows
  // above, which means that no menu goes unchecked.
  EXPECT_EQ(window.findChildren<QMenu*>().size(), 15);
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.menu->objectName()));
    EXPECT_EQ(c.menu->parent(), c.parent);
    EXPECT_EQ(c.menu->title(), c.title);
    // The menu's own action is what the menu bar or parent menu displays, so its text has to agree
    // with the title.
    EXPECT_EQ(c.menu->menuAction()->text(), c.title);
    EXPECT_EQ(Entries(c.menu->actions()), c.entries);
  }
  // A menu's parent says who owns it, not where it is shown, so the places on the bar need a check
  // of their own. The order here also differs from that of the rows above.
  EXPECT_EQ(Entries(ui.menubar->actions()),
            QStringList({"menuFile", "menuView", "menuFind", "menu_Debug", "menuTools", "menuWindow", "menu_Help"}));
  // The Reset submenu starts disabled, its entries enabled; Connect enabled.
  EXPECT_FALSE(ui.menuReset->isEnabled());
  // Disabling a submenu does not change its entries, so enabling the submenu alone is enough to
  // make them usable.
  for (QAction* a : ui.menuReset->actions()) EXPECT_TRUE(a->isEnabled());
  EXPECT_TRUE(ui.menuConnect->isEnabled());
  for (QAction* a : ui.menuConnect->actions()) EXPECT_TRUE(a->isEnabled());
  EXPECT_TRUE(_SamePicture(ui.menuReset->icon(), "arrow-stop-180.png"));
  EXPECT_TRUE(_SamePicture(ui.menuConnect->icon(), "control-power-green.png"));
}

TEST_F(FormTest, ToolBarsInOrder) {
  struct Case {
    CToolBar* bar;
    const char* title;
    const char* toolTip;
    QStringList entries;
  };
  // The rows stand in the order in which the bars lie on the screen, which the loop relies on when
  // it compares positions.
  const Case cases[] = {
      {ui.toolBarFile, "File", "", {"actionFileNewProject", "actionFileOpen", "actionFileSaveAll"}},
      {ui.toolBarView, "View", "",
       {"actionWindowShowBreakpoints", "actionWindowShowCallStack", "actionWindowShowDisassembly",
        "actionWindowShowGlobalData", "actionWindowShowLocalData", "actionWindowShowMemory",
        "actionWindowShowRegisters", "actionWindowShowTerminal", "actionWindowShowWatchedData", "-",
        "actionWindowShowCodeProfile", "actionWindowShowDataGraph", "actionWindowShowInstTrace",
        "actionWindowShowPowerGraph", "actionWindowShowTimeline", "actionWindowShowOS",
        "actionWindowShowSmartView", "-", "actionWindowShowCallGraph", "actionWindowShowFindResults",
        "actionWindowShowFunctions", "actionWindowShowMemoryUsage", "actionWindowShowSrcFiles", "-",
        "actionWindowShowConsole", "actionWindowShowVexoCtrlPanel"}},
      {ui.toolBarDebug, "Debug", "",
       {"actionDebugStop", "actionDebugContinue", "actionDebugHalt", "actionDebugStepOver", "actionDebugStepInto",
        "actionDebugStepOut"}},
      {ui.toolBarBreakpoints, "Breakpoints", "Clears All Breakpoints",
       {"actionBreakSetOnSrc", "actionBreakClearAll", "actionBreakSetOnData", "actionBreakClearAllOnData",
        "actionTraceSetPoint", "actionTraceClearAllPoints", "actionTraceReset"}},
      {ui.toolBarCustom, "Custom", "Custom Actions", {}},
  };
  // Positions are settled by the layout when the window is shown; before that the x values below
  // would mean nothing.
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Starts below zero so that a first bar at x = 0 passes. Each later bar must lie further right
  // than the one before it.
  int lastX = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.bar->objectName()));
    EXPECT_EQ(c.bar->parent(), &window);
    EXPECT_EQ(c.bar->windowTitle(), c.title);
    EXPECT_EQ(c.bar->toolTip(), c.toolTip);
    EXPECT_EQ(c.bar->allowedAreas(), Qt::TopToolBarArea);
    EXPECT_EQ(c.bar->iconSize(), QSize(16, 16));
    EXPECT_EQ(window.toolBarArea(c.bar), Qt::TopToolBarArea);
    // No bar starts a new row; a break would send it back to the left edge.
    EXPECT_FALSE(window.toolBarBreak(c.bar));
    EXPECT_EQ(Entries(c.bar->actions()), c.entries);
    // Added left to right on one row.
    EXPECT_GT(c.bar->x(), lastX);
    lastX = c.bar->x();
  }
  // Counts at all levels, so a tool bar inside a dock would be noticed too.
  EXPECT_EQ(window.findChildren<QToolBar*>().size(), 5);
  // One action object stands in the menu and on the tool bar.
  ui.actionDebugStop->setEnabled(true);
  // The button that the tool bar made for the action follows its state. Switching on and then off
  // shows this in both directions, whatever the starting state was.
  EXPECT_TRUE(ui.toolBarDebug->widgetForAction(ui.actionDebugStop)->isEnabled());
  ui.actionDebugStop->setEnabled(false);
  EXPECT_FALSE(ui.toolBarDebug->widgetForAction(ui.actionDebugStop)->isEnabled());
  EXPECT_TRUE(ui.menu_Debug->actions().contains(ui.actionDebugStop));
}

TEST_F(FormTest, DocksWithAreasAndStyle) {
  struct Case {
    CDockWindow* dock;
    QWidget* contents;
    const char* contentsName;
    Qt::DockWidgetArea area;
    const char* title;
  };
  // Rows follow the creation order of the docks. The contents are not numbered in that order, the
  // first being dockWidgetContents5, so pointer and name are both given in each row.
  const Case cases[] = {
      {ui.dockWidgetDisassembly, ui.dockWidgetContents5, "dockWidgetContents5", Qt::RightDockWidgetArea,
       "Disassembly"},
      {ui.dockWidgetConsole, ui.dockWidgetContents7, "dockWidgetContents7", Qt::BottomDockWidgetArea, "Console"},
      {ui.dockWidgetGlobals, ui.dockWidgetContents6_2, "dockWidgetContents6_2", Qt::RightDockWidgetArea,
       "Global Data"},
      {ui.dockWidgetWatches, ui.dockWidgetContents, "dockWidgetContents", Qt::RightDockWidgetArea, "Watches"},
      {ui.dockWidgetInstrTrace, ui.dockWidgetContents_2, "dockWidgetContents_2", Qt::LeftDockWidgetArea,
       "Execution Trace"},
      {ui.dockWidgetBreakpoints, ui.dockWidgetContents_3, "dockWidgetContents_3", Qt::LeftDockWidgetArea,
       "Breakpoints"},
      {ui.dockWidgetLocals, ui.dockWidgetContents_4, "dockWidgetContents_4", Qt::RightDockWidgetArea, "Local Data"},
      {ui.dockWidgetFunctions, ui.dockWidgetContents_5, "dockWidgetContents_5", Qt::LeftDockWidgetArea,
       "Functions"},
      {ui.dockWidgetCallStack, ui.dockWidgetContents_6, "dockWidgetContents_6", Qt::RightDockWidgetArea,
       "Call Stack"},
      {ui.dockWidgetFindResults, ui.dockWidgetContents_7, "dockWidgetContents_7", Qt::RightDockWidgetArea,
       "Find Results"},
      {ui.dockWidgetSrcFiles, ui.dockWidgetContents_8, "dockWidgetContents_8", Qt::LeftDockWidgetArea,
       "Source Files"},
      {ui.dockWidgetTerminal, ui.dockWidgetContents_9, "dockWidgetContents_9", Qt::BottomDockWidgetArea,
       "Terminal"},
      {ui.dockWidgetCallGraph, ui.dockWidgetContents_10, "dockWidgetContents_10", Qt::LeftDockWidgetArea,
       "Call Graph"},
      {ui.dockWidgetCodeProfile, ui.dockWidgetContents_11, "dockWidgetContents_11", Qt::LeftDockWidgetArea,
       "Code Profile"},
      {ui.dockWidgetDataGraph, ui.dockWidgetContents_12, "dockWidgetContents_12", Qt::BottomDockWidgetArea,
       "Data Sampling"},
      {ui.dockWidgetTimeline, ui.dockWidgetContents_13, "dockWidgetContents_13", Qt::BottomDockWidgetArea,
       "Timeline"},
      {ui.dockWidgetPowerGraph, ui.dockWidgetContents_14, "dockWidgetContents_14", Qt::BottomDockWidgetArea,
       "Power Graph"},
      {ui.dockWidgetMemoryUsage, ui.dockWidgetContents_15, "dockWidgetContents_15", Qt::LeftDockWidgetArea,
       "Memory Usage"},
      {ui.dockWidgetOS, ui.dockWidgetContents_16, "dockWidgetContents_16", Qt::RightDockWidgetArea, "OS"},
  };
  const QList<CDockWindow*> docks = window.findChildren<CDockWindow*>(QString(), Qt::FindDirectChildrenOnly);
  // Has to hold before the loop, which indexes this list with the row number; there are 19 rows as
  // well.
  ASSERT_EQ(docks.size(), 19);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(qPrintable(c.dock->objectName()));
    EXPECT_EQ(docks[int(i)], c.dock);  // creation order
    // The contents must be installed in the dock, not merely be created with the right name.
    EXPECT_EQ(c.dock->widget(), c.contents);
    EXPECT_EQ(c.contents->objectName(), c.contentsName);
    // The area where the dock is placed at the start, as opposed to the areas it may be moved to,
    // which are checked next.
    EXPECT_EQ(window.dockWidgetArea(c.dock), c.area);
    EXPECT_EQ(c.dock->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    EXPECT_FALSE(c.dock->isAreaAllowed(Qt::TopDockWidgetArea));
    EXPECT_TRUE(c.dock->styleSheet().isEmpty());  // the window's sheet styles its title bar
    EXPECT_EQ(c.dock->windowTitle(), c.title);
  }
}

// The tab bars the window makes for tabbed docks carry the form's sheet
// from their first show; the held windows carry none.
TEST_F(FormTest, TabbedDocksTabBarsCarryTheSheet) {
  // Moves the second dock onto the first: the Functions dock leaves the left area and becomes a
  // tab beside the Console at the bottom.
  window.tabifyDockWidget(ui.dockWidgetConsole, ui.dockWidgetFunctions);
  // Both docks must be showing, as a group with a single visible dock needs no tab bar.
  ui.dockWidgetConsole->show();
  ui.dockWidgetFunctions->show();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The main window keeps the tab bars of its dock groups as direct children. Tab bars inside the
  // held windows lie deeper and are not found.
  const QList<QTabBar*> bars = window.findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_FALSE(bars.isEmpty());
  int shown = 0;
  for (QTabBar* bar : bars) {
    // The main window can hold on to tab bars that are not in use, so hidden ones are passed over.
    if (!bar->isVisible()) continue;
    shown++;
    EXPECT_EQ(bar->styleSheet(), QString::fromLatin1(MAINWINDOW_FORM_StyleSheet));
    // The sheet's qproperty-drawBase:0 takes effect when the bar is styled, so this checks that
    // the sheet is applied and not just stored.
    EXPECT_FALSE(bar->drawBase());
  }
  // One group of tabbed docks gives exactly one visible bar.
  EXPECT_EQ(shown, 1);
  // This is the content widget of the Console, one of the two tabbed docks.
  EXPECT_TRUE(ui.dockWidgetContents7->styleSheet().isEmpty());
  window.hide();
}

TEST_F(FormTest, BindingLeavesNineActionsUnboundAndTakesTheRecordsTexts) {
  // Clears what an earlier test may have bound, so that the counts below come from this window
  // alone.
  CMD_ResetBindings();
  CMD_BindActions(&window);
  // A negative id means the action has no command. 285 actions less the 9 listed below leave 276.
  int bound = 0;
  for (QAction* a : Actions())
    if (CMD_GetActionId(a) >= 0) ++bound;
  EXPECT_EQ(bound, 276);
  QStringList unbound = CMD_UnboundActionNames();
  const QStringList expected = {"actionExportCodeProfileDlg", "actionExportDasmDlg",
                                "actionExportDataGraphsDlg",  "actionExportPowerGraphsDlg",
                                "actionExportTraceDlg",       "actionFileOpenProgramFolder",
                                "actionFileOpenProjectFolder", "actionFileOpenSrcFolder",
                                "actionFileOpenZeltaFolder"};
  // Sorted before the comparison, so the order in which the names are delivered does not matter.
  unbound.sort();
  EXPECT_EQ(unbound, expected);

  // The report lists them sorted, each once.
  static QStringList warnings;
  // The list is static because the message handler must be a plain function and so cannot capture
  // a local. A static keeps its contents between runs of the test, hence the clearing.
  warnings.clear();
  // While this handler is installed, warnings are collected instead of printed and messages of
  // other types are dropped.
  const QtMessageHandler old = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
    if (type == QtWarningMsg) warnings << m;
  });
  CMD_ReportUnboundActions();
  // The previous handler returns before the expectations run, so the handler that fills the list
  // is active for the report alone.
  qInstallMessageHandler(old);
  QStringList reported;
  // The expected names are already in sorted order, so comparing whole lists also checks the order
  // and the absence of repeats.
  for (const QString& name : expected) reported << "Unknown GUI action could not be linked: " + name;
  EXPECT_EQ(warnings, reported);

  // The form's shortcuts give way to the records'.
  EXPECT_TRUE(ui.actionEditRefreshRate->shortcut().isEmpty());
  EXPECT_TRUE(ui.actionEditMemZone->shortcut().isEmpty());
  EXPECT_TRUE(ui.actionOSAddContextSwitchSymbol->shortcut().isEmpty());
  // F1 changes hands: the form gave it to actionOSAddContextSwitchSymbol, and after the binding it
  // belongs to the manual.
  EXPECT_EQ(ui.actionHelpManual->shortcut(), QKeySequence("F1"));
  // The form gives this action no shortcut, so the key can only have come from the binding.
  EXPECT_EQ(ui.actionFileSelectInExplorer->shortcut(), QKeySequence("Ctrl+F2"));
  // The binding keeps the form's enabled state.
  EXPECT_FALSE(ui.actionDebugHalt->isEnabled());
  EXPECT_TRUE(ui.actionFileOpen->isEnabled());
  // Releases the bindings while the window's actions still exist; the fixture destroys them after
  // the test.
  CMD_ResetBindings();
}

}  // namespace
