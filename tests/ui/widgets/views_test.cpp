// Tree view, item delegate and member-limit rows, docks, tool bars, popups
// and the small widgets.
#include <gtest/gtest.h>

#include <QTest>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStandardItemModel>
#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "foundation/data/ranges.h"
#include "foundation/files/vxfile.h"
#include "ui/widgets/dockablepopup.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/fontsizewidget.h"
#include "ui/widgets/itemdelegate.h"
#include "ui/widgets/qtenv.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/style.h"
#include "ui/widgets/toolbar.h"
#include "ui/widgets/treeview.h"
#include "ui/widgets/widgets_hooks.h"
#include "common/services_guard.h"

namespace {

// Shared by the tests that install RecordViewCommand. Each clears it before the action it checks,
// and removes the observer afterwards so that later tests don't record into it.
QList<QPair<int, QVariantList>> viewCommands;
void RecordViewCommand(int id, const QVariantList& args) { viewCommands << qMakePair(id, args); }

// A model that remembers the expanded marks written into it.
class MarkingModel : public QStandardItemModel {
 public:
  QList<QPair<QString, int>> marks;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    // Marks are kept in call order and not stored in the item, so a test can see each write,
    // including repeated ones.
    if (role == ROLE_EXPANDED) {
      marks << qMakePair(index.data().toString(), value.toInt());
      return true;
    }
    return QStandardItemModel::setData(index, value, role);
  }
};

TEST(TreeView, ExpansionGoesThroughTheWindow) {
  TEST_App();
  CTreeView view;
  MarkingModel model;
  QStandardItem* a = new QStandardItem("a");
  a->appendRow(new QStandardItem("a1"));
  model.appendRow(a);
  view.setModel(&model);
  const QModelIndex ia = model.index(0, 0);
  bool veto = true;
  // The connection is direct, so the handler runs inside the emit and its write to allow is seen
  // before the view decides.
  QObject::connect(&view, &CTreeView::AboutToExpand, [&veto](const QModelIndex&, bool& allow) {
    if (veto) allow = false;
  });
  view.expand(ia);
  EXPECT_FALSE(view.isExpanded(ia));
  EXPECT_TRUE(model.marks.isEmpty());
  veto = false;
  view.expand(ia);
  EXPECT_TRUE(view.isExpanded(ia));
  view.collapse(ia);
  EXPECT_FALSE(view.isExpanded(ia));
  // One mark per real change: 1 for the expansion and 0 for the collapse. The refused attempt left
  // none.
  EXPECT_EQ(model.marks, (QList<QPair<QString, int>>{{"a", 1}, {"a", 0}}));
}

TEST(TreeView, CheckToggleKeysAndSorting) {
  TEST_App();
  CTreeView view(nullptr, true);
  QStandardItemModel model(0, 2);
  for (const char* t : {"b", "a", "c"}) {
    QStandardItem* name = new QStandardItem(t);
    QStandardItem* check = new QStandardItem();
    check->setCheckable(true);
    check->setCheckState(Qt::Unchecked);
    // The name cell can't be edited, so a key press on it doesn't open an editor.
    name->setEditable(false);
    model.appendRow({name, check});
  }
  view.setModel(&model);
  view.setCurrentIndex(model.index(0, 0));
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QCoreApplication::sendEvent(&view, &space);
  // The current cell is in column 0 and the check box in column 1, so Space acts on the row's box.
  // 2 is Qt::Checked and 0 is Qt::Unchecked.
  EXPECT_EQ(model.index(0, 1).data(Qt::CheckStateRole).toInt(), 2);
  QCoreApplication::sendEvent(&view, &space);
  EXPECT_EQ(model.index(0, 1).data(Qt::CheckStateRole).toInt(), 0);
  view.SetTopLevelCheckState(true);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(model.index(r, 1).data(Qt::CheckStateRole).toInt(), 2);

  // Here 1 means ascending and 0 descending, the reverse of the numbers in Qt::SortOrder. The
  // model itself is reordered, so its row 0 shows the result.
  view.SortByColumn(0, 1);
  EXPECT_EQ(model.index(0, 0).data().toString(), "a");
  view.SortByColumn(99, 0);  // out of range: the indicator column, descending
  EXPECT_EQ(model.index(0, 0).data().toString(), "c");
  QStandardItemModel empty;
  CTreeView emptyView(nullptr, true);
  emptyView.setModel(&empty);
  emptyView.SortByColumn(0, 1);  // nothing to do
}

