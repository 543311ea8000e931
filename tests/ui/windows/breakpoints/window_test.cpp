// window_test.cpp: the breakpoint window: settings, action rules, selection
// tracking, the input dialog, vector-catch user setting, conditional hits,
// extra actions and the breakpoint lines of the user file.
#include <QDialogButtonBox>
#include <QMenu>
#include <QTimer>
#include <QTest>
#include <QApplication>
#include <functional>
#include <QDockWidget>
#include <QDropEvent>
#include <QMimeData>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/services_guard.h"
#include "common/log_capture.h"
#include "bp_testenv.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "foundation/app/cmdids.h"
#include "project/project.h"
#include "project/userfile.h"
#include "ui/widgets/inputdialog.h"
#include "state/bpservices.h"
#include "ui/framework/tableheader.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/breakpoints/bpwindow.h"

namespace {

using bptest::Queued;
using bptest::RunJobs;

// Records the runs of commands that have no handler here.
struct CommandRecorder {
  QList<QPair<I32, QStringList>> runs;
  QList<QAction*> owned;
  QObject context;
  explicit CommandRecorder(const QList<I32>& ids) {
    for (I32 id : ids) {
      if (!CMD_GetAction(id)) {
        QAction* a = new QAction(&context);
        CMD_BindAction(id, a);
        owned.append(a);
      }
      CMD_SetEnabled(id, true);
      CMD_ConnectSlot(id, &context, [this, id]() { runs.append({id, CMD_GetArgs(id)}); }, false);
    }
  }
};

class BreakpointWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(ELF_Open(bptest::DemoElf()), 0);
    file = ELF_GetFileNo(QStringLiteral("main.c"));
  }
  static void TearDownTestSuite() { ELF_Close(); }
  void SetUp() override {
    CFG_Clear();
    device = new CDevice(false);
    window = new CBreakpointWindow(nullptr);
    PendingBreakpointJobs = 0;
  }
  void TearDown() override {
    delete window;
    delete device;
    PendingBreakpointJobs = 0;
  }
  CSrcLoc Line(U32 line) const { return CSrcLoc(file, line); }
  QAction* Act(int i) const { return window->Actions[i]; }
  static U32 file;
  CDevice* device = nullptr;
  CBreakpointWindow* window = nullptr;
};
U32 BreakpointWindowTest::file = 0;

TEST_F(BreakpointWindowTest, SettingsOfAFreshStoreAndTheirRoundTrip) {
  EXPECT_EQ(window->LastDialogInput, QStringLiteral("0"));
  // A fresh settings store: two panes of 50 pixels (Qt scales them to the
  // window not shown yet, keeping them equal).
  EXPECT_EQ(window->Splitter()->sizes().value(0), window->Splitter()->sizes().value(1));
  EXPECT_GT(window->Splitter()->sizes().value(1), 0);
  EXPECT_EQ(window->objectName(), QStringLiteral("Break & Tracepoints"));
  EXPECT_EQ(window->GetEmptyWindowText(DEBUG_STATES()), QStringLiteral("No breakpoints set"));
  window->Splitter()->setSizes({300, 120});
  window->LastDialogInput = QStringLiteral("main");
  const QList<int> sizes = window->Splitter()->sizes();
  delete window;
  window = nullptr;
  const CFG_GROUP_PATH group{QStringLiteral("AppData"), QStringLiteral("Break & Tracepoints")};
  EXPECT_EQ(CFG_GetValue(group, QStringLiteral("SplitterPos")).toInt(), sizes[0] + 10000 * sizes[1]);
  EXPECT_EQ(CFG_GetValue(group, QStringLiteral("LastDialogInput")).toString(), QStringLiteral("main"));
  window = new CBreakpointWindow(nullptr);
  EXPECT_EQ(window->LastDialogInput, QStringLiteral("main"));
}

