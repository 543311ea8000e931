// A first session with the program as a new user meets it, through the real
// main window and its wiring on the simulated probe: commands whose window
// is not in the build fail visibly; closing asks about edited documents and
// a modified project, and one Exit while connected ends the session and
// then the window; the source window's edits reach the File actions and a
// saved project file offers the reload; Debug.Start asks about edited
// sources; F9 in the source window sets and clears the cursor line's
// breakpoint; the breakpoint window's views each get their own column line
// back, its filter bar filters, its descriptions keep their colours, and
// a row selected there is what Disable and Clear act on; File >
// Open asks; an address answers offline; the status bar's run
// state; the About box, the dock title, the document tab's label and the
// header bar's function; no window action without its command.
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTest>
#include <QHash>
#include <cstdlib>
#include <QImage>
#include <QTabBar>
#include <QTimer>
#include <QTreeView>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/msgcatalog.h"
#include "handlers_env.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "project/userfile.h"
#include "script/scrhost.h"
#include "ui/framework/filterheaderview.h"
#include "ui/framework/tableheader.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/input.h"
#include "ui/widgets/itemdelegate.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/breakpoints/bpmodel.h"
#include "ui/windows/breakpoints/bpwindow.h"
#include "ui/windows/code/sourceeditor.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/search/findreplacedialog.h"
#include "ui/windows/trace/tracefind.h"
#include "common/services_guard.h"

// Defined with the main window's start-up.
QStringList MW_UnlinkedActionNames(const QObject* mainWindow);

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
  // The breakpoint window shown, with breakpoints on two lines of main.c:
  // the loop's call (first) and the call before the loop (second).
  void SetTwoBreakpoints(U32* first, U32* second) {
    *first = handlers::DemoSourceLine("main.c", "demo_loop_step();");
    *second = handlers::DemoSourceLine("main.c", "demo_init();");
    ASSERT_GT(*first, 0u);
    ASSERT_GT(*second, 0u);
    handlers::Console("Window.Show (\"Break & Tracepoints\")");
    for (U32 line : {*first, *second})
      ASSERT_EQ(handlers::Console(QStringLiteral("Break.SetOnSrc (\"main.c:%1\")").arg(line)).result, 0);
  }
  CSourceWindow* source = nullptr;
};

// ---- the find dialogs ----------------------------------------------------------------------

// Find.TextInFiles and Find.TextInTrace show the real dialogs, not modal,
// with the command's text, whether typed in the console or picked from a
// menu; the find in files dialog searches the source window's open
// documents.
TEST(FindDialogs, CommandsShowTheRealDialogWithTheText) {
  CMainWindow* w = handlers::Window();
  struct Case {
    const char* name;
    std::function<CDialog*()> dialog;
    std::function<QString()> text;
  };
  const Case cases[] = {
      {"Find.TextInFiles", [] { return (CDialog*)CFindReplaceDialog::Existing(); },
       [] { return CFindReplaceDialog::Existing()->comboBoxFindWhat->currentText(); }},
      {"Find.TextInTrace", [] { return (CDialog*)CFindInTraceDialog::Existing(); },
       [] { return CFindInTraceDialog::Existing()->comboBoxFindWhat->currentText(); }},
  };
  for (const Case& c : cases) {
    const handlers::RUN run = handlers::Console(QLatin1String(c.name) + QStringLiteral(" (\"demo_init\")"));
    EXPECT_EQ(run.result, 0) << c.name << ": " << run.lines.join('|').toStdString();
    CDialog* d = c.dialog();
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_TRUE(d->isVisible()) << c.name;
    EXPECT_FALSE(d->isModal()) << c.name;
    EXPECT_EQ(c.text(), QStringLiteral("demo_init")) << c.name;
    d->hide();
    // Picked from a menu: the same dialog, shown again.
    const I32 id = CMD_FindByName(QLatin1String(c.name));
    QAction* action = CMD_GetAction(id);
    ASSERT_NE(action, nullptr) << c.name;
    CMD_ClearInvocation(id);
    const bool enabled = action->isEnabled();
    action->setEnabled(true);
    action->trigger();
    action->setEnabled(enabled);
    EXPECT_TRUE(d->isVisible()) << c.name;
    d->hide();
  }
  CSourceWindow* source = CSourceWindow::Existing();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(CFindReplaceDialog::Existing()->openDocuments, source->GetFilePaths());
  EXPECT_TRUE(w->isVisible());
}

