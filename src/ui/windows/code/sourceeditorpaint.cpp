// sourceeditorpaint.cpp: the source editor's metrics, geometry, scroll bar
// ranges, row colours and painting.
#include <QAbstractSlider>
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "foundation/app/appvars.h"
#include "foundation/text/str.h"
#include "proginfo/highlight.h"
#include "proginfo/proginfo_hooks.h"
#include "foundation/files/vxfile.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/sourceeditor.h"

// Turns the row list into pixels and back: font metrics set the cell size, geometry helpers map
// rows and columns to positions, and Paint draws the rows around the scroll bars' values. Rows
// fill their colour spans and shaped pieces lazily when first painted, and keep them until the
// font or formats are dropped. The margin helpers feed painting, hit testing and scroll ranges
// alike, so they must agree to the pixel. Changes wrapped in BeginRowUpdates and EndRowUpdates are
// compared through a snapshot of what was on show, so a moved cursor or highlight repaints a few
// rows instead of the whole canvas.
static U32 _rgb(int colorId) { return GUI_GetColor(colorId).rgb(); }

// Everything measured with the old font goes at once: the rows' laid-out pieces, the shared
// shaping cache and the document width. The cache is keyed by text alone, so an entry that
// outlived the font would be drawn with the old glyphs.
void CSourceEditor::OnFontChanged(const QFont& font) {
  _fm = std::make_unique<QFontMetrics>(font);
  _canvas->setFont(font);
  _charWidth = _fm->horizontalAdvance(QLatin1Char('0'));
  _lineHeight = _fm->height();
  _penWidth = std::max(1, GUI_GetFontStrokeWidth(font));
  _digitWidth = GUI_GetTextWidth(FONT_LINE_NUMBERS, QStringLiteral("0"));
  _docWidth = -1;
  for (auto& r : _rows) r->DropPieces();
  _shaped.clear();
  _canvas->update();
}

void CSourceEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The canvas takes its new size first, because the scroll ranges are computed from the canvas's
  // width and height.
  _canvas->setGeometry(rect());
  UpdateScrollBars();
}

// Either bar may be null, in which case its scroll value reads as 0. The bars hold the scroll
// position themselves, so a change of value needs no more than a canvas repaint.
void CSourceEditor::SetScrollBars(QAbstractSlider* h, QAbstractSlider* v) {
  _hBar = h;
  _vBar = v;
  if (_vBar) connect(_vBar, &QAbstractSlider::valueChanged, _canvas, qOverload<>(&QWidget::update));
  if (_hBar) connect(_hBar, &QAbstractSlider::valueChanged, _canvas, qOverload<>(&QWidget::update));
  UpdateScrollBars();
}

/* ---- geometry ----------------------------------------------------------- */

int CSourceEditor::GetDigits() const {
  int digits = 1;
  // The last row's line number decides the width for the whole margin: 1234 is divided down
  // through 123 and 12 to 1, giving 4 digits. An empty document counts as one digit.
  for (I32 n = GetRowCount() > 0 ? (_rows.back()->line) : 0; n >= 10; n /= 10) digits++;
  return digits;
}

int CSourceEditor::GetLineNumberWidth() const { return _lineNumbers ? 2 + _charWidth * GetDigits() + 2 : 0; }

// Left edge of the text in canvas pixels. With a 8 pixel character, 3 digits and a 16 pixel line,
// it is 2 + 24 + 4 + 16 = 46 with expansion indicators and 2 + 24 + 6 = 32 without.
int CSourceEditor::GetTextLeftMargin() const {
  if (APPVAR_Get(PREF_SHOW_EXP_INDICATORS))
    return (_lineNumbers ? 2 + _charWidth * GetDigits() + 4 : 2) + GetLineHeight();
  return _lineNumbers ? 2 + _charWidth * GetDigits() + 6 : 4;
}

