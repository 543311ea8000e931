// hexpaint.cpp: the hex editor draws its dirty lines itself onto the text
// view's opaque viewport: selection, line text, change marks and cursor,
// every character on a grid of whole character cells.
#include <QApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/text/cutil.h"
#include "ui/windows/memory/hexeditor.h"

namespace {

// The text of bytes changed one, two and three stops ago; the newest red
// reads at 4.5:1 on the editor's white (pure red reads at 4:1).
const U32 _markColors[4] = {0, 0xFFD00000u, 0xFFAA0000u, 0xFF770000u};

// Stores a row of pixels that is not read again soon: past the caches
// (no read of the old pixels first) where the processor can.
void _HexStoreRow(U32* to, const U32* from, int count) {
#if defined(__SSE2__)
  int k = 0;
  for (; k < count && (reinterpret_cast<uintptr_t>(to + k) & 15); k++) to[k] = from[k];
  for (; k + 4 <= count; k += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
  for (; k < count; k++) to[k] = from[k];
#else
  std::memcpy(to, from, size_t(count) * 4);
#endif
}

// Orders the stores of _HexStoreRow before the painter's next ones.
void _HexStoreFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// Copies row `from` (a byte offset) of `count` cells W pixels wide, one
// source image each, side by side from `to`.
template <int W>
void _HexCopyCells(U32* to, const uchar* const* sources, int count, qsizetype from) {
  for (int c = 0; c < count; c++, to += W) std::memcpy(to, sources[c] + from, W * 4);
}

bool _Printable(U8 c) { return !(c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0xA0) || c == 0xAD); }

}  // namespace

