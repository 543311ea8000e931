// sourceeditornav.cpp: the source editor's cursor, selection, keyboard and
// mouse navigation, and scrolling that keeps the cursor in sight.
#include <QAbstractSlider>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "device/device.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/files/filefinder.h"
#include "foundation/text/str.h"
#include "ui/framework/window.h"
#include "ui/widgets/input.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/code/sourceeditor.h"
#include "ui/windows/code/sourcewindow.h"

/* ---- cursor and selection ----------------------------------------------- */

void CSourceEditor::SetCursor(const QPoint& pos, bool keepSticky) {
  // The position is stored as given, with no clipping to the row's text or the row count, so
  // callers pass one that exists.
  _cursor = pos;
  // The sticky column is the one Up and Down aim for; keepSticky leaves it alone so that a move
  // through short rows does not lose it.
  if (!keepSticky) _sticky = pos.x();
  emit CursorPositionChanged();
  // Goes through UpdateCanvas rather than _canvas->update(), so that a cursor set between
  // BeginRowUpdates and EndRowUpdates has its repaint held.
  UpdateCanvas();
}

// An end at (-1, -1) means none, and two equal ends, as a plain click leaves them, count as no
// selection too.
bool CSourceEditor::HasSelection() const {
  return _selAnchor.x() >= 0 && _selAnchor.y() >= 0 && _selEnd.x() >= 0 && _selEnd.y() >= 0 &&
         _selAnchor != _selEnd;
}

// The anchor may lie after the end; the ends are kept in the order they were made and only sorted
// on reading, by GetOrderedSelection.
void CSourceEditor::SetSelection(const QPoint& anchor, const QPoint& end, bool block) {
  _selAnchor = anchor;
  _selEnd = end;
  _blockSel = block;
  _canvas->update();
  emit TextSelectionChanged();
}

// Emits no TextSelectionChanged, unlike SetSelection and SelectAll.
void CSourceEditor::ResetSelection() {
  _blockSel = false;
  _selAnchor = _selEnd = QPoint(-1, -1);
  _canvas->update();
}

// A stream selection is ordered as whole positions, row before column; a block one sorts rows and
// columns apart, since its corners may be any two opposite ones. Anchor (8, 2) and end (3, 5) give
// (8, 2) to (3, 5) as a stream, but (3, 2) to (8, 6) as a block, whose end row is exclusive.
void CSourceEditor::GetOrderedSelection(QPoint* start, QPoint* end) const {
  if (_blockSel) {
    *start = QPoint(std::min(_selAnchor.x(), _selEnd.x()), std::min(_selAnchor.y(), _selEnd.y()));
    *end = QPoint(std::max(_selAnchor.x(), _selEnd.x()), std::max(_selAnchor.y(), _selEnd.y()) + 1);
    return;
  }
  const bool swap = _selAnchor.y() > _selEnd.y() || (_selAnchor.y() == _selEnd.y() && _selAnchor.x() > _selEnd.x());
  *start = swap ? _selEnd : _selAnchor;
  *end = swap ? _selAnchor : _selEnd;
}

void CSourceEditor::SelectAll() {
  // From the first row's start to the last row's end: a document that ends
  // with a line break ends with an empty row, so the copy ends with exactly
  // that line break.
  _blockSel = false;
  const I32 last = GetRowCount() - 1;
  _selAnchor = QPoint(0, 0);
  // Without rows both ends become (0, 0), which HasSelection reports as no selection.
  _selEnd = last >= 0 ? QPoint(GetRowDisplayLength(last), last) : QPoint(0, 0);
  _canvas->update();
  emit TextSelectionChanged();
}

