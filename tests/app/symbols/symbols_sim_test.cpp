// The locals and watch windows of the real main window on the simulated
// probe, halted in the demo firmware: the locals of each frame of the
// factorial recursion with the parameter values the call stack shows,
// watched structures, pointers, arrays and strings unfolded with the
// values the target holds, value edits read back through the probe, and
// the watch rows kept through the user-file lines.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QRegularExpression>
#include <QApplication>
#include <QDockWidget>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QImage>
#include <QMutexLocker>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

#include "common/implicit_pointer.h"
#include "common/log_capture.h"
#include "app/callstack/twin_stops.h"
#include "common/qemu_gdb.h"
#include "common/services_guard.h"
#include "core/core_plugin_api.h"
#include "core/coremodule.h"
#include "core/callstack.h"
#include "elf/parser/elf_query.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "expr/expression.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "ui/framework/window.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/style.h"
#include "ui/widgets/treeview.h"
#include "state/bpops.h"
#include "ui/windows/core/callstackwindow.h"
#include "ui/windows/symbols/globalswindow.h"
#include "ui/windows/symbols/localswindow.h"
#include "ui/windows/symbols/watchmodel.h"
#include "ui/windows/symbols/watchwindow.h"

namespace {

// The bytes of a global read straight from target memory.
QByteArray MemoryBytes(U64 addr, U32 count) {
  QByteArray data((int)count, 0), status((int)count, 0);
  if (CDeviceDataManager::Instance()->ReadMem(addr, nullptr, count, 0, 0, 0, (U8*)data.data(), (U8*)status.data()) < 0)
    return QByteArray();
  return data;
}

// The value of an expression read through the expression layer (the
// reference the windows are compared with).
QByteArray TargetBytes(const char* expression) {
  CExpression e{QString::fromLatin1(expression)};
  if (e.Evaluate(CSrcLoc()) < 0) return QByteArray();
  return e.GetResult().ReadValue();
}

I64 TargetInt(const char* expression) {
  const QByteArray b = TargetBytes(expression);
  I64 v = 0;
  memcpy(&v, b.constData(), (size_t)qMin(8, (int)b.size()));
  if (b.size() == 4) v = (I32)v;
  if (b.size() == 2) v = (I16)v;
  return v;
}

// Shows a window's dock large enough for every row the tests look at.
void Show(CWindow* w) {
  QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget());
  ASSERT_NE(dock, nullptr);
  dock->setFloating(true);
  dock->resize(900, 1400);
  dock->show();
  w->SetActive(true);
  handlers::WaitFor([dock] { return dock->isVisible(); }, 2000);
}

class SymbolsSession : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    StartAndReset();
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    if (CWatchWindow* w = Watch()) w->Clear();
    SimSession::TearDown();
  }
  static CWatchWindow* Watch() {
    return qobject_cast<CWatchWindow*>(handlers::Window()->GetWatchWindow(0));
  }
  // Continues to the first address of a source line of a demo file.
  void ContinueTo(const char* file, const char* text) {
    const U32 line = handlers::DemoSourceLine(file, text);
    ASSERT_NE(line, 0u) << text;
    const U64 addr = ELF_GetSrcLineAddr(CSrcLoc(static_cast<U32>(ELF_GetFileNo(QString::fromLatin1(file))), line));
    ASSERT_NE(addr, 0u);
    if (GetDevice()->BpListFind(addr) < 0) {
      const QString cmd = QStringLiteral("Break.SetOnSrc (\"%1:%2\")").arg(QString::fromLatin1(file)).arg(line);
      // The program's documents may still be loading on the first call.
      handlers::RUN set;
      const auto accepted = [&set] {
        return set.result == 0 || set.lines.contains(QStringLiteral("Breakpoint already set."));
      };
      ASSERT_TRUE(handlers::WaitFor([&] {
        set = handlers::Console(cmd);
        return accepted();
      })) << set.lines.join('|').toStdString();
      ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
    }
    // The line may have code at more than one address; any of its
    // breakpoints stops the run.
    ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.Continue ()"), [] {
      CDevice* d = GetDevice();
      return d->BpListFind(d->GetCurrentPC()) >= 0;
    })) << std::hex << GetDevice()->GetCurrentPC() << " " << addr;
  }
  // The top-level row of a model whose name column reads `name`.
  static QModelIndex Row(CSymbolsDataModel* m, const QString& name, const QModelIndex& parent = QModelIndex()) {
    for (int r = 0; r < m->rowCount(parent); r++) {
      const QModelIndex i = m->index(r, 0, parent);
      if (m->data(i).toString() == name) return i;
    }
    return QModelIndex();
  }
  // Expands an item in its window's view and reads every shown row.
  static void Expand(CSymbolsWindow* w, const QModelIndex& item) {
    w->treeView->expand(w->MapFromSource(item));
    w->UpdateAllItems();
  }
  static QString Value(CSymbolsDataModel* m, const QModelIndex& i) { return m->data(i.siblingAtColumn(1)).toString(); }
};

TEST_F(SymbolsSession, LocalsFollowEveryFrameOfTheRecursion) {
  CLocalsWindow* locals = CLocalsWindow::Instance();
  ASSERT_NE(locals, nullptr);
  Show(locals);
  CSymbolsDataModel* m = locals->GetModel();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Warning);
  for (int expected = 10; expected >= 8; expected--) {
    ContinueTo("calc.c", "return n * calc_factorial(n - 1);");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(handlers::WaitFor([&] { return Row(m, "n").isValid(); })) << "n is listed";
    locals->UpdateAllItems();
    const QModelIndex n = Row(m, "n");
    EXPECT_EQ(TargetInt("n"), expected);
    EXPECT_EQ(Value(m, n).toLongLong(nullptr, 0), expected) << Value(m, n).toStdString();
    QList<CSymbol> params;
    EXPECT_EQ(CLocalsWindow::GetFrameParamValues(0, params), 1);
    ASSERT_EQ(params.size(), 1);
    bool ok = false;
    EXPECT_EQ((I64)params.first().GetValueU64(ok), expected);
    EXPECT_EQ(locals->windowTitle, QStringLiteral("Local Data"));
  }
  // A function without parameters but with a prototype has zero.
  EXPECT_EQ(locals->GetEmptyWindowText(DEBUG_STATE_RUNNING), QStringLiteral("Program running"));
}

// Another frame of the recursion shows the same rows at other places: a
// row read there is repainted whole (its location as well as its value),
// not its value cell alone.
TEST_F(SymbolsSession, AnotherFrameOfTheRecursionRepaintsItsRowsWhole) {
  ContinueTo("calc.c", "return 1;");
  ASSERT_FALSE(HasFatalFailure());
  CLocalsWindow* locals = CLocalsWindow::Instance();
  ASSERT_NE(locals, nullptr);
  Show(locals);
  CCallStackWindow* stackWindow = CCallStackWindow::Instance();
  ASSERT_NE(stackWindow, nullptr);
  Show(stackWindow);
  CCallStack* stack = CCallStack::Instance();
  ASSERT_TRUE(handlers::WaitFor([stack] { return stack->Frames.size() >= 5; })) << stack->Frames.size();
  CSymbolsDataModel* m = locals->GetModel();
  int lastColumn = -1;  // the last column of the notices that cover n
  QObject scope;        // ends the connection with the test, also on an early return
  const QMetaObject::Connection notices =
      QObject::connect(m, &QAbstractItemModel::dataChanged, &scope, [&](const QModelIndex& a, const QModelIndex& b) {
        const QModelIndex n = Row(m, "n");
        if (n.isValid() && !a.parent().isValid() && a.row() <= n.row() && b.row() >= n.row())
          lastColumn = std::max(lastColumn, b.column());
      });
  QString place;
  for (int frame = 1; frame <= 3; frame++) {
    lastColumn = -1;
    stackWindow->SelectFrame(frame);
    // Frame 0 has n == 1, each caller one more.
    EXPECT_TRUE(handlers::WaitFor([&] {
      const QModelIndex n = Row(m, "n");
      return n.isValid() && m->data(n, ROLE_UPDATE_STATE).toInt() == ITEM_DATA_READY &&
             Value(m, n).toLongLong(nullptr, 0) == frame + 1;
    })) << "frame " << frame << " " << Value(m, Row(m, "n")).toStdString();
    const QString shown = m->data(Row(m, "n").siblingAtColumn(2)).toString();
    EXPECT_FALSE(shown.isEmpty());
    if (frame > 1) {
      // Frames 1 to 3 stop at the same call: the rows stay, at new places.
      EXPECT_NE(shown, place) << "frame " << frame;
      EXPECT_GE(lastColumn, 2) << "frame " << frame << ": the location cell repainted";
    }
    place = shown;
  }
  QObject::disconnect(notices);
  stackWindow->SelectFrame(0);
}

// The global and local data windows are made when first shown: a halt, a
// font and a preference that came before them are in the windows then as
// in the windows made at start (the functions window), and their rows are
// those of the halted frame and the program.
TEST_F(SymbolsSession, DataWindowsMadeOnFirstShowTakeTheHaltTheFontAndThePreferences) {
  CMainWindow* mw = handlers::Window();
  if (CLocalsWindow::Existing() || CGlobalsWindow::Existing())
    GTEST_SKIP() << "an earlier test of this process made the data windows";
  CDockWindow* localsDock = mw->findChild<CDockWindow*>(QStringLiteral("Local Data"));
  CDockWindow* globalsDock = mw->findChild<CDockWindow*>(QStringLiteral("Global Data"));
  ASSERT_TRUE(localsDock && globalsDock) << "the docks stand in their places";
  EXPECT_TRUE(localsDock->isHidden());
  EXPECT_EQ(mw->FindWindow(QStringLiteral("Local Data"), true), nullptr);
  EXPECT_EQ(CLocalsWindow::Existing(), nullptr) << "a look for shown windows makes none";
  CWindow* functions = mw->functionsWindow;
  ASSERT_NE(functions, nullptr);
  const handlers::FONT_AND_PREFERENCE_CHANGE change;
  ASSERT_TRUE(change.fontSet);
  const I64 resize = change.resize;
  ContinueTo("calc.c", "return n * calc_factorial(n - 1);");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(CLocalsWindow::Existing(), nullptr) << "a halt makes no hidden window";

  ASSERT_EQ(handlers::Console("Window.Show (\"Local Data\")").result, 0);
  CLocalsWindow* locals = CLocalsWindow::Existing();
  ASSERT_NE(locals, nullptr);
  EXPECT_EQ(mw->localsWindow, locals);
  EXPECT_EQ(CWindow::FindDockWindow(locals), localsDock);
  EXPECT_TRUE(mw->windows.contains(locals));
  EXPECT_EQ(mw->viewActions.value(mw->ui.actionWindowShowLocalData), locals);
  ASSERT_TRUE(handlers::WaitFor([locals] { return locals->IsVisible(); }));
  CSymbolsDataModel* m = locals->GetModel();
  ASSERT_TRUE(handlers::WaitFor([&] { return Row(m, "n").isValid(); })) << "the halted frame's parameter";
  locals->UpdateAllItems();
  ASSERT_TRUE(handlers::WaitFor([&] { return Value(m, Row(m, "n")).toLongLong(nullptr, 0) == TargetInt("n"); }))
      << Value(m, Row(m, "n")).toStdString() << " for " << TargetInt("n");
  // The font and the preference, as the window made at start has them.
  const CDockWindow* functionsDock = CWindow::FindDockWindow(functions);
  ASSERT_NE(functionsDock, nullptr);
  EXPECT_EQ(localsDock->font().pointSize(), 13);
  // (The shown window is the active one: its dock's title is in bold.)
  EXPECT_EQ(localsDock->font().family(), functionsDock->font().family());
  EXPECT_EQ(localsDock->font().pointSizeF(), functionsDock->font().pointSizeF());
  EXPECT_EQ(localsDock->minimumWidth() > 0, functionsDock->minimumWidth() > 0);
  EXPECT_EQ(locals->TestFlag(WF_RESIZE_ON_EXPAND), resize == 0);
  EXPECT_EQ(locals->TestFlag(WF_RESIZE_ON_EXPAND), functions->TestFlag(WF_RESIZE_ON_EXPAND));

  // The globals: reached through the class first (as the locals' automatic
  // mode and the commands reach it), made in its dock, hidden, with every
  // global of the program once shown.
  CGlobalsWindow* globals = CGlobalsWindow::Instance();
  ASSERT_NE(globals, nullptr);
  EXPECT_EQ(mw->globalsWindow, globals);
  EXPECT_EQ(CWindow::FindDockWindow(globals), globalsDock);
  EXPECT_TRUE(globalsDock->isHidden());
  EXPECT_EQ(globalsDock->font().family(), functionsDock->font().family());
  EXPECT_EQ(globalsDock->font().pointSizeF(), functionsDock->font().pointSizeF());
  EXPECT_EQ(globals->TestFlag(WF_RESIZE_ON_EXPAND), resize == 0);
  Show(globals);
  globals->Init();
  ASSERT_TRUE(handlers::WaitFor([globals] { return globals->GetModel()->rowCount() > 0; }));
  EXPECT_EQ(globals->GetModel()->symbols.size(), CGlobalsWindow::BuildGlobalList().size());
  EXPECT_EQ(mw->FindWindow(QStringLiteral("Global Data"), false), globals) << "named again, the same window";
  globalsDock->hide();
  localsDock->hide();
}

