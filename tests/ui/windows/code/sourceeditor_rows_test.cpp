// The source editor's rows, positions, edit path, modified state, cursor,
// selection and geometry, without a program file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <memory>

#include "foundation/app/appvars.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/sourceeditor.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

QString Lines(int n, int width = 10) {
  QString t;
  for (int i = 1; i <= n; i++) t += QString(width, QLatin1Char('a' + i % 26)) + QLatin1Char('\n');
  return t;
}

struct EditorFixture : ::testing::Test {
  CSourceEditor editor;
  QScrollBar h{Qt::Horizontal};
  QScrollBar v{Qt::Vertical};
  void SetUp() override {
    APPVAR_Set(PREF_SHOW_EXP_INDICATORS, 1);
    APPVAR_Set(PREF_LINE_NUMBER_FREQ, 2);
    editor.OnFontChanged(GUI_GetFont(FONT_SRC_CODE));
    editor.resize(600, 300);
    editor.SetScrollBars(&h, &v);
    // The active window, as where the user types: a key goes to the
    // application's shortcuts first, and they follow the active window's
    // focus (another window's Return shortcut would take the key).
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&editor, &e);
  }
};

TEST_F(EditorFixture, RowsOfTexts) {
  struct Case {
    const char* text;
    int rows;
    int lastLength;
    int firstLength;
  } cases[] = {
      {"", 0, 0, 0},
      {"one", 1, 3, 3},
      {"a\nbc\n", 3, 0, 1},
      {"a\r\nbc\r\nd", 3, 1, 2},  // "\r" stays the row's last character
      {"\n", 2, 0, 0},
      {"x\n\n\ny", 4, 1, 1},
  };
  for (const Case& c : cases) {
    editor.SetDocument(QString::fromLatin1(c.text), QStringLiteral("/tmp/rows.c"));
    ASSERT_EQ(editor.GetRowCount(), c.rows) << c.text;
    if (c.rows == 0) continue;
    EXPECT_EQ(editor.GetRow(c.rows - 1).textLength, c.lastLength) << c.text;
    EXPECT_EQ(editor.GetRow(0).textLength, c.firstLength) << c.text;
    for (int r = 0; r < c.rows; r++) EXPECT_EQ(editor.GetRow(r).line, r + 1) << c.text;
  }
  editor.SetDocument(QStringLiteral("a\r\nb"), QStringLiteral("/tmp/rows.c"));
  EXPECT_EQ(editor.GetRow(0).Text().toString(), QStringLiteral("a\r"));
  // Rows outside the document read as the shared empty row.
  EXPECT_EQ(editor.GetRow(-1).textStart, -1);
  EXPECT_EQ(editor.GetRow(2).textStart, -1);
  EXPECT_EQ(editor.GetRow(99).textLength, 0);
  // Non-ASCII rows are flagged for measuring by the font metrics.
  editor.SetDocument(QString::fromUtf8("abc\n\xc3\xa4x"), QStringLiteral("/tmp/rows.c"));
  EXPECT_EQ(editor.GetRow(0).asciiOnly, 1);
  EXPECT_EQ(editor.GetRow(1).asciiOnly, 0);
}

TEST_F(EditorFixture, TextPositionOfLocations) {
  editor.SetTabWidth(4);
  editor.SetDocument(QStringLiteral("int a;\n\tb = 1;\nc\n"), QStringLiteral("/tmp/pos.c"));
  struct Case {
    U32 line, column;
    int x, y;
  } cases[] = {
      {0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 1}, {3, 0, 0, 2},
      {5, 0, 0, 4},   // past the last line: at or beyond the row count
      {9, 0, 0, 8},   // s already beyond the last row
      {1, 3, 3, 0},   // a character index is a display column
      {2, 1, 4, 1},   // after the tab
      {2, 2, 5, 1},
      {1, 6, 0, 0},   // at the line's length: column 0 on the line's row
      {1, 50, 0, 0},
  };
  for (const Case& c : cases) {
    const QPoint p = editor.GetTextPos(CSrcLoc(1, c.line, c.column));
    EXPECT_EQ(p, QPoint(c.x, c.y)) << "line " << c.line << " column " << c.column;
  }
  // No program: an address has no source location and is not shown.
  EXPECT_EQ(editor.GetAddrTextPos(0x100), QPoint(0, 0));
}

TEST_F(EditorFixture, FileNumbersKeepTheCaseOfPaths) {
  EXPECT_NE(CSourceWindow::GetFileNo(QStringLiteral("/src/Main.c")), CSourceWindow::GetFileNo(QStringLiteral("/src/main.c")));
  EXPECT_EQ(CSourceWindow::GetFileNo(QStringLiteral("/src/main.c")), CSourceWindow::GetFileNo(QStringLiteral("/src/main.c")));
}

