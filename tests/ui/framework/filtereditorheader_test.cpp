// Tests of UtilFilterHeader: the plain table header with filter editors.
#include <gtest/gtest.h>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include "ui/framework/filtereditorheader.h"
#include "ui/framework/modelview_testenv.h"

namespace {

// The view is declared after the model and is therefore destroyed before it. The header is the
// view's child, so it has no delete of its own.
struct Table {
  QStandardItemModel model{20, 5};
  QTableView view;
  UtilFilterHeader* header;
  Table() {
    MV_App();
    for (int c = 0; c < 5; ++c) model.setHorizontalHeaderItem(c, new QStandardItem(QString("Col%1").arg(c)));
    view.setModel(&model);
    header = new UtilFilterHeader(&view);
    // The editors are created when the header already exists but before the view takes it over.
    header->CreateEditors();
    view.setHorizontalHeader(header);
    // The last section fills the spare width, which is why the placement test treats column 4
    // apart from the others.
    header->setStretchLastSection(true);
    view.resize(600, 300);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
  }
  QAction* ColumnEntry(QMenu* menu, int column) {
    // An action without data would convert to 0 and pass for column 0, so the data must be valid
    // first. The filter switch is ruled out by its pointer. Without a match the result is null.
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && a->data().isValid() && a->data().toInt() == column && a != header->GetFilterAction())
        return a;
    return nullptr;
  }
};

TEST(UtilFilterHeader, FilterSwitchHidesEditorsAndShrinksHeader) {
  Table t;
  // Both heights are taken while the editors are showing, as the reference for the shrunken
  // header.
  const int shown = t.header->sizeHint().height();
  const int editorHeight = t.header->GetEditor(0)->sizeHint().height();
  t.header->GetFilterAction()->setChecked(false);
  for (int c = 0; c < 5; ++c) EXPECT_FALSE(t.header->GetEditor(c)->isVisible()) << c;
  // Hiding the editors takes away their height and the margin, leaving just the plain header.
  EXPECT_EQ(shown - t.header->GetMargin() - editorHeight, t.header->sizeHint().height());
  t.header->GetFilterAction()->setChecked(true);
  for (int c = 0; c < 5; ++c) EXPECT_TRUE(t.header->GetEditor(c)->isVisible()) << c;
  EXPECT_EQ(shown, t.header->sizeHint().height());
}

TEST(UtilFilterHeader, LastVisibleColumnCannotBeHidden) {
  Table t;
  // The caller owns the menu that is built, hence the unique_ptr.
  std::unique_ptr<QMenu> menu(t.header->BuildContextMenu());
  // Columns 0 to 3 go one after the other; by the time 4 is unticked it is the only one left, so
  // the header keeps it.
  for (int c = 0; c < 5; ++c) t.ColumnEntry(menu.get(), c)->setChecked(false);
  EXPECT_EQ(1, t.header->GetVisibleColumnCount());
  int shown = 0;
  // Counts from the sections themselves, to check the header's own count against an independent
  // one.
  for (int c = 0; c < 5; ++c) shown += t.header->isSectionHidden(c) ? 0 : 1;
  EXPECT_EQ(1, shown);
  EXPECT_FALSE(t.header->isSectionHidden(4));
  EXPECT_FALSE(t.ColumnEntry(menu.get(), 4)->isChecked());  // the entry may be unticked, the column stays
  EXPECT_EQ(4, t.header->GetLastVisible());
}

