// The project's window arrangement in its user file: a hand-written file
// applied as written, the file written back byte for byte, the session-save
// preference keeping old lines, the extra multi-instance windows, toolbar
// rows and column headers; damaged files load without harm.
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>

#include "common/dock_layout.h"
#include "foundation/app/cfg.h"
#include "mainwindow_env.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "script/scrhost.h"
#include "project/userfile.h"
#include "ui/framework/modelview.h"
#include "ui/framework/tableheader.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/toolbar.h"

namespace {

QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
  const QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text);
  return path;
}

QByteArray Read(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

QDockWidget* Dock(CMainWindow* w, const char* name) { return w->findChild<QDockWidget*>(QString::fromLatin1(name)); }

// Keeps the session-save preference for one test.
struct SaveFlags {
  explicit SaveFlags(I64 value) { Set(value); }
  ~SaveFlags() { Set(0); }
  static void Set(I64 value) { SYSVAR_SetValueRaw(SYSVAR_GetByIndex(PREF_SESSION_SAVE_FLAGS), U64(value), false); }
};

// The breakpoint window's header, with its columns.
CTableHeader* BreakpointHeader(CMainWindow* w) {
  for (CTableHeader* h : w->breakpointWindow->findChildren<CTableHeader*>())
    if (h->count() >= 3) return h;
  return nullptr;
}

const char kLayout[] =
    "OpenWindow=\"Watched Data 1\", DockArea=FLOATING, x=300, y=200, w=400, h=300\n"
    "OpenWindow=\"Functions\", DockArea=LEFT, x=0, y=0, w=260, h=300, TabPos=0, TopOfStack=0\n"
    "OpenWindow=\"Source Files\", DockArea=LEFT, x=0, y=0, w=260, h=300, TabPos=1, TopOfStack=1\n"
    "OpenWindow=\"Call Graph\", DockArea=LEFT, x=0, y=0, w=260, h=300, TabPos=2, TopOfStack=0\n"
    "OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, w=300, h=160\n"
    "OpenWindow=\"Memory 1\", DockArea=BOTTOM, x=1, y=0, w=300, h=160\n"
    "OpenToolbar=\"Debug\", Floating=0, x=0, y=0\n"
    "OpenToolbar=\"File\", Floating=0, x=1, y=0\n"
    "OpenToolbar=\"Breakpoints\", Floating=0, x=0, y=1\n"
    "OpenToolbar=\"View\", Floating=1, x=500, y=400\n";

}  // namespace

