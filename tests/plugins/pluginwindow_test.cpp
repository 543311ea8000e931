// The plug-in window: views, the current view's table operations, the
// command entry of native plug-ins, value-column sorting and the "Showing"
// setting.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include "plugins/pluginwindow.h"
#include "ui/widgets/treeview.h"

namespace {

// Each test gets a window of its own, without a parent and at first without a view, so views,
// value-column flags and the current view's name never carry over from one test to the next. Row
// and column numbers given to the window mean the model's rows, whatever order the view is sorted
// in.
struct PluginWindowTest : ::testing::Test {
  CPluginWindow w{nullptr, QStringLiteral("Plugin")};
  void MakeTable(const QStringList& headers, int rows) {
    // The view comes first, since without one SetColumns finds no model and returns -1. An ASSERT
    // in a helper leaves only the helper: after a failure here the calling test still runs on.
    ASSERT_EQ(w.AddView(QStringLiteral("T"), false), 0);
    ASSERT_EQ(w.SetColumns(headers), 0);
    for (int i = 0; i < rows; i++) ASSERT_EQ(w.AddRow(), 0);
  }
  // Column texts of the view in its sorted order.
  QStringList Sorted(int column, Qt::SortOrder order = Qt::AscendingOrder) {
    CTreeView* v = w.GetCurrentView();
    // This sorts the proxy between view and model, so the texts must be read through v->model();
    // the source rows keep their numbers and SetValue still reaches them.
    v->sortByColumn(column, order);
    QStringList out;
    for (int r = 0; r < v->model()->rowCount(); r++) out << v->model()->index(r, column).data().toString();
    return out;
  }
};

// Changing calls and the column lookup answer -1, while the two counts answer 0 and the cell
// getters an empty text or a null icon.
TEST_F(PluginWindowTest, WithoutAModelEveryOperationFails) {
  EXPECT_EQ(w.AddRow(), -1);
  EXPECT_EQ(w.AddColumn(QStringLiteral("A")), -1);
  EXPECT_EQ(w.SetColumns({QStringLiteral("A")}), -1);
  EXPECT_EQ(w.SetValue(0, 0, QStringLiteral("x")), -1);
  EXPECT_EQ(w.SetRow(0, {}), -1);
  EXPECT_EQ(w.SetIcon(0, 0, QStringLiteral("x")), -1);
  EXPECT_EQ(w.RemoveColumn(0), -1);
  EXPECT_EQ(w.RemoveRow(0), -1);
  EXPECT_EQ(w.RemoveAllColumns(), -1);
  EXPECT_EQ(w.RemoveAllRows(), -1);
  EXPECT_EQ(w.SetColumnWidth(0, 10), -1);
  EXPECT_EQ(w.GetColumnIndex(QStringLiteral("A")), -1);
  EXPECT_EQ(w.GetRowCount(), 0);
  EXPECT_EQ(w.GetColumnCount(), 0);
  EXPECT_TRUE(w.GetValue(0, 0).isEmpty());
  EXPECT_TRUE(w.GetIcon(0, 0).isNull());
  w.SetSelectedRow(0);  // nothing to select, no crash
}

TEST_F(PluginWindowTest, RowsColumnsAndCells) {
  MakeTable({QStringLiteral("Name"), QStringLiteral("State")}, 1);
  // Created after the table is built, the tester watches the model signals of every later change
  // in this test and aborts at the first breach.
  QAbstractItemModelTester tester(w.GetCurrentModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(w.GetValue(0, 0), QStringLiteral(" "));  // a new row shows a blank in every cell
  EXPECT_EQ(w.AddColumn(QStringLiteral("Prio")), 0);
  EXPECT_EQ(w.GetValue(0, 2), QString());  // a new column on existing rows is empty
  EXPECT_EQ(w.GetCurrentView()->header()->sectionSize(2), 110);
  EXPECT_EQ(w.GetColumnIndex(QStringLiteral("state")), 1);
  // SetRow wants exactly one text per column, here three. Two and four are both refused, and the
  // blank still in cell 0 shows that nothing was written in part.
  EXPECT_EQ(w.SetRow(0, {QStringLiteral("a"), QStringLiteral("b")}), -1);  // one too few
  EXPECT_EQ(w.SetRow(0, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}), -1);
  EXPECT_EQ(w.GetValue(0, 0), QStringLiteral(" "));
  EXPECT_EQ(w.SetRow(0, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}), 0);
  EXPECT_EQ(w.GetValue(0, 2), QStringLiteral("c"));
  // Both calls are one past the end: the columns are 0 to 2 and the only row is 0.
  EXPECT_EQ(w.SetValue(0, 3, QStringLiteral("x")), -1);
  EXPECT_EQ(w.SetValue(1, 0, QStringLiteral("x")), -1);
  const QModelIndex i = w.GetCurrentModel()->index(0, 1);
  EXPECT_EQ(i.data(Qt::ToolTipRole).toString(), QStringLiteral("b"));
  // The model refuses edits through Qt's own interface; cell texts change through the window's
  // calls.
  EXPECT_FALSE(w.GetCurrentModel()->setData(i, QStringLiteral("z")));
  // Removing column 1 keeps the value-column flags by index.
  w.SetValueColumn(QStringLiteral("Prio"), true);
  // Prio moves from index 2 to 1 while its flag stays at 2, so index 1 now counts as an ordinary
  // column.
  EXPECT_EQ(w.RemoveColumn(1), 0);
  EXPECT_FALSE(w.GetCurrentModel()->IsValueColumn(1));
  EXPECT_TRUE(w.GetCurrentModel()->IsValueColumn(2));
  EXPECT_EQ(w.RemoveColumn(5), -1);
  EXPECT_EQ(w.RemoveRow(0), 0);
  EXPECT_EQ(w.GetRowCount(), 0);
  // A row is put back so that RemoveAllColumns has one to drop: the rows go together with the
  // columns.
  EXPECT_EQ(w.AddRow(), 0);
  EXPECT_EQ(w.RemoveAllColumns(), 0);
  EXPECT_EQ(w.GetRowCount(), 0);
  EXPECT_EQ(w.GetColumnCount(), 0);
  w.Clear();
}