// The box is centred in a square cell one line high, and its y counts from the document's first
// row, not from the top row on screen. A line height of 16 gives 9, made even to 10, with 3 pixels
// around it. With the indicators off, the size is 0 and the rectangle is empty.
QRect CSourceEditor::GetExpansionIndicatorRect(I32 row) const {
  const int lh = GetLineHeight();
  int s = 0;
  if (APPVAR_Get(PREF_SHOW_EXP_INDICATORS)) {
    s = static_cast<int>(lh / 1.66666);
    if (s & 1) s++;
  }
  const int p = (lh - s) / 2;
  const int left = GetLineNumberWidth() + p;
  const int top = row * lh + p;
  return QRect(QPoint(left, top), QPoint(left + s - 1, top + s - 1));
}

// Takes canvas coordinates without the horizontal scroll value, since the margin does not scroll
// sideways. Both edges of the column are excluded.
bool CSourceEditor::IsInExpansionColumn(const QPoint& p) const {
  const int w = GetLineNumberWidth();
  return APPVAR_Get(PREF_SHOW_EXP_INDICATORS) && p.x() > w && p.x() < w + GetLineHeight();
}

I32 CSourceEditor::GetTopRow() const { return _vBar ? _vBar->value() : 0; }
int CSourceEditor::GetHValue() const { return _hBar ? _hBar->value() : 0; }

// The result is not limited to the row count: a point below the last row yields an index past the
// end. The division truncates toward zero, so a y just above the canvas still gives the top row.
I32 CSourceEditor::GetRowAt(int y) const { return y / GetLineHeight() + GetTopRow(); }

int CSourceEditor::GetVisibleRowCount() const {
  const int lh = GetLineHeight();
  // Rounds up so that a partly visible last row counts: 100 pixels at 16 per line give 7.
  return (_canvas->height() + lh - 1) / lh;
}

// Pixel offset into the row's text, scroll included. With `half`, half a character is added so
// that a later truncating division picks the nearest column boundary: at 8 pixels per character, 5
// becomes 9 and lands on column 1.
int CSourceEditor::GetTextX(const QPoint& p, bool half) const {
  return p.x() + GetHValue() - GetTextLeftMargin() + 2 + (half ? _charWidth / 2 : 0);
}

// Column boundary nearest to x in text of varying glyph widths, found by bisecting over prefix
// widths. Left of the text gives -1. Past the end, the columns continue in steps of the character
// width: text 80 pixels wide and x = 100 give the length plus 2 at 8 pixels per character.
I32 CSourceEditor::GetColumnAtX(const QString& text, int x) const {
  if (x < 0) return -1;
  if (!_fm) return _charWidth > 0 ? x / _charWidth : 0;
  const int len = static_cast<int>(text.size());
  const int full = _fm->horizontalAdvance(text);
  if (x >= full) return len + (_charWidth > 0 ? (x - full) / _charWidth : 0);
  int lo = 0, hi = len;
  // The prefix `lo` is never wider than x and the prefix `hi` is wider than x; the loop stops when
  // they are neighbours. Since x is below the full width here, the text has at least one
  // character.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    const int w = _fm->horizontalAdvance(text.left(mid));
    if (w == x) return mid;
    if (w < x)
      lo = mid;
    else
      hi = mid;
  }
  const int wl = _fm->horizontalAdvance(text.left(lo));
  const int wh = _fm->horizontalAdvance(text.left(hi));
  // A tie goes to the left boundary.
  return x - wl <= wh - x ? lo : hi;
}

// Columns count tab-expanded text, as GetColumnX expects on the way back. For instruction rows,
// `relativeToIndent` makes column 0 the start of the instruction instead of the start of the line.
I32 CSourceEditor::GetColumnAt(const QPoint& p, bool round, bool relativeToIndent) {
  const I32 row = GetRowAt(p.y());
  const SRC_ROW& r = GetRow(row);
  const int cw = std::max(1, _charWidth);
  if (r.kind == SRC_ROW_KIND_INST && relativeToIndent) {
    const int x = GetTextX(p, round) - GetRowIndent(row) * cw;
    return x < 0 ? -1 : x / cw;
  }
  if (row < 0) return -1;
  const bool ascii = r.asciiOnly || r.textStart < 0;
  // Half a character is added for fixed-width rows only; GetColumnAtX already chooses the nearer
  // boundary, and adding it there would round twice.
  const int x = GetTextX(p, round && ascii);
  if (ascii) return x < 0 ? -1 : x / cw;
  return GetColumnAtX(STR_ExpandTabs(r.Text().toString(), _tabWidth, 0), x);
}

