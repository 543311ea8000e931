// tracenav.cpp: the trace window as a read-only text view: cursor, anchor
// and selection, keys and mouse, expanding and collapsing sections, the
// go-to actions over functions and trace blocks, and time references.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "core/instwalk.h"
#include "foundation/app/appvars.h"
#include "trace/itrace.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/trace/trace_hooks.h"
#include "ui/windows/trace/traceitem.h"
#include "ui/windows/trace/tracewindow.h"

namespace {

// False for a section number that does not exist, so callers may ask about a neighbour without a
// range check.
bool _Expanded(I32 s) {
  const ITVIEW_SECTION* sec = ITVIEW_GetSection(s);
  return sec && sec->expanded;
}

// Row -1 is a section's header; instruction rows count from 0, the newest, up to the instruction
// count less one, just under the header.
bool _IsInstRow(const TRIPLE& p) {
  return p.row >= 0 && ITVIEW_GetSection(p.section) && p.row < ITVIEW_GetSectionInstCount(p.section);
}

}  // namespace

// On a header or without a cursor it returns false and leaves *addr untouched; OnFocusChanged
// relies on that to keep its preset ~0.
bool CInstTraceWindow::GetCursorInstAddr(U64* addr) const {
  if (!_IsInstRow(cursor)) return false;
  if (addr) *addr = ITVIEW_GetInstAddr((I64)ITVIEW_GetSectionFirstInst(cursor.section) + cursor.row);
  return true;
}

// Moves the cursor and tells the other windows. With extend the anchor stays, so the selection
// stretches from it to p; otherwise both meet at p and the Alt key decides whether a block
// selection begins.
void CInstTraceWindow::SelectItem(TRIPLE p, bool extend) {
  cursor = p;
  if (!extend) {
    anchor = p;
    blockSelection = (QApplication::keyboardModifiers() & Qt::AltModifier) != 0;
  }
  // Forgets the paging point, so the next page key starts from the new row. The page key code puts
  // its own point back after calling here.
  pagePoint = QPoint();
  if (_IsInstRow(p)) {
    const I64 k = (I64)ITVIEW_GetSectionFirstInst(p.section) + p.row;
    backtraceActive = true;
    emit InstSelected(ITVIEW_GetInstAddr(k));
    emit BacktraceSelected(k);
    // The code windows follow the row while sync with code is on.
    if (APPVAR_Get(PREF_TRACE_SYNC_WITH_CODE) != 0) emit BacktraceSelectionChanged(k);
  } else if (p.row == -1 && ITVIEW_GetSection(p.section)) {
    // A header stands for no instruction: listeners get ~0 as the address, then the section's
    // function.
    backtraceActive = false;
    emit InstSelected(~0ull);
    emit FuncSelected(ITVIEW_GetSection(p.section)->func);
  }
  if (NeedsRepaint()) canvasWidget->update();
  UpdateActions();
}

// Selects n characters from p, whose column on an instruction row does not count the timestamp
// column. With that column 12 wide, p.column 5 and n 4, the anchor lands at 17 and the cursor at
// 21.
void CInstTraceWindow::SelectItemText(TRIPLE p, int n) {
  const int rows = lineHeight > 0 ? canvasWidget->height() / lineHeight : 0;
  EnsurePosVisible(p, rows / 2, n);
  if (!_IsInstRow(p)) {
    SelectItem(p);
    cursor.column = anchor.column + n;
    Repaint();
    return;
  }
  // Paint now, so that the timestamp column's width is the current one.
  canvasWidget->repaint();
  // SelectItem sets anchor and cursor to the same place, so the cursor is moved on by n
  // afterwards.
  SelectItem(TRIPLE{p.section, p.row, p.column + timeColumnWidth});
  cursor.column = anchor.column + n;
  EnsurePosVisible(cursor, rows / 2, n);
  Repaint();
}

void CInstTraceWindow::SelectAll() {
  const I32 n = ITVIEW_GetSectionCount();
  if (n == 0) return;
  // The highest section is the oldest and lies at the top of the view, so the selection runs from
  // its header down to the end of the newest row.
  anchor = TRIPLE{n - 1, -1, 0};
  cursor = TRIPLE{0, _Expanded(0) && ITVIEW_GetSectionInstCount(0) > 0 ? 0 : -1, 0};
  cursor.column = RowTextLength(cursor);
  Repaint();
}

