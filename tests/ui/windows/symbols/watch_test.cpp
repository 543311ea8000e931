// The watch window without a program: rows of expressions that do not
// evaluate, the entry row, moves and removal rules, refresh rates, and the
// watched-expression lines written to and read from the user file.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "foundation/app/appvars.h"
#include "project/userfile.h"
#include "ui/framework/tableheader.h"
#include "ui/widgets/input.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/symbols/watchmodel.h"
#include "ui/windows/symbols/watchwindow.h"

namespace {

// A watch window in a dock named as the main window names the first one.
struct Watch {
  explicit Watch(const char* name = "Watched Data 1") : dock(new QDockWidget()) {
    dock->setObjectName(QString::fromLatin1(name));
    window = new CWatchWindow(dock.get());
    dock->setWidget(window);
  }
  QStringList Texts() const {
    QStringList out;
    for (const CExpression& e : window->GetWatchModel()->expressions) out << e.text;
    return out;
  }
  std::unique_ptr<QDockWidget> dock;
  CWatchWindow* window;
};

CUserFile UserFile(const QTemporaryDir& dir, const QStringList& lines) {
  const QString path = dir.path() + QStringLiteral("/p.jdebug.user");
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(lines.join(QLatin1Char('\n')).toUtf8());
  f.close();
  return CUserFile(path);
}

TEST(WatchWindow, RowsEntryRowAndModelConsistency) {
  Watch w;
  CWatchDataModel* m = w.window->GetWatchModel();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Warning);
  EXPECT_EQ(m->rowCount(), 1) << "the entry row alone";
  EXPECT_TRUE(m->data(m->index(0, 0), ROLE_EXTRA_ROW).toBool());
  EXPECT_EQ(m->data(m->index(0, 4)).toString(), QString()) << "the entry row's Refresh cell";
  EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Expression"));
  // An empty text adds no row; a failing expression still gets its row.
  w.window->AddItem(QString());
  EXPECT_EQ(m->rowCount(), 1);
  for (const char* text : {"no_such_name", "1 +", "(int*)", "a.count", "b.count"}) w.window->AddItem(text);
  EXPECT_EQ(w.Texts(), QStringList({"no_such_name", "1 +", "(int*)", "a.count", "b.count"}));
  EXPECT_EQ(m->rowCount(), 6);
  EXPECT_EQ(m->data(m->index(0, 0)).toString(), QStringLiteral("no_such_name"));
  EXPECT_EQ(m->data(m->index(0, 4)).toString(), QStringLiteral("Off"));
  EXPECT_FALSE(m->data(m->index(0, 0), ROLE_EXTRA_ROW).toBool());
  // A row that does not evaluate has no value and says why in its Location
  // cell, where no place stands.
  for (int row = 0; row < 3; row++) {
    const QString place = m->data(m->index(row, 2)).toString();
    EXPECT_EQ(m->data(m->index(row, 1)).toString(), QString()) << row;
    EXPECT_FALSE(place.isEmpty()) << row;
    EXPECT_EQ(place, w.window->GetWatchModel()->expressions.at(row).errorText) << row;
  }
  // Item ids follow the expressions, so equal texts keep apart.
  w.window->AddItem("a.count");
  EXPECT_NE(m->GetItemId(m->index(3, 0)), m->GetItemId(m->index(5, 0)));
}

TEST(WatchWindow, RemovalRules) {
  struct Case {
    QStringList rows;
    const char* remove;
    QStringList left;
  } cases[] = {
      {{"a.count", "b.count", "c"}, "count", {"c"}},         // endings, when nothing is equal
      {{"x", "y", "x"}, "x", {"y"}},                           // every equal one
      {{"x.count", "count"}, "count", {"x.count"}},           // equal ones first
      {{"x"}, "zz", {"x"}},                                    // nothing matches
  };
  for (const Case& c : cases) {
    Watch w;
    for (const QString& r : c.rows) w.window->AddItem(r);
    w.window->RemoveItem(QString::fromLatin1(c.remove));
    EXPECT_EQ(w.Texts(), c.left) << c.remove;
  }
}