// A halt in another function replaces every row with the new frame's
// locals; nothing of the old frame is left.
TEST_F(SymbolsSession, AFrameInAnotherFunctionReplacesEveryLocalsRow) {
  CLocalsWindow* locals = CLocalsWindow::Instance();
  ASSERT_NE(locals, nullptr);
  Show(locals);
  CSymbolsDataModel* m = locals->GetModel();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Warning);
  const auto names = [m] {
    QStringList out;
    for (int r = 0; r < m->rowCount(); r++) out << m->data(m->index(r, 0)).toString();
    out.sort();
    return out;
  };
  // Three functions in the order the program calls them, with a block
  // local of the same name in the first and the last.
  const struct {
    const char* line;
    QStringList rows;
    const char* scalar;
  } halts[] = {
      {"sum += values[i];", {"count", "i", "sum", "values"}, "count"},
      {"return n * calc_factorial(n - 1);", {"n"}, "n"},
      {"trace += matrix[i][i];", {"i", "matrix", "trace"}, "trace"},
  };
  for (const auto& h : halts) {
    handlers::Console("Break.ClearAll ()");
    ContinueTo("calc.c", h.line);
    ASSERT_FALSE(HasFatalFailure()) << h.line;
    ASSERT_TRUE(handlers::WaitFor([&] { return Row(m, QString::fromLatin1(h.scalar)).isValid(); })) << h.line;
    locals->UpdateAllItems();
    EXPECT_EQ(names(), h.rows) << h.line;
    EXPECT_EQ(Value(m, Row(m, QString::fromLatin1(h.scalar))).toLongLong(nullptr, 0), TargetInt(h.scalar)) << h.line;
  }
}

// Auto mode adds to the frame's locals the globals its function's source
// names as whole words, and switching it off takes them away again.
TEST_F(SymbolsSession, LocalsAutoModeAddsTheGlobalsTheFunctionNames) {
  CLocalsWindow* locals = CLocalsWindow::Instance();
  ASSERT_NE(locals, nullptr);
  Show(locals);
  CSymbolsDataModel* m = locals->GetModel();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Warning);
  ContinueTo("main.c", "g_control = control_next(g_control, tick);");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(handlers::WaitFor([&] { return Row(m, "tick").isValid(); }));
  const auto names = [m] {
    QStringList out;
    for (int r = 0; r < m->rowCount(); r++) out << m->data(m->index(r, 0)).toString();
    return out;
  };
  const QStringList plain = names();
  EXPECT_FALSE(plain.contains(QStringLiteral("g_control")));
  ASSERT_TRUE(locals->actionSymAutoMode->isCheckable());
  const struct {
    bool on;
    QStringList globals;
  } modes[] = {
      // The function's own static variable too; g_head, g_nodes and the
      // other globals are not named in it.
      {true, {"g_accumulator", "g_callback", "g_checksum", "g_control", "g_current_shape", "g_loop_counter",
              "g_message", "g_sample", "g_shapes", "s_steps"}},
      {false, {}},
  };
  for (const auto& mode : modes) {
    locals->actionSymAutoMode->setChecked(mode.on);
    locals->OnActionAutoModeTriggered();
    QStringList shown = names();
    EXPECT_EQ(shown.mid(0, plain.size()), plain) << "the locals first";
    QStringList globals = shown.mid(plain.size());
    globals.sort();
    EXPECT_EQ(globals, mode.globals) << mode.on;
  }
  const QModelIndex control = Row(m, "g_control");
  EXPECT_FALSE(control.isValid());
}

TEST_F(SymbolsSession, WatchUnfoldsStructuresPointersArraysAndStrings) {
  ContinueTo("calc.c", "return n * calc_factorial(n - 1);");
  ASSERT_FALSE(HasFatalFailure());
  CWatchWindow* w = Watch();
  ASSERT_NE(w, nullptr);
  Show(w);
  for (const char* e : {"g_origin", "g_head", "g_message", "g_shapes", "g_matrix", "g_loop_counter", "no_such_name"})
    handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"%1\")").arg(QString::fromLatin1(e)));
  CWatchDataModel* m = w->GetWatchModel();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Warning);
  ASSERT_EQ(m->expressions.size(), 7);
  w->UpdateAllItems();

  const QModelIndex origin = Row(m, "g_origin");
  ASSERT_TRUE(origin.isValid());
  Expand(w, origin);
  ASSERT_EQ(m->rowCount(origin), 2);
  EXPECT_EQ(Value(m, Row(m, "x", origin)).toLongLong(), TargetInt("g_origin.x"));
  EXPECT_EQ(Value(m, Row(m, "y", origin)).toLongLong(), TargetInt("g_origin.y"));
  // The member's drag text is its full expression.
  const CSymbol* y = CSymbolsDataModel::SymbolOf(Row(m, "y", origin));
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->GetFullExpression(), QStringLiteral("(g_origin).y"));

  // A pointer to a structure shows the structure's members under it.
  const QModelIndex head = Row(m, "g_head");
  Expand(w, head);
  EXPECT_TRUE(Row(m, "value", head).isValid());
  EXPECT_TRUE(Row(m, "next", head).isValid());
  EXPECT_EQ(Value(m, Row(m, "value", head)).toLongLong(), TargetInt("g_head->value"));

  // A character array shows its text; an array its elements.
  EXPECT_TRUE(Value(m, Row(m, "g_message")).contains(QStringLiteral("Zelta demo"))) << Value(m, Row(m, "g_message")).toStdString();
  const QModelIndex shapes = Row(m, "g_shapes");
  EXPECT_EQ(m->rowCount(shapes), 3);

  // A failing expression keeps its row without value and says why.
  const QModelIndex bad = Row(m, "no_such_name");
  ASSERT_TRUE(bad.isValid());
  EXPECT_EQ(Value(m, bad), QString());

  // The rows come back through the user-file lines.
  const QStringList lines = w->GetUserConfigLines();
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines.first(), QStringLiteral("WatchedExpression=\"g_origin\", Window=Watched Data 1"));

  // A step refreshes the values: the loop counter as the target holds it.
  const QModelIndex counter = Row(m, "g_loop_counter");
  EXPECT_EQ(Value(m, counter).toLongLong(nullptr, 0), TargetInt("g_loop_counter"));
}

// Text dropped from elsewhere onto the watch window: on an expression row it
// is inserted before that row, anywhere else (the entry row, a member row,
// the empty area) it is added at the end; only text is taken, and a window
// that takes no drops changes nothing.
TEST_F(SymbolsSession, DropsOntoTheWatchWindow) {
  ContinueTo("calc.c", "return n * calc_factorial(n - 1);");
  ASSERT_FALSE(HasFatalFailure());
  CWatchWindow* w = Watch();
  ASSERT_NE(w, nullptr);
  Show(w);
  CWatchDataModel* m = w->GetWatchModel();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Warning);
  for (const char* e : {"g_origin", "g_ratio"})
    handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"%1\")").arg(QString::fromLatin1(e)));
  Expand(w, Row(m, "g_origin"));
  ASSERT_EQ(m->rowCount(Row(m, "g_origin")), 2);

  const auto texts = [m] {
    QStringList out;
    for (const CExpression& e : m->expressions) out << e.text;
    return out;
  };
  // The drop point, in the window's coordinates, of a model row, or of the
  // empty area below the rows.
  const auto pointAt = [w](const QModelIndex& i) {
    QWidget* vp = w->treeView->viewport();
    const QPoint p = i.isValid() ? w->treeView->visualRect(w->MapFromSource(i)).center()
                                 : QPoint(vp->width() / 2, vp->height() - 4);
    return vp->mapTo(w, p);
  };
  const auto drop = [w](const QPoint& at, QMimeData* mime) {
    QDropEvent event(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    w->OnDragDrop(&event);
  };
  enum { ON_ROW, ON_ENTRY, ON_MEMBER, ON_EMPTY };
  const struct {
    const char* text;
    int where;
    const char* row;  // the row dropped on (ON_ROW)
    QStringList after;
  } cases[] = {
      {"g_word", ON_EMPTY, nullptr, {"g_origin", "g_ratio", "g_word"}},
      {"g_head", ON_ROW, "g_ratio", {"g_origin", "g_head", "g_ratio", "g_word"}},
      {"g_control", ON_ENTRY, nullptr, {"g_origin", "g_head", "g_ratio", "g_word", "g_control"}},
      {"g_matrix", ON_MEMBER, nullptr, {"g_origin", "g_head", "g_ratio", "g_word", "g_control", "g_matrix"}},
      {"g_shapes", ON_ROW, "g_origin", {"g_shapes", "g_origin", "g_head", "g_ratio", "g_word", "g_control", "g_matrix"}},
  };
  for (const auto& c : cases) {
    QModelIndex at;
    if (c.where == ON_ROW) at = Row(m, QString::fromLatin1(c.row));
    if (c.where == ON_ENTRY) at = m->index(m->rowCount() - 1, 0);
    if (c.where == ON_MEMBER) at = Row(m, "x", Row(m, "g_origin"));
    ASSERT_TRUE(c.where == ON_EMPTY || at.isValid()) << c.text;
    if (c.where == ON_ENTRY) {
      ASSERT_TRUE(m->IsEntryRow(at));
    }
    QMimeData mime;
    mime.setText(QString::fromLatin1(c.text));
    drop(pointAt(at), &mime);
    EXPECT_EQ(texts(), c.after) << c.text;
    w->UpdateAllItems();
    const QModelIndex added = Row(m, QString::fromLatin1(c.text));
    ASSERT_TRUE(added.isValid()) << c.text;
    EXPECT_NE(m->data(added.siblingAtColumn(5)).toString(), QString()) << c.text << " is evaluated: it has a type";
  }
  const QStringList before = texts();

  // Only text is taken: a drag without it is not accepted, a drop adds nothing.
  const struct {
    const char* format;
    bool accepted;
  } formats[] = {{"text/plain", true}, {"image/png", false}};
  for (const auto& f : formats) {
    QMimeData mime;
    mime.setData(QString::fromLatin1(f.format), QByteArray("g_loop_counter"));
    QDragEnterEvent enter(pointAt(QModelIndex()), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    w->OnDragEnter(&enter);
    EXPECT_EQ(enter.isAccepted(), f.accepted) << f.format;
    if (!f.accepted) {
      drop(pointAt(QModelIndex()), &mime);
      EXPECT_EQ(texts(), before) << f.format;
    }
  }
  // A window that takes no drops.
  w->treeView->setDragDropMode(QAbstractItemView::DragOnly);
  QMimeData mime;
  mime.setText(QStringLiteral("g_loop_counter"));
  drop(pointAt(QModelIndex()), &mime);
  EXPECT_EQ(texts(), before);
  w->treeView->setDragDropMode(QAbstractItemView::DragDrop);
}

// The name filter searches below the rows: all members of a structure,
// also while it is collapsed; the first element of an array only; never
// the target of a pointer; and a member that repeats one of its ancestors
// (a list's next pointer under next) is not searched again.
TEST_F(SymbolsSession, FilterSearchBelowTheRows) {
  ContinueTo("calc.c", "return n * calc_factorial(n - 1);");
  ASSERT_FALSE(HasFatalFailure());
  CWatchWindow* w = Watch();
  ASSERT_NE(w, nullptr);
  Show(w);
  CWatchDataModel* m = w->GetWatchModel();
  for (const char* e : {"g_origin", "g_nodes", "g_head"})
    handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"%1\")").arg(QString::fromLatin1(e)));
  w->UpdateAllItems();
  CSortFilter* proxy = w->proxy;
  ASSERT_NE(proxy, nullptr);
  const auto state = [&](const QModelIndex& i) {
    return (int)proxy->matchTable.value(m->data(i, ROLE_ITEM_ID).toUInt(), FILTER_NOT_TESTED);
  };
  const QModelIndex origin = Row(m, "g_origin"), nodes = Row(m, "g_nodes"), head = Row(m, "g_head");
  ASSERT_TRUE(origin.isValid() && nodes.isValid() && head.isValid());
  ASSERT_FALSE(w->treeView->isExpanded(w->MapFromSource(origin)));

  const struct {
    const char* pattern;
    int origin, nodes, head;
  } cases[] = {
      {"y", FILTER_MATCH, FILTER_NO_MATCH, FILTER_NO_MATCH},      // a member of the collapsed structure
      {"value", FILTER_NO_MATCH, FILTER_MATCH, FILTER_NO_MATCH},  // in element 0; never behind the pointer
      {"[0]", FILTER_NO_MATCH, FILTER_MATCH, FILTER_NO_MATCH},
      {"[1]", FILTER_NO_MATCH, FILTER_NO_MATCH, FILTER_NO_MATCH},  // only element 0 is searched
      {"g_head", FILTER_NO_MATCH, FILTER_NO_MATCH, FILTER_MATCH},
  };
  for (const auto& c : cases) {
    proxy->SetColumnFilter(0, QString::fromLatin1(c.pattern));
    proxy->InvalidateFilter();
    EXPECT_EQ(state(origin), c.origin) << c.pattern;
    EXPECT_EQ(state(nodes), c.nodes) << c.pattern;
    EXPECT_EQ(state(head), c.head) << c.pattern;
  }
  proxy->SetColumnFilter(0, QStringLiteral("y"));
  proxy->InvalidateFilter();
  EXPECT_EQ(state(Row(m, "y", origin)), FILTER_MATCH);
  EXPECT_EQ(state(Row(m, "x", origin)), FILTER_NO_MATCH);
  EXPECT_TRUE(w->treeView->isRowHidden(w->MapFromSource(nodes).row(), QModelIndex()) ||
              !w->MapFromSource(nodes).isValid())
      << "a row without a match is hidden";

  // g_head->next->next repeats its ancestor g_head->next: asked to search
  // it, the proxy stops there; the first next is searched.
  proxy->SetColumnFilter(0, QString());
  proxy->InvalidateFilter();
  Expand(w, head);
  const QModelIndex next = Row(m, "next", head);
  ASSERT_TRUE(next.isValid());
  Expand(w, next);
  const QModelIndex again = Row(m, "next", next);
  ASSERT_TRUE(again.isValid());
  proxy->SetColumnFilter(0, QStringLiteral("nothing_named_so"));
  proxy->InvalidateFilter();
  proxy->matchTable.reset();
  proxy->BuildMatchTable(again, 1);
  EXPECT_EQ(state(again), FILTER_NOT_TESTED);
  proxy->BuildMatchTable(next, 1);
  EXPECT_EQ(state(next), FILTER_NO_MATCH);
  proxy->SetColumnFilter(0, QString());
  proxy->InvalidateFilter();
}