// The window's two tables, breakpoints and vector catches, each keep their
// own columns: lines written at the end of one session bring back the same
// columns in the next, after every table saved its column titles (a column
// one table lacks is not new to the other).
TEST_F(BreakpointWindowTest, EachTableKeepsItsColumnsIntoTheNextSession) {
  auto visible = [](const CTableHeader* h) {
    QStringList out;
    for (int v = 0; v < h->count(); ++v)
      if (!h->isSectionHidden(h->logicalIndex(v))) out << h->GetColumnName(h->logicalIndex(v));
    return out;
  };
  QList<CTableHeader*> tables = window->findChildren<CTableHeader*>();
  ASSERT_EQ(tables.size(), 2);
  ASSERT_GE(tables[0]->count(), 3);
  ASSERT_GE(tables[1]->count(), 2);
  // Each table hides a column of its own, and both write their lines (and
  // with them their titles) as a save of the user file does.
  tables[0]->setSectionHidden(1, true);
  tables[1]->setSectionHidden(0, true);
  QStringList lines, shown;
  for (CTableHeader* h : tables) {
    QString line;
    h->GetUserConfigStr(line);
    lines << line;
    shown << visible(h).join(QLatin1Char('|'));
  }
  delete window;
  window = new CBreakpointWindow(nullptr);
  tables = window->findChildren<CTableHeader*>();
  ASSERT_EQ(tables.size(), 2);
  // Each table takes the first line of the window's name no other took, as
  // the main window hands them out.
  QSet<int> taken;
  for (int t = 0; t < tables.size(); ++t) {
    for (int i = 0; i < lines.size(); ++i) {
      if (taken.contains(i) || !tables[t]->ParseUserConfigStr(lines[i])) continue;
      taken.insert(i);
      break;
    }
    tables[t]->ApplyUserConfig();
    EXPECT_EQ(visible(tables[t]).join(QLatin1Char('|')).toStdString(), shown[t].toStdString())
        << "table " << t << ": " << lines[t].toStdString();
  }
}