TEST(UtilFilterHeader, EditorsFollowSectionsAndScrolling) {
  Table t;
  // Five sections of 200 pixels make 1000, more than the 600-pixel view, so there is something to
  // scroll.
  for (int c = 0; c < 5; ++c) t.header->resizeSection(c, 200);
  // The editors follow the sections once the header has laid them out, and
  // the view's scroll range takes in the wider sections.
  auto placed = [&] {
    for (int c = 0; c < 4; ++c) {
      const QWidget* e = t.header->GetEditor(c);
      // An editor starts one pixel inside its section: with no scrolling, column 1 begins at 200
      // and its editor at 201.
      if (e->x() != t.header->sectionPosition(c) - t.header->offset() + 1 || e->width() != 200) return false;
    }
    return t.header->GetEditor(4)->width() >= t.header->sectionSize(4) - 1;
  };
  // A scroll bar clamps its value to its maximum, so the range must have grown to 100 before that
  // value is set below.
  MV_WaitFor([&] { return placed() && t.view.horizontalScrollBar()->maximum() >= 100; });
  // Repeats the conditions of the wait one by one, so that a timeout names the column and the
  // coordinate that is off.
  for (int c = 0; c < 4; ++c) {
    QWidget* e = t.header->GetEditor(c);
    EXPECT_EQ(t.header->sectionPosition(c) - t.header->offset() + 1, e->x()) << c;
    EXPECT_EQ(200, e->width()) << c;
  }
  // The stretched last section's editor fills what is left, never less than
  // its section minus one pixel.
  QWidget* last = t.header->GetEditor(4);
  EXPECT_GE(last->width(), t.header->sectionSize(4) - 1);
  // Taken before any scrolling; the later check subtracts the offset the header reports, not the
  // 100 that was set.
  const int before = t.header->GetEditor(1)->x();
  t.view.horizontalScrollBar()->setValue(100);
  MV_WaitFor([&] { return t.header->offset() > 0 && placed(); });
  EXPECT_EQ(before - t.header->offset(), t.header->GetEditor(1)->x());
  EXPECT_GT(t.header->offset(), 0);
}

TEST(UtilFilterHeader, ComboEditorEntries) {
  Table t;
  t.header->SetComboEditor(2, {}, QString());
  QComboBox* box = qobject_cast<QComboBox*>(t.header->GetEditor(2));
  ASSERT_TRUE(box);
  EXPECT_EQ(UtilFilterHeader::EDITOR_COMBO_BOX, t.header->GetEditorType(2));
  // An empty list adds no entries at all, while a filled one gets an empty entry in front: two
  // names give a count of three.
  EXPECT_EQ(0, box->count());
  t.header->SetComboEditor(2, {"ARM", "RISC-V"}, "Xtensa");
  EXPECT_EQ(box, t.header->GetEditor(2));  // refilled, not replaced
  ASSERT_EQ(3, box->count());
  EXPECT_EQ("", box->itemText(0));
  EXPECT_EQ(0, box->currentIndex());  // a text not among the entries leaves the empty one
  t.header->SetComboEditor(2, {"ARM", "RISC-V"}, "RISC-V");
  EXPECT_EQ("RISC-V", t.header->GetFilterValue(2).toString());
  // Columns run from 0 to 4. Beyond them the getters answer with -1, null or an invalid variant.
  EXPECT_EQ(-1, t.header->GetEditorType(5));
  EXPECT_EQ(nullptr, t.header->GetEditor(5));
  EXPECT_FALSE(t.header->GetFilterValue(7).isValid());
}

TEST(UtilFilterHeader, EveryKeystrokeAndReturnSignal) {
  Table t;
  QSignalSpy spy(t.header, &UtilFilterHeader::SignalFilterChanged);
  QLineEdit* edit = qobject_cast<QLineEdit*>(t.header->GetEditor(0));
  ASSERT_TRUE(edit);
  edit->setFocus();
  QTest::keyClicks(edit, "ab");
  // One signal for each of the two keys, without waiting for the edit to finish.
  EXPECT_EQ(2, spy.count());
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_GE(spy.count(), 3);
  EXPECT_EQ("ab", t.header->GetFilterValue(0).toString());
  EXPECT_EQ("Filter", edit->placeholderText());
}

TEST(UtilFilterHeader, MovingSectionsKeepsLastVisible) {
  Table t;
  // The visual order becomes 0, 4, 1, 2, 3. The result of GetLastVisible is a visual position: it
  // stays 4, although column 4 now stands at position 1.
  t.header->moveSection(4, 1);  // the last column moves left
  EXPECT_EQ(4, t.header->GetLastVisible());
  std::unique_ptr<QMenu> menu(t.header->BuildContextMenu());
  // Menu entries go by logical column, so position 4 is first turned into column 3. Hiding that
  // leaves position 3, column 2, as the last visible one.
  t.ColumnEntry(menu.get(), t.header->logicalIndex(4))->setChecked(false);
  EXPECT_EQ(3, t.header->GetLastVisible());
}

}  // namespace
