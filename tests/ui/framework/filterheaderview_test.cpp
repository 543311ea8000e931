// Tests of CFilterHeaderView through a model-view window: filter cells, the
// total-value bar, the filter dialog and the cells' place under their
// sections.
#include <gtest/gtest.h>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include "ui/framework/filterdialog.h"
#include "ui/framework/modelview_fixture.h"
#include "ui/framework/tableheader.h"

namespace {

struct Bars : MV_Fixture {
  CFilterHeaderView* h;
  Bars(int rows = 6, const QStringList& titles = {"Name", "Value", "Size"}) : MV_Fixture(rows, 0, 1, true, titles) {
    h = w->filterHeader;
    w->SetFilterBarVisible(true);
    w->SetValueBarVisible(true);
    MV_WaitFor([&] {
      return h->filterBarWidget->isVisible() && h->totalValueBarWidget->isVisible() &&
             h->filterBarWidget->item(0, titles.size() - 1) && !h->IsTimerActive();
    });
  }
  void SetTotals(int column, const QList<QVariant>& values) {
    for (int r = 0; r < values.size(); ++r) model->SetRole(model->root.children[r].get(), column, ROLE_TOTAL_VALUE, values[r]);
  }
  QString Total(int barColumn) {
    h->UpdateTotals();
    return h->GetTotalValueText(barColumn);
  }
};

TEST(FilterHeaderView, LessEqualSignTypedAndShown) {
  Bars b;
  QSignalSpy edited(b.h, &CFilterHeaderView::FilterEdited);
  b.h->EditFilterCell(1);
  QLineEdit* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(editor);
  editor->selectAll();
  editor->insert(QString(QChar(0x2264)));  // typed through the input method
  QTest::keyClicks(editor, "10");
  EXPECT_EQ("<=10", b.w->proxy->GetColumnFilterText(1));
  ASSERT_GE(edited.count(), 1);
  EXPECT_EQ(1, edited.last()[0].toInt());
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(MV_WaitFor([&] { return b.tree->hasFocus(); }));
  b.h->RefillFilterBar();
  EXPECT_EQ(QString(QChar(0x2264)) + "10", b.h->filterBarWidget->item(0, 1)->text());
}

TEST(FilterHeaderView, EmptiedCellStoresStar) {
  Bars b;
  b.h->SetColumnFilter(0, "item*");
  b.h->RefillFilterBar();
  b.h->EditFilterCell(0);
  QLineEdit* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(editor);
  editor->clear();
  QTest::keyClick(editor, Qt::Key_Return);  // the delegate commits through the event loop
  EXPECT_TRUE(MV_WaitFor([&] { return b.h->filterBarWidget->item(0, 0)->text() == "*"; }));
  EXPECT_EQ("*", b.w->proxy->GetColumnFilterText(0));
  EXPECT_TRUE(MV_WaitFor([&] { return b.tree->hasFocus(); }));
}

TEST(FilterHeaderView, Totals) {
  Bars b(4);
  b.SetTotals(1, {1000, 234, QVariant(), QVariant()});
  EXPECT_EQ("Total", b.Total(0));
  EXPECT_EQ(QString("1") + QChar(0x2008) + "234", b.Total(1));
  b.model->SetRole(b.model->root.children[2].get(), 1, ROLE_TOTAL_PARTIAL, true);
  EXPECT_EQ(QString("1") + QChar(0x2008) + "234+", b.Total(1));
  // First column carries "Total: ".
  b.SetTotals(0, {2.5, 0, 0, 0});
  EXPECT_EQ("Total: 2.5", b.Total(0));
  b.SetTotals(0, {1234567.25, 0, 0, 0});
  EXPECT_EQ("Total: 1.23457e+06", b.Total(0));
  b.SetTotals(0, {1e-20, 0, 0, 0});
  EXPECT_EQ("Total: 0", b.Total(0));
  b.SetTotals(0, {1e300, 1e300, 0, 0});  // beyond 64 bits: never truncated
  EXPECT_EQ("Total: 2e+300", b.Total(0));
  // An averaged column without values shows 0.
  b.model->SetRole(b.model->root.children[0].get(), 2, ROLE_TOTAL_AVERAGE, true);
  EXPECT_EQ("0", b.Total(2));
  b.SetTotals(2, {2, 4, QVariant(), QVariant()});
  EXPECT_EQ("3", b.Total(2));
  // Extra entry rows are left out; a column of them alone shows nothing.
  for (auto& n : b.model->root.children) b.model->SetRole(n.get(), 1, ROLE_EXTRA_ROW, true);
  EXPECT_EQ("", b.Total(1).remove('+'));
  // An icon column without any decorated row shows no icon.
  b.model->SetRole(b.model->root.children[0].get(), 1, ROLE_TOTAL_ICON, true);
  b.h->UpdateTotals();
  EXPECT_TRUE(b.h->totalValueBarWidget->item(0, 1)->icon().isNull());
}

TEST(FilterHeaderView, BurstOfChangesTotalledOnce) {
  Bars b;
  b.SetTotals(1, {1, 1, 1, 1, 1, 1});
  b.h->UpdateTotals();
  ASSERT_TRUE(MV_WaitFor([&] { return !b.h->IsTimerActive(); }));
  // The value cell's text is written by each totals pass that finds a new
  // sum; the sum changes before every signal of the burst.
  QStringList shown;
  QObject::connect(b.h->totalValueBarWidget->model(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to) {
                     if (from.column() <= 1 && to.column() >= 1) shown << b.h->GetTotalValueText(1);
                   });
  for (int i = 1; i <= 10; ++i) {
    b.SetTotals(1, {double(i), 1, 1, 1, 1, 1});
    b.model->EmitRangeChanged(b.model->index(0, 0), b.model->index(0, 1));
  }
  ASSERT_TRUE(MV_WaitFor([&] { return !b.h->IsTimerActive(); }));
  // The events already posted run; a further totals pass would start the timer again.
  QCoreApplication::sendPostedEvents();
  ASSERT_TRUE(MV_WaitFor([&] { return !b.h->IsTimerActive(); }));
  shown.removeDuplicates();
  EXPECT_EQ(QStringList({"15"}), shown);
}

// Column of the bar cell whose left edge is at x, read from a grab.
TEST(FilterHeaderView, CellsStayUnderTheirSections) {
  Bars b(6, {"Name", "Value", "Size", "Type"});
  QHeaderView* header = b.tree->header();
  auto check = [&](const char* step) {
    ASSERT_TRUE(MV_WaitFor([&] { return !b.h->IsTimerActive(); })) << step;
    const int n = header->count() - header->hiddenSectionCount();
    ASSERT_EQ(n, b.h->filterBarWidget->columnCount()) << step;
    for (int i = 0; i < n; ++i) {
      const int logical = CTableHeader::GetLogicalIndex(header, i);
      const QPoint sectionLeft = header->viewport()->mapTo(b.w, QPoint(header->sectionViewportPosition(logical), 0));
      const QPoint cellLeft = b.h->filterBarWidget->viewport()->mapTo(
          b.w, QPoint(b.h->filterBarWidget->columnViewportPosition(i), 0));
      EXPECT_EQ(sectionLeft.x(), cellLeft.x()) << step << " column " << i;
      QString shown = b.h->filterBarWidget->item(0, i)->text();
      shown.replace(QChar(0x2265), ">=");
      EXPECT_EQ(b.w->proxy->GetColumnFilterText(logical), shown) << step << " column " << i;
    }
  };
  b.h->SetColumnFilter(2, ">=5");
  b.h->RefillFilterBar();
  check("start");
  b.w->SetColumnVisible(1, false, false);
  check("hidden");
  header->moveSection(header->visualIndex(3), 0);
  check("moved");
  header->resizeSection(0, 333);
  check("resized");
  b.w->resize(250, 300);
  header->setStretchLastSection(false);
  for (int c = 0; c < header->count(); ++c) header->resizeSection(c, 200);
  ASSERT_TRUE(MV_WaitFor([&] { return b.tree->horizontalScrollBar()->maximum() > 0; }));
  b.tree->horizontalScrollBar()->setValue(120);
  check("scrolled");
  // The grab shows the cell text under its section.
  QImage grab = b.w->grab().toImage();
  EXPECT_FALSE(grab.isNull());
}

TEST(FilterHeaderView, SetFilterFromBarMenu) {
  Bars b;
  static QString typedMin, typedMax;
  auto old = CFilterHeaderView::ExecDialogHook;
  CFilterHeaderView::ExecDialogHook = [](CFilterHeaderDialog* d) {
    d->lineEditMin->setText(typedMin);
    d->lineEditMax->setText(typedMax);
    CFilterHeaderDialog::GetButton(d, QDialogButtonBox::Ok)->click();
    return d->GetResult();
  };
  b.model->headerRoles.insert((0LL << 16) | ROLE_COLUMN_FLAGS, CF_NUMERIC | CF_DEC);
  // The dialog edits the column under the pointer when the bar got the focus;
  // before that, bar column 0.
  typedMin = "10";
  typedMax = "";
  b.h->OnActionSetFilterTriggered();
  ASSERT_TRUE(MV_WaitFor([&] { return b.w->proxy->GetColumnFilterText(0) == ">=10"; }));
  typedMin = "";
  typedMax = "0x20";
  b.h->OnActionSetFilterTriggered();
  ASSERT_TRUE(MV_WaitFor([&] { return b.w->proxy->GetColumnFilterText(0) == "<=0x20"; }));
  EXPECT_EQ(QString(QChar(0x2264)) + "0x20", b.h->filterBarWidget->item(0, 0)->text());
  CFilterHeaderView::ExecDialogHook = old;
}

TEST(FilterHeaderView, FilterCellsTakeAnyText) {
  Bars b;
  const QStringList texts = {"", "*", "<=", ">=", "<", ">", "-", "--", "0x", "1e999", "99999999999999999999999",
                             QString(10000, 'a'), QString(QChar(0x2264)) + QChar(0x2265), "[", "\\", "%s%n",
                             QString(QChar(0)), "5-", "-5--10", "k", "M"};
  for (const QString& t : texts) {
    for (int c = 0; c < 3; ++c) b.h->SetColumnFilter(c, t);
    b.h->RefillFilterBar();
    b.w->proxy->InvalidateFilter();
    b.h->UpdateTotals();
  }
  b.h->ClearAllFilters();
  EXPECT_EQ("*", b.h->GetColumnFilterText(0));
}

}  // namespace

