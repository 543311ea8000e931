// The call graph window of the real main window, the program opened with
// File.Open: on the fifty-function fixture its export agrees with GCC's
// stack usage and call graph (python3 reads it with csv), and on the demo
// firmware it shows recursion and pointer calls with their marks, follows
// Show.CallGraph, and its call site and implementation jumps agree with
// addr2line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QFileInfo>
#include <QSet>
#include <climits>
#include <cstdio>

#include "commands/cmdrun.h"
#include "common/shell.h"
#include "core/callgraph.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/uitypes.h"
#include "handlers_env.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/dialogs/sysvareditor.h"
#include "ui/framework/filterheaderview.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/core/callgraphwindow.h"

namespace {

std::string _Quoted(const std::string& s) { return "'" + s + "'"; }

// The line addr2line gives for an address ("file:line"), 0 when none.
U32 _Addr2Line(const std::string& elf, U64 addr, std::string* file) {
  char a[32];
  snprintf(a, sizeof a, "0x%llx", (unsigned long long)addr);
  const std::string out = testcommon::Shell("arm-none-eabi-addr2line -e " + _Quoted(elf) + " " + a);
  const size_t colon = out.rfind(':');
  if (colon == std::string::npos) return 0;
  if (file) *file = out.substr(0, colon).substr(out.substr(0, colon).rfind('/') + 1);
  return (U32)strtoul(out.c_str() + colon + 1, nullptr, 10);
}

// Where the source window's cursor stands: file name and line.
U32 _ShownLine(std::string* file) {
  CSourceWindow* source = qobject_cast<CSourceWindow*>(handlers::Window()->sourceWindow);
  if (!source) return 0;
  if (file) *file = QFileInfo(source->GetActiveFile().path).fileName().toStdString();
  return source->GetCursorSrcLoc().line;
}

class CallGraphSession : public handlers::SimSession {
 protected:
  explicit CallGraphSession(const char* fixture) : SimSession(fixture) {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    APP_EditPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 1, false, false);
    w = qobject_cast<CCallGraphWindow*>(handlers::Window()->EnsureWindow(MWK_CALL_GRAPH));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(handlers::ShowFloating(w, 900, 600));
    ASSERT_TRUE(handlers::WaitFor([this] { return w->IsVisible(); }));
    ASSERT_EQ(handlers::Console(QStringLiteral("File.Open (\"%1\")").arg(QString::fromStdString(elf))).result, 0);
    ASSERT_TRUE(handlers::WaitFor([this] { return w->GetModel()->rowCount() > 0; }));
  }
  void TearDown() override {
    APP_EditPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 1, false, false);
    if (w) {
      w->SetFlag(WF_TOTAL_VALUE_BAR, false);
      if (QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget())) dock->hide();
    }
    SimSession::TearDown();
  }
  QAbstractItemModel* Shown() const { return w->GetView()->model(); }
  // A row's function by its symbol name (the display name may carry the
  // signature), with the recursion mark; "<fp-call>" for a pointer call.
  static QString NodeName(const CCallGraphNode* n) {
    if (!n || !n->Func) return QStringLiteral("<fp-call>");
    const QString name = ELF_GetSymName(n->Func);
    return n->NameSuffix.isEmpty() ? name : name + QLatin1Char(' ') + n->NameSuffix;
  }
  QString Name(const QModelIndex& i) const { return NodeName(CCallGraphDataModel::Node(w->MapToSource(i))); }
  QModelIndex Find(const QModelIndex& parent, const QString& name) const {
    for (int r = 0; r < Shown()->rowCount(parent); r++)
      if (Name(Shown()->index(r, 0, parent)) == name) return Shown()->index(r, 0, parent);
    return QModelIndex();
  }
  QSet<QList<I32>> ExpandedPaths(const QModelIndex& parent = QModelIndex()) const {
    QSet<QList<I32>> out;
    for (int r = 0; r < Shown()->rowCount(parent); r++) {
      const QModelIndex i = Shown()->index(r, 0, parent);
      if (!w->GetView()->isExpanded(i)) continue;
      out.insert(CCallGraphWindow::PathOf(CCallGraphDataModel::Node(w->MapToSource(i))));
      out.unite(ExpandedPaths(i));
    }
    return out;
  }
  CCallGraphWindow* w = nullptr;
};

class QueryCallGraph : public CallGraphSession {
 protected:
  QueryCallGraph() : CallGraphSession("query_callgraph") {}
};

class DemoCallGraph : public CallGraphSession {
 protected:
  DemoCallGraph() : CallGraphSession("demo_cm3_O0_dw5") {}
};

