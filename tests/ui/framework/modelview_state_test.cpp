// Tests of the saved view state of model-view windows across a program
// reload.
#include <gtest/gtest.h>
#include <functional>
#include <QScrollBar>
#include "foundation/app/appvars.h"
#include "ui/framework/modelview_fixture.h"
#include "ui/widgets/widgets_hooks.h"

namespace {

TEST(ModelViewState, SameProgramKeepsTheView) {
  MV_Fixture f(120, 3, 3, true, {"Name", "Value", "Type"});
  f.w->onInit = [&] { f.model->Generate(120, 3, 3); };  // the rebuild a reload makes
  f.w->OnProgramFileOpened("/tmp/app.elf");
  EXPECT_EQ(1, f.w->inits);
  QHeaderView* h = f.tree->header();
  f.tree->sortByColumn(0, Qt::DescendingOrder);
  f.tree->expand(f.View(5));
  f.tree->expand(f.View(1, 0, f.View(5)));
  h->resizeSection(0, 210);
  h->resizeSection(1, 130);
  f.tree->verticalScrollBar()->setValue(3);
  const QModelIndex current = f.View(2, 1, f.View(1, 0, f.View(5)));
  f.tree->setCurrentIndex(current);
  const QString currentText = current.data().toString();
  const int scroll = f.tree->verticalScrollBar()->value();
  const QString expandedText = f.View(5).data().toString();

  f.w->OnProgramFileOpened("/tmp/app.elf");
  EXPECT_EQ(2, f.w->inits);
  EXPECT_EQ(0, f.w->clears);
  QModelIndex again;
  for (int r = 0; r < f.tree->model()->rowCount(); ++r)
    if (f.View(r).data().toString() == expandedText) again = f.View(r);
  ASSERT_TRUE(again.isValid());
  EXPECT_TRUE(f.tree->isExpanded(again));
  EXPECT_TRUE(f.tree->isExpanded(f.View(1, 0, again)));
  EXPECT_EQ(210, h->sectionSize(0));
  EXPECT_EQ(130, h->sectionSize(1));
  EXPECT_EQ(0, h->sortIndicatorSection());
  EXPECT_EQ(Qt::DescendingOrder, h->sortIndicatorOrder());
  EXPECT_EQ(scroll, f.tree->verticalScrollBar()->value());
  EXPECT_EQ(currentText, f.tree->currentIndex().data().toString());
  EXPECT_EQ(1, f.tree->currentIndex().column());
}

TEST(ModelViewState, AnotherProgramClearsAndRebuilds) {
  MV_Fixture f(10, 2, 2);
  f.w->OnProgramFileOpened("/tmp/a.elf");
  f.tree->expand(f.View(3));
  f.w->OnProgramFileOpened("/tmp/b.elf");
  EXPECT_EQ(1, f.w->clears);
  EXPECT_EQ(2, f.w->inits);
  EXPECT_FALSE(f.w->HasSavedState());
}

TEST(ModelViewState, HiddenWindowWaitsUntilShown) {
  MV_Fixture f(10, 2, 2);
  f.w->hide();
  f.w->OnProgramFileOpened("/tmp/a.elf");
  EXPECT_EQ(0, f.w->inits);
  f.w->show();
  f.w->OnVisibilityChanged(true);
  EXPECT_EQ(1, f.w->inits);
}

TEST(ModelViewState, DepthAndMemberLimits) {
  const I64 old = APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS);
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, 2);
  MV_Fixture f(2, 4, 2);
  f.tree->expand(f.View(0));
  for (int r = 0; r < 4; ++r) f.tree->expand(f.View(r, 0, f.View(0)));
  f.w->BackupState();
  f.tree->collapseAll();
  f.model->expansion.clear();
  f.w->RestoreState(VSE_ALL);
  EXPECT_TRUE(f.tree->isExpanded(f.View(0)));
  // Only the first two children are visited (they hold no children here, so
  // the limit shows as the walk's end, not as a missing expansion).
  VIEW_STATE* state = f.w->savedStates.value(0);
  ASSERT_TRUE(state);
  EXPECT_GE(state->expandedItems.size(), 1);
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, old);
}