TEST_F(SymbolsSession, EditsAreWrittenThroughTheProbe) {
  ContinueTo("calc.c", "return n * calc_factorial(n - 1);");
  ASSERT_FALSE(HasFatalFailure());
  CWatchWindow* w = Watch();
  Show(w);
  handlers::Console("Window.Add (\"Watched Data 1\", \"g_origin\")");
  handlers::Console("Window.Add (\"Watched Data 1\", \"g_message\")");
  handlers::Console("Window.Add (\"Watched Data 1\", \"g_ratio\")");
  CWatchDataModel* m = w->GetWatchModel();
  w->UpdateAllItems();
  const QModelIndex origin = Row(m, "g_origin");
  Expand(w, origin);
  const QModelIndex x = Row(m, "x", origin);
  ASSERT_TRUE(x.isValid());

  // 0x1F typed into a decimal row writes 31; "b'101" writes 5.
  m->setData(x, 10, ROLE_DISPLAY_FORMAT);
  struct Case {
    const char* text;
    I64 expected;
  } cases[] = {{"0x1F", 31}, {"b'101", 5}, {"-7", -7}};
  for (const Case& c : cases) {
    EXPECT_TRUE(m->setData(x.siblingAtColumn(1), QString::fromLatin1(c.text), Qt::EditRole)) << c.text;
    EXPECT_TRUE(handlers::WaitFor([&] { return TargetInt("g_origin.x") == c.expected; })) << c.text;
    w->ResetUpdateStates();
    w->UpdateAllItems();
  }
  // The same value again writes nothing.
  EXPECT_FALSE(m->setData(x.siblingAtColumn(1), QStringLiteral("-7"), Qt::EditRole));

  // A word into a character array: its characters and a zero.
  const QModelIndex message = Row(m, "g_message");
  EXPECT_TRUE(m->setData(message.siblingAtColumn(1), QStringLiteral("Hi"), Qt::EditRole));
  const U64 at = Nm("g_message");
  EXPECT_TRUE(handlers::WaitFor([at] { return MemoryBytes(at, 3) == QByteArray("Hi\0", 3); }));
  // Too long for the array with its zero: refused, the bytes behind stay.
  const QByteArray before = MemoryBytes(at, 64);
  EXPECT_FALSE(m->setData(message.siblingAtColumn(1), QStringLiteral("0123456789ABCDEF"), Qt::EditRole));
  handlers::WaitFor([] { return false; }, 300);  // kept: no write may reach the target
  EXPECT_EQ(MemoryBytes(at, 64), before);
  handlers::Console("Window.Remove (\"Watched Data 1\", \"g_ratio\")");
  EXPECT_EQ(m->expressions.size(), 2);
}

qint64 _fakeNow = 0;

TEST_F(SymbolsSession, GlobalsListEachVariableOnceWithItsAddress) {
  CGlobalsWindow* g = CGlobalsWindow::Instance();
  ASSERT_NE(g, nullptr);
  Show(g);
  g->Init();
  CSymbolsDataModel* m = g->GetModel();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Warning);
  QSet<U64> addresses;
  QStringList names;
  for (const CSymbol* s : m->symbols) {
    const U64 a = s->GetAddress();
    if (a != (U64)-1) {
      EXPECT_FALSE(addresses.contains(a)) << s->GetName().toStdString() << " twice at " << std::hex << a;
      addresses.insert(a);
    }
    names << s->GetName();
  }
  for (const char* name : {"g_origin", "g_shapes", "g_matrix", "g_head", "g_loop_counter", "g_message"}) {
    ASSERT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    const CSymbol* s = m->symbols.at(names.indexOf(QString::fromLatin1(name)));
    EXPECT_EQ(s->GetAddress(), Nm(name)) << name;
  }
  EXPECT_EQ(g->GetEmptyWindowText(DEBUG_STATE_NO_CONNECTION), QStringLiteral("No global data"));
  // Value reads wait until steps pause for 50 ms.
  CGlobalsWindow::ClockHook = [] { return _fakeNow; };
  _fakeNow = 1000000;
  g->SetActive(true);
  g->OnDeviceStepped(GetDevice()->GetCurrentPC());
  struct Case {
    qint64 after;
    bool allowed;
  } cases[] = {{0, false}, {49, false}, {50, true}, {400, true}};
  for (const Case& c : cases) {
    _fakeNow = 1000000 + c.after;
    g->SetActive(true);
    EXPECT_EQ(g->IsDataUpdateAllowed(), c.allowed) << c.after;
  }
  CGlobalsWindow::ClockHook = nullptr;
}

}  // namespace

namespace {

// A leaf value as a number: the first hexadecimal number of the text
// (grouping blanks dropped); the text itself when it has none.
QString Normalised(const QString& text) {
  static const QRegularExpression hex(QStringLiteral("0x[0-9A-Fa-f][0-9A-Fa-f\\s]*"),
                                      QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression blanks(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
  const QRegularExpressionMatch m = hex.match(text);
  if (!m.hasMatch()) return text.trimmed();
  bool ok = false;
  const qulonglong v = m.captured(0).remove(blanks).mid(2).toULongLong(&ok, 16);
  return ok ? QStringLiteral("0x") + QString::number(v, 16) : text.trimmed();
}

}  // namespace

namespace {

// A floating-point value as the window shows it: decimal text, or in
// hexadecimal display the value's bits (8 digits a float, 16 a double).
double FloatOf(const QString& text, bool* ok) {
  QString t = text.trimmed();
  if (!t.startsWith(QLatin1String("0x"))) return t.toDouble(ok);
  static const QRegularExpression blanks(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
  t = t.mid(2).remove(blanks);
  const qulonglong bits = t.toULongLong(ok, 16);
  if (t.size() == 8) {
    const U32 b = (U32)bits;
    float f;
    memcpy(&f, &b, 4);
    return f;
  }
  double d;
  memcpy(&d, &bits, 8);
  return d;
}

// A leaf gdb_leaves.py printed: its value and kind ("i" or "f").
struct GdbLeaf {
  QString value, kind;
};

// gdb-multiarch's walk of expressions on QEMU, halted at a breakpoint, in
// a frame of the stack there.
QMap<QString, GdbLeaf> GdbLeaves(const std::string& elf, const std::string& breakAt, const QStringList& expressions,
                                 int frame = 0) {
  qputenv("ZELTA_EXPRESSIONS", expressions.join(QLatin1Char(' ')).toUtf8());
  const std::vector<std::string> out = testcommon::GdbOnQemu(
      handlers::QemuArgs(elf), elf,
      "break " + breakAt + "\ncontinue\nframe " + std::to_string(frame) + "\nsource " ZELTA_SOURCE_DIR
      "/tests/app/symbols/gdb_leaves.py",
      120);
  QMap<QString, GdbLeaf> want;
  for (const std::string& l : out) {
    if (l.rfind("LEAVES ", 0) != 0) continue;
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(l.substr(7))).array()) {
      const QJsonArray leaf = v.toArray();
      want[leaf.at(0).toString()] = GdbLeaf{leaf.at(1).toString(), leaf.at(2).toString()};
    }
  }
  return want;
}

// A symbol window's rows walked the same way (members, base classes,
// elements, one pointer level): each leaf's path and value text.
QMap<QString, QString> WindowLeaves(CSymbolsWindow* w, const QStringList& expressions, const QStringList& leaves) {
  CSymbolsDataModel* m = w->GetModel();
  w->UpdateAllItems();
  QMap<QString, QString> got;
  std::function<void(const QModelIndex&, const QString&, bool)> walk = [&](const QModelIndex& i, const QString& path,
                                                                          bool top) {
    const bool pointer = CSymbolsDataModel::IsPointer(CSymbolsDataModel::SymbolOf(i));
    // gdb's leaf (a function pointer, say) is a leaf here too.
    if (m->hasChildren(i) && (!pointer || top) && !leaves.contains(path)) {
      w->treeView->expand(w->MapFromSource(i));
      w->UpdateAllItems();
      for (int r = 0; r < m->rowCount(i); r++) {
        const QModelIndex c = m->index(r, 0, i);
        const QString name = m->data(c).toString();
        walk(c, name.startsWith(QLatin1Char('[')) ? path + name : path + QLatin1Char('.') + name, false);
      }
      return;
    }
    got[path] = m->data(i.siblingAtColumn(1)).toString();
  };
  for (const QString& e : expressions) {
    for (int r = 0; r < m->rowCount(); r++)
      if (m->data(m->index(r, 0)).toString() == e) walk(m->index(r, 0), e, true);
  }
  return got;
}

// Whether every integer and pointer leaf gdb gives shows gdb's value: the
// wait for a window's reads before ExpectSameLeaves.
bool SameLeaves(const QMap<QString, GdbLeaf>& want, const QMap<QString, QString>& got) {
  for (auto it = want.constBegin(); it != want.constEnd(); ++it)
    if (Normalised(got.value(it.key(), QStringLiteral("<missing>"))) != Normalised(it.value().value)) return false;
  return true;
}

// gdb's leaves equal the window's: integers and pointers in hexadecimal,
// floating-point values to six digits.
void ExpectSameLeaves(const QMap<QString, GdbLeaf>& want, const QMap<QString, QString>& got) {
  for (auto it = want.constBegin(); it != want.constEnd(); ++it) {
    const QString ours = got.value(it.key(), QStringLiteral("<missing>"));
    if (it.value().kind == QLatin1String("i")) {
      EXPECT_EQ(Normalised(ours).toStdString(), Normalised(it.value().value).toStdString())
          << it.key().toStdString() << " " << ours.toStdString();
    } else {
      bool ok = false;
      const double a = FloatOf(ours, &ok), b = it.value().value.toDouble();
      EXPECT_TRUE(ok) << it.key().toStdString() << " " << ours.toStdString();
      EXPECT_NEAR(a, b, 1e-6 * std::max(1.0, std::fabs(b))) << it.key().toStdString() << " " << ours.toStdString();
    }
  }
}

}  // namespace

// Each watched expression walked to its leaves equals gdb-multiarch's walk
// of the same expressions on QEMU's GDB stub, halted at the same hit of the
// same breakpoint; integers compared in hexadecimal as gdb's print/x shows
// them, floating-point values as gdb prints them.
TEST_F(SymbolsSession, WatchLeavesEqualGdbOnQemu) {
  if (!HaveQemu()) GTEST_SKIP() << "qemu-system-arm or gdb-multiarch missing";
  // A two-dimensional array shows its elements flattened, each named by
  // both indexes ("[1][2]"), which are gdb's paths too.
  const QStringList expressions = {"g_origin", "g_shapes", "g_head",   "g_control", "g_word",  "g_initialised",
                                   "g_big",    "g_status", "g_matrix", "g_sample",  "g_ratio", "g_callback"};
  const U32 line = handlers::DemoSourceLine("calc.c", "return n * calc_factorial(n - 1);");
  ASSERT_NE(line, 0u);
  const QMap<QString, GdbLeaf> want = GdbLeaves(elf, "calc.c:" + std::to_string(line), expressions);
  ASSERT_FALSE(want.isEmpty()) << "gdb printed no leaves";
  ASSERT_TRUE(want.contains("g_ratio") && want.contains("g_callback"));

  ContinueTo("calc.c", "return n * calc_factorial(n - 1);");
  ASSERT_FALSE(HasFatalFailure());
  CWatchWindow* w = Watch();
  ASSERT_NE(w, nullptr);
  Show(w);
  w->OnDisplayFormatChanged(DISPLAY_FORMAT_HEX);
  for (const QString& e : expressions) handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"%1\")").arg(e));
  ExpectSameLeaves(want, WindowLeaves(w, expressions, want.keys()));
}