TEST(TreeView, IndicatorSquareAndColours) {
  struct Case { QRect rect; QRect expected; };
  // A QRect made from two points includes both, so 2 to 9 is a side of 8. The expected squares
  // keep the same gap on the right as above: 14 - 8 - 4 = 2 and 40 - 8 - 6 = 26. For a width of 10
  // the sum would be -2, which is why the limit applies.
  const Case cases[] = {
    {QRect(0, 0, 14, 17), QRect(QPoint(2, 4), QPoint(9, 11))},  // H 17: m 5, side 8
    {QRect(0, 0, 10, 17), QRect(QPoint(1, 4), QPoint(8, 11))},  // clamped to left + 1
    {QRect(0, 0, 40, 20), QRect(QPoint(26, 6), QPoint(33, 13))},  // H 20: m 6, side 8
  };
  for (const Case& c : cases) EXPECT_EQ(CTreeView::GetIndicatorRect(c.rect), c.expected);

  TEST_App();
  // The table below reads its expected colours while it is being built, so the reset has to come
  // first.
  for (int id = 0; id < COLOR_COUNT; ++id) GUI_ResetColor(id);
  QStandardItemModel model(1, 1);
  struct ColorCase { int age; bool text; QColor expected; };
  // Ages 1 to 3 pick the colour of their level, in a text or a background variant. Age 0 has no
  // level: text gets the ordinary text colour, and a background gets the fallback passed in. 0x101
  // has the low byte 1 and so counts as level 1.
  const ColorCase colors[] = {
    {1, true, GUI_GetColor(COLOR_CHANGE_LEVEL_1_FG)}, {3, true, GUI_GetColor(COLOR_CHANGE_LEVEL_3_FG)},
    {2, false, GUI_GetColor(COLOR_CHANGE_LEVEL_2_BG)}, {0, true, GUI_GetTextColor(true)},
    {0, false, QColor(Qt::blue)},  // transparent: the fallback
    {0x101, true, GUI_GetColor(COLOR_CHANGE_LEVEL_1_FG)},  // low byte only
  };
  for (const ColorCase& c : colors) {
    model.setData(model.index(0, 0), c.age, ROLE_CHANGE_AGE);
    EXPECT_EQ(CTreeView::GetChangeLevelColor(model.index(0, 0), Qt::blue, c.text), c.expected) << c.age;
  }
}

TEST(TreeView, RowListings) {
  TEST_App();
  CTreeView view;
  QStandardItemModel model(0, 1);
  for (int i = 0; i < 3; ++i) {
    QStandardItem* it = new QStandardItem(QString::number(i));
    it->appendRow(new QStandardItem("child"));
    model.appendRow(it);
  }
  view.setModel(&model);
  view.resize(200, 300);
  view.expand(model.index(1, 0));
  // Three top-level rows plus the one child of row 1, the only expanded row, make 4.
  EXPECT_EQ(view.GetExpandedRowIndexes(0).size(), 4);
  // A single column starting at the viewport's left edge: no reference column.
  EXPECT_EQ(view.GetReferenceColumn(), -1);
  EXPECT_TRUE(view.GetViewportRowIndexes(-1).isEmpty());
  // The model does have rows, but this listing takes no column and finds no reference column to
  // use. The listing above was given column 0.
  EXPECT_TRUE(view.GetAllRowIndexes().isEmpty());
}

// Answers yes for every model, so that in the next test only the row and the preference decide.
bool LimitedModel(const QAbstractItemModel*) { return true; }

TEST(ItemDelegate, RangesKeysAndMemberLimitRows) {
  TEST_App();
  CTreeView view;
  QStandardItemModel model;
  QStandardItem* parent = new QStandardItem("s");
  for (int i = 0; i < 4; ++i) parent->appendRow(new QStandardItem(QString("m%1").arg(i)));
  model.appendRow(parent);
  model.setData(model.index(0, 0), 7, ROLE_ITEM_ID);
  // The view shows the proxy while the ranges below are added with source indexes, so both kinds
  // of index are in play and must not be mixed up.
  QSortFilterProxyModel proxy;
  proxy.setSourceModel(&model);
  view.setModel(&proxy);
  CItemDelegate* d = qobject_cast<CItemDelegate*>(view.itemDelegate());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->proxy, &proxy);
  // With the id 7 set above this is 217 + 0 + 22103 = 22320.
  EXPECT_EQ(CItemDelegate::CellKey(model.index(0, 0)), 7 * 31 + 0 + 22103);

  d->AddTextRanges(model.index(0, 0), {{0, 1, 0xFF0000}});
  // A second call for the same cell adds to its ranges instead of replacing them, and the call
  // with an invalid index adds nothing, so 2 remain.
  d->AddTextRanges(model.index(0, 0), {{1, 1, 0x00FF00}});
  d->AddTextRanges(QModelIndex(), {{1, 1, 0x00FF00}});
  EXPECT_EQ(d->RangesOf(model.index(0, 0)).size(), 2);
  d->ClearTextRanges();
  EXPECT_TRUE(d->RangesOf(model.index(0, 0)).isEmpty());

  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, 3);
  const QModelIndex member3 = proxy.index(3, 0, proxy.index(0, 0));
  // Row 3 has reached the limit of 3, but that alone is not enough: the memberLimit service must
  // also say that the model cuts its lists.
  EXPECT_FALSE(d->IsMemberLimitRow(member3));  // the model does not cut its lists
  TEST_ServicesGuard<WIDGETS_SERVICES> services(WIDGETS_SetServices, WIDGETS_GetServices);
  services->memberLimit = LimitedModel;
  EXPECT_TRUE(d->IsMemberLimitRow(member3));
  // Rows 0 to 2 are the three members allowed, so the fourth row is the first one to count as a
  // limit row.
  EXPECT_FALSE(d->IsMemberLimitRow(proxy.index(2, 0, proxy.index(0, 0))));
  // By the same comparison even row 0 reaches a limit of 0, so the answer below depends only on
  // the row having no parent.
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, 0);
  EXPECT_FALSE(d->IsMemberLimitRow(proxy.index(0, 0)));  // top level: an ordinary row
  view.resize(300, 200);
  view.expand(proxy.index(0, 0));
  EXPECT_FALSE(view.grab().isNull());  // paints limit rows, ranges and branches
  services->memberLimit = nullptr;
  // The preference outlives this test, so it must not stay at 0 for the tests that follow.
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, 512);

  CTreeView bare;
  bare.resize(100, 100);
  EXPECT_FALSE(bare.grab().isNull());  // no model: nothing painted, no crash
}

