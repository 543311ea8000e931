// The hex editor on its own, offscreen, with a recording host: line
// geometry, settings, the visible data and its change marks, painting (read
// back from grabs of the viewport), mouse, keys, actions and typing.
#include <QGroupBox>
#include <QLabel>
#include <gtest/gtest.h>

#include <QPaintEvent>

#include <map>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QRegularExpression>
#include <functional>
#include <memory>

#include "ui/widgets/input.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/style.h"
#include "ui/windows/memory/hexeditor.h"

namespace {

// What the editor asked of its host.
struct Recorder {
  QList<HEX_MEM_ACCESS> requests;
  QList<QPair<U64, QByteArray>> writes;
  QStringList messages;
  QList<QVariant> loadValues;  // handed out by pfLoadSettings
  int statusChanges = 0;
  int zoneCount = 0;
  QByteArray zones;
  bool parser = false;  // pfParseAddress set
};
Recorder* rec = nullptr;

HEX_EDITOR_API RecordingHost(bool parser = false) {
  HEX_EDITOR_API api = {};
  api.pfRequestMem = [](CHexEditor*, const HEX_MEM_ACCESS* a) {
    rec->requests << *a;
    return 0;
  };
  api.pfWriteMem = [](const HEX_MEM_ACCESS* a, const U8* data, HEX_WRITE_RESULT*) {
    rec->writes << qMakePair(a->Addr, QByteArray((const char*)data, (int)a->NumBytes));
    return 0;
  };
  api.pfPrintMessage = [](QString text, int) {
    rec->messages << text;
    return 0;
  };
  api.pfStatusChanged = [] { rec->statusChanges++; };
  api.pfGetMemZones = [](char* buffer, U64 size) {
    qstrncpy(buffer, rec->zones.constData(), (uint)size);
    return rec->zoneCount;
  };
  api.pfSaveSettings = [](QString, QStringList, QList<QVariant>) {};
  api.pfLoadSettings = [](QString, QStringList, QList<QVariant>* values) { *values = rec->loadValues; };
  api.pfShowDisassembly = [](U64) { return 0; };
  if (parser)
    api.pfParseAddress = [](QString text, U64* a, I32* size) {
      // "name": 0x1000 with 8 bytes; hexadecimal texts as they are.
      if (text == "name") {
        *a = 0x1000;
        *size = 8;
        return 0;
      }
      bool ok = false;
      *a = text.toULongLong(&ok, 16);
      *size = 0;
      return ok ? 0 : -1;
    };
  return api;
}

class HexEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec = &r;
    r.loadValues = {QVariant(0), QVariant(1), QVariant(0), QVariant(true), QVariant(QStringList()), QVariant("0")};
  }
  void TearDown() override {
    e.reset();
    CPopupMenu::ExecHook = nullptr;
    CInputDialog::RunHook = nullptr;
    rec = nullptr;
  }
  // An editor with `columns` character columns and `lines` whole lines
  // (lines + 1 counted), showing from start, address size a.
  CHexEditor* Make(int columns, int lines, U8 item = 1, U64 start = 0, U8 a = 4, bool parser = false) {
    e.reset(new CHexEditor(nullptr, Qt::WindowFlags(), QStringLiteral("X")));
    e->SetHostApi(RecordingHost(parser));
    e->resize(2000, 1400);
    e->pTextEditor->setFixedSize(columns * e->charWidth, lines * e->lineHeight);
    e->show();
    e->SetAddressSize(a);
    e->SetBytesPerItem(item);
    e->GotoAddress(start, true, false);
    e->activateWindow();
    (void)QTest::qWaitForWindowActive(e.get(), 2000);
    QApplication::processEvents();
    return e.get();
  }
  // Answers the latest request with bytes from fill(address) (status 0),
  // or with one status for every byte.
  void Answer(const std::function<U8(U64)>& fill, U8 status = 0) {
    ASSERT_FALSE(r.requests.isEmpty());
    const HEX_MEM_ACCESS a = r.requests.last();
    QByteArray d((int)a.NumBytes, 0), s((int)a.NumBytes, (char)status);
    for (int i = 0; i < d.size(); i++) d[i] = (char)fill(a.Addr + i);
    e->UpdateData(a.Addr, a.NumBytes, (const U8*)d.constData(), (const U8*)s.constData());
  }
  QImage Grab() { return e->pTextEditor->viewport()->grab().toImage(); }
  // The colour at the middle of a character cell of the viewport.
  QRgb Cell(const QImage& img, int line, int column) {
    return img.pixel(e->margin + column * e->charWidth + e->charWidth / 2, line * e->lineHeight + 1);
  }
  bool RowHasInk(const QImage& img, int line) {
    const QRgb base = e->pTextEditor->palette().color(QPalette::Base).rgba();
    for (int y = line * e->lineHeight; y < (line + 1) * e->lineHeight; y++)
      for (int x = 0; x < img.width(); x++)
        if (img.pixel(x, y) != base) return true;
    return false;
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
    QKeyEvent ev(QEvent::KeyPress, key, mods, text);
    e->OnKeyPressed(&ev);
  }

  Recorder r;
  std::unique_ptr<CHexEditor> e;
};

// ---- layout and settings --------------------------------------------------------------------

TEST_F(HexEditorTest, BytesPerLineFollowTheWidthAndColumnsSitOnTheGrid) {
  const struct {
    int columns;
    U32 bytes;
  } cases[] = {{79, 16}, {78, 16}, {77, 16}, {76, 8}, {24, 0}};
  for (const auto& c : cases) {
    Make(c.columns, 4);
    EXPECT_EQ(e->GetBytesPerLine(), c.bytes) << c.columns << " columns";
  }
  Make(79, 4, 1, 0x1000);
  EXPECT_EQ(e->GetItemColumn(0x1000, 0), 10);
  EXPECT_EQ(e->GetItemColumn(0x1000, 1), 11);
  EXPECT_EQ(e->GetItemColumn(0x1008, 0), 35);
  EXPECT_EQ(e->GetItemColumn(0x1008, 1), 36);
  EXPECT_EQ(e->GetTextAreaStart(), 60);
  e->FormatLine(0x1000, 16);
  EXPECT_EQ(e->LineText().size(), 76);
  EXPECT_EQ(e->LineText().left(10), QStringLiteral("00001000  "));
  // A 4-byte little-endian item shows its byte at offset 3 leftmost.
  e->SetBytesPerItem(4);
  EXPECT_EQ(e->GetByteSlot(0x1003), 0);
  EXPECT_EQ(e->GetAddressAt(0, 10), 0x1003u);
  EXPECT_EQ(e->GetAddressAt(0, 0), 0x1003u) << "the address column names the first item's leftmost byte";
  EXPECT_EQ(e->GetNibbleAt(0), 1);
  // Nothing is asked for a view narrower than 25 characters.
  Make(24, 4);
  EXPECT_TRUE(r.requests.isEmpty() || r.requests.last().NumBytes != 0);
  EXPECT_EQ(e->GetVisibleBytes(), 0u);
}