TEST_F(BreakpointWindowTest, EnableAllAndDisableAllShareTheirKey) {
  window->UpdateActions();
  // No breakpoints at all: both hidden, the key belongs to Enable All.
  EXPECT_FALSE(Act(BP_ACT_ENABLE_ALL)->isVisible());
  EXPECT_FALSE(Act(BP_ACT_DISABLE_ALL)->isVisible());
  EXPECT_FALSE(Act(BP_ACT_ENABLE_ALL)->isEnabled());
  EXPECT_FALSE(Act(BP_ACT_DISABLE_ALL)->isEnabled());
  EXPECT_TRUE(Act(BP_ACT_DISABLE_ALL)->shortcut().isEmpty());
  EXPECT_EQ(Act(BP_ACT_ENABLE_ALL)->shortcut(), QKeySequence(CMD_GetShortcut(399)));
  EXPECT_EQ(Act(BP_ACT_ENABLE_ALL)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F9")));
  BP_PostSetBP(0x300, BP_STATE_ON, BP_TYPE_ANY);
  BP_PostSetBP(0x304, BP_STATE_DISABLED, BP_TYPE_ANY);
  RunJobs(*device);
  window->Refresh();
  EXPECT_TRUE(Act(BP_ACT_ENABLE_ALL)->isEnabled());
  EXPECT_TRUE(Act(BP_ACT_DISABLE_ALL)->isEnabled());
  EXPECT_TRUE(Act(BP_ACT_ENABLE_ALL)->isVisible());
  EXPECT_TRUE(Act(BP_ACT_DISABLE_ALL)->isVisible());
  EXPECT_TRUE(Act(BP_ACT_ENABLE_ALL)->shortcut().isEmpty());
  EXPECT_EQ(Act(BP_ACT_DISABLE_ALL)->shortcut(), QKeySequence(CMD_GetShortcut(400)));
}

// The actions of the menus and the tool bar show their pictures.
TEST_F(BreakpointWindowTest, ActionsShowTheirPictures) {
  int found = 0;
  for (QAction* a : window->Actions) {
    if (!a) continue;
    const QString name = a->objectName();
    if (name != "actionBPDisable" && name != "actionBPEditDialog" && name != "actionBPClearAllBP" &&
        name != "actionBPSetDialogWP" && name != "actionBPClearAllVC")
      continue;
    found++;
    EXPECT_FALSE(a->icon().isNull()) << name.toStdString();
    EXPECT_FALSE(a->icon().pixmap(16, 16).isNull()) << name.toStdString();
  }
  EXPECT_EQ(found, 5);
  EXPECT_FALSE(window->windowIcon().pixmap(16, 16).isNull());
}

TEST_F(BreakpointWindowTest, SelectionFollowsTheStore) {
  // A line without code selects the next code line.
  window->OnSrcLocSelected(Line(112), 0);
  EXPECT_EQ(LastSelectedSrcLoc.line, 112u);
  EXPECT_EQ(window->CurrentBreakpoint.SrcLoc.line, 113u);
  EXPECT_TRUE(Act(BP_ACT_SET)->isEnabled());
  EXPECT_FALSE(Act(BP_ACT_CLEAR)->isEnabled());
  EXPECT_TRUE(Act(BP_ACT_SET_START_TP)->isEnabled());
  EXPECT_FALSE(Act(BP_ACT_SET_WP)->isEnabled()) << "no data breakpoint for a source line";
  window->SetBreakpointOnSrcLoc(window->CurrentBreakpoint.SrcLoc, BP_STATE_ON, BP_TYPE_ANY);
  RunJobs(*device);
  window->Refresh();
  EXPECT_FALSE(Act(BP_ACT_SET)->isEnabled());
  EXPECT_TRUE(Act(BP_ACT_CLEAR)->isEnabled());
  EXPECT_TRUE(Act(BP_ACT_DISABLE)->isEnabled());
  // Cleared through the device: Clear turns into Set for the same place.
  window->ClearBreakpointOnSrcLoc(Line(113));
  RunJobs(*device);
  window->Refresh();
  EXPECT_EQ(window->CurrentBreakpoint.SrcLoc.line, 113u);
  EXPECT_TRUE(Act(BP_ACT_SET)->isEnabled());
  EXPECT_FALSE(Act(BP_ACT_CLEAR)->isEnabled());
  // An instruction selection gives candidates of all three kinds.
  window->OnInstSelected((1ull << 32) + 4);
  EXPECT_EQ(window->CurrentWatchpoint.Addr, 4u);
  EXPECT_TRUE(Act(BP_ACT_SET_WP)->isEnabled());
  EXPECT_EQ(window->CurrentBreakpoint.Address, (1ull << 32) + 4);
}

TEST_F(BreakpointWindowTest, ShiftedLinesMoveTheirBreakpoints) {
  window->BreakpointsModel->SetSrcLocState(CSrcLoc(file, 40), BP_STATE_ON, BP_TYPE_ANY);
  window->BreakpointsModel->SetSrcLocState(CSrcLoc(file, 30), BP_STATE_ON, BP_TYPE_ANY);
  window->ShiftBreakpointLines(CSrcLoc(file, 35), 2);
  EXPECT_TRUE(window->GetBreakpointAtSrcLoc(CSrcLoc(file, 42)).SrcLoc.IsValid());
  EXPECT_FALSE(window->GetBreakpointAtSrcLoc(CSrcLoc(file, 40)).SrcLoc.IsValid());
  EXPECT_TRUE(window->GetBreakpointAtSrcLoc(CSrcLoc(file, 30)).SrcLoc.IsValid());
  window->ShiftBreakpointLines(CSrcLoc(file, 30), -3);
  EXPECT_TRUE(window->GetBreakpointAtSrcLoc(CSrcLoc(file, 27)).SrcLoc.IsValid());
  EXPECT_TRUE(window->GetBreakpointAtSrcLoc(CSrcLoc(file, 39)).SrcLoc.IsValid());
  RunJobs(*device);
}

// The OK button reads "Clear" for a breakpoint in any state but off, since
// accepting clears it.
TEST_F(BreakpointWindowTest, InputDialogButtonFollowsWhatAcceptingDoes) {
  BP_PostSetBP(0x80000000, BP_STATE_DISABLED, BP_TYPE_ANY);
  BP_PostSetBP(0x80000010, BP_STATE_ON, BP_TYPE_ANY);
  RunJobs(*device);
  window->Refresh();
  CInputDialog dialog(window);
  QObject::connect(&dialog, &CInputDialog::TextValueChanged, window, &CBreakpointWindow::OnInputDialogValueChanged);
  QPushButton* ok = CInputDialog::GetButtonBox(&dialog)->button(QDialogButtonBox::Ok);
  struct Case {
    const char* text;
    bool enabled;
    const char* label;
  } cases[] = {{"0x80000000", true, "Clear"}, {"0x80000010", true, "Clear"}, {"0x80000020", true, "Set"}, {"((", false, "Set"}};
  for (const Case& c : cases) {
    emit dialog.TextValueChanged(QString::fromLatin1(c.text));
    EXPECT_EQ(ok->isEnabled(), c.enabled) << c.text;
    EXPECT_EQ(ok->text(), QLatin1String(c.label)) << c.text;
  }
}

QString _answer;
int _Answer(CInputDialog* dialog) {
  dialog->lineEdit->setText(_answer);
  dialog->SetResult(1);
  return 1;
}

TEST_F(BreakpointWindowTest, InputDialogRunsTheCommands) {
  CommandRecorder rec({CMD_BREAK_SET, CMD_BREAK_CLEAR, CMD_BREAK_SET_ON_SRC, CMD_BREAK_CLEAR_ON_SRC});
  CInputDialog::RunHook = _Answer;
  struct Case {
    const char* text;
    I32 command;
  } cases[] = {{"main", CMD_BREAK_SET_ON_SRC}, {"0x80000000", CMD_BREAK_SET}, {"abc", CMD_BREAK_SET}, {"20", CMD_BREAK_SET}};
  for (const Case& c : cases) {
    rec.runs.clear();
    _answer = QString::fromLatin1(c.text);
    window->OnActionSetDialogTriggeredBP();
    ASSERT_EQ(rec.runs.size(), 1) << c.text << " resolves to " << std::hex << BP_GetAddressOfText(_answer)
                                  << " enabled " << CMD_IsEnabled(c.command) << " bound " << (CMD_GetAction(c.command) != nullptr);
    EXPECT_EQ(rec.runs[0].first, c.command) << c.text;
    EXPECT_EQ(rec.runs[0].second, QStringList{QString::fromLatin1(c.text)}) << c.text;
    EXPECT_EQ(window->LastDialogInput, QString::fromLatin1(c.text));
  }
  // Once a breakpoint is at main, the same text clears it. A breakpoint on
  // main stops where its body begins, after the prologue, at line 114
  // (gdb's `break main`); so does one on the opening line 113, which holds
  // only the prologue (gdb's `break FILE:113`).
  // The command the dialog runs for "main" with a breakpoint on a line.
  auto commandForMainWithBreakpointOn = [&](U32 line) {
    window->SetBreakpointOnSrcLoc(Line(line), BP_STATE_ON, BP_TYPE_ANY);
    RunJobs(*device);
    window->Refresh();
    rec.runs.clear();
    _answer = QStringLiteral("main");
    window->OnActionSetDialogTriggeredBP();
    return rec.runs.size() == 1 ? rec.runs[0].first : -1;
  };
  EXPECT_EQ(commandForMainWithBreakpointOn(113), CMD_BREAK_CLEAR_ON_SRC);
  EXPECT_EQ(commandForMainWithBreakpointOn(114), CMD_BREAK_CLEAR_ON_SRC);
  CInputDialog::RunHook = nullptr;
}

// Set on a selected line without code sets the next code line and says so.
TEST_F(BreakpointWindowTest, SetOnALineWithoutCodeTakesTheNextCodeLine) {
  CommandRecorder rec({CMD_BREAK_SET_ON_SRC, CMD_BREAK_SET});
  window->OnSrcLocSelected(Line(112), 0);
  ASSERT_EQ(window->CurrentBreakpoint.SrcLoc.line, 113u);
  TEST_LogCapture log;
  window->OnActionSetTriggeredBP();
  ASSERT_EQ(rec.runs.size(), 1);
  EXPECT_EQ(rec.runs[0].first, CMD_BREAK_SET_ON_SRC);
  EXPECT_EQ(rec.runs[0].second, QStringList{window->CurrentBreakpoint.GetLocationText()});
  EXPECT_TRUE(rec.runs[0].second.value(0).contains(QStringLiteral("main.c:113"))) << rec.runs[0].second.value(0).toStdString();
  EXPECT_EQ(log.Count("Cannot set breakpoint on source location \"main.c:112\". Setting breakpoint on next code line "
                      "\"main.c:113:1\" instead."),
            1)
      << log.Text();
  // A line with code sets without the note.
  rec.runs.clear();
  window->OnSrcLocSelected(Line(116), 0);
  TEST_LogCapture quiet;
  window->OnActionSetTriggeredBP();
  ASSERT_EQ(rec.runs.size(), 1);
  EXPECT_EQ(quiet.Count("Cannot set breakpoint"), 0);
}

// A text that resolves nowhere runs no command and is not remembered.
TEST_F(BreakpointWindowTest, InputDialogTextThatResolvesNowhere) {
  CommandRecorder rec({CMD_BREAK_SET, CMD_BREAK_CLEAR, CMD_BREAK_SET_ON_SRC, CMD_BREAK_CLEAR_ON_SRC});
  CInputDialog::RunHook = _Answer;
  window->LastDialogInput = QStringLiteral("main");
  for (const char* text : {"no_such_place_anywhere", "nosuchfile.c:3", "(("}) {
    _answer = QString::fromLatin1(text);
    window->OnActionSetDialogTriggeredBP();
    EXPECT_TRUE(rec.runs.isEmpty()) << text;
    EXPECT_EQ(window->LastDialogInput, QStringLiteral("main")) << text;
  }
  CInputDialog::RunHook = nullptr;
}

// A dropped program symbol sets a data breakpoint, any other text a code
// breakpoint at that source location.
TEST_F(BreakpointWindowTest, DropsSetDataOrCodeBreakpoints) {
  CommandRecorder rec({CMD_BREAK_SET_ON_SYMBOL, CMD_BREAK_SET_ON_SRC});
  struct Case {
    const char* text;
    I32 command;
    QStringList args;
  } cases[] = {
      {"g_loop_counter", CMD_BREAK_SET_ON_SYMBOL, {"g_loop_counter", "2", "0"}},
      {"main.c:116", CMD_BREAK_SET_ON_SRC, {"main.c:116"}},
  };
  for (const Case& c : cases) {
    rec.runs.clear();
    QMimeData mime;
    mime.setText(QString::fromLatin1(c.text));
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    window->OnDragDrop(&drop);
    ASSERT_EQ(rec.runs.size(), 1) << c.text;
    EXPECT_EQ(rec.runs[0].first, c.command) << c.text;
    EXPECT_EQ(rec.runs[0].second, c.args) << c.text;
    EXPECT_TRUE(drop.isAccepted()) << c.text;
  }
}

// A dock's title bar shows its title as it stands, docked or floating.
TEST_F(BreakpointWindowTest, DockTitleHasOneAmpersandDockedOrFloating) {
  QDockWidget dock;
  CBreakpointWindow* docked = new CBreakpointWindow(&dock);
  dock.setWidget(docked);
  docked->OnFloatingStateChanged(false);
  EXPECT_EQ(dock.windowTitle(), QStringLiteral("Break & Tracepoints"));
  docked->OnFloatingStateChanged(true);
  EXPECT_EQ(dock.windowTitle(), QStringLiteral("Break & Tracepoints"));
}

// The first program after start-up clears nothing; the same one opened
// again keeps the breakpoints; another one clears them in the device.
TEST_F(BreakpointWindowTest, ProgramReopenedKeepsAnotherClears) {
  auto clears = [&] {
    int n = 0;
    for (const bptest::QueuedJob& q : Queued(*device))
      n += q.Job.JobType == JT_CLEAR_ALL_BPS || q.Job.JobType == JT_CLEAR_ALL_WPS || q.Job.JobType == JT_CLEAR_ALL_TPS;
    return n;
  };
  BP_PostSetBP(0x300, BP_STATE_ON, BP_TYPE_ANY);
  RunJobs(*device);
  CBreakpointState::Instance()->OnProgramFileOpened(bptest::DemoElf());
  EXPECT_EQ(clears(), 0);
  RunJobs(*device);
  window->Refresh();
  ASSERT_EQ(window->GetBreakpointAtAddr(0x300).State, (U32)BP_STATE_ON);
  CBreakpointState::Instance()->OnProgramFileOpened(bptest::DemoElf());
  RunJobs(*device);
  window->Refresh();
  EXPECT_EQ(window->GetBreakpointAtAddr(0x300).State, (U32)BP_STATE_ON);
  EXPECT_GE(device->BpListFind(0x300), 0);
  CBreakpointState::Instance()->OnProgramFileOpened(QStringLiteral("/tmp/another.elf"));
  EXPECT_GE(clears(), 3);
  RunJobs(*device);
  window->Refresh();
  EXPECT_FALSE(window->HasBreakpoints());
  EXPECT_LT(device->BpListFind(0x300), 0);
  EXPECT_EQ(PendingBreakpointJobs, 0);
}

// The visible entries of the next popup menu, which is closed at once.
QList<QAction*> _MenuEntries(const std::function<void()>& open) {
  QList<QAction*> entries;
  bool seen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || seen) return;
    seen = true;
    for (QAction* a : menu->actions())
      if (a->isVisible() && !a->isSeparator()) entries << a;
    menu->close();
  });
  poll.start(10);
  open();
  return entries;
}

