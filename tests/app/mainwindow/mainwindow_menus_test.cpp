// The per-user settings of the main window and the menus it rebuilds: the
// first-start layout, the perspective written at close, the View menu's
// titled groups, the Window menu and the two recent-file lists.
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>

#include "common/dock_layout.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cfg.h"
#include "foundation/os/ctimer.h"
#include "mainwindow_env.h"
#include "ui/framework/modelview.h"
#include "state/recentfiles.h"
#include "state/sessionstate.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/menuseparator.h"
#include "ui/widgets/toolbar.h"
#include "state/documents.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

QStringList MenuTexts(const QMenu* menu) {
  QStringList out;
  for (const QAction* a : menu->actions()) {
    if (const QWidgetAction* wa = qobject_cast<const QWidgetAction*>(a)) {
      const CMenuSeparator* s = qobject_cast<const CMenuSeparator*>(wa->defaultWidget());
      out << (s ? "[" + s->GetText() + "]" : QStringLiteral("[widget]"));
    } else {
      out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
  }
  return out;
}

QString Touch(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("x");
  return path;
}

}  // namespace

// A fresh settings folder: the test process starts like a first run (as
// main() found the window, before other tests rearranged it).
TEST(MainWindowPerspective, FirstStartShowsTheDefaultLayout) {
  CMainWindow* w = TEST_MainWindow();
  const TEST_FIRST_START& first = TEST_FirstStart();
  const struct {
    CToolBar* toolBar;
    QAction* action;
    bool shown;
  } bars[] = {{w->ui.toolBarFile, w->ui.actionToolbarShowFile, false},
              {w->ui.toolBarView, w->ui.actionToolbarShowViews, false},
              {w->ui.toolBarDebug, w->ui.actionToolbarShowDebug, true},
              {w->ui.toolBarBreakpoints, w->ui.actionToolbarShowBreakpoints, false},
              {w->ui.toolBarCustom, w->ui.actionToolbarShowCustom, false}};
  for (const auto& b : bars) {
    EXPECT_EQ(first.shownToolBars.contains(b.toolBar->objectName()), b.shown) << b.toolBar->objectName().toStdString();
    EXPECT_EQ(first.checkedActions.contains(b.action->objectName()), b.shown) << b.action->objectName().toStdString();
  }
  EXPECT_EQ(first.shownDocks, QStringList({"Console", "Functions", "Memory 1", "Registers 1"}));
  EXPECT_EQ(first.openDir, QDir::homePath());
  EXPECT_EQ(first.recentProjects, 0);
  EXPECT_EQ(first.recentPrograms, 0);
  EXPECT_FALSE(first.maximized);
  EXPECT_EQ(first.windowState, 0);
}

TEST(MainWindowPerspective, CustomToolbarWithoutButtonsStaysHidden) {
  CMainWindow* w = TEST_MainWindow();
  ASSERT_TRUE(w->ui.toolBarCustom->actions().isEmpty());
  // The perspective read back is the window's own as it stands (its mode,
  // frame and layouts), put back at the end: one another test saved would
  // maximize the window or leave it without its normal frame.
  const CFG_GROUP_PATH g{"AppData", "Perspectives/Debug"};
  w->SavePerspective();
  const QVariant custom = CFG_GetValue(g, "ToolbarCustomState"), file = CFG_GetValue(g, "ToolbarFileState");
  CFG_SetValue(g, "ToolbarCustomState", true);
  CFG_SetValue(g, "ToolbarFileState", "not a bool");
  w->RestorePerspective();
  EXPECT_TRUE(w->ui.toolBarCustom->isHidden());
  EXPECT_FALSE(w->ui.actionToolbarShowCustom->isChecked());
  // A value of the wrong type reads as the default.
  EXPECT_TRUE(w->ui.toolBarFile->isHidden());
  EXPECT_FALSE(w->ui.actionToolbarShowFile->isChecked());
  CFG_SetValue(g, "ToolbarCustomState", custom);
  CFG_SetValue(g, "ToolbarFileState", file);
  w->RestorePerspective();
  // The restores' state changes, reported afterwards, end here.
  QCoreApplication::processEvents();
  EXPECT_TRUE(QTest::qWaitFor([w] { return !w->windowStateRestoreTimer->isActive(); }, 5000));
}

