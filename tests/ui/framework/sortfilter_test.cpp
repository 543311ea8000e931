// sortfilter_test.cpp: CSortFilter: filter texts as a table (negative
// bounds included), the pass over a tree, highlights, descent, bursts and
// the sort rules.
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "testmodel.h"
#include "ui/framework/sortfilter.h"
#include "ui/widgets/itemdelegate.h"
#include "ui/widgets/treeview.h"

namespace {

struct VIEWED {
  CTreeView view;
  CTestModel model;
  CSortFilter proxy;
  explicit VIEWED(QList<int> flags) : view(nullptr, true), model(&view, flags), proxy(&view, &model) {
    proxy.setSourceModel(&model);
    view.setModel(&proxy);
  }
  // Visible texts of column 0, depth-first, children indented by "  ".
  QStringList Shown(const QModelIndex& parent = QModelIndex(), const QString& indent = QString()) const {
    QStringList out;
    for (int r = 0; r < proxy.rowCount(parent); ++r) {
      const QModelIndex i = proxy.index(r, 0, parent);
      out << indent + i.data().toString();
      out << Shown(i, indent + "  ");
    }
    return out;
  }
  void Filter(int column, const QString& text) {
    proxy.SetColumnFilter(column, text);
    proxy.InvalidateFilter();
  }
};

TEST(SortFilter, RangeTexts) {
  const double lo = double(std::numeric_limits<I64>::min()), hi = double(std::numeric_limits<I64>::max());
  struct Case {
    const char* text;
    int flags;
    int radix;
    bool valid;
    double lower, upper;
  } cases[] = {
      {"5", CF_NUMERIC, 10, true, 5, 5},
      {"10-20", CF_NUMERIC, 10, true, 10, 20},
      {"<=10", CF_NUMERIC, 10, true, lo, 10},
      {">=10", CF_NUMERIC, 10, true, 10, hi},
      {">10", CF_NUMERIC, 10, true, 11, hi},
      {"<10", CF_NUMERIC, 10, true, lo, 9},
      {"x<10", CF_NUMERIC, 10, true, lo, 9},              // before the operator: ignored
      {"-5", CF_NUMERIC, 10, true, -5, -5},               // a leading minus is a sign
      {"<=-5", CF_NUMERIC, 10, true, lo, -5},
      {">-5", CF_NUMERIC, 10, true, -4, hi},
      {"-10--5", CF_NUMERIC, 10, true, -10, -5},
      {"-10 - -5", CF_NUMERIC, 10, true, -10, -5},
      {"10-", CF_NUMERIC, 10, false, 0, 0},
      {"abc", CF_NUMERIC, 10, false, 0, 0},
      {"1f-ff", CF_NUMERIC | CF_HEX, 16, true, 0x1f, 0xff},
      {">9223372036854775807", CF_NUMERIC, 10, true, hi, hi},   // saturates, no wrap
      {"<-9223372036854775808", CF_NUMERIC, 10, true, lo, lo},
      {"99999999999999999999", CF_NUMERIC, 10, false, 0, 0},   // beyond I64
      {"2.5", CF_NUMERIC | CF_FLOAT, 10, true, 2.5, 2.5},
      {">10", CF_NUMERIC | CF_FLOAT, 10, true, 10 + 1.1920928955078125e-7, std::numeric_limits<double>::max()},
      {"-2.5--1", CF_NUMERIC | CF_FLOAT, 10, true, -2.5, -1},
      {"1k-2k", CF_NUMERIC | CF_FLOAT, 10, true, 1000, 2000},
  };
  for (const Case& c : cases) {
    double lower = 0, upper = 0;
    const bool ok = (c.flags & CF_FLOAT) ? CSortFilter::ParseFloatRange(c.text, lower, upper)
                                         : CSortFilter::ParseIntegerRange(c.text, c.radix, lower, upper);
    EXPECT_EQ(ok, c.valid) << c.text;
    if (!ok || !c.valid) continue;
    EXPECT_DOUBLE_EQ(lower, c.lower) << c.text;
    EXPECT_DOUBLE_EQ(upper, c.upper) << c.text;
  }
}

TEST(SortFilter, WildcardPatterns) {
  struct Case {
    const char* text;
    const char* pattern;
    int pos, length;
  } cases[] = {
      {"xxABCxx", "abc", 2, 3}, {"ABCdef", "abc*", 0, 3}, {"xabc", "abc*", -1, 3},
      {"xxabc", "*abc", 2, 3},  {"xxabcyy", "*abc*", 2, 3}, {"abc", "a*c", -1, 3},
      {"xa*cx", "a*c", 1, 3},
  };
  for (const Case& c : cases) {
    int length = 0;
    EXPECT_EQ(CSortFilter::MatchWildcard(c.text, c.pattern, length), c.pos) << c.text << " " << c.pattern;
    if (c.pos >= 0) {
      EXPECT_EQ(length, c.length);
    }
  }
}

// The pass matches texts itself where both sides are plain ASCII and asks
// QString otherwise: every row it shows or hides, and every highlight, must
// be what QString's case-insensitive matching (MatchWildcard) says.
TEST(SortFilter, PassMatchesTextsAsQStringDoes) {
  const QStringList texts{"Alpha_42", "ALPHA", "xalphax", "alph", "", "a", "Kelvin", QString::fromUtf8("\u212Aelvin"),
                          QString::fromUtf8("Stra\u017Fe"), QString::fromUtf8("\u00C9T\u00C9"), "[ok]", "a*c", "0x1F"};
  const QStringList patterns{"alpha",  "*alpha", "alpha*", "*ALPHA*", "*lph*", "kel*",  "*SE",   "stra",
                             QString::fromUtf8("\u00E9t"), "a*c",    "*a*c*",  "x",      "[OK]", "0X1f", "**"};
  VIEWED v({CF_NAME});
  for (const QString& t : texts) v.model.root.Add({t});
  v.model.Reset();
  CItemDelegate* d = qobject_cast<CItemDelegate*>(v.view.itemDelegate());
  ASSERT_TRUE(d);
  for (const QString& pattern : patterns) {
    v.Filter(0, pattern);
    QStringList expected;
    for (int r = 0; r < texts.size(); ++r) {
      int length = 0;
      const int pos = CSortFilter::MatchWildcard(texts[r], pattern, length);
      if (pos >= 0) expected << texts[r];
      const QList<TEXT_RANGE> ranges = d->RangesOf(v.model.index(r, 0));
      ASSERT_EQ(ranges.size(), pos >= 0 ? 1 : 0) << texts[r].toStdString() << " " << pattern.toStdString();
      if (pos >= 0) {
        EXPECT_EQ(ranges[0].start, pos) << texts[r].toStdString() << " " << pattern.toStdString();
        EXPECT_EQ(ranges[0].length, length) << texts[r].toStdString() << " " << pattern.toStdString();
      }
    }
    QStringList shown = v.Shown();
    shown.sort();
    expected.sort();
    EXPECT_EQ(shown, expected) << pattern.toStdString();
  }
}

TEST(SortFilter, NumericColumnFiltersRows) {
  VIEWED v({CF_NAME, CF_NUMERIC | CF_DEC});
  for (int value : {-20, -5, 0, 10, 11, 20, 30}) v.model.root.Add({QString("r%1").arg(value), QString::number(value)}, {QVariant(), qint64(value)});
  v.model.Reset();
  struct Case {
    const char* text;
    QStringList shown;
  } cases[] = {
      {">10", {"r11", "r20", "r30"}},
      {"10-20", {"r10", "r11", "r20"}},
      {"-5", {"r-5"}},
      {"<=-5", {"r-20", "r-5"}},
      {"-20--5", {"r-20", "r-5"}},
      {"nonsense", {}},
      {"*", {"r-20", "r-5", "r0", "r10", "r11", "r20", "r30"}},
  };
  for (const Case& c : cases) {
    v.Filter(1, c.text);
    EXPECT_EQ(v.Shown(), c.shown) << c.text;
  }
}

TEST(SortFilter, TreePassAndHighlights) {
  VIEWED v({CF_NAME, CF_NAME});
  TEST_NODE* top = v.model.root.Add({"top", "one"});
  TEST_NODE* child = top->Add({"child", "two"});
  TEST_NODE* grand = child->Add({"needle", "three"});
  grand->Add({"below", "x"});
  top->Add({"other", "y"});
  v.model.root.Add({"second", "needle"});
  v.model.root.Add({"<new>", ""})->extraRow = true;
  v.model.Reset();
  v.Filter(0, "needle");
  EXPECT_EQ(v.Shown(), (QStringList{"top", "  child", "    needle", "      below", "<new>"}));
  CItemDelegate* d = qobject_cast<CItemDelegate*>(v.view.itemDelegate());
  ASSERT_TRUE(d);
  const QModelIndex needle = v.model.IndexOf(grand);
  ASSERT_EQ(d->RangesOf(needle).size(), 1);
  EXPECT_EQ(d->RangesOf(needle)[0].start, 0);
  EXPECT_EQ(d->RangesOf(needle)[0].length, 6);
  // Two columns: a row must pass both; the second column's match is still
  // highlighted on a row that fails the first.
  v.proxy.SetColumnFilter(1, "*needle*");
  v.proxy.InvalidateFilter();
  EXPECT_EQ(v.Shown(), QStringList{"<new>"});
  const QList<TEXT_RANGE> second = d->RangesOf(v.model.IndexOf(v.model.root.children[1].get(), 1));
  ASSERT_EQ(second.size(), 1);
  EXPECT_EQ(second[0].start, 0);
  // Descent 2: only the first child is tested.
  v.Filter(1, "*");
  top->descent = 2;
  v.Filter(0, "other");
  EXPECT_EQ(v.Shown(), QStringList{"<new>"});
  top->descent = 0;
  v.Filter(0, "child");
  EXPECT_EQ(v.Shown(), QStringList{"<new>"});
  top->descent = QVariant();
  v.Filter(0, "*");
  EXPECT_TRUE(v.proxy.filters.isEmpty());
  EXPECT_TRUE(d->textRanges.isEmpty());
  EXPECT_EQ(v.Shown().size(), 7);
}

TEST(SortFilter, OnePassPerBurst) {
  VIEWED v({CF_NAME});
  v.model.root.Add({"alpha"});
  v.model.root.Add({"beta"});
  v.model.Reset();
  int passes = 0;
  QObject::connect(v.proxy.filterTimer, &QTimer::timeout, [&passes] { ++passes; });
  for (const char* t : {"a", "al", "alp", "alph"}) v.proxy.SetColumnFilter(0, t);
  EXPECT_TRUE(v.proxy.filterTimer->isActive());
  QTRY_COMPARE_WITH_TIMEOUT(passes, 1, 10000);
  EXPECT_FALSE(v.proxy.filterTimer->isActive());  // no second pass is due
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(v.Shown(), QStringList{"alpha"});
  v.proxy.SetColumnFilter(0, "alph");  // unchanged text: nothing
  EXPECT_FALSE(v.proxy.filterTimer->isActive());
  v.proxy.SetColumnFilter(3, "*");     // "*" on a column without a filter still restarts the timer
  EXPECT_TRUE(v.proxy.filterTimer->isActive());
}

TEST(SortFilter, SortRules) {
  struct Case {
    const char* modelName;
    int column;
    Qt::SortOrder order;
    QStringList expected;
  } cases[] = {
      {"CallGraphDataModel", 1, Qt::AscendingOrder, {"b", "c", "a", "<new>"}},
      {"CallGraphDataModel", 1, Qt::DescendingOrder, {"a", "c", "b", "<new>"}},
      {"CallGraphDataModel", 0, Qt::AscendingOrder, {"a", "b", "c", "<new>"}},
      {"CallGraphDataModel", 0, Qt::DescendingOrder, {"c", "b", "a", "<new>"}},
      {"CodeProfileDataModel", 1, Qt::AscendingOrder, {"c", "a", "b", "<new>"}},  // no role 37: as text
      {"SrcFilesDataModel", 0, Qt::DescendingOrder, {"c", "b", "a", "<new>"}},
      {"CallStackDataModel", 0, Qt::AscendingOrder, {"a", "b", "c", "<new>"}},
      {"Other", 2, Qt::AscendingOrder, {"c", "a", "b", "<new>"}},
      {"Other", 2, Qt::DescendingOrder, {"b", "a", "c", "<new>"}},
  };
  for (const Case& c : cases) {
    VIEWED v({CF_NAME, CF_NUMERIC | CF_DEC, CF_NUMERIC | CF_FLOAT});
    v.model.setObjectName(c.modelName);
    v.model.root.Add({"a", "30", "1.0"}, {QVariant(), qint64(30), 1.0})->extraRow = false;
    v.model.root.Add({"b", "4", "2.0"}, {QVariant(), qint64(4), 2.0});
    v.model.root.Add({"c", "12", "0.5"}, {QVariant(), qint64(12), 0.5});
    v.model.root.Add({"<new>", "", ""})->extraRow = true;
    v.model.Reset();
    v.proxy.sort(c.column, c.order);
    QStringList shown;
    for (int r = 0; r < v.proxy.rowCount(); ++r) shown << v.proxy.index(r, 0).data().toString();
    EXPECT_EQ(shown, c.expected) << c.modelName << " column " << c.column << " order " << int(c.order);
  }
}

// A sort reads each row's inputs once; children of different parents are
// different rows, and the next sort reads the values again.
TEST(SortFilter, SortReadsValuesOfEachParentAndEachSortAfresh) {
  VIEWED v({CF_NAME, CF_NUMERIC | CF_DEC});
  TEST_NODE* p = v.model.root.Add({"p", "0"}, {QVariant(), qint64(0)});
  TEST_NODE* q = v.model.root.Add({"q", "1"}, {QVariant(), qint64(1)});
  for (int i = 0; i < 5; ++i) {
    p->Add({QString("p%1").arg(i), ""}, {QVariant(), qint64((i * 3) % 5)});
    q->Add({QString("q%1").arg(i), ""}, {QVariant(), qint64(-i)});
  }
  p->Add({"<new>", ""})->extraRow = true;
  v.model.Reset();
  v.Shown();  // the proxy maps the children
  v.proxy.sort(1, Qt::AscendingOrder);
  EXPECT_EQ(v.Shown(), (QStringList{"p", "  p0", "  p2", "  p4", "  p1", "  p3", "  <new>", "q", "  q4", "  q3", "  q2",
                                    "  q1", "  q0"}));
  for (int i = 0; i < 5; ++i) q->children[size_t(i)]->sortValues = {QVariant(), qint64(i)};
  v.proxy.sort(1, Qt::DescendingOrder);
  EXPECT_EQ(v.Shown(), (QStringList{"q", "  q4", "  q3", "  q2", "  q1", "  q0", "p", "  p3", "  p1", "  p4", "  p2",
                                    "  p0", "  <new>"}));
}

// A sort reads a column's flags once; the next sort, and the sort that
// ends a reset, read them again: a column that turns numeric sorts by its
// values from then on, and a reset to text sorts it by text again.
TEST(SortFilter, EachSortReadsTheColumnFlagsAfresh) {
  VIEWED v({CF_NAME, CF_NAME});
  for (const char* t : {"10", "9", "100"}) v.model.root.Add({t, t}, {QVariant(), qint64(QString(t).toInt())});
  v.model.Reset();
  struct Case {
    int flags;
    bool reset;
    QStringList expected;
  } cases[] = {
      {CF_NAME, false, {"10", "100", "9"}},
      {CF_NUMERIC | CF_DEC, false, {"9", "10", "100"}},
      {CF_NAME, true, {"10", "100", "9"}},
      {CF_NUMERIC | CF_DEC, true, {"9", "10", "100"}},
  };
  for (const Case& c : cases) {
    v.model.flagsOfColumns[1] = c.flags;
    if (c.reset) {
      v.model.Reset();
    } else {
      // The proxy sorts only when the column or the order changes.
      v.proxy.sort(1, Qt::DescendingOrder);
      v.proxy.sort(1, Qt::AscendingOrder);
    }
    QStringList shown;
    for (int r = 0; r < v.proxy.rowCount(); ++r) shown << v.proxy.index(r, 1).data().toString();
    EXPECT_EQ(shown, c.expected) << "flags " << c.flags << (c.reset ? " after a reset" : " after a sort");
  }
}

// The proxy sorts again as the source ends a reset, with the texts read
// for that sort: texts changed before each reset give their own order.
TEST(SortFilter, EachResetSortsByTheTextsItBrings) {
  VIEWED v({CF_NAME, CF_NUMERIC | CF_DEC});
  std::vector<TEST_NODE*> nodes;
  for (const char* t : {"b", "a", "c"}) nodes.push_back(v.model.root.Add({t, "0"}, {QVariant(), qint64(0)}));
  v.model.Reset();
  v.proxy.sort(0, Qt::AscendingOrder);
  EXPECT_EQ(v.Shown(), (QStringList{"a", "b", "c"}));
  for (const QStringList& texts : {QStringList{"z", "y", "x"}, QStringList{"m", "o", "n"}}) {
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->texts[0] = texts[int(i)];
    v.model.Reset();
    QStringList sorted = texts;
    sorted.sort();
    EXPECT_EQ(v.Shown(), sorted);
  }
}

// A text head (role 69) orders rows as their whole texts would; a whole
// text is read only where two heads leave the order open.
TEST(SortFilter, TextHeadsOrderAsTheWholeTexts) {
  struct Row {
    const char* head;
    const char* text;
    bool read;
  } rows[] = {{"foo(", "foo(int)", true},          {"foo(", "foo(char)", true},
              {"Foo_bar(", "Foo_bar(void)", false}, {"fo(", "fo(long)", false},
              {"operator(", "operator(int)", true}, {"operator()(", "operator()(int)", true},
              {"zeta(", "zeta()", false},           {"FOO$(", "FOO$(short)", false}};
  for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
    VIEWED v({CF_NAME});
    QStringList expected;
    for (const Row& r : rows) {
      v.model.root.Add({r.text})->head = QString(r.head);
      expected << r.text;
    }
    // The reset sorts by the view's column already, the descending order
    // sorts again.
    v.model.Reset();
    v.proxy.sort(0, order);
    for (size_t i = 0; i < std::size(rows); ++i)
      EXPECT_EQ(rows[i].read, v.model.root.children[i]->textReads > 0) << rows[i].text << " order " << int(order);
    std::sort(expected.begin(), expected.end(), [order](const QString& a, const QString& b) {
      return order == Qt::AscendingOrder ? a.compare(b, Qt::CaseInsensitive) < 0 : b.compare(a, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(v.Shown(), expected) << int(order);
  }
}

// Every kind of sort key orders the rows as QString's case-insensitive
// comparison of heads and whole texts does, with numbers by value, a tie in
// a number broken by the name, cells without a number by their texts, and
// rows of equal keys in the order they had.
TEST(SortFilter, OrderEqualsTheTextAndNumberComparisons) {
  struct Case {
    const char* id;
    const char* name;
    const char* head;  // role 69 of the name; null: none
    int hex;           // -1: an empty cell without a sort value
    int dec;
  } rows[] = {
      {"r00", "alpha", nullptr, 0x10, 5},          {"r01", "Alpha", nullptr, 0x10, 5},
      {"r02", "ALPHA_2", nullptr, 0x2, -1},        {"r03", "beta(int)", "beta(", 0x2, 12},
      {"r04", "beta(char)", "beta(", 0xff, 12},    {"r05", "Beta_x(void)", "Beta_x(", 0x0, -1},
      {"r06", "_start", nullptr, 0x8000, 3},       {"r07", "\xc3\x84rger", nullptr, 0x10, 7},
      {"r08", "arger", nullptr, 0x11, 7},          {"r09", "", nullptr, -1, -1},
      {"r10", "a10", nullptr, 0x1, 100},           {"r11", "a2", nullptr, 0x1, 20},
      {"r12", "z\xc3\xa9ta(x)", "z\xc3\xa9ta(", 0x3, 20}, {"r13", "alpha", nullptr, 0x10, 5},
      {"r14", "ZETA", nullptr, 0x3, 0},            {"r15", "a", nullptr, 0x0, 0},
  };
  const auto cell = [](const Case& r, int column) {
    if (column == 0) return QString::fromUtf8(r.name);
    if (column == 3) return QString::fromUtf8(r.id);
    const int v = column == 1 ? r.hex : r.dec;
    return v < 0 ? QString() : column == 1 ? QString("0x%1").arg(v, 4, 16, QChar('0')) : QString::number(v);
  };
  // The comparisons as QString gives them: heads where they differ within
  // the shorter, else the whole texts.
  const auto textLess = [&](const Case& a, const Case& b, int column) {
    if (column == 0 && a.head && b.head) {
      const QString l = QString::fromUtf8(a.head), r = QString::fromUtf8(b.head);
      const qsizetype n = qMin(l.size(), r.size());
      const int c = QStringView(r).left(n).compare(QStringView(l).left(n), Qt::CaseInsensitive);
      if (n > 0 && c != 0) return c > 0;
    }
    return cell(b, column).compare(cell(a, column), Qt::CaseInsensitive) > 0;
  };
  const auto less = [&](const Case& a, const Case& b, int column) {
    if (column == 1 || column == 2) {
      const int x = column == 1 ? a.hex : a.dec, y = column == 1 ? b.hex : b.dec;
      if (x >= 0 && y >= 0) return x != y ? x < y : textLess(a, b, 0);
      if (x < 0 && y < 0) return false;
    }
    return textLess(a, b, column);
  };
  for (int column = 0; column < 4; ++column)
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      VIEWED v({CF_NAME, CF_NUMERIC | CF_HEX, CF_NUMERIC | CF_DEC, CF_NAME});
      for (const Case& r : rows) {
        QList<QVariant> values{QVariant(), r.hex < 0 ? QVariant() : QVariant(qint64(r.hex)),
                               r.dec < 0 ? QVariant() : QVariant(qint64(r.dec)), QVariant()};
        TEST_NODE* n = v.model.root.Add({cell(r, 0), cell(r, 1), cell(r, 2), cell(r, 3)}, values);
        if (r.head) n->head = QString::fromUtf8(r.head);
      }
      v.model.Reset();
      // Equal keys keep the order shown before the sort.
      std::vector<const Case*> expected;
      for (int r = 0; r < v.proxy.rowCount(); ++r)
        expected.push_back(&rows[v.proxy.index(r, 3).data().toString().mid(1).toInt()]);
      v.proxy.sort(column, order);
      std::stable_sort(expected.begin(), expected.end(), [&](const Case* a, const Case* b) {
        return order == Qt::AscendingOrder ? less(*a, *b, column) : less(*b, *a, column);
      });
      QStringList want, shown;
      for (const Case* r : expected) want << r->id;
      for (int r = 0; r < v.proxy.rowCount(); ++r) shown << v.proxy.index(r, 3).data().toString();
      EXPECT_EQ(shown, want) << "column " << column << " order " << int(order);
    }
}

// Heads alike in their first characters (up to past 8 of them), in letter
// case, equal or one starting the other, empty or not plain ASCII, order
// rows as QString's comparison of heads and then of whole texts does, at
// the top and under each of several parents alike, in both directions.
TEST(SortFilter, HeadsAlikeInTheirFirstCharactersOrderAsQStringDoes) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> rows;  // head, text
  } cases[] = {
      {{{"ab", "abint)"}, {"aB(", "aB(char)"}, {"ab", "abc"}}},
      {{{"abcdefgh", "abcdefghz"}, {"abcdefgh(", "abcdefgh(a"}, {"ABCDEFGH", "ABCDEFGH!"}}},
      {{{"abcdefgh_x", "abcdefgh_x(b)"}, {"abcdefgH_y", "abcdefgH_y(a)"}, {"abcdefgh_", "abcdefgh_z"}}},
      {{{"abcdefgi", "abcdefgi"}, {"abcdefgh(", "abcdefgh(int)"}, {"abcdefg", "abcdefgz"}}},
      {{{"", "b"}, {"a", "a"}, {"", "A("}}},
      {{{"a\x7f", "a\x7f"}, {"a_", "a_"}, {"a\x01", "a\x01"}, {"a", "a\x02"}}},
      {{{"zzzzzzzzz", "zzzzzzzzz(a"}, {"zzzzzzzz", "zzzzzzzz~"}, {"zzzzzzzzzz", "zzzzzzzzzz"}}},
      {{{"ab\xc3\xa9(", "ab\xc3\xa9(x)"}, {"abc(", "abc(x)"}, {"ab", "ab\xc3\xa9(y)"}}},
      {{{"A", "A(b)"}, {"a", "a(a)"}, {"a(", "a(c)"}}},
  };
  struct ROW {
    QString head, text;
  };
  const auto less = [](const ROW& a, const ROW& b) {
    const qsizetype n = qMin(a.head.size(), b.head.size());
    const int c = QStringView(b.head).left(n).compare(QStringView(a.head).left(n), Qt::CaseInsensitive);
    if (n > 0 && c != 0) return c > 0;
    return b.text.compare(a.text, Qt::CaseInsensitive) > 0;
  };
  for (const Case& c : cases)
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      std::vector<ROW> rows;
      for (const auto& r : c.rows) rows.push_back({QString::fromUtf8(r.first), QString::fromUtf8(r.second)});
      std::vector<const ROW*> sorted;
      for (const ROW& r : rows) sorted.push_back(&r);
      std::stable_sort(sorted.begin(), sorted.end(), [&](const ROW* a, const ROW* b) {
        return order == Qt::AscendingOrder ? less(*a, *b) : less(*b, *a);
      });
      // Each row holds all rows again in another turn: the same row numbers
      // stand for different texts under each parent.
      VIEWED v({CF_NAME});
      for (size_t i = 0; i < rows.size(); ++i) {
        TEST_NODE* n = v.model.root.Add({rows[i].text});
        n->head = rows[i].head;
        for (size_t k = 0; k < rows.size(); ++k) {
          const ROW& child = rows[(k + i) % rows.size()];
          n->Add({child.text})->head = child.head;
        }
      }
      QStringList expected;
      for (const ROW* r : sorted) {
        expected << r->text;
        for (const ROW* child : sorted) expected << "  " + child->text;
      }
      v.model.Reset();
      v.proxy.sort(0, order);
      EXPECT_EQ(v.Shown(), expected) << c.rows.front().second << " order " << int(order);
    }
}

