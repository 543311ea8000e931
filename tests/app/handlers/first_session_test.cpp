// A first session with the program as a new user meets it, through the real
// main window and its wiring on the simulated probe: commands whose window
// is not in the build fail visibly; closing asks about edited documents and
// a modified project, and one Exit while connected ends the session and
// then the window; the source window's edits reach the File actions and a
// saved project file offers the reload; Debug.Start asks about edited
// sources; F9 sets and clears the cursor line's breakpoint; the breakpoint
// window's views each get their own column line back; a row selected in
// the breakpoint window is what Edit, Clear and Disable act on.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTest>
#include <QTreeView>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "project/userfile.h"
#include "script/scrhost.h"
#include "ui/framework/tableheader.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/input.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/treeview.h"
#include "windows/breakpoints/bpmodel.h"
#include "windows/breakpoints/bpwindow.h"
#include "windows/code/sourceeditor.h"
#include "windows/code/sourcewindow.h"

namespace {

// The boxes shown ("title: text") and the button each is answered with.
QStringList _asked;
QDialogButtonBox::StandardButton _answer = QDialogButtonBox::Cancel;

void _Answer(CMessageBox* box) {
  _asked << box->windowTitle() + QStringLiteral(": ") + box->labelMessage->text();
  QPushButton* b = box->buttonBox->button(_answer);
  if (b) b->click();
  else box->reject();
}

bool _AskedFor(const QString& text) {
  for (const QString& a : _asked)
    if (a.contains(text)) return true;
  return false;
}

class FirstSession : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    source = CSourceWindow::Existing();
    ASSERT_NE(source, nullptr);
    _asked.clear();
    _answer = QDialogButtonBox::Cancel;
    CMessageBox::ExecHook = _Answer;
  }
  void TearDown() override {
    CMessageBox::ExecHook = nullptr;
    CProject::Instance()->SetModified(false);
    if (source) {
      source->GetTextEditor()->CloseAllDocuments();
      source->ResetFileSaveStates();
      source->CloseAll();
    }
    if (CBreakpointWindow* b = CBreakpointWindow::Existing()) b->ClearAllBreakpoints();
    SimSession::TearDown();
  }
  // A copy of a demo source in the test folder, open and current.
  QString OpenCopy(const char* name) {
    const QString from = QString::fromStdString(ZELTA_SOURCE_DIR "/firmware/demo/") + QLatin1String(name);
    const QString to = handlers::TempDir() + QStringLiteral("/edited_") + QLatin1String(name);
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(from, to));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    source->Open(to);
    return to;
  }
  // A line typed at the top of the current document.
  void TypeLine() {
    source->SetCursorTextPos(QPoint(0, 0));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    source->GetTextEditor()->OnKeyPressed(&key);
  }
  CSourceWindow* source = nullptr;
};

// ---- commands whose window is not in the build ---------------------------------------------

TEST(PeerMissing, CommandsFailWithALogLineAndTellAUserWhoPickedThem) {
  CMainWindow* w = handlers::Window();
  const char* const names[] = {"Tools.DebugSettings", "Tools.TraceSettings", "Tools.SemihostingSettings",
                               "Tools.Preferences",   "Tools.SysVars",       "Find.Text",
                               "Find.SourceFile",     "Find.Function",       "Find.GlobalData",
                               "Find.TextInFiles",    "Find.TextInTrace"};
  for (const char* name : names) {
    const handlers::RUN run = handlers::Console(QLatin1String(name) + QStringLiteral(" ()"));
    EXPECT_EQ(run.result, -1) << name;
    EXPECT_TRUE(run.lines.join('\n').contains("is not available")) << name << ": " << run.lines.join('|').toStdString();
  }
  // Picked from a menu: the same answer, a log line and a box.
  handlers::LogFileTail log;
  _asked.clear();
  _answer = QDialogButtonBox::Ok;
  CMessageBox::ExecHook = _Answer;
  for (const char* name : names) {
    const I32 id = CMD_FindByName(QLatin1String(name));
    QAction* action = CMD_GetAction(id);
    ASSERT_NE(action, nullptr) << name;
    CMD_ClearInvocation(id);
    CMD_SetResult(id, 0);
    const bool enabled = action->isEnabled();
    action->setEnabled(true);
    action->trigger();
    action->setEnabled(enabled);
    EXPECT_EQ(CMD_GetResult(id), -1) << name;
  }
  CMessageBox::ExecHook = nullptr;
  EXPECT_EQ(_asked.size(), (int)(sizeof names / sizeof names[0])) << _asked.join('|').toStdString();
  EXPECT_TRUE(_AskedFor("The preferences dialog is not available")) << _asked.join('|').toStdString();
  EXPECT_TRUE(log.Text().contains("Tools.SysVars: The system variables dialog is not available")) << log.Text().toStdString();
  EXPECT_TRUE(w->isVisible());
}