void CInstTraceWindow::UnselectAll() {
  anchor = cursor;
  Repaint();
}

void CInstTraceWindow::CancelOperation() { UnselectAll(); }

// A selection exists exactly while cursor and anchor differ; CancelOperation ends it by making
// them equal.
bool CInstTraceWindow::IsEscapeKeyOpActive() const { return cursor != anchor; }

// For changes that touch many sections. ExpandSection and CollapseSection follow the same order,
// heights, offsets, content size, but refresh the heights of one block.
void CInstTraceWindow::AfterLayoutChange() {
  ITVIEW_UpdateAllHeights();
  ITVIEW_UpdateOffsets();
  UpdateContentSize();
}

void CInstTraceWindow::ExpandAll() {
  ITVIEW_SetAllExpanded(true);
  builder.newCollapsed = false;
  AfterLayoutChange();
  EnsurePosVisible(cursor, 0, 0);
  Repaint();
}

void CInstTraceWindow::CollapseAll() {
  ITVIEW_SetAllExpanded(false);
  builder.newCollapsed = true;
  // Instruction rows are gone from view, so the cursor goes to its section's header. This must
  // precede UnselectAll, which copies the cursor to the anchor.
  if (!cursor.IsNone()) cursor.row = -1;
  UnselectAll();
  AfterLayoutChange();
  EnsurePosVisible(cursor, 0, 0);
  Repaint();
}

void CInstTraceWindow::ExpandSection(I32 s, bool keepView) {
  // Cleared even when the section turns out to be open already; CollapseSection leaves the flag
  // alone.
  builder.newCollapsed = false;
  ITVIEW_SECTION* sec = ITVIEW_GetSection(s);
  if (!sec || sec->expanded) return;
  const I32 before = ITVIEW_GetSectionHeight(s);
  sec->expanded = 1;
  ITVIEW_UpdateBlockHeights(ITVIEW_GetSectionBlock(s));
  ITVIEW_UpdateOffsets();
  UpdateContentSize();
  // The scroll value counts from the newest end, so adding the growth holds the rows above the
  // section still. A section growing from 20 to 100 pixels takes a value of 300 to 380. The
  // content size is updated first because setValue clamps to the bar's current range.
  if (keepView) verticalScrollBar->setValue(verticalScrollBar->value() + ITVIEW_GetSectionHeight(s) - before);
  Repaint();
}

void CInstTraceWindow::CollapseSection(I32 s) {
  ITVIEW_SECTION* sec = ITVIEW_GetSection(s);
  if (!sec || !sec->expanded) return;
  // Taken while the section is still open, since its full height is needed: at value 380, a height
  // of 100 with a 20 pixel header gives 380 - 80 = 300. The cursor is not moved here; the minus
  // key selects the header itself.
  const int value = verticalScrollBar->value() - (ITVIEW_GetSectionHeight(s) - ITVIEW_HeaderRowHeight());
  sec->expanded = 0;
  ITVIEW_UpdateBlockHeights(ITVIEW_GetSectionBlock(s));
  ITVIEW_UpdateOffsets();
  UpdateContentSize();
  verticalScrollBar->setValue(value);
  EnsurePosVisible(TRIPLE{s, -1, cursor.column}, 0, 0);
  Repaint();
}