TEST(MainWindowUserFile, HandWrittenLayoutAppliesAndSavesBackUnchanged) {
  CMainWindow* w = TEST_MainWindow();
  QTemporaryDir dir;
  const QString path = Write(dir, "p.vxdebug.user", kLayout);
  w->LoadUserFile(path);
  ASSERT_TRUE(TEST_WaitDocksLaidOut(w));

  QDockWidget* watch = Dock(w, "Watched Data 1");
  ASSERT_TRUE(watch);
  EXPECT_TRUE(watch->isFloating());
  EXPECT_TRUE(watch->isVisible());
  EXPECT_EQ(watch->size(), QSize(400, 300));
  // Positions need a real window system (xvfb-run with QT_QPA_PLATFORM=xcb).
  if (QGuiApplication::platformName() == "xcb") {
    EXPECT_TRUE(QTest::qWaitFor([watch] { return watch->frameGeometry().topLeft() == QPoint(300, 200); }, 3000))
        << watch->frameGeometry().x() << "," << watch->frameGeometry().y();
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->ui.toolBarView->pos() == QPoint(500, 400); }, 3000))
        << w->ui.toolBarView->x() << "," << w->ui.toolBarView->y();
  }
  // The three left docks: one tab group in file order, the second on top.
  QDockWidget* functions = Dock(w, "Functions");
  QDockWidget* files = Dock(w, "Source Files");
  QDockWidget* graph = Dock(w, "Call Graph");
  EXPECT_EQ(w->dockWidgetArea(functions), Qt::LeftDockWidgetArea);
  EXPECT_EQ(w->tabifiedDockWidgets(files).size(), 2);
  EXPECT_TRUE(w->tabifiedDockWidgets(functions).contains(graph));
  EXPECT_EQ(CDockWindow::GetTabIndex(functions), 0);
  EXPECT_EQ(CDockWindow::GetTabIndex(files), 1);
  EXPECT_EQ(CDockWindow::GetTabIndex(graph), 2);
  EXPECT_FALSE(files->visibleRegion().isEmpty());
  EXPECT_TRUE(functions->visibleRegion().isEmpty());
  // The bottom row split in two, console first.
  QDockWidget* console = Dock(w, "Console");
  QDockWidget* memory = Dock(w, "Memory 1");
  EXPECT_EQ(w->dockWidgetArea(memory), Qt::BottomDockWidgetArea);
  EXPECT_LT(console->x(), memory->x());
  EXPECT_EQ(console->y(), memory->y());
  // Every other dock closed; the sizes are free again.
  EXPECT_TRUE(Dock(w, "Registers 1")->isHidden());
  EXPECT_LT(functions->minimumWidth(), 260);
  EXPECT_GT(functions->maximumWidth(), 260);
  // Toolbars: Debug then File in row 0, Breakpoints in row 1, View floating.
  EXPECT_FALSE(w->ui.toolBarDebug->isHidden());
  EXPECT_FALSE(w->ui.toolBarFile->isHidden());
  EXPECT_FALSE(w->ui.toolBarBreakpoints->isHidden());
  EXPECT_TRUE(w->ui.toolBarCustom->isHidden());
  EXPECT_LT(w->ui.toolBarDebug->x(), w->ui.toolBarFile->x());
  EXPECT_EQ(w->ui.toolBarDebug->y(), w->ui.toolBarFile->y());
  EXPECT_GT(w->ui.toolBarBreakpoints->y(), w->ui.toolBarDebug->y());
  EXPECT_TRUE(w->ui.toolBarView->isWindow());
  EXPECT_TRUE(w->ui.actionToolbarShowBreakpoints->isChecked());
  EXPECT_FALSE(w->ui.actionToolbarShowCustom->isChecked());

  // Saved, loaded and saved again: the same bytes, CR LF, sorted by key.
  const QString out = dir.filePath("out.vxdebug.user");
  ASSERT_EQ(w->SaveUserFile(out), 0);
  const QByteArray first = Read(out);
  EXPECT_TRUE(first.contains("\r\n"));
  EXPECT_FALSE(first.contains("\r\r"));
  const QList<QByteArray> lines = first.split('\n');
  for (int i = 0; i + 1 < lines.size(); i++) EXPECT_TRUE(lines[i].endsWith('\r')) << lines[i].toStdString();
  QList<QByteArray> keys;
  for (const QByteArray& l : lines) keys << l.left(l.indexOf('='));
  QList<QByteArray> sorted = keys;
  std::stable_sort(sorted.begin(), sorted.end());
  EXPECT_EQ(keys, sorted);
  EXPECT_TRUE(first.contains("OpenWindow=\"Source Files\", DockArea=LEFT, x=0, y=0"));
  EXPECT_TRUE(first.contains("TopOfStack=1"));
  EXPECT_TRUE(first.contains("OpenToolbar=\"Breakpoints\", Floating=0, x=0, y=1"));
  EXPECT_TRUE(first.contains("OpenToolbar=\"View\", Floating=1"));
  w->LoadUserFile(out);
  ASSERT_TRUE(TEST_WaitDocksLaidOut(w));
  // The docks take the sizes of the file once the layout has shared out
  // the rows; a save then writes the same lines.
  const QString probe = dir.filePath("probe.vxdebug.user");
  (void)QTest::qWaitFor([&] { return w->SaveUserFile(probe) == 0 && Read(probe) == first; });
  ASSERT_EQ(w->SaveUserFile(out), 0);
  {
    const QList<QByteArray> again = Read(out).split('\n'), before = first.split('\n');
    EXPECT_EQ(again.size(), before.size());
    for (int i = 0; i < again.size() && i < before.size(); i++)
      EXPECT_EQ(again[i].toStdString(), before[i].toStdString()) << "line " << i;
  }
  // Read back, the lines hold no CR of their own.
  for (const QString& line : CUserFile(out).GetLines()) EXPECT_FALSE(line.endsWith('\r'));
}