// Counts the pixels of a picture that are clearly of one pure colour.
int CountNear(const QImage& image, const QColor& color) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Each channel may differ by up to 39, which lets in slightly blended pixels at the edges of
      // letters. For pure red, (216, 39, 39) still counts and (215, 0, 0) does not.
      if (qAbs(c.red() - color.red()) < 40 && qAbs(c.green() - color.green()) < 40 &&
          qAbs(c.blue() - color.blue()) < 40)
        ++n;
    }
  return n;
}

TEST(ItemDelegate, SelectionBackgroundDrawsPlainHighlightText) {
  TEST_App();
  struct Case { bool selectedBackground; bool rangeDrawn; const char* name; };
  const Case cases[] = {{false, true, "ordinary cell"}, {true, false, "cell on the selection colour"}};
  for (const Case& c : cases) {
    CTreeView view;
    QStandardItemModel model;
    QStandardItem* item = new QStandardItem("WWWWWWWWWWWW");
    // Nothing is selected in the view. The cell only carries the selection colour as its own
    // background, and that alone must switch the text ranges off.
    if (c.selectedBackground) item->setData(GUI_GetColor(COLOR_SELECTION_HIGHLIGHT), Qt::BackgroundRole);
    model.appendRow(item);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    view.setModel(&proxy);
    view.resize(300, 100);
    CItemDelegate* d = qobject_cast<CItemDelegate*>(view.itemDelegate());
    ASSERT_NE(d, nullptr);
    // Colours the first six of the twelve letters pure red. Wide letters leave enough solid pixels
    // for the count to find.
    d->AddTextRanges(model.index(0, 0), {{0, 6, 0xFF0000}});
    const QImage image = view.grab().toImage();
    // Only the presence of red is checked, since the number of pixels depends on the font.
    EXPECT_EQ(CountNear(image, Qt::red) > 0, c.rangeDrawn) << c.name;
  }
}