QString _Texts(const QList<QAction*>& entries) {
  QStringList texts;
  for (QAction* a : entries) texts << a->text();
  return texts.join('|');
}

// The breakpoint view's menu: the current row's actions that fit it, then
// the window-wide ones; nothing while the view has no focus.
TEST_F(BreakpointWindowTest, ContextMenuOffersWhatFitsTheRow) {
  BP_PostSetBP(0x300, BP_STATE_ON, BP_TYPE_ANY);
  RunJobs(*device);
  window->resize(600, 400);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  window->Refresh();
  CTreeView* view = window->BreakpointsView();
  window->activateWindow();
  view->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
  // The focus report the host relays from the application.
  window->OnFocusChanged(nullptr, view);
  ASSERT_TRUE(window->HasFocus());
  // The row clicked makes its breakpoint current.
  view->setCurrentIndex(view->model()->index(0, 0));
  window->OnItemClicked(view->model()->index(0, 0));
  ASSERT_EQ(window->CurrentBreakpoint.Address, 0x300u);
  const QList<QAction*> withRow = _MenuEntries([&] { window->OnContextMenuRequested(QPoint(5, 5)); });
  for (int i : {BP_ACT_CLEAR, BP_ACT_DISABLE, BP_ACT_EDIT_DIALOG, BP_ACT_SET_DIALOG, BP_ACT_SET_DIALOG_WP,
                BP_ACT_SET_DIALOG_TP, BP_ACT_DISABLE_ALL})
    EXPECT_TRUE(withRow.contains(Act(i))) << Act(i)->text().toStdString() << " in " << _Texts(withRow).toStdString();
  for (int i : {BP_ACT_SET, BP_ACT_ENABLE, BP_ACT_ENABLE_ALL, BP_ACT_CLEAR_WP, BP_ACT_SET_START_TP})
    EXPECT_FALSE(withRow.contains(Act(i))) << Act(i)->text().toStdString() << " in " << _Texts(withRow).toStdString();
  EXPECT_LT(withRow.indexOf(Act(BP_ACT_CLEAR)), withRow.indexOf(Act(BP_ACT_SET_DIALOG)));
  // "Clear All" names the breakpoints, or the vector catches while their
  // view has the focus, though a breakpoint is current.
  EXPECT_EQ(window->GetClearAllPostfix(), QStringLiteral("Breakpoints"));
  QApplication::setActiveWindow(window);
  window->VectorCatchView()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->VectorCatchView()->hasFocus(); }));
  EXPECT_EQ(window->GetClearAllPostfix(), QStringLiteral("Vector Catches"));
  QApplication::setActiveWindow(window);
  view->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
  // Without a current row only the window-wide entries.
  view->setCurrentIndex(QModelIndex());
  const QList<QAction*> noRow = _MenuEntries([&] { window->OnContextMenuRequested(QPoint(5, 5)); });
  EXPECT_FALSE(noRow.contains(Act(BP_ACT_CLEAR))) << _Texts(noRow).toStdString();
  EXPECT_TRUE(noRow.contains(Act(BP_ACT_SET_DIALOG))) << _Texts(noRow).toStdString();
  // Without the focus: no menu.
  window->Splitter()->setFocus();
  QApplication::processEvents();
  window->OnFocusChanged(view, nullptr);
  if (!view->hasFocus()) {
    const QList<QAction*> none = _MenuEntries([&] {
      window->OnContextMenuRequested(QPoint(5, 5));
      QCoreApplication::processEvents();  // a menu runs within the call; none may be left to open after it
    });
    EXPECT_TRUE(none.isEmpty()) << _Texts(none).toStdString();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
}