TEST(MainWindowUserFile, SessionSaveFlagsKeepTheOldLines) {
  CMainWindow* w = TEST_MainWindow();
  QTemporaryDir dir;
  const QByteArray old =
      "OpenToolbar=\"Custom\", Floating=1, x=7, y=9\n"
      "TableHeader=\"Nowhere\", SortCol=\"None\", SortOrder=\"ASCENDING\", VisibleCols=[\"A\"], ColWidths=[50]\n";
  const struct {
    I64 flags;
    bool keepsToolbar;
    bool keepsHeader;
  } cases[] = {{1, true, false}, {2, false, true}, {3, true, true}};
  for (const auto& c : cases) {
    const QString path = Write(dir, "s.vxdebug.user", old);
    SaveFlags flags(c.flags);
    ASSERT_EQ(w->SaveUserFile(path), 0);
    const QByteArray text = Read(path);
    EXPECT_EQ(text.contains("OpenToolbar=\"Custom\", Floating=1, x=7, y=9"), c.keepsToolbar) << c.flags;
    EXPECT_EQ(text.contains("OpenToolbar=\"Debug\""), !c.keepsToolbar) << c.flags;
    EXPECT_EQ(text.contains("TableHeader=\"Nowhere\""), c.keepsHeader) << c.flags;
  }
}

TEST(MainWindowUserFile, MemoryLinesCreateWindowsAndRowTenRemovesAToolbar) {
  CMainWindow* w = TEST_MainWindow();
  QTemporaryDir dir;
  const int before = w->memoryWindows.size();
  const QString path = Write(dir, "m.vxdebug.user",
                             "OpenWindow=\"Memory 1\", DockArea=BOTTOM, x=0, y=0, w=100, h=100\n"
                             "OpenWindow=\"Memory 2\", DockArea=BOTTOM, x=1, y=0, w=100, h=100\n"
                             "OpenWindow=\"Memory 3\", DockArea=BOTTOM, x=2, y=0, w=100, h=100\n"
                             "OpenWindow=\"Memory 3\", DockArea=BOTTOM, x=2, y=0, w=100, h=100\n"
                             "OpenWindow=\"Memory Usage\", DockArea=LEFT, x=0, y=0, w=100, h=100\n"
                             "OpenToolbar=\"Debug\", Floating=0, x=0, y=0\n"
                             "OpenToolbar=\"File\", Floating=0, x=0, y=10\n");
  w->LoadUserFile(path);
  ASSERT_TRUE(TEST_WaitDocksLaidOut(w));
  EXPECT_EQ(w->memoryWindows.size(), before + 2);
  EXPECT_FALSE(Dock(w, "Memory 2")->isHidden());
  EXPECT_FALSE(Dock(w, "Memory Usage")->isHidden());
  EXPECT_TRUE(w->ui.toolBarFile->isHidden());
  EXPECT_EQ(w->toolBarArea(w->ui.toolBarFile), Qt::NoToolBarArea);
  EXPECT_FALSE(w->ui.actionToolbarShowFile->isChecked());
  while (w->memoryWindows.size() > 1) w->RemoveMemoryWindow(w->memoryWindows.last());
}

TEST(MainWindowUserFile, HeaderLinesFirstWinsAndClosedWindowsWriteNone) {
  CMainWindow* w = TEST_MainWindow();
  CTableHeader* h = BreakpointHeader(w);
  ASSERT_TRUE(h) << "the breakpoint window has a header with columns";
  QTemporaryDir dir;
  w->ShowDebugWindow(w->breakpointWindow, false);
  ASSERT_TRUE(TEST_WaitDocksLaidOut(w));
  const QString c0 = h->GetColumnName(0), c1 = h->GetColumnName(1), c2 = h->GetColumnName(2);
  const QString first = QString("TableHeader=\"%1\", SortCol=\"None\", SortOrder=\"ASCENDING\", VisibleCols=[\"%2\";\"%3\"], ColWidths=[80;90]")
                            .arg(w->breakpointWindow->GetName(), c2, c0);
  const QString second = QString("TableHeader=\"%1\", SortCol=\"None\", SortOrder=\"ASCENDING\", VisibleCols=[\"%2\"], ColWidths=[70]")
                             .arg(w->breakpointWindow->GetName(), c1);
  const QString path = Write(dir, "h.vxdebug.user",
                             (QString("OpenWindow=\"%1\", DockArea=LEFT, x=0, y=0, w=300, h=300\n")
                                  .arg(w->breakpointWindow->GetName()) + first + "\n" + second + "\n").toUtf8());
  w->LoadUserFile(path);
  ASSERT_TRUE(TEST_WaitDocksLaidOut(w));
  // The first line: two columns, the third moved before the first.
  EXPECT_EQ(h->count() - h->hiddenSectionCount(), 2);
  EXPECT_FALSE(h->isSectionHidden(2));
  EXPECT_TRUE(h->isSectionHidden(1));
  EXPECT_LT(h->visualIndex(2), h->visualIndex(0));
  // Closed, the window keeps its per-user state but writes no line.
  w->CloseDebugWindow(w->breakpointWindow, false);
  ASSERT_TRUE(TEST_WaitDocksLaidOut(w));
  ASSERT_EQ(w->SaveUserFile(path), 0);
  EXPECT_FALSE(Read(path).contains("TableHeader=\"" + w->breakpointWindow->GetName().toUtf8()));
  w->SaveTableHeaderStates();
  EXPECT_FALSE(CFG_GetValue({"AppData", "Perspectives/Debug", "TableHeaderState"}, w->breakpointWindow->GetName())
                   .toByteArray()
                   .isEmpty());
}