QColor CHexEditor::GetHighlightColor(bool focus) {
  return QApplication::palette().color(focus ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
}

QColor CHexEditor::GetHighlightedTextColor(bool focus) {
  return QApplication::palette().color(focus ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText);
}

bool CHexEditor::HasFocus() const { return pTextEditor->hasFocus(); }

// ---- formatting -----------------------------------------------------------------------------

U8 CHexEditor::MarkAge(U64 a) const {
  if (a >= buffer.start && a - buffer.start < markAges.size()) return markAges[a - buffer.start];
  return changeMarks.value(a);
}

void CHexEditor::AddItemMark(U64 a, int column) {
  int age = 0;
  for (U32 k = 0; k < bytesPerItem; k++) {
    const U8 v = MarkAge(a + k);
    if (v >= 1 && v <= 3 && (age == 0 || v < age)) age = v;
  }
  if (age && spans.size() < 256) spans.append({column, 2 * bytesPerItem, _markColors[age], lineBase});
}

// The line is built as Latin-1 bytes and turned into the line text once.
void CHexEditor::FormatItems(U64 s, U32 b, int column) {
  const U32 i = bytesPerItem, n = b / i;
  const bool noData = lineData.size() < b;
  int c = column;
  for (U32 k = 0; k < n; k++) {
    const U8* d = noData ? nullptr : lineData.data() + k * i;
    const U8 st = noData ? 3 : lineStatus[k * i];
    if (st == 3 || st == 1) {
      lineChars.append(size_t(2 * i), st == 3 ? '.' : '-');
    } else {
      U64 v = 0;
      switch (i) {
        case 1: v = d[0]; break;
        case 2: v = bigEndian ? U64(d[0]) * 256 + d[1] : U64(d[1]) * 256 + d[0]; break;
        case 4: v = CUTIL_ReadU32(d, bigEndian); break;
        default: v = CUTIL_ReadU64(d, bigEndian); break;
      }
      // Items are 1, 2, 4 or 8 bytes: exactly 2I digits.
      const size_t at = lineChars.size();
      lineChars.resize(at + 2 * i);
      for (int q = int(2 * i) - 1; q >= 0; q--, v >>= 4) lineChars[at + size_t(q)] = "0123456789ABCDEF"[v & 15];
      AddItemMark(s + k * i, c);
    }
    lineChars.push_back(' ');
    c += 2 * i + 1;
    if (k + 1 < n && ((k + 1) * i) % groupSize == 0) {
      lineChars.push_back(' ');
      c++;
    }
  }
}

void CHexEditor::FormatText(U64 s, U32 b, int column) {
  const bool noData = lineData.size() < b;
  for (U32 k = 0; k < b; k++) {
    if (noData) {
      lineChars.push_back('.');
      continue;
    }
    const U8 c = lineData[k];
    lineChars.push_back(lineStatus[k] == 0 && _Printable(c) ? (char)c : '.');
    const U8 v = MarkAge(s + k);
    if (v >= 1 && v <= 3 && spans.size() < 256) spans.append({column + (int)k, 1, _markColors[v], lineBase});
  }
}

void CHexEditor::FormatLine(U64 s, U32 b) {
  spans.clear();
  lineChars.clear();
  lineBase = pTextEditor->palette().color(QPalette::Base).rgba();
  const int a2 = 2 * AddressSize();
  const U64 mask = AddressSize() == 8 ? ~0ull : ((1ull << (8 * AddressSize())) - 1);
  char digits[24];
  std::snprintf(digits, sizeof digits, "%0*llX", a2, (unsigned long long)(s & mask));
  lineChars.append(digits);
  lineChars.append("  ");
  if (b != 0) {
    // The scratch holds the line's bytes; a line that would pass the limit
    // shows points.
    const bool passes = Limit() - std::min(s, Limit()) < b - 1 || s > Limit();
    lineData.resize(passes ? 0 : b);
    lineStatus.resize(passes ? 0 : b);
    if (!passes) buffer.CopyLine(s, b, lineData.data(), lineStatus.data());
    FormatItems(s, b, a2 + 2);
    lineChars.push_back(' ');
    FormatText(s, b, a2 + 4 + ItemAreaWidth(b, bytesPerItem, (U32)groupSize));
  }
  lineText.resize((qsizetype)lineChars.size());
  QChar* out = lineText.data();
  for (size_t k = 0; k < lineChars.size(); k++) out[k] = QChar((ushort)(U8)lineChars[k]);
}

// ---- selection extents ----------------------------------------------------------------------

// The line of an address relative to the first shown one, negative before it.
static I64 _SignedLine(U64 a, U64 start, U32 b) {
  if (a >= start) return (I64)((a - start) / b);
  return -(I64)((start - a + b - 1) / b);
}

QRect CHexEditor::GetSelectionItemRect(I32 m) const {
  const U32 b = GetBytesPerLine();
  if (!selLength || !b) return QRect();
  const U64 lo = std::min(selAnchor, selEnd), hi = std::max(selAnchor, selEnd);
  const I64 loL = _SignedLine(lo, buffer.start, b), hiL = _SignedLine(hi, buffer.start, b);
  if (m < loL || m > hiL) return QRect();
  const int a2 = 2 * AddressSize();
  int from = a2 + 2, to = a2 + 2 + ItemAreaWidth(b, bytesPerItem, (U32)groupSize);
  if (m == loL || m == hiL) {
    const U64 lineStart = buffer.start + (U64)m * b;
    const U64 x0 = std::max(lo, lineStart), x1 = std::min(hi, lineStart + b - 1);
    from = 1 << 30;
    to = -1;
    for (U64 x = x0; x <= x1 && x >= x0; x++) {
      from = std::min(from, (int)GetItemColumn(x, 0));
      to = std::max(to, (int)GetItemColumn(x, 1) + 1);
    }
    if (to < from) return QRect();
  }
  return QRect(margin + from * charWidth, m * lineHeight, (to - from) * charWidth, lineHeight);
}

QRect CHexEditor::GetSelectionTextRect(I32 m) const {
  const U32 b = GetBytesPerLine();
  if (!selLength || !b) return QRect();
  const U64 lo = std::min(selAnchor, selEnd), hi = std::max(selAnchor, selEnd);
  const I64 loL = _SignedLine(lo, buffer.start, b), hiL = _SignedLine(hi, buffer.start, b);
  if (m < loL || m > hiL) return QRect();
  const int startCol = GetTextAreaStart();
  int from = startCol, to = startCol + (int)b;
  if (m == loL) from = GetTextColumn(lo);
  if (m == hiL) to = GetTextColumn(hi) + 1;
  if (to <= from) return QRect();
  return QRect(margin + from * charWidth, m * lineHeight, (to - from) * charWidth, lineHeight);
}

// ---- painting -------------------------------------------------------------------------------

void CHexEditor::PrepareGlyphs(const QPainter& p, int columns) {
  const QFont& font = pTextEditor->font();
  if (!glyphsReady || glyphFont != font) {
    glyphFont = font;
    rawFont = QRawFont::fromFont(font);
    for (int ch = 0; ch < 256; ch++) {
      const QChar q(ch);
      quint32 g = 0;
      int n = 1;
      if (!rawFont.isValid() || !rawFont.glyphIndexesForChars(&q, 1, &g, &n) || n != 1) g = 0;
      glyphOf[ch] = g;
    }
    glyphsReady = true;
    cellGrid[0] = -1;
  }
  const int ascent = p.fontMetrics().ascent();
  if (cellGrid[0] != charWidth || cellGrid[1] != margin || cellGrid[2] != ascent || cellGrid[3] != lineHeight) {
    cellGrid[0] = charWidth;
    cellGrid[1] = margin;
    cellGrid[2] = ascent;
    cellGrid[3] = lineHeight;
    cellPositions.clear();
    composedCells.clear();
    composedBits.clear();
    composedPairs.clear();
    // The box and the ink of each glyph are measured when a line first
    // shows it.
    for (int ch = 0; ch < 256; ch++) glyphInCell[ch] = inkInCell[ch] = 0;
    inkHints = p.renderHints();
  }
  for (int c = (int)cellPositions.size(); c < columns; c++) cellPositions.push_back(QPointF(margin + c * charWidth, ascent));
}

// Whether a glyph's box stays inside its cell (an accent above a capital
// may reach into the line above); its font's metrics are read when a line
// first shows it.
bool CHexEditor::GlyphInCell(ushort ch) {
  if (ch > 255 || glyphOf[ch] == 0) return false;
  U8& known = glyphInCell[ch];
  if (!known) {
    const QRectF cell(0, -cellGrid[2], cellGrid[0], cellGrid[3]);
    known = cell.contains(rawFont.boundingRect(glyphOf[ch])) ? 2 : 1;
  }
  return known == 2;
}

// Where a glyph's ink falls (bits 0 and 1 of inkInCell), measured by
// drawing it black on white in the middle of three by three cells as a line
// draws it; bit 2 marks a measured glyph.
U8 CHexEditor::InkInCell(ushort ch) {
  if (ch > 255) return 0;
  if (inkInCell[ch] & 4) return inkInCell[ch] & 3;
  U8 ink = 0;
  if (glyphOf[ch] != 0) {
    const int ascent = cellGrid[2];
    QImage probe(3 * charWidth, 3 * lineHeight, QImage::Format_ARGB32_Premultiplied);
    probe.fill(Qt::white);
    {
      QPainter pp(&probe);
      pp.setRenderHints(inkHints);
      pp.setPen(Qt::black);
      QGlyphRun run;
      run.setRawFont(rawFont);
      run.setGlyphIndexes({glyphOf[ch]});
      run.setPositions({QPointF(charWidth, lineHeight + ascent)});
      pp.drawGlyphRun(QPointF(0, 0), run);
    }
    bool inColumns = true, inRows = true;
    for (int y = 0; y < probe.height(); y++) {
      const QRgb* row = reinterpret_cast<const QRgb*>(probe.constScanLine(y));
      for (int x = 0; x < probe.width(); x++) {
        if (row[x] == 0xFFFFFFFFu) continue;
        if (x < charWidth || x >= 2 * charWidth) inColumns = false;
        if (y < lineHeight || y >= 2 * lineHeight) inRows = false;
      }
    }
    ink = U8((inColumns ? 1 : 0) | (inRows ? 2 : 0));
  }
  inkInCell[ch] = U8(ink | 4);
  return ink;
}

bool CHexEditor::AppendGlyphs(int from, int to, QVector<quint32>& glyphs, QVector<QPointF>& positions) {
  const int kept = glyphs.size();
  to = std::min(to, std::min((int)lineText.size(), (int)cellPositions.size()));
  for (int c = std::max(0, from); c < to; c++) {
    const ushort ch = lineText[c].unicode();
    if (ch == ' ') continue;
    if (ch > 255 || glyphOf[ch] == 0) {
      // A character of a fallback font: the text path draws the cells.
      glyphs.resize(kept);
      positions.resize(kept);
      return false;
    }
    glyphs.append(glyphOf[ch]);
    positions.append(cellPositions[c]);
  }
  return true;
}

void CHexEditor::DrawGlyphs(QPainter& p, I32 line, const QVector<quint32>& glyphs, const QVector<QPointF>& positions,
                            const QColor& color) {
  p.setPen(color);
  if (glyphs.isEmpty()) return;
  QGlyphRun run;
  run.setRawFont(rawFont);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  p.drawGlyphRun(QPointF(0, line * lineHeight), run);
}

bool CHexEditor::DrawLineRuns(QPainter& p, I32 line, const QRect& itemSel, const QRect& textSel,
                              const QColor& normal) {
  const int n = lineText.size();
  PrepareGlyphs(p, n);
  // Bit 0: selected; bit 1: under a change mark, drawn with the marks over
  // their opaque backgrounds (a glyph reaching out of its cell is drawn
  // here too, so the ink outside the mark is as before).
  cellUnderMark.assign(n, 0);
  auto selectCells = [&](const QRect& r) {
    if (r.isEmpty()) return;
    const int from = std::max(0, (r.left() - margin) / charWidth), to = std::min(n, (r.right() + 1 - margin) / charWidth);
    for (int c = from; c < to; c++) cellUnderMark[c] = 1;
  };
  selectCells(itemSel);
  selectCells(textSel);
  if (pScrollBar->isEnabled())
    for (const HEX_MARK_SPAN& s : spans)
      for (int c = std::max(0, s.column); c < std::min(n, s.column + s.length); c++) cellUnderMark[c] |= 2;
  runGlyphs.clear();
  runPositions.clear();
  selGlyphs.clear();
  selPositions.clear();
  const U8* kind = cellUnderMark.data();
  for (int c = 0; c < n; c++) {
    const ushort ch = lineText[c].unicode();
    if (ch == ' ') continue;
    if (ch > 255 || glyphOf[ch] == 0) return false;
    if ((kind[c] & 2) && GlyphInCell(ch)) continue;
    if (!(kind[c] & 1)) {
      runGlyphs.append(glyphOf[ch]);
      runPositions.append(cellPositions[c]);
    } else {
      selGlyphs.append(glyphOf[ch]);
      selPositions.append(cellPositions[c]);
    }
  }
  if (!selGlyphs.isEmpty()) DrawGlyphs(p, line, selGlyphs, selPositions, GetHighlightedTextColor(HasFocus()));
  DrawGlyphs(p, line, runGlyphs, runPositions, normal);
  return true;
}

const QImage& CHexEditor::ComposedCell(const QPainter& p, ushort ch, int pair) {
  QImage& cell = composedCells[(size_t)pair][ch];
  if (!cell.isNull()) return cell;
  // Drawn as the steps draw a cell: its background filled, the glyph over
  // it in the text colour at the cell's origin and the font's ascent.
  cell = QImage(charWidth, lineHeight, composedFormat);
  cell.fill(QColor::fromRgba(composedPairs[pair].second));
  if (ch != ' ') {
    QPainter cp(&cell);
    cp.setRenderHints(p.renderHints());
    cp.setPen(QColor::fromRgba(composedPairs[pair].first));
    QGlyphRun run;
    run.setRawFont(rawFont);
    run.setGlyphIndexes({glyphOf[ch]});
    run.setPositions({QPointF(0, cellGrid[2])});
    cp.drawGlyphRun(QPointF(0, 0), run);
  }
  return cell;
}

bool CHexEditor::PaintLineComposed(QPainter& p, U64 start, I32 m, U32 b, int width) {
  if (!composeLines || !gridFont || width <= 0) return false;
  // A plain 32-bit image, moved by whole pixels only: a cell drawn apart
  // is then the very pixels drawn in place.
  QPaintDevice* device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return false;
  const QImage* target = static_cast<const QImage*>(device);
  const QImage::Format format = target->format();
  if ((format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32) ||
      target->devicePixelRatio() != 1.0)
    return false;
  const QTransform t = p.deviceTransform();
  if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
    return false;
  FormatLine(start + (U64)m * b, b);
  const int n = lineText.size();
  PrepareGlyphs(p, n);
  for (int c = 0; c < n; c++) {
    const ushort ch = lineText[c].unicode();
    if (ch != ' ' && (ch > 255 || glyphOf[ch] == 0 || !(InkInCell(ch) & 1))) return false;
  }
  // Each cell's colours, in the order the steps draw: line, selection,
  // marks, cursor.
  const U32 base = pTextEditor->palette().color(QPalette::Base).rgba();
  cellFg.assign(n, pTextEditor->palette().color(QPalette::Text).rgba());
  cellBg.assign(n, base);
  if (pScrollBar->isEnabled()) {
    const bool focus = HasFocus();
    const U32 h = GetHighlightColor(focus).rgba(), ht = GetHighlightedTextColor(focus).rgba();
    const QRect areas[2] = {GetSelectionItemRect(m), GetSelectionTextRect(m)};
    for (const QRect& r : areas) {
      if (r.isEmpty()) continue;
      const int from = (r.left() - margin) / charWidth, to = (r.right() + 1 - margin) / charWidth;
      if (r.left() < margin || from * charWidth + margin != r.left() || to > n) return false;
      for (int c = from; c < to; c++) cellBg[c] = h, cellFg[c] = ht;
    }
    for (const HEX_MARK_SPAN& s : spans) {
      if (s.column < 0 || s.column + s.length >= 2000) continue;
      for (int c = s.column; c < std::min(n, s.column + s.length); c++) {
        cellFg[c] = s.textColor;
        if (s.backColor != base) cellBg[c] = s.backColor;
      }
    }
    if (m == GetLineOf(cursorAddr)) {
      const int columns[2] = {GetItemColumn(cursorAddr, cursorNibble), GetTextColumn(cursorAddr)};
      for (int k = 0; k < 2; k++) {
        const int c = columns[k];
        if (c < 0 || c >= n) return false;
        const QRect cell(margin + c * charWidth, m * lineHeight, charWidth, lineHeight);
        cellBg[c] = cell.intersects(areas[k]) && focus ? 0xFF778899u : h;
        cellFg[c] = ht;
      }
    }
  }
  // The line goes straight into the device's pixels where all of it lies
  // inside the region this paint may change and the painter clips nothing
  // itself; otherwise it is composed apart and copied through the painter,
  // which clips it.
  const QRect onDevice(int(t.dx()), int(t.dy()) + m * lineHeight, width, lineHeight);
  bool direct = !p.hasClipping() && target->rect().contains(onDevice);
  if (direct) {
    const QRegion exposed = p.paintEngine()->systemClip();
    if (!exposed.isEmpty())
      direct = exposed.rectCount() == 1 ? exposed.boundingRect().contains(onDevice)
                                        : QRegion(onDevice).subtracted(exposed).isEmpty();
  }
  uchar* bits;
  qsizetype stride;
  if (direct) {
    // The painter's engine made the image's pixels its own when it began,
    // and draws at once: writing them here is drawing in order.
    stride = target->bytesPerLine();
    bits = const_cast<uchar*>(target->constBits()) + onDevice.y() * stride + (qsizetype)onDevice.x() * 4;
  } else {
    if (composedLine.width() != width || composedLine.height() != lineHeight || composedLine.format() != format)
      composedLine = QImage(width, lineHeight, format);
    stride = composedLine.bytesPerLine();
    bits = composedLine.bits();
  }
  if (composedFormat != format) {
    composedCells.clear();
    composedBits.clear();
    composedPairs.clear();
    composedFormat = format;
  }
  // Each cell's image, found once; then the line row by row, so the pixels
  // are written in the order they lie.
  const QColor baseColor = QColor::fromRgba(base);
  const U32 basePixel = format == QImage::Format_RGB32 ? baseColor.rgb() : qPremultiply(base);
  const int cells = std::max(0, std::min(n, (width - margin + charWidth - 1) / charWidth));
  cellSources.resize((size_t)cells);
  int pair = -1;
  U32 lastFg = 0, lastBg = 0;
  for (int c = 0; c < cells; c++) {
    if (pair < 0 || cellFg[c] != lastFg || cellBg[c] != lastBg) {
      lastFg = cellFg[c];
      lastBg = cellBg[c];
      pair = composedPairs.indexOf(qMakePair(lastFg, lastBg));
      if (pair < 0) {
        pair = composedPairs.size();
        composedPairs.append(qMakePair(lastFg, lastBg));
        composedCells.emplace_back(256);
        composedBits.resize(composedBits.size() + 256, nullptr);
      }
    }
    const ushort ch = lineText[c].unicode();
    const uchar*& cellBits = composedBits[(size_t)pair * 256 + ch];
    if (!cellBits) {
      const QImage& cell = ComposedCell(p, ch, pair);
      cellBits = cell.constBits();
      composedStride = cell.bytesPerLine();
    }
    cellSources[(size_t)c] = cellBits;
  }
  const qsizetype cellStride = composedStride;
  // Cells wholly inside the width, and the part of one cut by it.
  const int whole = std::max(0, std::min(cells, (width - margin) / charWidth));
  const int cutPixels = cells > whole ? width - (margin + whole * charWidth) : 0;
  const int textEnd = std::min(width, margin + n * charWidth);
  const int left = std::min(margin, width);
  // Straight into the device, a row is composed in a buffer that stays in
  // the cache and then stored past it: the device's pixels are written
  // once and never read here.
  if (direct) composedRow.resize((size_t)width);
  for (int y = 0; y < lineHeight; y++) {
    U32* out = reinterpret_cast<U32*>(bits + y * stride);
    U32* row = direct ? composedRow.data() : out;
    std::fill(row, row + left, basePixel);
    U32* to = row + margin;
    const qsizetype from = y * cellStride;
    switch (charWidth) {
      // The usual cell widths copy with a size the compiler knows.
      case 6: _HexCopyCells<6>(to, cellSources.data(), whole, from); break;
      case 7: _HexCopyCells<7>(to, cellSources.data(), whole, from); break;
      case 8: _HexCopyCells<8>(to, cellSources.data(), whole, from); break;
      case 9: _HexCopyCells<9>(to, cellSources.data(), whole, from); break;
      case 10: _HexCopyCells<10>(to, cellSources.data(), whole, from); break;
      default:
        for (int c = 0; c < whole; c++, to += charWidth)
          std::memcpy(to, cellSources[(size_t)c] + from, (size_t)charWidth * 4);
        break;
    }
    if (cutPixels > 0) std::memcpy(row + margin + whole * charWidth, cellSources[(size_t)whole] + from, (size_t)cutPixels * 4);
    if (textEnd < width) std::fill(row + std::max(textEnd, 0), row + width, basePixel);
    if (direct) _HexStoreRow(out, row, width);
  }
  if (direct) _HexStoreFence();
  if (!direct) {
    const QPainter::CompositionMode mode = p.compositionMode();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, m * lineHeight), composedLine);
    p.setCompositionMode(mode);
  }
  DrawInkOutsideLine(p, m, width);
  composedLineCount++;
  return true;
}