// The functions rule: rows by their heads where those differ within the
// shorter one, else by their whole texts, as QString compares them; the
// extra row last; a function's inline expansions by their start addresses.
// Enough rows that most comparisons find both rows read before.
TEST(SortFilter, FunctionRowsOrderByHeadsTextsAndTheirExpansionsByAddress) {
  struct ROW {
    const char* head;
    const char* text;
    std::vector<std::pair<const char*, qint64>> expansions;
  } rows[] = {
      {"beta(", "beta(int)", {{"inl_a", 0x30}, {"inl_b", 0x10}, {"inl_c", 0x40}, {"inl_d", 0x20}, {"inl_e", 0x50}, {"inl_f", 0x0}}},
      {"beta(", "beta(char)", {}},
      {"Alpha(", "Alpha(void)", {{"x", 0x200}, {"y", 0x100}}},
      {"alpha_2(", "alpha_2(long)", {}},
      {"z\xc3\xa9ta(", "z\xc3\xa9ta(x)", {}},
      {"_start(", "_start()", {}},
      {"a10(", "a10()", {}},
      {"a2(", "a2()", {}},
      {"gamma", "gamma", {}},
      {"Gamma(", "Gamma(short)", {}},
      {"abcdefgh_x(", "abcdefgh_x(b)", {}},
      {"abcdefgH_y(", "abcdefgH_y(a)", {}},
  };
  const auto less = [](const ROW& a, const ROW& b) {
    const QString l = QString::fromUtf8(a.head), r = QString::fromUtf8(b.head);
    const qsizetype n = qMin(l.size(), r.size());
    const int c = QStringView(r).left(n).compare(QStringView(l).left(n), Qt::CaseInsensitive);
    if (n > 0 && c != 0) return c > 0;
    return QString::fromUtf8(b.text).compare(QString::fromUtf8(a.text), Qt::CaseInsensitive) > 0;
  };
  for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
    VIEWED v({CF_NAME, CF_NUMERIC | CF_HEX});
    v.model.setObjectName("FunctionsDataModel");
    v.model.root.Add({"<new>", ""})->extraRow = true;
    for (const ROW& r : rows) {
      TEST_NODE* n = v.model.root.Add({QString::fromUtf8(r.text), ""});
      n->head = QString::fromUtf8(r.head);
      // An expansion's head orders otherwise than its address.
      for (const auto& e : r.expansions)
        n->Add({e.first, QString::number(e.second, 16)}, {QVariant(), QVariant(e.second)})->head = QString(e.first);
    }
    std::vector<const ROW*> sorted;
    for (const ROW& r : rows) sorted.push_back(&r);
    std::stable_sort(sorted.begin(), sorted.end(), [&](const ROW* a, const ROW* b) {
      return order == Qt::AscendingOrder ? less(*a, *b) : less(*b, *a);
    });
    QStringList expected;
    for (const ROW* r : sorted) {
      expected << QString::fromUtf8(r->text);
      std::vector<std::pair<const char*, qint64>> e = r->expansions;
      std::sort(e.begin(), e.end(), [order](const auto& a, const auto& b) {
        return order == Qt::AscendingOrder ? a.second < b.second : b.second < a.second;
      });
      for (const auto& x : e) expected << QStringLiteral("  ") + x.first;
    }
    expected << "<new>";
    v.model.Reset();
    v.proxy.sort(0, order);
    EXPECT_EQ(v.Shown(), expected) << int(order);
  }
}