// ---- F9 in the source window ----------------------------------------------------------------

TEST_F(FirstSession, F9InTheSourceWindowSetsAndClearsTheCursorLinesBreakpoint) {
  const U32 fileNo = static_cast<U32>(ELF_GetFileNo("main.c"));
  const U32 line = handlers::DemoSourceLine("main.c", "demo_loop_step();");
  ASSERT_GT(line, 0u);
  source->Open(ELF_GetFilePath(fileNo));
  // The user works in the source window: it shows, the main window is
  // active and the editor has the focus.
  if (!source->isVisible()) handlers::Console("Window.Show (\"Source\")");
  ASSERT_TRUE(handlers::WaitFor([&] { return source->isVisible(); }, 5000));
  QApplication::setActiveWindow(handlers::Window());
  source->GetTextEditor()->setFocus();
  ASSERT_TRUE(handlers::WaitFor([&] { return source->HasFocus(); }, 5000));
  source->SetCursorTextPos(QPoint(4, static_cast<int>(line) - 1));
  ASSERT_EQ(source->GetCursorSrcLoc().line, line);
  CBreakpointWindow* bpw = CBreakpointWindow::Instance();
  const CSrcLoc at(fileNo, line);
  // The line reached the breakpoint window, which offers to set one there.
  QAction* set = CMD_GetAction(375);
  QAction* clear = CMD_GetAction(376);
  ASSERT_TRUE(set && clear);
  ASSERT_TRUE(handlers::WaitFor([&] {
    return bpw->CurrentBreakpoint.SrcLoc.line == line && set->isEnabled() &&
           QApplication::activeWindow() == handlers::Window();
  }, 5000)) << "current " << bpw->CurrentBreakpoint.SrcLoc.line << " set " << set->isEnabled();
  QTest::keyClick(source->GetTextEditor(), Qt::Key_F9);
  EXPECT_TRUE(handlers::WaitFor([&] { return bpw->HasBreakpointAtSrcLoc(at, BP_STATE_ON, BP_TYPE_ANY); }, 5000))
      << "F9 sets";
  EXPECT_TRUE(handlers::WaitFor([&] { return clear->isEnabled() && !set->isEnabled(); }, 5000))
      << "then offers to clear it";
  QTest::keyClick(source->GetTextEditor(), Qt::Key_F9);
  EXPECT_TRUE(handlers::WaitFor([&] { return !bpw->HasBreakpointAtSrcLoc(at, BP_STATE_ON, BP_TYPE_ANY); }, 5000))
      << "F9 again clears";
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

TEST_F(FirstSession, AnEditEnablesFileSaveAndSavingTheProjectFileOffersTheReload) {
  handlers::SetForceEnabled(false);
  const QString path = OpenCopy("main.c");
  QAction* save = CMD_GetAction(CMD_FindByName(QStringLiteral("File.Save")));
  ASSERT_NE(save, nullptr);
  TypeLine();
  EXPECT_TRUE(handlers::WaitFor([&] { return save->isEnabled(); }, 5000)) << "File.Save follows the edit";
  // Saved as the project file: the main window offers to reload it.
  const QString project = SCR_GetProjectFilePath();
  SCR_SetProjectFilePath(path);
  _answer = QDialogButtonBox::No;
  const handlers::RUN run = handlers::Console(QStringLiteral("File.Save ()"));
  SCR_SetProjectFilePath(project);
  handlers::SetForceEnabled(true);
  EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  EXPECT_FALSE(run.lines.join('|').contains(QStringLiteral("disabled"))) << run.lines.join('|').toStdString();
  EXPECT_FALSE(source->HasDocumentWithUnsavedChanges());
  EXPECT_TRUE(_AskedFor(QStringLiteral("Project File Modified: The current project file has been modified")))
      << _asked.join('|').toStdString();
}

// ---- Debug.Start with edited sources --------------------------------------------------------

TEST_F(FirstSession, DebugStartAsksAboutEditedSources) {
  OpenCopy("main.c");
  TypeLine();
  _answer = QDialogButtonBox::No;
  handlers::Console(QStringLiteral("Debug.Start ()"));
  EXPECT_TRUE(_AskedFor(QStringLiteral("Source files have been modified and might not match")))
      << _asked.join('|').toStdString();
  // The answer is taken inside the command: a connection it asked for would
  // have been run and reported by the time the device's queue is through.
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  EXPECT_FALSE(GetDevice()->IsConnected()) << "No keeps the session from starting";
  EXPECT_FALSE(source->documentsMatch);
}

// In the program's source window, Alt+Shift+Right at the end of a short line
// carries a block selection past the line's text.
TEST_F(FirstSession, ABlockSelectionInTheSourceWindowReachesPastTheLinesEnd) {
  const U32 fileNo = static_cast<U32>(ELF_GetFileNo("main.c"));
  const U32 line = handlers::DemoSourceLine("main.c", "demo_loop_step();");
  ASSERT_GT(line, 0u);
  source->Open(ELF_GetFilePath(fileNo));
  if (!source->isVisible()) handlers::Console("Window.Show (\"Source\")");
  ASSERT_TRUE(handlers::WaitFor([&] { return source->isVisible(); }, 5000));
  CSourceEditor* editor = source->GetTextEditor();
  const int row = static_cast<int>(line) - 1;
  const int end = editor->GetRowDisplayLength(row);
  ASSERT_GT(end, 0);
  source->SetCursorTextPos(QPoint(end, row));
  for (int i = 0; i < 3; i++) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(editor->OnKeyPressed(&key));
  }
  EXPECT_EQ(editor->GetCursor(), QPoint(end + 3, row));
  EXPECT_TRUE(editor->IsBlockSelection());
  EXPECT_EQ(editor->GetSelAnchor(), QPoint(end, row));
  EXPECT_EQ(editor->GetSelEnd(), QPoint(end + 3, row));
}