void CHexEditor::DrawInkOutsideLine(QPainter& p, I32 m, int width) {
  // Glyphs whose ink reaches into the lines above or below leave it there
  // once per time the steps draw them, in their order: the selection's run,
  // the normal run (a glyph under a mark only when its box leaves its cell),
  // the marks' runs colour by colour, the cursor's cells.
  const int n = lineText.size();
  bool any = false;
  for (int c = 0; c < n && !any; c++) {
    const ushort ch = lineText[c].unicode();
    any = ch != ' ' && !(InkInCell(ch) & 2);
  }
  if (!any) return;
  const bool enabled = pScrollBar->isEnabled();
  const bool focus = HasFocus();
  const QRect line(0, m * lineHeight, width, lineHeight);
  // Drawn twice, clipped above the line and below it: each pixel once.
  const QRect outside[2] = {QRect(0, line.top() - (1 << 20), width, 1 << 20),
                            QRect(0, line.bottom() + 1, width, 1 << 20)};
  auto spills = [this](int c) {
    const ushort ch = lineText[c].unicode();
    return ch != ' ' && !(InkInCell(ch) & 2);
  };
  auto draw = [&](const std::vector<int>& columns, const QColor& color) {
    runGlyphs.clear();
    runPositions.clear();
    for (int c : columns) {
      runGlyphs.append(glyphOf[lineText[c].unicode()]);
      runPositions.append(cellPositions[c]);
    }
    if (runGlyphs.isEmpty()) return;
    for (const QRect& r : outside) {
      p.setClipRect(r);
      DrawGlyphs(p, m, runGlyphs, runPositions, color);
    }
  };
  // The selected and marked cells as DrawLineRuns finds them.
  cellUnderMark.assign(n, 0);
  QRect areas[2];
  if (enabled) {
    areas[0] = GetSelectionItemRect(m);
    areas[1] = GetSelectionTextRect(m);
    for (const QRect& r : areas) {
      if (r.isEmpty()) continue;
      const int from = std::max(0, (r.left() - margin) / charWidth), to = std::min(n, (r.right() + 1 - margin) / charWidth);
      for (int c = from; c < to; c++) cellUnderMark[c] = 1;
    }
    for (const HEX_MARK_SPAN& s : spans)
      for (int c = std::max(0, s.column); c < std::min(n, s.column + s.length); c++) cellUnderMark[c] |= 2;
  }
  std::vector<int> selected, normal;
  for (int c = 0; c < n; c++) {
    if (!spills(c) || ((cellUnderMark[c] & 2) && GlyphInCell(lineText[c].unicode()))) continue;
    (cellUnderMark[c] & 1 ? selected : normal).push_back(c);
  }
  draw(selected, GetHighlightedTextColor(focus));
  draw(normal, pTextEditor->palette().color(QPalette::Text));
  if (enabled) {
    QVarLengthArray<U32, 4> done;
    for (const HEX_MARK_SPAN& first : spans) {
      const U32 color = first.textColor;
      if (std::find(done.begin(), done.end(), color) != done.end()) continue;
      done.append(color);
      std::vector<int> columns;
      for (const HEX_MARK_SPAN& s : spans)
        if (s.textColor == color && s.column >= 0)
          for (int c = s.column; c < std::min(n, s.column + s.length); c++)
            if (spills(c)) columns.push_back(c);
      draw(columns, QColor::fromRgba(color));
    }
    if (m == GetLineOf(cursorAddr))
      for (int c : {(int)GetItemColumn(cursorAddr, cursorNibble), (int)GetTextColumn(cursorAddr)})
        if (c >= 0 && c < n && spills(c)) draw({c}, GetHighlightedTextColor(focus));
  }
  p.setClipping(false);
}