TEST(MainWindowUserFile, UnwritableFileIsLeftAndTheCloseGoesOn) {
  CMainWindow* w = TEST_MainWindow();
  QTemporaryDir dir;
  // A folder standing where the file should go cannot be written even by root.
  const QString blocked = dir.filePath("blocked.vxdebug.user");
  ASSERT_TRUE(QDir().mkpath(blocked + "/inside"));
  EXPECT_EQ(w->SaveUserFile(blocked), -1);
  EXPECT_TRUE(QFileInfo::exists(blocked + "/inside"));
  if (geteuid() == 0) return;
  // A read-only folder and file: the old text stays.
  const QString path = Write(dir, "ro.vxdebug.user", "OpenWindow=\"Console\"\n");
  QFile::setPermissions(path, QFileDevice::ReadOwner);
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(w->SaveUserFile(path), -1);
  EXPECT_EQ(Read(path), QByteArray("OpenWindow=\"Console\"\n"));
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Outside input: cut lines, numbers past 32 bits, thousands of window lines,
// negative and huge sizes, a window far off screen. Every one loads, the
// window count stays bounded and every dock stays reachable.
TEST(MainWindowUserFile, DamagedFilesLoadWithoutHarm) {
  CMainWindow* w = TEST_MainWindow();
  QTemporaryDir dir;
  QByteArray many;
  for (int i = 1; i <= 10000; i++) many += "OpenWindow=\"Memory " + QByteArray::number(i) + "\", DockArea=BOTTOM, x=0, y=0\n";
  const QByteArray cases[] = {
      QByteArray(kLayout).left(77),
      "OpenWindow=\"Console\", DockArea=LEFT, x=99999999999, y=-99999999999, w=4294967296, h=-5\n",
      many,
      "OpenWindow=\"Console\", DockArea=FLOATING, x=-30000, y=-30000, w=16777215, h=16777215\n",
      "OpenWindow=\"Functions\", DockArea=BOTTOM, x=2147483647, y=2147483647, TabPos=2147483647, w=-1, h=-1\n",
      "OpenWindow=\nOpenWindow\n,,,,\n=====\nOpenToolbar=\"Debug\", Floating=1, x=-30000, y=99999999\n",
      "OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, TabPos=-7\r\r\n\0\0\0garbage\xff\xfe\n",
  };
  for (const QByteArray& text : cases) {
    const QString path = Write(dir, "d.vxdebug.user", text);
    QElapsedTimer timer;
    timer.start();
    w->LoadUserFile(path);
    EXPECT_LT(timer.elapsed(), 20000);
    // The window system's reports of the places the load gave, queued by
    // the moves, reach the docks; the floating ones are out on the screen.
    QCoreApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([w] {
      for (CDockWindow* d : w->docks)
        if (d->isFloating() && !d->isHidden() && !(d->windowHandle() && d->windowHandle()->isExposed())) return false;
      return true;
    }));
    EXPECT_LE(w->memoryWindows.size(), 33);
    for (CDockWindow* d : w->docks) {
      if (!d->isFloating() || d->isHidden()) continue;
      const QRect frame = d->frameGeometry();
      bool onScreen = false;
      for (QScreen* s : QGuiApplication::screens()) onScreen |= s->availableGeometry().intersects(frame);
      EXPECT_TRUE(onScreen) << d->objectName().toStdString();
      EXPECT_LE(frame.width(), 16000);
    }
    if (w->ui.toolBarDebug->isWindow() && !w->ui.toolBarDebug->isHidden()) {
      bool onScreen = false;
      for (QScreen* s : QGuiApplication::screens())
        onScreen |= s->availableGeometry().intersects(w->ui.toolBarDebug->frameGeometry());
      EXPECT_TRUE(onScreen);
    }
    ASSERT_EQ(w->SaveUserFile(dir.filePath("back.vxdebug.user")), 0);
    while (w->memoryWindows.size() > 1) w->RemoveMemoryWindow(w->memoryWindows.last());
  }
}