// Inverse of GetColumnAt, measured from the start of the text with neither margin nor scroll. A
// column past the end of the text is placed by the character width, so the caret and block
// selections can stand beyond it.
I32 CSourceEditor::GetColumnX(I32 row, I32 column) const {
  if (row < 0) return -1;
  const SRC_ROW& r = GetRow(row);
  if (r.asciiOnly || r.textStart < 0 || !_fm) return column * _charWidth;
  const QString text = STR_ExpandTabs(r.Text().toString(), _tabWidth, 0);
  if (column <= text.size()) return _fm->horizontalAdvance(text.left(column));
  return _fm->horizontalAdvance(text) + (column - static_cast<I32>(text.size())) * _charWidth;
}

// `pos` holds the column in x and the row in y; the result is relative to the canvas's top left
// corner.
QPoint CSourceEditor::GetWindowPos(const QPoint& pos) const {
  return QPoint(GetColumnX(pos.y(), pos.x()) + GetTextLeftMargin() - GetHValue(),
                GetLineHeight() * (pos.y() - GetTopRow()));
}

I32 CSourceEditor::GetDocumentWidth() {
  // The width is in columns, not pixels, and is kept until something sets it to -1. A negative
  // value means that all rows must be measured again.
  if (_docWidth >= 0) return _docWidth;
  I32 w = 0;
  for (I32 row = 0; row < GetRowCount(); row++) w = std::max(w, GetRowDisplayLength(row));
  _docWidth = w;
  return w;
}

QRect CSourceEditor::GetRowRect(I32 row) {
  const int lh = GetLineHeight();
  // Covers the wider of canvas and document so that a row's background still reaches the right
  // edge when scrolled sideways. QRect's corner points are inclusive, hence the -1.
  const int right = std::max(_canvas->width(), GetDocumentWidth() * _charWidth + GetTextLeftMargin()) - 1;
  return QRect(QPoint(0, row * lh), QPoint(right, row * lh + lh - 1));
}

void CSourceEditor::UpdateScrollBars() {
  if (!_hBar || !_vBar) return;
  const int viewW = _canvas->width();
  // Pixels of text that do not fit: a margin of 46, 120 columns of 8 pixels and a view of 800 give
  // 46 + 2 + 960 - 800 = 208.
  const int hMax = GetTextLeftMargin() + 2 + GetDocumentWidth() * _charWidth - viewW;
  const bool hWas = _hBar->isVisible();
  if (hMax >= 0 && hMax != _hBar->maximum()) {
    _hBar->setRange(0, hMax);
    _hBar->setSingleStep(std::max(1, _charWidth));
    _hBar->setPageStep(std::max(1, viewW));
  }
  const bool hShow = hMax > 0;
  // Resetting the range also brings the value back to 0, so text that now fits is not left shifted
  // under a hidden bar.
  if (!hShow) _hBar->setRange(0, 0);
  if (hShow != hWas) _hBar->setVisible(hShow);
  const int v = GetVisibleRowCount();
  // The visible count includes a partial row, so one is added to let the last row come fully into
  // view. With 100 rows and 7 visible, of which 6 are whole, the largest top row is 94 and shows
  // rows 94 to 99.
  const int vMax = std::max(GetRowCount() - v + 1, 0);
  if (vMax != _vBar->maximum()) {
    _vBar->setRange(0, vMax);
    _vBar->setSingleStep(1);
    _vBar->setPageStep(std::max(0, v - 1));
  }
  const bool vShow = GetRowCount() * GetLineHeight() > _canvas->height();
  if (vShow != _vBar->isVisible()) _vBar->setVisible(vShow);
}