void CHexEditor::DrawCells(QPainter& p, I32 line, int from, int to, const QColor& color) {
  const int baseline = line * lineHeight + p.fontMetrics().ascent();
  if (gridFont) {
    // A grid font's glyphs sit at their cells: one glyph run, no shaping.
    PrepareGlyphs(p, lineText.size());
    runGlyphs.clear();
    runPositions.clear();
    if (AppendGlyphs(from, to, runGlyphs, runPositions)) {
      DrawGlyphs(p, line, runGlyphs, runPositions, color);
      return;
    }
  }
  p.setPen(color);
  to = std::min(to, (int)lineText.size());
  for (int c = std::max(0, from); c < to;) {
    if (lineText[c] == QLatin1Char(' ')) {
      c++;
      continue;
    }
    int e = c;
    if (gridFont) {
      e = to;
    } else {
      // Items are drawn as one run each; the text area cell by cell, so no
      // rounding of the font's advance can move a character off its cell.
      while (e < to && lineText[e] != QLatin1Char(' ')) e++;
      if (c >= GetTextAreaStart()) e = c + 1;
    }
    p.drawText(QPoint(margin + c * charWidth, baseline), lineText.mid(c, e - c));
    c = e;
  }
}

void CHexEditor::PaintSelection(QPainter& p, I32 m) {
  if (!pScrollBar->isEnabled()) return;
  const QColor h = GetHighlightColor(HasFocus());
  const QRect a = GetSelectionItemRect(m), t = GetSelectionTextRect(m);
  if (!a.isEmpty()) p.fillRect(a, h);
  if (!t.isEmpty()) p.fillRect(t, h);
}

