// The Window, Watch and display commands on the real main window's docks,
// with small framework windows beside them that record what the commands
// asked of them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cmdids.h"
#include "foundation/os/ctimer.h"
#include "foundation/uitypes.h"
#include "handlers_env.h"
#include "ui/framework/modelview.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/style.h"
#include "ui/windows/search/findreplacedialog.h"
#include "ui/windows/search/quickfind.h"
#include "common/services_guard.h"

namespace {

using handlers::ROW;

// A model-view window that records the item calls and can be busy.
class CRecordingWindow : public CModelViewWindow {
 public:
  CRecordingWindow(QWidget* parent, const QString& name, bool modifiable) : CModelViewWindow(parent, name) {
    SetFlag(WF_CONTENTS_MODIFIABLE, modifiable);
  }
  void AddItem(const QString& text) override { calls << "add " + text; }
  void InsertItem(const QString& text, I32 row) override { calls << QStringLiteral("insert %1 %2").arg(text).arg(row); }
  void RemoveItem(const QString& text) override { calls << "remove " + text; }
  void Clear() override { calls << "clear"; }
  void ExpandAll() override { calls << "expand"; }
  void CollapseAll() override { calls << "collapse"; }
  void SetDisplayFormat(int format) override { calls << QStringLiteral("format %1").arg(format); }
  bool IsUpdating() const override { return busy.isValid() && busy.elapsed() < busyMs; }
  QString GetSelectedText() const override { return selection; }
  void SetRefreshRate(int rate) override { calls << QStringLiteral("rate %1").arg(rate); }
  QStringList calls;
  QString selection;
  QElapsedTimer busy;
  qint64 busyMs = 0;
};

// A plain window: not a model-view window.
class CPlainWindow : public CWindow {
 public:
  CPlainWindow(QWidget* parent, const QString& name) : CWindow(parent, name) {}
};

class WindowCommands : public ::testing::Test {
 protected:
  // A window's name is its holder's object name, as a dock gives it.
  static QWidget* Holder(const char* name) {
    QWidget* h = new QWidget(handlers::Window());
    h->setObjectName(QString::fromLatin1(name));
    return h;
  }
  void SetUp() override {
    CMainWindow* w = handlers::Window();
    items = new CRecordingWindow(Holder("Test Items"), QStringLiteral("Test Items"), true);
    fixed = new CRecordingWindow(Holder("Test Fixed"), QStringLiteral("Test Fixed"), false);
    plain = new CPlainWindow(Holder("Test Plain"), QStringLiteral("Test Plain"));
    w->windows << items << fixed << plain;
  }
  void TearDown() override {
    CMainWindow* w = handlers::Window();
    for (CWindow* x : {static_cast<CWindow*>(items), static_cast<CWindow*>(fixed), static_cast<CWindow*>(plain)}) {
      w->windows.removeAll(x);
      delete x->parentWidget();
    }
  }
  CRecordingWindow* items = nullptr;
  CRecordingWindow* fixed = nullptr;
  CPlainWindow* plain = nullptr;
};

TEST_F(WindowCommands, OldNamesFindTheCurrentWindows) {
  CMainWindow* w = handlers::Window();
  struct Case {
    const char* alias;
    const char* current;  // null: no window of that name in this build
  } cases[] = {
      {"Threads", nullptr},
      {"Registers", "Registers 1"},
      {"Watched Data", "Watched Data 1"},
      {"Memory Content", nullptr},  // the kind name, which no one window carries
      {"Memory Content1", "Memory 1"},
      {"Memory Content2", nullptr},
      {"Memory Content3", nullptr},
      {"Memory Content4", nullptr},
      {"Memory1", "Memory 1"},
      {"Memory2", nullptr},
      {"Memory3", nullptr},
      {"Memory4", nullptr},
      {"Data Breakpoints", "Break & Tracepoints"},
      {"Breakpoints", "Break & Tracepoints"},
      {"Breakpoints on Data", "Break & Tracepoints"},
      {"Tracepoints", "Break & Tracepoints"},
      {"Breakpoints/Tracepoints", "Break & Tracepoints"},
      {"Data Graph", "Data Sampling"},
      {"Power Graph", "Power Sampling"},
  };
  for (const Case& c : cases) {
    CWindow* found = w->FindWindowByName(QString::fromLatin1(c.alias), false);
    if (!c.current) {
      EXPECT_EQ(found, nullptr) << c.alias;
      continue;
    }
    ASSERT_NE(found, nullptr) << c.alias;
    EXPECT_EQ(found->GetName(), QString::fromLatin1(c.current)) << c.alias;
  }
  // Names match with exact case only.
  EXPECT_EQ(w->FindWindowByName(QStringLiteral("break & tracepoints"), false), nullptr);
  EXPECT_EQ(w->FindWindowByName(QStringLiteral("\"Console\""), false), w->FindWindowByName(QStringLiteral("Console"), false));
}

TEST_F(WindowCommands, ItemCommandsReachOnlyModifiableModelViewWindows) {
  handlers::RunRows(
      {
          {"Window.Add (\"Test Plain\", \"x\")", {"Window.Add (\"Test Plain\", \"x\");", "Invalid parameter: \"Test Plain\""}, -1},
          {"Window.Add (\"Test Fixed\", \"x\")", {"Window.Add (\"Test Fixed\", \"x\");", "Invalid parameter: \"Test Fixed\""}, -1},
          {"Window.Add (\"Test Items\", \"\")", {"Window.Add (\"Test Items\", \"\");", "Unknown symbol."}, -1},
          {"Window.Add (\"No Such\", \"x\")", {"Window.Add (\"No Such\", \"x\");", "Unknown window: \"No Such\""}, -1},
          {"Window.Clear (\"Test Fixed\")", {"Window.Clear (\"Test Fixed\");", "Invalid parameter."}, -1},
          {"Window.SetDisplayFormat (\"Test Items\", 3)", {"Window.SetDisplayFormat (\"Test Items\", 3);", "Invalid parameter: 3"}, -1},
          {"Window.WaitForUpdateComplete ()", {"Window.WaitForUpdateComplete();", "Wrong parameter count."}, -1},
      },
      "refused");
  EXPECT_TRUE(items->calls.isEmpty()) << items->calls.join('|').toStdString();
  EXPECT_TRUE(fixed->calls.isEmpty());
  handlers::RunRows(
      {
          {"Window.Add (\"Test Items\", \"g_loop_counter\")", {"Window.Add (\"Test Items\", \"g_loop_counter\");"}, 0},
          {"Window.Insert (\"Test Items\", \"a\", 2)", {"Window.Insert (\"Test Items\", \"a\", 2);"}, 0},
          {"Window.Insert (\"Test Items\", \"b\", x)", {"Window.Insert (\"Test Items\", \"b\", x);"}, 0},
          {"Window.Remove (\"Test Items\", \"a\")", {"Window.Remove (\"Test Items\", \"a\");"}, 0},
          {"Window.Clear (\"Test Items\")", {"Window.Clear (\"Test Items\");"}, 0},
          {"Window.ExpandAll (\"Test Fixed\")", {"Window.ExpandAll (\"Test Fixed\");"}, 0},
          {"Window.SetDisplayFormat (\"Test Items\", DISPLAY_FORMAT_HEX)", {"Window.SetDisplayFormat (\"Test Items\", DISPLAY_FORMAT_HEX);"}, 0},
      },
      "done");
  // Each row ran twice: from the console and from the socket.
  EXPECT_EQ(items->calls, QStringList({"add g_loop_counter", "add g_loop_counter", "insert a 2", "insert a 2", "insert b 0",
                                       "insert b 0", "remove a", "remove a", "clear", "clear", "format 16", "format 16"}));
  EXPECT_EQ(fixed->calls, QStringList({"expand", "expand"}));
}

TEST_F(WindowCommands, ShowAndClose) {
  CMainWindow* w = handlers::Window();
  // "Registers" is the first register window that is not open, else a new
  // one: with "Registers 1" closed, the second show makes "Registers 2".
  ASSERT_FALSE(w->registerWindows.isEmpty());
  CWindow* first = w->registerWindows.first();
  EXPECT_EQ(first->GetName(), QStringLiteral("Registers 1"));
  for (CWindow* r : w->registerWindows) w->CloseDebugWindow(r, false);
  const int before = w->registerWindows.size();
  EXPECT_EQ(handlers::Console("Window.Show (\"Registers\")").lines, QStringList({"Window.Show (\"Registers\");"}));
  EXPECT_TRUE(first->IsOpen());
  EXPECT_EQ(w->registerWindows.size(), before);
  handlers::Console("Window.Show (\"Registers\")");
  ASSERT_EQ(w->registerWindows.size(), std::max(before, 2));
  EXPECT_EQ(w->registerWindows.value(1)->GetName(), QStringLiteral("Registers 2"));
  EXPECT_TRUE(w->registerWindows.value(1)->IsOpen());
  // Without a name, the window holding the focus closes; its name is echoed.
  const QPointer<CWindow> second = w->registerWindows.value(1);
  w->ShowDebugWindow(second, true);
  if (handlers::WaitFor([w, second] { return w->GetFocusedWindow() == second; }, 2000)) {
    EXPECT_EQ(handlers::Console("Window.Close ()").lines, QStringList({"Window.Close (\"Registers 2\");"}));
    EXPECT_TRUE(!second || !second->IsOpen());
  } else {
    ADD_FAILURE() << "the register window did not take the focus";
  }
  const QStringList third = handlers::Console("Window.Show (\"Console\", 1, 2)").lines;
  EXPECT_EQ(third.value(1), QStringLiteral("Wrong parameter count."));
  EXPECT_EQ(handlers::Console("Window.Show (\"console\")").lines.value(1), QStringLiteral("Unknown window."));
  // The source window is never closed; nothing is echoed.
  EXPECT_EQ(handlers::Console("Window.Close (\"Source\")").lines, QStringList());
  // A hidden window is no candidate of Window.Close.
  CWindow* console = w->FindWindowByName(QStringLiteral("Console"), false);
  ASSERT_NE(console, nullptr);
  handlers::Console("Window.Show (\"Console\")");
  EXPECT_EQ(handlers::Console("Window.Close (\"Console\")").lines, QStringList({"Window.Close (\"Console\");"}));
  EXPECT_EQ(handlers::Console("Window.Close (\"Console\")").lines.value(1), QStringLiteral("Unknown window."));
  handlers::Console("Window.Show (\"Console\")");
}

// Window.Show of a kind of which every window is open adds one, up to 16
// of the kind; the next show is refused with an error and adds nothing.
// (Closing a window of a kind that has others removes it.)
TEST_F(WindowCommands, ShowAddsWindowsOfAKindUpToALimit) {
  CMainWindow* w = handlers::Window();
  struct Case {
    const char* name;
    int kind;
    QList<CWindow*>* list;
  } cases[] = {
      {"Memory", MWK_MEMORY, &w->memoryWindows},
      {"Registers", MWK_REGISTERS, &w->registerWindows},
      {"Watched Data", MWK_WATCH, &w->watchWindows},
      {"SmartView", MWK_SMARTVIEW, &w->smartViewWindows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first window of the kind, which the first show makes when it is
    // not made yet, stays.
    w->EnsureWindow(c.kind);
    const QList<CWindow*> kept = *c.list;
    QList<bool> open;
    for (CWindow* x : kept) open << x->IsOpen();
    const QString line = QStringLiteral("Window.Show (\"%1\")").arg(QLatin1String(c.name));
    for (int i = 0; i < 20 && c.list->size() < 16; i++) handlers::Console(line);
    ASSERT_EQ(c.list->size(), 16);
    for (CWindow* x : *c.list) w->ShowDebugWindow(x, false);
    const handlers::RUN refused = handlers::Console(line);
    EXPECT_EQ(refused.result, -1);
    EXPECT_EQ(refused.lines.value(1),
              QStringLiteral("16 %1 windows are open; no more are added").arg(QLatin1String(c.name)));
    EXPECT_EQ(c.list->size(), 16);
    // Below the limit again, a show adds one.
    w->CloseDebugWindow(c.list->last(), false);
    ASSERT_EQ(c.list->size(), 15);
    EXPECT_EQ(handlers::Console(line).result, 0);
    EXPECT_EQ(c.list->size(), 16);
    EXPECT_TRUE(c.list->last()->IsOpen());
    for (CWindow* x : QList<CWindow*>(*c.list))
      if (!kept.contains(x)) w->CloseDebugWindow(x, false);
    for (int i = 0; i < kept.size(); i++)
      if (!open[i]) w->CloseDebugWindow(kept[i], false);
    EXPECT_EQ(*c.list, kept);
  }
}

TEST_F(WindowCommands, WaitForUpdateCompleteWaitsForBusyWindows) {
  struct Case {
    const char* line;
    qint64 busyMs;
    qint64 atLeast, atMost;
  } cases[] = {
      {"Window.WaitForUpdateComplete (0)", 300, 250, 5000},
      {"Window.WaitForUpdateComplete (x)", 300, 250, 5000},
      {"Window.WaitForUpdateComplete (100)", 3000, 90, 2000},
      {"Window.WaitForUpdateComplete (500)", 0, 0, 2000},
      {"Window.WaitForUpdateComplete (500)", 300, 250, 2000},
      {"Window.WaitForUpdateComplete (500)", 3000, 450, 2000},
  };
  for (const Case& c : cases) {
    items->busyMs = c.busyMs;
    items->busy.start();
    QElapsedTimer t;
    t.start();
    const handlers::RUN run = handlers::Console(c.line);
    const qint64 took = t.elapsed();
    EXPECT_EQ(run.result, 0) << c.line;
    EXPECT_GE(took, c.atLeast) << c.line;
    EXPECT_LE(took, c.atMost) << c.line;
  }
  items->busyMs = 0;
}

TEST_F(WindowCommands, WatchCommandsEchoTheWindowCommand) {
  // The watch window takes the expression through the window command,
  // which is echoed; Watch.Add itself prints nothing.
  const QStringList lines = handlers::Console("Watch.Add (\"x\")").lines;
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.value(0), QStringLiteral("Window.Add (\"Watched Data 1\", \"x\");"));
  EXPECT_EQ(handlers::Console("Watch.Add ()").lines, QStringList({"Watch.Add();", "Wrong parameter count."}));
}

// The Watch commands run the window commands on the active watch window,
// and only those are echoed; the expression dialog adds what is typed.
TEST_F(WindowCommands, WatchCommandsReachTheActiveWatchWindow) {
  CMainWindow* w = handlers::Window();
  const QList<CWindow*> watches = w->watchWindows;
  const I32 current = w->m_CurWatchWindowIndex;
  w->watchWindows = {items};
  w->m_CurWatchWindowIndex = 0;
  handlers::RunRows(
      {
          {"Watch.Add (\"x\")", {"Window.Add (\"Test Items\", \"x\");"}, 0},
          {"Watch.Add (\"\")", {"Window.Add (\"Test Items\", \"\");", "Unknown symbol."}, 0},
          {"Watch.Insert (\"y\", 3)", {"Window.Insert (\"Test Items\", \"y\", 3);"}, 0},
          {"Watch.Insert (\"z\", row)", {"Window.Insert (\"Test Items\", \"z\", row);"}, 0},
          {"Watch.Remove (\"x\")", {"Window.Remove (\"Test Items\", \"x\");"}, 0},
      },
      "watch");
  EXPECT_EQ(items->calls, QStringList({"add x", "add x", "insert y 3", "insert y 3", "insert z 0", "insert z 0",
                                       "remove x", "remove x"}));
  // The dialog: cancelled adds nothing and echoes nothing; accepted adds
  // the text through Window.Add.
  items->calls.clear();
  static const char* typed = "";
  static int answer = 0;
  CInputDialog::RunHook = [](CInputDialog* dialog) {
    dialog->lineEdit->setText(QString::fromLatin1(typed));
    dialog->done(answer);
    return answer;
  };
  QAction* dialogAction = CMD_GetAction(CMD_WATCH_REMOVE + 1);  // the expression dialog's action
  ASSERT_NE(dialogAction, nullptr);
  ASSERT_EQ(dialogAction->objectName(), QStringLiteral("actionWatchDialog"));
  typed = "g_loop_counter";
  answer = 0;
  handlers::TakePrinted();
  dialogAction->trigger();
  EXPECT_TRUE(items->calls.isEmpty());
  EXPECT_TRUE(handlers::TakePrinted().isEmpty());
  answer = 1;
  dialogAction->trigger();
  CInputDialog::RunHook = nullptr;
  EXPECT_EQ(items->calls, QStringList({"add g_loop_counter"}));
  w->watchWindows = watches;
  w->m_CurWatchWindowIndex = current;
}

TEST_F(WindowCommands, DisplayCommands) {
  handlers::RunRows(
      {
          {"Edit.DisplayFormat ()", {"Edit.DisplayFormat();", "Invalid parameter."}, -1},
          {"Edit.DisplayFormat (\"Test Items\", 4)", {"Edit.DisplayFormat (\"Test Items\", 4);", "Invalid parameter: 4"}, -1},
          {"Edit.DisplayFormat (\"Test Items\", 16)", {"Edit.DisplayFormat (\"Test Items\", 16);"}, 0},
          {"Edit.DisplayFormat (\"nothing_named_so\", 16)", {"Edit.DisplayFormat (\"nothing_named_so\", 16);", "Unknown symbol: nothing_named_so"}, -1},
          {"Edit.Color (43, \"#ff0000\")", {"Edit.Color (43, \"#ff0000\");", "Unknown color: 43"}, -1},
          {"Edit.Color (COLOR_PC_ACTIVE, \"nocolour\")", {"Edit.Color (COLOR_PC_ACTIVE, \"nocolour\");", "Invalid parameter: nocolour"}, -1},
          {"Edit.Font (Text, \"Sans, 60, Normal\")", {"Edit.Font (Text, \"Sans, 60, Normal\");", "Invalid parameter: \"Sans, 60, Normal\""}, -1},
          {"Edit.Font (Text, \"Sans, 10\")", {"Edit.Font (Text, \"Sans, 10\");", "Invalid parameter: \"Sans, 10\""}, -1},
          {"Edit.RefreshRate (\"Test Items\", sometimes)", {"Edit.RefreshRate (\"Test Items\", sometimes);", "Invalid parameter: sometimes"}, -1},
          {"Edit.RefreshRate (\"No Such\", 0)", {"Edit.RefreshRate (\"No Such\", 0);", "Invalid parameter: No Such"}, -1},
      },
      "display");
  EXPECT_EQ(handlers::Console("Edit.RefreshRate (\"No Such\", off)").lines.value(1), QStringLiteral("Invalid parameter: No Such"));
  EXPECT_EQ(items->calls, QStringList({"format 16", "format 16"}));
  // A whole window's refresh rate: off in any case and 0 switch it off;
  // other rates reach the window as given (it keeps the ones it offers).
  items->calls.clear();
  for (const char* rate : {"OFF", "0", "3"})
    EXPECT_EQ(handlers::Console(QStringLiteral("Edit.RefreshRate (\"Test Items\", %1)").arg(rate)).result, 0) << rate;
  EXPECT_EQ(items->calls, QStringList({"rate 0", "rate 0", "rate 3"}));
  // "Text" names the application font.
  const QFont font = GUI_GetFont(FONT_APP);
  EXPECT_EQ(handlers::Console("Edit.Font (Text, \"Sans, 13, Normal\")").result, 0);
  EXPECT_EQ(GUI_GetFont(FONT_APP).pointSize(), 13);
  GUI_SetFont(FONT_APP, font, false);
  // A colour by name, by label or by number; the stored colour is opaque.
  EXPECT_EQ(handlers::Console("Edit.Color (COLOR_PC_ACTIVE, \"#ff0000\")").result, 0);
  EXPECT_EQ(GUI_GetColor(COLOR_PC_ACTIVE).rgb() & 0xFFFFFFu, 0xFF0000u);
  const handlers::RUN green = handlers::Console("Edit.Color (color_pc_active, \"0xFF00FF00\")");
  EXPECT_EQ(green.result, 0) << green.lines.join('|').toStdString();
  EXPECT_EQ(GUI_GetColor(COLOR_PC_ACTIVE).rgb() & 0xFFFFFFu, 0x00FF00u);
  EXPECT_EQ(handlers::Console("Edit.Color (COLOR_PC_ACTIVE, \"red\")").result, 0);
  EXPECT_EQ(GUI_GetColor(COLOR_PC_ACTIVE).rgb() & 0xFFFFFFu, 0xFF0000u);
}

// Full screen by command, the window kept on the screen, and an item format
// asked of a window that holds no items.
TEST_F(WindowCommands, FullScreenAndPlacement) {
  CMainWindow* w = handlers::Window();
  const Qt::WindowStates before = w->QMainWindow::windowState();
  const QRect geometry = w->geometry();
  auto settled = [w] {
    handlers::WaitFor([w] { return !w->windowStateRestoreTimer->isActive(); }, 3000);
  };
  handlers::RunRows({{"Window.ShowFullScreen (maybe)", {"Window.ShowFullScreen (maybe);", "Invalid parameter."}, -1}},
                    "refused");
  EXPECT_EQ(w->QMainWindow::windowState(), before);
  // A maximized window that leaves full screen comes back normal.
  w->showMaximized();
  ASSERT_TRUE(handlers::WaitFor([w] { return w->isMaximized(); }, 3000));
  settled();
  EXPECT_EQ(handlers::Console("Window.ShowFullScreen (on)").result, 0);
  EXPECT_TRUE(handlers::WaitFor([w] { return w->isFullScreen(); }, 3000));
  settled();
  EXPECT_EQ(handlers::Console("Window.ShowFullScreen (on)").result, 0);
  settled();
  EXPECT_TRUE(w->isFullScreen()) << "on while full screen keeps it";
  EXPECT_EQ(handlers::Console("Window.ShowFullScreen (off)").result, 0);
  EXPECT_TRUE(handlers::WaitFor([w] { return !w->isFullScreen(); }, 3000));
  settled();
  EXPECT_FALSE(w->isMaximized());
  EXPECT_FALSE(w->isFullScreen());
  // Half off the left edge: moved to the edge; taller than the screen:
  // shrunk to it.
  const QRect avail = w->screen()->availableGeometry();
  w->setGeometry(avail.left() - 200, avail.top() + 10, 600, avail.height() + 300);
  w->EnsureFullyVisible();
  EXPECT_EQ(w->frameGeometry().left(), avail.left());
  EXPECT_LE(w->frameGeometry().height(), avail.height());
  EXPECT_GE(w->frameGeometry().top(), avail.top());
  // A window that is no model-view window takes no item format.
  EXPECT_EQ(w->ApplyItemDisplayFormat(plain, QStringLiteral("x"), 16), -1);
  w->setWindowState(before);
  settled();
  w->setGeometry(geometry);
}

// The find commands: the text is the argument, else the focused window's
// selection, and the console echoes the text the popup or dialog got. The
// quick find is the real popup over the source window.
TEST_F(WindowCommands, FindCommandsTakeTheArgumentOrTheSelection) {
  static QStringList asked;
  items->selection = QStringLiteral("calc_factorial");
  items->setFocusPolicy(Qt::StrongFocus);
  const auto focusItems = [this] {
    QApplication::setActiveWindow(handlers::Window());
    items->setFocus();
    return handlers::WaitFor([this] { return handlers::Window()->GetFocusedWindow() == items; }, 2000);
  };
  EXPECT_TRUE(focusItems()) << "the test window holds the focus";
  // Each popup is recorded and closed, and the focus goes back to the test
  // window for the next command.
  const auto run = [&](const char* line) {
    const QStringList printed = handlers::Console(QLatin1String(line)).lines;
    if (QPointer<CQuickFindWidget> popup = CQuickFindWidget::instance) {
      asked << QStringLiteral("quick %1 %2 %3")
                   .arg(CQuickFindWidget::mode)
                   .arg(popup->lineEdit->text())
                   .arg(popup->isVisible() ? "shown" : "hidden");
      popup->close();
      EXPECT_TRUE(handlers::WaitFor([&] { return popup.isNull(); }, 2000)) << "a closed popup goes";
      EXPECT_TRUE(focusItems()) << line;
    }
    // The real find dialog, shown with the text; hidden again.
    if (CFindReplaceDialog* dialog = CFindReplaceDialog::Existing(); dialog && dialog->isVisible()) {
      asked << QStringLiteral("dialog 0 %1").arg(dialog->comboBoxFindWhat->currentText());
      dialog->hide();
      EXPECT_TRUE(focusItems()) << line;
    }
    return printed;
  };
  const QStringList lines[] = {
      run("Find.Function ()"),
      run("Find.Function (\"main\")"),
      run("Find.TextInFiles ()"),
      run("Find.TextInFiles ()"),
      run("Find.SourceFile (\"calc.c\")"),
  };
  EXPECT_EQ(lines[0], QStringList({"Find.Function (\"calc_factorial\");"}));
  EXPECT_EQ(lines[1], QStringList({"Find.Function (\"main\");"}));
  EXPECT_EQ(lines[2], QStringList({"Find.TextInFiles (\"calc_factorial\");"}));
  EXPECT_EQ(lines[4], QStringList({"Find.SourceFile (\"calc.c\");"}));
  EXPECT_EQ(asked, QStringList({"quick 0 calc_factorial shown", "quick 0 main shown", "dialog 0 calc_factorial",
                                "dialog 0 calc_factorial", "quick 2 calc.c shown"}));
  asked.clear();
}

TEST_F(WindowCommands, HelpOpensTheStagedDocuments) {
  // The build stages the release notes in the program's document folder.
  const QString staged = QStringLiteral(ZELTA_BIN_DIR "/Doc/ReleaseZelta.html");
  ASSERT_TRUE(QFileInfo(staged).isFile()) << staged.toStdString();
  // This test program's own document folder has none at first.
  const QString local = APP_GetDocDir() + QStringLiteral("ReleaseZelta.html");
  QFile::remove(local);
  handlers::RunRows(
      {
          {"Help.ReleaseNotes ()", {"Help.ReleaseNotes();", "file not found: ReleaseZelta.html"}, -1},
          {"Help.UserGuide ()", {"Help.UserGuide();", "file not found: UM08001_Zelta.pdf"}, -1},
      },
      "missing");
  // With the staged document there, the desktop's viewer (a text browser
  // here) gets its file URL and reads it.
  ASSERT_TRUE(QDir().mkpath(APP_GetDocDir()));
  ASSERT_TRUE(QFile::copy(staged, local));
  QTextBrowser viewer;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "setSource");
  const handlers::RUN run = handlers::Console("Help.ReleaseNotes ()");
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  QFile::remove(local);
  EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  EXPECT_EQ(run.lines, QStringList({"Help.ReleaseNotes();"}));
  EXPECT_EQ(viewer.source(), QUrl::fromLocalFile(local));
  EXPECT_TRUE(viewer.documentTitle().startsWith(QLatin1String("Zelta "))) << viewer.documentTitle().toStdString();
  EXPECT_TRUE(viewer.documentTitle().endsWith(QLatin1String(" release notes")));
}

}  // namespace