TEST_F(HexEditorTest, SettingsFallBackAndTheTitleNamesRefreshAndZone) {
  r.loadValues = {QVariant(0x1FFFFFFFFull), QVariant(3), QVariant(16), QVariant(true), QVariant(QStringList()),
                  QVariant("0")};
  Make(79, 4);
  r.requests.clear();
  e->LoadSettings();
  EXPECT_EQ(e->bytesPerItem, 1);
  EXPECT_EQ(e->accessWidth, 0);
  EXPECT_TRUE(e->pActionMemoryAccessWidthAuto->isChecked());
  EXPECT_EQ(e->buffer.start, 0x100000000ull) << "beyond the limit: L + 1";
  EXPECT_TRUE(r.requests.isEmpty()) << "a view past the limit asks for nothing";

  e->GotoAddress(0x20000000, true, false);
  qstrcpy(e->zone, "Z");
  e->autoRefreshAllowed = true;
  e->SelectRefreshRate(QStringLiteral(" 1 s"));
  EXPECT_EQ(e->windowTitle(), QStringLiteral("X @ 20000000, 1 s refresh, Zone: Z"));
  e->SelectRefreshRate(QStringLiteral("500 ms"));  // without the blank: no entry, "off"
  EXPECT_EQ(e->refreshBox->currentIndex(), 6);
  EXPECT_EQ(e->windowTitle(), QStringLiteral("X @ 20000000, Zone: Z"));

  // The address box keeps the ten newest distinct entries.
  for (int i = 0; i < 12; i++) e->AddAddressBoxItem(QStringLiteral("0x%1").arg(i, 0, 16));
  e->AddAddressBoxItem(QStringLiteral("0x5"));
  ASSERT_EQ(e->addressBox->count(), 10);
  EXPECT_EQ(e->addressBox->itemText(0), QStringLiteral("0x5"));
  EXPECT_EQ(e->addressBox->itemText(1), QStringLiteral("0xB"));
  EXPECT_EQ(e->addressBox->findText(QStringLiteral("0x1")), -1);
  QString t = QStringLiteral("0xabc");
  CHexEditor::NormalizeAddressText(t);
  EXPECT_EQ(t, QStringLiteral("0xABC"));
  t = QStringLiteral("g_table");
  CHexEditor::NormalizeAddressText(t);
  EXPECT_EQ(t, QStringLiteral("g_table"));
}

// ---- data and marks -------------------------------------------------------------------------

TEST_F(HexEditorTest, ChangedBytesAreMarkedForThreeTicksAndStatusChangesRedraw) {
  Make(79, 4, 1, 0x1000);
  U8 value = 0x12;
  Answer([&](U64 a) { return a == 0x1005 ? value : U8(0); });
  EXPECT_TRUE(e->changeMarks.isEmpty()) << "the first read marks nothing";
  value = 0x34;
  Answer([&](U64 a) { return a == 0x1005 ? value : U8(0); });
  EXPECT_EQ(e->changeMarks.value(0x1005), 1);
  for (int tick = 0; tick < 2; tick++) e->OnAutoUpdateTimerTimeout();
  e->FormatLine(0x1000, 16);
  ASSERT_EQ(e->MarkSpans().size(), 2);
  EXPECT_EQ(e->MarkSpans()[0].textColor, 0xFF770000u);
  e->OnAutoUpdateTimerTimeout();
  e->FormatLine(0x1000, 16);
  EXPECT_TRUE(e->MarkSpans().isEmpty()) << "no longer drawn after three ticks";

  // An unreadable byte is never marked, in either read.
  Answer([](U64) { return U8(0x55); }, 1);
  Answer([](U64) { return U8(0x66); });
  EXPECT_FALSE(e->changeMarks.contains(0x1001));

  // The same data turning unreadable redraws its line (and shows dashes).
  QApplication::processEvents();
  e->dirtyLines.clear();
  const HEX_MEM_ACCESS a = r.requests.last();
  QByteArray d((int)a.NumBytes, 0x66), s((int)a.NumBytes, 0);
  s[16 * 2 + 3] = 1;
  e->UpdateData(a.Addr, a.NumBytes, (const U8*)d.constData(), (const U8*)s.constData());
  EXPECT_EQ(e->dirtyLines, std::set<I32>({2}));
  e->FormatLine(0x1020, 16);
  EXPECT_EQ(e->LineText().mid(10, 12), QStringLiteral("66 66 66 -- "));
}

// The mark table: addresses that share slots keep their ages while others
// around them are dropped and the table grows.
TEST(HexChangeMarks, DroppedMarksLeaveTheRestFindable) {
  HEX_CHANGE_MARKS marks;
  std::map<U64, U8> want;
  const U64 bases[] = {0x1000, 0x201000, 0x40000001000ull, 0xFFFFFFFFFFFFF000ull};
  for (int k = 0; k < 300; ++k)
    for (U64 b : bases) {
      const U8 age = U8(1 + (k + int(b & 3)) % 4);
      marks.insert(b + U64(k), age);
      want[b + U64(k)] = age;
    }
  // One long probe run: 64 KiB apart, these share a slot.
  for (int k = 0; k < 32; ++k) {
    marks.insert(0x300000000ull + U64(k) * 0x10000, U8(1 + k % 4));
    want[0x300000000ull + U64(k) * 0x10000] = U8(1 + k % 4);
  }
  marks.insert(0x1000, 2);  // again: a new age, no second mark
  want[0x1000] = 2;
  ASSERT_EQ(marks.size(), want.size());
  // Age every mark once; those at 4 go.
  marks.Update([](U64, U8& age) { age = age >= 4 ? 0 : U8(age + 1); });
  for (auto it = want.begin(); it != want.end();) {
    if (it->second >= 4) {
      EXPECT_FALSE(marks.contains(it->first)) << it->first;
      it = want.erase(it);
    } else {
      EXPECT_EQ(marks.value(it->first), it->second + 1) << it->first;
      ++it;
    }
  }
  EXPECT_EQ(marks.size(), want.size());
  size_t seen = 0;
  marks.ForEach([&](U64, U8) { ++seen; });
  EXPECT_EQ(seen, want.size());
  EXPECT_EQ(marks.value(0x5000), 0);
  marks.clear();
  EXPECT_TRUE(marks.isEmpty());
  EXPECT_EQ(marks.value(0x1001), 0);
}