namespace {

class CxxWatchSession : public SymbolsSession {
 protected:
  CxxWatchSession() { fixture_ = "cxx_cm3_O0_dw5"; }
};

}  // namespace

// The C++ program's objects: classes with base classes (one of them two
// bases deep, one with two bases), a static member and template instances,
// walked as gdb walks them.
TEST_F(CxxWatchSession, ClassLeavesEqualGdbOnQemu) {
  if (!HaveQemu()) GTEST_SKIP() << "qemu-system-arm or gdb-multiarch missing";
  const QStringList expressions = {"s_rect", "s_square", "s_circle", "g_history", "g_positions",
                                   "zelta::geometry::Shape::s_count", "g_factor"};
  // A base class is a row "<inherited members>" here (the bases of a class
  // with two share it); gdb names it by its qualified type name.
  QMap<QString, GdbLeaf> want;
  const QMap<QString, GdbLeaf> gdb = GdbLeaves(elf, "cxx_loop_step", expressions);
  for (auto it = gdb.constBegin(); it != gdb.constEnd(); ++it) {
    QStringList parts = it.key().split(QLatin1Char('.'));
    for (int i = 1; i < parts.size(); i++)
      if (parts[i].contains(QLatin1String("::"))) parts[i] = QStringLiteral("<inherited members>");
    want[parts.join(QLatin1Char('.'))] = it.value();
  }
  ASSERT_FALSE(want.isEmpty()) << "gdb printed no leaves";
  ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(Nm("_Z13cxx_loop_stepv") & ~1ull, 0, 16)).result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  const U64 generation = GetDevice()->GetExecGeneration();
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([generation] {
    CDevice* d = GetDevice();
    return d->IsHaltHandled() && d->GetExecGeneration() != generation;
  }));
  CWatchWindow* w = Watch();
  ASSERT_NE(w, nullptr);
  Show(w);
  w->OnDisplayFormatChanged(DISPLAY_FORMAT_HEX);
  for (const QString& e : expressions) handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"%1\")").arg(e));
  const QMap<QString, QString> got = WindowLeaves(w, expressions, want.keys());
  ExpectSameLeaves(want, got);
  if (HasFailure()) {
    for (auto it = got.constBegin(); it != got.constEnd(); ++it)
      std::cout << "ours " << it.key().toStdString() << " = " << it.value().toStdString() << "\n";
    for (auto it = want.constBegin(); it != want.constEnd(); ++it)
      std::cout << "gdb  " << it.key().toStdString() << " = " << it.value().value.toStdString() << "\n";
  }
}

// ---- locals against gdb's "info args" and "info locals" ------------------------------------

namespace {

// One report of gdb_frame_vars.py: a frame's arguments and locals.
struct GdbFrame {
  int frame = -1;
  QString function;
  int line = 0;
  QList<QStringList> vars;  // name, value, kind
};

std::vector<GdbFrame> GdbFrames(const std::string& elf, const std::string& breakAt, const char* mode, int steps,
                                U64* breakAddr = nullptr) {
  qputenv("ZELTA_MODE", mode);
  qputenv("ZELTA_STEPS", QByteArray::number(steps));
  const std::vector<std::string> out = testcommon::GdbOnQemu(
      handlers::QemuArgs(elf), elf,
      "break " + breakAt + "\ncontinue\nsource " ZELTA_SOURCE_DIR "/tests/app/symbols/gdb_frame_vars.py", 180);
  std::vector<GdbFrame> frames;
  for (const std::string& l : out) {
    // "Breakpoint 1 at 0x1a2: file calc.c, line 36."
    if (breakAddr && l.rfind("Breakpoint 1 at 0x", 0) == 0) *breakAddr = strtoull(l.c_str() + 16, nullptr, 16);
    if (l.rfind("VARS ", 0) != 0) continue;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(l.substr(5))).object();
    GdbFrame f;
    f.frame = o.value("frame").toInt();
    f.function = o.value("function").toString();
    f.line = o.value("line").toInt();
    for (const QJsonValue& v : o.value("vars").toArray()) {
      QStringList var;
      for (const QJsonValue& part : v.toArray()) var << part.toString();
      f.vars << var;
    }
    frames.push_back(f);
  }
  return frames;
}

// The locals window's top-level rows (hexadecimal display): name to value.
QMap<QString, QString> LocalRows(CLocalsWindow* locals) {
  locals->UpdateAllItems();
  CSymbolsDataModel* m = locals->GetModel();
  QMap<QString, QString> rows;
  for (int r = 0; r < m->rowCount(); r++)
    rows[m->data(m->index(r, 0)).toString()] = m->data(m->index(r, 1)).toString();
  return rows;
}

// Our rows equal gdb's variables: the same names; integers and pointers by
// value, floating-point values to six digits.
void ExpectSameVars(const QMap<QString, QString>& ours, const GdbFrame& gdb, const std::string& where) {
  QStringList names;
  for (const QStringList& v : gdb.vars) {
    names << v[0];
    ASSERT_TRUE(ours.contains(v[0])) << where << ": " << v[0].toStdString() << " missing";
    const QString got = ours.value(v[0]);
    if (v[2] == QLatin1String("i")) {
      EXPECT_EQ(Normalised(got).toStdString(), Normalised(v[1]).toStdString()) << where << ": " << v[0].toStdString()
                                                                               << " " << got.toStdString();
    } else if (v[2] == QLatin1String("f")) {
      bool ok = false;
      const double a = FloatOf(got, &ok), b = v[1].toDouble();
      EXPECT_NEAR(a, b, 1e-6 * std::max(1.0, std::fabs(b))) << where << ": " << v[0].toStdString() << " " << got.toStdString();
    }
  }
  QStringList ourNames = ours.keys();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(ourNames.join(' ').toStdString(), names.join(' ').toStdString()) << where;
}

CLocalsWindow* ShownLocals() {
  CLocalsWindow* locals = CLocalsWindow::Instance();
  if (!locals) return nullptr;
  Show(locals);
  locals->OnDisplayFormatChanged(DISPLAY_FORMAT_HEX);
  handlers::WaitFor([locals] { return locals->IsEnabled(); });
  return locals;
}

// Runs a step or continue line and waits for its halt, reported.
bool WaitForHalt(const char* line) { return handlers::RunToReportedHalt(QString::fromLatin1(line)); }

}  // namespace

// Stepping by line through calc_mean (a loop with a block-scoped counter
// and a double sum): after each step the line and every local equal gdb's
// after "next" on QEMU.
TEST_F(SymbolsSession, LocalsAfterEachStepEqualGdbNextOnQemu) {
  if (!HaveQemu()) GTEST_SKIP() << "qemu-system-arm or gdb-multiarch missing";
  const int steps = 12;
  U64 at = 0;  // gdb's breakpoint on the function: past its prologue
  const std::vector<GdbFrame> gdb = GdbFrames(elf, "calc_mean", "steps", steps, &at);
  ASSERT_EQ(gdb.size(), (size_t)steps + 1) << "gdb reports";
  ASSERT_NE(at, 0u);
  ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(at, 0, 16)).result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  CLocalsWindow* locals = ShownLocals();
  ASSERT_NE(locals, nullptr);
  ASSERT_TRUE(WaitForHalt("Debug.Continue ()"));
  handlers::Console("Break.ClearAll ()");
  for (int i = 0; i <= steps; i++) {
    const std::string where = "step " + std::to_string(i) + " line " + std::to_string(gdb[i].line);
    if (gdb[i].function != QLatin1String("calc_mean")) break;  // gdb left the function
    EXPECT_EQ(ELF_GetSrcLocAtAddr(GetDevice()->GetCurrentPC()).line, (U32)gdb[i].line) << where;
    ExpectSameVars(LocalRows(locals), gdb[i], where);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitForHalt("Debug.StepOver ()")) << where;
  }
}

// Every frame of the factorial recursion at its deepest call: the locals
// window with the frame selected in the call stack window, and the
// parameter values the call stack asks for, equal gdb's "info args" and
// "info locals" of that frame.
TEST_F(SymbolsSession, EveryRecursionFrameEqualsGdbInfoArgsAndLocals) {
  if (!HaveQemu()) GTEST_SKIP() << "qemu-system-arm or gdb-multiarch missing";
  const U32 line = handlers::DemoSourceLine("calc.c", "return 1;");
  ASSERT_NE(line, 0u);
  const std::vector<GdbFrame> gdb = GdbFrames(elf, "calc.c:" + std::to_string(line), "frames", 0);
  int recursion = 0;
  for (const GdbFrame& f : gdb) recursion += f.function == QLatin1String("calc_factorial");
  ASSERT_EQ(recursion, 10) << "gdb's frames";
  ContinueTo("calc.c", "return 1;");
  ASSERT_FALSE(HasFatalFailure());
  CLocalsWindow* locals = ShownLocals();
  ASSERT_NE(locals, nullptr);
  CCallStackWindow* stackWindow = CCallStackWindow::Instance();
  ASSERT_NE(stackWindow, nullptr);
  Show(stackWindow);
  CCallStack* stack = CCallStack::Instance();
  ASSERT_TRUE(handlers::WaitFor([stack] { return stack->Frames.size() >= 11; })) << stack->Frames.size();
  for (const GdbFrame& f : gdb) {
    if (f.function != QLatin1String("calc_factorial")) continue;
    const std::string where = "frame " + std::to_string(f.frame);
    stackWindow->SelectFrame(f.frame);
    // The window follows the selection: n is that frame's.
    QString wantN;
    for (const QStringList& v : f.vars)
      if (v[0] == QLatin1String("n")) wantN = Normalised(v[1]);
    EXPECT_TRUE(handlers::WaitFor([&] { return Normalised(LocalRows(locals).value("n")) == wantN; }))
        << where << " " << LocalRows(locals).value("n").toStdString() << " " << wantN.toStdString();
    ExpectSameVars(LocalRows(locals), f, where);
    QList<CSymbol> params;
    ASSERT_EQ(CLocalsWindow::GetFrameParamValues(f.frame, params), 1) << where;
    ASSERT_EQ(params.size(), 1) << where;
    bool ok = false;
    EXPECT_EQ(QStringLiteral("0x") + QString::number(params.first().GetValueU64(ok), 16), wantN) << where;
  }
  stackWindow->SelectFrame(0);
}

namespace {

class CxxSymbolsSession : public SymbolsSession {
 protected:
  CxxSymbolsSession() { fixture_ = "cxx_cm3_O0_dw5"; }
};

}  // namespace