/* ---- colours ------------------------------------------------------------ */

U32 CSourceEditor::GetRowBackgroundColor(I32 row) {
  const QRgb base = GUI_GetBaseColor().rgb();
  if (row < 0 || row >= GetRowCount()) return base;
  const SRC_ROW& r = *_rows[static_cast<size_t>(row)];
  // The cursor row takes the selection colour only while nothing is selected, and gives way to the
  // program counter and call site colours, which would otherwise be hidden by it.
  if (row == _cursor.y() && !HasSelection()) {
    U64 traceAddr = 0;
    (void)traceAddr;
    // A source row matches by line number, where 0 means no location, and an instruction row by
    // address, where all bits set means the row has none.
    const bool isPc = r.kind == SRC_ROW_KIND_SOURCE
                          ? (_pcLoc.line != 0 && static_cast<I32>(_pcLoc.line) == r.line)
                          : (r.addr != ~0ull && r.addr == _pcAddr);
    const U32 h = _lineHighlights.value(r.line, 0);
    const bool callSite = r.kind == SRC_ROW_KIND_SOURCE && _lineHighlights.contains(r.line) &&
                          (h == _rgb(COLOR_CALL_SITE_ACTIVE) || h == _rgb(COLOR_CALL_SITE_INACTIVE));
    if (!isPc && !callSite) return _rgb(COLOR_SELECTION_SRC_VIEWER);
  }
  if (r.kind == SRC_ROW_KIND_INST) {
    auto it = _instHighlights.constFind(r.addr);
    if (it != _instHighlights.constEnd()) return it.value();
    return GUI_GetBaseShade(r.blockNo & 1).rgb();
  }
  auto lh = _lineHighlights.constFind(r.line);
  if (lh == _lineHighlights.constEnd()) return base;
  const U32 h = lh.value();
  // The line keeps its own colour if its first highlighted instruction row comes first, or follows
  // an address gap larger than any one instruction. Otherwise execution is inside the line, and an
  // active colour turns into its inactive form: with rows at 0x100 and 0x108 and the second
  // highlighted, a step of 8 within the limit dims the line.
  for (I32 k = 0; k < r.instRowCount && row + 1 + k < GetRowCount(); k++) {
    const SRC_ROW& inst = *_rows[static_cast<size_t>(row + 1 + k)];
    if (!_instHighlights.contains(inst.addr)) continue;
    if (k == 0) break;
    const U64 prev = _rows[static_cast<size_t>(row + k)]->addr;
    const U64 step = inst.addr >= prev ? inst.addr - prev : 0;
    if (step > PROGINFO_MaxInstLen()) break;
    if (h == _rgb(COLOR_PC_ACTIVE)) return _rgb(COLOR_PC_INACTIVE);
    if (h == _rgb(COLOR_CALL_SITE_ACTIVE)) return _rgb(COLOR_CALL_SITE_INACTIVE);
    return base;
  }
  return h;
}

U32 CSourceEditor::GetRowTextColor(I32 row) const {
  if (row < 0 || row >= GetRowCount()) return GUI_GetBaseColor().rgb();
  return GUI_GetTextColor(true).rgb();
}

// The spans come back row by row: PaintRowText calls HighlightRow when it meets a row without any.
void CSourceEditor::DropRowFormats() {
  for (auto& r : _rows) r->DropFormats();
  _docWidth = -1;
}