TEST_F(HexEditorTest, ViewsAndScrollingStayInsideTheAddressSpace) {
  Make(79, 4, 1, 0);
  r.requests.clear();
  e->GotoAddress(0x100000000ull, true, true);
  EXPECT_EQ(e->buffer.start, 0x100000000ull);
  EXPECT_TRUE(r.requests.isEmpty());
  EXPECT_EQ(e->history, std::vector<U64>({0}));
  e->GotoAddress(0x100000000ull, true, true);
  EXPECT_EQ(e->history.size(), 2u) << "the same first address is pushed once";

  // Towards lower addresses the view stops at 0, the cursor never wraps.
  e->GotoAddress(0x20, true, false);
  e->ScrollLines(5);
  EXPECT_EQ(e->buffer.start, 0u);
  EXPECT_EQ(e->cursorAddr, 0u);
  // Towards higher addresses it stops before the limit, and every read ends at L.
  e->GotoAddress(0xFFFFFFE0ull, true, false);
  EXPECT_EQ(r.requests.last().Addr + r.requests.last().NumBytes, 0x100000000ull);
  const U64 before = e->buffer.start;
  e->ScrollLines(-100);
  EXPECT_EQ(e->buffer.start, before);
  e->ScrollLines(-1);
  EXPECT_EQ(e->buffer.start, before + 16);
}

TEST_F(HexEditorTest, PendingWritesMergeInAddressOrderWithTheLatestEditWinning) {
  auto w = [](U64 a, QByteArray bytes) {
    HEX_PENDING_WRITE p;
    p.addr = a;
    p.count = (U64)bytes.size();
    p.data = bytes;
    p.status = QByteArray(bytes.size(), 0);
    return p;
  };
  const struct {
    const char* name;
    QList<HEX_PENDING_WRITE> in;
    QList<QPair<U64, QByteArray>> out;
  } cases[] = {
      {"adjacent and apart",
       {w(0x10, "\x01\x02"), w(0x12, "\x03"), w(0x20, "\x04")},
       {{0x10, "\x01\x02\x03"}, {0x20, "\x04"}}},
      {"an item typed after a character inside it",
       {w(0x102, "\x99"), w(0x100, QByteArray("\x78\x56\x34\x12", 4))},
       {{0x100, QByteArray("\x78\x56\x34\x12", 4)}}},
      {"a character typed after an item",
       {w(0x100, QByteArray("\x78\x56\x34\x12", 4)), w(0x102, "\x99")},
       {{0x100, QByteArray("\x78\x56\x99\x12", 4)}}},
      {"two edits of one byte", {w(0x40, "\x01"), w(0x40, "\x02")}, {{0x40, "\x02"}}},
      {"a gap of one byte", {w(0x100, "\x01\x02"), w(0x104, "\x03")}, {{0x100, "\x01\x02"}, {0x104, "\x03"}}},
  };
  for (const auto& c : cases) {
    const QList<HEX_PENDING_WRITE> m = CHexEditor::MergePendingWrites(c.in);
    ASSERT_EQ(m.size(), c.out.size()) << c.name;
    for (int i = 0; i < m.size(); i++) {
      EXPECT_EQ(m[i].addr, c.out[i].first) << c.name;
      EXPECT_EQ(m[i].data, c.out[i].second) << c.name;
    }
  }
}

TEST_F(HexEditorTest, ACursorMoveKeepsLinesAnAnswerLeftDirty) {
  Make(79, 8, 1, 0x1000);
  Answer([](U64) { return U8(0); });
  QApplication::processEvents();
  e->SetCursor(0x1020, 0);
  QApplication::processEvents();
  e->dirtyLines.clear();
  e->dirtyLines.insert(6);  // an answer changed line 6, not yet painted
  e->SetCursor(0x1050, 0);
  EXPECT_EQ(e->dirtyLines, std::set<I32>({2, 5, 6}));
}

// ---- painting -------------------------------------------------------------------------------

// An answer that changes two distant lines (a stack word and a counter, say)
// repaints those two lines, not the lines between them; composed or drawn.
TEST_F(HexEditorTest, AnAnswerRepaintsOnlyTheLinesItChanged) {
  Make(79, 200, 1, 0x1000);
  for (bool composed : {true, false}) {
    SCOPED_TRACE(composed);
    e->composeLines = composed;
    U8 salt = 0;
    Answer([&](U64) { return salt; });
    QApplication::processEvents();
    salt = 1;
    int painted = 0;
    struct Counter : QObject {
      int* n;
      explicit Counter(int* count) : n(count) {}
      bool eventFilter(QObject*, QEvent* ev) override {
        if (ev->type() == QEvent::Paint)
          for (const QRect& r : static_cast<QPaintEvent*>(ev)->region()) *n += r.height();
        return false;
      }
    } counter(&painted);
    e->pTextEditor->viewport()->installEventFilter(&counter);
    const U32 b = e->GetBytesPerLine();
    Answer([&](U64 a) { return (a - 0x1000) / b == 3 || (a - 0x1000) / b == 180 ? salt : U8(0); });
    QApplication::processEvents();
    e->pTextEditor->viewport()->removeEventFilter(&counter);
    EXPECT_EQ(painted, 2 * e->lineHeight) << "two lines' height of paint region";
    EXPECT_TRUE(e->dirtyLines.empty());
  }
}

