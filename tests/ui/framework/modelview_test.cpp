// Tests of CModelViewWindow: installation, actions and menus, shortcuts,
// keys, mouse and drag, columns and the header menu.
#include <gtest/gtest.h>
#include <QAction>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTableWidget>
#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/appvars.h"
#include "ui/framework/modelview_fixture.h"
#include "ui/framework/tableheader.h"
#include "ui/widgets/style.h"
#include "ui/widgets/widgets_hooks.h"

namespace {

// Restores a preference at the end of a test.
struct PrefGuard {
  int id;
  I64 old;
  // The initialiser reads the old value before the body writes the new one, so the destructor can
  // put it back even when an ASSERT leaves the test early.
  PrefGuard(int id, I64 value) : id(id), old(APPVAR_Get(id)) { APPVAR_Set(id, value); }
  ~PrefGuard() { APPVAR_Set(id, old); }
};

// Installation depends on order. A model set before there is a view is only remembered, and
// SetView does not catch up on it: the tree gets its proxy only from a SetDataModel call made
// while the view is in place, which is why the test sets the same model twice.
TEST(ModelViewWindow, ModelBeforeViewOnlyRecords) {
  MV_App();
  TestModelViewWindow w("Early");
  CTreeView* tree = new CTreeView(&w, true);
  TestTreeModel* model = new TestTreeModel(tree);
  model->Generate(3, 0, 1);
  w.SetDataModel(model);
  EXPECT_EQ(model, w.dataModel);
  EXPECT_EQ(nullptr, w.proxy);
  w.SetView(tree, true);
  // The conditional yields the model only when the tree shows it directly, so this checks that
  // SetView has not attached the source model to the tree.
  EXPECT_EQ(nullptr, tree->model() == model ? model : nullptr);
  EXPECT_EQ(w.filterHeader, w.centralWidget());
  w.SetDataModel(model);
  ASSERT_TRUE(w.proxy);
  EXPECT_EQ(w.proxy, tree->model());
  EXPECT_EQ(3, tree->model()->rowCount());
  EXPECT_FALSE(w.TestFlag(WF_CLEAR_ON_HIDE));
  EXPECT_FALSE(w.TestFlag(WF_CLEAR_ON_DISCONNECT));
  EXPECT_TRUE(w.IsActive());
}

// With both bars disabled by preference the list keeps its three places and holds null for the two
// toggle actions. Code that walks the list has to expect null entries, as AddWindowActionsToMenu
// does when it leaves only the separator in the menu.
TEST(ModelViewWindow, WindowActionsUnderBarPreferences) {
  MV_Fixture f;
  PrefGuard a(PREF_FILTER_BARS_DISABLED, 1);
  PrefGuard b(PREF_TOTAL_VALUE_BARS_DISABLED, 1);
  QList<QAction*> list = f.w->GetWindowActions();
  ASSERT_EQ(3, list.size());
  EXPECT_TRUE(list[0] && list[0]->isSeparator());
  EXPECT_EQ(nullptr, list[1]);
  EXPECT_EQ(nullptr, list[2]);
  QMenu menu;
  f.w->AddWindowActionsToMenu(&menu);
  ASSERT_EQ(1, menu.actions().size());
  EXPECT_TRUE(menu.actions()[0]->isSeparator());
  // The pool's separator is reused.
  EXPECT_EQ(list[0], f.w->GetWindowActions()[0]);
}

// "Expand all" is offered below 20 top-level rows: 19 rows get it, 20 do not. A plain list never
// gets it here, and neither does a window of 5 rows that is already expanded, which is offered
// "Collapse all" instead.
TEST(ModelViewWindow, ExpandAllOffered) {
  struct Case {
    int top;
    bool plain;
    bool expandFirst;
    bool offered;
  } cases[] = {{19, false, false, true}, {20, false, false, false}, {5, true, false, false}, {5, false, true, false}};
  for (const Case& c : cases) {
    MV_Fixture f(c.top, 2, 2);
    f.w->plainList = c.plain;
    if (c.expandFirst) f.w->ExpandAll();
    QMenu menu;
    f.w->AddExpandCollapseActions(&menu);
    EXPECT_EQ(c.offered, menu.actions().contains(f.w->actionExpandAll)) << c.top << c.plain << c.expandFirst;
    EXPECT_EQ(c.expandFirst && !c.plain, menu.actions().contains(f.w->actionCollapseAll)) << c.top;
  }
}

// The digit 2 picks the hexadecimal format in both cases: with Alt the command names the window,
// without it the current item. The second window has the same shape and must stay untouched, which
// shows that the shortcuts do not leak out of the focused window.
TEST(ModelViewWindow, ShortcutsRunCommandsInFocusedWindowOnly) {
  MV_CommandRecorder log({CMD_WINDOW_EXPAND_ALL, CMD_WINDOW_COLLAPSE_ALL, CMD_WINDOW_SET_DISPLAY_FORMAT,
                          CMD_EDIT_DISPLAY_FORMAT});
  MV_Fixture f(3, 2, 2, true, {"Name", "Value"}, "Watch A");
  MV_Fixture other(3, 2, 2, true, {"Name", "Value"}, "Watch B");
  f.w->activateWindow();
  f.tree->setFocus();
  f.tree->setCurrentIndex(f.View(1));
  ASSERT_TRUE(MV_WaitFor([&] { return f.tree->hasFocus(); }));
  // Drops whatever the set-up of the two windows may have recorded, since the final check compares
  // the complete list of runs in order.
  log.Clear();
  QTest::keyClick(f.tree, Qt::Key_2, Qt::AltModifier);
  QTest::keyClick(f.tree, Qt::Key_2);
  // Alt++ expands every item of this window only; Alt+- collapses them again.
  QTest::keyClick(f.tree, Qt::Key_Plus, Qt::AltModifier);
  // The rows expand because the recorder answers Window.ExpandAll: it finds the window named in
  // the first argument and calls its ExpandAll. Without that answer the key press would only be
  // logged.
  for (int r = 0; r < 3; ++r) {
    EXPECT_TRUE(f.tree->isExpanded(f.View(r))) << r;
    EXPECT_FALSE(other.tree->isExpanded(other.View(r))) << r;
  }
  QTest::keyClick(f.tree, Qt::Key_Minus, Qt::AltModifier);
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(f.tree->isExpanded(f.View(r))) << r;
  EXPECT_EQ(QStringList({"Window.SetDisplayFormat: Watch A | DISPLAY_FORMAT_HEX",
                         "Edit.DisplayFormat: item1 | DISPLAY_FORMAT_HEX", "Window.ExpandAll: Watch A",
                         "Window.CollapseAll: Watch A"}),
            log.Runs());
}

TEST(ModelViewWindow, DigitInFilterCellIsText) {
  MV_CommandRecorder log({CMD_WINDOW_EXPAND_ALL, CMD_WINDOW_COLLAPSE_ALL, CMD_WINDOW_SET_DISPLAY_FORMAT,
                          CMD_EDIT_DISPLAY_FORMAT});
  MV_Fixture f;
  f.w->SetFilterBarVisible(true);
  ASSERT_TRUE(MV_WaitFor([&] { return f.w->filterHeader->filterBarWidget->isVisible(); }));
  // Moves the keyboard focus into the filter bar. The test then types into whichever widget holds
  // the focus, so it first waits until that widget lies inside the bar.
  f.w->ApplyEditFocus();
  QWidget* bar = f.w->filterHeader->filterBarWidget;
  ASSERT_TRUE(MV_WaitFor([bar] { return bar->isAncestorOf(QApplication::focusWidget()); }));
  QWidget* editor = QApplication::focusWidget();
  log.Clear();
  // Both keys go to the focused editor. In the tree a plain 2 would run Edit.DisplayFormat; here
  // it must leave the log empty and arrive in the proxy as the filter text of column 0.
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "2");
  EXPECT_TRUE(log.Runs().isEmpty()) << log.Runs().join("\n").toStdString();
  EXPECT_EQ("2", f.w->proxy->GetColumnFilterText(0));
}

