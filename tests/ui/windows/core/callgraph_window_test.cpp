// The call graph window over the fifty-function fixture with the Cortex-M3
// core plug-in: the cell texts and sort values of each rule, the expansion
// kept over a rebuild, the two grouping switches, the path of maximum stack
// use, the context menu, and two root functions of one name.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <climits>
#include <memory>

#include "core/callgraph.h"
#include "core/core_fixture.h"
#include "foundation/app/appvars.h"
#include "foundation/text/numformat.h"
#include "foundation/uitypes.h"
#include "ui/framework/sortfilter.h"
#include "ui/widgets/input.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/core/callgraphwindow.h"

namespace {

// The model resets around the core's rebuilds, as the program's wiring has it.
void _TestBeginReset() {
  // The hooks are installed before Open creates the window and stay in place until after TearDown
  // has deleted it, so a call can come with no window; the null test makes it do nothing then.
  if (CCallGraphWindow* w = CCallGraphWindow::Existing()) w->GetModel()->BeginResetModel();
}
// Closes the reset that _TestBeginReset opened. Both look the window up anew, so a window created
// or deleted between the two calls would get an unmatched half.
void _TestEndReset() {
  if (CCallGraphWindow* w = CCallGraphWindow::Existing()) w->GetModel()->EndResetModel();
}
// Handed to SetHooks by address; at namespace scope it stays valid for as long as the hooks are
// set. The last two entries stay null.
const CallGraph::HOOKS _testHooks = {_TestBeginReset, _TestEndReset, nullptr, nullptr};

// Builds a node by hand, with no program behind it. The size becomes an address range from 0x100,
// so 12 gives an end of 0x10C. Just the number of callees is set, with no callee items filled in,
// and the caller owns the result.
CCallGraphNode* MakeNode(I32 own, I32 total, U64 code, U64 size, I32 depth, U32 flags, U64 calls) {
  CCallGraphNode* n = new CCallGraphNode();
  n->Func = 1;
  n->Info.ownStack = own;
  n->Info.totalStack = total;
  n->Info.pathCodeSize = code;
  n->Info.start = 0x100;
  n->Info.end = 0x100 + size;
  n->Info.levelSpan = depth;
  n->Info.flags = flags;
  n->Info.callees.count = calls;
  n->Info.symbol = -1;
  return n;
}

// Goes through STR_FormatInt64, so the expected text for 1234 follows its grouping separator
// instead of a literal.
QString Grouped(I32 v) { return STR_FormatInt64(v, true); }

// Feeds hand-made nodes to the static text functions, so neither a window nor a program is needed.
TEST(CallGraphCells, EachRuleAsATable) {
  // The fields from own to calls are the inputs, in MakeNode's order. The rest are the expected
  // results: a text, and for the two totals also the number the function stores through its
  // pointer.
  struct Case {
    const char* what;
    I32 own, total;
    U64 code, size;
    I32 depth;
    U32 flags;
    U64 calls;
    QString stackTotal;
    I32 stackTotalValue;
    QString codeTotal;
    I32 codeTotalValue;
    QString depthText;
  };
  // With no calls the totals are the function's own figures: the second row passes a total of 99
  // and expects 16. With calls, a set flag turns a known total into a lower bound, 40 into "40+",
  // and a total of 0 into "N/A" with the value -1. Flag 0x2 gives the FP mark, 0x5 the R and ?
  // marks, and a depth of 0 shows no marks even with 0x5 set.
  const Case cases[] = {
      {"leaf, own stack unknown", -1, 0, 0, 12, 0, 0, 0, "N/A", -1, "12", 12, "0"},
      {"leaf, own stack known", 16, 99, 40, 12, 0, 0, 0, "16", 16, "12", 12, "0"},
      {"calls, certain", 8, 1234, 5000, 20, 2, 0, 2, Grouped(1234), 1234, Grouped(5000), 5000, "2"},
      {"calls through a pointer below", 8, 40, 100, 20, 1, 0x2, 1, "40+", 40, "100+", 100, "1 + FP"},
      {"uncertain with nothing known", 8, 0, 0, 20, 3, 0x7, 1, "N/A", -1, "N/A", -1, "3 + R + FP + ?"},
      {"depth 0 carries no marks", 8, 12, 30, 20, 0, 0x5, 1, "12+", 12, "30+", 30, "0"},
      {"recursion and depth limit", 4, 24, 64, 8, 4, 0x5, 1, "24+", 24, "64+", 64, "4 + R + ?"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CCallGraphNode> n(MakeNode(c.own, c.total, c.code, c.size, c.depth, c.flags, c.calls));
    // Shared by both calls below, so it has to be checked after the first before the second
    // overwrites it.
    I32 v = 0;
    EXPECT_EQ(CCallGraphDataModel::StackTotalText(*n, &v), c.stackTotal) << c.what;
    EXPECT_EQ(v, c.stackTotalValue) << c.what;
    EXPECT_EQ(CCallGraphDataModel::CodeTotalText(*n, &v), c.codeTotal) << c.what;
    EXPECT_EQ(v, c.codeTotalValue) << c.what;
    EXPECT_EQ(CCallGraphDataModel::DepthText(*n), c.depthText) << c.what;
  }
  // An unknown callee: no function, no stack, no code.
  std::unique_ptr<CCallGraphNode> fp(CCallGraphNode::Make(-1));
  // Two call sites on one node come out as one cell, in list order, with eight hex digits each.
  fp->CallSiteAddrs = {0x1A2, 0x2B4};
  EXPECT_EQ(CCallGraphDataModel::NameText(*fp), "<fp-call>");
  // Receives the sort values, which are not checked for this node.
  I32 v = 0;
  EXPECT_EQ(CCallGraphDataModel::StackTotalText(*fp, &v), "N/A");
  // Unlike the stack, the code size of an unknown callee is shown as 0, not as "N/A".
  EXPECT_EQ(CCallGraphDataModel::CodeTotalText(*fp, &v), "0");
  EXPECT_EQ(CCallGraphDataModel::DepthText(*fp), "0");
  EXPECT_EQ(CCallGraphDataModel::CallSitesText(*fp, false), "0x000001A2, 0x000002B4");
}

// Opens a program with its core plug-in and a visible window before each test, and afterwards
// restores the settings that outlive the window. Tests read rows through the view's model and have
// to map an index to the source before asking for its node.
class CallGraphWindowTest : public ::testing::Test {
 protected:
  // Passes the program's name to Open, so a derived fixture can reuse the setup with another
  // program.
  void SetUp() override { Open("query_callgraph"); }
  // A failed ASSERT leaves Open early. GoogleTest then skips the test body but still runs
  // TearDown, which therefore has to cope with a half-built fixture.
  void Open(const char* name) {
    CallGraph::SetHooks(&_testHooks);
    prog = new CORE_TEST_PROGRAM(name, CORE_ID_CORTEX_M3);
    ASSERT_TRUE(prog->PluginUp);
    // Hands the matching sections to the analysis, from start address to start plus size. This
    // comes before the window hears of the program, because rows are expected right after that
    // call.
    for (U32 s = 0; s < ELFAPI_GetSectionCount(prog->File); s++)
      if ((ELFAPI_GetSectionFlags(prog->File, s) & 0x4) && ELFAPI_GetSectionType(prog->File, s) == 1)
        Core::AnalyzeAdd(ELFAPI_GetSectionAddr(prog->File, s),
                         ELFAPI_GetSectionAddr(prog->File, s) + ELFAPI_GetSectionSize(prog->File, s));
    // Set before the window is obtained, so that the first build is already grouped by root
    // functions.
    APPVAR_Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 1);
    w = CCallGraphWindow::Instance(nullptr);
    w->resize(900, 600);
    w->show();
    // Tests rely on a visible window: a hidden one puts off the rebuild after a changed
    // preference.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->OnProgramFileOpened(QString::fromStdString(std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ".elf"));
    ASSERT_GT(w->GetModel()->rowCount(), 0);
  }
  // Takes things down in dependency order: the window with its nodes, then the call graph whose
  // records they refer to, then the hooks, and the program last.
  void TearDown() override {
    // The menu hook is static, so one set by a test would stay active in later tests.
    CPopupMenu::ExecHook = nullptr;
    // Null if Open stopped before it obtained the window.
    if (w) {
      w->Clear();
      delete w;
    }
    ELFAPI_CallGraphFree();
    // Callee grouping is global state; a test that stops between its two toggles would otherwise
    // pass it on ungrouped.
    CallGraph::SetGroupCallees(true);
    APPVAR_Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 1);
    CallGraph::SetHooks(nullptr);
    delete prog;
  }
  // Gives the bare symbol name, without marks such as " <recursion>" that a cell may add. A node
  // without a record and a symbol without a name both give an empty string, so no search by name
  // finds them.
  std::string Name(const CCallGraphNode* n) const {
    if (!n || n->RecordIndex() < 0) return "";
    const char* s = ELFAPI_GetElfSymName(prog->File, (U32)n->Info.symbol);
    return s ? s : "";
  }
  // This is the sorted model; its row numbers are not those of GetModel().
  QAbstractItemModel* Shown() const { return w->GetView()->model(); }
  // The view's row of a function under a parent (view index); invalid if none.
  QModelIndex Find(const QModelIndex& parent, const std::string& name) const {
    // Looks at direct children alone, and the first match wins. An invalid parent stands for the
    // top level.
    for (int r = 0; r < Shown()->rowCount(parent); r++) {
      const QModelIndex i = Shown()->index(r, 0, parent);
      if (Name(CCallGraphDataModel::Node(w->MapToSource(i))) == name) return i;
    }
    return QModelIndex();
  }
  // The record-index paths of every expanded view item.
  QSet<QList<I32>> ExpandedPaths(const QModelIndex& parent = QModelIndex()) const {
    // Paths of record indexes can be compared across a rebuild, which model indexes and node
    // pointers do not survive. Children of a collapsed item are not visited, so an expanded item
    // hidden below one is not counted.
    QSet<QList<I32>> out;
    for (int r = 0; r < Shown()->rowCount(parent); r++) {
      const QModelIndex i = Shown()->index(r, 0, parent);
      if (!w->GetView()->isExpanded(i)) continue;
      out.insert(CCallGraphWindow::PathOf(CCallGraphDataModel::Node(w->MapToSource(i))));
      out.unite(ExpandedPaths(i));
    }
    return out;
  }
  // Accepts an index in any column of the row. A role without data gives an empty string.
  QString Cell(const QModelIndex& viewIndex, int column, int role = Qt::DisplayRole) const {
    return viewIndex.siblingAtColumn(column).data(role).toString();
  }
  // Owned by the fixture and deleted at the end of TearDown.
  CORE_TEST_PROGRAM* prog = nullptr;
  // Obtained through Instance, yet deleted by TearDown, so that the next test starts with a new
  // window.
  CCallGraphWindow* w = nullptr;
};

