// tracepaint.cpp: the trace window's geometry, painting, scroll bars and
// repaint economy. The content grows bottom-up: distance 0 is the bottom
// of the content (the halt row), larger distances are older rows.
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "core/instwalk.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/trace/tracewindow.h"
#include "ui/windows/trace/trace_hooks.h"
#include "ui/windows/trace/traceitem.h"

// Turns view distances measured up from the content's bottom into canvas pixels, and paints,
// hit-tests and scrolls with that mapping. The scroll value pushes the content down, so 0 shows
// the newest rows and the maximum the oldest. OnPaint settles the per-frame state first (pinned
// header, time column width), then paints the sections in two passes, backgrounds before text.
// Painting can widen the content, so the scroll bars are recomputed at its end. Scrolling repaints
// only when NeedsRepaint sees a changed snapshot, while blinking and Repaint ask for an update
// directly.
int CInstTraceWindow::GetCanvasHeight() const { return canvasWidget->height(); }

// Larger distances give smaller y values. With a canvas 400 high and scroll value 0, distance 4
// lands at y 391; raising the scroll value by 18 moves it down to 409, below the visible area.
int CInstTraceWindow::DistanceToY(I64 d) const {
  return (int)(canvasWidget->height() - 5 + verticalScrollBar->value() - d);
}

QRect CInstTraceWindow::GetSectionRect(I32 s) const {
  // The 4 pixel offset recurs in GetRowRect, GetPosAt, FindPinnedHeaderSection and
  // PaintBlockHeaders; changing it in one place only would put clicks and painting out of step.
  const I64 d0 = (I64)ITVIEW_GetSectionY(s) + 4, d1 = d0 + ITVIEW_GetSectionHeight(s);
  return QRect(1, DistanceToY(d1), canvasWidget->width() - 3, (int)(d1 - d0));
}

// Row -1 means the section's header, at the top of its rectangle. Row 0 is the lowest row and
// higher numbers stack upwards. Neither the row's range nor the section's expanded state is
// checked, so callers pass a position that exists.
QRect CInstTraceWindow::GetRowRect(I32 s, I32 row) const {
  const QRect sr = GetSectionRect(s);
  const int f = ITVIEW_HeaderRowHeight();
  if (row == -1) return QRect(sr.left(), sr.top(), sr.width(), f);
  const I64 d0 = (I64)ITVIEW_GetSectionY(s) + 4 + (I64)row * lineHeight;
  return QRect(sr.left(), DistanceToY(d0 + lineHeight), sr.width(), lineHeight);
}

void CInstTraceWindow::SetFont(int fontId, QFont& font) {
  CWindow::SetFont(fontId, font);
  if (fontId == FONT_ASM_CODE) {
    lineHeight = GUI_GetLineHeight(FONT_ASM_CODE);
    charWidth = GUI_GetTextWidth(FONT_ASM_CODE, QStringLiteral("0"));
    // Falls back to measuring the font itself when the GUI metrics are not positive, since row and
    // column arithmetic divides by these sizes.
    if (lineHeight <= 0 || charWidth <= 0) {
      const QFontMetrics m(font);
      lineHeight = m.height();
      charWidth = m.horizontalAdvance(QLatin1Char('0'));
    }
    iconSize = lineHeight;
    twoThirds = (int)(2 * lineHeight / 3.0);
    canvasWidget->setFont(font);
    sideBar->rowHeight = lineHeight;
    sideBar->SetIconSize(lineHeight - 5);
  } else if (fontId == FONT_APP) {
    headerFontHeight = QFontMetrics(font).height();
  } else {
    // Other fonts do not affect the layout, so they skip the metrics update and the forced repaint
    // below.
    return;
  }
  // The view model computes section heights from these two values, so it must get them before
  // UpdateContentSize reads the content height.
  ITVIEW_SetMetrics(headerFontHeight, lineHeight);
  forceRepaint = true;
  UpdateContentSize();
}