// Rows 0 and 1 start with formats of their own. Setting a format for the whole window empties the
// per-item table, so a later read of row 0 returns the window's decimal format and not its former
// hexadecimal one.
TEST(ModelViewWindow, WindowWideFormatDropsItemFormats) {
  MV_Fixture f;
  f.model->setData(f.model->index(0, 0), DISPLAY_FORMAT_HEX, ROLE_DISPLAY_FORMAT);
  f.model->setData(f.model->index(1, 0), DISPLAY_FORMAT_BINARY, ROLE_DISPLAY_FORMAT);
  f.w->OnDisplayFormatChanged(DISPLAY_FORMAT_DEC);
  EXPECT_TRUE(f.model->displayFormats.isEmpty());
  EXPECT_EQ(DISPLAY_FORMAT_DEC, f.model->data(f.model->index(0, 0), ROLE_DISPLAY_FORMAT).toInt());
  EXPECT_EQ(DISPLAY_FORMAT_DEC, f.w->GetDisplayFormat());
}

// Visibility depends on two things: the window's WF_FILTER_BAR flag and the global preference. The
// preference hides the bar but leaves the flag set, so switching the preference back shows the bar
// again without another SetFilterBarVisible call.
TEST(ModelViewWindow, FilterBarPreferenceHidesWithoutTouchingFlag) {
  MV_Fixture f;
  f.w->SetFilterBarVisible(true);
  ASSERT_TRUE(MV_WaitFor([&] { return f.w->filterHeader->filterBarWidget->isVisible(); }));
  {
    PrefGuard p(PREF_FILTER_BARS_DISABLED, 1);
    f.w->SetPreference(PREF_FILTER_BARS_DISABLED, 1);
    EXPECT_TRUE(MV_WaitFor([&] { return !f.w->filterHeader->filterBarWidget->isVisible(); }));
    EXPECT_TRUE(f.w->TestFlag(WF_FILTER_BAR));
  }
  // The guard put the stored preference back when its block ended; this call passes the change on
  // to the window.
  f.w->SetPreference(PREF_FILTER_BARS_DISABLED, 0);
  EXPECT_TRUE(MV_WaitFor([&] { return f.w->filterHeader->filterBarWidget->isVisible(); }));
  EXPECT_TRUE(f.w->TestFlag(WF_FILTER_BAR));
}