// A member function's locals: its arguments and "this" (listed last), with
// gdb's values.
TEST_F(CxxSymbolsSession, MemberFunctionLocalsEqualGdb) {
  if (!HaveQemu()) GTEST_SKIP() << "qemu-system-arm or gdb-multiarch missing";
  U32 line = 0;
  {
    QFile f(QStringLiteral(ZELTA_SOURCE_DIR "/firmware/cxx/shapes.cpp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList text = QString::fromUtf8(f.readAll()).split('\n');
    for (int i = 0; i < text.size() && !line; i++)
      if (text[i].contains(QLatin1String("move(Vec2{ dx, dy });"))) line = (U32)i + 1;
  }
  ASSERT_NE(line, 0u);
  const std::vector<GdbFrame> gdb = GdbFrames(elf, "shapes.cpp:" + std::to_string(line), "frames", 0);
  ASSERT_FALSE(gdb.empty());
  const U64 addr = ELF_GetSrcLineAddr(CSrcLoc(static_cast<U32>(ELF_GetFileNo(QStringLiteral("shapes.cpp"))), line));
  ASSERT_NE(addr, 0u);
  ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(addr, 0, 16)).result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  CLocalsWindow* locals = ShownLocals();
  ASSERT_NE(locals, nullptr);
  ASSERT_TRUE(WaitForHalt("Debug.Continue ()"));
  EXPECT_EQ(GetDevice()->GetCurrentPC(), addr);
  const QMap<QString, QString> rows = LocalRows(locals);
  ExpectSameVars(rows, gdb[0], "Shape::move");
  CSymbolsDataModel* m = locals->GetModel();
  ASSERT_GT(m->rowCount(), 0);
  EXPECT_EQ(m->data(m->index(m->rowCount() - 1, 0)).toString(), QStringLiteral("this"));
}

// ---- globals against pyelftools and gdb -----------------------------------------------------

// Every file-scope variable with a fixed location (pyelftools; not at
// address 0) is listed once, at its address, and its value (scalars and pointers) is gdb's at
// the same halt.
TEST_F(SymbolsSession, GlobalsEqualPyelftoolsWithGdbValues) {
  if (!HaveQemu()) GTEST_SKIP() << "qemu-system-arm or gdb-multiarch missing";
  QList<QPair<QString, U64>> variables;
  QStringList request;
  for (const std::string& l : testcommon::Lines(testcommon::Shell(
           "/usr/bin/python3 " ZELTA_SOURCE_DIR "/tests/app/symbols/globals_oracle.py '" + elf + "' 2>/dev/null"))) {
    const QStringList parts = QString::fromStdString(l).split(QLatin1Char(' '));
    if (parts.size() != 2) continue;
    // A variable at address 0 (the vector table) is left out by design.
    if (parts[1].toULongLong(nullptr, 16) == 0) continue;
    variables.append({parts[0], parts[1].toULongLong(nullptr, 16)});
    request << parts[0] + QLatin1Char('@') + parts[1];
  }
  ASSERT_GT(variables.size(), 20) << "pyelftools' variables";
  const U32 line = handlers::DemoSourceLine("calc.c", "return n * calc_factorial(n - 1);");
  ASSERT_NE(line, 0u);
  qputenv("ZELTA_MODE", "globals");
  qputenv("ZELTA_GLOBALS", request.join(QLatin1Char(' ')).toUtf8());
  QMap<U64, QStringList> gdb;  // address: value, kind
  for (const std::string& l : testcommon::GdbOnQemu(
           handlers::QemuArgs(elf), elf,
           "break calc.c:" + std::to_string(line) + "\ncontinue\nsource " ZELTA_SOURCE_DIR
           "/tests/app/symbols/gdb_frame_vars.py",
           120)) {
    if (l.rfind("GLOBALS ", 0) != 0) continue;
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(l.substr(8))).array()) {
      const QJsonArray g = v.toArray();
      gdb[g.at(1).toString().toULongLong(nullptr, 16)] = QStringList{g.at(2).toString(), g.at(3).toString()};
    }
  }
  ASSERT_EQ(gdb.size(), variables.size()) << "gdb's values";

  ContinueTo("calc.c", "return n * calc_factorial(n - 1);");
  ASSERT_FALSE(HasFatalFailure());
  CGlobalsWindow* g = CGlobalsWindow::Instance();
  ASSERT_NE(g, nullptr);
  Show(g);
  g->OnDisplayFormatChanged(DISPLAY_FORMAT_HEX);
  g->Init();
  CSymbolsDataModel* m = g->GetModel();
  ASSERT_TRUE(handlers::WaitFor([g] { return g->IsDataUpdateAllowed(); }, 5000));
  g->UpdateAllItems();
  QMap<U64, QList<QModelIndex>> rows;
  for (int r = 0; r < m->rowCount(); r++) {
    const QModelIndex i = m->index(r, 0);
    if (const CSymbol* s = CSymbolsDataModel::SymbolOf(i)) rows[s->GetAddress()].append(i);
  }
  for (const auto& v : variables) {
    const std::string what = v.first.toStdString();
    EXPECT_EQ(rows.value(v.second).size(), 1) << what << " once at its address";
    if (rows.value(v.second).isEmpty()) continue;
    const QModelIndex i = rows.value(v.second).first();
    EXPECT_EQ(m->data(i).toString(), v.first) << what;
    const QStringList want = gdb.value(v.second);
    const QString ours = m->data(i.siblingAtColumn(1)).toString();
    if (want.value(1) == QLatin1String("i")) {
      EXPECT_EQ(Normalised(ours).toStdString(), Normalised(want[0]).toStdString()) << what << " " << ours.toStdString();
    } else if (want.value(1) == QLatin1String("f")) {
      bool ok = false;
      EXPECT_NEAR(FloatOf(ours, &ok), want[0].toDouble(), 1e-6 * std::max(1.0, std::fabs(want[0].toDouble())))
          << what << " " << ours.toStdString();
    }
  }
}

// ---- robustness ---------------------------------------------------------------------------

// Expressions that fail (syntax, unknown names, bad casts, unmapped memory)
// keep their rows without a value and say why in the row's tool tip; the
// list whose last node points at itself unfolds without end; 1,000 rows
// update after a step; the good rows keep their values throughout.
TEST_F(SymbolsSession, FailingRowsSayWhyAndTheWindowStaysUsable) {
  ContinueTo("calc.c", "return n * calc_factorial(n - 1);");
  ASSERT_FALSE(HasFatalFailure());
  CWatchWindow* w = Watch();
  ASSERT_NE(w, nullptr);
  Show(w);
  // The tool tip of a row without value ends with the evaluator's text or
  // the failed read.
  struct Case {
    const char* expression;
    bool value;          // a value is shown
    const char* reason;  // the start of the tool tip's last line
  } cases[] = {{"g_origin +", false, "syntax error"},
               {"no_such_name", false, "unknown operand"},
               {"(no_such_type)g_head", false, "Error evaluating operator"},
               {"*(int *)0x90000000", false, "data readout error"},
               {"g_loop_counter", true, ""},
               {"g_head", true, ""}};
  for (const Case& c : cases)
    handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"%1\")").arg(QString::fromLatin1(c.expression)));
  CWatchDataModel* m = w->GetWatchModel();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Warning);
  w->UpdateAllItems();
  for (int r = 0; r < (int)(sizeof cases / sizeof cases[0]); r++) {
    const QModelIndex i = m->index(r, 0);
    const QString value = m->data(i.siblingAtColumn(1)).toString();
    const QString tip = m->data(i.siblingAtColumn(1), Qt::ToolTipRole).toString();
    EXPECT_EQ(!value.isEmpty(), cases[r].value) << cases[r].expression << " " << value.toStdString();
    if (!cases[r].value) {
      const QString last = tip.split(QLatin1Char('\n')).last();
      EXPECT_TRUE(last.startsWith(QLatin1String(cases[r].reason))) << cases[r].expression << ": " << last.toStdString();
      // Where no place stands, the Location cell says why, never "<outofscope>".
      const QString place = m->data(i.siblingAtColumn(2)).toString();
      EXPECT_NE(place, QStringLiteral("<outofscope>")) << cases[r].expression;
      EXPECT_FALSE(place.isEmpty()) << cases[r].expression;
    }
  }
  // The self-referencing list: each level unfolds one more node.
  QModelIndex node = Row(m, "g_head");
  for (int depth = 0; depth < 12 && node.isValid(); depth++) {
    Expand(w, node);
    node = Row(m, "next", node);
  }
  EXPECT_TRUE(node.isValid()) << "twelve levels deep";

  // 1,000 more rows; a step refreshes them and the counter row.
  for (int i = 0; i < 1000; i++)
    w->AddItem(QStringLiteral("g_zeroed[%1]").arg(i % 16));
  EXPECT_EQ(m->expressions.size(), 1006);
  const U64 generation = GetDevice()->GetExecGeneration();
  handlers::Console("Debug.StepOver ()");
  ASSERT_TRUE(handlers::WaitFor([generation] {
    CDevice* d = GetDevice();
    return d->IsHaltHandled() && d->GetExecGeneration() != generation;
  }));
  w->UpdateAllItems();
  // The rows' reads are answered from the event loop: the values come
  // once the reads are done (an earlier test of the run may have left
  // other values in the array).
  const I64 counter = TargetInt("g_loop_counter"), zeroed = TargetInt("g_zeroed[7]");
  EXPECT_TRUE(handlers::WaitFor([&] {
    return Value(m, Row(m, "g_loop_counter")).toLongLong(nullptr, 0) == counter &&
           Value(m, m->index(1005, 0)).toLongLong(nullptr, 0) == zeroed;  // 999 % 16
  })) << Value(m, Row(m, "g_loop_counter")).toStdString() << " " << Value(m, m->index(1005, 0)).toStdString();
  EXPECT_TRUE(Value(m, Row(m, "no_such_name")).isEmpty());
}

// Every aggregate of the three symbol windows unfolded at three stops, each
// unfold painted as a user sees it: the paint asks for the rows' values, the
// target-data cache answers most at once, and the sorted windows sort the
// unfolded rows. No change is announced while a paint asks for data, a sort
// of unfolded rows compares their own symbols, and the rows show what the
// target holds.
TEST_F(SymbolsSession, EveryAggregateUnfoldsAndPaintsAtThreeStops) {
  CWatchWindow* watch = Watch();
  ASSERT_NE(watch, nullptr);
  for (const char* e : {"g_control", "g_constants", "g_shapes", "g_head", "g_matrix", "g_origin"})
    handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"%1\")").arg(QString::fromLatin1(e)));
  CGlobalsWindow* globals = CGlobalsWindow::Instance();
  CLocalsWindow* locals = CLocalsWindow::Instance();
  ASSERT_NE(globals, nullptr);
  ASSERT_NE(locals, nullptr);
  const QList<CSymbolsWindow*> windows = {globals, locals, watch};
  // The windows go back to the program's order at the end, also after a
  // failed assertion: the next test reads their rows in it.
  struct UNSORT {
    QList<CSymbolsWindow*> windows;
    ~UNSORT() {
      for (CSymbolsWindow* w : windows) w->treeView->sortByColumn(-1, Qt::AscendingOrder);
    }
  } unsort{{globals, locals}};
  int changedInDataCall = 0, changes = 0;
  QList<QMetaObject::Connection> counting;
  QObject scope;  // ends the connections with the test, also on an early return
  for (CSymbolsWindow* w : windows) {
    Show(w);
    counting << QObject::connect(w->GetModel(), &QAbstractItemModel::dataChanged, &scope,
                                 [w, &changedInDataCall, &changes] {
                                   ++changes;
                                   if (w->GetModel()->IsInDataCall()) ++changedInDataCall;
                                 });
  }
  globals->Init();
  // Unfolds every row with children down to three levels (the first rows
  // of long arrays), painting after each unfold and sorting at the end.
  const std::function<void(CSymbolsWindow*, const QModelIndex&, int)> unfold = [&](CSymbolsWindow* w,
                                                                                  const QModelIndex& parent,
                                                                                  int depth) {
    CSymbolsDataModel* m = w->GetModel();
    const int rows = qMin(m->rowCount(parent), 24);
    for (int r = 0; r < rows; r++) {
      const QModelIndex i = m->index(r, 0, parent);
      if (!m->hasChildren(i) || depth >= 3) continue;
      w->treeView->expand(w->MapFromSource(i));
      w->treeView->scrollTo(w->MapFromSource(i));
      w->treeView->viewport()->grab();
      QCoreApplication::processEvents();
      unfold(w, m->index(r, 0, parent), depth + 1);
    }
  };
  const char* const stops[][2] = {{"main.c", "g_control = control_next(g_control, tick);"},
                                  {"shapes.c", "reg.enabled = !reg.enabled;"},
                                  {"calc.c", "sum += values[i];"}};
  for (const auto& stop : stops) {
    ContinueTo(stop[0], stop[1]);
    ASSERT_FALSE(HasFatalFailure()) << stop[1];
    for (CSymbolsWindow* w : windows) {
      // Sorted by name (the watch window keeps its own order).
      if (w != watch) w->treeView->sortByColumn(0, Qt::AscendingOrder);
      for (int pass = 0; pass < 2; pass++) {
        unfold(w, QModelIndex(), 0);
        w->treeView->viewport()->grab();
        QCoreApplication::processEvents();
      }
      if (w != watch) {
        w->treeView->sortByColumn(1, Qt::DescendingOrder);
        w->treeView->viewport()->grab();
        w->treeView->sortByColumn(0, Qt::DescendingOrder);
        w->treeView->viewport()->grab();
        QCoreApplication::processEvents();
      }
    }
    // The unfolded members hold the target's values.
    for (CSymbolsWindow* w : {static_cast<CSymbolsWindow*>(globals), static_cast<CSymbolsWindow*>(watch)}) {
      CSymbolsDataModel* m = w->GetModel();
      const QModelIndex control = Row(m, "g_control");
      ASSERT_TRUE(control.isValid()) << stop[1];
      w->UpdateAllItems();
      const QModelIndex mode = Row(m, "mode", control);
      ASSERT_TRUE(mode.isValid()) << stop[1];
      // The bit-field from the register image's first word.
      const QByteArray image = MemoryBytes(CSymbolsDataModel::SymbolOf(control)->GetAddress(), 8);
      ASSERT_EQ(image.size(), 8);
      U32 word = 0;
      memcpy(&word, image.constData(), 4);
      EXPECT_EQ(Value(m, mode).toLongLong(nullptr, 0), (word >> 1) & 7) << stop[1];
    }
    if (qstrcmp(stop[0], "shapes.c") == 0) {
      // The structure passed by value, in the locals.
      CSymbolsDataModel* m = locals->GetModel();
      const QModelIndex reg = Row(m, "reg");
      ASSERT_TRUE(reg.isValid());
      locals->UpdateAllItems();
      const QModelIndex channel = Row(m, "channel", reg);
      ASSERT_TRUE(channel.isValid());
      const QByteArray image = MemoryBytes(CSymbolsDataModel::SymbolOf(reg)->GetAddress(), 8);
      ASSERT_EQ(image.size(), 8);
      U32 word = 0;
      memcpy(&word, image.constData() + 4, 4);
      EXPECT_EQ(Value(m, channel).toLongLong(nullptr, 0), word & 0x7FF);
    }
  }
  for (const QMetaObject::Connection& c : counting) QObject::disconnect(c);
  EXPECT_GT(changes, 0);
  EXPECT_EQ(changedInDataCall, 0);
}