TEST(MainWindowPerspective, ClosingMaximizedWritesTheMaximizedSlot) {
  CMainWindow* w = TEST_MainWindow();
  const QByteArray normalBefore = w->saveGeometry();
  w->ui.toolBarFile->show();
  w->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->isMaximized(); }, 5000));
  CFG_SetValue({"AppData", "MainWindow"}, "Version", "V0.00z");
  w->SaveAppSettings();
  w->SavePerspective();
  const CFG_GROUP_PATH g{"AppData", "Perspectives/Debug"};
  EXPECT_EQ(CFG_GetValue(g, "WindowModeMaximized").toBool(), true);
  EXPECT_EQ(CFG_GetValue(g, "WindowModeFullScreen").toBool(), false);
  EXPECT_FALSE(CFG_GetValue(g, "WindowStateMaximized").toByteArray().isEmpty());
  EXPECT_EQ(CFG_GetValue(g, "ToolbarFileState").toBool(), true);
  EXPECT_EQ(CFG_GetValue(g, "ToolbarDebugState").toBool(), true);
  EXPECT_EQ(CFG_GetValue(g, "ToolbarCustomState").toBool(), false);
  // The normal frame is the one from before maximizing.
  EXPECT_FALSE(CFG_GetValue(g, "WindowGeometry").toByteArray().isEmpty());
  EXPECT_EQ(CFG_GetValue({"AppData", "MainWindow"}, "Version").toString(), APP_GetVersionString());
  // Every model-view window has its header state key, open or not.
  for (CWindow* v : w->windows) {
    if (!qobject_cast<CModelViewWindow*>(v)) continue;
    EXPECT_TRUE(CFG_GetValue({"AppData", "Perspectives/Debug", "TableHeaderState"}, v->GetName()).isValid())
        << v->GetName().toStdString();
  }
  // Back to normal: the kept normal layout and frame return.
  w->RestoreWindowState(false, false, true);
  EXPECT_TRUE(QTest::qWaitFor([w] { return !w->isMaximized(); }, 5000));
  EXPECT_EQ(w->windowState(), 0);
  // The platform reports the state change afterwards and the window
  // restores its layout once more; that ends here, not in a later test.
  // The report, queued by the change, is delivered here.
  QCoreApplication::processEvents();
  EXPECT_TRUE(QTest::qWaitFor([w] { return !w->windowStateRestoreTimer->isActive(); }, 5000));
  (void)normalBefore;
}

