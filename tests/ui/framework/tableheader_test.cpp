// tableheader_test.cpp: CTableHeader conversions with hidden and moved
// sections, and the visible-columns list.
#include <QStandardItemModel>
#include <gtest/gtest.h>

#include "ui/framework/tableheader.h"
#include "ui/widgets/treeview.h"

namespace {

// Checks how a table header translates between the positions on screen and the logical column
// numbers once sections are moved and hidden. One test builds a mixed order and reads it in both
// directions and as a list, so the answers must agree; the other checks the list's upper bound.
// Each view gets its model first, because the header has no sections to move until then.
TEST(TableHeader, ConversionsWithHiddenAndMovedSections) {
  QStandardItemModel model(1, 6);
  CTreeView view;
  view.setModel(&model);
  CTableHeader* header = qobject_cast<CTableHeader*>(view.header());
  ASSERT_TRUE(header);  // the view builds the framework's header
  header->moveSection(4, 0);   // visual order: 4 0 1 2 3 5
  header->hideSection(1);      // visible: 4 0 2 3 5
  header->hideSection(3);      // visible: 4 0 2 5
  struct Case {
    int visiblePos, logical;
  } toLogical[] = {{0, 4}, {1, 0}, {2, 2}, {3, 5}, {4, -1}};
  for (const Case& c : toLogical) EXPECT_EQ(CTableHeader::GetLogicalIndex(header, c.visiblePos), c.logical) << c.visiblePos;
  // Column 17 does not exist and gives -3, whereas a position past the end gave -1 above.
  struct Case2 {
    int logical, visible;
  } toVisible[] = {{4, 0}, {0, 1}, {2, 2}, {5, 3}, {17, -3}};
  for (const Case2& c : toVisible) EXPECT_EQ(CTableHeader::GetVisibleIndex(header, c.logical), c.visible) << c.logical;
  int cols[CTableHeader::MAX_VISIBLE_COLUMNS];
  ASSERT_EQ(header->GetVisibleColumns(cols), 4);
  EXPECT_EQ(QList<int>(cols, cols + 4), (QList<int>{4, 0, 2, 5}));
  // With tracking off, hidden columns 1 and 3 count again, which makes six.
  header->SetVisibilityTracked(false);
  ASSERT_EQ(header->GetVisibleColumns(cols), 6);
  EXPECT_EQ(cols[5], 5);
  header->SetName("SamplesHeader");
  EXPECT_TRUE(header->ownName);
  header->SetName(QString());
  EXPECT_FALSE(header->ownName);
}

TEST(TableHeader, AtMost32VisibleColumns) {
  QStandardItemModel model(1, 40);
  CTreeView view;
  view.setModel(&model);
  CTableHeader* header = qobject_cast<CTableHeader*>(view.header());
  ASSERT_TRUE(header);
  int cols[CTableHeader::MAX_VISIBLE_COLUMNS];
  EXPECT_EQ(header->GetVisibleColumns(cols), 32);
  EXPECT_EQ(cols[31], 31);
}

}  // namespace