TEST_F(PluginWindowTest, ValueColumnsSortByNumber) {
  MakeTable({QStringLiteral("Prio"), QStringLiteral("Name")}, 2);
  w.SetValueColumn(QStringLiteral("prio"), true);
  // Pairs sorted ascending: which one comes first, in the value column and
  // in an ordinary one.
  struct Case {
    const char *a, *b, *valueFirst, *textFirst;
  };
  // For "12 ms" and "3 ms" the value column compares 12 with 3 and puts "3 ms" first, while as
  // text '1' sorts before '3'. Read as hexadecimal, "0x10" would be 16 and come after "9"; as text
  // it comes first. 18446744073709551615 is the largest unsigned 64-bit number, too big for a
  // signed one.
  const Case cases[] = {
      {"10", "9", "9", "10"},
      {"3", "-5", "-5", "-5"},
      {"12 ms", "3 ms", "3 ms", "12 ms"},
      {"0x10", "9", "0x10", "0x10"},  // not a number: compared as text
      {"18446744073709551615", "2", "2", "18446744073709551615"},
  };
  for (const Case& c : cases) {
    // Both columns get the same pair, but only column 0 is flagged, so one pair shows both orders.
    for (int column : {0, 1}) {
      w.SetValue(0, column, QLatin1String(c.a));
      w.SetValue(1, column, QLatin1String(c.b));
    }
    EXPECT_EQ(Sorted(0).value(0), QLatin1String(c.valueFirst)) << c.a << " " << c.b;
    EXPECT_EQ(Sorted(1).value(0), QLatin1String(c.textFirst)) << c.a << " " << c.b;
  }
}