// Goes to instruction k of the layout, opening its section when collapsed. An index that no
// searched section holds changes nothing.
void CInstTraceWindow::SelectInstIndex(I64 k) {
  const I32 count = ITVIEW_GetSectionCount();
  if (count == 0) return;
  I32 s = std::clamp(ITVIEW_FindSection(k, true), 0, count - 1);
  const I32 screen = lineHeight > 0 ? canvasWidget->height() / lineHeight + 1 : 1;
  I32 found = -1;
  // The section found is a starting guess: the search covers five sections before it and a
  // screenful after. With s = 40 and screen = 31 that is 35 to 71, within the section count.
  for (I32 i = std::max(s - 5, 0); i <= std::min(s + screen, count - 1) && found < 0; ++i) {
    const I64 first = ITVIEW_GetSectionFirstInst(i);
    if (k >= first && k < first + ITVIEW_GetSectionInstCount(i)) found = i;
  }
  if (found < 0) return;
  // The row is the distance from the section's first instruction: k = 1042 in a section starting
  // at 1030 is row 12.
  const TRIPLE p{found, (I32)(k - ITVIEW_GetSectionFirstInst(found)), 0};
  builder.newCollapsed = false;
  if (!_Expanded(found)) {
    ITVIEW_GetSection(found)->expanded = 1;
    AfterLayoutChange();
    Repaint();
  }
  SelectItem(p);
  EnsurePosVisible(p, lineHeight > 0 ? (canvasWidget->height() / lineHeight) / 2 : 0, 0);
}

void CInstTraceWindow::OnBacktraceSelectionChanged(I64 index) {
  // The window's own signal may come back to this slot; acting on it would select the row again.
  if (sender() == this) return;
  backtraceActive = index >= 0;
  // A negative index ends the backtrace but leaves the cursor where it is.
  if (index < 0) {
    Repaint();
    return;
  }
  // Stops here when the cursor is already on that instruction, which keeps the column and
  // selection and sends no further signals.
  if (_IsInstRow(cursor) && (I64)ITVIEW_GetSectionFirstInst(cursor.section) + cursor.row == index) return;
  SelectInstIndex(index);
}

void CInstTraceWindow::OnFocusChanged(bool focused) {
  if (focused) {
    U64 a = ~0ull;
    GetCursorInstAddr(&a);
    emit InstSelected(a);
    UpdateActions();
  }
  CWindow::OnFocusChanged(focused);
}

QPoint CInstTraceWindow::GetContextMenuPos(QContextMenuEvent* event) const {
  // A menu opened by key has no useful mouse position, so it appears below the cursor's row.
  if (event && event->reason() == QContextMenuEvent::Keyboard && !cursor.IsNone()) {
    const QRect r = GetRowRect(cursor.section, cursor.row);
    return canvasWidget->mapTo(this, QPoint(r.left() + 10, r.bottom()));
  }
  return event ? event->pos() : QPoint();
}

// ---- go to -----------------------------------------------------------------------------

void CInstTraceWindow::OnActionGotoFuncTopTriggered() {
  if (cursor.IsNone() || !ITVIEW_GetSection(cursor.section)) return;
  builder.newCollapsed = false;
  const I32 s = cursor.section;
  ExpandSection(s, true);
  const I32 n = ITVIEW_GetSectionInstCount(s);
  // The top of a function is its highest row, n - 1. When the cursor is already there, the next
  // older section is used, so repeated calls walk back through the trace. An empty section gives n
  // - 1 = -1, its header.
  if (cursor.row == n - 1 && s + 1 < ITVIEW_GetSectionCount()) {
    ExpandSection(s + 1, true);
    SelectItem(TRIPLE{s + 1, ITVIEW_GetSectionInstCount(s + 1) - 1, 0});
  } else {
    SelectItem(TRIPLE{s, n - 1, 0});
  }
  EnsurePosVisible(cursor, 1, 0);
}

void CInstTraceWindow::OnActionGotoFuncBottomTriggered() {
  if (cursor.IsNone() || !ITVIEW_GetSection(cursor.section)) return;
  const I32 s = cursor.section;
  ExpandSection(s, true);
  I32 target = s;
  // Mirror of the top action: row 0 is the function's last line on screen, and from there the step
  // goes to the next newer section.
  if (cursor.row == 0 && s > 0) {
    target = s - 1;
    ExpandSection(target, true);
  }
  SelectItem(TRIPLE{target, 0, 0});
  EnsurePosVisible(cursor, 1, 0);
}