TEST_F(CallGraphWindowTest, TopLevelRowsAreTheRootsWithTheirRecords) {
  U32 roots = 0;
  // Counts the roots by adding up the field, which works as long as it holds 0 or 1.
  for (U32 i = 0; i < ELFAPI_CallGraph.nodeCount; i++) roots += ELFAPI_CallGraph.nodes[i].root;
  EXPECT_EQ(w->GetModel()->rowCount(), (int)roots);
  EXPECT_FALSE(w->IsEmpty());
  EXPECT_FALSE(w->GetView()->header()->isSectionHidden(CALLGRAPH_COL_DEPTH));
  EXPECT_TRUE(w->GetView()->header()->isSectionHidden(CALLGRAPH_COL_CALL_SITE_PC));
  // Walks the source model, so the indexes need no mapping before Node.
  for (int r = 0; r < w->GetModel()->rowCount(); r++) {
    const QModelIndex i = w->GetModel()->index(r, 0);
    const CCallGraphNode* n = CCallGraphDataModel::Node(i);
    const ELF_CALL_NODE& rec = ELFAPI_CallGraph.nodes[n->RecordIndex()];
    EXPECT_EQ(i.siblingAtColumn(CALLGRAPH_COL_CODE_LOCAL).data(ROLE_SORT_VALUE).toULongLong(), rec.end - rec.start);
    // Any negative own stack counts as unknown and is expected as -1.
    EXPECT_EQ(i.siblingAtColumn(CALLGRAPH_COL_STACK_LOCAL).data(ROLE_SORT_VALUE).toLongLong(),
              rec.ownStack < 0 ? -1 : rec.ownStack);
    // Limited to rows whose total is the record's own figure: a leaf shows its own stack instead,
    // and a flagged record may show "N/A".
    if (rec.callees.count && !rec.flags) {
      EXPECT_EQ(i.siblingAtColumn(CALLGRAPH_COL_STACK_TOTAL).data(ROLE_SORT_VALUE).toLongLong(), rec.totalStack);
    }
    EXPECT_EQ(w->GetModel()->hasChildren(i), rec.callees.count > 0) << Name(n);
    EXPECT_EQ(i.siblingAtColumn(CALLGRAPH_COL_NAME).data(ROLE_TOTAL_VALUE).toDouble(), 1.0);
  }
}