// A load lays the docks out in a window held at its size, and hands the
// window back without a minimum of its own: the minimum the docks shown
// before needed goes with them, and the window shrinks again.
TEST(MainWindowUserFile, ALoadLeavesNoMinimumSizeBehind) {
  CMainWindow* w = TEST_MainWindow();
  const QSize size = w->size();
  w->CloseAllDebugWindows();
  // A dock that needs a tall window.
  QDockWidget* console = Dock(w, "Console");
  ASSERT_TRUE(console);
  w->ShowDebugWindow(w->consoleWindow, false);
  ASSERT_TRUE(TEST_WaitDocksLaidOut(w));
  ASSERT_FALSE(console->isFloating());
  const int consoleMin = console->minimumHeight();
  console->setMinimumHeight(900);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const int tall = w->minimumHeight();
  ASSERT_GT(tall, 900) << "the dock's minimum";
  // A file with that dock; then the dock needs no more.
  QTemporaryDir dir;
  w->LoadUserFile(Write(dir, "one.vxdebug.user", "OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, w=300, h=100\n"));
  ASSERT_TRUE(TEST_WaitDocksLaidOut(w));
  console->setMinimumHeight(consoleMin);
  w->CloseAllDebugWindows();
  ASSERT_TRUE(TEST_WaitDocksLaidOut(w));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  EXPECT_LT(w->minimumHeight(), tall / 2);
  w->resize(w->width(), tall / 2);
  EXPECT_EQ(w->height(), tall / 2) << "minimum " << w->minimumHeight();
  w->resize(size);
}

// With a project open, a change of the watches or of the layout reaches the
// user file soon after, without a close: a crash then loses no more than
// the last change. The write replaces the file whole.
TEST(MainWindowUserFile, ChangesAreWrittenSoonAfterWithoutAClose) {
  CMainWindow* w = TEST_MainWindow();
  QTemporaryDir dir;
  const QString project = Write(dir, "autosave.vxdebug", "void OnProjectLoad (void) {\n}\n");
  const QString userFile = CProject::GetUserFilePath(project);
  SCR_SetProjectFilePath(project);
  const bool hadProject = CProject::Instance()->HasProject();
  CProject::Instance()->SetHasProject(true);
  ASSERT_TRUE(w->GetWatchWindow(0));
  auto* watch = qobject_cast<CModelViewWindow*>(w->watchWindows.first());
  ASSERT_NE(watch, nullptr);
  watch->AddItem(QStringLiteral("g_autosave_watch"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Read(userFile).contains("g_autosave_watch"); }, 20000))
      << Read(userFile).constData();
  // A dock floated: its line says so.
  QDockWidget* dock = w->ui.dockWidgetCallStack;
  ASSERT_NE(dock, nullptr);
  const bool wasVisible = dock->isVisible(), wasFloating = dock->isFloating();
  dock->show();
  dock->setFloating(true);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (const QString& line : QString::fromUtf8(Read(userFile)).split(QLatin1Char('\n')))
          if (line.contains(QLatin1String("\"Call Stack\"")) && line.contains(QLatin1String("FLOATING"))) return true;
        return false;
      },
      20000))
      << Read(userFile).constData();
  EXPECT_TRUE(Read(userFile).contains("g_autosave_watch"));
  dock->setFloating(wasFloating);
  dock->setVisible(wasVisible);
  watch->Clear();
  SCR_SetProjectFilePath(QString());
  CProject::Instance()->SetHasProject(hadProject);
}