// Counts display columns, not characters: tabs count at their expanded width, and instruction rows
// add their indent, which their stored text does not contain.
I32 CSourceEditor::GetRowDisplayLength(I32 row) {
  const SRC_ROW& r = GetRow(row);
  if (r.textStart < 0) return 0;
  // Only a text with tabs is copied into a string and measured; otherwise its character count is
  // already the width.
  const QStringView text = r.Text();
  const I32 width = text.contains(QLatin1Char('\t')) ? STR_GetVisualColumn(text.toString(), r.textLength, _tabWidth)
                                                    : static_cast<I32>(text.size());
  return r.kind == SRC_ROW_KIND_INST ? width + GetRowIndent(row) : width;
}

// Selects up to `length` columns from pos, cut at the row's end. In a source row 10 columns wide,
// start 7 and length 5 select columns 7 to 10; start 12 gives an empty selection at 10.
void CSourceEditor::SelectText(const QPoint& pos, I32 length) {
  const I32 r = pos.y();
  if (r < 0 || r > GetRowCount()) return;
  const I32 d = GetRowDisplayLength(r);
  I32 start = pos.x();
  I32 n = length;
  if (d < start) {
    n = 0;
    start = d;
  } else if (start + n > d) {
    n = d - start;
  }
  // The start passed in counts from the instruction's text, while selection columns count from the
  // row's left edge, so the indent is added.
  if (GetRow(r).kind == SRC_ROW_KIND_INST) start += GetRowIndent(r);
  SetSelection(QPoint(start, r), QPoint(start + n, r), false);
  _cursor = QPoint(std::min(start + n, d), r);
  _sticky = _cursor.x();
  EnsureTextColVisible(_cursor.x(), -1);
  _canvas->update();
}

// Yields the row as displayed, so that a display column can be used directly as an index into the
// string.
QString CSourceEditor::RowTextExpanded(I32 row) {
  const SRC_ROW& r = GetRow(row);
  QString text = STR_ExpandTabs(r.Text().toString(), _tabWidth, 0);
  if (r.kind == SRC_ROW_KIND_INST) text.prepend(QString(GetRowIndent(row), QLatin1Char(' ')));
  return text;
}

// Cuts rows by display columns, so tabs inside the selection are copied in expanded form and
// instruction rows bring their indent along.
QString CSourceEditor::GetSelectedText() {
  if (!HasSelection()) return QString();
  QPoint start, end;
  GetOrderedSelection(&start, &end);
  const I32 count = GetRowCount();
  if (count == 0 || start.y() >= count) return QString();
  // Appends display columns [from, to) of a row (to < 0: to the row's end).
  // Rows of source text without tabs are their own display text.
  QString out;
  auto append = [&](I32 row, I32 from, I32 to) {
    const SRC_ROW& r = *_rows[static_cast<size_t>(row)];
    const QStringView text = r.Text();
    if (r.kind == SRC_ROW_KIND_SOURCE && !text.contains(QLatin1Char('\t'))) {
      const I32 n = static_cast<I32>(text.size());
      // Both bounds are held within the text, since a block may reach past a short row: with 5
      // characters, columns 8 to 12 become 5 to 5 and add nothing.
      const I32 a = std::min(std::max(from, 0), n);
      const I32 b = to < 0 ? n : std::min(std::max(to, a), n);
      out.append(text.mid(a, b - a));
    } else {
      const QString expanded = RowTextExpanded(row);
      out.append(to < 0 ? expanded.mid(from) : expanded.mid(from, std::max(0, to - from)));
    }
  };
  if (_blockSel) {
    // The block's end row is exclusive, unlike the stream's below, which is still part of the
    // copy.
    const I32 stop = std::min(end.y(), count);
    for (I32 row = start.y(); row < stop; row++) {
      // Breaks go between rows, so none follows the last one; a short row in a block still yields
      // its line.
      if (row > start.y()) out.append(QLatin1Char('\n'));
      append(row, start.x(), end.x());
    }
    return out;
  }
  // A selection end beyond the rows stands for the end of the last row.
  if (end.y() >= count) end = QPoint(GetRowDisplayLength(count - 1), count - 1);
  // For a whole document the space is taken once up front; expanded tabs or instruction rows can
  // still make the string grow beyond it.
  if (start.y() == 0 && end.y() == count - 1) out.reserve(_text.size() + 1);
  for (I32 row = start.y(); row <= end.y(); row++) {
    if (row > start.y()) out.append(QLatin1Char('\n'));
    // From (4, 1) to (2, 3) this takes row 1 from column 4 on, row 2 whole and the first two
    // columns of row 3.
    if (row == start.y() && row == end.y())
      append(row, start.x(), end.x());
    else if (row == start.y())
      append(row, start.x(), -1);
    else if (row == end.y())
      append(row, 0, end.x());
    else
      append(row, 0, -1);
  }
  return out;
}