TEST_F(CallGraphWindowTest, RecursionAndPointerCallsShowAsSuch) {
  // The stored preference and the window's notice of it are separate steps, and both are needed.
  // Ungrouped, each function has a top-level row, so the functions below can be found without
  // knowing their callers.
  APPVAR_Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  w->SetPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  EXPECT_EQ(w->GetModel()->rowCount(), (int)ELFAPI_CallGraph.nodeCount);
  const QModelIndex f20 = Find(QModelIndex(), "cg_f20");
  ASSERT_TRUE(f20.isValid());
  w->GetView()->expand(f20);
  const QModelIndex f21 = Find(f20, "cg_f21");
  ASSERT_TRUE(f21.isValid());
  w->GetView()->expand(f21);
  // The cycle cg_f20, cg_f21, cg_f20 has to end in a marked node without children, or the tree
  // would never end.
  QModelIndex rec;
  for (int r = 0; r < Shown()->rowCount(f21); r++)
    if (Cell(Shown()->index(r, 0, f21), 0).endsWith(" <recursion>")) rec = Shown()->index(r, 0, f21);
  ASSERT_TRUE(rec.isValid());
  EXPECT_TRUE(Cell(rec, 0).startsWith("cg_f20")) << Cell(rec, 0).toStdString();
  EXPECT_FALSE(Shown()->hasChildren(rec));
  for (int c : {CALLGRAPH_COL_STACK_TOTAL, CALLGRAPH_COL_STACK_LOCAL, CALLGRAPH_COL_CODE_TOTAL})
    EXPECT_EQ(Cell(rec, c), "N/A") << c;
  // A function calling itself: a recursion node below it, its totals bounds.
  const QModelIndex f30 = Find(QModelIndex(), "cg_f30");
  ASSERT_TRUE(f30.isValid());
  w->GetView()->expand(f30);
  QStringList names;
  for (int r = 0; r < Shown()->rowCount(f30); r++) names << Cell(Shown()->index(r, 0, f30), 0);
  // The \b keeps a longer name such as cg_f301 from matching, while .* allows further text between
  // the name and the mark.
  EXPECT_EQ(names.filter(QRegularExpression("^cg_f30\\b.* <recursion>$")).size(), 1) << names.join(", ").toStdString();
  EXPECT_TRUE(Cell(f30, CALLGRAPH_COL_STACK_TOTAL).endsWith("+")) << Cell(f30, 1).toStdString();
  // A caller through a pointer: one "<fp-call>" child with the call sites.
  const QModelIndex f40 = Find(QModelIndex(), "cg_f40");
  ASSERT_TRUE(f40.isValid());
  w->GetView()->expand(f40);
  QModelIndex fp;
  for (int r = 0; r < Shown()->rowCount(f40); r++)
    if (Cell(Shown()->index(r, 0, f40), 0) == "<fp-call>") fp = Shown()->index(r, 0, f40);
  ASSERT_TRUE(fp.isValid());
  EXPECT_EQ(Cell(fp, CALLGRAPH_COL_STACK_TOTAL), "N/A");
  EXPECT_EQ(Cell(fp, CALLGRAPH_COL_CODE_LOCAL), "0");
  // Read through the export role, which gives the call site addresses as text with the 0x prefix.
  EXPECT_TRUE(Cell(fp, CALLGRAPH_COL_CALL_SITE_PC, ROLE_EXPORT_TEXT).startsWith("0x"));
  EXPECT_TRUE(Cell(f40, CALLGRAPH_COL_DEPTH).contains(" + FP"));
  // The total is partial because the pointer's target is unknown; the function's own stack is not
  // affected by that.
  EXPECT_TRUE(f40.siblingAtColumn(CALLGRAPH_COL_STACK_TOTAL).data(ROLE_TOTAL_PARTIAL).toBool());
  EXPECT_FALSE(f40.siblingAtColumn(CALLGRAPH_COL_STACK_LOCAL).data(ROLE_TOTAL_PARTIAL).toBool());
}