void CSourceEditor::HighlightRow(I32 row) {
  if (row < 0 || row >= GetRowCount()) return;
  SRC_ROW& r = *_rows[static_cast<size_t>(row)];
  r.DropFormats();
  const int lang = r.kind == SRC_ROW_KIND_INST ? 4 : VxFile::GetSourceLanguage(_extension);
  const QString text = r.Text().toString();
  SRCTXT_SPANS spans;
  SRCTXT_STYLES styles;
  // Starts from the state stored for the row and does not write the result back, so rows can be
  // highlighted in any order.
  int state = r.lineStartState;
  if (lang == 4) {
    state = 0;
    SRCTXT_HighlightAsmLine(text, spans, styles, state);
  } else if (lang >= 1 && lang <= 3) {
    SRCTXT_HighlightCLine(lang, text, spans, styles, state);
  } else if (lang == 5) {
    SRCTXT_HighlightComments(text, spans, styles, state);
  }
  // A file of no known language (a CSV, a report) is one span of plain
  // text: a row without spans paints nothing.
  SRCTXT_FillSpanGaps(spans, styles, static_cast<int>(text.size()));
  const QRgb normal = GUI_GetTextColor(true).rgb();
  QList<SRC_SPAN>& own = r.Cache().spans;
  for (int i = 0; i < spans.size(); i++) {
    QRgb c = GUI_GetSyntaxColor(i < styles.size() ? styles[i] : 0).rgb();
    // Instruction rows are dimmed against the darker of their two shades.
    if (r.kind == SRC_ROW_KIND_INST && c == normal)
      c = GUI_ReadableOn(GUI_ShiftColor(QColor(c), 110), GUI_GetBaseShade(1)).rgb();
    own.append(SRC_SPAN{static_cast<U32>(spans[i].start), static_cast<U32>(spans[i].length), c});
  }
}

/* ---- painting ----------------------------------------------------------- */

// One line of text from the top left of `rect`, its baseline one ascent
// below as the rectangle form of drawText puts it, without that form's
// text-formatting pass for every piece.
static void _DrawLine(QPainter& painter, const QRect& rect, const QString& text) {
  painter.drawText(QPointF(rect.left(), rect.top() + QFontMetricsF(painter.font()).ascent()), text);
}

// The spans' texts of a row with their places, shaped once: a row is
// painted again on every change around it, and shaping its text anew each
// time was most of a paint.
void CSourceEditor::LayOutPieces(SRC_ROW& r) {
  enum { MAX_SHAPED = 20000 };
  SRC_ROW_CACHE& cache = r.Cache();
  cache.pieces.clear();
  const QStringView text = r.Text();
  int column = 0, x = 0;
  // Adds a piece for a zero-length span too, because PaintRowText pairs spans and pieces by index
  // and lays the row out again whenever their counts differ.
  for (const SRC_SPAN& s : std::as_const(cache.spans)) {
    SRC_PIECE p;
    p.x = x;
    if (s.length != 0) {
      // Tabs are expanded from the running column, so a tab in a later span still reaches the stop
      // it has in the whole row.
      const QString piece = STR_ExpandTabs(text.mid(s.start, s.length).toString(), _tabWidth, column);
      auto it = _shaped.constFind(piece);
      if (it == _shaped.constEnd()) {
        if (_shaped.size() >= MAX_SHAPED) _shaped.clear();
        SHAPED shaped;
        QTextLayout layout(piece, _canvas->font(), _canvas);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        if (line.isValid()) shaped.glyphs = line.glyphRuns();
        shaped.width = _fm ? _fm->horizontalAdvance(piece) : static_cast<int>(piece.size()) * _charWidth;
        it = _shaped.insert(piece, shaped);
      }
      p.glyphs = it->glyphs;
      x += it->width;
      column += static_cast<int>(piece.size());
    }
    cache.pieces.append(p);
  }
}