/* ---- keys of view mode -------------------------------------------------- */

// A move with Shift while Alt is held or a block selection is open may leave
// the row's text: a block selection reaches into virtual space.
bool CSourceEditor::IsFreeMove(const QKeyEvent* event) const {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool alt = event->modifiers() & Qt::AltModifier;
  // The block flag alone is not enough: a click with Alt sets it while the selection is still
  // empty.
  return shift && (alt || (_blockSel && HasSelection()));
}

// Frame around each cursor move of the keyboard: it gives the cursor a start if it has none, opens
// or drops the selection, runs `move`, then pulls the selection's end to the new cursor. `move`
// therefore has to change only _cursor and _sticky.
void CSourceEditor::MoveCursor(QKeyEvent* event, const std::function<void()>& move) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool alt = event->modifiers() & Qt::AltModifier;
  if (_cursor.x() < 0 || _cursor.y() < 0) {
    // The first navigation starts at the program counter's row.
    QPoint pc = GetTextPos(_pcLoc);
    if (_pcLoc.line == 0 || pc.y() >= GetRowCount()) pc = QPoint(0, 0);
    _cursor = pc;
    _sticky = pc.x();
  }
  // The anchor must be taken before the move: Shift+Right at (5, 3) has to give anchor (5, 3) and
  // end (6, 3).
  if (shift && !HasSelection()) {
    _selAnchor = _selEnd = _cursor;
    // Once on, block mode stays on while the selection is extended, even after Alt is released.
    _blockSel = alt || _blockSel;
    _canvas->update();
    emit TextSelectionChanged();
  } else if (!shift) {
    ResetSelection();
  }
  move();
  if (shift) {
    if (_selAnchor.x() < 0 || _selAnchor.y() < 0) _selAnchor = QPoint(0, 0);
    _selEnd = _cursor;
    _blockSel = alt || _blockSel;
    _canvas->update();
    emit TextSelectionChanged();
  }
  // Sent even when the move changed nothing, such as Up in the first row.
  emit CursorPositionChanged();
  _canvas->update();
}