TEST(ToolBar, UserLines) {
  TEST_App();
  CToolBar bar;
  bar.setWindowTitle("T");
  const I32 hashT = I32(UTIL_HashString("T"));
  // The name's hash goes to slot 0, the floating mark to slot 1, x to slot 2 and y to slot 3. The
  // negative y is raised to 0, and the second x comes after the comment mark, so 300 stays.
  EXPECT_TRUE(bar.ParseUserLine("OpenToolbar=\"T\", Floating=1, x=300, y=-5 // comment, x=7"));
  EXPECT_EQ(bar.values[0], hashT);
  EXPECT_EQ(bar.values[1], DOCK_AREA_FLOATING);
  EXPECT_EQ(bar.values[2], 300);
  EXPECT_EQ(bar.values[3], 0);
  CToolBar other;
  other.setWindowTitle("U");
  EXPECT_FALSE(other.ParseUserLine("OpenToolbar=\"T\", Floating=1, x=300, y=-5"));
  // A line for another tool bar leaves the values untouched.
  EXPECT_EQ(other.values[1], 0);
  // The title matches here, but OpenToolbar has to be the first setting on the line.
  EXPECT_FALSE(bar.ParseUserLine("Something=1, OpenToolbar=\"T\""));
  // Commas and comment marks inside quotes belong to the name; a title
  // that only hashes like the named one is another tool bar.
  CToolBar comma;
  comma.setWindowTitle("Debug, Run # 2");
  // The first # is inside the quotes and belongs to the title; the second starts the comment.
  EXPECT_TRUE(comma.ParseUserLine("OpenToolbar=\"Debug, Run # 2\", Floating=1, x=5, y=6 # end"));
  EXPECT_EQ(comma.values[0], I32(UTIL_HashString("Debug, Run # 2")));
  EXPECT_EQ(comma.values[1], DOCK_AREA_FLOATING);
  EXPECT_EQ(comma.values[2], 5);
  EXPECT_EQ(comma.values[3], 6);
  CToolBar alike;
  alike.setWindowTitle("CY");
  // Without equal hashes the next check would prove nothing. The two titles collide in a hash that
  // multiplies by 33 per character: 66 * 33 + 122 and 67 * 33 + 89 are both 2300. The names
  // themselves must therefore be compared as well.
  ASSERT_EQ(UTIL_HashString("Bz"), UTIL_HashString("CY"));
  EXPECT_FALSE(alike.ParseUserLine("OpenToolbar=\"Bz\", Floating=1"));

  struct Case { const char* text; bool ok; int index; int value; };
  // The index is the slot in values. "xpos" is accepted as x, while "width" is unknown and
  // refused. Floating counts by being present, so "Floating=0" gives the same 4 as "Floating"
  // alone. Text that is not a number gives 0.
  const Case cases[] = {{"xpos=3", true, 2, 3}, {"Floating", true, 1, 4}, {"Floating=0", true, 1, 4},
                        {"y=abc", true, 3, 0},  {"width=3", false, 0, 0}, {"x = 12 # c", true, 2, 0}};
  for (const Case& c : cases) {
    // Neither -1 is an expected result, so a call that reports success without filling both
    // outputs fails the checks.
    int index = -1, value = -1;
    EXPECT_EQ(CToolBar::ParseSetting(c.text, &index, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(index, c.index) << c.text;
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  WIDGETS_SetCommandObserver(RecordViewCommand);
  viewCommands.clear();
  QCloseEvent close;
  QCoreApplication::sendEvent(&bar, &close);
  // A new close event starts out accepted, so this shows that the tool bar refused it. Closing is
  // left to whoever receives the command, which carries the title.
  EXPECT_FALSE(close.isAccepted());
  ASSERT_EQ(viewCommands.size(), 1);
  EXPECT_EQ(viewCommands[0].first, CMD_TOOLBAR_CLOSE);
  EXPECT_EQ(viewCommands[0].second, QVariantList{"T"});
  WIDGETS_SetCommandObserver(nullptr);
  EXPECT_TRUE(CToolBar::IsEmpty(&bar));
}

TEST(DockWindow, CloseSizeAndScreen) {
  TEST_App();
  WIDGETS_SetCommandObserver(RecordViewCommand);
  viewCommands.clear();
  CDockWindow dock;
  dock.setWindowTitle("Watch 1");
  QCloseEvent close;
  QCoreApplication::sendEvent(&dock, &close);
  EXPECT_FALSE(close.isAccepted());
  ASSERT_EQ(viewCommands.size(), 1);
  EXPECT_EQ(viewCommands[0].first, CMD_WINDOW_CLOSE);
  EXPECT_EQ(viewCommands[0].second, QVariantList{"Watch 1"});
  WIDGETS_SetCommandObserver(nullptr);
  EXPECT_EQ(dock.sizeHint(), QSize(300, 300));
  EXPECT_EQ(CDockWindow::GetTabIndex(&dock), -1);
  QFont bold = dock.font();
  bold.setBold(true);
  // The width is measured in bold, the wider face that a focused title uses, with four extra
  // characters added to the title.
  EXPECT_EQ(CDockWindow::GetTitleMinimumSize(&dock).width(), QFontMetrics(bold).horizontalAdvance("Watch 1----"));

  QWidget far;
  far.setGeometry(-5000, -5000, 200, 100);
  CDockWindow::EnsureOnScreen(&far);
  // The final position depends on the screen, so the test asks only that the window has moved, and
  // then that a second call changes nothing.
  EXPECT_GT(far.x(), -5000);
  const QPoint before(far.pos());
  CDockWindow::EnsureOnScreen(&far);
  EXPECT_EQ(far.pos(), before);  // on screen now: stays
}

// The title bar as drawn: highlighted and bold while the held window has the
// focus, plain otherwise and again once shown; the same for a dock of a
// window whose sheet styles its docks and for one that styles itself (a
// floating dock's title is the window system's).
// A dock below a carrier of the title bar's sheet is drawn by the sheet; any
// other dock draws its title bar after the samples: both look the same, in
// every state, docked and floating, while the held window of the second
// passes through no style sheet.
TEST(DockWindow, TitleBarFollowsTheFocusAsTheSheetDrawsIt) {
  TEST_App();
  // Two windows built alike: sheet is the reference, drawn by the style sheet, and drawn is the
  // one under test.
  struct Side {
    QMainWindow main;
    CDockWindow* dock = nullptr;
    QLabel* held = nullptr;
  } sheet, drawn;
  sheet.main.setStyleSheet(QString::fromLatin1(CDockWindow::TitleStyleSheet));
  for (Side* side : {&sheet, &drawn}) {
    side->dock = new CDockWindow(&side->main);
    side->main.addDockWidget(Qt::LeftDockWidgetArea, side->dock);
    side->main.setCentralWidget(new QWidget(&side->main));
    side->dock->setWindowTitle("Watch 1");
    side->held = new QLabel("x");
    side->dock->setWidget(side->held);
    side->main.resize(400, 300);
    side->main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&side->main));
  }
  EXPECT_TRUE(drawn.dock->styleSheet().isEmpty());
  EXPECT_TRUE(drawn.main.styleSheet().isEmpty());
  // Qt gives a widget that a style sheet reaches a style object of another class, so an equal
  // class name shows that the held window is outside any sheet.
  EXPECT_STREQ(drawn.held->style()->metaObject()->className(), QApplication::style()->metaObject()->className());
  const QColor highlight = drawn.dock->palette().color(QPalette::Highlight);
  // Comparing images also compares their formats, so both are brought to one without transparency.
  auto image = [](CDockWindow* dock) { return dock->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  for (bool floating : {false, true}) {
    for (Side* side : {&sheet, &drawn}) {
      // Changing the floating state turns the dock into a window of its own or back, so a floating
      // dock has to be exposed again before it is grabbed. Both get the same size, as the images
      // are compared pixel by pixel.
      side->dock->setFloating(floating);
      if (floating) {
        side->dock->move(100, 100);
        side->dock->resize(240, 160);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(side->dock));
      }
    }
    // The second false shows that the focused look is fully taken back, not just that it is absent
    // at the start.
    for (bool focused : {false, true, false}) {
      SCOPED_TRACE(std::string(floating ? "floating" : "docked") + (focused ? ", focused" : ", normal"));
      for (Side* side : {&sheet, &drawn}) side->dock->SetFocused(focused);
      EXPECT_EQ(drawn.dock->IsFocused(), focused);
      const QImage want = image(sheet.dock), got = image(drawn.dock);
      // Stops on unequal sizes first, so that a layout difference is reported as such and not as a
      // difference in the picture.
      ASSERT_EQ(got.size(), want.size());
      EXPECT_TRUE(got == want);
      bool highlighted = false;
      // Walks down the middle column of the top 24 rows and stops at the first pixel of exactly
      // the highlight colour.
      for (int y = 0; y < 24 && !highlighted; y++) highlighted = got.pixelColor(got.width() / 2, y) == highlight;
      // A floating dock here has the window system's frame for its title.
      if (!floating) {
        EXPECT_EQ(highlighted, focused);
      }
      // The held widget lies below the title bar, so equal geometry also means equally high title
      // bars.
      EXPECT_EQ(drawn.dock->widget()->geometry(), sheet.dock->widget()->geometry());
    }
  }
  // A new show draws the title normal again.
  for (Side* side : {&sheet, &drawn}) {
    side->dock->setFloating(false);
    // The focus is set before hiding, so only the hide and show can have cleared it.
    side->dock->SetFocused(true);
    side->dock->hide();
    side->dock->show();
  }
  EXPECT_FALSE(drawn.dock->IsFocused());
  EXPECT_TRUE(image(drawn.dock) == image(sheet.dock));
  // A new application font: the title bar grows with it as the sheet's does
  // (the held windows below the sheet keep the font they were polished with
  // until the sheet is set again, so only the title bars are compared).
  const QFont before = QApplication::font();
  QFont larger = before;
  larger.setPointSize(before.pointSize() + 4);
  QApplication::setFont(larger);
  for (bool focused : {true, false}) {
    for (Side* side : {&sheet, &drawn}) side->dock->SetFocused(focused);
    // The font change reaches the layouts through queued events, so these have to run before
    // geometry is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(drawn.dock->widget()->geometry(), sheet.dock->widget()->geometry());
    // The held widget's top edge is where the title bar ends, which gives the height of the strip
    // cut from both images.
    const int title = sheet.dock->widget()->y();
    // Guards the comparison below: a strip of no height would be equal in both windows whatever
    // was drawn.
    EXPECT_GT(title, 20);
    const QRect bar(0, 0, sheet.dock->width(), title);
    EXPECT_TRUE(image(drawn.dock).copy(bar) == image(sheet.dock).copy(bar)) << focused;
  }
  // The font belongs to the whole application, so later tests would otherwise measure with the
  // larger one.
  QApplication::setFont(before);
}

// A window's tool bar styled after the sample looks as one carrying the tool
// bar rules, while its buttons pass through no style sheet.
TEST(ToolBarLooks, DrawnAsTheSheetDrawsThem) {
  TEST_App();
  QMainWindow sheet, drawn;
  // Bar 0 is the reference that carries the rules as a sheet; bar 1 gets the same look through
  // GUI_StyleToolBar.
  QToolBar* bars[2] = {new QToolBar(&sheet), new QToolBar(&drawn)};
  bars[0]->setStyleSheet(QStringLiteral(GUI_TOOL_BAR_RULES));
  GUI_StyleToolBar(bars[1]);
  for (int i = 0; i < 2; i++) {
    QMainWindow* w = i ? &drawn : &sheet;
    // An immovable bar has no drag handle. The contents that follow cover a button, a separator, a
    // checked button and a plain widget.
    bars[i]->setMovable(false);
    bars[i]->addAction(QIcon(), "Refresh");
    bars[i]->addSeparator();
    QAction* check = bars[i]->addAction("Auto");
    check->setCheckable(true);
    check->setChecked(true);
    bars[i]->addWidget(new QLabel("Auto Refresh: ", bars[i]));
    w->addToolBar(bars[i]);
    w->setCentralWidget(new QLabel("x"));
    w->resize(300, 120);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  }
  EXPECT_TRUE(bars[1]->styleSheet().isEmpty());
  // The tool bar creates the button for an action itself, so it has to be asked for it. Its style
  // class is then compared as for the docks above.
  QWidget* button = bars[1]->widgetForAction(bars[1]->actions().first());
  ASSERT_NE(button, nullptr);
  EXPECT_STREQ(button->style()->metaObject()->className(), QApplication::style()->metaObject()->className());
  // Checked before the pictures, since a bar of another size or place could not match pixel by
  // pixel.
  EXPECT_EQ(bars[1]->geometry(), bars[0]->geometry());
  const QImage want = bars[0]->grab().toImage(), got = bars[1]->grab().toImage();
  EXPECT_TRUE(got == want);
  // The rules' line above, in the palette's light colour.
  EXPECT_EQ(got.pixelColor(got.width() / 2, 0), bars[1]->palette().color(QPalette::Light));
}

TEST(DockWindow, RowsAndColumnsInAnArea) {
  TEST_App();
  QMainWindow main;
  main.setObjectName("MainWindow");
  main.setCentralWidget(new QWidget(&main));
  CDockWindow* upper = new CDockWindow(&main);
  CDockWindow* lower = new CDockWindow(&main);
  CDockWindow* tabbed = new CDockWindow(&main);
  for (CDockWindow* d : {upper, lower, tabbed}) d->setWidget(new QLabel("x", d));
  main.addDockWidget(Qt::RightDockWidgetArea, upper);
  main.addDockWidget(Qt::RightDockWidgetArea, lower);
  // The right area ends up with two rows in one column: upper on top, and below it a tab group of
  // lower and tabbed.
  main.splitDockWidget(upper, lower, Qt::Vertical);
  main.tabifyDockWidget(lower, tabbed);
  main.resize(800, 600);
  main.show();
  // Rows and columns are checked only after the pending layout events have run.
  QCoreApplication::processEvents();
  EXPECT_EQ(CDockWindow::GetDockArea(upper), int(Qt::RightDockWidgetArea));
  EXPECT_EQ(CDockWindow::GetRowIndex(upper), 0);
  EXPECT_EQ(CDockWindow::GetRowIndex(lower), 1);
  EXPECT_EQ(CDockWindow::GetColumnIndex(upper), 0);
  EXPECT_EQ(CDockWindow::GetColumnIndex(lower), 0);
  EXPECT_EQ(CDockWindow::GetRowIndex(tabbed), 1);  // the row of its group's shown page
  // Which tab comes first is left open. What matters is that lower is in a group and upper, with
  // -1, is not.
  EXPECT_GE(CDockWindow::GetTabIndex(lower), 0);
  EXPECT_EQ(CDockWindow::GetTabIndex(upper), -1);
  upper->setFloating(true);
  // Floating takes precedence over the area where the dock was before.
  EXPECT_EQ(CDockWindow::GetDockArea(upper), DOCK_AREA_FLOATING);
}

TEST(DockablePopup, SnapsNearTheOwnersCorner) {
  TEST_App();
  QWidget owner;
  owner.setGeometry(100, 100, 400, 300);
  CDockablePopup popup(&owner);
  popup.resize(100, 40);
  // R is the owner's last column, 399, so a popup 100 wide has its corner position at x 299, y 0.
  const int R = owner.width() - 1, w = 100;
  struct Case { int x; int y; bool snaps; };
  // Up to 13 pixels from that position on both axes snaps, and 14 on either one does not. So (312,
  // 13) and (286, -13) both end at (295, 2), while (313, 0) and (299, 14) stay where they were
  // put.
  const Case cases[] = {{R - w + 13, 13, true}, {R - w - 13, -13, true}, {R - w + 14, 0, false}, {R - w, 14, false}};
  for (const Case& c : cases) {
    // MoveTo takes screen coordinates, so the test converts on the way in and back again for the
    // check.
    popup.MoveTo(owner.mapToGlobal(QPoint(c.x, c.y)));
    const QPoint expected = c.snaps ? QPoint(R - w - 4, 2) : QPoint(c.x, c.y);
    EXPECT_EQ(owner.mapFromGlobal(popup.pos()), expected) << c.x << "," << c.y;
  }
}

TEST(DocTabWidget, MostRecentlyActivatedOrder) {
  TEST_App();
  QWidget owner;
  CDocTabWidget list(&owner);
  list.OnDocumentOpened("/src/a.c");
  list.OnDocumentOpened("/src/b.h");
  list.OnActiveDocumentChanged("/src/b.h");
  list.OnActiveDocumentChanged("/src/a.c");
  // Activating a document that is already listed moves it to the top and adds no second entry.
  ASSERT_EQ(list.listWidget->count(), 2);
  EXPECT_EQ(list.listWidget->item(0)->text(), "a.c");
  list.OnDocumentOpened("/src/a.c");  // opened again without activation: listed twice
  EXPECT_EQ(list.listWidget->count(), 3);
  list.OnDocumentClosed("/SRC/A.C");  // another file here: letter case counts
  EXPECT_EQ(list.listWidget->count(), 3);
  // The path is listed twice by now, and one close removes only one of the entries.
  list.OnDocumentClosed("/src/a.c");
  EXPECT_EQ(list.listWidget->count(), 2);

  list.listWidget->setCurrentRow(1);
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
  QCoreApplication::sendEvent(&list, &tab);
  EXPECT_EQ(list.listWidget->currentRow(), 0);  // wraps
  // Qt reports Shift+Tab as its own key, Key_Backtab, so this is the backward step. From row 0 it
  // wraps to the last row.
  QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  QCoreApplication::sendEvent(&list, &backtab);
  EXPECT_EQ(list.listWidget->currentRow(), 1);
  QString selected;
  QObject::connect(&list, &CDocTabWidget::DocumentSelected, [&selected](const QString& p) { selected = p; });
  // Letting go of Ctrl is what makes the choice: the signal then carries the path of the current
  // row, while the label shows only the file name.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  QCoreApplication::sendEvent(&list, &release);
  EXPECT_EQ(selected, list.GetCurrentPath());
  EXPECT_EQ(list.labelFileName->text(), VxFile::GetFileName(selected));

  // An empty list selects nothing when Ctrl is released.
  CDocTabWidget empty(&owner);
  int emitted = 0;
  QObject::connect(&empty, &CDocTabWidget::DocumentSelected, [&emitted](const QString&) { ++emitted; });
  QTest::keyRelease(&empty, Qt::Key_Control);
  EXPECT_EQ(emitted, 0);
}

TEST(FontSizeWidget, LimitsAndSave) {
  TEST_App();
  // The panel keeps its position in the settings, so the test starts from empty ones and can be
  // sure that the value found at the end is new.
  CFG_Clear();
  QWidget owner;
  owner.resize(400, 300);
  CFontSizeWidget* panel = new CFontSizeWidget(&owner);
  QList<int> announced;
  QObject::connect(panel, &CFontSizeWidget::FontSizeChanged, [&announced](int s) { announced << s; });
  panel->slider->setValue(48);
  // Cleared after the slider reached 48, so the last entry must come from the button. At the upper
  // limit the button announces the size again without going past it.
  announced.clear();
  panel->OnButtonScaleUpPressed();
  EXPECT_EQ(announced.last(), 48);
  panel->slider->setValue(1);
  panel->OnButtonScaleDownPressed();
  EXPECT_EQ(announced.last(), 1);

  panel->show();
  panel->slider->setValue(10);
  announced.clear();
  // Wheel events count 120 for one notch, so 60 is half a notch and must not change the size. The
  // next event, at -240, is two notches down and takes 10 to 8.
  QWheelEvent half(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 60), Qt::NoButton, Qt::ControlModifier,
                   Qt::NoScrollPhase, false);
  // The event goes to the owner, not to the panel: the panel reacts to Ctrl and wheel over the
  // widget it belongs to.
  QCoreApplication::sendEvent(&owner, &half);
  EXPECT_EQ(panel->slider->value(), 10);
  QWheelEvent down(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::ControlModifier,
                   Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&owner, &down);
  EXPECT_EQ(panel->slider->value(), 8);

  WIDGETS_SetCommandObserver(RecordViewCommand);
  viewCommands.clear();
  panel->OnButtonSavePressed();
  ASSERT_EQ(viewCommands.size(), 1);
  EXPECT_EQ(viewCommands[0].first, CMD_EDIT_FONT);
  EXPECT_EQ(viewCommands[0].second.value(0).toString(), "FONT_SRC_CODE");
  EXPECT_EQ(viewCommands[0].second.value(2).toString(), "1");
  WIDGETS_SetCommandObserver(nullptr);
  // The panel is deleted by hand, before its owner goes, because its stored position is looked up
  // after it is gone.
  delete panel;
  EXPECT_TRUE(CFG_GetValue({"AppData", "FontSizeWidget"}, "Position").isValid());
  CFG_Clear();
}