void CInstTraceWindow::OnActionGotoBlockTopTriggered() {
  if (cursor.IsNone() || !ITVIEW_GetSection(cursor.section)) return;
  const I32 r = cursor.row == -1 ? ITVIEW_GetSectionInstCount(cursor.section) - 1 : cursor.row;
  // The + 1 looks one instruction older than the cursor, so that a cursor already at a block's top
  // moves on to the block above. A header counts as its section's oldest row.
  const I64 k = (I64)ITVIEW_GetSectionFirstInst(cursor.section) + r + 1;
  I32 b = ITVIEW_FindBlockByInst(std::min<I64>(k, ITVIEW_GetInstCount() - 1));
  while (b >= 0 && ITVIEW_GetBlock(b)->kind == ITVIEW_KIND_CONTINUATION && b + 1 < ITVIEW_GetBlockCount()) ++b;
  const ITVIEW_BLOCK* blk = ITVIEW_GetBlock(b);
  if (!blk || blk->sections.empty()) return;
  // A continuation block carries on in the next higher block, so the loop has climbed to the one
  // that ends the chain; its last section is the topmost on screen.
  const I32 s = blk->firstSection + (I32)blk->sections.size() - 1;
  SelectItem(TRIPLE{s, _Expanded(s) ? ITVIEW_GetSectionInstCount(s) - 1 : -1, 0});
  EnsurePosVisible(cursor, lineHeight > 0 ? canvasWidget->height() / lineHeight / 2 : 0, 0);
}

void CInstTraceWindow::OnActionGotoBlockBottomTriggered() {
  if (cursor.IsNone() || !ITVIEW_GetSection(cursor.section)) return;
  // Looks one instruction newer, so that repeated calls step down block by block; a header counts
  // as row 0.
  const I64 k = (I64)ITVIEW_GetSectionFirstInst(cursor.section) + std::max(cursor.row, 0);
  I32 b = ITVIEW_FindBlockByInst(std::max<I64>(k - 1, 0));
  while (b > 0 && ITVIEW_GetBlock(b - 1)->kind == ITVIEW_KIND_CONTINUATION) --b;
  const ITVIEW_BLOCK* blk = ITVIEW_GetBlock(b);
  if (!blk || blk->sections.empty()) return;
  // The loop has gone down through the continuation blocks that belong to this one, so the first
  // section here is the lowest on screen.
  const I32 s = blk->firstSection;
  SelectItem(TRIPLE{s, _Expanded(s) ? 0 : -1, 0});
  EnsurePosVisible(cursor, lineHeight > 0 ? canvasWidget->height() / lineHeight / 2 : 0, 0);
}

// ---- time references ------------------------------------------------------------------

void CInstTraceWindow::OnActionToggleTimeRefTriggered() {
  if (!_IsInstRow(cursor)) return;
  const I64 k = (I64)ITVIEW_GetSectionFirstInst(cursor.section) + cursor.row;
  // Layout indices are one higher than the store indices that the time functions take, hence k -
  // 1.
  TRACEWIN_ToggleTimeRef(TRACEWIN_InstTimePs(nullptr, (double)(k - 1)), 0);
  emit TimeReferencesChanged();
  Repaint();
}

void CInstTraceWindow::OnActionClearAllTimeRefs() {
  TRACEWIN_ClearTimeRefs();
  emit TimeReferencesChanged();
  Repaint();
}

void CInstTraceWindow::OnActionGotoTimeRefTriggered() {
  if (cursor.IsNone() || !ITVIEW_GetSection(cursor.section)) return;
  const I32 r = cursor.row == -1 ? ITVIEW_GetSectionInstCount(cursor.section) - 1 : cursor.row;
  const I64 k = (I64)ITVIEW_GetSectionFirstInst(cursor.section) + r;
  const I32 ref = TRACEWIN_FindTimeRefAtOrBefore(TRACEWIN_InstTimePs(nullptr, (double)(k - 1)));
  if (ref < 0) return;
  // The store index of the reference's time, as a layout index.
  const double index = TRACEWIN_InstAtTimePs(TRACEWIN_TimeRef(ref)) + 1.0;
  // The cast drops the fraction: a store index of 41.6 becomes 42.6 and selects layout index 42.
  SelectInstIndex((I64)index);
}

// ---- rows in screen order ----------------------------------------------------------------