// Searches the document text by character offset: the cursor's column is turned into a text index
// first, and the match found back into a column, so that tabs are accounted for.
void CSourceEditor::MoveWord(bool forward) {
  static const QRegularExpression boundary(QStringLiteral("(\\b)|(\\n)|(\\r)"));
  const SRC_ROW& r = GetRow(_cursor.y());
  const I32 last = GetRowCount() - 1;
  if (forward) {
    const I32 idx = GetTextIndexOfColumn(_cursor.y(), _cursor.x());
    // The size check comes first so that at() is not asked for a character past the text.
    const bool atEnd = r.textStart >= 0 && idx < _text.size() - r.textStart &&
                       (r.textStart + idx >= _text.size() || _text.at(r.textStart + idx) == QLatin1Char('\n') ||
                        _text.at(r.textStart + idx) == QLatin1Char('\r'));
    // From the end of a row the move goes to the start of the next one; in the last row it goes on
    // to the search below.
    if ((atEnd || idx >= r.textLength) && _cursor.y() < last) {
      _cursor = QPoint(0, _cursor.y() + 1);
    } else {
      // Starts one character on, or the boundary under the cursor would be found again. In "foo
      // bar" the stops from 0 are 3, 4 and 7.
      const int from = r.textStart + idx + 1;
      const int m = from <= _text.size() ? static_cast<int>(_text.indexOf(boundary, from)) : -1;
      // A match beyond this row stops at the row's end; no match at all goes to the end of the
      // last row.
      if (m < 0 || m > r.textStart + r.textLength)
        _cursor = QPoint(GetRowDisplayLength(m < 0 ? last : _cursor.y()), m < 0 ? last : _cursor.y());
      else
        _cursor.rx() = GetWidthOfPrefix(_cursor.y(), m - r.textStart);
    }
  } else {
    if (_cursor.x() == 0) {
      if (_cursor.y() > 0) _cursor = QPoint(GetRowDisplayLength(_cursor.y() - 1), _cursor.y() - 1);
    } else {
      const I32 idx = GetTextIndexOfColumn(_cursor.y(), _cursor.x());
      // Looks left of the cursor only: in "foo bar" the stops from 7 are 4, 3 and 0.
      const int from = r.textStart + idx - 1;
      // A negative start would make lastIndexOf count from the end of the text, so it is treated
      // as no match.
      const int m = from >= 0 ? static_cast<int>(_text.lastIndexOf(boundary, from)) : -1;
      if (m < 0)
        _cursor = QPoint(0, 0);
      else if (m < r.textStart)
        _cursor.rx() = 0;
      else
        _cursor.rx() = GetWidthOfPrefix(_cursor.y(), m - r.textStart);
    }
  }
  _sticky = _cursor.x();
}

// Without a scroll bar a page is one row less than the view shows, but at least 1, so that the
// page keys still move.
int CSourceEditor::VPageStep() const { return _vBar ? _vBar->pageStep() : std::max(1, GetVisibleRowCount() - 1); }

