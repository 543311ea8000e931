// Formatted text lines and the text viewer: range bookkeeping, the line store
// in prefix mode, cursor moves with the remembered column, selections.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include "ui/widgets/qtenv.h"
#include "ui/widgets/textviewer.h"

namespace {

// The second colour stays invalid. The colours don't affect any check here, because Spans reads
// only start and length.
FORMAT_RANGE R(int start, int length) { return FORMAT_RANGE{start, length, QColor(Qt::red), QColor()}; }

// Turns ranges into plain pairs that EXPECT_EQ can compare, so both their order and their number
// count.
QList<QPair<int, int>> Spans(const FORMAT_RANGES& ranges) {
  QList<QPair<int, int>> out;
  for (const FORMAT_RANGE& r : ranges) out << qMakePair(r.start, r.length);
  return out;
}

TEST(FormattedTextLine, ReplaceCharKeepsRangesOnTheirCharacters) {
  struct Case {
    const char* name; QString text; FORMAT_RANGES ranges; int index; QString replacement;
    QString expectedText; QList<QPair<int, int>> expectedSpans;
  };
  // A range that covers the replaced character changes length with it, and later ranges move by
  // the difference. In the first case "xyz" adds two characters, so (4, 2) becomes (4, 4). An
  // empty replacement shrinks (1, 1) to nothing, so the range is dropped and (2, 1) moves to (1,
  // 1). In the last case the replacement has four characters, which moves (2, 2) by three to (5,
  // 2).
  const Case cases[] = {
    {"last char, 3 chars", "abcdef", {R(0, 2), R(4, 2)}, 5, "xyz", "abcdexyz", {{0, 2}, {4, 4}}},
    {"empty removes 1-char range", "a\tb", {R(1, 1), R(2, 1)}, 1, "", "ab", {{1, 1}}},
    {"index == length", "abc", {R(0, 3)}, 3, "zz", "abc", {{0, 3}}},
    {"negative index", "abc", {R(0, 3)}, -1, "zz", "abc", {{0, 3}}},
    {"shift later ranges", "a\tbc", {R(0, 1), R(2, 2)}, 1, "\\011", "a\\011bc", {{0, 1}, {5, 2}}},
  };
  for (const Case& c : cases) {
    CFormattedTextLine line(c.text, c.ranges);
    line.ReplaceChar(c.index, c.replacement);
    EXPECT_EQ(line.text, c.expectedText) << c.name;
    EXPECT_EQ(Spans(line.ranges), c.expectedSpans) << c.name;
  }
}

TEST(FormattedTextLine, AttributesAndGetText) {
  CFormattedTextLine line("x", {R(0, 1)});
  EXPECT_FALSE(line.GetAttribute(0).isValid());
  line.SetAttribute(0, "a");
  line.SetAttribute(0, "b");
  EXPECT_EQ(line.GetAttribute(0).toString(), "b");
  // Setting a key again replaces its value, so one entry remains.
  EXPECT_EQ(line.attributes.size(), 1);
  line.GetText(nullptr, nullptr);  // both outputs skipped
  QString t;
  line.GetText(&t, nullptr);
  EXPECT_EQ(t, "x");
}

TEST(TextViewerStore, PrefixModeAndText) {
  CTextViewerStore store;
  store.lines << new CFormattedTextLine("hello", {R(1, 2)});
  store.lines << new CFormattedTextLine("world", {});
  store.lines.last()->SetAttribute(FTL_ATTR_PREFIX, "f.c:3");
  store.prefixMode = 1;
  struct Case { int n; QString text; QList<QPair<int, int>> spans; };
  const Case cases[] = {{0, " hello", {{2, 2}}}, {1, "f.c:3 world", {}}, {5, "unchanged", {}}, {-1, "unchanged", {}}};
  for (const Case& c : cases) {
    QString text = "unchanged";
    FORMAT_RANGES ranges;
    store.GetLine(c.n, &text, &ranges);
    EXPECT_EQ(text, c.text) << c.n;
    EXPECT_EQ(Spans(ranges), c.spans) << c.n;
  }
  // The whole text leaves prefixes out even in prefix mode, and it ends the last line with a line
  // feed too.
  EXPECT_EQ(store.GetText(), "hello\nworld\n");
  store.Clear();
  EXPECT_EQ(store.Count(), 0);
}

class TextViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_App();
    viewer = new CTextViewer();
    viewer->resize(300, 200);
    viewer->store = &store;
  }
  // Runs before the fixture's members are destroyed, so the viewer never outlives the store it
  // points to.
  void TearDown() override { delete viewer; }
  void Fill(const QStringList& lines) {
    for (const QString& l : lines) store.lines << new CFormattedTextLine(l, {});
  }
  // Keys go to the canvas, not to the viewer itself. sendEvent returns after the event is handled,
  // so callers can check the cursor at once.
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(viewer->canvas, &e);
  }
  CTextViewerStore store;
  CTextViewer* viewer = nullptr;
};