void CInstTraceWindow::UpdateContentSize() {
  const int blockHeader = ITVIEW_BlockHeaderHeight();
  const I64 h = (I64)ITVIEW_GetContentHeight() + 2 * (blockHeader + 3);
  content.setTop(0);
  content.setLeft(0);
  // QRect's bottom is inclusive, so height() equals h only with the -1. The clamp keeps a very
  // long trace within int range.
  content.setBottom((int)std::min<I64>(h, 0x7FFFFFFF) - 1);
  // The width is otherwise left alone, because PaintSection widens it as it meets long source
  // lines.
  if (content.right() < 0) content.setRight(0);
  UpdateScrollBars();
}

void CInstTraceWindow::UpdateScrollBars() {
  // The range is just the part that does not fit: content 1000 high in a canvas of 400 gives 0 to
  // 600. Content that fits gives 0, which hides the bar.
  const int r = std::max(0, content.height() - canvasWidget->height());
  const int c = std::max(0, content.width() - canvasWidget->width());
  auto apply = [](QScrollBar* bar, int range, int page, int single) {
    // Each setter is skipped when the bar already holds the value, which matters because this runs
    // at the end of every full paint as well as on resizing.
    if (bar->maximum() != range || bar->minimum() != 0) bar->setRange(0, range);
    if (bar->pageStep() != page) bar->setPageStep(std::max(page, 1));
    if (bar->singleStep() != single) bar->setSingleStep(std::max(single, 1));
    const bool hide = range == 0;
    if (bar->isHidden() != hide) bar->setHidden(hide);
  };
  apply(verticalScrollBar, r, canvasWidget->height() - 2 * lineHeight - 6, lineHeight);
  apply(horizontalScrollBar, c, 5 * charWidth, charWidth);
}

void CInstTraceWindow::OnSizeChanged(int width, int height) {
  CWindow::OnSizeChanged(width, height);
  UpdateContentSize();
}

void CInstTraceWindow::OnScrollBarValueChanged() {
  verticalOffset = -verticalScrollBar->value();
  // NeedsRepaint also stores the new snapshot, so calling it without acting on a true result would
  // lose that repaint.
  if (NeedsRepaint()) canvasWidget->update();
}

void CInstTraceWindow::OnScrollBarActionTriggered(int action) {
  if (sender() != verticalScrollBar) return;
  QScrollBar* bar = verticalScrollBar;
  // The bar's position is set here, reversed, so that its arrows and page
  // areas move the view the way they point on the inverted bar.
  const int v = bar->value();
  // Qt emits actionTriggered before the value changes, so v is still the old value and the
  // position set below replaces the one Qt chose. With v 100 and a line height of 18, a single
  // step add gives 82, which moves towards newer rows.
  int nv = v;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: nv = v - lineHeight; break;
    case QAbstractSlider::SliderSingleStepSub: nv = v + headerFontHeight + 3; break;
    case QAbstractSlider::SliderPageStepAdd: nv = v - bar->pageStep(); break;
    case QAbstractSlider::SliderPageStepSub: nv = v + bar->pageStep(); break;
    case QAbstractSlider::SliderToMinimum: nv = bar->maximum(); break;
    case QAbstractSlider::SliderToMaximum: nv = bar->minimum(); break;
    // Dragging the slider arrives as a different action and keeps the position Qt gave it.
    default: return;
  }
  bar->setSliderPosition(std::clamp(nv, bar->minimum(), bar->maximum()));
}

// A positive dy moves towards older rows. QScrollBar clamps the values, so overshooting either end
// is harmless.
void CInstTraceWindow::ScrollBy(int dx, int dy) {
  if (dx) horizontalScrollBar->setValue(horizontalScrollBar->value() + dx);
  if (dy) verticalScrollBar->setValue(verticalScrollBar->value() + dy);
}

void CInstTraceWindow::Repaint() {
  if (canvasWidget->isVisible()) canvasWidget->update();
  else update();
}