TEST_F(EditorFixture, ReturnAtTheEndOfLineTenReportsTheInsertedLine) {
  editor.SetDocument(Lines(20), QStringLiteral("/tmp/ret.c"));
  editor.setFocus();
  editor.SetCursor(QPoint(10, 9));
  QSignalSpy edited(&editor, &CSourceEditor::DocumentEdited);
  Key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  ASSERT_EQ(edited.count(), 1);
  const EDIT_EVENT e = edited.at(0).at(0).value<EDIT_EVENT>();
  EXPECT_EQ(e.kind, 1);
  EXPECT_EQ(e.lineDiff, 1);
  EXPECT_EQ(e.firstLine, 9);
  EXPECT_EQ(editor.GetCursor(), QPoint(0, 10));
  EXPECT_EQ(editor.GetRowCount(), 22);
  // Backspace joins the lines again: one line removed.
  Key(Qt::Key_Backspace);
  const EDIT_EVENT r = edited.at(1).at(0).value<EDIT_EVENT>();
  EXPECT_EQ(r.kind, 2);
  EXPECT_EQ(r.lineDiff, -1);
  EXPECT_EQ(r.firstLine, 10);
  EXPECT_EQ(editor.GetCursor(), QPoint(10, 9));
  // Typing keeps the line count.
  Key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  EXPECT_EQ(edited.at(2).at(0).value<EDIT_EVENT>().kind, 0);
  EXPECT_EQ(editor.GetRow(9).Text().toString(), QString(10, QLatin1Char('k')) + QLatin1Char('x'));
}