TEST_F(HexEditorTest, ItemsAndCharactersAreFormattedInTheEditorsByteOrder) {
  Make(79, 4, 2, 0x1000);
  Answer([](U64 a) {
    const U8 bytes[] = {0x34, 0x12, 0x00, 0x41, 0x7F, 0xA0, 0xAD, 0x42};
    return a - 0x1000 < 8 ? bytes[a - 0x1000] : U8(0x20);
  });
  e->FormatLine(0x1000, 16);
  EXPECT_EQ(e->LineText().mid(10, 5), QStringLiteral("1234 "));
  EXPECT_EQ(e->LineText().mid(e->GetTextAreaStart(), 8), QStringLiteral("4..A...B"));
  e->bigEndian = 1;
  e->FormatLine(0x1000, 16);
  EXPECT_EQ(e->LineText().mid(10, 5), QStringLiteral("3412 "));
  // An item whose first byte is not read yet shows points; unreadable, dashes.
  const U8 d[2] = {1, 2}, s1[2] = {3, 0}, s2[2] = {1, 0};
  e->UpdateData(0x1010, 2, d, s1);
  e->FormatLine(0x1010, 16);
  EXPECT_EQ(e->LineText().mid(10, 5), QStringLiteral(".... "));
  e->UpdateData(0x1010, 2, d, s2);
  e->FormatLine(0x1010, 16);
  EXPECT_EQ(e->LineText().mid(10, 5), QStringLiteral("---- "));
  // The youngest mark of an item's bytes decides its colour.
  e->SetBytesPerItem(4);
  e->changeMarks.insert(0x1001, 3);
  e->changeMarks.insert(0x1002, 1);
  e->FormatLine(0x1000, 16);
  ASSERT_GE(e->MarkSpans().size(), 1);
  EXPECT_EQ(e->MarkSpans()[0].column, 10);
  EXPECT_EQ(e->MarkSpans()[0].length, 8);
  EXPECT_EQ(e->MarkSpans()[0].textColor, 0xFFD00000u);
}

TEST_F(HexEditorTest, GrabsShowMarksSelectionAndCursorColours) {
  Make(79, 4, 1, 0x1000);
  // Whole-pixel glyphs, so that the colours can be read back exactly.
  QFont font = e->font();
  font.setStyleStrategy(QFont::NoAntialias);
  e->SetEditorFont(font);
  Answer([](U64) { return U8(0x00); });
  Answer([](U64 a) { return a == 0x1001 ? U8(0xFF) : U8(0x00); });  // 0x1001 changed: age 1
  e->changeMarks.insert(0x1002, 2);
  e->changeMarks.insert(0x1003, 3);
  e->SetDataRange(0x1020, 4);
  e->SetCursor(0x1021, 0);
  e->activateWindow();
  e->pTextEditor->setFocus();
  QApplication::processEvents();
  e->RepaintAll();
  QImage img = Grab();
  // The digits of a changed byte are drawn in its age's colour: look for
  // such pixels inside the cell.
  auto hasColour = [&](int line, int column, QRgb colour) {
    for (int x = 0; x < 2 * e->charWidth; x++)
      for (int y = 0; y < e->lineHeight; y++)
        if (img.pixel(e->margin + column * e->charWidth + x, line * e->lineHeight + y) == colour) return true;
    return false;
  };
  EXPECT_TRUE(hasColour(0, 13, 0xFFD00000u));
  EXPECT_TRUE(hasColour(0, 16, 0xFFAA0000u));
  EXPECT_TRUE(hasColour(0, 19, 0xFF770000u));
  EXPECT_FALSE(hasColour(0, 10, 0xFFD00000u));
  const bool focused = e->pTextEditor->hasFocus();
  if (focused) {
    EXPECT_EQ(Cell(img, 2, 13), 0xFF778899u) << "the cursor inside the selection";
  }
  EXPECT_EQ(Cell(img, 2, 11), CHexEditor::GetHighlightColor(focused).rgba()) << "selected item";
  // Without focus the cursor is drawn in the inactive highlight colour.
  e->pTextEditor->clearFocus();
  QApplication::processEvents();
  e->RepaintAll();
  img = Grab();
  EXPECT_EQ(Cell(img, 2, 13), CHexEditor::GetHighlightColor(false).rgba());
  // A paint without dirty lines redraws every line; a line at L stays empty.
  e->GotoAddress(0xFFFFFFF0ull, true, false);
  Answer([](U64) { return U8(0x11); });
  e->dirtyLines.clear();
  img = Grab();
  EXPECT_TRUE(RowHasInk(img, 0)) << "the line is drawn";
  EXPECT_FALSE(RowHasInk(img, 1)) << "past L: empty";
}

// Text inside the selection is drawn in the highlighted-text colour and a
// marked item inside it in its mark's colour over the highlight: no
// normal-colour ink lands in the selection, with a font on the character
// grid (glyph runs) and with one off it (cells drawn one by one).
TEST_F(HexEditorTest, SelectedTextTakesTheHighlightedTextColourAndMarkedTextItsMarks) {
  Make(79, 4, 4, 0x1000);
  QFont grid = GUI_GetFont(FONT_APP_MONO);  // the memory window's
  grid.setStyleStrategy(QFont::NoAntialias);
  QFont offGrid(QStringLiteral("DejaVu Sans"));
  offGrid.setPointSize(grid.pointSize() > 0 ? grid.pointSize() : 10);
  offGrid.setStyleStrategy(QFont::NoAntialias);
  int gridPaths = 0;
  for (const QFont& font : {grid, offGrid}) {
    e->SetEditorFont(font);
    SCOPED_TRACE(e->IsGridFont() ? "grid font" : "font off the grid");
    gridPaths += e->IsGridFont();
    // Digits only ("37363534"...): tabular in every font, so each glyph
    // stays in its cell.
    Answer([](U64 a) { return U8(0x30 + (a & 7)); });
    e->changeMarks.clear();
    e->changeMarks.insert(0x1008, 1);  // the item 0x1008..0x100B and its first character
    e->SetDataRange(0x1004, 8);        // items 0x1004 and 0x1008, their characters
    e->SetCursor(0x1030, 0);           // on line 3, away from the selection
    e->activateWindow();
    e->pTextEditor->setFocus();
    QApplication::processEvents();
    const bool focused = e->pTextEditor->hasFocus();
    e->RepaintAll();
    const QImage img = Grab();
    e->FormatLine(0x1000, 16);
    const QVector<HEX_MARK_SPAN> spans = e->MarkSpans();
    ASSERT_EQ(spans.size(), 2);
    const QRect items = e->GetSelectionItemRect(0), text = e->GetSelectionTextRect(0);
    ASSERT_FALSE(items.isEmpty());
    ASSERT_FALSE(text.isEmpty());
    const QRgb highlight = CHexEditor::GetHighlightColor(focused).rgba();
    const QRgb highlightedText = CHexEditor::GetHighlightedTextColor(focused).rgba();
    const QRgb normal = e->pTextEditor->palette().color(QPalette::Text).rgba();
    ASSERT_NE(highlightedText, highlight);
    ASSERT_NE(normal, highlight);
    QSet<QRgb> plain, marked;
    for (const QRect& r : {items, text})
      for (int y = r.top(); y <= r.bottom(); y++)
        for (int x = r.left(); x <= r.right(); x++) {
          const int column = (x - e->margin) / e->charWidth;
          bool underMark = false;
          for (const HEX_MARK_SPAN& s : spans) underMark |= column >= s.column && column < s.column + s.length;
          (underMark ? marked : plain).insert(img.pixel(x, y));
        }
    EXPECT_EQ(plain, QSet<QRgb>({highlight, highlightedText})) << "selected text without a mark";
    EXPECT_EQ(marked, QSet<QRgb>({highlight, 0xFFD00000u})) << "selected text under a mark";
  }
  EXPECT_EQ(gridPaths, 1) << "both drawing paths";
}