// The search does not descend into collapsed rows: "item1.0" is a child of row 1 and is found only
// once that row is expanded. Letter case matters just when the caller asks for it.
TEST(ModelViewWindow, FindItemOnlyThroughExpandedItems) {
  MV_Fixture f(3, 2, 2);
  EXPECT_FALSE(f.w->FindItem("item1.0", Qt::CaseSensitive).isValid());
  f.tree->expand(f.View(1));
  QModelIndex m = f.w->FindItem("ITEM1.0", Qt::CaseInsensitive);
  ASSERT_TRUE(m.isValid());
  EXPECT_EQ("item1.0", m.data().toString());
  EXPECT_FALSE(f.w->FindItem("ITEM1.0", Qt::CaseSensitive).isValid());
}

// --- keys, mouse, focus ------------------------------------------------------

TEST(ModelViewWindow, Keys) {
  // With 200 rows, scroll position 100 has room on both sides, so the page keys below do not stop
  // at an end of the range.
  MV_Fixture f(200, 3, 2);

  f.tree->setFocus();
  const int perPage = f.w->GetRowsPerPage();
  ASSERT_GT(perPage, 3);
  QScrollBar* v = f.tree->verticalScrollBar();
  // + on a leaf does nothing; + on a parent expands it.
  f.tree->expand(f.View(2));
  f.tree->setCurrentIndex(f.View(0, 0, f.View(2)));
  QTest::keyClick(f.tree, Qt::Key_Plus);
  EXPECT_EQ(f.View(0, 0, f.View(2)), f.tree->currentIndex());
  // - on a leaf collapses its parent and makes it current.
  QTest::keyClick(f.tree, Qt::Key_Minus);
  EXPECT_EQ(f.View(2), f.tree->currentIndex());
  EXPECT_FALSE(f.tree->isExpanded(f.View(2)));
  QTest::keyClick(f.tree, Qt::Key_Plus);
  EXPECT_TRUE(f.tree->isExpanded(f.View(2)));
  EXPECT_EQ(f.View(2), f.tree->currentIndex());
  // Return activates the current item.
  f.w->activated.clear();
  QTest::keyClick(f.tree, Qt::Key_Return);
  ASSERT_EQ(1, f.w->activated.size());
  EXPECT_EQ(f.View(2).data().toString(), f.w->activated[0].data().toString());
  // Page Up scrolls one row more than Page Down.
  v->setValue(100);
  // The event is handed straight to the window's key handler. With 20 rows per page, for example,
  // Page Down goes from 100 to 120 and Page Up from 100 to 79.
  QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  f.w->OnViewKeyPressEvent(&pageDown);
  EXPECT_EQ(100 + perPage, v->value());
  v->setValue(100);
  QKeyEvent up(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
  f.w->OnViewKeyPressEvent(&up);
  EXPECT_EQ(100 - perPage - 1, v->value());
  // Arrows only keep the item visible; a letter puts the found item at the top.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  f.w->OnViewKeyPressEvent(&down);
  EXPECT_EQ(QAbstractItemView::EnsureVisible, f.w->scrollHint);
  v->setValue(0);
  f.tree->setCurrentIndex(f.View(0));
  // A letter lets the view jump to a matching item, which lands at the top.
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z");
  f.w->OnViewKeyPressEvent(&letter);
  const QModelIndex zeta = f.View(100);
  // The hint 1 is QAbstractItemView::PositionAtTop. It is stored by the letter key and used up by
  // the next change of the current item, which resets it to -1 so that later changes do not scroll
  // to the top as well.
  ASSERT_EQ(1, f.w->scrollHint);
  // The test moves the current item itself, in place of the jump the view would make for the
  // letter.
  f.tree->setCurrentIndex(zeta);
  EXPECT_EQ(-1, f.w->scrollHint);
  EXPECT_TRUE(MV_WaitFor([&] { return f.tree->visualRect(zeta).top() == 0; })) << f.tree->visualRect(zeta).top();
}

TEST(ModelViewWindow, MouseAndFocus) {
  MV_Fixture f(10, 2, 2);
  QWidget* vp = f.tree->viewport();
  // Taken before the clicks, as the rectangle gives both the hit point on the item and, just left
  // of it, a point in the branch area.
  const QRect r1 = f.tree->visualRect(f.View(1));
  f.w->clicked.clear();
  QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, r1.center());
  ASSERT_EQ(1, f.w->clicked.size());  // through the selection change
  EXPECT_EQ("item1", f.w->clicked[0].data().toString());
  QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, r1.center());
  EXPECT_EQ(2, f.w->clicked.size());  // directly: a press on the current item
  // A double click in the branch area does not activate.
  f.w->activated.clear();
  // The item's rectangle begins right of the indentation, so 3 pixels to its left is still in the
  // same row but outside the item.
  QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(r1.left() - 3, r1.center().y()));
  EXPECT_TRUE(f.w->activated.isEmpty());
  QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, r1.center());
  EXPECT_EQ(1, f.w->activated.size());
  // Gaining the focus reports the current item.
  f.w->clicked.clear();
  f.w->OnFocusChanged(true);
  ASSERT_EQ(1, f.w->clicked.size());
  EXPECT_EQ("item1", f.w->clicked[0].data().toString());
}