// Returns true when the key was taken, even if nothing moved; false lets the caller pass it on.
bool CSourceEditor::OnKeyPressedViewMode(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  // Kept at 0 without rows, because std::clamp below needs an upper bound not under its lower one.
  const I32 last = std::max(0, GetRowCount() - 1);
  switch (event->key()) {
    case Qt::Key_Left:
      if (ctrl) {
        MoveCursor(event, [&] { MoveWord(false); });
      } else {
        const bool free = IsFreeMove(event);
        MoveCursor(event, [&] {
          const I32 target = _cursor.x() - 1;
          // At column 0 a normal move wraps to the end of the row above; a free one stays in its
          // row, as does any move in the first row.
          if (free || target >= 0 || _cursor.y() == 0) {
            _sticky = std::max(0, target);
            // A cursor left in virtual space comes back to the text: at column 20 of a 12-column
            // row, Left goes to 12.
            _cursor.rx() = std::max(0, free ? target : std::min(target, GetRowDisplayLength(_cursor.y())));
          } else {
            _cursor = QPoint(GetRowDisplayLength(_cursor.y() - 1), _cursor.y() - 1);
            _sticky = _cursor.x();
          }
        });
      }
      EnsureCursorVisible();
      return true;
    case Qt::Key_Right:
      if (ctrl) {
        MoveCursor(event, [&] { MoveWord(true); });
      } else {
        const bool free = IsFreeMove(event);
        MoveCursor(event, [&] {
          const I32 len = GetRowDisplayLength(_cursor.y());
          // A free move runs on past the text without limit; a normal one wraps to the next row,
          // and in the last row stops at its end.
          if (free || _cursor.x() < len || _cursor.y() >= last) {
            _cursor.rx() = free ? _cursor.x() + 1 : std::min(_cursor.x() + 1, len);
          } else {
            _cursor = QPoint(0, _cursor.y() + 1);
          }
          _sticky = _cursor.x();
        });
      }
      EnsureCursorVisible();
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const bool up = event->key() == Qt::Key_Up;
      // With Ctrl only the view scrolls, by one row; cursor and selection stay where they are.
      if (ctrl) {
        if (_vBar) _vBar->setValue(std::clamp(_vBar->value() + (up ? -1 : 1), _vBar->minimum(), _vBar->maximum()));
        HideToolTip();
        _canvas->update();
        return true;
      }
      const bool block = IsFreeMove(event);
      MoveCursor(event, [&] {
        if (up ? _cursor.y() == 0 : _cursor.y() >= last) return;
        _cursor.ry() += up ? -1 : 1;
        // Takes the sticky column, not the current one: with 20 kept, a 5-column row puts the
        // cursor at 5 and a following 30-column row back at 20. A block move uses it unclipped.
        _cursor.rx() = block ? _sticky : std::min(_sticky, GetRowDisplayLength(_cursor.y()));
      });
      EnsureCursorVisible();
      return true;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      const bool up = event->key() == Qt::Key_PageUp;
      if (ctrl) {
        MoveCursor(event, [&] {
          const I32 top = GetTopRow();
          // Goes to the view's top or bottom row without scrolling: with top row 100 and 40 rows
          // visible, Page Down aims for row 138, the lowest one EnsureTextLineVisible would leave
          // in place with margin 0.
          const I32 row = up ? top : std::min(top + GetVisibleRowCount() - 2, last);
          _cursor.ry() = std::max(0, row);
        });
        return true;
      }
      const int step = VPageStep();
      // View and cursor move by the same step, so the cursor keeps its place on screen until the
      // scroll bar or the rows reach their end.
      ScrollBy(0, up ? -step : step);
      MoveCursor(event, [&] {
        _cursor.ry() = std::clamp(_cursor.y() + (up ? -step : step), 0, last);
        _cursor.rx() = std::min(_sticky, GetRowDisplayLength(_cursor.y()));
      });
      return true;
    }
    case Qt::Key_Home:
      MoveCursor(event, [&] {
        _cursor = QPoint(0, ctrl ? 0 : _cursor.y());
        _sticky = 0;
      });
      EnsureCursorVisible();
      return true;
    case Qt::Key_End:
      MoveCursor(event, [&] {
        const I32 row = ctrl ? last : _cursor.y();
        _cursor = QPoint(GetRowDisplayLength(row), row);
        _sticky = _cursor.x();
      });
      EnsureCursorVisible();
      return true;
    case Qt::Key_A:
      // A plain A moves nothing in view mode, but it is taken.
      if (ctrl) SelectAll();
      return true;
    default:
      return false;
  }
}

/* ---- scrolling ---------------------------------------------------------- */

void CSourceEditor::SetVValue(int v) {
  // Callers may compute a row outside the range, such as row 2 with margin 10 giving -8; the clamp
  // turns it into the nearest end.
  if (_vBar) _vBar->setValue(std::clamp(v, _vBar->minimum(), _vBar->maximum()));
}

// Returns the distance really scrolled, read back from the bars: at value 95 of at most 100, a dy
// of 10 returns 5.
QPoint CSourceEditor::ScrollBy(I32 dx, I32 dy) {
  if (dx == 0 && dy == 0) return QPoint(0, 0);
  QPoint applied;
  if (_hBar && dx) {
    const int old = _hBar->value();
    _hBar->setValue(std::clamp(old + dx, _hBar->minimum(), _hBar->maximum()));
    applied.rx() = _hBar->value() - old;
  }
  if (_vBar && dy) {
    const int old = _vBar->value();
    _vBar->setValue(std::clamp(old + dy, _vBar->minimum(), _vBar->maximum()));
    applied.ry() = _vBar->value() - old;
  }
  HideToolTip();
  _canvas->update();
  return applied;
}

// Scrolls only when the row is outside the view, leaving `margin` rows between it and the edge it
// came in from. With top 100 and 40 rows visible, row 150 and margin 10 give top 122.
void CSourceEditor::EnsureTextLineVisible(I32 row, I32 margin) {
  const I32 t = GetTopRow();
  const I32 v = GetVisibleRowCount();
  I32 top = t;
  if (row < t)
    top = row - margin;
  else if (row - t < v - 2)
    return;
  else
    top = row + margin - v + 2;
  SetVValue(top);
  HideToolTip();
  UpdateCanvas();
}