// An `rgb` of 0 means the spans' own colours; anything else paints the whole row in that one
// colour. A negative `clipFrom` means no clipping, otherwise only the columns from `clipFrom` up
// to `clipTo` are touched.
void CSourceEditor::PaintRowText(QPainter& painter, I32 row, U32 rgb, int clipFrom, int clipTo) {
  const SRC_ROW& r = GetRow(row);
  const int lh = GetLineHeight();
  const int indent = r.kind == SRC_ROW_KIND_INST ? GetRowIndent(row) : 0;
  QRect rect(GetTextLeftMargin() + indent * _charWidth, row * lh, 10000, lh);
  if (clipFrom >= 0) {
    painter.save();
    painter.setClipRect(QRect(QPoint(GetColumnX(row, clipFrom) + GetTextLeftMargin(), row * lh),
                              QPoint(GetColumnX(row, clipTo) + GetTextLeftMargin() - 1, row * lh + lh - 1)));
  }
  if (rgb != 0 || !_syntax) {
    painter.setPen(QColor(rgb ? rgb : GUI_GetTextColor(true).rgb()));
    _DrawLine(painter, rect, STR_ExpandTabs(r.Text().toString(), _tabWidth, 0));
  } else {
    if (r.Spans().isEmpty()) HighlightRow(row);
    if (row >= 0 && row < GetRowCount()) {
      SRC_ROW& m = *_rows[static_cast<size_t>(row)];
      if (m.Pieces().size() != m.Spans().size()) LayOutPieces(m);
      const bool selRow = GetRowBackgroundColor(row) == _rgb(COLOR_SELECTION_HIGHLIGHT);
      const QList<SRC_SPAN>& spans = m.Spans();
      const QList<SRC_PIECE>& pieces = m.Pieces();
      for (int i = 0; i < spans.size(); i++) {
        if (spans[i].length == 0) continue;
        painter.setPen(QColor(selRow ? GetRowTextColor(row) : spans[i].rgb));
        for (const QGlyphRun& g : pieces[i].glyphs)
          painter.drawGlyphRun(QPointF(rect.left() + pieces[i].x, rect.top()), g);
      }
    }
  }
  if (clipFrom >= 0) painter.restore();
}