bool CInstTraceWindow::NeedsRepaint() {
  // Holds what decides whether a scroll needs new pixels. A new piece of state that changes the
  // picture belongs here too, or its changes must set forceRepaint or ask for an update directly.
  const QVector<I64> state = {ITVIEW_GetSectionCount(),
                              ITVIEW_GetInstCount(),
                              content.width(),
                              content.height(),
                              verticalScrollBar->value(),
                              horizontalScrollBar->value(),
                              cursor.section,
                              cursor.row,
                              cursor.column,
                              anchor.section,
                              anchor.row,
                              anchor.column,
                              canvasWidget->width(),
                              canvasWidget->height(),
                              TRACEWIN_TimeRefCount(),
                              backtraceActive && APPVAR_Get(PREF_TRACE_SYNC_WITH_CODE) != 0};
  if (!forceRepaint && state == lastState) return false;
  lastState = state;
  forceRepaint = false;
  return true;
}

void CInstTraceWindow::OnCursorBlinkTimeout() {
  cursorShown = !cursorShown;
  // Bypasses NeedsRepaint, since cursorShown is not part of its snapshot and the blink would go
  // unnoticed.
  if (!cursor.IsNone()) canvasWidget->update();
}

// Scrolls only when the position lies outside the usable band. m is the margin in rows to leave
// beyond the row after a vertical move, and e is the number of columns after p.column that should
// be visible as well.
void CInstTraceWindow::EnsurePosVisible(const TRIPLE& p, int m, int e) {
  if (p.IsNone() || lineHeight <= 0) return;
  const int H = headerFontHeight;
  const int areaTop = 2 * H + 8, areaBottom = canvasWidget->height() - lineHeight - 4;
  const QRect r = GetRowRect(p.section, p.row);
  QScrollBar* v = verticalScrollBar;
  // Lowering the scroll value moves the row up. With a canvas of 400 and 18 pixel lines,
  // areaBottom is 378; a row bottom at 390 with m 1 should end at 360, so the value drops by 30.
  // Near the newest rows the bar stops at 0 and the row stays lower.
  if (r.bottom() > areaBottom) v->setValue(v->value() - (r.bottom() - (areaBottom - m * lineHeight)));
  else if (r.top() < areaTop)
    v->setValue(v->value() + (areaTop + (int)((m + (p.row == -1 ? 1.0 : 0.8)) * lineHeight) - r.top()));
  QScrollBar* h = horizontalScrollBar;
  const int left = charWidth * p.column;
  if (left >= h->value() && charWidth * (p.column + e + 2) - h->value() <= canvasWidget->width()) return;
  // Centres the span instead of scrolling minimally. With 8 pixel characters, column 100, e 10 and
  // a window 400 wide, the value becomes 8 * 105 - 200 = 640, subject to the bar's range.
  h->setValue(charWidth * (p.column + e / 2) - width() / 2);
}

// Maps a canvas point to section, row and column. An empty view gives the default TRIPLE; points
// beyond either end of the content snap to the last section's header or to the first section's row
// 0, or its header when collapsed.
TRIPLE CInstTraceWindow::GetPosAt(QPoint point, bool headerHit) const {
  TRIPLE p;
  const I32 count = ITVIEW_GetSectionCount();
  if (count == 0) return p;
  const int column = charWidth ? std::max(0, (horizontalScrollBar->value() + point.x() - 2) / charWidth) : 0;
  // Solves DistanceToY for d and takes off the 4 pixel offset. With height 400, scroll 0 and y
  // 350, d is 41; in an expanded section starting at distance 0 with 18 pixel lines, that is row
  // 2.
  const I64 d = (I64)canvasWidget->height() - 5 + verticalScrollBar->value() - point.y() - 4;
  if (d >= ITVIEW_GetContentHeight()) return TRIPLE{count - 1, -1, column};
  if (d < 0) {
    const ITVIEW_SECTION* s0 = ITVIEW_GetSection(0);
    return TRIPLE{0, s0 && s0->expanded ? 0 : -1, column};
  }
  const I32 s = ITVIEW_FindSection(d, false);
  const ITVIEW_SECTION* sec = ITVIEW_GetSection(s);
  if (!sec || !sec->expanded) return TRIPLE{s, -1, column};
  const I32 rows = ITVIEW_GetSectionInstCount(s);
  const I64 row = (d - ITVIEW_GetSectionY(s)) / std::max(lineHeight, 1);
  // Above the last row lies the header. Callers that pass headerHit false get the topmost
  // instruction row instead, so they never receive -1 for an expanded section that has rows.
  if (row >= rows) return headerHit ? TRIPLE{s, -1, column} : TRIPLE{s, rows - 1, column};
  return TRIPLE{s, (I32)row, column};
}