TEST_F(PluginWindowTest, ViewsAndTheShowingSetting) {
  w.resize(400, 300);
  w.show();
  // In Qt a child widget is not visible until its window is, so the window is shown before visible
  // views are asked for.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.AddView(QStringLiteral("B"), false), 0);
  EXPECT_EQ(w.AddView(QStringLiteral("A"), false), 0);
  EXPECT_EQ(w.GetFirstView()->objectName(), QStringLiteral("B"));
  EXPECT_EQ(w.GetCurrentViewName(), QStringLiteral("A"));
  // "B" is made current so that the switch to "A" by the refused call below can be seen.
  w.SelectView(QStringLiteral("B"));
  EXPECT_EQ(w.AddView(QStringLiteral("A"), false), -1);  // a second "A" is refused, "A" becomes current
  EXPECT_EQ(w.GetCurrentViewName(), QStringLiteral("A"));
  EXPECT_EQ(w.GetViewCount(), 2);
  EXPECT_TRUE(w.GetVisibleViewNames().isEmpty());  // views start hidden

  const int id = w.GetUserSetting(QStringLiteral("Showing"));
  ASSERT_EQ(id, USER_SETTING_SHOWING);
  EXPECT_TRUE(w.SetUserSetting(QStringLiteral("Showing"), QStringLiteral("\"\"")));
  EXPECT_TRUE(w.GetVisibleViewNames().isEmpty());
  // The value carries its own quotes, with semicolons between the names. The order given does not
  // matter: "A;B" reads back as "B;A".
  EXPECT_TRUE(w.SetUserSetting(QStringLiteral("Showing"), QStringLiteral("\"A;B\"")));
  EXPECT_EQ(w.GetUserSettingValueStr(id), QStringLiteral("\"B;A\""));  // in the order views were added
  EXPECT_TRUE(w.GetUserSettings().contains(USER_SETTING_SHOWING));
  EXPECT_EQ(w.GetUserSettingName(id), QStringLiteral("Showing"));
  // A round trip through a fresh window shows the same views.
  CPluginWindow other(nullptr, QStringLiteral("Other"));
  other.resize(400, 300);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  other.AddView(QStringLiteral("B"), false);
  other.AddView(QStringLiteral("A"), false);
  // "C" is not named in the setting and has to stay hidden.
  other.AddView(QStringLiteral("C"), false);
  other.SetUserSetting(QStringLiteral("Showing"), w.GetUserSettingValueStr(id));
  EXPECT_EQ(other.GetVisibleViewNames(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));

  w.RemoveAllViews();
  EXPECT_EQ(w.GetViewCount(), 0);
  // A current name is therefore no proof that a view exists: the AddRow below fails as it does in
  // a new window.
  EXPECT_EQ(w.GetCurrentViewName(), QStringLiteral("A"));  // the name stays
  EXPECT_EQ(w.AddRow(), -1);
}

TEST_F(PluginWindowTest, RefreshSortsOnlyWhenVisibleOrForced) {
  MakeTable({QStringLiteral("N")}, 2);
  w.SetValue(0, 0, QStringLiteral("b"));
  w.SetValue(1, 0, QStringLiteral("a"));
  CTreeView* v = w.GetCurrentView();
  // Refresh takes no column; the header's sort indicator holds the one to sort by. Sorting the
  // proxy by -1 below restores the order b, a and leaves the indicator alone.
  v->header()->setSortIndicator(0, Qt::AscendingOrder);
  auto* proxy = qobject_cast<QSortFilterProxyModel*>(v->model());
  proxy->sort(-1);  // unsorted: source order
  w.Refresh(false);  // hidden: nothing
  EXPECT_EQ(proxy->index(0, 0).data().toString(), QStringLiteral("b"));
  w.Refresh(true);
  EXPECT_EQ(proxy->index(0, 0).data().toString(), QStringLiteral("a"));
}

TEST_F(PluginWindowTest, ExecCommandKeywordsAndThread) {
  MakeTable({QStringLiteral("A"), QStringLiteral("B")}, 0);
  struct Case {
    const char* command;
    QVariant a, b, c;
  };
  // The commands build on each other: SETVALUE needs the row from addrow, and SetColumnWidth
  // addresses column 2, which AddColumn has just made. Had "Set Value" been accepted, cell (0, 0)
  // would read "no" instead of the blank.
  const Case cases[] = {
      {"addrow", {}, {}, {}},
      {"SETVALUE", 0, 1, QStringLiteral("v")},
      {"Set Value", 0, 0, QStringLiteral("no")},  // a blank inside: ignored
      {"AddColumn", QStringLiteral("C"), {}, {}},
      {"SetColumnWidth", 2, 55, {}},
      {"Unknown", 0, 0, {}},
  };
  for (const Case& c : cases) w.ExecCommand(QString::fromLatin1(c.command), c.a, c.b, c.c);
  EXPECT_EQ(w.GetRowCount(), 1);
  EXPECT_EQ(w.GetValue(0, 1), QStringLiteral("v"));
  EXPECT_EQ(w.GetValue(0, 0), QStringLiteral(" "));
  EXPECT_EQ(w.GetColumnCount(), 3);
  EXPECT_EQ(w.GetCurrentView()->header()->sectionSize(2), 55);
  // Off the GUI thread the command is ignored.
  QThread* t = QThread::create([this] { w.ExecCommand(QStringLiteral("RemoveRow"), 0, {}, {}); });
  t->start();
  // The GUI thread blocks here until the command has returned, so the row count below is read
  // after it. A command that waited for the GUI thread would hang at this point.
  t->wait();
  delete t;
  EXPECT_EQ(w.GetRowCount(), 1);
  // The same command with the same arguments now removes the row, so it was the calling thread
  // that made the difference.
  w.ExecCommand(QStringLiteral("RemoveRow"), 0, {}, {});
  EXPECT_EQ(w.GetRowCount(), 0);
}

}  // namespace