TEST(WatchWindow, MovesKeepValuesAndStayInBounds) {
  Watch w;
  CWatchDataModel* m = w.window->GetWatchModel();
  for (const char* t : {"a", "b", "c"}) w.window->AddItem(t);
  w.window->SetItemRefreshRate(m->index(0, 0), 2);
  const uint idA = m->GetItemId(m->index(0, 0));
  m->MoveRow(0, 2);
  EXPECT_EQ(w.Texts(), QStringList({"b", "c", "a"}));
  EXPECT_EQ(m->GetItemId(m->index(2, 0)), idA);
  EXPECT_EQ(m->data(m->index(2, 4)).toString(), QStringLiteral("2 Hz"));
  m->MoveRow(1, 1);
  m->MoveRow(-1, 0);
  m->MoveRow(0, 7);
  EXPECT_EQ(w.Texts(), QStringList({"b", "c", "a"}));
}

// The bare name "Watched Data" names the watch window whose number is the
// count of watch windows in existence (the newest one while none was
// closed); full names keep naming their own window.
TEST(WatchWindow, BareNameFollowsTheNumberOfWindows) {
  auto w1 = std::make_unique<Watch>("Watched Data 1");
  auto w2 = std::make_unique<Watch>("Watched Data 2");
  auto w3 = std::make_unique<Watch>("Watched Data 3");
  ASSERT_EQ(CWatchWindow::Count(), 3);
  struct Case {
    const char* name;
    bool one, two, three;
  } cases[] = {
      {"Watched Data", false, false, true},
      {"Watched Data 1", true, false, false},
      {"Watched Data 2", false, true, false},
      {"Watched Data 3", false, false, true},
      {"Watched", false, false, false},
      {"watched data", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(w1->window->IsMatched(QString::fromLatin1(c.name)), c.one) << c.name;
    EXPECT_EQ(w2->window->IsMatched(QString::fromLatin1(c.name)), c.two) << c.name;
    EXPECT_EQ(w3->window->IsMatched(QString::fromLatin1(c.name)), c.three) << c.name;
  }
  // Closing one moves the bare name to the window with the new count.
  w3.reset();
  EXPECT_EQ(CWatchWindow::Count(), 2);
  EXPECT_FALSE(w1->window->IsMatched(QStringLiteral("Watched Data")));
  EXPECT_TRUE(w2->window->IsMatched(QStringLiteral("Watched Data")));
  w1.reset();
  EXPECT_FALSE(w2->window->IsMatched(QStringLiteral("Watched Data"))) << "its name lacks the count 1";
}

TEST(WatchWindow, RefreshRatesAreQuantised) {
  struct Case {
    int asked, stored;
  } cases[] = {{0, 0}, {-3, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 5}, {1000000, 5}};
  for (const Case& c : cases) EXPECT_EQ(CWatchWindow::QuantizeRefreshRate(c.asked), c.stored) << c.asked;
}

TEST(WatchWindow, UserFileLinesAreWrittenByteForByte) {
  Watch w;
  CWatchDataModel* m = w.window->GetWatchModel();
  w.window->AddItem("a");
  w.window->AddItem("b");
  w.window->SetItemRefreshRate(m->index(0, 0), 2);
  m->setData(m->index(0, 0), 16, ROLE_DISPLAY_FORMAT);
  m->setData(m->index(1, 0), QStringLiteral("AHB-AP"), ROLE_MEMORY_ZONE);
  EXPECT_EQ(w.window->GetUserConfigLines(),
            QStringList({"WatchedExpression=\"a\", RefreshRate=2, DisplayFormat=DISPLAY_FORMAT_HEX, Window=Watched Data 1",
                         "WatchedExpression=\"b\", MemoryZone=\"AHB-AP\", Window=Watched Data 1"}));
  EXPECT_EQ(m->data(m->index(1, 5)).toString().endsWith(QStringLiteral(" via AHB-AP")), true);
}

TEST(WatchWindow, UserFileLinesAreReadBack) {
  QTemporaryDir dir;
  const CUserFile file = UserFile(
      dir, {"WatchedExpression=\"g_a\", RefreshRate=3, DisplayFormat=DISPLAY_FORMAT_DEC, Window=Watched Data 1",
            "WatchedExpression=\"g_b\", RefreshRate=max, Window=Watched Data 2",
            "WatchedExpression=\"g_c\", RefreshRate=Automatic",
            "WatchedExpression=\"(RingBuffer<int32_t, 4>*)p\", MemoryZone=\"AHB-AP\", Window=Watched Data 1",
            "WatchedExpression=\"f(1, 2)\"",
            "WatchedExpressionX=\"ignored\"", "OpenWindow=1"});
  struct Case {
    const char* window;
    QStringList expressions;
    QList<int> rates;
  } cases[] = {
      {"Watched Data 1", {"g_a", "g_c", "(RingBuffer<int32_t, 4>*)p", "f(1, 2)"}, {2, 0, 0, 0}},
      {"Watched Data 2", {"g_b"}, {5}},
  };
  for (const Case& c : cases) {
    Watch w(c.window);
    w.window->ConfigureUser(file);
    EXPECT_EQ(w.Texts(), c.expressions) << c.window;
    CWatchDataModel* m = w.window->GetWatchModel();
    for (int i = 0; i < c.rates.size() && i < m->expressions.size(); i++)
      EXPECT_EQ(m->data(m->index(i, 0), ROLE_REFRESH_RATE).toInt(), c.rates[i]) << c.window << " row " << i;
  }
  Watch w;
  w.window->ConfigureUser(file);
  CWatchDataModel* m = w.window->GetWatchModel();
  EXPECT_EQ(m->data(m->index(0, 0), ROLE_DISPLAY_FORMAT).toInt(), 10);
  EXPECT_EQ(m->data(m->index(2, 0), ROLE_MEMORY_ZONE).toString(), QStringLiteral("AHB-AP"));
}

TEST(WatchWindow, PresentValuesAreKept) {
  QTemporaryDir dir;
  const CUserFile file = UserFile(dir, {"WatchedExpression=\"a\", RefreshRate=5, DisplayFormat=DISPLAY_FORMAT_HEX"});
  Watch w;
  CWatchDataModel* m = w.window->GetWatchModel();
  w.window->AddItem("a");
  w.window->SetItemRefreshRate(m->index(0, 0), 1);
  w.window->ConfigureUser(file);
  EXPECT_EQ(w.Texts(), QStringList({"a"}));
  EXPECT_EQ(m->data(m->index(0, 0), ROLE_REFRESH_RATE).toInt(), 1);
  EXPECT_EQ(m->data(m->index(0, 0), ROLE_DISPLAY_FORMAT).toInt(), 16) << "a value it lacked is filled in";
}

// Outside input: unbalanced quotes, NUL, long lines and many lines never
// crash and give rows only for lines with an expression.
TEST(WatchWindow, MalformedUserFileLines) {
  QTemporaryDir dir;
  QStringList lines = {"WatchedExpression=", "WatchedExpression=\"", "WatchedExpression=\"a, Window=Watched Data 1",
                       "WatchedExpression=b\", RefreshRate=\"", "WatchedExpression=\"c\"\"\", DisplayFormat=zz",
                       QStringLiteral("WatchedExpression=\"d") + QChar(0) + QStringLiteral("e\""),
                       "WatchedExpression=\"" + QString(1 << 20, QLatin1Char('x')) + "\""};
  for (int i = 0; i < 20000; i++) lines << QStringLiteral("WatchedExpression=\"v%1\", Window=Watched Data 9").arg(i);
  const CUserFile file = UserFile(dir, lines);
  Watch w;
  QList<USER_EXPRESSION> records;
  EXPECT_EQ(w.window->ParseUserFileExpressions(file, 10000, &records), 7);
  EXPECT_EQ(records.at(6).expression.size(), 2047);
  EXPECT_EQ(records.at(4).displayFormat, -1);
  Watch nine("Watched Data 9");
  records.clear();
  EXPECT_EQ(nine.window->ParseUserFileExpressions(file, 10000, &records), 10000) << "the rest is not read";
}

// A mutation corpus of valid lines (each cut short at every position, each
// character removed, a quote, comma, NUL, "=" or a non-UTF-8 byte put in at
// every position): a window restores at most one row per line, with an
// expression, a known rate and format; what it restored it writes back as
// lines that restore the same rows.
TEST(WatchWindow, UserFileMutationCorpusRestoresWhatItAccepts) {
  const QByteArray valid[] = {
      "WatchedExpression=\"g_a\", RefreshRate=3, DisplayFormat=DISPLAY_FORMAT_HEX, Window=Watched Data 1",
      "WatchedExpression=\"(RingBuffer<int32_t, 4>*)p\", MemoryZone=\"AHB-AP\", Window=Watched Data 1",
      "WatchedExpression=\"f(1, 2)\", RefreshRate=max"};
  QList<QByteArray> corpus;
  for (const QByteArray& line : valid) {
    for (int p = 0; p <= line.size(); p++) {
      corpus << line.left(p) << line.left(p) + line.mid(p + 1);
      for (const char* insert : {"\"", ",", "=", "\xFF"}) corpus << line.left(p) + insert + line.mid(p);
      corpus << line.left(p) + QByteArray(1, '\0') + line.mid(p);
    }
  }
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/m.jdebug.user");
  const auto restore = [&path](const QByteArray& bytes, Watch& w) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    w.window->ConfigureUser(CUserFile(path));
  };
  int restored = 0;
  for (const QByteArray& mutated : corpus) {
    Watch w;
    restore(mutated, w);
    CWatchDataModel* m = w.window->GetWatchModel();
    ASSERT_LE(m->expressions.size(), 1) << mutated.toStdString();
    if (m->expressions.isEmpty()) continue;
    restored++;
    EXPECT_FALSE(m->expressions.first().text.isEmpty()) << mutated.toStdString();
    const int rate = m->data(m->index(0, 0), ROLE_REFRESH_RATE).toInt();
    EXPECT_TRUE(rate >= 0 && rate <= 5) << mutated.toStdString();
    const int format = m->data(m->index(0, 0), ROLE_DISPLAY_FORMAT).toInt();
    EXPECT_TRUE(QList<int>({0, 2, 8, 10, 16}).contains(format)) << format << " " << mutated.toStdString();
    // Written and read back: the same row.
    const QStringList written = w.window->GetUserConfigLines();
    Watch again;
    restore(written.join(QLatin1Char('\n')).toUtf8(), again);
    EXPECT_EQ(again.Texts(), w.Texts()) << mutated.toStdString() << " -> " << written.join('|').toStdString();
    EXPECT_EQ(again.window->GetUserConfigLines(), written) << mutated.toStdString();
  }
  EXPECT_GT(restored, corpus.size() / 4) << "most mutations keep a row";
}

}  // namespace