// A connection that downloads the program sends the lists only once the
// download is done; an attach, or a download without a program, at once.
// The store hears the connection, the window the download.
TEST_F(BreakpointWindowTest, DownloadConnectionWaitsForTheDownload) {
  auto sets = [&] {
    int n = 0;
    for (const bptest::QueuedJob& q : Queued(*device)) n += q.Job.JobType == JT_SET_BP || q.Job.JobType == JT_SET_BPS;
    return n;
  };
  BP_PostSetBP(0x300, BP_STATE_ON, BP_TYPE_ANY);
  RunJobs(*device);
  window->Refresh();
  CProject::Instance()->SetProgramFile(bptest::DemoElf());
  CBreakpointState::Instance()->OnDeviceConnectDone(CM_DOWNLOAD_RESET);
  EXPECT_EQ(sets(), 0) << "nothing before the download";
  CBreakpointState::Instance()->OnProgramFileDownloaded(QString());
  EXPECT_EQ(sets(), 0) << "an empty path is no download";
  CBreakpointState::Instance()->OnProgramFileDownloaded(bptest::DemoElf());
  EXPECT_GE(sets(), 1);
  RunJobs(*device);
  CBreakpointState::Instance()->OnProgramFileDownloaded(bptest::DemoElf());
  EXPECT_EQ(sets(), 0) << "sent once per connection";
  CBreakpointState::Instance()->OnDeviceConnectDone(CM_ATTACH);
  EXPECT_GE(sets(), 1);
  RunJobs(*device);
  CProject::Instance()->SetProgramFile(QString());
  CBreakpointState::Instance()->OnDeviceConnectDone(CM_DOWNLOAD_RESET);
  EXPECT_GE(sets(), 1) << "no program to download: sent at once";
  RunJobs(*device);
  EXPECT_EQ(PendingBreakpointJobs, 0);
}