// Later layers cover earlier ones: row backgrounds, text, selection, selected text, margin,
// indicators, line numbers, caret.
void CSourceEditor::Paint(QPainter& painter, const QRect& exposed) {
  const int lh = GetLineHeight();
  const int h = GetHValue();
  const I32 top = GetTopRow();
  const int v = GetVisibleRowCount();
  const QColor base = GUI_GetBaseColor();
  painter.setFont(_canvas->font());
  painter.fillRect(exposed.isEmpty() ? _canvas->rect() : exposed, base);
  // From here on, coordinates count from the document's first row and column, so whatever must
  // stay put sideways adds `h`. The fill above uses canvas coordinates and has to come first.
  painter.translate(-h, -top * lh);
  // The rows the exposed part meets, and one more on each side: a row's
  // marks (the expansion indicators' lines) reach a pixel into its
  // neighbours.
  I32 first = top, last = std::min(top + v, GetRowCount());
  if (!exposed.isEmpty()) {
    // With 16 pixel lines and top row 10, an exposed strip from y 32 to 47 gives rows 11 to 13.
    first = std::max(top, top + exposed.top() / lh - 1);
    last = std::min(last, top + exposed.bottom() / lh + 2);
  }
  for (I32 row = first; row < last; row++) {
    const U32 c = GetRowBackgroundColor(row);
    if (c != 0xFFFFFFFFu) painter.fillRect(GetRowRect(row), QColor::fromRgb(c));
  }
  for (I32 row = first; row < last; row++) PaintRowText(painter, row, 0, -1, -1);
  if (HasSelection()) {
    QPoint s, e;
    GetOrderedSelection(&s, &e);
    const bool focus = hasFocus();
    const int margin = GetTextLeftMargin();
    if (_blockSel) {
      const QColor c = focus ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT)
                             : QApplication::palette().color(QPalette::Inactive, QPalette::Highlight);
      painter.fillRect(QRect(QPoint(GetColumnX(s.y(), s.x()) + margin, s.y() * lh),
                             QPoint(GetColumnX(e.y() - 1, e.x()) + margin, e.y() * lh)),
                       c);
    } else {
      const QColor c = focus ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT)
                       : e.y() - s.y() > 1 ? QApplication::palette().color(QPalette::Inactive, QPalette::Highlight)
                                           : GUI_GetColor(COLOR_SELECTION_SRC_VIEWER);
      for (I32 row = std::max(s.y(), top); row <= std::min(e.y(), top + v); row++) {
        const int x0 = margin + (row == s.y() ? GetColumnX(row, s.x()) : 0);
        const int x1 = margin + (row == e.y() ? GetColumnX(row, e.x()) : GetColumnX(row, GetRowDisplayLength(row)));
        painter.fillRect(QRect(x0, row * lh, x1 - x0, lh), c);
      }
    }
    const U32 textRgb = focus ? _rgb(COLOR_SELECTION_HIGHLIGHT_TEXT)
                              : QApplication::palette().color(QPalette::Inactive, QPalette::HighlightedText).rgb();
    // In a block selection the end row is exclusive; in a normal one it is the last row, selected
    // up to the end column.
    const I32 endRow = _blockSel ? e.y() - 1 : e.y();
    for (I32 row = std::max(s.y(), top); row <= std::min(endRow, last - 1); row++) {
      const int from = _blockSel || row == s.y() ? s.x() : 0;
      const int to = _blockSel || row == e.y() ? e.x() : GetRowDisplayLength(row) + 1;
      // The selected part is drawn again over the selection fill. The alpha bits keep a black text
      // colour from becoming 0, which would select the syntax colours.
      PaintRowText(painter, row, textRgb | 0xFF000000u, from, to);
    }
  }
  // The margin stays in place while the text scrolls sideways.
  const int margin = GetTextLeftMargin();
  // Hides text and selection that scrolled under the margin, so it must follow both; the row
  // colours are then put back on top.
  painter.fillRect(QRect(h, top * lh, margin, v * lh), base);
  for (I32 row = first; row < last; row++) {
    const U32 c = GetRowBackgroundColor(row);
    if (c != base.rgb() && c != 0xFFFFFFFFu) painter.fillRect(QRect(h, row * lh, margin, lh), QColor::fromRgb(c));
  }
  const int digits = GetDigits();
  if (APPVAR_Get(PREF_SHOW_EXP_INDICATORS)) {
    painter.setPen(GUI_GetMidBackgroundColor());
    const int x = (_lineNumbers ? _charWidth * digits + 5 : 1) + h + lh;
    painter.drawLine(x, top * lh, x, (top + v) * lh + _canvas->height());
    for (I32 row = first; row < last; row++) {
      const SRC_ROW& r = GetRow(row);
      const QRect sq = GetExpansionIndicatorRect(row).translated(h, 0);
      if (r.kind == SRC_ROW_KIND_SOURCE) {
        if (IsStatementRow(row)) GUI_DrawExpandIndicator(sq, &painter, r.expanded != 0);
      } else {
        painter.setPen(QPen(QColor(Qt::gray), _penWidth));
        const int cx = (sq.left() + sq.right()) / 2 + 1;
        painter.drawLine(cx, row * lh - 1, cx, row * lh + lh + 1);
        // The last instruction row of a group closes the vertical line with a foot towards the
        // text.
        if (GetRow(row + 1).kind == SRC_ROW_KIND_SOURCE || row + 1 >= GetRowCount())
          painter.drawLine(cx, row * lh + lh + 1, h + lh + GetLineNumberWidth(), row * lh + lh + 1);
      }
    }
  }
  if (_lineNumbers) {
    const I64 freq = APPVAR_Get(PREF_LINE_NUMBER_FREQ);
    painter.setFont(GUI_GetFont(FONT_LINE_NUMBERS));
    const int c = _digitWidth <= _charWidth ? (_charWidth - _digitWidth + 1) / 2 : 0;
    for (I32 row = first; row < last; row++) {
      const SRC_ROW& r = GetRow(row);
      if (r.kind != SRC_ROW_KIND_SOURCE) continue;
      const bool cur = row == _cursor.y();
      bool show = true;
      // 0 shows no numbers, 1 the cursor row's, 3 and 4 add multiples of 5 and 10, and other
      // values number each source row.
      if (freq == 0) show = false;
      else if (freq == 1) show = cur;
      else if (freq == 3) show = cur || r.line % 5 == 0;
      else if (freq == 4) show = cur || r.line % 10 == 0;
      if (!show) continue;
      // The margin takes the row's highlight (the PC line's green): the
      // dimmed number must still read on it.
      const U32 back = GetRowBackgroundColor(row);
      painter.setPen(back == 0xFFFFFFFFu ? GUI_GetTextColor(false)
                                         : GUI_ReadableOn(GUI_GetTextColor(false), QColor::fromRgb(back)));
      painter.drawText(QRect(QPoint(h + 2 + c, row * lh), QPoint(h + 4 + _charWidth * digits + c + 1, row * lh + lh - 1)),
                       Qt::AlignLeft | Qt::TextSingleLine, QString::number(r.line));
    }
    painter.setFont(_canvas->font());
  }
  if (hasFocus() && _cursor.y() >= 0) {
    const double x = h + GetWindowPos(_cursor).x();
    // The caret is skipped where it would fall on the margin. In its off phase it is drawn in the
    // row's background colour.
    if (x >= h + margin) {
      painter.setPen(QColor::fromRgb(_caretOn ? GetRowTextColor(_cursor.y()) : GetRowBackgroundColor(_cursor.y())));
      const int y0 = _cursor.y() * lh;
      painter.drawLine(static_cast<int>(x - 0.5), y0, static_cast<int>(x - 0.5), y0 + lh - 1);
      painter.drawLine(static_cast<int>(x + 0.5), y0, static_cast<int>(x + 0.5), y0 + lh - 1);
    }
  }
}