// The restore visits at most PREF_MAX_SYMBOL_MEMBERS children of an expanded
// item and follows the tree 100 levels deep.
TEST(ModelViewState, ExpansionRestoredWithinMemberLimitAndDepth) {
  const I64 old = APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS);
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, 2);
  {
    MV_Fixture f(1, 4, 3);
    const QModelIndex top = f.View(0);
    f.tree->expand(top);
    for (int r = 0; r < 4; ++r) f.tree->expand(f.View(r, 0, top));
    f.w->BackupState();
    f.tree->collapseAll();
    f.w->RestoreState(VSE_ALL);
    EXPECT_TRUE(f.tree->isExpanded(top));
    const bool expected[] = {true, true, false, false};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(expected[r], f.tree->isExpanded(f.View(r, 0, top))) << "child " << r;
  }
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, old);

  // A chain 105 levels deep, every level expanded: levels 1 to 100 come back.
  MV_Fixture f(1, 1, 105);
  QList<QModelIndex> chain;
  for (QModelIndex i = f.View(0); i.isValid(); i = f.tree->model()->index(0, 0, i)) chain << i;
  ASSERT_EQ(105, chain.size());
  for (const QModelIndex& i : chain) f.tree->expand(i);
  f.w->BackupState();
  f.tree->collapseAll();
  f.w->RestoreState(VSE_ALL);
  for (int level = 1; level <= 104; ++level)
    EXPECT_EQ(level <= 100, f.tree->isExpanded(chain[level - 1])) << "level " << level;
}

TEST(ModelViewState, CurrentItemOutsideViewportFallsBackToVisibleAncestor) {
  MV_Fixture f(80, 3, 2);
  VIEW_STATE* state = new VIEW_STATE();
  state->currentItemPath = {70, 2};
  state->currentColumn = 0;
  state->horizontalScroll = -1;
  state->verticalScroll = 0;
  f.w->savedStates.insert(0, state);
  f.tree->expand(f.View(70));
  f.w->RestoreState(VSE_NO_EXPANSION | VSE_NO_COLUMN_WIDTHS | VSE_NO_SORT);
  // Row 70 lies below the viewport after scrolling to the top: it is selected
  // itself, its child is not reached.
  EXPECT_EQ(f.View(70), f.tree->currentIndex());
}

// However a row comes to be expanded (the tree view's slot, the plain view's
// one, the window's ExpandItem, a restore of the backup), the data model
// marks it: the next backup keeps it, and the expansion sets its children
// back to "update required", so the next pass reads them. A collapse by the
// plain view's slot takes the mark away again.
TEST(ModelViewState, EveryWayOfExpandingMarksTheDataModel) {
  struct Case {
    const char* name;
    std::function<void(MV_Fixture&, const QModelIndex&)> expand;
  };
  const Case cases[] = {
      {"tree view slot", [](MV_Fixture& f, const QModelIndex& i) { f.tree->expand(i); }},
      {"plain view slot", [](MV_Fixture& f, const QModelIndex& i) { static_cast<QTreeView*>(f.tree)->expand(i); }},
      {"window ExpandItem", [](MV_Fixture& f, const QModelIndex& i) { f.w->ExpandItem(i); }},
      {"restore of the backup",
       [](MV_Fixture& f, const QModelIndex& i) {
         VIEW_STATE* state = new VIEW_STATE();
         state->expandedItems.insert(i.data(ROLE_ITEM_ID).toUInt(), true);
         f.w->ClearStateBackup();
         f.w->savedStates.insert(0, state);
         f.w->RestoreState(VSE_NO_SORT);  // the rows keep their places
         f.w->ClearStateBackup();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MV_Fixture f(6, 3, 2);
    const QModelIndex row = f.View(2);
    const QModelIndex child = f.w->MapToSource(f.View(1, 0, row));
    f.model->setData(child, ITEM_DATA_READY, ROLE_UPDATE_STATE);
    c.expand(f, row);
    ASSERT_TRUE(f.tree->isExpanded(row));
    EXPECT_TRUE(f.w->IsItemExpanded(row));
    EXPECT_EQ(ITEM_UPDATE_REQUIRED, child.data(ROLE_UPDATE_STATE).toInt()) << "the child is read again";
    f.model->updated.clear();
    f.w->Update(0, 0);
    EXPECT_TRUE(MV_WaitFor([&] { return f.model->updated.contains(QPersistentModelIndex(child)); }))
        << "the next pass reads the child";
    f.w->BackupState();
    ASSERT_TRUE(f.w->HasSavedState());
    EXPECT_TRUE(f.w->savedStates.value(0)->expandedItems.value(row.data(ROLE_ITEM_ID).toUInt(), false));
    static_cast<QTreeView*>(f.tree)->collapse(row);
    EXPECT_FALSE(f.w->IsItemExpanded(row));
    f.w->BackupState();
    EXPECT_FALSE(f.w->savedStates.value(0)->expandedItems.value(row.data(ROLE_ITEM_ID).toUInt(), false));
  }
}

}  // namespace