// ---- the breakpoint window -------------------------------------------------------------------

// A row picked in the breakpoint window is what Disable and Clear act on,
// not the source cursor's line.
TEST_F(FirstSession, TheSelectedBreakpointRowIsWhatTheActionsActOn) {
  const U32 fileNo = static_cast<U32>(ELF_GetFileNo("main.c"));
  U32 picked = 0, cursor = 0;
  SetTwoBreakpoints(&picked, &cursor);
  if (HasFatalFailure()) return;
  CBreakpointWindow* bpw = CBreakpointWindow::Instance();
  const CSrcLoc pickedAt(fileNo, picked), cursorAt(fileNo, cursor);
  // The source cursor stands on the other breakpoint's line.
  source->Open(ELF_GetFilePath(fileNo));
  QApplication::setActiveWindow(handlers::Window());
  source->GetTextEditor()->setFocus();
  handlers::WaitFor([&] { return source->HasFocus(); }, 5000);
  source->SetCursorTextPos(QPoint(4, static_cast<int>(cursor) - 1));
  CTreeView* view = bpw->BreakpointsView();
  // The view's item of a line's breakpoint, through the view's proxies.
  std::function<QModelIndex(const QModelIndex&, U32)> itemOf = [&](const QModelIndex& parent, U32 line) {
    QAbstractItemModel* m = view->model();
    for (int r = 0; r < m->rowCount(parent); r++) {
      const QModelIndex i = m->index(r, 0, parent);
      const CBreakpoint bp = bpw->BreakpointsModel->GetBreakpointAt(bpw->MapToSource(i));
      if (bp.HasLocation() && bp.SrcLoc.line == line) return i;
      const QModelIndex below = itemOf(i, line);
      if (below.isValid()) return below;
    }
    return QModelIndex();
  };
  ASSERT_TRUE(handlers::WaitFor([&] { return itemOf(QModelIndex(), picked).isValid(); }, 5000))
      << "rows " << view->model()->rowCount();
  const QModelIndex item = itemOf(QModelIndex(), picked);
  view->scrollTo(item);
  view->setFocus();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(item.siblingAtColumn(1)).center());
  QAction* disable = CMD_GetAction(378);
  QAction* clear = CMD_GetAction(376);
  ASSERT_TRUE(disable && clear);
  EXPECT_TRUE(handlers::WaitFor([&] { return bpw->CurrentBreakpoint.SrcLoc.line == picked; }, 5000))
      << "current " << bpw->CurrentBreakpoint.SrcLoc.line;
  disable->trigger();
  EXPECT_TRUE(handlers::WaitFor([&] { return bpw->HasBreakpointAtSrcLoc(pickedAt, BP_STATE_DISABLED, BP_TYPE_ANY); }, 5000))
      << "the picked row is disabled";
  EXPECT_TRUE(bpw->HasBreakpointAtSrcLoc(cursorAt, BP_STATE_ON, BP_TYPE_ANY)) << "the cursor line's stays on";
  clear->trigger();
  EXPECT_TRUE(handlers::WaitFor([&] { return !bpw->GetBreakpointAtSrcLoc(pickedAt).HasLocation(); }, 5000))
      << "the picked row is cleared";
  EXPECT_TRUE(bpw->HasBreakpointAtSrcLoc(cursorAt, BP_STATE_ON, BP_TYPE_ANY)) << "the cursor line's stays";
}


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