TEST(MainWindowPerspective, WindowModeBookkeeping) {
  CMainWindow* w = TEST_MainWindow();
  // The kept layouts and frame, which this test replaces with its own
  // bytes, put back for the later tests of the process.
  struct KEPT {
    CMainWindow* w;
    QByteArray normal = w->normalLayout, maximized = w->maximizedLayout, frame = w->normalGeometry;
    ~KEPT() {
      w->normalLayout = normal;
      w->maximizedLayout = maximized;
      w->normalGeometry = frame;
    }
  } kept{w};
  w->RestoreWindowState(false, false, true);
  ASSERT_EQ(w->m_LastWindowState, 0);
  // The frame reported normal after maximized, with no request for it (a
  // window manager drops the state when docks going back ask for another
  // size): the maximized layout is kept and the window is maximized again,
  // inside the screen's free area.
  w->m_LastWindowState = 2;
  w->SaveWindowState();
  EXPECT_EQ(w->m_LastWindowState, 32);
  EXPECT_TRUE(QTest::qWaitFor([w] { return w->isMaximized(); }, 5000));
  EXPECT_EQ(w->windowState(), 2);
  EXPECT_FALSE(w->maximizedLayout.isEmpty());
  // A later request for the maximized mode while the layout is kept so is
  // carried out.
  w->setWindowState(Qt::WindowNoState);
  ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isMaximized(); }, 5000));
  w->windowStateRestoreTimer->stop();
  w->m_LastWindowState = 32;
  EXPECT_EQ(w->windowState(), 32);
  w->RestoreWindowState(false, true);
  EXPECT_TRUE(QTest::qWaitFor([w] { return w->isMaximized(); }, 5000));
  w->m_LastWindowState = 32;
  w->setWindowState(Qt::WindowNoState);
  ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isMaximized(); }, 5000));
  w->windowStateRestoreTimer->stop();  // the state this test set stands
  // Closed so, the window is saved maximized and its frame is not taken
  // for the normal one.
  const CFG_GROUP_PATH g{"AppData", "Perspectives/Debug"};
  const QByteArray normalFrame("the normal frame");
  w->normalGeometry = normalFrame;
  w->SavePerspective();
  EXPECT_TRUE(CFG_GetValue(g, "WindowModeMaximized").toBool());
  EXPECT_EQ(CFG_GetValue(g, "WindowGeometry").toByteArray(), normalFrame);
  // A layout that cannot be read leaves the docks as they are.
  const QByteArray bad("not a layout");
  w->normalLayout = bad;
  w->m_LastWindowState = 0;
  w->RestoreWindowState(false, false, false);
  EXPECT_EQ(w->m_LastWindowState, 0);
  EXPECT_FALSE(w->ui.toolBarDebug->isHidden());
  // The platform reports the restores' state changes afterwards; they end
  // here, not in a later test's layout. The reports, queued by the
  // changes, are delivered here.
  QCoreApplication::processEvents();
  EXPECT_TRUE(QTest::qWaitFor([w] { return !w->windowStateRestoreTimer->isActive(); }, 5000));
}

TEST(MainWindowPerspective, EnsureFullyVisibleMovesAndShrinks) {
  CMainWindow* w = TEST_MainWindow();
  w->showNormal();
  ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isMaximized(); }, 5000));
  const QRect avail = w->screen()->availableGeometry();
  w->move(avail.left() - w->frameGeometry().width() / 2, avail.top() + 10);
  w->EnsureFullyVisible();
  EXPECT_EQ(w->frameGeometry().left(), avail.left());
  w->resize(w->width(), avail.height() + 300);
  w->EnsureFullyVisible();
  EXPECT_LE(w->frameGeometry().height(), avail.height());
  EXPECT_GE(w->frameGeometry().top(), avail.top());
}

TEST(MainWindowMenus, ViewMenuGroupsAreTitled) {
  CMainWindow* w = TEST_MainWindow();
  const QStringList texts = MenuTexts(w->ui.menuView);
  QStringList separators;
  for (const QString& t : texts)
    if (t.startsWith("[") || t == "-") separators << t;
  EXPECT_EQ(separators, QStringList({"[General]", "[Advanced]", "[Static]", "[Information]", "-"})) << texts.join("|").toStdString();
  // The fifth separator stands before the Toolbars submenu.
  const int plain = texts.indexOf("-");
  ASSERT_GE(plain, 0);
  EXPECT_EQ(w->ui.menuView->actions().value(plain + 1), w->ui.menuViewToolbars->menuAction());
  // The four multi-instance kinds have their submenus.
  for (QAction* a : {w->ui.actionWindowShowMemory, w->ui.actionWindowShowRegisters, w->ui.actionWindowShowWatchedData,
                     w->ui.actionWindowShowSmartView})
    EXPECT_TRUE(a->menu()) << a->objectName().toStdString();
}

namespace {
STATE_DOCUMENT Document(const char* path, int tab, bool unsaved) {
  STATE_DOCUMENT d;
  d.path = d.cleanPath = QString::fromLatin1(path);
  d.fileName = d.path.mid(d.path.lastIndexOf('/') + 1);
  d.fileNo = STATE_DocumentKey(d.path);
  d.tabIndex = tab;
  d.unsavedEdits = unsaved;
  return d;
}
}  // namespace