// Finds the section covering the pixel line top with enough of itself left below to deserve a
// pinned header, or returns -1. With 18 pixel lines and a header font height of 14, its rectangle
// must reach at least 55 pixels below top.
I32 CInstTraceWindow::FindPinnedHeaderSection(int top) const {
  const I32 count = ITVIEW_GetSectionCount();
  if (count == 0) return -1;
  const I64 d = (I64)canvasWidget->height() - 5 + verticalScrollBar->value() - top - 4;
  const I32 at = ITVIEW_FindSection(d, false);
  // The lookup by distance is only a starting point; a few neighbours on both sides are tested
  // against their exact rectangles.
  for (I32 s = std::max(at - 3, 0); s <= std::min(at + 7, count - 1); ++s) {
    const QRect r = GetSectionRect(s);
    if (r.top() <= top && r.bottom() >= top && r.bottom() >= top + 2 * lineHeight + headerFontHeight + 5) return s;
  }
  return -1;
}

// ---- painting ------------------------------------------------------------------------

void CInstTraceWindow::ColorsOf(I32 section, I32 row, bool selectedPass, QColor* back, QColor* text) const {
  const bool focus = canvasWidget->hasFocus();
  // An equal cursor and anchor mean there is no selection. Only then do the cursor row and the
  // halt row get their own colours; otherwise the selection fill from OnPaint marks the rows.
  const bool noSelection = cursor == anchor;
  const bool sync = APPVAR_Get(PREF_TRACE_SYNC_WITH_CODE) != 0;
  if (selectedPass) {
    *back = row == -1 ? GUI_ShiftColor(GUI_GetBaseColor(), 15) : GUI_GetBaseColor();
    *text = row == -1 ? (focus ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT)
                               : palette().color(QPalette::Inactive, QPalette::HighlightedText))
                      : GUI_GetSelectionTextColor(focus);
    return;
  }
  if (row == -1) {
    if (noSelection && cursor.section == section && cursor.row == -1) {
      *back = focus ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT) : palette().color(QPalette::Inactive, QPalette::Highlight);
      *text = focus ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT)
                    : palette().color(QPalette::Inactive, QPalette::HighlightedText);
    } else {
      *back = GUI_ShiftColor(GUI_GetBaseColor(), 15);
      *text = GUI_GetTextColor(true);
    }
    return;
  }
  // Counts instructions across all sections, so k 0 is the halt row.
  const I64 k = (I64)ITVIEW_GetSectionFirstInst(section) + row;
  // Tested before the halt row, so the cursor's colour wins when both are the same row.
  if (noSelection && cursor.section == section && cursor.row == row) {
    // While the canvas lacks focus, a synchronised backtrace shows its position in the backtrace
    // colour instead of the inactive selection colour.
    if (backtraceActive && sync && !focus) {
      *back = GUI_GetColor(COLOR_PC_BACKTRACE);
      *text = GUI_GetTextColor(true);
    } else {
      *back = GUI_GetSelectionColor(focus);
      *text = GUI_GetSelectionTextColor(focus);
    }
    return;
  }
  const CDevice* d = CDevice::Instance();
  if (noSelection && k == 0 && (!d || !d->IsConnected() || d->IsHalted())) {
    *back = GUI_GetColor(COLOR_PC_INACTIVE);
    *text = GUI_GetTextColor(true);
    return;
  }
  *back = GUI_GetBaseColor();
  *text = GUI_GetTextColor(true);
}