// The breakpoints view sits under its own filter bar, the vector catches
// under theirs; the window's Filter Bar option shows the bar, and a text
// typed into a cell keeps only the rows that match.
TEST_F(FirstSession, TheBreakpointViewsHaveTheirBarsAndTheFilterBarFilters) {
  U32 picked = 0, other = 0;
  SetTwoBreakpoints(&picked, &other);
  if (HasFatalFailure()) return;
  CBreakpointWindow* bpw = CBreakpointWindow::Instance();
  ASSERT_TRUE(bpw->filterHeaderBreakpoints && bpw->filterHeaderVectorCatch);
  EXPECT_EQ(bpw->filterHeaderBreakpoints->GetTreeView(), bpw->BreakpointsView());
  EXPECT_EQ(bpw->filterHeaderVectorCatch->GetTreeView(), bpw->VectorCatchView());
  EXPECT_TRUE(bpw->filterHeaderBreakpoints->isAncestorOf(bpw->BreakpointsView()->header()));
  EXPECT_TRUE(bpw->frameVectorCatch->isAncestorOf(bpw->VectorCatchView()));
  CTreeView* view = bpw->BreakpointsView();
  ASSERT_TRUE(handlers::WaitFor([&] { return view->model()->rowCount() == 2; }, 5000));
  // The Location text of the picked line's row, as the view shows it.
  QString location;
  for (int r = 0; r < 2; r++) {
    const QModelIndex i = view->model()->index(r, 0);
    if (bpw->BreakpointsModel->GetBreakpointAt(bpw->MapToSource(i)).SrcLoc.line == picked)
      location = i.siblingAtColumn(2).data().toString();
  }
  ASSERT_FALSE(location.isEmpty());

  QAction* toggle = nullptr;
  for (QAction* a : bpw->GetWindowActions())
    if (a && a->objectName() == QStringLiteral("actionToggleFilterBar")) toggle = a;
  ASSERT_NE(toggle, nullptr) << "the window offers its filter bar";
  QApplication::setActiveWindow(handlers::Window());
  if (!bpw->filterHeaderBreakpoints->IsFilterBarShown()) toggle->trigger();
  CFilterHeaderView* bars = bpw->filterHeaderBreakpoints;
  ASSERT_TRUE(handlers::WaitFor([&] { return bars->filterBarWidget->isVisible() && bars->filterBarWidget->item(0, 2); }, 5000));
  bars->EditFilterCell(2);
  QLineEdit* editor = nullptr;
  ASSERT_TRUE(handlers::WaitFor([&] { return (editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())); }, 5000));
  QTest::keyClicks(editor, location);
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_TRUE(handlers::WaitFor([&] { return view->model()->rowCount() == 1; }, 5000)) << location.toStdString();
  EXPECT_EQ(view->model()->index(0, 2).data().toString(), location);
  bars->ClearAllFilters();
  EXPECT_TRUE(handlers::WaitFor([&] { return view->model()->rowCount() == 2; }, 5000));
  toggle->trigger();
  EXPECT_TRUE(handlers::WaitFor([&] { return !bars->filterBarWidget->isVisible(); }, 5000));
}