TRIPLE CInstTraceWindow::OlderPos(const TRIPLE& p) const {
  // One row up the screen. A section is climbed from row 0 to its last row and then its header,
  // after which comes row 0 of the next section, or just its header when collapsed. Above the
  // oldest header the result is none.
  const I32 count = ITVIEW_GetSectionCount();
  if (p.row == -1) {
    if (p.section + 1 >= count) return TRIPLE{};
    return TRIPLE{p.section + 1, _Expanded(p.section + 1) ? 0 : -1, p.column};
  }
  if (p.row + 1 < ITVIEW_GetSectionInstCount(p.section)) return TRIPLE{p.section, p.row + 1, p.column};
  return TRIPLE{p.section, -1, p.column};
}

// The reverse of OlderPos, one row down. With five rows in section 3 the path is header, 4, 3, 2,
// 1, 0, then the header of section 2. Without keepColumn the new row starts at column 0.
TRIPLE CInstTraceWindow::NewerPos(const TRIPLE& p, bool keepColumn) const {
  const I32 column = keepColumn ? p.column : 0;
  if (p.row > 0) return TRIPLE{p.section, p.row - 1, column};
  if (p.row == -1 && _Expanded(p.section) && ITVIEW_GetSectionInstCount(p.section) > 0)
    return TRIPLE{p.section, ITVIEW_GetSectionInstCount(p.section) - 1, column};
  if (p.section <= 0) return TRIPLE{};
  return TRIPLE{p.section - 1, -1, column};
}

int CInstTraceWindow::RowTextLength(const TRIPLE& p) const { return (int)GetRowText(p).length(); }

QRegion CInstTraceWindow::GetSelectionRegion() const {
  QRegion region;
  if (cursor == anchor || cursor.IsNone() || anchor.IsNone()) return region;
  const TRIPLE top = GetSelectionTop(), bottom = GetSelectionBottom();
  const int h = horizontalScrollBar->value();
  if (blockSelection) {
    const QRect a = GetRowRect(top.section, top.row), b = GetRowRect(bottom.section, bottom.row);
    // Pixel position of a column: 3 pixels of margin, less the horizontal scroll. Column 10 at 8
    // pixels per character, scrolled by 40, is 80 + 3 - 40 = 43. Taking min and max lets the block
    // be drawn towards either side.
    const int x1 = charWidth * std::min(top.column, bottom.column) + 3 - h;
    const int x2 = charWidth * std::max(top.column, bottom.column) + 3 - h;
    return QRegion(QRect(QPoint(x1, a.top()), QPoint(x2, b.bottom())));
  }
  // A flowing selection is walked downwards from its top row. The first row begins at the top
  // column, the last ends at the bottom column, and rows between run to the end of their text.
  TRIPLE p = top;
  for (int guard = 0; guard < 100000; ++guard) {
    const QRect r = GetRowRect(p.section, p.row);
    const bool first = p.section == top.section && p.row == top.row;
    const bool last = p.section == bottom.section && p.row == bottom.row;
    const int x1 = first ? charWidth * top.column + 3 - h : r.left();
    const int x2 = last ? charWidth * bottom.column + 3 - h : charWidth * RowTextLength(p) + 3 - h;
    // Rows off the canvas add nothing, and the walk stops once it passes the lower edge.
    if (r.bottom() >= 0 && r.top() <= canvasWidget->height()) region += QRect(QPoint(x1, r.top()), QPoint(x2, r.bottom()));
    if (last || r.top() > canvasWidget->height()) break;
    p = NewerPos(p, false);
    if (p.IsNone()) break;
  }
  return region;
}

// ---- keys and mouse ------------------------------------------------------------------------