void CHexEditor::PaintLineText(QPainter& p, U64 start, I32 m, const QRect& rect, U32 b) {
  FormatLine(start + (U64)m * b, b);
  const QColor normal = pTextEditor->palette().color(QPalette::Text);
  QRect a = GetSelectionItemRect(m), t = GetSelectionTextRect(m);
  if (!pScrollBar->isEnabled()) a = t = QRect();
  if (gridFont && DrawLineRuns(p, m, a, t, normal)) return;
  if (a.isEmpty() && t.isEmpty()) {
    DrawCells(p, m, 0, lineText.size(), normal);
    return;
  }
  const QRegion sel = QRegion(a).united(QRegion(t));
  p.setClipRegion(sel);
  DrawCells(p, m, 0, lineText.size(), GetHighlightedTextColor(HasFocus()));
  p.setClipRegion(QRegion(rect).subtracted(sel));
  DrawCells(p, m, 0, lineText.size(), normal);
  p.setClipping(false);
}

void CHexEditor::PaintMarks(QPainter& p, I32 m) {
  if (!pScrollBar->isEnabled()) return;
  const QColor base = pTextEditor->palette().color(QPalette::Base);
  const QColor h = GetHighlightColor(HasFocus());
  const QRect a = GetSelectionItemRect(m), t = GetSelectionTextRect(m);
  // A span's background over `length` cells: the base under the selection's
  // highlight, or its own colour.
  auto fill = [&](const HEX_MARK_SPAN& s, int length) {
    const QRect r(margin + s.column * charWidth, m * lineHeight, length * charWidth, lineHeight);
    if (s.backColor == base.rgba()) {
      p.fillRect(r, base);
      if (r.intersects(a)) p.fillRect(r.intersected(a), h);
      if (r.intersects(t)) p.fillRect(r.intersected(t), h);
    } else {
      p.fillRect(r, QColor::fromRgba(s.backColor));
    }
  };
  if (!gridFont) {
    // Cell by cell: each span's background, then its text.
    for (const HEX_MARK_SPAN& s : spans) {
      fill(s, s.length);
      if (s.column >= 0) DrawCells(p, m, s.column, s.column + s.length, QColor::fromRgba(s.textColor));
    }
    return;
  }
  // The backgrounds first, adjacent spans of the same colours as one rect.
  for (int i = 0; i < spans.size();) {
    const HEX_MARK_SPAN& s = spans[i];
    int length = s.length, j = i + 1;
    while (j < spans.size() && spans[j].column == s.column + length && spans[j].textColor == s.textColor &&
           spans[j].backColor == s.backColor)
      length += spans[j++].length;
    fill(s, length);
    i = j;
  }
  // Then the texts, one glyph run per colour.
  PrepareGlyphs(p, lineText.size());
  QVarLengthArray<U32, 4> done;
  for (const HEX_MARK_SPAN& first : spans) {
    const U32 color = first.textColor;
    if (std::find(done.begin(), done.end(), color) != done.end()) continue;
    done.append(color);
    bool glyphs = true;
    runGlyphs.clear();
    runPositions.clear();
    for (const HEX_MARK_SPAN& s : spans)
      if (glyphs && s.textColor == color && s.column >= 0)
        glyphs = AppendGlyphs(s.column, s.column + s.length, runGlyphs, runPositions);
    if (glyphs) {
      DrawGlyphs(p, m, runGlyphs, runPositions, QColor::fromRgba(color));
      continue;
    }
    for (const HEX_MARK_SPAN& s : spans)
      if (s.textColor == color && s.column >= 0)
        DrawCells(p, m, s.column, s.column + s.length, QColor::fromRgba(color));
  }
}