TEST_F(CallGraphWindowTest, SortingByStackTotalPutsUnknownLast) {
  APPVAR_Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  w->SetPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  w->GetView()->sortByColumn(CALLGRAPH_COL_STACK_TOTAL, Qt::DescendingOrder);
  // Starts at the largest value, so the first row passes whatever it holds.
  qlonglong last = LLONG_MAX;
  bool sawUnknown = false;
  // An unknown total sorts as -1, below any real one, so descending order gives for instance 40,
  // 16, 16, -1. The text is checked as well as the value, so that an "N/A" among known totals is
  // caught.
  for (int r = 0; r < Shown()->rowCount(); r++) {
    const QModelIndex i = Shown()->index(r, CALLGRAPH_COL_STACK_TOTAL);
    const qlonglong v = i.data(ROLE_SORT_VALUE).toLongLong();
    EXPECT_LE(v, last) << r;
    last = v;
    if (i.data().toString() == "N/A") {
      sawUnknown = true;
    } else {
      EXPECT_FALSE(sawUnknown) << "a known value after N/A at row " << r;
    }
  }
}

TEST_F(CallGraphWindowTest, RebuildsKeepTheExpandedPaths) {
  APPVAR_Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  w->SetPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  const QModelIndex f20 = Find(QModelIndex(), "cg_f20");
  ASSERT_TRUE(f20.isValid());
  w->GetView()->expand(f20);
  // An invalid index from Find would expand nothing, which the count of three paths below then
  // reveals.
  w->GetView()->expand(Find(f20, "cg_f21"));
  w->GetView()->expand(Find(QModelIndex(), "cg_f40"));
  const QSet<QList<I32>> before = ExpandedPaths();
  // The three are cg_f20, cg_f21 below it, and cg_f40. Without this check two empty sets would
  // compare equal later.
  ASSERT_EQ(before.size(), 3);
  // New instruction information: the same paths in the new tree.
  w->OnInstCacheUpdated();
  // Compared as sets, so the order of the rows does not matter.
  EXPECT_EQ(ExpandedPaths(), before);
  EXPECT_EQ(w->SavedPaths().size(), 3);
  // Ungrouped callees: the same functions stay expanded.
  w->actionCallGraphGroupCallees->trigger();
  // The action flips the global setting; the second trigger flips it back, so the next step starts
  // with grouped callees.
  EXPECT_FALSE(CallGraph::GroupCallees());
  EXPECT_EQ(ExpandedPaths(), before);
  w->actionCallGraphGroupCallees->trigger();
  EXPECT_TRUE(CallGraph::GroupCallees());
  // Group by root functions rebuilds at once without the expansion.
  APPVAR_Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 1);
  w->SetPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 1);
  U32 roots = 0;
  for (U32 i = 0; i < ELFAPI_CallGraph.nodeCount; i++) roots += ELFAPI_CallGraph.nodes[i].root;
  EXPECT_EQ(w->GetModel()->rowCount(), (int)roots);
  // Hidden, a change waits for the next build.
  w->hide();
  APPVAR_Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  w->SetPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  // Still the number of roots, although the preference has changed: the hidden window has not
  // rebuilt its tree.
  EXPECT_EQ(w->GetModel()->rowCount(), (int)roots);
  w->show();
  // Carries out the build that was put off, after which the count is that of all functions.
  w->Init();
  EXPECT_EQ(w->GetModel()->rowCount(), (int)ELFAPI_CallGraph.nodeCount);
}