// The rows sorted again after a change of their data order by the new
// heads and texts, and whole texts are read only where heads tie.
TEST(SortFilter, ChangedRowsSortAgainByTheirHeads) {
  VIEWED v({CF_NAME});
  const char* texts[][2] = {{"b(", "b(int)"}, {"a(", "a(int)"}, {"c(", "c(int)"}, {"d(", "d(char)"}};
  for (const auto& t : texts) v.model.root.Add({t[1]})->head = QString(t[0]);
  v.model.Reset();
  v.proxy.sort(0, Qt::AscendingOrder);
  EXPECT_EQ(v.Shown(), (QStringList{"a(int)", "b(int)", "c(int)", "d(char)"}));
  TEST_NODE* b = v.model.root.children[0].get();
  TEST_NODE* d = v.model.root.children[3].get();
  b->head = QString("e(");
  b->texts[0] = "e(int)";
  d->head = QString("a(");
  d->texts[0] = "a(char)";
  for (auto& n : v.model.root.children) n->textReads = 0;
  emit v.model.dataChanged(v.model.index(0, 0), v.model.index(3, 0));
  EXPECT_EQ(v.Shown(), (QStringList{"a(char)", "a(int)", "c(int)", "e(int)"}));
  for (auto& n : v.model.root.children)
    EXPECT_EQ(n->head.toString() == "a(", n->textReads > 1) << n->texts[0].toStdString() << " " << n->textReads;
}