// ---- the optimised program: register and optimised-out locals ------------------------------

namespace {

class OptimisedSession : public SymbolsSession {
 protected:
  OptimisedSession() { fixture_ = "demo_cm3_O2_dw4"; }
};

}  // namespace

// Halted in calc_mean's loop of the -O2 program, where the loop counter has
// no location, the count lives in a register and the sum in a register
// pair: the locals equal gdb's at the same address; the counter's row says
// "<optimized out>" and why. Watching the register-held count inserts its row and
// logs that a register variable cannot be watched.
TEST_F(OptimisedSession, RegisterAndOptimisedOutLocalsAsGdbShowsThem) {
  if (!HaveQemu()) GTEST_SKIP() << "qemu-system-arm or gdb-multiarch missing";
  const U32 line = handlers::DemoSourceLine("calc.c", "sum += values[i];");
  ASSERT_NE(line, 0u);
  const U64 addr = ELF_GetSrcLineAddr(CSrcLoc(static_cast<U32>(ELF_GetFileNo(QStringLiteral("calc.c"))), line));
  ASSERT_NE(addr, 0u);
  const std::vector<GdbFrame> gdb =
      GdbFrames(elf, "*0x" + QString::number(addr, 16).toStdString(), "frames", 0);
  ASSERT_FALSE(gdb.empty());
  ASSERT_EQ(gdb[0].function, QStringLiteral("calc_mean"));
  QMap<QString, QStringList> want;
  for (const QStringList& v : gdb[0].vars) want[v[0]] = v;
  ASSERT_EQ(want.value("i").value(1), QStringLiteral("<optimized out>")) << "the fixture's counter";

  ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(addr, 0, 16)).result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  CLocalsWindow* locals = ShownLocals();
  ASSERT_NE(locals, nullptr);
  ASSERT_TRUE(WaitForHalt("Debug.Continue ()"));
  ASSERT_EQ(GetDevice()->GetCurrentPC(), addr);
  const QMap<QString, QString> rows = LocalRows(locals);
  // The counter: listed, "<optimized out>" as in gdb, the reason last in
  // its tool tip.
  ASSERT_TRUE(rows.contains("i")) << QStringList(rows.keys()).join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(rows.value("i"), want.value("i").value(1));
  CSymbolsDataModel* m = locals->GetModel();
  const QModelIndex i = Row(m, "i");
  EXPECT_TRUE(m->data(i.siblingAtColumn(1), Qt::ToolTipRole)
                  .toString()
                  .endsWith(QLatin1String("no data location at this point of the program")))
      << m->data(i.siblingAtColumn(1), Qt::ToolTipRole).toString().toStdString();
  // The count (a register) and the sum (a register pair) with gdb's values.
  EXPECT_EQ(Normalised(rows.value("count")).toStdString(), Normalised(want.value("count").value(1)).toStdString());
  bool ok = false;
  EXPECT_NEAR(FloatOf(rows.value("sum"), &ok), want.value("sum").value(1).toDouble(), 1e-9) << rows.value("sum").toStdString();

  CWatchWindow* w = Watch();
  ASSERT_NE(w, nullptr);
  Show(w);
  handlers::LogFileTail log;
  handlers::Console("Window.Add (\"Watched Data 1\", \"count\")");
  handlers::Console("Window.Add (\"Watched Data 1\", \"g_loop_counter\")");
  EXPECT_EQ(w->GetWatchModel()->expressions.size(), 2) << "the register variable's row is inserted all the same";
  const QString text = log.Text();
  EXPECT_TRUE(text.contains(QLatin1String("Expression \"count\" cannot be watched: the expression contains register variables")))
      << text.right(2000).toStdString();
  EXPECT_FALSE(text.contains(QLatin1String("Expression \"g_loop_counter\" cannot be watched")));
}

// The optimised inline program halted where `this` of an inlined member
// function points at a local object the program keeps no address of (an
// implicit pointer): the locals of that frame show it as gdb does,
// "<synthetic pointer>", and the object behind it as gdb walks it. A value the program computes (a constant, a
// pointer it does not keep) cannot be written: the edit is refused with
// the reason, as gdb refuses an assignment to what is not an lvalue.
class InlineLocals : public handlers::SimSession {
 protected:
  InlineLocals() : SimSession("inline_cm3_O2_dw5") {}
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    SimSession::TearDown();
  }
};

TEST_F(InlineLocals, SyntheticPointerShowsItsObjectAndComputedValuesRefuseWrites) {
  // The first address where a parameter of an inline expansion is an
  // implicit pointer, and that expansion.
  U64 pc = 0;
  ELF_SYM_HANDLE func = 0;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_FILE* file = ELFAPI_GetProgramFile();
    ASSERT_NE(file, nullptr);
    const testcommon::IMPLICIT_POINTER_AT at = testcommon::FirstImplicitPointer(file, ELF_EXPR_ENV());
    pc = at.pc;
    func = at.func;
  }
  ASSERT_NE(pc, 0u) << "an implicit pointer in an inline expansion";
  BreakAtMain();
  Start(1);
  if (HasFatalFailure()) return;
  ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(pc, 0, 16)).result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.Continue ()"),
                                          [pc] { return GetDevice()->GetCurrentPC() == pc; }));
  CCallStackWindow* stackWindow = CCallStackWindow::Instance();
  ASSERT_NE(stackWindow, nullptr);
  Show(stackWindow);
  CLocalsWindow* locals = CLocalsWindow::Instance();
  ASSERT_NE(locals, nullptr);
  Show(locals);
  CCallStack* stack = CCallStack::Instance();
  int frame = -1;
  ASSERT_TRUE(handlers::WaitFor([&] {
    for (int i = 0; i < (int)stack->Frames.size(); i++)
      if (stack->Frames[i].PC == pc && stack->Frames[i].Func == func) frame = i;
    return frame >= 0;
  })) << "the expansion's frame";
  stackWindow->SelectFrame(frame);
  ASSERT_EQ(stack->SelectedFrame, frame);
  CSymbolsDataModel* m = locals->GetModel();
  auto value = [m](const QModelIndex& i) { return m->data(i.siblingAtColumn(1)).toString(); };
  QModelIndex self;
  ASSERT_TRUE(handlers::WaitFor([&] {
    locals->UpdateAllItems();
    self = QModelIndex();
    for (int r = 0; r < m->rowCount(); r++)
      if (m->data(m->index(r, 0)).toString() == QLatin1String("this")) self = m->index(r, 0);
    return self.isValid() && !value(self).isEmpty();
  })) << "the row of this";
  EXPECT_EQ(value(self), QStringLiteral("<synthetic pointer>"));
  // The object behind it, member by member, as gdb walks `this` in that
  // frame.
  if (HaveQemu()) {
    const QMap<QString, GdbLeaf> want =
        GdbLeaves(elf, QStringLiteral("*0x%1").arg(pc, 0, 16).toStdString(), {QStringLiteral("this")}, frame);
    ASSERT_FALSE(want.isEmpty()) << "gdb's leaves of this";
    locals->OnDisplayFormatChanged(DISPLAY_FORMAT_HEX);
    QMap<QString, QString> got;
    handlers::WaitFor([&] {
      got = WindowLeaves(locals, {QStringLiteral("this")}, want.keys());
      return SameLeaves(want, got);
    });
    ExpectSameLeaves(want, got);
  }

  // A write to it, and to a value a frame computes, is refused with its
  // reason; nothing is written.
  auto refuse = [&](const QModelIndex& i) {
    const QString name = m->data(i).toString();
    SCOPED_TRACE(name.toStdString());
    TEST_LogCapture log;
    EXPECT_FALSE(m->setData(i.siblingAtColumn(1), QStringLiteral("0x1234567"), Qt::EditRole));
    EXPECT_NE(log.Text().find(("Cannot write symbol " + name + ": its value is not an lvalue").toStdString()),
              std::string::npos)
        << log.Text();
  };
  refuse(self);
  int computed = 0;
  for (int k = 0; k < (int)stack->Frames.size() && !computed; k++) {
    stackWindow->SelectFrame(k);
    locals->UpdateAllItems();
    for (int r = 0; r < m->rowCount() && !computed; r++) {
      const QModelIndex i = m->index(r, 0);
      const CSymbol* s = CSymbolsDataModel::SymbolOf(i);
      if (!s) continue;
      const ELF_SYM_LOC l = s->GetDataLocation();
      if (l.count != 1 || l.pieces[0].kind != LOC_CONST) continue;
      // Its value read first, as the row shows it.
      handlers::WaitFor([&] {
        locals->UpdateAllItems();
        return !value(i).isEmpty();
      }, 3000);
      refuse(i);
      computed++;
    }
  }
  EXPECT_EQ(computed, 1) << "a value a frame computes";
}

// ---- the reads of a stop ---------------------------------------------------------------------