TEST(SmallWidgets, ListViewHintAndDockableWidget) {
  TEST_App();
  struct Case { int rows; int shown; };
  // The hint grows with the rows up to ten and stays there, so 25 rows ask for the height of 10.
  const Case cases[] = {{3, 3}, {25, 10}, {0, 0}};
  for (const Case& c : cases) {
    CListView view;
    // With the scroll bar off, the expected height is made of rows alone.
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QStandardItemModel model(c.rows, 1);
    view.setModel(&model);
    view.UpdateSizeHint();
    // An empty model has no row 0 to measure and Qt would answer -1, so the height is set to 0
    // here.
    const int rowHeight = c.rows ? view.sizeHintForRow(0) : 0;
    EXPECT_EQ(view.sizeHint().height(), c.shown * rowHeight) << c.rows;
  }
  CListView noModel;
  noModel.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  noModel.UpdateSizeHint();
  // Without a model there is no row to measure, so ten lines of the view's font are used.
  EXPECT_EQ(noModel.sizeHint().height(), 10 * noModel.fontMetrics().lineSpacing());

  QWidget parent;
  parent.resize(400, 300);
  // Qt holds back the resize events of a hidden widget until it is shown. The parent must be
  // visible for the panel to follow the resizes below at once.
  parent.show();
  CDockableWidget panel(&parent);
  panel.resize(100, 50);
  // Three pixels from the left edge is close enough to be pulled to 0.
  panel.MoveTo(QPoint(3, 100));
  EXPECT_EQ(panel.pos(), QPoint(0, 100));
  panel.MoveTo(QPoint(296, 100));
  // At 296 the panel would end 4 pixels before the parent's right edge, so it is pulled to 400 -
  // 100 = 300.
  EXPECT_EQ(panel.x(), 300);  // flush right
  parent.resize(500, 300);
  EXPECT_EQ(panel.x(), 400);  // stays flush
  parent.resize(350, 300);
  // The panel follows a shrinking parent as well: 350 - 100 = 250.
  EXPECT_EQ(panel.x(), 250);

  CComboBox box;
  box.addItems({"a", "b"});
  EXPECT_EQ(CComboBox::GetItemTexts(&box), (QStringList{"a", "b"}));
  EXPECT_TRUE(CComboBox::GetItemTexts(nullptr).isEmpty());
}