TEST(SortFilter, FloatTiesUseTheSecondKey) {
  VIEWED v({CF_NAME, CF_NUMERIC | CF_FLOAT});
  v.model.root.Add({"b", "1"}, {QVariant(), 1.0});
  v.model.root.Add({"a", "1"}, {QVariant(), 1.0 + 1e-16});
  v.model.Reset();
  v.proxy.sort(1, Qt::AscendingOrder);
  EXPECT_EQ(v.proxy.index(0, 0).data().toString(), "a");  // tie: first-column texts
}

}  // namespace

namespace {

// Typed filter texts are outside input: random texts built from operators,
// signs, digits, unit suffixes and prefixes, and very long ones, read on
// every kind of column, never crash and leave the proxy usable.
TEST(SortFilter, RandomFilterTextsAreHarmless) {
  VIEWED v({CF_NAME, CF_NUMERIC | CF_DEC, CF_NUMERIC | CF_HEX, CF_NUMERIC | CF_FLOAT, 0});
  for (int i = 0; i < 20; ++i)
    v.model.root.Add({QString("n%1").arg(i), QString::number(i * 3), QString::number(i, 16), QString::number(i / 3.0), "x"},
                     {QVariant(), qint64(i * 3), qint64(i), i / 3.0, QVariant()});
  v.model.Reset();
  const QStringList pieces{"-", "<=", ">=", "<", ">", "*", "0x", "k", "M", "e", ".", " ", "9", "1", "0",
                           "99999999999999999999", "-9223372036854775808", "\xC3\xA4", "b'", "'"};
  U32 seed = 12345;
  for (int round = 0; round < 400; ++round) {
    QString text;
    const int n = int((seed = seed * 1103515245u + 12345u) >> 16) % 8;
    for (int k = 0; k < n; ++k) text += pieces[int((seed = seed * 1103515245u + 12345u) >> 16) % pieces.size()];
    v.Filter(round % 5, text);
  }
  for (const QString& text : {QString(10000, '9'), QString(10000, '-'), QString(5000, '<') + "5"}) {
    for (int c = 0; c < 5; ++c) v.Filter(c, text);
  }
  for (int c = 0; c < 5; ++c) v.Filter(c, "*");
  EXPECT_EQ(v.Shown().size(), 20);
}

}  // namespace