// A breakpoint's description keeps its coloured stretches in the view, also
// after the rows are built again.
TEST_F(FirstSession, BreakpointDescriptionsKeepTheirColours) {
  const U32 line = handlers::DemoSourceLine("main.c", "demo_loop_step();");
  ASSERT_GT(line, 0u);
  handlers::Console("Window.Show (\"Break & Tracepoints\")");
  ASSERT_EQ(handlers::Console(QStringLiteral("Break.SetOnSrc (\"main.c:%1\")").arg(line)).result, 0);
  const handlers::RUN edit = handlers::Console(
      QStringLiteral("Break.Edit (\"main.c:%1\", \"g_loop_counter > 3\", 0, 0, \"\", \"\", \"\")").arg(line));
  ASSERT_EQ(edit.result, 0) << edit.lines.join('|').toStdString();
  CBreakpointWindow* bpw = CBreakpointWindow::Instance();
  CTreeView* view = bpw->BreakpointsView();
  CItemDelegate* delegate = qobject_cast<CItemDelegate*>(view->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  const auto cellRanges = [&] {
    const QModelIndex cell = bpw->MapToSource(view->model()->index(0, 3));
    return cell.isValid() ? delegate->RangesOf(cell) : QList<TEXT_RANGE>();
  };
  ASSERT_TRUE(handlers::WaitFor([&] { return view->model()->index(0, 3).data().toString().contains("g_loop_counter"); }, 5000));
  for (int pass = 0; pass < 2; pass++) {
    const QString text = view->model()->index(0, 3).data().toString();
    const QList<TEXT_RANGE> ranges = cellRanges();
    ASSERT_GE(ranges.size(), 2) << "pass " << pass << ": " << text.toStdString();
    // The ranges cover the text's words: the label and the condition.
    QString covered;
    for (const TEXT_RANGE& r : ranges) covered += text.mid(r.start, r.length);
    EXPECT_TRUE(covered.contains(QStringLiteral("When"))) << covered.toStdString();
    EXPECT_TRUE(covered.contains(QStringLiteral("g_loop_counter > 3"))) << covered.toStdString();
    bpw->Refresh();
  }
}

// ---- File > Open, snapshots, the status bar ---------------------------------------------------

QStringList _openAsked;
QString _AskOpen(const QString& caption, const QString&) {
  _openAsked << caption;
  return QString();
}

TEST_F(FirstSession, FileOpenFromTheMenuAsksForTheFile) {
  // As the project script's File.Open leaves it.
  handlers::Console(QStringLiteral("File.Open (\"") + QString::fromStdString(elf) + QStringLiteral("\")"));
  const I32 id = CMD_FindByName(QStringLiteral("File.Open"));
  _openAsked.clear();
  GUI_OpenFileNameHook = _AskOpen;
  CMD_GetAction(id)->trigger();
  GUI_OpenFileNameHook = nullptr;
  EXPECT_EQ(_openAsked.size(), 1) << "the menu asks for its file";
}


// The address of a variable or a function is known from the program alone:
// the same answer before and after connecting.
TEST_F(FirstSession, ElfGetExprValueAnswersAnAddressOfflineAndConnected) {
  const char* const names[] = {"g_loop_counter", "demo_loop_step"};
  for (int connected = 0; connected < 2; connected++) {
    if (connected) Start(0);
    for (const char* name : names) {
      const handlers::RUN run = handlers::Console(QStringLiteral("Elf.GetExprValue (\"&%1\")").arg(QLatin1String(name)));
      EXPECT_EQ((U64)run.result, Nm(name) & ~1ull) << name << (connected ? " connected" : " offline") << ": "
                                                   << run.lines.join('|').toStdString();
    }
  }
}

TEST(StatusBarTips, AHoveredTipIsTemporary) {
  CMainWindow* w = handlers::Window();
  QLabel* label = CStatusBar::Existing()->findChild<QLabel*>(QStringLiteral("labelStatus"));
  ASSERT_NE(label, nullptr);
  // What earlier tests left the bar to show is on the label now, not at its
  // next display update (a progress they ended is gone, as the bar's timer
  // would take it away); a message of theirs that times out is gone.
  QCoreApplication::sendPostedEvents();
  CStatusBar::Existing()->showMessage(QString());
  ASSERT_TRUE(QMetaObject::invokeMethod(CStatusBar::Existing(), "OnTimerTimeout", Qt::DirectConnection));
  const QString state = label->text();
  QStatusTipEvent tip(QStringLiteral("Opens a file"));
  QApplication::sendEvent(w, &tip);
  EXPECT_TRUE(handlers::WaitFor([&] { return label->text() == QLatin1String("Opens a file"); }, 5000));
  QStatusTipEvent none{QString()};
  QApplication::sendEvent(w, &none);
  EXPECT_TRUE(handlers::WaitFor([&] { return label->text() == state; }, 5000)) << label->text().toStdString() << " instead of " << state.toStdString();
}

// The run state stands in the message panel; a hovered tip covers it for
// the time being only.
TEST_F(FirstSession, TheStatusBarShowsTheRunState) {
  CMainWindow* w = handlers::Window();
  QLabel* label = CStatusBar::Existing()->findChild<QLabel*>(QStringLiteral("labelStatus"));
  ASSERT_NE(label, nullptr);
  Start(0);
  // The catalogue's texts as the device and the main window post them.
  const QString halted = QString::fromUtf8(MSG_Format(206, nullptr, 0));
  const QString running = QString::fromUtf8(MSG_Format(204, nullptr, 0));
  EXPECT_TRUE(handlers::WaitFor([&] { return label->text() == halted; }, 5000)) << label->text().toStdString();
  QStatusTipEvent tip(QStringLiteral("Continues"));
  QApplication::sendEvent(w, &tip);
  handlers::Console(QStringLiteral("Debug.Continue ()"));
  QStatusTipEvent none{QString()};
  QApplication::sendEvent(w, &none);
  EXPECT_TRUE(handlers::WaitFor([&] { return label->text() == running; }, 5000)) << label->text().toStdString();
  handlers::Console(QStringLiteral("Debug.Halt ()"));
  EXPECT_TRUE(handlers::WaitFor([&] { return label->text() == halted; }, 5000)) << label->text().toStdString();
}

// ---- small faults a first look meets ----------------------------------------------------------

TEST_F(FirstSession, TheAboutBoxHasOneButtonAndTheDockTitleOneAmpersand) {
  int buttons = -1;
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    buttons = (int)box->findChildren<QPushButton*>().size();
    box->close();
  });
  handlers::Console(QStringLiteral("Help.About ()"));
  EXPECT_EQ(buttons, 1) << "one OK button";
  handlers::Console("Window.Show (\"Break & Tracepoints\")");
  CDockWindow* dock = CBreakpointWindow::Instance()->GetDock();
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(dock->windowTitle(), QStringLiteral("Break & Tracepoints"));
}