// A line composed in memory from cells is what the drawing steps draw,
// pixel for pixel: every byte value (accents reaching into the line above,
// glyphs wider than their cell), unreadable and unread bytes, marks of the
// three ages, a selection over two lines, the cursor inside and outside it,
// with focus and without, items of 1, 2, 4 and 8 bytes.
TEST_F(HexEditorTest, ComposedLinesEqualTheDrawnLines) {
  // The memory window's font, and the system's fixed font, whose accents
  // reach into the line above and some of whose glyphs are wider than a
  // cell here.
  const QFont fonts[] = {GUI_GetFont(FONT_APP_MONO), QFontDatabase::systemFont(QFontDatabase::FixedFont)};
  for (int font = 0; font < 2; font++) {
    for (int variant = 0; variant < 8; variant++) {
      const U8 item = U8(1 << (variant / 2));
      const bool focus = variant % 2 == 0;
      SCOPED_TRACE(testing::Message() << "font " << font << " item " << int(item) << (focus ? " focus" : " no focus"));
      Make(79, 9, item, 0x1000);
      e->SetEditorFont(fonts[font]);
      ASSERT_TRUE(e->IsGridFont());
      ASSERT_FALSE(r.requests.isEmpty());
      const HEX_MEM_ACCESS a = r.requests.last();
      QByteArray d((int)a.NumBytes, 0), st((int)a.NumBytes, 0);
      for (int i = 0; i < d.size(); i++) {
        const U64 o = a.Addr + (U64)i - 0x1000;
        d[i] = char(o < 16 ? 0x30 + o : o < 32 ? 0xC0 + (o - 16) : o * 7 + (o >> 8));
        if (o >= 112 && o < 120) st[i] = 1;
        if (o >= 120 && o < 128) st[i] = 3;
      }
      e->UpdateData(a.Addr, a.NumBytes, (const U8*)d.constData(), (const U8*)st.constData());
      const struct {
        U64 addr;
        U8 age;
      } marks[] = {{0x1003, 1}, {0x1004, 2}, {0x1011, 2}, {0x1012, 3}, {0x1013, 1}, {0x1028, 1}, {0x1029, 3}, {0x1047, 2}};
      e->changeMarks.clear();
      for (const auto& mk : marks) e->changeMarks.insert(mk.addr, mk.age);
      e->SetDataRange(0x1008, 20);
      e->SetCursor(focus ? 0x1012 : 0x1031, 1);
      if (focus) {
        e->activateWindow();
        e->pTextEditor->setFocus();
      } else {
        e->pTextEditor->clearFocus();
      }
      QApplication::processEvents();
      // The whole view; the view at an offset in a larger image (lines
      // written straight into it at that offset); a region that cuts lines
      // (those composed apart and clipped by the painter).
      const QSize vs = e->pTextEditor->viewport()->size();
      const QRegion cut = QRegion(0, 0, vs.width() / 2, vs.height()) +
                          QRegion(vs.width() / 2, e->lineHeight + 3, vs.width() - vs.width() / 2, 2 * e->lineHeight);
      const struct {
        const char* name;
        QPoint offset;
        QRegion region;
      } ways[] = {{"whole", QPoint(0, 0), QRegion()}, {"offset", QPoint(3, 5), QRegion()}, {"cut", QPoint(0, 0), cut}};
      for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto render = [this, vs, &way](bool composed) {
          e->composeLines = composed;
          QImage img(vs + QSize(6, 10), QImage::Format_ARGB32_Premultiplied);
          img.fill(Qt::transparent);
          e->dirtyLines.clear();
          e->pTextEditor->viewport()->render(&img, way.offset, way.region);
          return img;
        };
        const QImage drawn = render(false);
        EXPECT_EQ(e->composedLineCount, 0);
        const QImage composed = render(true);
        EXPECT_GE(e->composedLineCount, 2) << "the digits' and the accents' lines at least";
        int differing = 0;
        for (int y = 0; y < drawn.height(); y++)
          for (int x = 0; x < drawn.width(); x++) differing += drawn.pixel(x, y) != composed.pixel(x, y);
        EXPECT_EQ(differing, 0);
      }
    }
  }
}

// ---- mouse and scroll bar -------------------------------------------------------------------