// A load never writes away what it did not read: a breakpoint whose code is
// not in the program and the window of a plug-in not loaded stay in the file
// through every save, while a window the user closed after the load writes
// no line; a project whose script failed never read its user file, which
// keeps its lines beside the ones the session adds.
TEST(MainWindowUserFile, LinesNoWindowTookStayOnSave) {
  CMainWindow* w = TEST_MainWindow();
  QTemporaryDir dir;
  const QByteArray skipped[] = {"Breakpoint=\"nowhere_at_all.c:12\", State=BP_STATE_ON",
                                "OpenWindow=\"No Such Plug-in Window\", DockArea=LEFT, x=0, y=0, w=200, h=200"};
  const QString path = Write(dir, "k.vxdebug.user",
                             skipped[0] + "\n" + skipped[1] + "\n" +
                                 "OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, w=300, h=160\n");
  w->LoadUserFile(path);
  ASSERT_TRUE(TEST_WaitDocksLaidOut(w));
  ASSERT_FALSE(Dock(w, "Console")->isHidden());
  w->CloseDebugWindow(w->consoleWindow, false);
  ASSERT_TRUE(TEST_WaitDocksLaidOut(w));
  for (int save = 0; save < 2; save++) {
    ASSERT_EQ(w->SaveUserFile(path), 0);
    const QByteArray text = Read(path);
    for (const QByteArray& line : skipped) EXPECT_TRUE(text.contains(line)) << save << ": " << line.constData();
    EXPECT_FALSE(text.contains("OpenWindow=\"Console\"")) << save;
  }

  // Never read: the old lines stand, a window's line of this session
  // joins them where the file had none.
  const QString unread = Write(dir, "u.vxdebug.user", "OpenWindow=\"Console\", DockArea=LEFT, x=0, y=0, w=123, h=77\n" +
                                                          skipped[0] + "\n");
  w->userFileUnread = unread;
  w->ShowDebugWindow(w->consoleWindow, false);
  w->ShowDebugWindow(w->breakpointWindow, false);
  ASSERT_TRUE(TEST_WaitDocksLaidOut(w));
  ASSERT_EQ(w->SaveUserFile(unread), 0);
  const QByteArray text = Read(unread);
  EXPECT_TRUE(text.contains("OpenWindow=\"Console\", DockArea=LEFT, x=0, y=0, w=123, h=77")) << text.constData();
  EXPECT_EQ(text.count("OpenWindow=\"Console\""), 1) << text.constData();
  EXPECT_TRUE(text.contains(skipped[0])) << text.constData();
  EXPECT_TRUE(text.contains("OpenWindow=\"" + w->breakpointWindow->GetName().toUtf8() + "\"")) << text.constData();
  w->userFileUnread.clear();
  w->CloseDebugWindow(w->breakpointWindow, false);
}

namespace {

// Counts the paints of a window and of every widget inside it.
struct PaintCounter : QObject {
  explicit PaintCounter(QWidget* top) : top(top) { qApp->installEventFilter(this); }
  ~PaintCounter() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && o->isWidgetType()) {
      QWidget* widget = static_cast<QWidget*>(o);
      if (widget == top || top->isAncestorOf(widget)) paints++;
    }
    return false;
  }
  QWidget* top;
  int paints = 0;
};

}  // namespace

// A project's layout shows without input: a load that leaves no paint
// behind would keep the window's look from before it until the user
// clicks. The docks stand where the file puts them as soon as the load
// returns.
TEST(MainWindowUserFile, TheLayoutPaintsWhenTheLoadReturns) {
  CMainWindow* w = TEST_MainWindow();
  QTemporaryDir dir;
  const QString path = Write(dir, "paint.vxdebug.user",
                             "OpenWindow=\"Functions\", DockArea=LEFT, x=0, y=0, w=260, h=300\n"
                             "OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, w=300, h=160\n"
                             "OpenWindow=\"Memory 1\", DockArea=BOTTOM, x=1, y=0, w=300, h=160\n");
  PaintCounter counter(w);
  w->LoadUserFile(path);
  QDockWidget* console = Dock(w, "Console");
  QDockWidget* memory = Dock(w, "Memory 1");
  ASSERT_TRUE(console && memory);
  EXPECT_TRUE(console->isVisible());
  EXPECT_LT(console->x(), memory->x());
  EXPECT_EQ(console->y(), memory->y());
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 20000));
}