TEST_F(TextViewerTest, EmptyStore) {
  viewer->SelectAll();
  EXPECT_EQ(viewer->cursor, QPoint(0, 0));
  EXPECT_EQ(viewer->anchor, QPoint(0, 0));
  EXPECT_EQ(viewer->GetSelectedText(), "");
  viewer->grab();  // paints the background only, without crashing
}

TEST_F(TextViewerTest, KeyboardMoves) {
  Fill({QString(50, 'a'), "short", QString(60, 'b')});
  struct Step { int key; Qt::KeyboardModifiers mods; QPoint expected; };
  // The steps share one viewer, and each starts where the previous one left the cursor, so a step
  // added in the middle changes what later ones must expect. Points hold the column in x and the
  // line in y.
  const Step steps[] = {
    {Qt::Key_End, Qt::NoModifier, QPoint(50, 0)},
    {Qt::Key_Left, Qt::NoModifier, QPoint(49, 0)},
    {Qt::Key_Left, Qt::NoModifier, QPoint(48, 0)},
    {Qt::Key_Right, Qt::NoModifier, QPoint(49, 0)},
    {Qt::Key_Down, Qt::NoModifier, QPoint(5, 1)},   // clamped on the short line
    {Qt::Key_Down, Qt::NoModifier, QPoint(49, 2)},  // remembered column returns
    {Qt::Key_Down, Qt::NoModifier, QPoint(49, 2)},  // stays on the last line
    {Qt::Key_End, Qt::ControlModifier, QPoint(60, 2)},
    {Qt::Key_Right, Qt::NoModifier, QPoint(0, 2)},  // past the end of the last line
    {Qt::Key_Left, Qt::NoModifier, QPoint(5, 1)},   // wraps to the end of the previous line
    {Qt::Key_Home, Qt::ControlModifier, QPoint(0, 0)},
  };
  int i = 0;
  for (const Step& s : steps) {
    Key(s.key, s.mods);
    EXPECT_EQ(viewer->cursor, s.expected) << "step " << i++;
  }
  // No step held Shift, so the anchor must have followed the cursor each time.
  EXPECT_FALSE(viewer->HasSelection());
}

TEST_F(TextViewerTest, Selections) {
  Fill({"first line", "second", "third line"});
  EXPECT_EQ(viewer->GetSelectedText(), "first line");  // no selection: the cursor line
  viewer->SetCursorPos(QPoint(10, 0), false, false);
  // With true as the second argument the anchor stays at (10, 0), and the text between it and the
  // new position becomes the selection.
  viewer->SetCursorPos(QPoint(3, 2), true, false);
  EXPECT_EQ(viewer->GetSelectedText(), "second\nthi");  // starts at a line end: no leading line feed
  viewer->SetCursorPos(QPoint(2, 1), false, false);
  viewer->SetCursorPos(QPoint(5, 1), true, false);
  EXPECT_EQ(viewer->GetSelectedText(), "con");
  // The anchor is still at column 2, so moving to column 1 selects only the character between
  // them.
  viewer->SetCursorPos(QPoint(1, 1), true, false);  // backwards
  EXPECT_EQ(viewer->GetSelectedText(), "e");
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(viewer->GetSelectedText(), "first line\nsecond\nthird line");
  EXPECT_FALSE(viewer->grab().isNull());
}

TEST_F(TextViewerTest, PointToPositionClampsToLine) {
  Fill({"abc"});
  const int lh = viewer->GetLineHeight();
  ASSERT_GT(lh, 0);
  EXPECT_EQ(viewer->PosFromPoint(QPoint(0, 0)), QPoint(0, 0));
  // The point is far to the right of the text, so the result is column 3, the position after the
  // last character.
  EXPECT_EQ(viewer->PosFromPoint(QPoint(1000, lh / 2)), QPoint(3, 0));
}

}  // namespace