TEST_F(HexEditorTest, ADragStartsAfterFivePixelsAndTheSliderMapsToTheAddressSpace) {
  Make(79, 19, 1, 0x1000);
  QWidget* vp = e->pTextEditor->viewport();
  const QPoint press(e->margin + 10 * e->charWidth + 1, 1);
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, press);
  EXPECT_EQ(e->cursorAddr, 0x1000u);
  EXPECT_FALSE(e->textColumn);
  QMouseEvent move5(QEvent::MouseMove, QPointF(press + QPoint(3, 2)), QPointF(vp->mapToGlobal(press + QPoint(3, 2))),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  e->OnMouseMoved(&move5);
  EXPECT_FALSE(e->selDrag);
  EXPECT_EQ(e->selLength, 0u);
  const QPoint far = press + QPoint(3 * e->charWidth, 0);
  QMouseEvent move6(QEvent::MouseMove, QPointF(far), QPointF(vp->mapToGlobal(far)), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
  e->OnMouseMoved(&move6);
  EXPECT_TRUE(e->selDrag);
  EXPECT_TRUE(e->autoScrollTimer->isActive());
  EXPECT_EQ(qMin(e->selAnchor, e->selEnd), 0x1000u);
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, far);
  EXPECT_FALSE(e->autoScrollTimer->isActive());
  // A press in the text area sets the text-column flag.
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(e->margin + 62 * e->charWidth + 1, 1));
  EXPECT_TRUE(e->textColumn);
  EXPECT_EQ(e->cursorAddr, 0x1002u);

  // 20 lines of 16 bytes: half way is 0x7FFFFF80.
  ASSERT_EQ(e->GetLineCount(), 20);
  e->pScrollBar->setSliderPosition(50);
  e->OnScrollbarReleased();
  EXPECT_EQ(e->buffer.start, 0x7FFFFF80ull);
  // With 8-byte addresses the end of the slider is the last page, not a wrap.
  e->SetAddressSize(8);
  e->pScrollBar->setSliderPosition(100);
  e->OnScrollbarReleased();
  EXPECT_EQ(e->buffer.start, ~0ull - (e->GetVisibleBytes() - e->GetBytesPerLine()) + 1);
  e->SetAddressSize(4);

  // A dropped hexadecimal text without a host parser jumps and records history.
  e->GotoAddress(0x1000, true, false);
  e->history.clear();
  QMimeData mime;
  mime.setText(QStringLiteral("2000"));
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  e->OnDragDrop(&drop);
  EXPECT_EQ(e->buffer.start, 0x2000u);
  EXPECT_EQ(e->history, std::vector<U64>({0x1000}));
  mime.setText(QStringLiteral("main"));
  e->OnDragDrop(&drop);
  EXPECT_EQ(e->buffer.start, 0x2000u);
}

// ---- keys -----------------------------------------------------------------------------------

TEST_F(HexEditorTest, ArrowKeysWalkItemsInDisplayOrder) {
  const struct {
    const char* name;
    int key;
    U8 item;
    int big;
    bool text;
    U64 from;
    U8 nibble;
    U64 to;
    U8 toNibble;
  } cases[] = {
      {"right, low nibble, inside an item", Qt::Key_Right, 4, 0, false, 0x13, 1, 0x12, 0},
      {"right, low nibble, last shown byte", Qt::Key_Right, 4, 0, false, 0x10, 1, 0x17, 0},
      {"right, big-endian", Qt::Key_Right, 4, 1, false, 0x13, 1, 0x14, 0},
      {"right, high nibble", Qt::Key_Right, 1, 0, false, 0x13, 0, 0x13, 1},
      {"right, text column", Qt::Key_Right, 4, 0, true, 0x13, 0, 0x14, 0},
      {"left, high nibble, first shown byte", Qt::Key_Left, 4, 0, false, 0x17, 0, 0x10, 1},
      {"left, high nibble, inside an item", Qt::Key_Left, 4, 0, false, 0x12, 0, 0x13, 1},
      {"left, big-endian", Qt::Key_Left, 4, 1, false, 0x14, 0, 0x13, 1},
      {"left, text column", Qt::Key_Left, 4, 0, true, 0x14, 0, 0x13, 0},
      {"home", Qt::Key_Home, 4, 0, false, 0x25, 1, 0x23, 0},
      {"end", Qt::Key_End, 4, 0, false, 0x25, 0, 0x2C, 1},
      {"up on a line below the first", Qt::Key_Up, 1, 0, false, 0x25, 1, 0x15, 1},
      {"down", Qt::Key_Down, 1, 0, false, 0x15, 0, 0x25, 0},
  };
  for (const auto& c : cases) {
    Make(79, 6, c.item, 0x10);
    e->bigEndian = c.big;
    e->textColumn = c.text;
    e->SetCursor(c.from, c.nibble);
    Key(c.key);
    EXPECT_EQ(e->cursorAddr, c.to) << c.name;
    EXPECT_EQ(e->cursorNibble, c.toNibble) << c.name;
    EXPECT_EQ(e->buffer.start, 0x10u) << c.name;
  }
  // At address 0 the previous byte is 0 itself.
  Make(79, 6, 1, 0);
  e->SetCursor(0, 0);
  Key(Qt::Key_Left);
  EXPECT_EQ(e->cursorAddr, 0u);
  EXPECT_EQ(e->cursorNibble, 1);
  // Up with Q < B and Down past L - B change nothing.
  e->SetCursor(5, 0);
  Key(Qt::Key_Up);
  EXPECT_EQ(e->cursorAddr, 5u);
}

TEST_F(HexEditorTest, PagesStopAtBothEndsAndShiftSelectsWholeItems) {
  Make(79, 4, 1, 0x30);
  e->SetCursor(0x35, 1);
  Key(Qt::Key_PageUp);
  EXPECT_EQ(e->buffer.start, 0u);
  EXPECT_EQ(e->cursorAddr, 0x5u) << "the same column of a line at a multiple of B";
  e->GotoAddress(0xFFFFFF80ull, true, false);
  e->SetCursor(0xFFFFFFC3ull, 0);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(e->buffer.start, 0xFFFFFFFFull - 4 * 16 + 1);
  EXPECT_EQ(e->cursorAddr, 0xFFFFFFF3ull) << "the same column on the last line";

  // Shift, then Right three times in the text column: four bytes.
  Make(79, 4, 1, 0x100);
  e->textColumn = true;
  e->SetCursor(0x104, 0);
  Key(Qt::Key_Shift, Qt::ShiftModifier);
  for (int i = 0; i < 3; i++) Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(e->selLength, 4u);
  EXPECT_EQ(qMin(e->selAnchor, e->selEnd), 0x104u);
  // In the item area with 4-byte items a Shift+Left selection covers whole items, backwards.
  Make(79, 4, 4, 0x100);
  e->SetCursor(0x107, 0);
  Key(Qt::Key_Shift, Qt::ShiftModifier);
  Key(Qt::Key_Left, Qt::ShiftModifier);
  Key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_GT(e->selAnchor, e->selEnd);
  EXPECT_EQ(e->selLength % 4, 0u);
  // Escape in the toolbar only returns the focus.
  e->activateWindow();
  e->refreshBox->setFocus();
  QApplication::processEvents();
  if (QApplication::focusWidget() == e->refreshBox) {
    Key(Qt::Key_Escape);
    EXPECT_NE(e->selLength, 0u);
  }
  e->pTextEditor->setFocus();
  QApplication::processEvents();
  Key(Qt::Key_Escape);
  EXPECT_EQ(e->selLength, 0u);
}