// Pixels the horizontal scroll must change to show a column: negative to the left, positive to the
// right, 0 when it is in view. The left limit lies after the line numbers and a strip one line
// height wide. With scroll 0, width 800, characters 8 wide and margin 10 the right limit is 719,
// so x 900 gives 181.
static int _colDelta(const CSourceEditor* e, int column, int margin, int hValue, int viewWidth) {
  const int cw = e->GetCharWidth();
  const int x = e->GetTextLeftMargin() + column * cw;
  const int left = hValue + e->GetLineNumberWidth() + e->GetLineHeight() + margin * cw;
  if (x < left) return x - left;
  const int right = hValue + viewWidth - 1 - margin * cw;
  if (x > right) return x - right;
  return 0;
}

void CSourceEditor::EnsureTextColVisible(I32 column, I32 margin) {
  if (margin < 0) margin = 10;
  const int h = GetHValue();
  const int w = _canvas->width();
  // Whether to scroll is decided with a margin of one column, how far with the margin asked for. A
  // column still in view is left alone, while one that is not brings some surroundings with it.
  if (_colDelta(this, column, 1, h, w) == 0) return;
  const int d = _colDelta(this, column, margin, h, w);
  if (d < 0) {
    if (_hBar) _hBar->setValue(std::max(0, h + d));
  } else {
    ScrollBy(d, 0);
  }
  HideToolTip();
  UpdateCanvas();
}

void CSourceEditor::RestartCaret() {
  _caretOn = true;
  // Restarting gives the caret a full interval before it next goes dark, so it stays visible while
  // the cursor moves. A stopped timer stays stopped, so an editor without focus does not begin to
  // blink.
  if (_blink && _blink->isActive()) _blink->start();
}

void CSourceEditor::EnsureCursorVisible() {
  RestartCaret();
  const I32 t = GetTopRow();
  const I32 v = GetVisibleRowCount();
  // A cursor in the view or one row above it scrolls as little as possible. A farther jump lands a
  // quarter of the view from the edge, 10 rows of 40, to show what surrounds it.
  if (_cursor.y() >= t - 1 && _cursor.y() <= t + v - 1) {
    EnsureTextLineVisible(_cursor.y(), 0);
    EnsureTextColVisible(_cursor.x(), 0);
  } else {
    EnsureTextLineVisible(_cursor.y(), v / 4);
    EnsureTextColVisible(_cursor.x(), -1);
  }
}

/* ---- mouse -------------------------------------------------------------- */

void CSourceEditor::SetCursorAt(const QPoint& p) {
  // A point left of the text can give a negative column, which is raised to 0. No repaint is asked
  // for here; the mouse handlers do that afterwards.
  _cursor = QPoint(std::max(0, GetColumnAt(p, true, false)), GetRowAt(p.y()));
  _sticky = _cursor.x();
  emit CursorPositionChanged();
}

void CSourceEditor::ExtendSelectionTo(const QPoint& p) {
  // Only an open selection, or an empty one (both ends in one place), grows.
  const auto valid = [](const QPoint& q) { return q.x() < 0 || q.y() < 0 ? QPoint(0, 0) : q; };
  // Missing ends count as (0, 0), so Shift+click without a selection selects from the document's
  // start.
  if (!HasSelection() && valid(_selAnchor) != valid(_selEnd)) return;
  // Relies on SetCursorAt having been called for the same point, as the mouse handlers do.
  QPoint end = _cursor;
  if (_blockSel) {
    // Here a negative column is not raised to 0; it ends the call below and leaves the selection
    // as it was.
    end = QPoint(GetColumnAt(p, true, false), GetRowAt(p.y()));
  } else if (GetRow(_cursor.y()).kind == SRC_ROW_KIND_INST) {
    end.rx() = GetColumnAt(p, true, true) + GetRowIndent(_cursor.y());
  }
  if (end.x() < 0 || end.y() < 0) return;
  _selAnchor = valid(_selAnchor);
  _selEnd = end;
  _canvas->update();
  emit TextSelectionChanged();
}