TEST_F(CallGraphWindowTest, MaxStackPathEndsCurrentAndCentred) {
  // The root with the deepest stack.
  QModelIndex best;
  for (int r = 0; r < Shown()->rowCount(); r++) {
    const QModelIndex i = Shown()->index(r, 0);
    // Compares the raw totals of the records, not the cell texts. On a tie the earlier row stays.
    if (!best.isValid() || CCallGraphDataModel::Node(w->MapToSource(i))->Info.totalStack >
                               CCallGraphDataModel::Node(w->MapToSource(best))->Info.totalStack)
      best = i;
  }
  ASSERT_TRUE(best.isValid());
  w->GetView()->setCurrentIndex(best);
  // Taken before the action runs, since the action moves the current item away from the root.
  const QList<I32> path = w->GetMaxStackPath(CCallGraphDataModel::Node(w->MapToSource(best)));
  // At least one callee is needed, or the loop below would check nothing.
  ASSERT_GT(path.size(), 1);
  w->actionCallGraphShowMaxPath->trigger();
  EXPECT_EQ(CCallGraphWindow::PathOf(w->CurrentNode()), path);
  // Along the path each callee is the one with the largest total.
  for (int k = 1; k < path.size(); k++) {
    const ELF_CALL_NODE& up = ELFAPI_CallGraph.nodes[path[k - 1]];
    for (U64 c = 0; c < up.callees.count; c++) {
      const I32 r = ELFAPI_CallGraphNodeOfSym((U32)up.callees.items[c]);
      if (r >= 0 && !path.mid(0, k).contains(r)) {
        EXPECT_LE(ELFAPI_CallGraph.nodes[r].totalStack, ELFAPI_CallGraph.nodes[path[k]].totalStack);
      }
    }
  }
}