bool CInstTraceWindow::OnKeyPress(QKeyEvent* e) {
  if (ITVIEW_GetSectionCount() == 0) return false;
  // Later cases use the cursor's section unchecked, so a missing or outdated cursor is first put
  // on the newest row.
  if (cursor.IsNone() || !ITVIEW_GetSection(cursor.section)) SelectItem(TRIPLE{0, _Expanded(0) ? 0 : -1, 0});
  const Qt::KeyboardModifiers m = e->modifiers();
  // SelectItem leaves blockSelection alone while extending, so Alt pressed midway through a
  // selection has to switch it on here.
  if (m & Qt::AltModifier) blockSelection = true;
  // Restarts the blink with the cursor shown, so that it stays visible while keys are pressed.
  cursorBlinkTimer->start();
  cursorShown = true;
  const bool shift = (m & Qt::ShiftModifier) != 0, ctrl = (m & Qt::ControlModifier) != 0;
  auto move = [&](TRIPLE p, bool extend) {
    // At either end of the trace there is no further row; the key counts as handled but nothing
    // moves.
    if (p.IsNone()) return;
    SelectItem(p, extend);
    EnsurePosVisible(p, 0, 0);
  };
  switch (e->key()) {
    case Qt::Key_Plus:
      if (!_Expanded(cursor.section)) {
        ExpandSection(cursor.section, true);
        const I32 n = ITVIEW_GetSectionInstCount(cursor.section);
        // Row n - 1 is the one directly below the header that was just opened.
        SelectItem(TRIPLE{cursor.section, n - 1, 0});
        Repaint();
      }
      return true;
    case Qt::Key_Minus:
      if (_Expanded(cursor.section)) {
        CollapseSection(cursor.section);
        SelectItem(TRIPLE{cursor.section, -1, 0});
        EnsurePosVisible(cursor, 0, 0);
        Repaint();
      }
      return true;
    case Qt::Key_A:
      if (!ctrl) return false;
      SelectAll();
      return true;
    case Qt::Key_Left:
      if (ctrl) {
        horizontalScrollBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
      } else if (cursor.column > 0) {
        move(TRIPLE{cursor.section, cursor.row, cursor.column - 1}, shift);
      } else {
        TRIPLE p = OlderPos(cursor);
        // Wraps from column 0 to the end of the row above; the right key does the opposite with
        // the start of the row below.
        if (!p.IsNone()) p.column = RowTextLength(p);
        move(p, shift);
      }
      return true;
    case Qt::Key_Up:
      if (ctrl) verticalScrollBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
      else move(OlderPos(cursor), shift);
      return true;
    case Qt::Key_Right:
      if (ctrl) horizontalScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      else if (cursor.column < RowTextLength(cursor)) move(TRIPLE{cursor.section, cursor.row, cursor.column + 1}, shift);
      else move(NewerPos(cursor, false), shift);
      return true;
    case Qt::Key_Down:
      if (ctrl) verticalScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      else move(NewerPos(cursor, true), shift);
      return true;
    case Qt::Key_Home:
      if (ctrl) {
        const I32 s = ITVIEW_GetSectionCount() - 1;
        SelectItem(TRIPLE{s, _Expanded(s) ? ITVIEW_GetSectionInstCount(s) - 1 : -1, 0});
        // The maximum is the oldest end of the trace and 0 the newest, so Ctrl+Home scrolls to the
        // maximum and Ctrl+End to 0.
        verticalScrollBar->setValue(verticalScrollBar->maximum());
        horizontalScrollBar->setValue(0);
      } else {
        move(TRIPLE{cursor.section, cursor.row, 0}, shift);
      }
      return true;
    case Qt::Key_End:
      if (ctrl) {
        SelectItem(TRIPLE{0, _Expanded(0) ? 0 : -1, 0});
        verticalScrollBar->setValue(0);
        horizontalScrollBar->setValue(0);
      } else {
        move(TRIPLE{cursor.section, cursor.row, RowTextLength(cursor)}, shift);
      }
      return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      const bool up = e->key() == Qt::Key_PageUp;
      const int page = verticalScrollBar->pageStep();
      // Successive page keys share one canvas point, so the cursor holds its place on screen while
      // the text moves under it.
      if (pagePoint.isNull()) pagePoint = GetRowRect(cursor.section, cursor.row).center();
      if (ctrl) {
        // The topmost or bottommost fully visible row.
        const int step = std::max(lineHeight, 1);
        for (int y = up ? step : canvasWidget->height() - step; y > 0 && y < canvasWidget->height();
             y += up ? step : -step) {
          const TRIPLE p = GetPosAt(QPoint(pagePoint.x(), y), false);
          const QRect r = GetRowRect(p.section, p.row);
          // A row cut off by the canvas edge is passed over, and probing goes on one line further
          // in.
          if (!p.IsNone() && r.top() >= 0 && r.bottom() < canvasWidget->height()) {
            SelectItem(p);
            break;
          }
        }
        return true;
      }
      const QPoint kept = pagePoint;
      verticalScrollBar->setValue(verticalScrollBar->value() + (up ? page : -page));
      TRIPLE p = GetPosAt(kept, false);
      p.column = cursor.column;
      SelectItem(p, shift);
      EnsurePosVisible(p, 0, 0);
      // SelectItem has just cleared the point; without this the next page key would measure from
      // the new row and drift.
      pagePoint = kept;
      return true;
    }
    default: return false;
  }
}