// Handles the canvas's events on its behalf. True keeps an event from the canvas, which is why
// painting returns it; false lets the canvas handle it as well.
bool CSourceEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _canvas) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Paint: {
      QPainter painter(_canvas);
      Paint(painter, static_cast<QPaintEvent*>(event)->rect());
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      if (_rows.empty()) return false;
      auto* me = static_cast<QMouseEvent*>(event);
      const QPoint p = me->position().toPoint();
      const I32 row = GetRowAt(p.y());
      // Tested before focus and cursor are touched, so a click on an indicator moves neither. In a
      // row that is not a statement line the click is treated as an ordinary one.
      if (APPVAR_Get(PREF_SHOW_EXP_INDICATORS) && IsInExpansionColumn(p) && IsStatementRow(row)) {
        ToggleLineExpansion(row);
        return true;
      }
      if (event->type() == QEvent::MouseButtonDblClick && me->button() == Qt::LeftButton) {
        // The word is looked up in the expanded text because the mouse gives display columns, here
        // counted without the indent, which SelectText adds again.
        const QString text = STR_ExpandTabs(GetRow(row).Text().toString(), _tabWidth, 0);
        int start = 0, length = 0;
        STR_FindWordAt(text, GetColumnAt(p, false, true), &start, &length);
        if (length > 0) SelectText(QPoint(start, row), length);
        return true;
      }
      setFocus(Qt::MouseFocusReason);
      SetCursorAt(p);
      if (me->button() == Qt::LeftButton) {
        if (me->modifiers() & Qt::ShiftModifier) {
          ExtendSelectionTo(p);
        } else if (p.x() < GetTextLeftMargin() - 2) {
          ResetSelection();
        } else {
          // Opens an empty selection at the cursor for a drag to extend; Alt makes it a block.
          _blockSel = me->modifiers() & Qt::AltModifier;
          _selAnchor = _selEnd = _cursor;
          emit TextSelectionChanged();
        }
      } else if (me->button() == Qt::RightButton) {
        // The cursor is already at the clicked place when the menu is asked for, and the selection
        // is kept for its actions.
        emit CustomContextMenuRequestedAt(p);
      }
      RestartCaret();
      _canvas->update();
      return true;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      const QPoint p = me->position().toPoint();
      const bool inExp = APPVAR_Get(PREF_SHOW_EXP_INDICATORS) && IsInExpansionColumn(p);
      const Qt::CursorShape shape = inExp ? Qt::ArrowCursor : Qt::IBeamCursor;
      if (_canvas->cursor().shape() != shape) _canvas->setCursor(shape);
      if ((me->buttons() & Qt::LeftButton) && !_rows.empty()) {
        SetCursorAt(p);
        // A drag over the indicator column moves the cursor but does not extend the selection.
        if (!inExp) ExtendSelectionTo(p);
        _canvas->update();
      }
      return true;
    }
    case QEvent::KeyPress:
      return HasFocus() && OnKeyPressed(static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
      if (!_path.isEmpty()) _blink->start();
      return false;
    case QEvent::FocusOut:
      _blink->stop();
      return false;
    case QEvent::Wheel: {
      auto* we = static_cast<QWheelEvent*>(event);
      if (_blink->isActive()) _blink->start();
      // The axis with the larger turn picks the bar, the vertical one on a tie; the bar then
      // applies its own step to the event.
      QAbstractSlider* bar = qAbs(we->angleDelta().x()) > qAbs(we->angleDelta().y()) ? _hBar : _vBar;
      if (bar) QCoreApplication::sendEvent(bar, event);
      HideToolTip();
      return true;
    }
    default:
      return false;
  }
}

void CSourceEditor::keyPressEvent(QKeyEvent* event) {
  if (!OnKeyPressed(event)) QWidget::keyPressEvent(event);
}