TEST_F(EditorFixture, ModifiedStateAcrossSaveEditAndUndo) {
  const QString path = QStringLiteral("/tmp/mod.c");
  editor.SetDocument(QStringLiteral("abc\n"), path);
  const U32 no = editor.GetFileNo();
  editor.setFocus();
  EXPECT_FALSE(editor.IsDocumentModified(no));
  editor.SetCursor(QPoint(3, 0));
  QSignalSpy state(&editor, &CSourceEditor::DocumentStateChanged);
  Key(Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
  EXPECT_TRUE(editor.IsDocumentModified(no));
  ASSERT_GE(state.count(), 1);
  EXPECT_TRUE(state.last().at(1).toBool());

  // Saved with undo steps: one edit modifies, undoing it leaves it modified.
  editor.MarkSaved(no);
  EXPECT_FALSE(editor.IsDocumentModified(no));
  // Away from the last insertion, so that the buffer keeps a separate step.
  editor.SetCursor(QPoint(0, 0));
  Key(Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
  EXPECT_TRUE(editor.IsDocumentModified(no));
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(editor.GetRow(0).Text().toString(), QStringLiteral("abcd"));  // only the second edit undone
  EXPECT_TRUE(editor.IsDocumentModified(no));

  // Saved without undo steps: the undo makes it unmodified.
  editor.CloseDocument(no);
  EXPECT_FALSE(editor.HasEditBuffer(no));
  editor.SetDocument(QStringLiteral("abc\n"), path);
  editor.SetCursor(QPoint(3, 0));
  editor.MarkSaved(no);
  Key(Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
  EXPECT_TRUE(editor.IsDocumentModified(no));
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(editor.GetRow(0).Text().toString(), QStringLiteral("abc"));
  EXPECT_FALSE(editor.IsDocumentModified(no));
}

TEST_F(EditorFixture, ReopeningADocumentWithAnEditBufferShowsTheEdits) {
  const QString a = QStringLiteral("/tmp/a.c"), b = QStringLiteral("/tmp/b.c");
  editor.SetDocument(QStringLiteral("aaa\n"), a);
  editor.setFocus();
  editor.SetCursor(QPoint(0, 0));
  Key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  editor.SetDocument(QStringLiteral("bbb\n"), b);
  EXPECT_EQ(editor.GetRow(0).Text().toString(), QStringLiteral("bbb"));
  editor.SetDocument(QStringLiteral("aaa\n"), a);
  EXPECT_EQ(editor.GetRow(0).Text().toString(), QStringLiteral("xaaa"));
  editor.CloseAllDocuments();
  editor.SetDocument(QStringLiteral("aaa\n"), a);
  EXPECT_EQ(editor.GetRow(0).Text().toString(), QStringLiteral("aaa"));
}

TEST_F(EditorFixture, NavigationKeys) {
  // Rows of lengths 10, 2, 10, ...
  QString text;
  for (int i = 0; i < 100; i++) text += (i % 2 ? QStringLiteral("bb") : QString(10, QLatin1Char('a'))) + QLatin1Char('\n');
  text.chop(1);
  editor.SetDocument(text, QStringLiteral("/tmp/nav.c"));
  editor.setFocus();
  struct Case {
    QPoint from;
    int key;
    Qt::KeyboardModifiers mods;
    QPoint to;
  } cases[] = {
      {{3, 4}, Qt::Key_Down, Qt::NoModifier, {2, 5}},
      {{0, 5}, Qt::Key_Left, Qt::NoModifier, {10, 4}},   // to the end of the previous row
      {{0, 0}, Qt::Key_Left, Qt::NoModifier, {0, 0}},
      {{2, 5}, Qt::Key_Right, Qt::NoModifier, {0, 6}},   // to column 0 of the next row
      {{10, 99}, Qt::Key_Right, Qt::NoModifier, {2, 99}}, // clamped on the last row
      {{4, 0}, Qt::Key_Up, Qt::NoModifier, {4, 0}},
      {{4, 99}, Qt::Key_Down, Qt::NoModifier, {4, 99}},
      {{4, 7}, Qt::Key_Home, Qt::NoModifier, {0, 7}},
      {{1, 7}, Qt::Key_End, Qt::NoModifier, {2, 7}},
      {{4, 7}, Qt::Key_Home, Qt::ControlModifier, {0, 0}},
      {{4, 7}, Qt::Key_End, Qt::ControlModifier, {2, 99}},
  };
  for (const Case& c : cases) {
    editor.SetCursor(c.from);
    Key(c.key, c.mods);
    EXPECT_EQ(editor.GetCursor(), c.to) << "key " << c.key << " from " << c.from.x() << "," << c.from.y();
  }
  // The sticky column survives a short row.
  editor.SetCursor(QPoint(3, 4));
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(editor.GetSelAnchor(), QPoint(3, 4));
  EXPECT_EQ(editor.GetSelEnd(), QPoint(2, 5));
  EXPECT_EQ(editor.GetStickyColumn(), 3);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(editor.GetCursor(), QPoint(3, 6));
  EXPECT_FALSE(editor.IsBlockSelection());
  // Alt+Shift: a block selection in virtual space.
  editor.ResetSelection();
  editor.SetCursor(QPoint(3, 4));
  Key(Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_TRUE(editor.IsBlockSelection());
  EXPECT_EQ(editor.GetCursor(), QPoint(3, 5));
  // Page Down with the page step from near the end stops on the last row.
  editor.ResetSelection();
  v.setPageStep(20);
  editor.SetCursor(QPoint(0, 95));
  Key(Qt::Key_PageDown);
  EXPECT_EQ(editor.GetCursor().y(), 99);
  // Ctrl+Right at the end of a line: column 0 of the next row.
  editor.SetCursor(QPoint(10, 2));
  Key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(editor.GetCursor(), QPoint(0, 3));
}

// A block selection grows sideways into virtual space; without Alt or an
// open block the row's end still holds; a plain A is taken and moves nothing.
TEST_F(EditorFixture, BlockSelectionMovesSidewaysIntoVirtualSpace) {
  editor.SetDocument(QStringLiteral("0123456789\nbb\n0123456789\n"), QStringLiteral("/tmp/virt.c"));
  editor.setFocus();
  const Qt::KeyboardModifiers block = Qt::ShiftModifier | Qt::AltModifier;
  struct Case {
    QPoint from;
    int key;
    Qt::KeyboardModifiers mods;
    QPoint to;
  } cases[] = {
      {{2, 1}, Qt::Key_Right, block, {3, 1}},                  // past the end of "bb"
      {{5, 1}, Qt::Key_Right, block, {6, 1}},                  // further out
      {{5, 1}, Qt::Key_Left, block, {4, 1}},                   // back, still beyond the text
      {{0, 1}, Qt::Key_Left, block, {0, 1}},                   // never left of column 0
      {{2, 1}, Qt::Key_Right, Qt::ShiftModifier, {0, 2}},      // stream: to the next row
      {{5, 1}, Qt::Key_Left, Qt::NoModifier, {2, 1}},          // plain: clamped to the row
  };
  for (const Case& c : cases) {
    editor.ResetSelection();
    editor.SetCursor(c.from);
    Key(c.key, c.mods);
    EXPECT_EQ(editor.GetCursor(), c.to) << "key " << c.key << " from " << c.from.x() << "," << c.from.y();
  }
  // An open block selection lets Shift alone move freely too.
  editor.ResetSelection();
  editor.SetCursor(QPoint(1, 0));
  Key(Qt::Key_Down, block);
  ASSERT_TRUE(editor.IsBlockSelection());
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(editor.GetCursor(), QPoint(3, 1));
  EXPECT_EQ(editor.GetSelEnd(), QPoint(3, 1));
  // A plain A in view mode (no text, as with Alt) is taken and moves nothing.
  editor.SetCursor(QPoint(4, 2));
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier);
  EXPECT_TRUE(editor.OnKeyPressed(&a));
  EXPECT_EQ(editor.GetCursor(), QPoint(4, 2));
}

// Shift+click grows an open or empty selection; a selection whose ends do
// not both stand somewhere is left as it is.
TEST_F(EditorFixture, ShiftClickExtendsOnlyAnOpenOrEmptySelection) {
  editor.SetDocument(QStringLiteral("0123456789\n0123456789\n0123456789\n"), QStringLiteral("/tmp/ext.c"));
  const auto at = [&](int column, int row) {
    const QPoint w = editor.GetWindowPos(QPoint(column, row));
    return QPoint(w.x() + 1, w.y() + editor.GetLineHeight() / 2);
  };
  // Empty (both ends in one place): the selection runs from there.
  editor.SetSelection(QPoint(2, 0), QPoint(2, 0), false);
  QTest::mouseClick(editor.Canvas(), Qt::LeftButton, Qt::ShiftModifier, at(5, 1));
  EXPECT_EQ(editor.GetSelAnchor(), QPoint(2, 0));
  EXPECT_EQ(editor.GetSelEnd(), QPoint(5, 1));
  // Open: the end moves, the anchor stays.
  QTest::mouseClick(editor.Canvas(), Qt::LeftButton, Qt::ShiftModifier, at(7, 2));
  EXPECT_EQ(editor.GetSelAnchor(), QPoint(2, 0));
  EXPECT_EQ(editor.GetSelEnd(), QPoint(7, 2));
  // An anchor without an end: nothing to extend.
  editor.SetSelection(QPoint(3, 1), QPoint(-1, -1), false);
  QTest::mouseClick(editor.Canvas(), Qt::LeftButton, Qt::ShiftModifier, at(6, 2));
  EXPECT_EQ(editor.GetSelAnchor(), QPoint(3, 1));
  EXPECT_EQ(editor.GetSelEnd(), QPoint(-1, -1));
}

TEST_F(EditorFixture, SelectionOrderingAndCopiedText) {
  editor.SetTabWidth(4);
  editor.SetDocument(QStringLiteral("a\tb\nline two\nthird\nfour\n"), QStringLiteral("/tmp/sel.c"));
  QPoint s, e;
  editor.SetSelection(QPoint(2, 1), QPoint(5, 3), true);
  editor.GetOrderedSelection(&s, &e);
  EXPECT_EQ(s, QPoint(2, 1));
  EXPECT_EQ(e, QPoint(5, 4));
  editor.SetSelection(QPoint(5, 3), QPoint(2, 1), true);
  editor.GetOrderedSelection(&s, &e);
  EXPECT_EQ(s, QPoint(2, 1));
  EXPECT_EQ(e, QPoint(5, 4));
  editor.SetSelection(QPoint(7, 4), QPoint(1, 4), false);
  editor.GetOrderedSelection(&s, &e);
  EXPECT_EQ(s, QPoint(1, 4));
  EXPECT_EQ(e, QPoint(7, 4));
  // Copy over a tab gives blanks; block mode takes the columns of each row.
  editor.SetSelection(QPoint(0, 0), QPoint(5, 0), false);
  EXPECT_EQ(editor.GetSelectedText(), QStringLiteral("a   b"));
  editor.SetSelection(QPoint(1, 1), QPoint(3, 2), true);
  EXPECT_EQ(editor.GetSelectedText(), QStringLiteral("in\nhi"));
  editor.SetSelection(QPoint(5, 1), QPoint(2, 2), false);
  EXPECT_EQ(editor.GetSelectedText(), QStringLiteral("two\nth"));
  // Every row; the empty last row adds nothing after the final line break.
  editor.SelectAll();
  EXPECT_EQ(editor.GetSelectedText(), QStringLiteral("a   b\nline two\nthird\nfour\n"));
  // A stretch beyond the row's end is cut to it.
  editor.SelectText(QPoint(6, 1), 10);
  EXPECT_EQ(editor.GetSelectedText(), QStringLiteral("wo"));
  EXPECT_EQ(editor.GetCursor(), QPoint(8, 1));
}

// Select All copies the document's text exactly, whatever its line ends.
TEST_F(EditorFixture, SelectAllCopiesExactlyTheText) {
  const QString cases[] = {
      QStringLiteral("one\ntwo\n"), QStringLiteral("one\ntwo"),  QStringLiteral("one\r\ntwo\r\n"),
      QStringLiteral("one\r\ntwo"), QStringLiteral("\n"),        QStringLiteral("\n\n"),
      QStringLiteral("x"),          QStringLiteral("mixed\rcr\r\nlf\n"), QString()};
  for (const QString& text : cases) {
    SCOPED_TRACE(text.toStdString());
    editor.SetDocument(text, QStringLiteral("/tmp/all.c"));
    editor.SelectAll();
    EXPECT_EQ(editor.HasSelection(), !text.isEmpty());
    EXPECT_EQ(editor.GetSelectedText(), text);
    editor.OnActionCopyTriggered();
    if (!text.isEmpty()) {
      EXPECT_EQ(QApplication::clipboard()->text(), text);
    }
  }
  // An end beyond the last row reads as the last row's end.
  editor.SetDocument(QStringLiteral("ab\ncd\n"), QStringLiteral("/tmp/all.c"));
  editor.SetSelection(QPoint(1, 0), QPoint(0, 5), false);
  EXPECT_EQ(editor.GetSelectedText(), QStringLiteral("b\ncd\n"));
  editor.SetSelection(QPoint(1, 1), QPoint(2, 9), true);
  EXPECT_EQ(editor.GetSelectedText(), QStringLiteral("d\n"));
}

TEST_F(EditorFixture, GeometryFigures) {
  const int cw = editor.GetCharWidth();
  const int lh = editor.GetLineHeight();
  ASSERT_GT(cw, 0);
  editor.SetDocument(Lines(1234, 3), QStringLiteral("/tmp/geo.c"));
  EXPECT_EQ(editor.GetDigits(), 4);
  EXPECT_EQ(editor.GetTextLeftMargin(), 2 + cw * 4 + 4 + lh);
  APPVAR_Set(PREF_SHOW_EXP_INDICATORS, 0);
  EXPECT_EQ(editor.GetTextLeftMargin(), 2 + cw * 4 + 6);
  editor.SetLineNumbersShown(false);
  EXPECT_EQ(editor.GetTextLeftMargin(), 4);
  editor.SetLineNumbersShown(true);
  APPVAR_Set(PREF_SHOW_EXP_INDICATORS, 1);
  // Indicator square: trunc(lh / 1.66666) made even, centred in the row.
  int side = static_cast<int>(lh / 1.66666);
  if (side & 1) side++;
  const QRect sq = editor.GetExpansionIndicatorRect(2);
  EXPECT_EQ(sq.width(), side);
  EXPECT_EQ(sq.top(), 2 * lh + (lh - side) / 2);
  if (lh == 16) {
    EXPECT_EQ(side, 10);
    EXPECT_EQ(sq.top() - 2 * lh, 3);
  }
  // 250 rows in a view of seven visible rows: range 0 to 244, page step 6.
  editor.SetDocument(Lines(249, 3), QStringLiteral("/tmp/geo2.c"));
  ASSERT_EQ(editor.GetRowCount(), 250);
  editor.resize(600, 6 * lh + 4);
  QApplication::processEvents();
  editor.UpdateScrollBars();
  EXPECT_EQ(editor.GetVisibleRowCount(), 7);
  EXPECT_EQ(v.minimum(), 0);
  EXPECT_EQ(v.maximum(), 244);
  EXPECT_EQ(v.pageStep(), 6);
  // Widget points and columns round-trip on an ASCII row.
  const QPoint w = editor.GetWindowPos(QPoint(2, 3));
  EXPECT_EQ(w, QPoint(editor.GetTextLeftMargin() + 2 * cw, 3 * lh));
  EXPECT_EQ(editor.GetColumnAt(QPoint(w.x() - 2, w.y() + 1), false, false), 2);
}

TEST_F(EditorFixture, LineNumbersAndCursorLineColour) {
  editor.SetDocument(Lines(30), QStringLiteral("/tmp/ln.c"));
  editor.SetCursor(QPoint(0, 2));
  const U32 cursorLine = GUI_GetColor(COLOR_SELECTION_SRC_VIEWER).rgb();
  EXPECT_EQ(editor.GetRowBackgroundColor(2), cursorLine);
  editor.SetSelection(QPoint(0, 2), QPoint(3, 2), false);
  EXPECT_EQ(editor.GetRowBackgroundColor(2), GUI_GetBaseColor().rgb());
  editor.ResetSelection();
  // A PC line keeps its own colour on the cursor row.
  editor.LineHighlights()[3] = GUI_GetColor(COLOR_PC_ACTIVE).rgb();
  editor.SetPc(0x100, CSrcLoc(editor.GetFileNo(), 3));
  EXPECT_EQ(editor.GetRowBackgroundColor(2), GUI_GetColor(COLOR_PC_ACTIVE).rgb());
  editor.ClearHighlights(GUI_GetColor(COLOR_PC_ACTIVE));
  EXPECT_TRUE(editor.LineHighlights().isEmpty());
  // Every frequency paints without trouble offscreen.
  for (int f = 0; f <= 5; f++) {
    APPVAR_Set(PREF_LINE_NUMBER_FREQ, f);
    QImage img(editor.Canvas()->size(), QImage::Format_RGB32);
    editor.Canvas()->render(&img);
  }
  APPVAR_Set(PREF_LINE_NUMBER_FREQ, 2);
}

// The shaped span texts are kept across paints and documents; after a new
// tab width or font the rows paint as in an editor that had them from the
// start, and a second document with the same texts paints as itself.
TEST_F(EditorFixture, ColouredRowsPaintAsAFreshEditorAfterTabAndFontChanges) {
  const QString doc = QStringLiteral("int a;\n\tint b = 1; // c\n\t\tb = \"s\";\n");
  auto image = [](CSourceEditor& e) {
    QImage img(e.Canvas()->size(), QImage::Format_RGB32);
    e.Canvas()->render(&img);
    return img;
  };
  auto fresh = [&](int tab, const QFont& font, const QString& text) {
    auto e = std::make_unique<CSourceEditor>();
    e->OnFontChanged(font);
    e->resize(600, 300);
    e->SetTabWidth(tab);
    e->SetDocument(text, QStringLiteral("/tmp/shaped.c"));
    e->show();
    return e;
  };
  QScrollBar h2{Qt::Horizontal}, v2{Qt::Vertical};
  const QFont font = GUI_GetFont(FONT_SRC_CODE);
  editor.SetTabWidth(2);
  editor.SetDocument(doc, QStringLiteral("/tmp/shaped.c"));
  const QImage two = image(editor);
  editor.SetTabWidth(4);
  const QImage four = image(editor);
  EXPECT_NE(two, four);
  auto other = fresh(4, font, doc);
  other->SetScrollBars(&h2, &v2);
  EXPECT_EQ(four, image(*other));
  QFont big = font;
  big.setPointSize(font.pointSize() > 0 ? font.pointSize() + 6 : 18);
  editor.OnFontChanged(big);
  other->OnFontChanged(big);
  EXPECT_EQ(image(editor), image(*other));
  const QString doc2 = QStringLiteral("\tint b = 1; // c\nint a;\n");
  editor.SetDocument(doc2, QStringLiteral("/tmp/shaped2.c"));
  auto third = fresh(4, big, doc2);
  third->SetScrollBars(&h2, &v2);
  EXPECT_EQ(image(editor), image(*third));
}

// A key typed over a block selection acts on every row of the block, and
// the next key on every row again at the new column (the block's lines,
// not the hidden buffer's wrapped lines); the rows equal those of the text
// loaded afresh.
TEST_F(EditorFixture, BlockEditsActOnEveryRow) {
  const QString path = QStringLiteral("/tmp/block.c");
  editor.CloseAllDocuments();
  editor.SetDocument(QStringLiteral("abcdef\nghijkl\nmnopqr\nstu\n"), path);
  editor.setFocus();
  editor.SetSelection(QPoint(1, 0), QPoint(3, 2), true);
  editor.SetCursor(QPoint(3, 2));
  CSourceEditor loaded;
  auto same = [&] {
    loaded.SetDocument(editor.GetText(), path);
    if (loaded.GetRowCount() != editor.GetRowCount()) return false;
    for (I32 r = 0; r < loaded.GetRowCount(); r++) {
      const SRC_ROW& a = editor.GetRow(r);
      const SRC_ROW& b = loaded.GetRow(r);
      if (a.Text() != b.Text() || a.line != b.line || a.textStart != b.textStart) return false;
    }
    return true;
  };
  Key(Qt::Key_X, Qt::NoModifier, QStringLiteral("X"));
  EXPECT_EQ(editor.GetText(), QStringLiteral("aXdef\ngXjkl\nmXpqr\nstu\n"));
  EXPECT_TRUE(same());
  Key(Qt::Key_Y, Qt::NoModifier, QStringLiteral("Y"));
  EXPECT_EQ(editor.GetText(), QStringLiteral("aXYdef\ngXYjkl\nmXYpqr\nstu\n"));
  EXPECT_TRUE(same());
  Key(Qt::Key_Backspace);
  EXPECT_EQ(editor.GetText(), QStringLiteral("aXdef\ngXjkl\nmXpqr\nstu\n"));
  EXPECT_TRUE(same());
}

// The edit buffer holds only the lines around the edits. Edits thousands
// of lines apart share one undo history: undo and redo walk it in order, as
// in a plain text editor given the same keys, and the rows stay those of
// the text loaded afresh.
TEST_F(EditorFixture, EditsFarApartShareOneUndoHistory) {
  const QString path = QStringLiteral("/tmp/far.c");
  const QString start = Lines(6000);
  editor.CloseAllDocuments();
  editor.SetDocument(start, path);
  editor.setFocus();
  QPlainTextEdit plain;
  plain.setPlainText(start);
  CSourceEditor loaded;
  auto key = [&](int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
    Key(k, mods, text);
    QKeyEvent e(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(&plain, &e);
  };
  auto at = [&](int column, int line) {
    editor.ResetSelection();
    editor.SetCursor(QPoint(column, line));
    QTextCursor c(plain.document());
    c.setPosition(plain.document()->findBlockByNumber(line).position() + column);
    plain.setTextCursor(c);
  };
  auto same = [&](const char* step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(editor.GetText(), plain.toPlainText());
    const QTextCursor c = plain.textCursor();
    EXPECT_EQ(editor.GetCursor(), QPoint(c.positionInBlock(), c.blockNumber()));
    loaded.SetDocument(editor.GetText(), path);
    ASSERT_EQ(editor.GetRowCount(), loaded.GetRowCount());
    for (I32 r = 0; r < loaded.GetRowCount(); r++) {
      const SRC_ROW& got = editor.GetRow(r);
      const SRC_ROW& want = loaded.GetRow(r);
      ASSERT_TRUE(got.Text() == want.Text() && got.line == want.line && got.textStart == want.textStart &&
                  got.lineStartState == want.lineStartState)
          << "row " << r;
    }
  };
  at(3, 10);
  key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  key(Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
  same("typed at line 10");
  // A small buffer, not the document's 6001 lines.
  EXPECT_LT(editor.GetEditBuffer()->document()->blockCount(), 2100);
  at(5, 4000);
  key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  same("a line break at line 4000");
  at(0, 20);
  key(Qt::Key_Backspace);
  same("lines 19 and 20 joined");
  at(2, 5990);
  key(Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
  same("typed at line 5990");
  for (int i = 0; i < 4; i++) {
    key(Qt::Key_Z, Qt::ControlModifier);
    same("undo");
  }
  EXPECT_EQ(editor.GetText(), start);
  key(Qt::Key_Z, Qt::ControlModifier);  // nothing left to undo
  EXPECT_EQ(editor.GetText(), start);
  for (int i = 0; i < 2; i++) {
    key(Qt::Key_Y, Qt::ControlModifier);
    same("redo");
  }
  // A key that changes nothing far away keeps the redo steps.
  at(0, 6000);
  key(Qt::Key_Delete);
  same("delete at the end");
  key(Qt::Key_Y, Qt::ControlModifier);
  same("redo after a far key");
  // A document saved, edited far away and undone back is unmodified when
  // the save had no undo steps.
  const U32 no = editor.GetFileNo();
  editor.CloseDocument(no);
  editor.SetDocument(start, path);
  editor.MarkSaved(no);
  editor.SetCursor(QPoint(0, 5));
  Key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  editor.SetCursor(QPoint(0, 5500));
  Key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  EXPECT_TRUE(editor.IsDocumentModified(no));
  Key(Qt::Key_Z, Qt::ControlModifier);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(editor.GetText(), start);
  EXPECT_FALSE(editor.IsDocumentModified(no));
  EXPECT_EQ(editor.GetBufferText(no), start);
  // Another document shown meanwhile: the edited text waits whole.
  editor.SetCursor(QPoint(0, 3000));
  Key(Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
  const QString edited = editor.GetText();
  editor.SetDocument(QStringLiteral("other\n"), QStringLiteral("/tmp/other.c"));
  EXPECT_EQ(editor.GetBufferText(no), edited);
  editor.SetDocument(start, path);
  EXPECT_EQ(editor.GetText(), edited);
  editor.SetCursor(QPoint(1, 3000));
  Key(Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
  EXPECT_EQ(editor.GetRow(3000).Text().left(3).toString(), QStringLiteral("yzl"));
}

// Random keys at random lines of a long document (typing, line breaks,
// deletions, selections typed over, pastes of two lines, undo and redo):
// the edit buffer moves and grows with its history, and text, cursor and
// rows stay those of a plain text editor given the same keys.
TEST_F(EditorFixture, RandomEditsAcrossALongDocumentMatchAPlainTextEditor) {
  QRandomGenerator rng(77);
  const QString path = QStringLiteral("/tmp/long.c");
  const QString start = Lines(6000, 12);
  CSourceEditor loaded;
  for (int round = 0; round < 6; round++) {
    editor.CloseAllDocuments();
    editor.SetDocument(start, path);
    editor.setFocus();
    editor.ResetSelection();
    editor.SetCursor(QPoint(0, 0));
    QPlainTextEdit plain;
    plain.setPlainText(start);
    QString log;
    for (int i = 0; i < 60; i++) {
      const quint32 pick = rng.bounded(14u);
      if (pick >= 10) {
        // Shift+Left, Shift+Right, Delete, or a paste of two lines.
        const int other = pick == 10 ? Qt::Key_Left : pick == 11 ? Qt::Key_Right : pick == 12 ? Qt::Key_Delete : Qt::Key_V;
        const Qt::KeyboardModifiers otherMods =
            pick <= 11 ? Qt::ShiftModifier : pick == 13 ? Qt::ControlModifier : Qt::NoModifier;
        if (pick == 13) QApplication::clipboard()->setText(QStringLiteral("p1\np2"));
        log += QStringLiteral("%1/%2 ").arg(other, 0, 16).arg(int(otherMods), 0, 16);
        Key(other, otherMods);
        QKeyEvent otherEvent(QEvent::KeyPress, other, otherMods, QString());
        QApplication::sendEvent(&plain, &otherEvent);
        ASSERT_EQ(editor.GetText(), plain.toPlainText()) << "round " << round << " keys " << log.toStdString();
        if (plain.textCursor().hasSelection()) {
          // Typed over at once: a plain arrow collapses a selection
          // differently in the two editors.
          Key(Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
          QKeyEvent typed(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
          QApplication::sendEvent(&plain, &typed);
          log += QStringLiteral("b ");
          ASSERT_EQ(editor.GetText(), plain.toPlainText()) << "round " << round << " keys " << log.toStdString();
        }
        continue;
      }
      if (pick < 3) {
        // The cursor to another line, often far away.
        const int line = static_cast<int>(rng.bounded(static_cast<quint32>(plain.document()->blockCount())));
        const int column = static_cast<int>(rng.bounded(4u));
        const int length = plain.document()->findBlockByNumber(line).length() - 1;
        const int c = std::min(column, length);
        editor.ResetSelection();
        editor.SetCursor(QPoint(c, line));
        QTextCursor tc(plain.document());
        tc.setPosition(plain.document()->findBlockByNumber(line).position() + c);
        plain.setTextCursor(tc);
        log += QStringLiteral("@%1,%2 ").arg(line).arg(c);
        continue;
      }
      int key = Qt::Key_A;
      Qt::KeyboardModifiers mods = Qt::NoModifier;
      QString text = QStringLiteral("a");
      if (pick == 3) {
        key = Qt::Key_Return;
        text = QStringLiteral("\r");
      } else if (pick == 4) {
        key = Qt::Key_Backspace;
        text.clear();
      } else if (pick == 5 || pick == 6) {
        key = Qt::Key_Z;
        mods = Qt::ControlModifier;
        text.clear();
      } else if (pick == 7) {
        key = Qt::Key_Y;
        mods = Qt::ControlModifier;
        text.clear();
      }
      log += QStringLiteral("%1/%2 ").arg(key, 0, 16).arg(int(mods), 0, 16);
      Key(key, mods, text);
      QKeyEvent e(QEvent::KeyPress, key, mods, text);
      QApplication::sendEvent(&plain, &e);
      ASSERT_EQ(editor.GetText(), plain.toPlainText()) << "round " << round << " keys " << log.toStdString();
      const QTextCursor c = plain.textCursor();
      ASSERT_EQ(editor.GetCursor(), QPoint(c.positionInBlock(), c.blockNumber()))
          << "round " << round << " keys " << log.toStdString();
    }
    loaded.SetDocument(editor.GetText(), path);
    ASSERT_EQ(editor.GetRowCount(), loaded.GetRowCount());
    for (I32 r = 0; r < loaded.GetRowCount(); r++) {
      const SRC_ROW& got = editor.GetRow(r);
      const SRC_ROW& want = loaded.GetRow(r);
      ASSERT_TRUE(got.Text() == want.Text() && got.line == want.line && got.textStart == want.textStart)
          << "row " << r << " keys " << log.toStdString();
    }
  }
}

// Carriage returns inside lines are line breaks to the edit buffer: the
// first key gives the document the buffer's lines, typed where the cursor
// was, and the rows stay those of its text loaded afresh.
TEST_F(EditorFixture, CarriageReturnsInsideLinesBecomeLineBreaksOnEdit) {
  const QString path = QStringLiteral("/tmp/cr.c");
  editor.CloseAllDocuments();
  editor.SetDocument(QStringLiteral("a\rb\nc\r\nd\n"), path);
  editor.setFocus();
  editor.SetCursor(QPoint(1, 2));
  Key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  EXPECT_EQ(editor.GetText(), QStringLiteral("a\nb\nc\ndx\n"));
  CSourceEditor loaded;
  loaded.SetDocument(editor.GetText(), path);
  ASSERT_EQ(editor.GetRowCount(), loaded.GetRowCount());
  for (I32 r = 0; r < loaded.GetRowCount(); r++) EXPECT_EQ(editor.GetRow(r).Text(), loaded.GetRow(r).Text()) << r;
}

// Random key sequences typed into the editor and into a plain text editor
// give the same text.
TEST_F(EditorFixture, RandomKeysMatchAPlainTextEditor) {
  QRandomGenerator rng(1234);
  CSourceEditor loaded;
  for (int round = 0; round < 20; round++) {
    const QString start = QStringLiteral("int main(void)\n{\n  return 0;\n}\n");
    editor.CloseAllDocuments();
    editor.SetDocument(start, QStringLiteral("/tmp/random%1.c").arg(round));
    editor.setFocus();
    editor.SetCursor(QPoint(0, 0));
    editor.ResetSelection();
    QPlainTextEdit plain;
    plain.setPlainText(start);
    bool selecting = false;
    QString log;
    for (int i = 0; i < 200; i++) {
      int key = 0;
      Qt::KeyboardModifiers mods = Qt::NoModifier;
      QString text;
      const quint32 pick = rng.bounded(12u);
      if (pick < 4) {
        const QChar c = QLatin1Char("ab ;{}()x1_=/*\"'"[rng.bounded(16u)]);
        key = c.isLetter() ? Qt::Key_A + (c.toLatin1() - 'a') : Qt::Key_Space;
        text = c;
      } else if (pick == 4) {
        key = Qt::Key_Return;
        text = QStringLiteral("\r");
      } else if (pick == 5) {
        key = Qt::Key_Backspace;
      } else if (pick == 6) {
        key = Qt::Key_Delete;
      } else if (pick == 7 || pick == 8) {
        key = pick == 7 ? Qt::Key_Left : Qt::Key_Right;
        mods = rng.bounded(2u) ? Qt::ShiftModifier : Qt::NoModifier;
      } else if (pick == 9) {
        key = Qt::Key_Home;
      } else if (pick == 10) {
        key = Qt::Key_End;
      } else {
        key = Qt::Key_Z;
        mods = Qt::ControlModifier;
      }
      // An arrow without Shift collapses a selection differently in the
      // two editors; after a selection only edits and Shift moves follow.
      const bool move = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
      if (selecting && move && !(mods & Qt::ShiftModifier)) continue;
      if (key == Qt::Key_Z && selecting) continue;
      log += QStringLiteral("%1/%2 ").arg(key, 0, 16).arg(int(mods), 0, 16);
      Key(key, mods, text);
      QKeyEvent e(QEvent::KeyPress, key, mods, text);
      QApplication::sendEvent(&plain, &e);
      selecting = plain.textCursor().hasSelection();
      ASSERT_EQ(editor.GetText(), plain.toPlainText()) << "round " << round << " keys " << log.toStdString();
      // An edit updates the rows it changes; they equal the rows of the
      // whole text loaded afresh, lexer states included.
      loaded.SetDocument(editor.GetText(), QStringLiteral("/tmp/random%1.c").arg(round));
      ASSERT_EQ(editor.GetRowCount(), loaded.GetRowCount()) << log.toStdString();
      for (I32 r = 0; r < loaded.GetRowCount(); r++) {
        const SRC_ROW& got = editor.GetRow(r);
        const SRC_ROW& want = loaded.GetRow(r);
        ASSERT_TRUE(got.Text() == want.Text() && got.line == want.line && got.textStart == want.textStart &&
                    got.lineStartState == want.lineStartState && got.asciiOnly == want.asciiOnly)
            << "row " << r << " keys " << log.toStdString();
      }
      if (key != Qt::Key_Z) {
        const QTextCursor c = plain.textCursor();
        ASSERT_EQ(editor.GetCursor().y(), c.blockNumber()) << "round " << round << " keys " << log.toStdString();
        ASSERT_EQ(editor.GetCursor().x(), c.positionInBlock()) << "round " << round << " keys " << log.toStdString();
      }
    }
  }
}

}  // namespace