bool CInstTraceWindow::OnMouseEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      TRIPLE p = GetPosAt(pos, true);
      // The pinned header covers the row beneath it, so a press there, with 2 pixels of tolerance,
      // goes to the header's own section.
      if (pinnedHeader >= 0 && QRect(1, 2, canvasWidget->width() - 3, ITVIEW_HeaderRowHeight()).adjusted(-2, -2, 2, 2)
                                   .contains(pos))
        p = TRIPLE{pinnedHeader, -1, p.column};
      if (p.row == -1 && !p.IsNone()) {
        // A press on the square at the header's left end toggles the section, as does a double
        // click elsewhere on the header. With a header height of 20 the square covers x up to 20.
        const bool onBox = pos.x() < ITVIEW_HeaderRowHeight() + 1;
        if (onBox || e->type() == QEvent::MouseButtonDblClick) {
          if (_Expanded(p.section)) CollapseSection(p.section);
          else ExpandSection(p.section, true);
          Repaint();
        }
      }
      canvasWidget->setFocus();
      // The right button keeps an existing selection for the context menu and moves the cursor
      // just when nothing is selected. Shift extends with the left button alone.
      if (e->button() == Qt::LeftButton || (e->button() == Qt::RightButton && cursor == anchor))
        SelectItem(p, (e->modifiers() & Qt::ShiftModifier) != 0 && e->button() == Qt::LeftButton);
      return true;
    }
    case QEvent::MouseButtonRelease:
      UpdateActions();
      return true;
    case QEvent::MouseMove:
      if (e->buttons() & Qt::LeftButton) {
        const TRIPLE p = GetPosAt(pos, true);
        if (!p.IsNone()) {
          // Dragging moves the cursor but not the anchor, and sends no selection signals; the
          // actions are updated on release.
          cursor = p;
          if (NeedsRepaint()) canvasWidget->update();
        }
      } else {
        const TRIPLE p = GetPosAt(pos, true);
        canvasWidget->setCursor(p.row == -1 && pos.x() < headerFontHeight + 3 ? Qt::ArrowCursor : Qt::IBeamCursor);
        // The disassembly window's instruction tool tip for the row's text.
        CDisassemblyWindow* dasm = CDisassemblyWindow::Placed();
        if (dasm && !p.IsNone() && p.row >= 0) {
          const U64 a = ITVIEW_GetInstAddr((I64)ITVIEW_GetSectionFirstInst(p.section) + p.row);
          // Hovering never disassembles: a row whose text is not cached yet gets no tool tip.
          if (a < TRACEITEM_FIRST_MARKER && INSTWALK_IsTextCached(a)) {
            int icon = 0, overlay = 0;
            GetMarkerIcons(a, &icon, &overlay);
            // Where the row's text begins: after the margin, the marker icon if there is one, and
            // the timestamp column, shifted by the horizontal scroll.
            const int x = 3 - horizontalScrollBar->value() + (icon ? iconSize : 0) + charWidth * timeColumnWidth;
            dasm->ShowToolTipOrHide(pos, x, charWidth, TRACEITEM_ShowEncodings(), false, INSTWALK_GetCachedText(a));
          }
        }
      }
      return true;
    default: return false;
  }
}