TEST_F(HexEditorTest, GoToTakesOneArgumentAndGoBackReturns) {
  Make(79, 4, 1, 0x100, 4, true);
  e->history.clear();
  e->pActionMemoryGoto->setData(QStringList({"0x2000", "0x3000"}));
  e->pActionMemoryGoto->trigger();
  EXPECT_EQ(e->buffer.start, 0x100u) << "two arguments: nothing";
  e->pActionMemoryGoto->setData(QStringList({"name"}));
  e->pActionMemoryGoto->trigger();
  EXPECT_EQ(e->buffer.start, 0x1000u);
  EXPECT_EQ(e->selLength, 8u) << "an address range selects";
  EXPECT_EQ(e->addressBox->itemText(0), QStringLiteral("name"));
  // A text that gives no address says so and goes nowhere.
  r.messages.clear();
  e->pActionMemoryGoto->setData(QStringList({"@@nonsense"}));
  e->pActionMemoryGoto->trigger();
  EXPECT_EQ(e->buffer.start, 0x1000u);
  ASSERT_EQ(r.messages.size(), 1);
  EXPECT_TRUE(r.messages[0].startsWith(QStringLiteral("Go To: \"@@nonsense\" is no address"))) << r.messages[0].toStdString();
  r.messages.clear();
  // Without an argument the dialog asks, preset with the item at the cursor.
  Answer([](U64 a) { return a == 0x1000 ? U8(0x40) : U8(0); });
  e->SetCursor(0x1000, 0);
  QString preset;
  CInputDialog::RunHook = [](CInputDialog* d) {
    rec->messages << d->lineEdit->text();
    d->lineEdit->setText(QStringLiteral("0x4000"));
    d->accept();
    return 1;
  };
  e->pActionMemoryGoto->trigger();
  EXPECT_EQ(r.messages.value(0), QStringLiteral("0x00000040"));
  EXPECT_EQ(e->buffer.start, 0x4000u);
  EXPECT_EQ(e->lastInputText, QStringLiteral("0x4000"));
  Key(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(e->buffer.start, 0x1000u);
  e->OnActionGoBackTriggered();
  EXPECT_EQ(e->buffer.start, 0x100u);
  e->OnActionGoBackTriggered();
  EXPECT_EQ(e->buffer.start, 0x100u) << "an empty history";
  EXPECT_FALSE(e->pActionMemoryGoBack->isEnabled());
}

// ---- actions --------------------------------------------------------------------------------

TEST_F(HexEditorTest, ActionsMenusAndRefreshChoices) {
  Make(79, 4, 1, 0x100);
  EXPECT_EQ(e->pActionMemoryView4ByteItems->shortcut(), QKeySequence(QStringLiteral("Ctrl+3")));
  EXPECT_EQ(e->pActionMemoryView8ByteItems->shortcut(), QKeySequence(QStringLiteral("Ctrl+4")));
  EXPECT_EQ(e->findChildren<QAction*>(QRegularExpression("^pActionMemory")).size(), 25);
  e->pActionMemoryView4ByteItems->trigger();
  EXPECT_EQ(e->bytesPerItem, 4);
  EXPECT_TRUE(e->pActionMemoryView4ByteItems->isChecked());
  EXPECT_FALSE(e->pActionMemoryView1ByteItems->isChecked());

  static QStringList seen;
  static QAction* pick = nullptr;
  static QString pickText;
  CPopupMenu::ExecHook = [](QMenu* menu, const QPoint&) -> QAction* {
    seen.clear();
    pick = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      seen << a->text();
      if (a->menu())
        for (QAction* s : a->menu()->actions()) {
          seen << "  " + s->text();
          if (s->text() == pickText) pick = s;
        }
    }
    return pick;
  };
  r.zoneCount = 2;
  r.zones = "Default,AHB-AP";
  pickText = QStringLiteral(" AHB-AP");
  e->OnContextMenuRequested(0, QPoint(5, 5));
  EXPECT_TRUE(seen.contains("Access 4 Byte Items"));
  EXPECT_FALSE(seen.contains("Access 8 Byte Items"));
  EXPECT_TRUE(seen.contains("Memory &Zone"));
  EXPECT_TRUE(seen.contains("   Default"));
  EXPECT_STREQ(e->zone, "AHB-AP");
  r.requests.clear();
  e->RefreshData();
  EXPECT_STREQ(r.requests.last().sZone, "AHB-AP") << "the next read carries the zone";
  pickText = QStringLiteral(" Default");
  r.zones = "DEFAULT,AHB-AP";
  pickText = QStringLiteral(" DEFAULT");
  e->OnContextMenuRequested(0, QPoint(5, 5));
  EXPECT_STREQ(e->zone, "") << "Default in any case is the default zone";
  r.zoneCount = 0;
  e->OnContextMenuRequested(0, QPoint(5, 5));
  EXPECT_FALSE(seen.contains("Memory &Zone"));

  // The chevron twice within 500 ms opens one menu.
  int opened = 0;
  static int* counter = nullptr;
  counter = &opened;
  CPopupMenu::ExecHook = [](QMenu*, const QPoint&) -> QAction* {
    (*counter)++;
    return nullptr;
  };
  e->lastContextMenuTime = 0;
  e->OnToolbarChevronClicked();
  e->OnToolbarChevronClicked();
  EXPECT_EQ(opened, 1);

  // The interval dialog preselects the entry at or above the interval.
  static int preselected = -1;
  static QString boxTitle;
  static bool hintShown = false;
  CInputDialog::RunHook = [](CInputDialog* d) {
    preselected = d->comboBox->currentIndex();
    boxTitle = d->groupBox->title();
    hintShown = d->label->isVisibleTo(d) && !d->label->text().isEmpty();
    d->reject();
    return 0;
  };
  // Both dialogs say what they ask for; Go To shows its examples.
  e->AskGotoText();
  EXPECT_FALSE(boxTitle.isEmpty());
  EXPECT_NE(boxTitle, QStringLiteral("GroupBox"));
  EXPECT_TRUE(hintShown);
  e->AskRefreshInterval();
  EXPECT_FALSE(boxTitle.isEmpty());
  EXPECT_NE(boxTitle, QStringLiteral("GroupBox"));
  const struct {
    int interval;
    int entry;
  } intervals[] = {{700, 3}, {6000, 6}, {0, 6}, {100, 0}};
  for (const auto& c : intervals) {
    e->autoUpdateTimer->setInterval(c.interval);
    e->AskRefreshInterval();
    EXPECT_EQ(preselected, c.entry) << c.interval << " ms";
  }
  // A halted target: the entry sets the interval, the timer stays stopped.
  e->autoRefreshAllowed = false;
  e->SelectRefreshRate(QStringLiteral(" 500 ms"));
  EXPECT_EQ(e->autoUpdateTimer->interval(), 500);
  EXPECT_FALSE(e->autoUpdateTimer->isActive());

  // Show Data jumps to the pointer under the cursor; Go Back returns.
  e->SetBytesPerItem(4);
  e->GotoAddress(0x100, true, false);
  e->history.clear();
  Answer([](U64 a) {
    const U8 p[4] = {0x00, 0x30, 0x00, 0x20};
    return a >= 0x100 && a < 0x104 ? p[a - 0x100] : U8(0);
  });
  e->SetCursor(0x103, 0);
  e->pActionMemoryShowData->trigger();
  EXPECT_EQ(e->buffer.start, 0x20003000u);
  e->pActionMemoryGoBack->trigger();
  EXPECT_EQ(e->buffer.start, 0x100u);
}