TEST_F(CallGraphWindowTest, ContextMenuAndActions) {
  // Static, so the lambda below can use it without a capture; cleared because it would keep the
  // texts of an earlier run.
  static QStringList texts;
  texts.clear();
  // Records the menu instead of showing it, which would wait for a user. Returning null stands for
  // a menu closed without a choice. Separators are recorded as "-", so the neighbour checks below
  // also prove that none lies between.
  CPopupMenu::ExecHook = [](QMenu* menu, const QPoint&) -> QAction* {
    for (QAction* a : menu->actions()) texts.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return nullptr;
  };
  w->GetView()->setCurrentIndex(Shown()->index(0, 0));
  w->OnContextMenuRequested(QPoint(5, 5));
  const int impl = texts.indexOf("Show &Implementation");
  // At least 1, not 0, because the entry before it is read next.
  ASSERT_GE(impl, 1);
  EXPECT_EQ(texts[impl - 1], "Show &Call Site");
  EXPECT_EQ(texts[impl + 1], "&Show path with max stack usage");
  const int root = texts.indexOf("Group By &Root Functions");
  ASSERT_GT(root, impl);
  EXPECT_EQ(texts[root + 1], "&Group Callees");
  EXPECT_TRUE(texts.contains(w->actionWinExport->text()));
  // A top-level row has no call site.
  EXPECT_FALSE(w->actionCallGraphShowCallSite->isEnabled());
  EXPECT_TRUE(w->actionCallGraphShowImpl->isEnabled());
  EXPECT_TRUE(w->actionCallGraphGroupByRootFuncs->isChecked());
  EXPECT_EQ(w->GetEmptyWindowText(DEBUG_STATES(0)), "no symbols");
}