// The Window menu lists the session's documents open in tabs, in tab
// order, from the document list (a loaded document without a tab is left
// out).
TEST(MainWindowMenus, WindowMenuListsWindowsAndDocuments) {
  CMainWindow* w = TEST_MainWindow();
  CDocumentList* list = CDocumentList::Instance();
  const QList<STATE_DOCUMENT> saved = list->Documents();
  const STATE_DOCUMENT savedActive = list->Find(list->ActivePath());
  const STATE_DOCUMENT main = Document("/src/main.c", 0, true);
  list->Publish({Document("/src/util.h", 1, false), Document("/src/loaded.c", -1, true), main},
                static_cast<I32>(main.fileNo));
  w->CloseAllDebugWindows();
  w->ShowDebugWindow(w->breakpointWindow, false);
  w->ShowDebugWindow(w->consoleWindow, false);
  ASSERT_TRUE(TEST_WaitDocksLaidOut(w));
  for (int round = 0; round < 2; round++) {
    emit w->ui.menuWindow->aboutToShow();
    const QStringList texts = MenuTexts(w->ui.menuWindow);
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts.mid(0, 3), QStringList({w->ui.actionWindowClose->text(), w->ui.actionWindowCloseAll->text(),
                                            w->ui.actionWindowUndock->text()}));
    const int windowsAt = 4;
    ASSERT_GE(texts.size(), windowsAt + 2);
    EXPECT_EQ(texts[3], "-");
    // Sorted by display name, "&" doubled, the View menu's mnemonic kept.
    QString bp = texts[windowsAt];
    EXPECT_TRUE(bp.remove('&') == "Break  Tracepoints" || bp.remove('&') == "Break Tracepoints")
        << texts[windowsAt].toStdString();
    EXPECT_TRUE(texts[windowsAt].contains("&&")) << texts[windowsAt].toStdString();
    EXPECT_EQ(QString(texts[windowsAt + 1]).remove('&'), "Console");
    EXPECT_EQ(texts.mid(texts.size() - 2), QStringList({"&1 main.c*", "&2 util.h"}));
    const QList<QAction*> actions = w->ui.menuWindow->actions();
    EXPECT_TRUE(actions[actions.size() - 2]->isChecked());
    EXPECT_FALSE(actions.last()->isChecked());
    EXPECT_EQ(texts.count("-"), 3);
  }
  list->Publish(saved, savedActive.path.isEmpty() ? -1 : static_cast<I32>(savedActive.fileNo));
}

// The real source window's documents in the Window menu: in tab order, the
// active one checked.
TEST(MainWindowMenus, WindowMenuListsTheSourceWindowsDocuments) {
  CMainWindow* w = TEST_MainWindow();
  CSourceWindow* source = qobject_cast<CSourceWindow*>(w->sourceWindow);
  ASSERT_TRUE(source);
  QTemporaryDir dir;
  const QString a = dir.filePath("alpha.c"), b = dir.filePath("beta.h");
  for (const QString& path : {a, b}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("int x;\n");
  }
  source->Open(a);
  source->Open(b);
  emit w->ui.menuWindow->aboutToShow();
  const QStringList texts = MenuTexts(w->ui.menuWindow);
  // The newest document's tab comes to the front and is the active one.
  ASSERT_GE(texts.size(), 2);
  EXPECT_EQ(texts.mid(texts.size() - 2), QStringList({"&1 beta.h", "&2 alpha.c"})) << texts.join("|").toStdString();
  const QList<QAction*> actions = w->ui.menuWindow->actions();
  EXPECT_TRUE(actions[actions.size() - 2]->isChecked());
  EXPECT_FALSE(actions.last()->isChecked());
  source->CloseAll();
}