TEST(ModelViewWindow, DragStartsAfterStartDistance) {
  MV_Fixture f(10, 0, 1);
  // Static, so that the lambda below can use the list without a capture. A static list outlives
  // the test, hence the clear before use.
  static QList<QDrag*> drags;
  drags.clear();
  auto old = CModelViewWindow::RunDragHook;
  // The hook receives the finished drag in place of the blocking QDrag::exec loop, which lets the
  // test inspect it.
  CModelViewWindow::RunDragHook = [](QDrag* d) { drags << d; };
  QWidget* vp = f.tree->viewport();
  const QRect r = f.tree->visualRect(f.View(3));
  const QPoint press = r.center();
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, press);
  QMouseEvent near(QEvent::MouseMove, QPointF(press + QPoint(20, 9)), QPointF(vp->mapToGlobal(press)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  f.w->OnViewMouseMoveEvent(&near);
  EXPECT_TRUE(drags.isEmpty());  // Manhattan length 29
  // 20 + 10 = 30 is exactly the start distance MV_App sets, so the limit itself already starts the
  // drag.
  QMouseEvent far(QEvent::MouseMove, QPointF(press + QPoint(20, 10)), QPointF(vp->mapToGlobal(press)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
  f.w->OnViewMouseMoveEvent(&far);
  ASSERT_EQ(1, drags.size());
  QDrag* d = drags[0];
  EXPECT_EQ("item3", d->mimeData()->text());
  // The hot spot is the press point relative to the item's corner, so the picture stays under the
  // cursor where the item was grabbed.
  EXPECT_EQ(press - r.topLeft(), d->hotSpot());
  // The picture is as wide as the text in the item's own font plus 12 pixels, and as high as the
  // row.
  const int w = QFontMetrics(f.View(3).data(Qt::FontRole).value<QFont>()).horizontalAdvance("item3") + 12;
  EXPECT_EQ(QSize(w, r.height()), d->pixmap().size());
  delete d;
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, press);
  CModelViewWindow::RunDragHook = old;
}

TEST(ModelViewWindow, KeyboardContextMenuPosition) {
  MV_Fixture f(10, 0, 1);
  f.tree->setCurrentIndex(f.View(2));
  // The event carries the position (50, 50), but for a menu opened by keyboard the window ignores
  // it and uses x = 5 at the lower edge of the current row, in window coordinates.
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(50, 50), f.tree->viewport()->mapToGlobal(QPoint(50, 50)));
  QPoint p = f.w->GetContextMenuPos(&key);
  EXPECT_EQ(5, p.x());
  EXPECT_EQ(f.tree->viewport()->mapTo(f.w, f.tree->visualRect(f.View(2)).bottomLeft()).y(), p.y());
  // Inside the viewport the item menu opens; nothing while an editor is open.
  f.w->itemMenus.clear();
  f.w->ShowContextMenu(f.w->GetViewportRect().center());
  EXPECT_EQ(1, f.w->itemMenus.size());
  // While the tree reports an open editor the menu request is dropped, so the count stays at 1.
  f.tree->editing = true;
  f.w->ShowContextMenu(f.w->GetViewportRect().center());
  EXPECT_EQ(1, f.w->itemMenus.size());
  f.tree->editing = false;
}

TEST(ModelViewWindow, FilterBarEnteredAndLeftByKeys) {
  MV_Fixture f(10, 0, 1, true, {"Name", "Value", "Type"});
  f.w->SetFilterBarVisible(true);
  CFilterHeaderView* h = f.w->filterHeader;
  // The cell of column 2 has to exist as well, because the first key press must land in it.
  ASSERT_TRUE(MV_WaitFor([&] { return h->filterBarWidget->isVisible() && h->filterBarWidget->item(0, 2); }));
  f.tree->setFocus();
  f.tree->setCurrentIndex(f.View(0, 2));
  // Up leaves the tree only because row 0 is the topmost row. The bar is entered in the column
  // that was current, here 2.
  QTest::keyClick(f.tree, Qt::Key_Up);
  EXPECT_EQ(2, h->filterBarWidget->currentColumn());
  EXPECT_TRUE(MV_WaitFor([&] { return h->filterBarWidget->isAncestorOf(QApplication::focusWidget()) ||
                                      h->filterBarWidget->hasFocus(); }));
  QTest::keyClick(h->filterBarWidget, Qt::Key_Down);
  EXPECT_TRUE(f.tree->hasFocus());
  f.tree->setCurrentIndex(f.View(4, 1));
  // Tab enters the bar from a row in the middle too, again in the current column.
  QTest::keyClick(f.tree, Qt::Key_Tab);
  EXPECT_EQ(1, h->filterBarWidget->currentColumn());
}

// --- columns -------------------------------------------------------------------

TEST(ModelViewWindow, ColumnWidthsFromTextLengths) {
  MV_Fixture f(3, 1, 2, true, {"Name", "Value", "Type"});
  // The keys pack section and role in the way TestTreeModel::headerData looks them up.
  f.model->headerRoles.insert((0LL << 16) | ROLE_COLUMN_FLAGS, CF_NAME);
  f.model->headerRoles.insert((1LL << 16) | ROLE_COLUMN_FLAGS, CF_NUMERIC | CF_DEC);
  const char* names[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    f.model->root.children[i]->name = names[i];
    f.model->root.children[i]->texts[0] = QString(40, '7');  // 40 characters
    f.model->root.children[i]->children[0]->name = "k";
  }
  f.model->root.children[0]->children[0]->name = QString(30, 'n');
  // The nodes were edited directly, without any model signal, so the reset makes the proxy and the
  // view read them again. It has to come before the expand below, since a reset loses the
  // expansion.
  f.model->Reset();
  QStyle* style = f.tree->style();
  const int digit = GUI_GetTextWidth(FONT_ITEM_VALUE, "0");
  f.w->ResizeColumnToContents(1);
  // With digits 8 pixels wide, 40 characters need 40 * 8 + 14 = 334 pixels, well above the minimum
  // of 100.
  EXPECT_EQ(qMax(100, 40 * digit + 14), f.tree->header()->sectionSize(1));
  // An indented row adds its indentation and 14.
  f.tree->expand(f.View(0));
  const QModelIndex child = f.View(0, 0, f.View(0));
  ASSERT_EQ(QString(30, 'n'), child.data().toString());
  f.tree->doItemsLayout();  // the view lays the expanded rows out
  // The indentation is measured from the laid-out row, as it depends on the style. With 40 pixels
  // of it and an average character of 7, the width is 40 + 14 + 210 + 14 = 278.
  const int indent = f.tree->visualRect(child).left() - f.tree->columnViewportPosition(0);
  f.w->ResizeColumnToContents(0);
  EXPECT_EQ(qMax(100, indent + 14 + 30 * GUI_GetAverageCharWidth() + 14), f.tree->header()->sectionSize(0))
      << "indent " << indent << " rect " << f.tree->visualRect(child).left() << " avg " << GUI_GetAverageCharWidth();
  // A check box counts the indicator instead of the icon.
  f.model->SetRole(f.model->root.children[1].get(), 0, Qt::CheckStateRole, Qt::Checked);
  f.model->SetRole(f.model->root.children[1].get(), 0, Qt::DecorationRole, QPixmap(40, 16));
  EXPECT_EQ(style->pixelMetric(QStyle::PM_IndicatorWidth), CModelViewWindow::GetItemDecorationWidth(f.View(1), f.tree));
  // The invalid value stays in the node's role table and is what data returns, so the row no
  // longer has a check box and its 40-pixel picture counts.
  f.model->SetRole(f.model->root.children[1].get(), 0, Qt::CheckStateRole, QVariant());
  EXPECT_EQ(40 + style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing),
            CModelViewWindow::GetItemDecorationWidth(f.View(1), f.tree));
  // Never narrower than 100.
  for (auto& n : f.model->root.children) n->texts[0] = "1";
  f.model->Reset();
  f.w->ResizeColumnToContents(1);
  EXPECT_EQ(100, f.tree->header()->sectionSize(1));
}