void CInstTraceWindow::PaintRow(QPainter& p, I32 s, I32 row, QRect r, bool selected) {
  QColor back, text;
  ColorsOf(s, row, selected, &back, &text);
  // The cursor row without a selection has a selection background too, so its text must be drawn
  // as selected.
  selected = selected || back == GUI_GetSelectionColor(canvasWidget->hasFocus());
  const I64 k = (I64)ITVIEW_GetSectionFirstInst(s) + row;
  const U64 a = ITVIEW_GetInstAddr(k);
  int x = r.left() + 3 - horizontalScrollBar->value();
  // Values from TRACEITEM_FIRST_MARKER upwards are not instruction addresses and must not reach
  // the disassembler. Real ones are disassembled on first display.
  if (a < TRACEITEM_FIRST_MARKER && !INSTWALK_IsTextCached(a)) INSTWALK_DisassembleInst(a);
  int icon = 0, overlay = 0;
  GetMarkerIcons(a, &icon, &overlay);
  if (icon) {
    // Centres the icon in the line. With 18 pixel lines, twoThirds is 12 and the icon starts 3
    // pixels down; an overlay lifts the base by 1 pixel and sits 3 right and 2 below the unlifted
    // origin.
    const int y = r.top() + (lineHeight - twoThirds + 1) / 2;
    const QPixmap pm = sideBar->GetScaledIcon(icon);
    if (!pm.isNull()) p.drawPixmap(x, overlay ? y - 1 : y, pm);
    if (overlay) {
      const QPixmap ov = sideBar->GetScaledIcon(overlay);
      if (!ov.isNull()) p.drawPixmap(x + iconSize / 6, y + twoThirds / 5, ov);
    }
    x += iconSize;
  }
  if (timeColumnWidth != 0) {
    bool estimated = false;
    // Index k - 1 is the next newer row, so the halt row asks with -1.
    const QString ts = ITVIEW_GetTimestampText(k - 1, true, &estimated);
    // An estimated time stamp is dimmed, not faded into its row.
    p.setPen(estimated && !selected ? GUI_ReadableOn(GUI_GetTextColor(false), back) : text);
    p.drawText(QRect(x, r.top(), 10000, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, ts);
    x += timeColumnWidth * charWidth;
  }
  p.setPen(text);
  const QRect tr(x, r.top(), 10000, r.height());
  if (a < TRACEITEM_FIRST_MARKER) {
    CDisassemblyWindow* d = CDisassemblyWindow::Placed();
    // Drawing goes through the disassembly window when one is placed. The fallback is plain text,
    // cut off where the instruction ends.
    if (d) d->DrawInstruction(p, tr, a, selected, TRACEITEM_ShowEncodings(), false, 255);
    else
      p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                 TRACEITEM_GetItemText(a).left(TRACEITEM_InstColumn() + INSTWALK_GetCachedText(a).length()));
  } else {
    p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, TRACEITEM_GetUnknownAddrText());
  }
}

