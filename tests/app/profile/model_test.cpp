// The code profile model as a Qt tree model on the profile fixture: the
// model tester through expansion, filters, resets and sorting; texts, check
// states, bars and sort keys; check boxes run the filter commands; the code
// windows' ranges reach the profiled ranges through the wiring.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSortFilterProxyModel>
#include <cstring>
#include <functional>
#include <vector>

#include "app/wiring.h"
#include "profile_env.h"
#include <QAction>
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/firmware.h"
#include "core/corehost.h"
#include "core/instcache.h"
#include "proginfo/proginfo.h"
#include "trace/execcnt.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/profile/cpmodel.h"
#include "ui/windows/profile/cprof.h"

namespace {

int modelTesterFailures = 0;
QtMessageHandler previousHandler = nullptr;

void CountTesterFailures(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
  if (ctx.category && strcmp(ctx.category, "qt.modeltest") == 0 && type != QtDebugMsg) modelTesterFailures++;
  if (previousHandler) previousHandler(type, ctx, msg);
}

class ProfileModel : public ::testing::Test {
 protected:
  void SetUp() override {
    PROFILETEST_OpenFixture(&elf);
    if (HasFatalFailure()) return;
    // The program's model when the wiring made it, else one of our own.
    model = CCodeProfileDataModel::ProgramModel();
    if (!model) model = owned = new CCodeProfileDataModel(nullptr);
    model->modelFlags = 0;
    model->loadFilters = CCodeProfileFilterSet();
    model->coverageFilters = CCodeProfileFilterSet();
    model->docRanges.clear();
    model->Clear();
    ASSERT_EQ(CPROF_CreateStores(4), 0);
    CPROF_Reset();
    modelTesterFailures = 0;
    previousHandler = qInstallMessageHandler(CountTesterFailures);
  }
  void TearDown() override {
    qInstallMessageHandler(previousHandler);
    // The program's model is the later tests' too: back to no grouping, as
    // it is made (tests here group it by files).
    model->modelFlags = 0;
    model->loadFilters = CCodeProfileFilterSet();
    model->coverageFilters = CCodeProfileFilterSet();
    model->docRanges.clear();
    model->Clear();
    delete owned;
    CPROF_Reset();
    ELF_Close();
    APP_DeinitCorePlugin();
  }
  // The index of the function named name below a parent.
  QModelIndex Find(const QString& name, const QModelIndex& parent = QModelIndex()) {
    for (int r = 0; r < model->rowCount(parent); r++) {
      const QModelIndex i = model->index(r, 0, parent);
      if (model->ItemAt(i).kind == CP_ITEM_FUNCTION && model->ItemAt(i).GetFilterName() == name) return i;
      if (model->ItemAt(i).kind == CP_ITEM_FILE) {
        const QModelIndex f = Find(name, i);
        if (f.isValid()) return f;
      }
    }
    return QModelIndex();
  }
  std::string elf;
  CCodeProfileDataModel* model = nullptr;
  CCodeProfileDataModel* owned = nullptr;
};

TEST_F(ProfileModel, TesterThroughExpansionFiltersResetsAndSorting) {
  QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
  QSortFilterProxyModel proxy;
  proxy.setSourceModel(model);
  proxy.setSortRole(ROLE_SORT_VALUE);
  QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Warning);
  model->modelFlags = CP_FLAG_GROUP_BY_FILES | CP_FLAG_SORT_RESPECTS_FILTERS;
  model->Rebuild(true, false);
  EXPECT_EQ(model->columnCount(), 6);
  EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Inst. Coverage"));
  EXPECT_EQ(model->headerData(1, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt(), 68);
  EXPECT_EQ(model->headerData(3, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt(), 20);

  // Expanding a function replaces its placeholder row by its lines.
  QModelIndex leaf = Find(QStringLiteral("leaf"));
  ASSERT_TRUE(leaf.isValid());
  EXPECT_EQ(model->rowCount(leaf), 1);
  EXPECT_FALSE(model->ItemAt(model->index(0, 0, leaf)).IsContent());
  EXPECT_TRUE(model->PopulateItem(leaf, true));
  EXPECT_FALSE(model->PopulateItem(leaf, true));
  ASSERT_EQ(model->rowCount(leaf), 1);
  const QModelIndex line = model->index(0, 0, leaf);
  EXPECT_EQ(model->ItemAt(line).kind, (U32)CP_ITEM_LINE);
  EXPECT_EQ(model->parent(line), leaf);
  EXPECT_GT(model->rowCount(line), 2);
  const QModelIndex inst = model->index(0, 0, line);
  EXPECT_EQ(model->data(inst, CP_ROLE_ADDRESS).toULongLong(), testcommon::NmSymbol(elf, "leaf"));

  // Counts, then the texts.
  const U64 leafAddr = testcommon::NmSymbol(elf, "leaf");
  EXECCNT_Ops.set(CPROF_State.liveFetch, leafAddr, 10);
  EXECCNT_SetTotal(CPROF_State.liveFetch, 10);
  model->RecalcStats();
  leaf = Find(QStringLiteral("leaf"));
  EXPECT_EQ(model->data(leaf.siblingAtColumn(4)).toString(), QStringLiteral("10"));
  EXPECT_EQ(model->data(leaf.siblingAtColumn(3)).toString(), QStringLiteral("10"));
  EXPECT_TRUE(model->data(leaf.siblingAtColumn(5)).toString().startsWith(QStringLiteral("100")));
  EXPECT_EQ(model->data(leaf.siblingAtColumn(3), Qt::TextAlignmentRole).toInt(), 130);
  EXPECT_EQ(model->data(leaf.siblingAtColumn(0), Qt::TextAlignmentRole).toInt(), 129);
  const QModelIndex last = model->index(model->rowCount() - 1, 0);
  EXPECT_EQ(model->ItemAt(last).kind, (U32)CP_ITEM_UNACCOUNTED);
  EXPECT_EQ(model->data(last.siblingAtColumn(3)).toString(), QStringLiteral("N/A"));
  EXPECT_FALSE(model->data(last, ROLE_SORTABLE).toBool());
  // Full bar for the biggest load; none for coverage excluded items.
  EXPECT_EQ(model->data(leaf.siblingAtColumn(5), CP_ROLE_BAR_VALUES).toULongLong() >> 32, 10000u);
  EXPECT_EQ(model->data(leaf.siblingAtColumn(5), Qt::CheckStateRole).toInt(), (int)Qt::Checked);

  // Check boxes run the filter commands with the item's filter name.
  EXPECT_TRUE(model->flags(leaf.siblingAtColumn(2)) & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(model->flags(leaf.siblingAtColumn(3)) & Qt::ItemIsUserCheckable);
  QStringList ran;
  QObject actions;
  for (I32 id : {266, 267, 269, 270}) {
    QAction* a = new QAction(&actions);
    CMD_BindAction(id, a);
    CMD_SetEnabled(id, true);
    QObject::connect(a, &QAction::triggered, model,
                     [id, &ran] { ran << QString::number(id) + QLatin1Char(' ') + CMD_GetArgs(id).value(0); });
  }
  EXPECT_TRUE(model->setData(leaf.siblingAtColumn(5), (int)Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_TRUE(model->setData(leaf.siblingAtColumn(2), (int)Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(ran, (QStringList{"266 leaf", "269 leaf"}));
  model->AddFilters(QStringList{QStringLiteral("leaf")}, false, CP_FILTER_LOAD);
  ran.clear();
  EXPECT_TRUE(model->setData(Find(QStringLiteral("leaf")).siblingAtColumn(5), (int)Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(ran, (QStringList{"267 leaf"}));
  model->AddFilters(QStringList{QStringLiteral("leaf")}, true, CP_FILTER_LOAD);
  leaf = Find(QStringLiteral("leaf"));
  CMD_ResetBindings();

  // Coverage exclusion of one line: the function is partially checked;
  // of the function: unchecked, empty texts, no bars, not sortable.
  model->AddFilters(QStringList{model->ItemAt(line).GetFilterName()}, false, CP_FILTER_COVERAGE);
  leaf = Find(QStringLiteral("leaf"));
  EXPECT_EQ(model->data(leaf.siblingAtColumn(2), Qt::CheckStateRole).toInt(), (int)Qt::PartiallyChecked);
  model->AddFilters(QStringList{QStringLiteral("leaf")}, false, CP_FILTER_COVERAGE);
  leaf = Find(QStringLiteral("leaf"));
  EXPECT_EQ(model->data(leaf.siblingAtColumn(2), Qt::CheckStateRole).toInt(), (int)Qt::Unchecked);
  EXPECT_TRUE(model->data(leaf.siblingAtColumn(1)).toString().isEmpty());
  EXPECT_TRUE(model->data(leaf.siblingAtColumn(2)).toString().isEmpty());
  EXPECT_EQ(model->data(leaf.siblingAtColumn(2), CP_ROLE_BAR_VALUES).toULongLong(), 0u);
  EXPECT_FALSE(model->data(leaf.siblingAtColumn(2), ROLE_SORTABLE).toBool());
  EXPECT_FALSE(model->data(leaf.siblingAtColumn(1), ROLE_SORTABLE).toBool());

  // Sorting through a proxy, both ways, then a rebuild with filters kept,
  // everything populated, a reset of the counters and a clear.
  proxy.sort(4, Qt::DescendingOrder);
  proxy.sort(0, Qt::AscendingOrder);
  model->Rebuild(true, true);
  EXPECT_TRUE(Find(QStringLiteral("leaf")).isValid());
  EXPECT_TRUE(model->ItemAt(Find(QStringLiteral("leaf"))).IsMarked(model->coverageFilters));
  model->PopulateAll(QModelIndex());
  model->ResetProfileData();
  EXPECT_EQ(model->root.stats[CP_STATS_ALL].fetchCount, 0u);
  model->ResetUpdateStates();
  model->Clear();
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_EQ(modelTesterFailures, 0);
}

// A rebuild (another program, another grouping) marks the new tree from the
// filter entries alone and counts it after marking: an excluded instruction
// leaves the filtered count, a mark left from an earlier tree whose identity
// the new tree reuses does not.
TEST_F(ProfileModel, RebuildCountsTheEntriesMarksAndDropsEarlierMarks) {
  model->Rebuild(false, false);
  QModelIndex leaf = Find(QStringLiteral("leaf"));
  ASSERT_TRUE(leaf.isValid());
  model->PopulateItem(leaf, true);
  std::vector<CCodeProfileItem> insts;
  std::function<void(const CCodeProfileItem&)> collect = [&](const CCodeProfileItem& it) {
    if (it.kind == CP_ITEM_INSTRUCTION) insts.push_back(it);
    for (const CCodeProfileItem& c : it.children) collect(c);
  };
  collect(model->ItemAt(leaf));
  ASSERT_GE(insts.size(), 2u);
  const U32 all = model->ItemAt(leaf).stats[CP_STATS_FILTERED].instCount;
  model->AddFilters(QStringList{insts.front().GetFilterName()}, false, CP_FILTER_COVERAGE);
  EXPECT_EQ(model->ItemAt(Find(QStringLiteral("leaf"))).stats[CP_STATS_FILTERED].instCount, all - 1);
  model->coverageFilters.marks.insert(insts.back().GetId(), true);
  for (bool lazy : {false, true}) {
    model->Rebuild(lazy, false);
    leaf = Find(QStringLiteral("leaf"));
    ASSERT_TRUE(leaf.isValid());
    model->PopulateItem(leaf, false);
    EXPECT_EQ(model->ItemAt(leaf).stats[CP_STATS_FILTERED].instCount, all - 1) << "lazy " << lazy;
    EXPECT_FALSE(model->coverageFilters.marks.contains(insts.back().GetId())) << "lazy " << lazy;
  }
}

// Lines without instructions of their own show "N/A"; a coverage text has
// its percentage and counts.
TEST_F(ProfileModel, CoverageTexts) {
  model->modelFlags = CP_FLAG_GROUP_BY_FILES;
  model->Rebuild(false, false);
  model->OnFiltersChanged();
  const QModelIndex leaf = Find(QStringLiteral("leaf"));
  ASSERT_TRUE(leaf.isValid());
  const U32 insts = model->ItemAt(leaf).stats[CP_STATS_FILTERED].instCount;
  EXPECT_EQ(model->data(leaf.siblingAtColumn(2)).toString().trimmed(), QStringLiteral("0.0% (0/%1)").arg(insts));
  EXPECT_EQ(model->data(leaf.siblingAtColumn(1)).toString().trimmed(), QStringLiteral("0.0% (0/1)"));
  CCodeProfileItem empty;
  empty.kind = CP_ITEM_FILE;
  empty.name = QStringLiteral("x.c");
  EXPECT_EQ(model->GetLineCoverageText(empty), QStringLiteral("  N/A"));
  EXPECT_EQ(model->GetInstCoverageText(empty), QStringLiteral("N/A"));
}

// The source window's ranges reach the profiled ranges through the wiring.
TEST_F(ProfileModel, CodeWindowRangesJoinTheProfiledRanges) {
  // The wiring built the program's model first; its stores hold slots 0 to 3.
  APP_InstallServices();
  EXPECT_EQ(CCodeProfileDataModel::ProgramModel(), model);
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(EXECCNT_Registry[0].store, CPROF_State.liveFetch);
  EXPECT_EQ(EXECCNT_Registry[3].store, CPROF_State.loadedSkip);
  model->modelFlags = CP_FLAG_GROUP_BY_FILES;
  model->Rebuild(true, false);
  const int owner = 0;
  const CAddrRange far(0x20000000, 0x40);
  auto covered = [this](const CAddrRange& r) {
    for (const CAddrRange& p : model->ProfiledRanges())
      if (r.start >= p.start && r.End() <= p.End()) return true;
    return false;
  };
  EXPECT_FALSE(covered(far));
  CODE_SetOwnerCodeRanges(&owner, QAddrRanges{far});
  EXPECT_TRUE(covered(far));
  CODE_SetOwnerCodeRanges(&owner, QAddrRanges());
  EXPECT_FALSE(covered(far));
  // A range over 1,000,000 bytes is never profiled.
  CODE_SetOwnerCodeRanges(&owner, QAddrRanges{CAddrRange(0x30000000, 1000001)});
  EXPECT_FALSE(covered(CAddrRange(0x30000000, 4)));
}

}  // namespace