// Without background memory access (no target here) the Refresh column is
// hidden and left out of the header menu, no refresh-rate or memory-zone
// submenu is offered and a kick never turns into polling; the refresh-rate
// submenu itself checks the row's rate.
TEST(WatchWindow, LiveUpdateNeedsBackgroundAccess) {
  Watch w;
  CWatchDataModel* m = w.window->GetWatchModel();
  w.window->AddItem(QStringLiteral("1 + 2"));
  w.window->AddItem(QStringLiteral("3"));
  EXPECT_FALSE(w.window->TestFlag(WF_LIVE));
  EXPECT_TRUE(w.window->columnHeader->isSectionHidden(4));
  CTableHeader* th = qobject_cast<CTableHeader*>(w.window->columnHeader);
  ASSERT_NE(th, nullptr);
  EXPECT_TRUE(th->unavailableColumns.contains(4));

  w.window->SetItemRefreshRate(m->index(0, 0), 2);
  EXPECT_TRUE(w.window->liveUpdateTimer.isActive());
  EXPECT_EQ(w.window->liveUpdateTimer.interval(), 100) << "a kick";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.window->liveUpdateTimer.isActive(); }, 5000));

  static QStringList entries;
  entries.clear();
  QAction* (*saved)(QMenu*, const QPoint&) = CPopupMenu::ExecHook;
  CPopupMenu::ExecHook = [](QMenu* menu, const QPoint&) -> QAction* {
    for (QAction* a : menu->actions()) entries << a->text();
    return nullptr;
  };
  w.window->treeView->setCurrentIndex(w.window->MapFromSource(m->index(0, 0)));
  w.window->OnContextMenuRequested(QPoint(1, 1));
  CPopupMenu::ExecHook = saved;
  EXPECT_FALSE(entries.isEmpty());
  EXPECT_FALSE(entries.contains(QStringLiteral("Re&fresh Rate")));
  EXPECT_FALSE(entries.contains(QStringLiteral("Memory &Zone")));

  const struct {
    int row;
    const char* checked;
  } menus[] = {{0, "2 Hz"}, {1, "Off"}};
  for (const auto& c : menus) {
    QMenu menu;
    w.window->AddRefreshRateMenu(&menu, m->index(c.row, 0));
    ASSERT_EQ(menu.actions().size(), 1);
    QStringList texts, checked;
    for (QAction* a : menu.actions().first()->menu()->actions()) {
      texts << a->text();
      if (a->isChecked()) checked << a->text();
    }
    EXPECT_EQ(texts, QStringList({"Off", "1 Hz", "2 Hz", "5 Hz"}));
    EXPECT_EQ(checked, QStringList({QString::fromLatin1(c.checked)}));
  }
}