TEST(SmallWidgets, ListViewFollowsLayoutChanges) {
  TEST_App();
  CListView view;
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QStandardItemModel model(2, 1);
  view.setModel(&model);
  // Measured before the rows are added, as the height that each of the four rows should have.
  const int rowHeight = view.sizeHintForRow(0);
  ASSERT_GT(rowHeight, 0);
  model.appendRow(new QStandardItem("x"));
  model.appendRow(new QStandardItem("y"));
  // The test never calls UpdateSizeHint, so the signal alone must bring the hint up to date.
  emit model.layoutChanged();
  EXPECT_EQ(view.sizeHint().height(), 4 * rowHeight);
}

// Exposes the item options that the table hands to its delegate.
class IconPosProbe : public CTableIconPosWidget {
 public:
  QStyleOptionViewItem Options() const {
    QStyleOptionViewItem option;
    // This function is protected in Qt, so only a derived class can call it.
    initViewItemOption(&option);
    return option;
  }
};

TEST(SmallWidgets, DragByControlsComboEscapeAndIconPosition) {
  TEST_App();
  QWidget parent;
  parent.resize(400, 300);
  parent.show();
  CDockableWidget panel(&parent);
  panel.resize(100, 50);
  QPushButton* button = new QPushButton(&panel);
  button->setGeometry(0, 0, 40, 20);
  QSlider* slider = new QSlider(Qt::Horizontal, &panel);
  slider->setGeometry(0, 25, 40, 20);
  QLabel* label = new QLabel("legend", &panel);
  label->setGeometry(50, 0, 40, 20);
  panel.show();

  struct Case { QPoint at; bool moves; const char* name; };
  // Each point lies inside the child it is named after. Controls that need the mouse keep the
  // panel in place, while a label counts as part of its surface.
  const Case cases[] = {{{10, 10}, false, "button"}, {{10, 30}, false, "slider"}, {{60, 10}, true, "label"}};
  for (const Case& c : cases) {
    // Puts the panel back, so that a drag in one case can't shift the next.
    panel.move(150, 100);
    // Any start would do, since the drag follows the difference between the global positions:
    // (-20, 20) takes (150, 100) to (130, 120).
    const QPoint global(1000, 1000);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(c.at), QPointF(global), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The events are sent straight to the panel, past Qt's own search for the child under the
    // mouse, so the panel has to find that child from the position.
    QCoreApplication::sendEvent(&panel, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(c.at), QPointF(global + QPoint(-20, 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&panel, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(c.at), QPointF(global + QPoint(-20, 20)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&panel, &release);
    EXPECT_EQ(panel.pos(), c.moves ? QPoint(130, 120) : QPoint(150, 100)) << c.name;
  }

  // Only a popup that this box opened marks the Escape that closed it as used.
  CComboBox box;
  box.addItems({"a", "b"});
  ComboPopupClosed = false;
  // No popup was open, so this call must leave the flag alone.
  box.hidePopup();
  EXPECT_FALSE(ComboPopupClosed);
  box.showPopup();
  box.hidePopup();
  EXPECT_TRUE(ComboPopupClosed);
  // The flag is global and would otherwise still be set when a later test runs.
  ComboPopupClosed = false;

  IconPosProbe table;
  // Both settings are plain numbers in the order of Qt's enumerations: 1 is the right-hand
  // position and 3 is ElideNone.
  table.decorationPosition = 1;
  table.textElideMode = 3;
  const QStyleOptionViewItem option = table.Options();
  EXPECT_EQ(option.decorationPosition, QStyleOptionViewItem::Right);
  EXPECT_EQ(option.textElideMode, Qt::ElideNone);
}

}  // namespace