// ---- typing ---------------------------------------------------------------------------------

class HexEditingTest : public HexEditorTest {
 protected:
  void Type(const QString& keys) {
    for (QChar c : keys) {
      QWidget* target = e->overlay->isVisible() ? static_cast<QWidget*>(e->overlay) : e->pTextEditor;
      QTest::keyClick(target, c.toLatin1());
      QApplication::processEvents();
    }
  }
  void Flush() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->editUpdateTimer->isActive(); }, 5000));
    QApplication::processEvents();
  }
};

TEST_F(HexEditingTest, DigitsOpenTheOverlayAndReturnQueuesTheItem) {
  Make(79, 4, 1, 0x100);
  Answer([](U64 a) { return a == 0x100 ? U8(0x5C) : U8(0); });
  e->activateWindow();
  e->pTextEditor->setFocus();
  e->SetCursor(0x100, 0);
  Type(QStringLiteral("A"));
  ASSERT_TRUE(e->overlay->isVisible());
  EXPECT_EQ(e->overlay->text(), QStringLiteral("AC"));
  EXPECT_EQ(e->overlay->cursorPosition(), 1);
  Type(QStringLiteral("3"));
  EXPECT_EQ(e->overlay->text(), QStringLiteral("A3"));
  EXPECT_TRUE(e->overlay->atEnd);
  QTest::keyClick(e->overlay, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_FALSE(e->overlay->isVisible());
  ASSERT_EQ(e->pendingWrites.size(), 1);
  EXPECT_EQ(e->pendingWrites[0].data, QByteArray("\xA3"));
  EXPECT_EQ(e->changeMarks.value(0x100), 1);
  Flush();
  ASSERT_EQ(r.writes.size(), 1);
  EXPECT_EQ(r.writes[0].first, 0x100u);

  // A digit past the end commits and continues in the next item.
  r.writes.clear();
  e->SetCursor(0x101, 0);
  Type(QStringLiteral("12"));
  Type(QStringLiteral("7"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return e->overlay->isVisible(); }, 2000));
  QCoreApplication::sendPostedEvents();  // what the keys posted runs: the overlay stays for the next item
  ASSERT_TRUE(e->overlay->isVisible());
  EXPECT_EQ(e->overlay->itemAddress, 0x102u);
  EXPECT_EQ(e->overlay->text().left(1), QStringLiteral("7"));
  QTest::keyClick(e->overlay, Qt::Key_Escape);
  QApplication::processEvents();
  Flush();
  ASSERT_EQ(r.writes.size(), 1) << "Escape writes nothing of its item";
  EXPECT_EQ(r.writes[0].second, QByteArray("\x12"));
}

TEST_F(HexEditingTest, ItemsAreWrittenInTheTargetsByteOrder) {
  for (int big = 0; big < 2; big++) {
    Make(79, 4, 4, 0x200);
    Answer([](U64) { return U8(0); });
    e->bigEndian = big;
    e->activateWindow();
    e->pTextEditor->setFocus();
    e->SetCursor(big ? 0x200 : 0x203, 0);
    Type(QStringLiteral("12345678"));
    QTest::keyClick(e->overlay, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(e->pendingWrites.size(), 1) << big;
    EXPECT_EQ(e->pendingWrites[0].addr, 0x200u);
    EXPECT_EQ(e->pendingWrites[0].data, big ? QByteArray("\x12\x34\x56\x78") : QByteArray("\x78\x56\x34\x12"));
  }
}

TEST_F(HexEditingTest, TextColumnTypingIsOneMergedWrite) {
  Make(79, 4, 1, 0x300);
  Answer([](U64) { return U8(0x2E); });
  e->activateWindow();
  e->pTextEditor->setFocus();
  e->textColumn = true;
  e->SetCursor(0x304, 0);
  Type(QStringLiteral("abc"));
  EXPECT_EQ(e->cursorAddr, 0x307u);
  EXPECT_EQ(e->pendingWrites.size(), 3);
  EXPECT_TRUE(r.writes.isEmpty()) << "written 500 ms after the last key";
  Flush();
  ASSERT_EQ(r.writes.size(), 1);
  EXPECT_EQ(r.writes[0], qMakePair(U64(0x304), QByteArray("abc")));
  // Backspace writes 0 under the cursor and moves left.
  QTest::keyClick(e->pTextEditor, Qt::Key_Backspace);
  EXPECT_EQ(e->cursorAddr, 0x306u);
  Flush();
  EXPECT_EQ(r.writes.last(), qMakePair(U64(0x307), QByteArray(1, '\0')));
  // Without a host write the typed bytes are reported as not written.
  HEX_EDITOR_API api = e->GetHostApi();
  api.pfWriteMem = nullptr;
  e->SetHostApi(api);
  Type(QStringLiteral("z"));
  Flush();
  EXPECT_TRUE(r.messages.join(QLatin1Char('\n')).contains(QStringLiteral("failed to write target memory: 0 of 1 bytes written")))
      << r.messages.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