TEST_F(QueryCallGraph, ExportAgreesWithGccStackUsageAndCallGraph) {
  // Every function on top, as the Group By Root Functions action leaves it.
  w->UpdateActions();
  ASSERT_TRUE(w->actionCallGraphGroupByRootFuncs->isChecked());
  w->actionCallGraphGroupByRootFuncs->trigger();
  EXPECT_EQ(APPVAR_Get(PREF_CG_GROUP_BY_ROOT_FUNCS), 0);
  EXPECT_EQ(w->GetModel()->rowCount(), (int)ELFAPI_CallGraph.nodeCount);
  const QString csv = handlers::TempDir() + QStringLiteral("/callgraph.csv");
  QString error;
  ASSERT_TRUE(w->Export(csv, error)) << error.toStdString();
  const std::string ci = std::string(ZELTA_FIRMWARE_DIR) + "/obj/query_callgraph/firmware_query_callgraph_c.ci";
  const std::string out = testcommon::Shell(
      "python3 " + _Quoted(ZELTA_SOURCE_DIR "/tests/app/callstack/cg_oracle.py") + " " + _Quoted(csv.toStdString()) +
      " " + _Quoted(handlers::Fixture("query_callgraph", ".su")) + " " + _Quoted(ci) + " " + _Quoted(elf) +
      " arm-none-eabi-nm; echo rc=$?");
  unsigned totals = 0, locals = 0, codes = 0;
  ASSERT_EQ(sscanf(out.c_str(), "compared %u %u %u", &totals, &locals, &codes), 3) << out;
  EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
  EXPECT_GT(totals, 30u) << out;
  EXPECT_GT(locals, 45u) << out;
  EXPECT_GT(codes, 45u) << out;
}

TEST_F(DemoCallGraph, RecursionPointerCallsAndTheirMarks) {
  ASSERT_TRUE(Find(QModelIndex(), QStringLiteral("Reset_Handler")).isValid());
  // Show.CallGraph expands the path down to the function through demo_init.
  ASSERT_EQ(handlers::Console(QStringLiteral("Show.CallGraph (\"calc_factorial\")")).result, 0);
  const CCallGraphNode* current = w->CurrentNode();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(NodeName(current), "calc_factorial");
  ASSERT_NE(current->Parent, nullptr);
  EXPECT_EQ(NodeName(current->Parent), "demo_init");
  const QModelIndex fact = w->GetView()->currentIndex();
  EXPECT_TRUE(w->GetView()->isExpanded(fact));
  EXPECT_TRUE(Find(fact, QStringLiteral("calc_factorial <recursion>")).isValid());
  EXPECT_TRUE(fact.siblingAtColumn(CALLGRAPH_COL_STACK_TOTAL).data().toString().endsWith("+"));
  // demo_loop_step calls through g_callback.
  ASSERT_EQ(handlers::Console(QStringLiteral("Show.CallGraph (\"demo_loop_step\")")).result, 0);
  ASSERT_EQ(Name(w->GetView()->currentIndex()), "demo_loop_step");
  w->GetView()->expand(w->GetView()->currentIndex());
  // The view re-sorts after an expansion: indexes taken afresh.
  const QModelIndex step = w->GetView()->currentIndex();
  const QModelIndex fp = Find(step, QStringLiteral("<fp-call>"));
  ASSERT_TRUE(fp.isValid());
  EXPECT_EQ(fp.siblingAtColumn(CALLGRAPH_COL_STACK_TOTAL).data().toString(), "N/A");
  EXPECT_TRUE(step.siblingAtColumn(CALLGRAPH_COL_DEPTH).data().toString().endsWith(" + FP"));
  const QModelIndex reset = Find(QModelIndex(), QStringLiteral("Reset_Handler"));
  ASSERT_TRUE(reset.isValid());
  const QString depth = reset.siblingAtColumn(CALLGRAPH_COL_DEPTH).data().toString();
  EXPECT_TRUE(depth.contains(" + R + FP")) << depth.toStdString();
  for (int c : {CALLGRAPH_COL_STACK_TOTAL, CALLGRAPH_COL_CODE_TOTAL})
    EXPECT_TRUE(reset.siblingAtColumn(c).data().toString().endsWith("+")) << c;
  // The totals of both columns are lower bounds.
  // The bar fills on the header's timer, later on a loaded machine.
  w->SetFlag(WF_TOTAL_VALUE_BAR, true);
  for (int c : {CALLGRAPH_COL_STACK_TOTAL, CALLGRAPH_COL_CODE_TOTAL})
    EXPECT_TRUE(handlers::WaitFor([&] { return w->filterHeader->GetTotalValueText(c).endsWith("+"); }))
        << c << ": " << w->filterHeader->GetTotalValueText(c).toStdString();
}