namespace {

// The memory read jobs posted through the target-data cache, counted; a
// post that touches `refused` is refused, as a probe that cannot read there.
struct READ_POSTS {
  std::vector<std::pair<U64, U32>> posts;
  U64 refusedStart = 0, refusedEnd = 0;
  int (*post)(U64, U32, U32, int, U32, const char*, int) = nullptr;
};
READ_POSTS* _readPosts = nullptr;

int _CountedReadPost(U64 addr, U32 count, U32 chunk, int width, U32 flags, const char* zone, int prio) {
  _readPosts->posts.push_back({addr, count});
  if (addr < _readPosts->refusedEnd && addr + count > _readPosts->refusedStart) return -1;
  return _readPosts->post(addr, count, chunk, width, flags, zone, prio);
}

// A shown row whose value is read from memory: its address and size.
struct SHOWN_ROW {
  QModelIndex index;
  U64 addr;
  U32 size;
};

// The locals of symbench_locals (500 of them) on the simulated RV32 core.
class LocalsReads : public handlers::SimSession {
 protected:
  LocalsReads() : SimSession("symbench_rv32") {}
  U64 stop = 0;  // the address of the function's last line
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    UseCore(CORE_ID_RV32, "VexoSim-RV32");
    if (HasFatalFailure()) return;
    BreakAtMain();
    Start(1);
    if (HasFatalFailure()) return;
    // The function's last line: each call of main's loop stops there, in
    // a frame of the same 500 locals.
    const U32 line = handlers::DemoSourceLine("../symbench/symbench.c", "    return sum;");
    ASSERT_NE(line, 0u);
    stop = ELF_GetSrcLineAddr(CSrcLoc(static_cast<U32>(ELF_GetFileNo(QStringLiteral("symbench.c"))), line));
    ASSERT_NE(stop, 0u);
    ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(stop, 0, 16)).result, 0);
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    SimSession::TearDown();
  }
  // The next stop at the function's last line, until the locals window
  // shows it with every row on screen read.
  void StopAndRead(CLocalsWindow* w) {
    const U64 at = stop;
    ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.Continue ()"),
                                            [at] { return GetDevice()->GetCurrentPC() == at; }));
    ASSERT_TRUE(handlers::WaitFor([w] { return w->lastFramePC == GetDevice()->GetCurrentPC() && ShownRowsRead(w); }))
        << "the rows on screen read at the stop";
  }
  static bool ShownRowsRead(CLocalsWindow* w) {
    for (const QModelIndex& v : w->treeView->GetViewportRowIndexes(0)) {
      const QModelIndex i = w->MapToSource(v);
      if (CSymbolsDataModel::SymbolOf(i) && w->GetModel()->data(i, ROLE_UPDATE_STATE).toInt() != ITEM_DATA_READY)
        return false;
    }
    return true;
  }
  // Scrolls a row to the top and waits until the rows that came into view
  // are read, and every read posted before has answered: a read still on
  // its way when the target runs again is read again after it.
  static void ScrollToTopAndRead(CLocalsWindow* w, const QModelIndex& row) {
    w->treeView->scrollTo(w->MapFromSource(row), QAbstractItemView::PositionAtTop);
    ASSERT_TRUE(handlers::WaitFor([w] { return ShownRowsRead(w); })) << "the rows scrolled into view read";
    ASSERT_TRUE(handlers::DeviceRoundTrip());
  }
  // The rows on screen whose values are read from memory, by address.
  static std::vector<SHOWN_ROW> MemoryRows(CLocalsWindow* w) {
    std::vector<SHOWN_ROW> out;
    for (const QModelIndex& v : w->treeView->GetViewportRowIndexes(0)) {
      const QModelIndex i = w->MapToSource(v);
      const CSymbol* s = CSymbolsDataModel::SymbolOf(i);
      if (!s || s->size < 1 || s->size > 8 || s->typeTag == 1 || s->typeTag == 19) continue;
      const ELF_SYM_LOC loc = s->GetDataLocation();
      if (loc.count != 1 || loc.pieces[0].kind != LOC_ADDR) continue;
      out.push_back({i, loc.pieces[0].address, (U32)s->size});
    }
    std::sort(out.begin(), out.end(), [](const SHOWN_ROW& a, const SHOWN_ROW& b) { return a.addr < b.addr; });
    return out;
  }
  // The posts that read any of the rows' bytes.
  static int PostsFor(const std::vector<SHOWN_ROW>& rows) {
    int n = 0;
    for (const auto& p : _readPosts->posts)
      for (const SHOWN_ROW& r : rows)
        if (p.first < r.addr + r.size && p.first + p.second > r.addr) {
          n++;
          break;
        }
    return n;
  }
  // The row's bytes read straight from the target, past the cache.
  static QByteArray TargetNow(const SHOWN_ROW& r) {
    QByteArray data((int)r.size, 0), status((int)r.size, 0);
    if (CDeviceDataManager::Instance()->ReadMem(r.addr, nullptr, r.size, 0, 0, DATAMGR_FLAG_BYPASS_CACHE,
                                                (U8*)data.data(), (U8*)status.data()) != (int)r.size)
      return QByteArray();
    return data;
  }
};

}  // namespace

// A stop reads the locals on screen a few blocks at a time, not a read per
// row, and every row shows what a read of it alone gives. A row whose bytes
// cannot be read shows its own error while the rows beside it in memory,
// read in the same block, show their values.
TEST_F(LocalsReads, AStopReadsTheRowsOnScreenInBlocks) {
  CLocalsWindow* w = CLocalsWindow::Instance();
  ASSERT_NE(w, nullptr);
  Show(w);
  StopAndRead(w);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GT(w->GetModel()->rowCount(), 400) << "the function's locals";
  // The rows sort by name: the last pointers and the scalars after them,
  // each group's pointer and scalar a few bytes apart in the frame.
  QModelIndex from;
  for (int r = 0; r < w->GetModel()->rowCount() && !from.isValid(); r++)
    if (w->GetModel()->data(w->GetModel()->index(r, 0)).toString() == QLatin1String("q1200"))
      from = w->GetModel()->index(r, 0);
  ASSERT_TRUE(from.isValid());
  ScrollToTopAndRead(w, from);
  ASSERT_FALSE(HasFatalFailure());
  READ_POSTS reads;
  TEST_ServicesGuard<DATAMGR_DEVICE_SERVICES> guard(DATAMGR_SetServices, DATAMGR_GetServices);
  ASSERT_NE(guard->scheduleReadMem, nullptr);
  reads.post = guard->scheduleReadMem;
  guard->scheduleReadMem = _CountedReadPost;
  _readPosts = &reads;
  struct Reset {
    ~Reset() { _readPosts = nullptr; }
  } reset;
  StopAndRead(w);
  ASSERT_FALSE(HasFatalFailure());
  std::vector<SHOWN_ROW> rows = MemoryRows(w);
  ASSERT_GE(rows.size(), 30u) << "rows on screen read from memory";
  const int posts = PostsFor(rows);
  EXPECT_GE(posts, 1);
  EXPECT_LE(posts, 3) << "reads for " << rows.size() << " rows";
  CSymbolsDataModel* m = w->GetModel();
  for (const SHOWN_ROW& r : rows) {
    const CSymbol* s = CSymbolsDataModel::SymbolOf(r.index);
    EXPECT_EQ(s->value.toHex().toStdString(), TargetNow(r).toHex().toStdString()) << s->GetName().toStdString();
  }

  // A row amid the others whose bytes the probe cannot read.
  const SHOWN_ROW bad = rows[rows.size() / 2];
  const QString badName = m->data(bad.index).toString();
  reads.refusedStart = bad.addr;
  reads.refusedEnd = bad.addr + bad.size;
  reads.posts.clear();
  StopAndRead(w);
  ASSERT_FALSE(HasFatalFailure());
  bool inBlock = false;
  for (const auto& p : reads.posts) inBlock |= p.first <= bad.addr && p.first + p.second > bad.addr + bad.size;
  EXPECT_TRUE(inBlock) << "the row was asked for with others";
  rows = MemoryRows(w);
  int failed = 0;
  for (const SHOWN_ROW& r : rows) {
    const QString name = m->data(r.index).toString();
    const QString value = m->data(r.index.siblingAtColumn(1)).toString();
    if (name == badName) {
      failed++;
      EXPECT_TRUE(value.isEmpty()) << value.toStdString();
      const QString tip = m->data(r.index.siblingAtColumn(1), Qt::ToolTipRole).toString();
      EXPECT_TRUE(tip.split(QLatin1Char('\n')).last().startsWith(QLatin1String("data readout error")))
          << tip.toStdString();
      continue;
    }
    const CSymbol* s = CSymbolsDataModel::SymbolOf(r.index);
    EXPECT_FALSE(value.isEmpty()) << name.toStdString();
    EXPECT_EQ(s->value.toHex().toStdString(), TargetNow(r).toHex().toStdString()) << name.toStdString();
  }
  EXPECT_EQ(failed, 1);
}

// A stop in the same frame reads the rows on screen again and repaints only
// what looks different: a value that changed repaints its value cell alone
// (name, place and type are as they were), a row that looks as it did is
// not repainted.
TEST_F(LocalsReads, AStopRepaintsTheValueCellsOfTheRowsThatChanged) {
  CLocalsWindow* w = CLocalsWindow::Instance();
  ASSERT_NE(w, nullptr);
  Show(w);
  CSymbolsDataModel* m = w->GetModel();
  // The rows by name from the pointers to the scalars, whose values each
  // pass changes; the change colours of the first stops fade first.
  for (int i = 0; i < 3; i++) {
    StopAndRead(w);
    ASSERT_FALSE(HasFatalFailure());
    if (i > 0) continue;
    for (int r = 0; r < m->rowCount(); r++)
      if (m->data(m->index(r, 0)).toString() == QLatin1String("q1420"))
        w->treeView->scrollTo(w->MapFromSource(m->index(r, 0)), QAbstractItemView::PositionAtTop);
  }
  QMap<QString, QString> before;  // the top-level rows on screen: name -> value
  for (const QModelIndex& v : w->treeView->GetViewportRowIndexes(0)) {
    const QModelIndex i = w->MapToSource(v);
    if (i.isValid() && !i.parent().isValid()) before[m->data(i).toString()] = m->data(i.siblingAtColumn(1)).toString();
  }
  ASSERT_GE(before.size(), 30) << "rows on screen";
  struct NOTICE {
    int first, last;
  };
  QMap<QString, NOTICE> notices;  // by row name: the columns they covered
  // The reads' notices, one row each (the run before the stop repaints
  // every row at once).
  QObject scope;  // ends the connection with the test, also on an early return
  const QMetaObject::Connection c =
      QObject::connect(m, &QAbstractItemModel::dataChanged, &scope, [&](const QModelIndex& a, const QModelIndex& b) {
        if (a.parent().isValid() || b.row() != a.row()) return;
        const QString name = m->data(m->index(a.row(), 0)).toString();
        NOTICE& n = notices.insert(name, notices.value(name, NOTICE{a.column(), b.column()})).value();
        n.first = std::min(n.first, a.column());
        n.last = std::max(n.last, b.column());
      });
  StopAndRead(w);
  QObject::disconnect(c);
  ASSERT_FALSE(HasFatalFailure());
  int changed = 0, same = 0;
  for (int r = 0; r < m->rowCount(); r++) {
    const QModelIndex i = m->index(r, 0);
    const QString name = m->data(i).toString();
    if (!before.contains(name)) continue;
    const QString value = m->data(i.siblingAtColumn(1)).toString();
    if (value != before.value(name)) {
      changed++;
      ASSERT_TRUE(notices.contains(name)) << name.toStdString() << " changed to " << value.toStdString();
      if (!CSymbolsDataModel::IsPointer(CSymbolsDataModel::SymbolOf(i))) {
        EXPECT_EQ(notices.value(name).first, 1) << name.toStdString();
        EXPECT_EQ(notices.value(name).last, 1) << name.toStdString();
      }
      continue;
    }
    const QVariant age = m->data(i, ROLE_CHANGE_AGE);
    if (age.isValid() && age.toInt() > 4) {
      same++;
      EXPECT_FALSE(notices.contains(name)) << name.toStdString() << " looks as before: " << value.toStdString();
    }
  }
  // Each pass changes the scalars; the arrays, structures and pointers stay.
  EXPECT_GE(changed, 10);
  EXPECT_GE(same, 10);
}

// A paint of part of the rows (the value cells a stop changed) gives there
// the pixels a paint of the whole view gives.
TEST_F(LocalsReads, APaintOfTheValueCellsAloneDrawsWhatAWholePaintDraws) {
  CLocalsWindow* w = CLocalsWindow::Instance();
  ASSERT_NE(w, nullptr);
  Show(w);
  StopAndRead(w);
  ASSERT_FALSE(HasFatalFailure());
  QWidget* viewport = w->treeView->viewport();
  const QModelIndex top = w->treeView->indexAt(QPoint(1, 1));
  ASSERT_TRUE(top.isValid());
  QModelIndex below = top;
  for (int i = 0; i < 4 && w->treeView->indexBelow(below).isValid(); i++) below = w->treeView->indexBelow(below);
  const auto paintOf = [viewport](const QRegion& region) {
    QPixmap pixmap(viewport->size());
    pixmap.fill(Qt::magenta);
    // The region's corner lands at the offset: at its own place.
    viewport->render(&pixmap, region.boundingRect().topLeft(), region);
    return pixmap.toImage();
  };
  const QImage whole = paintOf(QRegion(viewport->rect()));
  for (int column : {0, 1, 2}) {
    // Whole cells and a band through the middle of cells.
    const QRect cells = w->treeView->visualRect(top.siblingAtColumn(column))
                            .united(w->treeView->visualRect(below.siblingAtColumn(column)));
    ASSERT_FALSE(cells.isEmpty()) << column;
    const QRect band(cells.left() + cells.width() / 3, cells.top() + 5, cells.width() / 3, cells.height() - 10);
    for (const QRect& part : {cells, band}) {
      const QImage got = paintOf(QRegion(part));
      int differ = 0;
      for (int y = part.top(); y <= part.bottom(); y++)
        for (int x = part.left(); x <= part.right(); x++) differ += got.pixel(x, y) != whole.pixel(x, y);
      EXPECT_EQ(differ, 0) << "column " << column << " part " << part.x() << "," << part.y() << " " << part.width()
                           << "x" << part.height();
    }
  }
}

// ---- variables kept in pieces --------------------------------------------------------------