void CInstTraceWindow::PaintHeader(QPainter& p, I32 s, QRect r, int pass, bool selected, bool pinned) {
  QColor back, text;
  ColorsOf(s, -1, selected, &back, &text);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Pass 0 only fills the shape, and pass 1 draws the outline and text without filling, so a
  // selection painted between them survives. A pinned header is drawn in a single call and
  // therefore does both.
  if (pass == 0 || pinned) {
    QPainterPath path;
    path.addRoundedRect(QRectF(r), 3, 3);
    p.fillPath(path, back);
    if (pass == 0 && !pinned) {
      p.setRenderHint(QPainter::Antialiasing, false);
      return;
    }
  }
  p.setPen(selected ? text : back.darker(130));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  p.setRenderHint(QPainter::Antialiasing, false);
  const int o = (int)(r.height() / 3.222);
  // The indicator's side is rounded down to an even number: height 21 gives an offset of 6, then
  // 9, then 8.
  int side = r.height() - 2 * o;
  side -= side % 2;
  const ITVIEW_SECTION* sec = ITVIEW_GetSection(s);
  GUI_DrawExpandIndicator(QRect(r.left() + o, r.top() + o, side, side), &p, sec && sec->expanded);
  p.setPen(text);
  const QString name = ITVIEW_GetSectionName(s);
  const int x = r.left() + 2 * charWidth + charWidth / 2;
  p.drawText(QRect(x, r.top(), 10000, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, name);
  const int rx = x + charWidth * ((int)name.length() + 1);
  p.drawText(QRect(rx, r.top(), std::max(r.right() - rx - 4, 0), r.height()),
             Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, ITVIEW_GetSectionRightText(s));
}

void CInstTraceWindow::PaintSection(QPainter& p, I32 s, int pass, bool selected, int bandTop, int bandBottom) {
  const ITVIEW_SECTION* sec = ITVIEW_GetSection(s);
  if (!sec) return;
  const QRect sr = GetSectionRect(s);
  if (sr.bottom() < bandTop || sr.top() > bandBottom) return;
  const I32 rows = ITVIEW_GetSectionInstCount(s);
  if (sec->expanded && rows > 0) {
    const I64 first = ITVIEW_GetSectionFirstInst(s);
    const U64 a0 = ITVIEW_GetInstAddr(first);
    if (a0 < TRACEITEM_FIRST_MARKER && !INSTWALK_IsTextCached(a0)) TRACEITEM_EnsureCached(a0);
    // Rows meeting the band: estimated from the pixels, then trimmed.
    const int rowsTop = sr.bottom() - 1;  // bottom pixel of row 0
    // Rows climb as y falls, so the band's bottom gives the lowest row. With rowsTop 900, a band
    // of 0 to 400 and 18 pixel lines, the estimate is 23 to 58; the slack of 4 and 8 absorbs
    // rounding and the exact test in the loop drops the excess.
    I32 r0 = lineHeight > 0 ? (rowsTop - bandBottom) / lineHeight - 4 : 0;
    I32 r1 = lineHeight > 0 ? (rowsTop - bandTop) / lineHeight + 8 : rows - 1;
    // The clamp needs rows > 0, which the enclosing condition ensures.
    r0 = std::clamp(r0, 0, rows - 1);
    r1 = std::clamp(r1, 0, rows - 1);
    int lastSrcY = -1;
    for (I32 r = r0; r <= r1; ++r) {
      const QRect rr = GetRowRect(s, r);
      if (rr.bottom() < bandTop || rr.top() > bandBottom) continue;
      // Backgrounds end here. Filling them in pass 1 would wipe out the block frames and the
      // selection colour laid down in between.
      if (pass == 0) {
        QColor back, text;
        ColorsOf(s, r, selected, &back, &text);
        p.fillRect(rr, back);
        continue;
      }
      PaintRow(p, s, r, rr, selected);
      const U64 a = ITVIEW_GetInstAddr(first + r);
      if (a < TRACEITEM_FIRST_MARKER && ELF_IsLineStartAddr(a)) {
        const QString src = TRACEITEM_GetSrcText(a);
        const int col = TRACEITEM_GetSrcColumn(a);
        const int x = charWidth * (timeColumnWidth + col) + charWidth - horizontalScrollBar->value() - 5;
        p.setPen(GUI_GetColor(COLOR_TABLE_GRID_LINES));
        p.drawLine(0, rr.bottom(), 10000, rr.bottom());
        const int gx = charWidth * (timeColumnWidth + col - 1) - horizontalScrollBar->value() + 4;
        p.drawLine(gx, rr.bottom(), gx, lastSrcY < 0 ? rr.top() : std::min(lastSrcY, rr.top()));
        lastSrcY = rr.top();
        if (x < canvasWidget->width()) {
          p.setPen(cursor == anchor && cursor.section == s && cursor.row == r ? GUI_GetSelectionTextColor(true)
                                                                             : GUI_GetTextColor(false));
          p.drawText(QRect(x, rr.top(), 10000, rr.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                     src);
          // Adding the scroll value turns the screen position into a content position. With x 300,
          // 8 pixel characters, 20 characters of source and scroll 50, end is 530. The content
          // only grows here, and only for source text that starts left of the canvas's right edge.
          const int end = x + charWidth * ((int)src.length() + 2) + 4 + horizontalScrollBar->value();
          if (end > content.width()) content.setRight(end - 1);
          maxColumn = charWidth ? (content.width() - 8) / charWidth : 0;
        }
      }
    }
    if (pass == 1) {
      p.setPen(GUI_GetColor(COLOR_TABLE_GRID_LINES));
      // The left border scrolls with the text, while the right one stays at the canvas edge.
      const int left = sr.left() - horizontalScrollBar->value();
      p.drawLine(left, sr.top(), left, sr.bottom());
      p.drawLine(sr.right() + 1, sr.top(), sr.right() + 1, sr.bottom());
    }
  }
  const QRect hr(sr.left(), sr.top(), sr.width(), ITVIEW_HeaderRowHeight());
  if (s != pinnedHeader) PaintHeader(p, s, hr, pass, selected, false);
  if (s == 0 && pass == 1) {
    p.setPen(QColor(0xAA, 0xAA, 0xAA));
    p.drawLine(sr.left() + 2, sr.bottom() + 2, sr.right() - 2, sr.bottom() + 2);
  }
}

void CInstTraceWindow::PaintBlockHeaders(QPainter& p, bool frames, bool selected) {
  const int h = ITVIEW_BlockHeaderHeight();
  const int bandTop = 0, bandBottom = canvasWidget->height();
  for (I32 b = 0; b < ITVIEW_GetBlockCount(); ++b) {
    const ITVIEW_BLOCK* blk = ITVIEW_GetBlock(b);
    // Continuation blocks carry no header of their own.
    if (blk->kind == ITVIEW_KIND_CONTINUATION) continue;
    // This is the block's upper end, so the header fills its topmost h pixels.
    const I64 top = (I64)blk->yOffset + 4 + blk->height;
    const QRect r(3, DistanceToY(top), canvasWidget->width() - 5, h);
    if (r.bottom() < bandTop || r.top() > bandBottom) continue;
    // Frames and captions are separate calls, so OnPaint can put the frames under the selection
    // and draw the captions in each clip region.
    if (frames) {
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setBrush(QColor(0xFF, 0xF2, 0xB2));
      p.setPen(selected ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT) : GUI_ShiftColor(GUI_GetTextColor(true), 200));
      p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
      p.setBrush(Qt::NoBrush);
      p.setRenderHint(QPainter::Antialiasing, false);
    } else {
      p.setPen(GUI_GetTextColor(true));
      p.drawText(r, Qt::AlignCenter, ITVIEW_GetBlockHeaderText(b));
    }
  }
}

bool CInstTraceWindow::OnPaint(QWidget* widget) {
  if (widget != canvasWidget) return false;
  QPainter p(canvasWidget);
  p.fillRect(canvasWidget->rect(), GUI_GetBaseColor());
  // Stops before the section clamps below, which need at least one section, and before any layout
  // with an unset line height.
  if (ITVIEW_GetInstCount() == 0 || lineHeight <= 0) return true;
  const int v = verticalScrollBar->value();
  const int Hc = canvasWidget->height();
  pinnedHeader = FindPinnedHeaderSection(0);
  const I32 count = ITVIEW_GetSectionCount();
  // The lower canvas edge has the smaller distance, so it yields the first section. Two extra
  // sections on each side cover the gaps between sections and the approximate lookup.
  I32 first = ITVIEW_FindSection((I64)v - 5, false) - 2;
  I32 last = ITVIEW_FindSection((I64)Hc - 5 + v, false) + 2;
  first = std::clamp(first, 0, count - 1);
  last = std::clamp(last, 0, count - 1);
  // Sized for the sections in view, and set before any row is painted because PaintRow and
  // PaintSection place their text by it.
  timeColumnWidth = ITVIEW_GetTimeColumnWidth(ITVIEW_GetSectionFirstInst(first),
                                              ITVIEW_GetSectionFirstInst(last) + ITVIEW_GetSectionInstCount(last) - 1);
  const QRect inset = canvasWidget->rect().adjusted(1, 2, -1, -4);
  p.setClipRect(inset);
  p.setFont(canvasWidget->font());
  for (I32 s = first; s <= last; ++s) PaintSection(p, s, 0, false, 0, Hc);
  PaintBlockHeaders(p, true, false);
  const QRegion selection = GetSelectionRegion();
  if (selection.isEmpty()) {
    for (I32 s = first; s <= last; ++s) PaintSection(p, s, 1, false, 0, Hc);
    PaintBlockHeaders(p, false, false);
  } else {
    const bool focus = canvasWidget->hasFocus();
    // setClipRegion replaces the current clip instead of narrowing it, so the inset has to be
    // intersected in again.
    const QRegion inside = QRegion(inset).intersected(selection);
    p.setClipRegion(inside);
    for (const QRect& r : inside)
      p.fillRect(r, focus ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT)
                          : palette().color(QPalette::Inactive, QPalette::Highlight));
    // Text is painted twice under complementary clips, once in selected and once in normal
    // colours. A row that is only partly selected thus changes colour exactly at the selection's
    // edge.
    for (I32 s = first; s <= last; ++s) PaintSection(p, s, 1, true, 0, Hc);
    PaintBlockHeaders(p, false, true);
    p.setClipRegion(QRegion(inset).subtracted(selection));
    for (I32 s = first; s <= last; ++s) PaintSection(p, s, 1, false, 0, Hc);
    PaintBlockHeaders(p, false, false);
    p.setClipRect(inset);
  }
  // Comes after the sections so that it covers the rows scrolling beneath it. It is needed only
  // while the section's real header lies above the canvas.
  if (pinnedHeader >= 0) {
    const ITVIEW_SECTION* sec = ITVIEW_GetSection(pinnedHeader);
    const QRect own = GetSectionRect(pinnedHeader);
    if (sec && sec->expanded && own.top() < 0) {
      const QRect r(own.left() + 1, 2, own.width() - 2, ITVIEW_HeaderRowHeight());
      PaintHeader(p, pinnedHeader, r, 1, false, true);
    } else {
      pinnedHeader = -1;
    }
  }
  if (cursorShown && !cursor.IsNone() && ITVIEW_GetSection(cursor.section)) {
    const QRect r = GetRowRect(cursor.section, cursor.row);
    const int x = r.left() + charWidth * cursor.column - horizontalScrollBar->value();
    p.fillRect(QRect(x, r.top(), 1, r.height()), palette().color(QPalette::HighlightedText));
  }
  // Runs last because PaintSection may have widened the content, which the horizontal bar has to
  // reflect.
  UpdateContentSize();
  return true;
}