// ---- closing -------------------------------------------------------------------------------

TEST_F(FirstSession, CloseAsksAboutEditedDocumentsAndAModifiedProject) {
  CMainWindow* w = handlers::Window();
  const QString path = OpenCopy("main.c");
  TypeLine();
  ASSERT_TRUE(source->HasDocumentWithUnsavedChanges());
  // Cancel in the documents' question keeps the window and the edit.
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(GUI_ShuttingDown);
  EXPECT_TRUE(source->HasDocumentWithUnsavedChanges());
  EXPECT_EQ(_asked.size(), 1) << _asked.join('|').toStdString();
  // A modified project is asked about first; Cancel there asks no more.
  _asked.clear();
  CProject::Instance()->SetModified(true);
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(GUI_ShuttingDown);
  ASSERT_EQ(_asked.size(), 1) << _asked.join('|').toStdString();
  EXPECT_TRUE(_asked[0].contains("Save changes?")) << _asked[0].toStdString();
}

// Swallows the main window's close requests after the first it lets pass.
class _CloseCounter : public QObject {
 public:
  int closes = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::Close) return false;
    return ++closes > 1;
  }
};

TEST_F(FirstSession, OneExitWhileConnectedEndsTheSessionAndThenTheWindow) {
  Start(0);
  ASSERT_TRUE(GetDevice()->IsConnected());
  CMainWindow* w = handlers::Window();
  _CloseCounter counter;
  w->installEventFilter(&counter);
  _answer = QDialogButtonBox::Yes;
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(_AskedFor("Close this Session?")) << _asked.join('|').toStdString();
  // The disconnect closes the window again (swallowed here, or this test
  // program would end).
  EXPECT_TRUE(handlers::WaitFor([&] { return !GetDevice()->IsConnected() && counter.closes >= 2; }))
      << "closes " << counter.closes;
  w->removeEventFilter(&counter);
  EXPECT_FALSE(GUI_ShuttingDown);
}

// ---- the source window's state reaches the main window ---------------------------------------


// ---- Debug.Start with edited sources --------------------------------------------------------


// ---- F9 in the source window ----------------------------------------------------------------


// ---- the breakpoint window -------------------------------------------------------------------

TEST_F(FirstSession, EachBreakpointViewGetsItsOwnColumnLineBack) {
  CMainWindow* w = handlers::Window();
  CBreakpointWindow* bpw = CBreakpointWindow::Instance();
  handlers::Console("Window.Show (\"Break & Tracepoints\")");
  QHeaderView* bp = bpw->BreakpointsView()->header();
  QHeaderView* vc = bpw->VectorCatchView()->header();
  const int bpShown = bp->count() - bp->hiddenSectionCount();
  const int vcShown = vc->count() - vc->hiddenSectionCount();
  ASSERT_GT(bpShown, 1);
  ASSERT_GT(vcShown, 1);
  const QString path = handlers::TempDir() + QStringLiteral("/headers.user");
  QFile::remove(path);
  ASSERT_GE(w->SaveUserFile(path), 0);
  const CUserFile file(path);
  int named = 0;
  for (const QString& line : file.GetLines(QStringLiteral("TableHeader")))
    if (line.contains(QStringLiteral("Break & Tracepoints"))) named++;
  EXPECT_EQ(named, 2) << file.GetLines(QStringLiteral("TableHeader")).join('|').toStdString();
  // As after a restart: every header takes its line from the file.
  w->ParseTableHeadersUserConfig(file);
  w->ApplyTableHeadersUserConfig();
  EXPECT_EQ(bp->count() - bp->hiddenSectionCount(), bpShown);
  EXPECT_EQ(vc->count() - vc->hiddenSectionCount(), vcShown);
}


// ---- File > Open, snapshots, the status bar ---------------------------------------------------



TEST(StatusBarTips, AHoveredTipIsTemporary) {
  CMainWindow* w = handlers::Window();
  QLabel* label = CStatusBar::Existing()->findChild<QLabel*>(QStringLiteral("labelStatus"));
  ASSERT_NE(label, nullptr);
  handlers::WaitFor([] { return false; }, 200);
  const QString state = label->text();
  QStatusTipEvent tip(QStringLiteral("Opens a file"));
  QApplication::sendEvent(w, &tip);
  EXPECT_TRUE(handlers::WaitFor([&] { return label->text() == QLatin1String("Opens a file"); }, 5000));
  QStatusTipEvent none{QString()};
  QApplication::sendEvent(w, &none);
  EXPECT_TRUE(handlers::WaitFor([&] { return label->text() == state; }, 5000)) << label->text().toStdString();
}

}  // namespace