namespace {

struct PiecesProgram {
  const char* fixture;
  U32 core;
  const char* device;
  std::vector<std::string> gdbQemu;  // QEMU's command line for gdb's twin, without the program
  bool onQemu;  // the session's back-end: QEMU's GDB stub (Cortex-M only), else the simulated probe
};
void PrintTo(const PiecesProgram& p, std::ostream* os) { *os << p.fixture << (p.onQemu ? " on QEMU" : " on the simulator"); }

const PiecesProgram kPiecesPrograms[] = {
    {"values_cm3_O2_dw5", CORE_ID_CORTEX_M3, "VexoSim-CM3", {"qemu-system-arm", "-M", "mps2-an385"}, false},
    {"values_cm3_O2_dw5", CORE_ID_CORTEX_M3, "VexoSim-CM3", {"qemu-system-arm", "-M", "mps2-an385"}, true},
    {"values_rv32_O2_dw5", CORE_ID_RV32, "VexoSim-RV32", {"qemu-system-riscv32", "-M", "virt", "-bios", "none"}, false},
};

class PiecesTwin : public twin::TwinSession, public ::testing::WithParamInterface<PiecesProgram> {
 protected:
  PiecesTwin() : TwinSession(GetParam().fixture, GetParam().core, GetParam().device, "mps2-an385", GetParam().onQemu) {}
  void TearDown() override {
    if (CWatchWindow* w = Watch()) w->Clear();
    TwinSession::TearDown();
  }
  static CWatchWindow* Watch() {
    return qobject_cast<CWatchWindow*>(handlers::Window()->GetWatchWindow(0));
  }
};

// One stop of gdb's pass: its address and the leaves of every argument and
// local of the innermost frame, as gdb_leaves.py walks them.
struct GdbLeavesStop {
  U64 pc = 0;
  QMap<QString, GdbLeaf> leaves;
};

// gdb's pass over every instruction of the functions named, up to a stop
// in `end`; the leaves of the expressions given too, where gdb computes
// them. A variable gdb cannot walk (a pointer optimised out) is a leaf.
std::vector<GdbLeavesStop> GdbLeavesAtInstructions(const PiecesProgram& p, const std::string& elf,
                                                   const std::vector<std::string>& functions, const char* end,
                                                   const QStringList& expressions) {
  std::vector<std::string> qemu = p.gdbQemu;
  for (const char* a : {"-S", "-nographic", "-monitor", "none", "-serial", "none", "-nodefaults", "-kernel"}) qemu.push_back(a);
  qemu.push_back(elf);
  std::ostringstream body;
  body << "source " ZELTA_SOURCE_DIR "/tests/app/symbols/gdb_leaves.py\n"
       << "break " << end << "\n"
       << "python\n"
          "arch = gdb.selected_frame().architecture()\n"
          "for name in (";
  for (const std::string& f : functions) body << "'" << f << "', ";
  body << "):\n"
          "    start = int(gdb.lookup_global_symbol(name).value().address)\n"
          "    for insn in arch.disassemble(start, gdb.block_for_pc(start).end - 1):\n"
          "        gdb.Breakpoint('*0x%x' % insn['addr'])\n"
          "while True:\n"
          "    gdb.execute('continue', to_string=True)\n"
          "    f = gdb.newest_frame()\n"
          "    if f.name() == '" << end << "':\n"
          "        break\n"
          "    out = []\n"
          "    b = f.block()\n"
          "    while b is not None and not b.is_global and not b.is_static:\n"
          "        for s in b:\n"
          "            if (s.is_argument or s.is_variable) and s.addr_class != gdb.SYMBOL_LOC_STATIC:\n"
          "                try:\n"
          "                    walk(s.value(f), s.name, True, out)\n"
          "                except gdb.error:\n"
          "                    out.append([s.name, s.value(f).format_string(), 'i'])\n"
          "        if b.function is not None:\n"
          "            break\n"
          "        b = b.superblock\n"
          "    for e in ('" << expressions.join(QStringLiteral("', '")).toStdString() << "', ):\n"
          "        try:\n"
          "            walk(gdb.parse_and_eval(e), e, True, out)\n"
          "        except gdb.error:\n"
          "            pass\n"
          "    print('STOP %x %s' % (f.pc(), json.dumps(out)))\n"
          "print('END')\n"
          "end\n";
  std::vector<GdbLeavesStop> stops;
  bool ended = false;
  for (const std::string& l : testcommon::GdbOnQemu(qemu, elf, body.str(), 240)) {
    ended |= l == "END";
    if (l.rfind("STOP ", 0) != 0) continue;
    const size_t blank = l.find(' ', 5);
    GdbLeavesStop st;
    st.pc = strtoull(l.substr(5, blank - 5).c_str(), nullptr, 16) & ~1ull;
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(l.substr(blank + 1))).array()) {
      const QJsonArray leaf = v.toArray();
      st.leaves[leaf.at(0).toString()] = GdbLeaf{leaf.at(1).toString(), leaf.at(2).toString()};
    }
    stops.push_back(st);
  }
  // A pass that broke off gives no stops: its last ones would be missing.
  return ended ? stops : std::vector<GdbLeavesStop>();
}

}  // namespace

// Structures and an array of over 8 bytes that the optimised program keeps
// in pieces (registers, 2-byte halves, constants, values on entry, pieces
// kept nowhere), one of them behind a pointer the program keeps nowhere,
// and a local kept as a reference's target on entry, which one caller
// records and the other does not: at every instruction of the functions that have them, the locals
// window's leaves equal gdb-multiarch's on QEMU, each member with its own
// piece's value and "<optimized out>" where its piece is kept nowhere
// while its siblings keep theirs, and the pointer's object shows under it;
// watched, the object and a member reached through the pointer equal gdb's
// too.
TEST_P(PiecesTwin, MembersOfPiecedVariablesEqualGdb) {
  const QStringList watched = {QStringLiteral("*p"), QStringLiteral("p->c")};
  const std::vector<GdbLeavesStop> gdb =
      GdbLeavesAtInstructions(GetParam(), elf, {"quads", "pairs", "mixes", "spans", "deref_entry"}, "values_done", watched);
  ASSERT_GT(gdb.size(), 20u) << "gdb's stops";
  std::vector<U64> bps;
  for (const GdbLeavesStop& st : gdb) bps.push_back(st.pc);
  CCallStackWindow* w = nullptr;
  CLocalsWindow* locals = nullptr;
  ASSERT_TRUE(twin::ShowWindowsAndBreak(bps, &w, &locals));
  locals->OnDisplayFormatChanged(DISPLAY_FORMAT_HEX);
  CWatchWindow* watch = Watch();
  ASSERT_NE(watch, nullptr);
  ASSERT_TRUE(handlers::ShowFloating(watch, 600, 400));
  watch->OnDisplayFormatChanged(DISPLAY_FORMAT_HEX);
  for (const QString& e : watched) handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"%1\")").arg(e));
  int optimisedOutMembers = 0, members = 0, watchedLeaves = 0, entryTargets = 0, entryTargetsOut = 0;
  for (const GdbLeavesStop& st : gdb) {
    ASSERT_TRUE(twin::ContinueToUnwoundStop(st.pc, 1, w));
    QMap<QString, GdbLeaf> inLocals, inWatch;
    QStringList names;
    for (auto it = st.leaves.constBegin(); it != st.leaves.constEnd(); ++it) {
      const QString top = it.key().section(QRegularExpression(QStringLiteral("[.\\[]")), 0, 0);
      (watched.contains(top) ? inWatch : inLocals)[it.key()] = it.value();
      if (!watched.contains(top) && !names.contains(top)) names << top;
    }
    QMap<QString, QString> got, gotWatched;
    handlers::WaitFor([&] {
      got = WindowLeaves(locals, names, inLocals.keys());
      gotWatched = WindowLeaves(watch, watched, inWatch.keys());
      return SameLeaves(inLocals, got) && SameLeaves(inWatch, gotWatched);
    });
    SCOPED_TRACE(QStringLiteral("stop at 0x%1").arg(st.pc, 0, 16).toStdString());
    ExpectSameLeaves(inLocals, got);
    ExpectSameLeaves(inWatch, gotWatched);
    watchedLeaves += inWatch.size();
    // deref_entry's v: the reference's target on entry.
    if (inLocals.contains(QStringLiteral("v"))) {
      entryTargets++;
      entryTargetsOut += inLocals.value(QStringLiteral("v")).value == QLatin1String("<optimized out>");
    }
    for (auto it = inLocals.constBegin(); it != inLocals.constEnd(); ++it)
      if (it.key().contains(QLatin1Char('.')) || it.key().contains(QLatin1Char('['))) {
        members++;
        optimisedOutMembers += it.value().value == QLatin1String("<optimized out>");
      }
  }
  // The pass met members with values and members kept nowhere, and the
  // pointer's object where gdb reaches it.
  EXPECT_GT(optimisedOutMembers, 0);
  EXPECT_GT(members, optimisedOutMembers);
  EXPECT_GT(watchedLeaves, 0);
  // The target on entry read from the call site that records it, and
  // <optimized out> under the one that does not.
  EXPECT_GT(entryTargetsOut, 0);
  EXPECT_GT(entryTargets, entryTargetsOut);
}

// Halted where the structure's members lie in registers and one is a
// constant: a member wholly in a register is written there (its row and
// the register show the new value), as gdb writes it; the constant's edit
// is refused, as gdb refuses an assignment to what is not an lvalue.
TEST_P(PiecesTwin, MemberInARegisterPieceIsWritten) {
  const U32 file = static_cast<U32>(ELF_GetFileNo(QStringLiteral(ZELTA_SOURCE_DIR "/firmware/values/values.c")));
  const U32 line = handlers::DemoSourceLine("../values/values.c", "  sink(q.c);");
  ASSERT_NE(line, 0u);
  const QList<U64> at = ELF_GetSrcLineAddrs(CSrcLoc(file, line));
  ASSERT_FALSE(at.isEmpty());
  CCallStackWindow* w = nullptr;
  CLocalsWindow* locals = nullptr;
  ASSERT_TRUE(twin::ShowWindowsAndBreak({at.first()}, &w, &locals));
  locals->OnDisplayFormatChanged(DISPLAY_FORMAT_HEX);
  ASSERT_TRUE(twin::ContinueToUnwoundStop(at.first(), 1, w));
  CSymbolsDataModel* m = locals->GetModel();
  locals->UpdateAllItems();
  QModelIndex q;
  for (int r = 0; r < m->rowCount(); r++)
    if (m->data(m->index(r, 0)).toString() == QLatin1String("q")) q = m->index(r, 0);
  ASSERT_TRUE(q.isValid());
  locals->treeView->expand(locals->MapFromSource(q));
  locals->UpdateAllItems();
  int written = 0, refused = 0;
  for (int r = 0; r < m->rowCount(q); r++) {
    const QModelIndex i = m->index(r, 0, q);
    const CSymbol* member = CSymbolsDataModel::SymbolOf(i);
    ASSERT_NE(member, nullptr);
    const ELF_SYM_LOC l = member->GetDataLocation();
    const QString name = m->data(i).toString();
    SCOPED_TRACE(name.toStdString());
    // Its value read first, as the row shows it.
    ASSERT_TRUE(handlers::WaitFor([&] {
      locals->UpdateAllItems();
      return !m->data(i.siblingAtColumn(1)).toString().isEmpty();
    }));
    if (l.count == 1 && l.pieces[0].kind == LOC_REG && !written) {
      const I32 reg = l.pieces[0].reg;
      ASSERT_TRUE(m->setData(i.siblingAtColumn(1), QStringLiteral("0x5a5"), Qt::EditRole));
      EXPECT_TRUE(handlers::WaitFor([&] {
        locals->UpdateAllItems();
        return Normalised(m->data(i.siblingAtColumn(1)).toString()) == QLatin1String("0x5a5");
      })) << m->data(i.siblingAtColumn(1)).toString().toStdString();
      U64 v = 0;
      ELF_SYM_LOC r1 = DATAMGR_ZeroLocation();
      r1.count = 1;
      r1.pieces[0].kind = LOC_REG;
      r1.pieces[0].reg = reg;
      EXPECT_EQ(CDeviceDataManager::Instance()->ReadSymData(r1, 4, nullptr, &v), 0);
      EXPECT_EQ(v, 0x5a5u) << "register " << reg;
      written++;
    } else if (l.count == 1 && l.pieces[0].kind == LOC_CONST && !refused) {
      TEST_LogCapture log;
      EXPECT_FALSE(m->setData(i.siblingAtColumn(1), QStringLiteral("0x5a5"), Qt::EditRole));
      EXPECT_NE(log.Text().find(("Cannot write symbol " + name + ": its value is not an lvalue").toStdString()),
                std::string::npos)
          << log.Text();
      refused++;
    }
  }
  EXPECT_EQ(written, 1) << "a member in a register";
  EXPECT_EQ(refused, 1) << "a constant member";
}

INSTANTIATE_TEST_SUITE_P(Programs, PiecesTwin, ::testing::ValuesIn(kPiecesPrograms));