bool CInstTraceWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == canvasWidget && event->type() == QEvent::Wheel) {
    auto* w = static_cast<QWheelEvent*>(event);
    // The axis with the larger movement picks the bar, and a tie goes to the vertical one. The
    // base class still sees the original event, but its result is ignored and the event counts as
    // handled.
    QScrollBar* bar = qAbs(w->angleDelta().x()) > qAbs(w->angleDelta().y()) ? horizontalScrollBar : verticalScrollBar;
    QWheelEvent copy(w->position(), w->globalPosition(), w->pixelDelta(), w->angleDelta(), w->buttons(),
                     w->modifiers(), w->phase(), w->inverted());
    QCoreApplication::sendEvent(bar, &copy);
    CWindow::eventFilter(watched, event);
    return true;
  }
  if (watched == canvasWidget && event->type() == QEvent::Resize) UpdateContentSize();
  bool handled = false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      if (watched == canvasWidget) handled = OnMouseEvent(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::KeyPress:
      if (watched == this || watched == canvasWidget) handled = OnKeyPress(static_cast<QKeyEvent*>(event));
      break;
    default: break;
  }
  // The base filter runs even after this window handled the event, and either one can stop it from
  // going further.
  const bool framework = CWindow::eventFilter(watched, event);
  return handled || framework;
}