// Navigation is handled before the edit restrictions, so it works whatever they say. Below, false
// means the key was not taken, while true also covers an edit that was refused and goes no
// further.
bool CSourceEditor::OnKeyPressed(QKeyEvent* event) {
  if (_blink->isActive()) _blink->start();
  if (!CInput::IsEditKey(event)) return OnKeyPressedViewMode(event);
  const CDevice* device = CDevice::Instance();
  const bool connected = device && device->IsConnected();
  const I64 restriction = APPVAR_Get(PREF_RESTRICT_SRC_EDIT);
  if (restriction == SRC_EDIT_NEVER) return false;
  if (restriction == SRC_EDIT_NOT_WHILE_DEBUGGING && connected) return false;
  // A placeholder text (a file that could not be read) is never edited.
  if (_path.isEmpty() || _readOnly) return true;
  // Only tracked source files need the confirmation, which therefore comes after the checks that
  // ask nothing.
  if (CFileFinder::Instance()->IsTrackedSourcePath(_path) && !ConfirmEdit()) return true;
  OnKeyPressedEditMode(event);
  return true;
}

// Handled at once, without the event queue or the focus check of eventFilter, so it also works
// when a menu or button has the focus.
void CSourceEditor::SendKey(int key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), false, 1);
  OnKeyPressed(&event);
}

bool CSourceEditor::ConfirmEdit() {
  const CDevice* device = CDevice::Instance();
  if (!device || !device->IsConnected()) return true;
  // One yes per file number is enough; a no is not stored, so the next edit asks again.
  if (_confirmed.value(_fileNo) == 1) return true;
  const int answer = CMessageBox::AskYesNoDontShowAgain(
      APP_GetTitle(false, false, true),
      "You are about to edit this document. Note that edited documents might not match\nthe debug information "
      "until the application is recompiled and programmed.\nContinue editing?",
      0, "document-pencil-32.png", QDialogButtonBox::Yes | QDialogButtonBox::No, QString(), QString());
  if (answer == 1) {
    _confirmed[_fileNo] = 1;
    return true;
  }
  // The message box took the focus; it is given back after a refusal.
  setFocus(Qt::OtherFocusReason);
  return false;
}

bool CSourceEditor::HasFocus() const {
  // Climbs to the nearest enclosing CWindow and lets it answer, stopping at the top-level widget;
  // without one, the focus of the canvas or of the editor itself counts.
  for (const QWidget* w = this; w; w = w->isWindow() ? nullptr : w->parentWidget())
    if (const CWindow* window = qobject_cast<const CWindow*>(w)) return window->HasFocus();
  return _canvas->hasFocus() || hasFocus();
}

bool CSourceEditor::IsBlinking() const { return _blink->isActive(); }

void CSourceEditor::RemoveCursor() {
  // With no position set, the next navigation key starts from the program counter's row, as
  // MoveCursor does it.
  _cursor = QPoint(-1, -1);
  _sticky = 0;
  _caretOn = false;
  _canvas->update();
}

void CSourceEditor::OnActionCopyTriggered() {
  const QString text = GetSelectedText();
  // An empty selection leaves the clipboard's content alone.
  if (!text.isEmpty()) QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void CSourceEditor::OnHScrollBarValueChanged(int) { _canvas->update(); }
void CSourceEditor::OnVScrollBarValueChanged(int) { _canvas->update(); }

void CSourceEditor::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (!_path.isEmpty()) _blink->start();
  // Shown at once rather than at the first timeout, so the cursor can be seen as soon as the focus
  // arrives.
  _caretOn = true;
  _canvas->update();
}

void CSourceEditor::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  _blink->stop();
  // The timer may stop in either phase, so the caret is switched off explicitly.
  _caretOn = false;
  _canvas->update();
}

void CSourceEditor::OnBlinkTimerTimeout() {
  _caretOn = !_caretOn;
  _canvas->update();
}