TEST_F(CallGraphWindowTest, ExportWritesTheShownRows) {
  QTemporaryDir dir;
  const QString path = dir.filePath("cg.csv");
  QString error;
  ASSERT_TRUE(w->Export(path, error));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
  // Skipping empty parts drops the piece after the final line break, which would count as a row.
  const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[0], "Level,Name,Stack Total,Stack Local,Code Total,Code Local,Depth,Called From");
  // Nothing has been expanded, so the shown rows are the top-level ones, with one line for each
  // after the header.
  EXPECT_EQ(lines.size() - 1, Shown()->rowCount());
}

// Two static functions of one name, both roots: their rows keep their own
// expansion over a rebuild.
class CallGraphStaticsTest : public CallGraphWindowTest {
 protected:
  // Replaces the base SetUp rather than adding to it, so a single program is opened.
  void SetUp() override { Open("query_cgstatic"); }
};

// Guards against saving the expansion by name: that would expand both rows, or the wrong one,
// after a rebuild.
TEST_F(CallGraphStaticsTest, TwoRootsOfOneNameKeepTheirOwnExpansion) {
  QList<QModelIndex> twins;
  for (int r = 0; r < Shown()->rowCount(); r++)
    if (Name(CCallGraphDataModel::Node(w->MapToSource(Shown()->index(r, 0)))) == "dispatch") twins << Shown()->index(r, 0);
  ASSERT_EQ(twins.size(), 2);
  EXPECT_NE(twins[0].data(ROLE_ITEM_ID).toUInt(), twins[1].data(ROLE_ITEM_ID).toUInt());
  w->GetView()->expand(twins[1]);
  // As both rows have the same name, the first child tells which of the two was expanded.
  const std::string callee = Name(CCallGraphDataModel::Node(w->MapToSource(Shown()->index(0, 0, twins[1]))));
  EXPECT_TRUE(callee == "cg_left_leaf" || callee == "cg_right_leaf") << callee;
  w->OnInstCacheUpdated();
  // The rebuild has replaced the tree, so the old indexes must not be used and the rows are
  // searched again.
  twins.clear();
  for (int r = 0; r < Shown()->rowCount(); r++)
    if (Name(CCallGraphDataModel::Node(w->MapToSource(Shown()->index(r, 0)))) == "dispatch") twins << Shown()->index(r, 0);
  ASSERT_EQ(twins.size(), 2);
  int expanded = 0;
  for (const QModelIndex& t : twins) {
    if (!w->GetView()->isExpanded(t)) {
      EXPECT_NE(t.data(ROLE_EXPANDED).toInt(), 1);
      continue;
    }
    expanded++;
    // Identifies the row by its child and not by its position, which a rebuild need not keep.
    EXPECT_EQ(Name(CCallGraphDataModel::Node(w->MapToSource(Shown()->index(0, 0, t)))), callee);
  }
  // Exactly one: 0 would mean the expansion was lost, 2 that it spread to the other row.
  EXPECT_EQ(expanded, 1);
}

}  // namespace