TEST(ModelViewWindow, FitColumnsResizesAllOnlyWhenOneIsNarrow) {
  MV_Fixture f(3, 0, 1, true, {"A", "B", "C"});
  QHeaderView* h = f.tree->header();
  // A stretched last section would take up the free width, so stretching is off while the test
  // sets widths by hand.
  h->setStretchLastSection(false);
  h->resizeSection(0, 300);
  h->resizeSection(1, 300);
  f.w->FitColumns();
  EXPECT_EQ(300, h->sectionSize(0));
  // One section of 26 pixels is enough to refit all columns: section 0 shrinks from 300 to 100
  // although it was not narrow itself.
  h->resizeSection(1, 26);
  f.w->FitColumns();
  EXPECT_EQ(100, h->sectionSize(0));
  EXPECT_EQ(100, h->sectionSize(1));
  // Resizing a section stretches the last one again.
  f.w->OnColumnResized(0);
  EXPECT_TRUE(h->stretchLastSection());
}

TEST(ModelViewWindow, HeaderMenu) {
  MV_Fixture f(3, 0, 1, true, {"A", "B", "C"});
  // A column that is not hideable gets no entry in the menu, so the entry at position 1 is "C" and
  // not "B".
  f.w->SetColumnHideable(1, false);
  std::unique_ptr<QMenu> menu(f.w->BuildHeaderMenu({}));
  ASSERT_TRUE(menu);
  QStringList titles;
  for (QAction* a : menu->actions()) titles << a->text();
  EXPECT_EQ(QStringList({"A", "C"}), titles);
  menu->actions()[1]->trigger();  // unticks "C"
  EXPECT_TRUE(f.tree->header()->isSectionHidden(2));
  // Hiding by code works even for a column the menu does not offer. With "B" and "C" gone, "A" is
  // the last one visible and its menu entry must not hide it.
  f.w->SetColumnVisible(1, false, false);
  EXPECT_TRUE(f.tree->header()->isSectionHidden(1));
  menu->actions()[0]->trigger();  // "A" is the last visible column
  EXPECT_FALSE(f.tree->header()->isSectionHidden(0));
  // With window actions, a separator leads them.
  std::unique_ptr<QMenu> withActions(f.w->BuildHeaderMenu(f.w->GetWindowActions()));
  QList<QAction*> all = withActions->actions();
  EXPECT_TRUE(all.contains(f.w->actionToggleFilterBar));
  EXPECT_EQ(true, f.w->RestoreHeaderState(QByteArray()));
}

}  // namespace