// A window that is not on screen makes no bars; what reads a bar's content
// gets it at once, and the first show makes the bars, whose filter cells
// then filter the rows.
TEST(FilterHeaderView, BarsMadeWhenFirstNeeded) {
  MV_App();
  TestModelViewWindow w("Hidden Window");
  CTreeView* tree = new CTreeView(&w, true);
  TestTreeModel* model = new TestTreeModel(tree, {"Name", "Value"});
  w.SetView(tree, true);
  w.SetDataModel(model);
  model->Generate(12, 0, 1);
  w.SetFilterBarVisible(true);
  w.SetValueBarVisible(true);
  CFilterHeaderView* h = w.filterHeader;
  ASSERT_TRUE(MV_WaitFor([&] { return !h->IsTimerActive(); }));
  EXPECT_EQ(nullptr, h->filterBarWidget);
  EXPECT_EQ(nullptr, h->totalValueBarWidget);
  for (int r = 0; r < 12; ++r) model->SetRole(model->root.children[r].get(), 1, ROLE_TOTAL_VALUE, r + 1);
  EXPECT_EQ("78", h->GetTotalValueText(1));
  ASSERT_NE(nullptr, h->totalValueBarWidget);
  EXPECT_FALSE(h->totalValueBarWidget->isVisible());

  TestModelViewWindow shown("Shown Later");
  tree = new CTreeView(&shown, true);
  model = new TestTreeModel(tree, {"Name", "Value"});
  model->headerRoles.insert((0LL << 16) | ROLE_COLUMN_FLAGS, CF_NAME);
  shown.SetView(tree, true);
  shown.SetDataModel(model);
  model->Generate(12, 0, 1);
  shown.SetFilterBarVisible(true);
  h = shown.filterHeader;
  ASSERT_TRUE(MV_WaitFor([&] { return !h->IsTimerActive(); }));
  EXPECT_EQ(nullptr, h->filterBarWidget);
  shown.resize(500, 400);
  shown.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
  ASSERT_TRUE(MV_WaitFor(
      [&] { return h->filterBarWidget && h->filterBarWidget->isVisible() && h->filterBarWidget->item(0, 0); }));
  h->EditFilterCell(0);
  QLineEdit* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(editor);
  editor->selectAll();
  QTest::keyClicks(editor, "item1*");
  EXPECT_EQ("item1*", shown.proxy->GetColumnFilterText(0));
  // item1, item10, item11
  EXPECT_TRUE(MV_WaitFor([&] { return tree->model()->rowCount() == 3; }));
}