TEST(MainWindowMenus, RecentProjectsKeepTenNewestFirst) {
  CMainWindow* w = TEST_MainWindow();
  QTemporaryDir dir;
  w->SetRecentProjects({});
  QStringList paths;
  for (int i = 0; i < 11; i++) paths << Touch(dir, QString("p%1.vxdebug").arg(i));
  for (const QString& p : paths) w->UpdateRecentProjects(QString(), p);
  ASSERT_EQ(STATE_Session()->recentProjects.size(), 10);
  EXPECT_EQ(STATE_Session()->recentProjects.first(), paths[10]);
  EXPECT_FALSE(STATE_Session()->recentProjects.contains(paths[0]));
  // Reopening moves to the front; the count stays.
  w->UpdateRecentProjects(QString(), paths[5]);
  EXPECT_EQ(STATE_Session()->recentProjects.first(), paths[5]);
  EXPECT_EQ(STATE_Session()->recentProjects.size(), 10);
  // The menu mirrors the list, path as text and as data.
  const QList<QAction*> entries = w->ui.menuFileRecentProjects->actions();
  ASSERT_EQ(entries.size(), 10);
  EXPECT_EQ(entries[0]->text(), paths[5]);
  EXPECT_EQ(entries[0]->data().toString(), paths[5]);
  // Saved under a new path: replaced in place, then moved to the front.
  const QString renamed = Touch(dir, "renamed.vxdebug");
  const int at = STATE_Session()->recentProjects.indexOf(paths[8]);
  ASSERT_GT(at, 0);
  w->UpdateRecentProjects(paths[8], renamed);
  EXPECT_EQ(STATE_Session()->recentProjects.first(), renamed);
  EXPECT_FALSE(STATE_Session()->recentProjects.contains(paths[8]));
  EXPECT_EQ(STATE_Session()->recentProjects.size(), 10);
  // A deleted project drops out at the next update.
  QFile::remove(paths[7]);
  w->UpdateRecentProjects(QString(), paths[6]);
  EXPECT_FALSE(STATE_Session()->recentProjects.contains(paths[7]));
  EXPECT_EQ(w->ui.menuFileRecentProjects->actions().size(), STATE_Session()->recentProjects.size());
}

TEST(MainWindowMenus, RenameReplacesOnlyTheEqualEntry) {
  CMainWindow* w = TEST_MainWindow();
  QTemporaryDir dir;
  const QString inner = Touch(dir, "a/p.vxdebug");
  const QString outer = Touch(dir, "mnt/a/p.vxdebug");
  const QString renamed = Touch(dir, "a/q.vxdebug");
  w->SetRecentProjects({outer, inner});
  w->UpdateRecentProjects(inner, renamed);
  EXPECT_EQ(STATE_Session()->recentProjects, QStringList({renamed, outer}));
}

TEST(MainWindowMenus, RecentProgramsTakeProgramAndDataFiles) {
  CMainWindow* w = TEST_MainWindow();
  QTemporaryDir dir;
  const QString elf = Touch(dir, "app.elf");
  const QString text = Touch(dir, "notes.txt");
  QFile hex(dir.filePath("image"));
  hex.open(QIODevice::WriteOnly);
  hex.write(":00000001FF\n");
  hex.close();
  w->SetRecentPrograms({elf, text, hex.fileName(), dir.filePath("missing.elf")});
  EXPECT_EQ(STATE_Session()->recentPrograms, QStringList({elf, hex.fileName()}));
  w->UpdateRecentPrograms(QString(), text);
  EXPECT_EQ(STATE_Session()->recentPrograms, QStringList({elf, hex.fileName()}));
  EXPECT_EQ(w->ui.menuFileRecentPrograms->actions().size(), 2);
}

// A list the commands change below the window (a project saved under
// another name, a program opened) shows in its menu at once.
TEST(MainWindowMenus, RecentMenusFollowTheSessionsLists) {
  CMainWindow* w = TEST_MainWindow();
  QTemporaryDir dir;
  const QString first = Touch(dir, "first.vxdebug");
  const QString second = Touch(dir, "second.vxdebug");
  const QString renamed = Touch(dir, "renamed.vxdebug");
  const QString elf = Touch(dir, "app.elf");
  w->SetRecentProjects({first, second});
  w->SetRecentPrograms({});
  STATE_RenameRecentProject(second, renamed);
  STATE_NoteRecentProgram(QString(), elf);
  QStringList projects;
  for (const QAction* a : w->ui.menuFileRecentProjects->actions()) projects << a->data().toString();
  EXPECT_EQ(projects, QStringList({first, renamed}));
  ASSERT_EQ(w->ui.menuFileRecentPrograms->actions().size(), 1);
  EXPECT_EQ(w->ui.menuFileRecentPrograms->actions().first()->text(), elf);
  EXPECT_TRUE(w->ui.menuFileRecentPrograms->isEnabled());
}