// libgcc's signed 64-bit conversions enter the code of the unsigned ones
// (one symbol's range holds the other's entry): each row is named by the
// symbol that starts at its address.
TEST_F(DemoCallGraph, FunctionsSharingCodeAreNamedByTheirOwnSymbols) {
  for (const char* fn : {"__floatdidf", "__floatundidf", "__floatdisf", "__floatundisf"}) {
    SCOPED_TRACE(fn);
    ASSERT_EQ(handlers::Console(QStringLiteral("Show.CallGraph (\"%1\")").arg(QLatin1String(fn))).result, 0);
    const CCallGraphNode* n = w->CurrentNode();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(NodeName(n), QLatin1String(fn));
    EXPECT_EQ(n->Info.start, Nm(fn) & ~1ull);
    EXPECT_TRUE(w->GetView()->currentIndex().data().toString().startsWith(QLatin1String(fn)))
        << w->GetView()->currentIndex().data().toString().toStdString();
  }
}

TEST_F(DemoCallGraph, JumpsAgreeWithAddr2LineAndRebuildsKeepThePaths) {
  ASSERT_EQ(handlers::Console(QStringLiteral("Show.CallGraph (\"calc_factorial\")")).result, 0);
  const CCallGraphNode* n = w->CurrentNode();
  ASSERT_NE(n, nullptr);
  ASSERT_FALSE(n->CallSiteAddrs.isEmpty());
  // Show Implementation: the function's own line (nm's address).
  w->actionCallGraphShowImpl->trigger();
  std::string shownFile, wantFile;
  U32 shown = _ShownLine(&shownFile);
  EXPECT_EQ(shown, _Addr2Line(elf, Nm("calc_factorial") & ~1ull, &wantFile));
  EXPECT_EQ(shownFile, wantFile);
  EXPECT_EQ(shownFile, "calc.c");
  // Show Call Site: the line of demo_init's call.
  w->UpdateActions();
  EXPECT_TRUE(w->actionCallGraphShowCallSite->isEnabled());
  w->actionCallGraphShowCallSite->trigger();
  shown = _ShownLine(&shownFile);
  EXPECT_EQ(shown, _Addr2Line(elf, n->CallSiteAddrs.first(), &wantFile));
  EXPECT_EQ(shownFile, "main.c");
  EXPECT_EQ(shown, handlers::DemoSourceLine("main.c", "g_zeroed[0] = calc_factorial(10);"));
  // New instruction information rebuilds the tree along the same paths.
  const QSet<QList<I32>> before = ExpandedPaths();
  ASSERT_GE(before.size(), 3);
  emit handlers::Window()->InstCacheUpdated();
  EXPECT_EQ(ExpandedPaths(), before);
  // Sorted by Stack Total, largest first, functions without a value last.
  w->GetView()->sortByColumn(CALLGRAPH_COL_STACK_TOTAL, Qt::DescendingOrder);
  APP_EditPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 0, false, false);
  qlonglong last = LLONG_MAX;
  for (int r = 0; r < Shown()->rowCount(); r++) {
    const qlonglong v = Shown()->index(r, CALLGRAPH_COL_STACK_TOTAL).data(ROLE_SORT_VALUE).toLongLong();
    EXPECT_LE(v, last) << r;
    last = v;
  }
}

// Picks a value of a preference on the "Call Graph Window" page of the
// Preferences dialog that Tools.Preferences opens; true when it was offered.
bool PickCallGraphPreference(int id, const QString& text) {
  bool picked = false;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<CPreferencesDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    QTreeWidgetItem* page = nullptr;
    for (QTreeWidgetItemIterator it(d->treeWidget); *it && !page; ++it)
      if ((*it)->text(0) == QLatin1String("Call Graph Window")) page = *it;
    if (page) d->treeWidget->setCurrentItem(page);
    CSysVarsEditor* e = page ? d->stackedWidget->currentWidget()->findChild<CSysVarsEditor*>() : nullptr;
    const int row = e ? e->GetVariables().indexOf(id) : -1;
    if (row >= 0) {
      const QRect r = e->visualItemRect(e->item(row, SYSVAREDITOR_COL_VALUE));
      QTest::mouseClick(e->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
      CComboBox* list = e->GetDropDown();
      const int choice = list->findText(text);
      if (list->view()->isVisible() && choice >= 0) {
        list->view()->setCurrentIndex(list->model()->index(choice, 0));
        QTest::keyClick(list->view(), Qt::Key_Return);
        picked = true;
      }
    }
    d->close();
  });
  handlers::Console(QStringLiteral("Tools.Preferences ()"));
  return picked;
}