TEST_F(FirstSession, TheActiveDocumentTabsLabelStandsOutFromItsBackground) {
  OpenCopy("main.c");
  QTabBar* bar = source->tabWidget->tabBar();
  ASSERT_GE(bar->currentIndex(), 0);
  source->show();
  const QImage image = bar->grab(bar->tabRect(bar->currentIndex())).toImage();
  // The tab's background is its most frequent colour: light, or the
  // highlight of a focused source window's tab; the label's pixels are far
  // from it in brightness either way.
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++) counts[image.pixel(x, y)]++;
  QRgb background = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > counts.value(background)) background = it.key();
  int standingOut = 0;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++)
      if (std::abs(qGray(image.pixel(x, y)) - qGray(background)) >= 96) standingOut++;
  EXPECT_GT(standingOut, 10) << "the label's text is drawn far from the tab's brightness ("
                             << qGray(background) << ", focused " << source->HasFocus() << ")";
}

TEST(FirstLook, NoWindowActionIsLeftWithoutItsCommand) {
  CMainWindow* w = handlers::Window();
  EXPECT_TRUE(MW_UnlinkedActionNames(w).isEmpty()) << MW_UnlinkedActionNames(w).join(' ').toStdString();
  // The main window's own dialog and folder actions run no command.
  EXPECT_TRUE(CMD_UnboundActionNames().contains(QStringLiteral("actionExportDasmDlg")));
}