TEST_F(BreakpointWindowTest, ConditionalHitsAndSkipCounts) {
  BP_PostSetBP(0x400, BP_STATE_ON, BP_TYPE_ANY);
  BP_PostSetBP(0x404, BP_STATE_DISABLED, BP_TYPE_ANY);
  RunJobs(*device);
  window->Refresh();
  CBreakpoint bp = window->GetBreakpointAtAddr(0x400);
  bp.SkipCount = 3;
  window->UpdateBreakpoint(bp);
  EXPECT_EQ(device->BpListGet(0x400).EvalCond, 1);
  // The device counts hits; the fourth one stops.
  QList<bool> stops;
  for (int hit = 1; hit <= 8; hit++) {
    BP entry = device->BpListGet(0x400);
    entry.HitCnt = (U64)hit;
    device->SetBreakpoint(entry);
    stops.append(window->DecideHit(0x400));
  }
  EXPECT_EQ(stops, QList<bool>({false, false, false, true, true, true, true, true}));
  EXPECT_TRUE(window->DecideHit(0x404)) << "a disabled breakpoint always stops";
  EXPECT_TRUE(window->DecideHit(0x999)) << "an unknown address always stops";
}

QStringList _console;
void _ConsolePrint(const QString& text, int msgClass) { _console << QString::number(msgClass) + QLatin1Char(':') + text; }
bool _closing = false;
bool _AppClosing() { return _closing; }
QStringList _boxes;
void _ShowMessage(const QString& title, const QString& text) { _boxes << title + QLatin1Char(':') + text; }