// "Group by root functions" picked in the Preferences dialog rebuilds the
// visible call graph at once: every function on top with "no", the roots
// only with "yes"; the window's action follows.
TEST_F(DemoCallGraph, GroupByRootFunctionsFromThePreferencesDialogRebuildsTheTree) {
  const int roots = w->GetModel()->rowCount();
  ASSERT_GT(roots, 0);
  ASSERT_LT(roots, (int)ELFAPI_CallGraph.nodeCount);
  ASSERT_FALSE(Find(QModelIndex(), QStringLiteral("calc_factorial")).isValid());

  ASSERT_TRUE(PickCallGraphPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, QStringLiteral("no")));
  EXPECT_EQ(APPVAR_Get(PREF_CG_GROUP_BY_ROOT_FUNCS), 0);
  EXPECT_EQ(w->GetModel()->rowCount(), (int)ELFAPI_CallGraph.nodeCount);
  EXPECT_TRUE(Find(QModelIndex(), QStringLiteral("calc_factorial")).isValid());
  w->UpdateActions();
  EXPECT_FALSE(w->actionCallGraphGroupByRootFuncs->isChecked());

  ASSERT_TRUE(PickCallGraphPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, QStringLiteral("yes")));
  EXPECT_EQ(APPVAR_Get(PREF_CG_GROUP_BY_ROOT_FUNCS), 1);
  EXPECT_EQ(w->GetModel()->rowCount(), roots);
  EXPECT_FALSE(Find(QModelIndex(), QStringLiteral("calc_factorial")).isValid());
  w->UpdateActions();
  EXPECT_TRUE(w->actionCallGraphGroupByRootFuncs->isChecked());
}

// The call graph is made only when it is first shown: the program opened
// before and the preference set before show at once.
class DemoLateCallGraph : public handlers::SimSession {
 protected:
  void TearDown() override {
    if (CWindow* g = handlers::Window()->callGraphWindow)
      if (QDockWidget* dock = qobject_cast<QDockWidget*>(g->parentWidget())) dock->hide();
    APP_EditPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 1, false, false);
    SimSession::TearDown();
  }
};

TEST_F(DemoLateCallGraph, MadeWhenFirstShownWithTheOpenProgramAndThePreference) {
  CMainWindow* mw = handlers::Window();
  if (mw->callGraphWindow) GTEST_SKIP() << "an earlier test of this process showed the call graph";
  EXPECT_EQ(CCallGraphWindow::Existing(), nullptr) << "the start-up made no call graph";
  EXPECT_EQ(mw->FindWindow(QStringLiteral("Call Graph"), true), nullptr);
  EXPECT_EQ(CCallGraphWindow::Existing(), nullptr) << "a look for shown windows makes none";
  APP_EditPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 0, false, false);
  mw->ui.actionWindowShowCallGraph->trigger();
  CCallGraphWindow* w = qobject_cast<CCallGraphWindow*>(mw->callGraphWindow);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(CCallGraphWindow::Existing(), w);
  EXPECT_TRUE(mw->windows.contains(w));
  EXPECT_EQ(mw->viewActions.value(mw->ui.actionWindowShowCallGraph), w);
  QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget());
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(dock->objectName(), QStringLiteral("Call Graph"));
  EXPECT_EQ(dock->widget(), w);
  ASSERT_TRUE(handlers::WaitFor([w] { return w->IsVisible(); }));
  // Not grouped by root functions: every function on top.
  ASSERT_TRUE(handlers::WaitFor([w] { return w->GetModel()->rowCount() == (int)ELFAPI_CallGraph.nodeCount; }))
      << w->GetModel()->rowCount() << " rows of " << ELFAPI_CallGraph.nodeCount;
  QStringList top;
  const QAbstractItemModel* shown = w->GetView()->model();
  for (int r = 0; r < shown->rowCount(); r++)
    if (const CCallGraphNode* n = CCallGraphDataModel::Node(w->MapToSource(shown->index(r, 0))))
      if (n->Func) top << ELF_GetSymName(n->Func);
  EXPECT_TRUE(top.contains(QStringLiteral("calc_factorial"))) << "a function that a root function calls";
  w->UpdateActions();
  EXPECT_FALSE(w->actionCallGraphGroupByRootFuncs->isChecked());
  // Named again, it is the same window.
  EXPECT_EQ(mw->FindWindow(QStringLiteral("Call Graph"), false), w);
}

}  // namespace