// A line shown in the source window names its function in the header bar.
TEST_F(FirstSession, TheHeaderBarNamesTheShownLinesFunction) {
  source->CloseAll();
  const U32 fileNo = static_cast<U32>(ELF_GetFileNo("main.c"));
  const U32 line = handlers::DemoSourceLine("main.c", "demo_loop_step();");
  source->SelectSrcLoc(CSrcLoc(fileNo, line), 0, false, true);
  EXPECT_EQ(source->comboBoxSymbols->currentText(), QStringLiteral("main"));
}

// A program opened by File.Open before any window had the focus: the source
// window shows main with the cursor on its line, the status bar names that
// line (not "Ln 0") and the function box names main (not the file's first
// function). Opened again after the user went to another function, the box
// follows the load.
TEST_F(FirstSession, ALoadShowsMainWithTheCursorTheStatusBarAndTheFunctionBoxOnIt) {
  CMainWindow* w = handlers::Window();
  QLabel* label = CStatusBar::Existing()->findChild<QLabel*>(QStringLiteral("labelWindowStatus"));
  ASSERT_NE(label, nullptr);
  const U32 line = handlers::DemoSourceLine("main.c", "int main(void)");
  ASSERT_GT(line, 0u);
  const QString want = QStringLiteral("Ln %1 ").arg(line);
  for (int run = 0; run < 2; run++) {
    source->CloseAll();
    source->programFilePath.clear();
    w->m_LastStatusWindow = nullptr;
    CStatusBar::Existing()->SetActiveWindowStatus(QStringLiteral("Ln 0  Ch 0"));
    EXPECT_EQ(handlers::Console(QStringLiteral("File.Open (\"%1\")").arg(QString::fromStdString(elf))).result, 0);
    ASSERT_TRUE(handlers::WaitFor([&] { return source->GetActiveFile().path.endsWith(QStringLiteral("main.c")); },
                                  5000));
    EXPECT_EQ(source->GetCursorTextPos().y() + 1, static_cast<int>(line)) << run;
    EXPECT_TRUE(source->GetStatusText().startsWith(want)) << source->GetStatusText().toStdString();
    EXPECT_TRUE(handlers::WaitFor([&] { return label->text().startsWith(want); }, 5000))
        << run << ": " << label->text().toStdString();
    EXPECT_EQ(source->comboBoxSymbols->currentText(), QStringLiteral("main")) << run;
    // The user goes to another function of the file before the next open.
    const int other = source->comboBoxSymbols->findText(QStringLiteral("demo_init"));
    ASSERT_GE(other, 0);
    source->comboBoxSymbols->setCurrentIndex(other);
  }
}

}  // namespace