TEST_F(BreakpointWindowTest, ExtraActionsRunInOrder) {
  BP_SERVICES services{};
  services.consolePrint = _ConsolePrint;
  services.showMessage = _ShowMessage;
  services.appClosing = _AppClosing;
  TEST_ServicesGuard<BP_SERVICES> guard(BP_SetServices, BP_Services, services);
  _console.clear();
  _boxes.clear();
  BP_PostSetBP(0x500, BP_STATE_ON, BP_TYPE_ANY);
  RunJobs(*device);
  window->Refresh();
  CBreakpoint bp = window->GetBreakpointAtAddr(0x500);
  bp.ConsoleMsg = QStringLiteral("loop, again");
  bp.PopupMsg = QStringLiteral("stopped");
  bp.ScriptCallback = QStringLiteral("OnHit");
  window->UpdateBreakpoint(bp);
  _closing = true;
  TEST_LogCapture log;
  window->ExecuteExtraActions(0x500);
  _closing = false;
  EXPECT_NE(log.Text().find("Not executing script function: OnHit. Project is about to close"), std::string::npos);
  EXPECT_EQ(_console, QStringList{QStringLiteral("15:loop, again")});
  EXPECT_EQ(_boxes, QStringList{QStringLiteral("Breakpoint:stopped")});
  window->ExecuteExtraActions(0x504);
  EXPECT_EQ(_console.size(), 1) << "nothing at an address without a breakpoint";
}

TEST_F(BreakpointWindowTest, VectorCatchSetting) {
  EXPECT_EQ(window->GetUserSettings().last(), (int)BP_USER_SETTING_VECTOR_CATCH);
  EXPECT_EQ(window->GetUserSetting(QStringLiteral("VectorCatchIndexMask")), (int)BP_USER_SETTING_VECTOR_CATCH);
  EXPECT_EQ(window->GetUserSettingValueStr(BP_USER_SETTING_VECTOR_CATCH), QStringLiteral("0"))
      << "without core support the mask is 0";
  EXPECT_TRUE(window->SetUserSetting(QStringLiteral("VectorCatchIndexMask"), QStringLiteral("4294967295")));
  QList<bptest::QueuedJob> jobs = Queued(*device);
  ASSERT_EQ(jobs.size(), 1);
  EXPECT_EQ(jobs[0].Job.JobType, JT_WRITE_VECTOR_CATCH);
  EXPECT_EQ(jobs[0].Job.Param0, 0xFFFFFFFFu);
  EXPECT_EQ(PendingBreakpointJobs, 0) << "vector-catch writes are not counted";
  window->SetUserSetting(QStringLiteral("VectorCatchIndexMask"), QStringLiteral("x"));
  jobs = Queued(*device);
  EXPECT_EQ(jobs.last().Job.Param0, 0u);
  RunJobs(*device);
}