void CHexEditor::PaintCursor(QPainter& p, I32 m) {
  if (!pScrollBar->isEnabled() || m != GetLineOf(cursorAddr)) return;
  const bool focus = HasFocus();
  const QColor h = GetHighlightColor(focus), ht = GetHighlightedTextColor(focus);
  const int columns[2] = {GetItemColumn(cursorAddr, cursorNibble), GetTextColumn(cursorAddr)};
  const QRect areas[2] = {GetSelectionItemRect(m), GetSelectionTextRect(m)};
  for (int k = 0; k < 2; k++) {
    const QRect cell(margin + columns[k] * charWidth, m * lineHeight, charWidth, lineHeight);
    p.fillRect(cell, cell.intersects(areas[k]) && focus ? QColor::fromRgba(0xFF778899u) : h);
    if (columns[k] >= 0) DrawCells(p, m, columns[k], columns[k] + 1, ht);
  }
}

bool CHexEditor::OnPaint(QWidget* widget) {
  if (widget != pTextEditor->viewport()) return false;
  QPainter p(widget);
  p.setFont(pTextEditor->font());
  const QColor base = pTextEditor->palette().color(QPalette::Base);
  if (!EditorVisible() || GetVisibleBytes() == 0 || buffer.size == 0) {
    p.fillRect(widget->rect(), base);
    dirtyLines.clear();
    return true;
  }
  // The region this paint may change (the paint event's): lines outside it
  // would be clipped away whole, so they are not drawn at all.
  QRect exposed = widget->rect();
  if (p.paintEngine() && !p.paintEngine()->systemClip().isEmpty())
    exposed &= p.deviceTransform().inverted().mapRect(p.paintEngine()->systemClip().boundingRect());
  const I32 firstExposed = std::max(0, exposed.top() / lineHeight), lastExposed = exposed.bottom() / lineHeight;
  if (dirtyLines.empty()) {
    const I32 last = std::min(GetLineCount() - 1, lastExposed);
    for (I32 m = firstExposed; m <= last; m++) dirtyLines.insert(m);
  }
  const U32 b = GetBytesPerLine();
  const U64 L = Limit();
  composedLineCount = 0;
  // Many lines look their marks up in one table, laid out once.
  markAges.clear();
  // (laying it out walks every mark; looking up walks every byte drawn)
  if ((U64)changeMarks.size() <= 4 * (U64)dirtyLines.size() * b) {
    markAges.assign(buffer.size, 0);
    changeMarks.ForEach([this](U64 a, U8 age) {
      if (a >= buffer.start && a - buffer.start < buffer.size) markAges[a - buffer.start] = age;
    });
  }
  for (I32 m : dirtyLines) {
    if (m < firstExposed || m > lastExposed) continue;
    spans.clear();
    const bool below = buffer.start < L && (U64)m * b < L - buffer.start;
    if (below && PaintLineComposed(p, buffer.start, m, b, widget->width())) continue;
    const QRect rect(0, m * lineHeight, widget->width(), lineHeight);
    p.fillRect(rect, base);
    if (!below) continue;
    PaintSelection(p, m);
    PaintLineText(p, buffer.start, m, rect.translated(margin, 0), b);
    PaintMarks(p, m);
    PaintCursor(p, m);
  }
  dirtyLines.clear();
  markAges.clear();
  pScrollBar->setMaximum(100);
  return true;
}