/* ---- repaints of the rows that changed ---------------------------------- */

CSourceEditor::ROW_LOOKS CSourceEditor::RowLooksNow() {
  // Any new state that affects painting belongs in this snapshot too, or a batch that changes
  // nothing else ends without a repaint.
  ROW_LOOKS l;
  l.document = _rows.empty() ? nullptr : _rows.front().get();
  l.rows = GetRowCount();
  l.top = GetTopRow();
  l.h = GetHValue();
  l.width = _canvas->width();
  l.height = _canvas->height();
  l.cursor = _cursor;
  l.selAnchor = _selAnchor;
  l.selEnd = _selEnd;
  const I32 last = std::min(l.top + GetVisibleRowCount(), l.rows);
  for (I32 row = l.top; row < last; row++) l.backgrounds.push_back(GetRowBackgroundColor(row));
  return l;
}

void CSourceEditor::UpdateCanvas() {
  if (_rowBatch > 0) _batchAsked = true;
  else _canvas->update();
}

void CSourceEditor::BeginRowUpdates() {
  // Batches nest; the outermost one takes the snapshot, before its changes are made.
  if (_rowBatch++ > 0) return;
  _batchAsked = false;
  _looksBefore = RowLooksNow();
}

void CSourceEditor::EndRowUpdates() {
  if (_rowBatch <= 0 || --_rowBatch > 0 || !_batchAsked) return;
  _batchAsked = false;
  const ROW_LOOKS& a = _looksBefore;
  const ROW_LOOKS b = RowLooksNow();
  // Scrolling, resizing, a new selection or other rows can move everything, so these repaint the
  // whole canvas. Equal background counts also make the index loop below valid.
  if (a.document != b.document || a.rows != b.rows || a.top != b.top || a.h != b.h || a.width != b.width ||
      a.height != b.height || a.selAnchor != b.selAnchor || a.selEnd != b.selEnd ||
      a.backgrounds.size() != b.backgrounds.size()) {
    _canvas->update();
    return;
  }
  const int lh = GetLineHeight();
  const auto row = [&](I32 r) {
    // Rows outside the view are ignored; the others become canvas strips, row 12 under top row 10
    // starting two lines down.
    if (r >= b.top && r < b.top + static_cast<I32>(b.backgrounds.size()))
      _canvas->update(QRect(0, (r - b.top) * lh, _canvas->width(), lh));
  };
  for (size_t i = 0; i < b.backgrounds.size(); i++)
    if (a.backgrounds[i] != b.backgrounds[i]) row(b.top + static_cast<I32>(i));
  // The cursor's rows: its caret and, with some preferences, its line number.
  if (a.cursor != b.cursor) {
    row(a.cursor.y());
    row(b.cursor.y());
  }
}