// Code (source and address), data (symbol and address) and trace lines are
// written, read into a fresh window and written again identically.
TEST_F(BreakpointWindowTest, UserFileRoundTrip) {
  CBreakpoint src;
  window->SetBreakpointOnSrcLoc(Line(116), BP_STATE_ON, BP_TYPE_ANY);
  BP_PostSetBP(0x600, BP_STATE_DISABLED, BP_TYPE_SOFT);
  CWatchpoint w;
  w.Addr = 0x20000000;
  w.State = BP_STATE_ON;
  w.AccessType = AT_READ_WRITE;
  BP_PostSetWatchpoint(w);
  // By symbol, set while no target can read its value.
  BP_PostSetWatchpoint(
      CWatchpoint::FromExpression(QStringLiteral("g_loop_counter"), BP_STATE_DISABLED, AT_WRITE_ONLY, AW_ANY, 0, ~0ull));
  TP tp = TP_Make(TP_OP_STOP_TRACE, QStringLiteral("0x700"));
  tp.State = BP_STATE_ON;
  BP_PostSetTracepoint(tp);
  RunJobs(*device);
  window->Refresh();
  CBreakpoint edited = window->GetBreakpointAtSrcLoc(Line(116));
  edited.Condition = QStringLiteral("g_loop_counter == 7");
  edited.ConsoleMsg = QStringLiteral("loop, again");
  window->UpdateBreakpoint(edited);
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, 0);
  const QStringList lines = window->GetBreakpointLines();
  ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Breakpoint=")));
  EXPECT_TRUE(lines[0].contains(QStringLiteral("main.c:116")));
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("DataBreakpoint=0x20000000")));
  EXPECT_EQ(lines[3], QStringLiteral("DataBreakpoint=g_loop_counter, State=Disabled"));
  EXPECT_TRUE(lines[4].startsWith(QStringLiteral("Tracepoint=0x00000700")));

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("demo.vxdebug.user"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(("\"" + lines[0] + "\"\n" + lines.mid(1).join('\n') + "\n").toUtf8());
  f.close();
  delete window;
  delete device;
  device = new CDevice(false);
  window = new CBreakpointWindow(nullptr);
  const CUserFile userFile(path);
  window->ConfigureUser(userFile);
  RunJobs(*device);
  window->Refresh();
  // Properties of the code lines follow once the device holds the addresses.
  for (const QString& line : userFile.GetLines(QStringLiteral("Breakpoint")))
    window->UpdateBreakpoint(window->MergeWithExisting(CBreakpoint(line.mid(line.startsWith('"') ? 1 : 0).chopped(line.endsWith('"') ? 1 : 0))));
  EXPECT_EQ(window->GetBreakpointLines(), lines);

  // With saving switched off the file's lines stay.
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, 8);
  window->SetBreakpointOnSrcLoc(Line(62), BP_STATE_ON, BP_TYPE_ANY);
  const QStringList kept = window->GetUserConfigStr(userFile).split('\n');
  const QStringList fileLines = userFile.GetLines(QStringLiteral("Breakpoint")) +
                                userFile.GetLines(QStringLiteral("DataBreakpoint")) + userFile.GetLines(QStringLiteral("Tracepoint"));
  EXPECT_EQ(kept.mid(0, fileLines.size()), fileLines);
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, 0);
  RunJobs(*device);
}

TEST_F(BreakpointWindowTest, RestoredLineWithoutCodeIsReported) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.vxdebug.user"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("Breakpoint=%1:5000, State=BP_STATE_ON\n").arg(ELF_GetFilePath(file)).toUtf8());
  f.close();
  TEST_LogCapture log;
  window->ConfigureUser(CUserFile(path));
  EXPECT_NE(log.Text().find("best fit location could not be found"), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find(":5000"), std::string::npos) << log.Text();
  EXPECT_FALSE(window->HasBreakpoints());
}

}  // namespace

namespace {

// A data breakpoint the device refused is reported on every refresh.
TEST_F(BreakpointWindowTest, RefusedDataBreakpointsAreReported) {
  WP w = WP_New(0x100);
  w.State = BP_STATE_DISABLED;
  w.ErrorCode = (I32)0x80000004u;
  device->WpListInsert(w);
  for (int i = 0; i < 2; i++) {
    TEST_LogCapture log;
    window->Refresh();
    EXPECT_NE(log.Text().find("Error setting data breakpoint @ 0x100: no more data comparison units"), std::string::npos)
        << log.Text();
  }
  EXPECT_EQ(window->BreakpointsModel->Watchpoints().size(), 1) << "the refused entry stays listed";
}

}  // namespace
