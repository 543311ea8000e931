// hexinput.cpp: the hex editor's events: mouse presses and drags, the
// wheel, the scroll bar, size changes, drops, the keys, the address box, Go To
// and Go Back.
#include <QGroupBox>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>

#include "ui/widgets/inputdialog.h"
#include "ui/windows/memory/hexeditor.h"

// The scroll bar's enabled state doubles as the editor's on/off flag; the mouse, key, scroll and
// address box handlers test it first and do nothing while it is off.
bool CHexEditor::IsEditorEnabled() const { return pScrollBar->isEnabled(); }

// Returns false for nearly every event, so the watched widget still handles it after the editor
// has. True is returned only where the widget's own handling must not follow: a drag entering, and
// a drop on the text editor.
bool CHexEditor::eventFilter(QObject* watched, QEvent* event) {
  QWidget* viewport = pTextEditor->viewport();
  const bool onBoxes = watched == addressBox->lineEdit() || watched == refreshBox || watched == pTextEditor;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (watched == viewport) OnMouseButtonPressed(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseButtonRelease:
      if (watched == viewport) {
        selDrag = false;
        autoScrollTimer->stop();
      }
      break;
    case QEvent::MouseMove:
      if (watched == viewport) OnMouseMoved(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::KeyPress:
      // Keys pressed in the toolbar come here too, so that Escape there can hand the focus back to
      // the text editor.
      if (watched == pTextEditor || watched == pToolBar) OnKeyPressed(static_cast<QKeyEvent*>(event));
      break;
    case QEvent::KeyRelease:
      if (watched == pTextEditor) OnKeyReleased(static_cast<QKeyEvent*>(event));
      break;
    case QEvent::Resize:
      if (watched == pTextEditor) OnSizeChanged(0, 0);
      break;
    case QEvent::Paint:
      if (watched == viewport) {
        // An expose or resize may name lines the dirty set does not: they
        // are redrawn too (the lines of each rectangle of the region, not of
        // the rectangle around it all).
        if (!dirtyLines.empty()) {
          const I32 last = GetLineCount() - 1;
          for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
            for (I32 m = qMax(0, r.top() / lineHeight); m <= qMin(last, r.bottom() / lineHeight); m++)
              dirtyLines.insert(m);
        }
        OnPaint(viewport);
      }
      break;
    case QEvent::Show:
      if (watched == pTextEditor) RefreshData();
      break;
    case QEvent::Wheel:
      if (watched == viewport) OnMouseWheelScrolled(static_cast<QWheelEvent*>(event));
      break;
    case QEvent::ContextMenu:
      if (watched == viewport) {
        // The menu stands where the event was asked for: its point in this
        // editor's own coordinates, wherever the viewport lies in it.
        QContextMenuEvent* e = static_cast<QContextMenuEvent*>(event);
        OnContextMenuRequested(e->reason(), mapFromGlobal(e->globalPos()));
      }
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      // The highlight colours depend on the focus, so a focus change on one of these widgets needs
      // a full repaint.
      if (onBoxes) RepaintAll();
      break;
    case QEvent::DragEnter:
      if (watched == addressBox->lineEdit() || watched == pTextEditor) {
        OnDragEnter(static_cast<QDragEnterEvent*>(event));
        return true;
      }
      break;
    case QEvent::Drop:
      if (watched == addressBox->lineEdit()) {
        // The event goes on to the line edit afterwards, whose own drop handling inserts the text.
        // Clearing first keeps the dropped text from being mixed into the old address.
        addressBox->lineEdit()->clear();
        OnDragDrop(static_cast<QDropEvent*>(event));
      } else if (watched == pTextEditor) {
        OnDragDrop(static_cast<QDropEvent*>(event));
        return true;
      }
      break;
    default: break;
  }
  return false;
}

void CHexEditor::OnShow() { RefreshData(); }

// ---- mouse ----------------------------------------------------------------------------------

void CHexEditor::OnMouseButtonPressed(QMouseEvent* event) {
  if (!IsEditorEnabled() || event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  SetCursorAt(pos);
  // Kept for OnMouseMoved, which measures the drag distance from this point and anchors the
  // selection at it.
  pressPoint = pos;
  I32 line = 0, column = 0;
  GetCellAt(pos, &line, &column);
  // Decides how Left and Right move until the next press: byte by byte in the text area, digit by
  // digit in the item area.
  textColumn = column >= GetTextAreaStart();
  RepaintAll();
}

void CHexEditor::OnMouseButtonReleased(QMouseEvent*) {
  selDrag = false;
  autoScrollTimer->stop();
}

void CHexEditor::OnMouseMoved(QMouseEvent* event) {
  if (!IsEditorEnabled() || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint pos = event->position().toPoint();
  SetCursorAt(pos);
  if (selDrag) {
    SetSelectionEndAt(pos);
    NormalizeSelection();
    RepaintAll();
    return;
  }
  // A drag begins only past 5 pixels, counted as |dx| + |dy|: a move by (2, 3) is still a click,
  // one by (3, 3) starts selecting.
  if ((pos - pressPoint).manhattanLength() <= 5) return;
  selDrag = true;
  I32 line = 0, column = 0;
  GetCellAt(pressPoint, &line, &column);
  // One call sets the anchor and the next the end, both from the press point rather than the
  // present one, so the cell first clicked belongs to the selection. Later moves shift only the
  // end.
  SetSelectionCells(line, column, 0, 0);
  SetSelectionCells(0, 0, line, column);
  NormalizeSelection();
  autoScrollTimer->start();
}

void CHexEditor::OnMouseWheelScrolled(QWheelEvent* event) {
  if (!IsEditorEnabled()) return;
  const int dy = event->angleDelta().y();
  if (dy == 0) return;
  // One wheel notch is 120 units: with 3 scroll lines set, 120 * 3 / 120 gives 3. A positive count
  // scrolls towards lower addresses, as in OnKeyUpPressed.
  const int lines = dy * QApplication::wheelScrollLines() / 120;
  if (lines) ScrollLines(lines);
}

void CHexEditor::OnSizeChanged(int, int) {
  HideEditOverlay();
  addressBox->setMinimumWidth(24 * addressBox->fontMetrics().horizontalAdvance(QLatin1Char('0')));
  // Starting a running timer restarts it, so a run of size changes leads to one check of the
  // buffer once they pause.
  resizeTimer->start();
}

void CHexEditor::OnResizeTimerTimeout() {
  // A size change that leaves the number of visible bytes as it was costs no read of the target.
  if (GetVisibleBytes() != buffer.size) RefreshData();
}

// ---- scroll bar -----------------------------------------------------------------------------

// ceil(span × percent / 100) in single precision, never past the last page.
static U64 _ScrollPosition(U64 span, int percent, U64 lastPage) {
  const float product = std::ceil(float(span) * (float(percent) / 100.0f));
  // Compared as floats before the cast, because a float of 2^64 does not fit a U64. With a span of
  // 2^64 - 1 and 100 percent, both sides round to 2^64 and lastPage is returned without casting.
  if (product >= float(lastPage)) return lastPage;
  return product <= 0 ? 0 : (U64)product;
}

void CHexEditor::OnScrollbarActionTriggered(int action) {
  if (!IsEditorEnabled()) return;
  const U64 n = GetVisibleBytes(), b = GetBytesPerLine(), L = Limit();
  const U64 rb = n >= b ? n - b : 0;
  // The highest start the slider may reach: all lines but the view's last one then end exactly at
  // L. With L = 0xFFFFFFFF, b = 16 and n = 0x200, rb is 0x1F0 and lastPage 0xFFFFFE10.
  const U64 lastPage = L - rb + 1;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: ScrollLines(-1); break;
    case QAbstractSlider::SliderSingleStepSub: ScrollLines(1); break;
    // A page is one line less than the view, so one line of the old view stays visible: with 32
    // lines this is ScrollLines(-31), towards higher addresses.
    case QAbstractSlider::SliderPageStepAdd: ScrollLines(1 - GetLineCount()); break;
    case QAbstractSlider::SliderPageStepSub: ScrollLines(GetLineCount() - 1); break;
    case QAbstractSlider::SliderToMinimum: ScrollToStart(); break;
    case QAbstractSlider::SliderToMaximum: ScrollToEnd(); break;
    case QAbstractSlider::SliderMove:
      // While the slider is dragged only the start address moves; reading the target is left to
      // OnScrollbarReleased, whose ShowFrom does it once for the final position.
      buffer.Reset();
      buffer.start = _ScrollPosition(L - std::min(n, L), pScrollBar->sliderPosition(), lastPage);
      RepaintAll();
      break;
    default: break;
  }
}

void CHexEditor::OnScrollbarReleased() {
  if (!IsEditorEnabled()) return;
  const U64 n = GetVisibleBytes(), b = GetBytesPerLine(), L = Limit();
  const U64 rb = n >= b ? n - b : 0;
  const U64 p = _ScrollPosition(L - rb, pScrollBar->sliderPosition(), L - rb + 1);
  HideEditOverlay();
  SetCursor(p, 0);
  ShowFrom(p);
}

// ---- drag and drop --------------------------------------------------------------------------

void CHexEditor::OnDragEnter(QDragEnterEvent* event) { event->accept(); }

void CHexEditor::OnDragDrop(QDropEvent* event) {
  if (!IsEditorEnabled() || !event->mimeData()) return;
  const QString text = event->mimeData()->text();
  if (!text.isEmpty()) EvaluateAddressText(text);
}

// ---- keys -----------------------------------------------------------------------------------

void CHexEditor::OnKeyPressed(QKeyEvent* event) {
  // Recorded even when the editor is disabled, since the check comes after it.
  lastKey = event->key();
  if (!IsEditorEnabled()) return;
  const Qt::KeyboardModifiers mods = event->modifiers();
  switch (event->key()) {
    case Qt::Key_Up: OnKeyUpPressed(event); break;
    case Qt::Key_Down: OnKeyDownPressed(event); break;
    case Qt::Key_Right: OnKeyRightPressed(event); break;
    case Qt::Key_Left:
      if (mods & Qt::AltModifier) OnActionGoBackTriggered();
      else OnKeyLeftPressed(event);
      break;
    case Qt::Key_PageDown: OnKeyPageDownPressed(event); break;
    case Qt::Key_PageUp: OnKeyPageUpPressed(event); break;
    case Qt::Key_Escape: OnEscapeKeyPressed(event); break;
    case Qt::Key_Home: OnHomeKeyPressed(event); break;
    case Qt::Key_End: OnEndKeyPressed(event); break;
    // Shift starts a one-byte range at the cursor, which the arrow and page keys then extend while
    // it is held.
    case Qt::Key_Shift: SetDataRange(cursorAddr, 1); break;
    case Qt::Key_V:
      if (mods & Qt::ControlModifier) OnKeyPastePressed(event);
      else OnKeyOtherPressed(event);
      break;
    case Qt::Key_C:
      if (mods & Qt::ControlModifier) OnActionCopyTriggered();
      else OnKeyOtherPressed(event);
      break;
    default: OnKeyOtherPressed(event); break;
  }
  // Must come after the key was handled: the selection is extended to where the cursor stands now,
  // not to where it was.
  if (mods & Qt::ShiftModifier) ExtendSelectionToCursor();
}

void CHexEditor::OnKeyReleased(QKeyEvent* event) {
  // A held key also sends auto-repeat releases; they are skipped so that the refresh happens once,
  // when the key is really let go.
  if (!IsEditorEnabled() || event->isAutoRepeat()) return;
  if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) RefreshData();
}

void CHexEditor::OnKeyPageUpReleased() { RefreshData(); }
void CHexEditor::OnKeyPageDownReleased() { RefreshData(); }

void CHexEditor::OnKeyUpPressed(QKeyEvent*) {
  const U64 b = GetBytesPerLine();
  // On the first line of memory there is nothing above, and the subtraction below would wrap: with
  // 16 bytes per line, a cursor at 0x0F stays.
  if (b == 0 || cursorAddr < b) return;
  if (GetLineOf(cursorAddr) > 0) SetCursor(cursorAddr - b, cursorNibble);
  else ScrollLines(1);
}

void CHexEditor::OnKeyDownPressed(QKeyEvent*) {
  const U64 b = GetBytesPerLine();
  // Written as Limit() - b because cursorAddr + b could wrap at the top of a 64-bit address space.
  if (b == 0 || cursorAddr > Limit() - b) return;
  if (GetLineOf(cursorAddr) < GetLineCount() - 2) SetCursor(cursorAddr + b, cursorNibble);
  else ScrollLines(-1);
}

void CHexEditor::MoveCursorRightText() {
  const U64 b = GetBytesPerLine(), L = Limit(), t = buffer.start;
  const U64 size = buffer.size ? buffer.size : GetVisibleBytes();
  if (b == 0 || size == 0) return;
  // The last address in view, cut to L; comparing distances from t avoids an overflow of t + size
  // - 1.
  const U64 lastHeld = L - t < size - 1 ? L : t + size - 1;
  const U64 q = cursorAddr;
  if (q + b < lastHeld) {
    SetCursor(q + 1, cursorNibble);
    return;
  }
  if (lastHeld >= L) return;
  // Set one line back because the scroll is counted on to take the cursor down a line. With t =
  // 0x1000, 0x100 bytes held and b = 16, a cursor at 0x10EF goes to 0x10E0 and ends at 0x10F0.
  SetCursor(q + 1 - b, cursorNibble);
  ScrollLines(-1);
}

void CHexEditor::MoveCursorLeftText() {
  const U64 b = GetBytesPerLine(), t = buffer.start, q = cursorAddr;
  if (q > t) {
    SetCursor(q - 1, cursorNibble);
    return;
  }
  if (t == 0 || b == 0) return;
  // The mirror of the step right: from the first held byte 0x1000 with b = 16 the cursor is set to
  // 0x100F, and scrolling up one line makes it 0x0FFF.
  SetCursor(q + b - 1, cursorNibble);
  ScrollLines(1);
}

void CHexEditor::OnKeyRightPressed(QKeyEvent*) {
  if (textColumn) return MoveCursorRightText();
  if (cursorNibble == 0) return SetCursor(cursorAddr, 1);
  const U64 q = cursorAddr, t = buffer.start, s = bytesPerItem, L = Limit(), b = GetBytesPerLine();
  U64 p = 0;
  if (bigEndian) {
    p = q >= L ? L : q + 1;
  } else if ((q - t) % s != 0) {
    p = q == 0 ? 0 : q - 1;
  } else {
    p = q > L - 2 * s + 1 ? L : q + 2 * s - 1;
  }
  const U64 v = GetVisibleBytes();
  // First address of the view's last line, or 0 when the sum is less than one line. A target
  // beyond it is set a line back and the view scrolled.
  const U64 g = t + v < b ? 0 : t + v - b;
  if (p <= g) {
    SetCursor(p, 0);
  } else if (p >= b) {
    SetCursor(p - b, 0);
    ScrollLines(-1);
  }
}

void CHexEditor::OnKeyLeftPressed(QKeyEvent* event) {
  if (event && (event->modifiers() & Qt::AltModifier)) return OnActionGoBackTriggered();
  if (textColumn) return MoveCursorLeftText();
  if (cursorNibble == 1) return SetCursor(cursorAddr, 0);
  const U64 q = cursorAddr, t = buffer.start, s = bytesPerItem, L = Limit(), b = GetBytesPerLine();
  U64 p = 0;
  if (bigEndian) {
    p = q == 0 ? 0 : q - 1;
  } else if ((q - t) % s == s - 1) {
    p = q < 2 * s - 1 ? 0 : q - 2 * s + 1;
  } else {
    p = q >= L ? L : q + 1;
  }
  if (p >= t) {
    SetCursor(p, 1);
  } else if (t != 0) {
    SetCursor(p + b, 1);
    ScrollLines(1);
  }
}

void CHexEditor::OnKeyPageUpPressed(QKeyEvent*) {
  const U64 b = GetBytesPerLine(), r = (U64)qMax(0, GetLineCount() - 1), t = buffer.start;
  const U64 page = r * b;
  const U64 t2 = t < page ? 0 : t - page;
  // Less than a page from the start, the cursor goes to the first line and keeps its column: with
  // 32 lines of 16 bytes a page is 0x1F0, and 0x25 becomes 0x05. The field is set directly, hence
  // the repaint and the status call below.
  cursorAddr = cursorAddr < page ? (b ? cursorAddr % b : cursorAddr) : cursorAddr - page;
  if (t2 < t) {
    HideEditOverlay();
    ShowFrom(t2);
  }
  RepaintAll();
  if (host.pfStatusChanged) host.pfStatusChanged();
}

void CHexEditor::OnKeyPageDownPressed(QKeyEvent*) {
  const U64 b = GetBytesPerLine(), r = (U64)qMax(0, GetLineCount() - 1), t = buffer.start, L = Limit();
  if (b == 0) return;
  const U64 page = std::min(r * b, L);
  // Tests the room left below L before adding, so t + page cannot wrap; the clamp to lastPage then
  // stops the view where a full page ends at L.
  U64 t2 = t > L - page ? L : t + page;
  const U64 lastPage = L - page + 1;
  if (t2 >= lastPage) t2 = lastPage;
  // Without a whole page left, the cursor goes to the last line in its old column: with L =
  // 0xFFFFFFFF, b = 16 and a page of 0x1F0, 0xFFFFFF25 becomes 0xFFFFFFF5.
  cursorAddr = cursorAddr > L - page ? L - (b - 1) + cursorAddr % b : cursorAddr + page;
  if (t < t2) {
    HideEditOverlay();
    ShowFrom(t2);
  }
  RepaintAll();
  if (host.pfStatusChanged) host.pfStatusChanged();
}

void CHexEditor::OnHomeKeyPressed(QKeyEvent* event) {
  if (event && (event->modifiers() & Qt::ControlModifier)) return ScrollToStart();
  const U64 b = GetBytesPerLine();
  if (b == 0) return;
  // The highest byte of the line's first item, first digit: with b = 16 and 4-byte items, 0x1006
  // gives 0x1003.
  SetCursor(cursorAddr - cursorAddr % b + bytesPerItem - 1, 0);
}

void CHexEditor::OnEndKeyPressed(QKeyEvent* event) {
  if (event && (event->modifiers() & Qt::ControlModifier)) return ScrollToEnd();
  const U64 b = GetBytesPerLine();
  if (b == 0) return;
  const U64 z = cursorAddr - cursorAddr % b + b - 1;
  // The lowest byte of the line's last item, second digit: with b = 16 and 4-byte items, 0x1006
  // gives z = 0x100F and the cursor 0x100C.
  SetCursor(z < (U64)bytesPerItem - 1 ? 0 : z - bytesPerItem + 1, 1);
}

void CHexEditor::ScrollToStart() {
  HideEditOverlay();
  ShowFrom(0);
  SetCursor(bytesPerItem - 1, 0);
  RepaintAll();
}

void CHexEditor::ScrollToEnd() {
  const U64 v = GetVisibleBytes(), b = GetBytesPerLine(), L = Limit();
  if (!EditorVisible() || v == 0) return;
  HideEditOverlay();
  const U64 rb = std::min(v - b, L);
  ShowFrom(L - rb + 1 > L ? L + 1 : L - rb + 1);
  SetCursor(L - bytesPerItem + 1, 1);
  RepaintAll();
}

void CHexEditor::OnEscapeKeyPressed(QKeyEvent*) {
  // Escape in the toolbar only returns the focus and keeps the selection; a further Escape in the
  // text editor clears it.
  if (FocusInToolbar()) {
    pTextEditor->setFocus();
    return;
  }
  ClearDataRange();
  RepaintAll();
}

void CHexEditor::ExtendSelectionToCursor() {
  const I32 line = GetLineOf(cursorAddr), column = GetTextColumn(cursorAddr);
  // An existing selection keeps its anchor and moves its end; without one, both ends start at the
  // cursor.
  if (selLength) SetSelectionCells(0, 0, line, column);
  else SetSelectionCells(line, column, line, column);
  NormalizeSelection();
  RepaintAll();
  if (host.pfStatusChanged) host.pfStatusChanged();
}

void CHexEditor::OnAutoScrollSelectionTimerTimeout() {
  if (!IsEditorEnabled() || !selDrag) return;
  // The pointer is polled because a mouse held still outside the view sends no move events, yet
  // scrolling must go on.
  const QPoint p = pTextEditor->viewport()->mapFromGlobal(QCursor::pos());
  const int direction = p.y() > height() ? -1 : (p.y() < 0 ? 1 : 0);
  if (!direction) return;
  const int x = p.x() - margin;
  // Integer division rounds towards zero, so a point 3 pixels left of the grid would land in
  // column 0; -1 keeps it apart from that column.
  SetSelectionCells(0, 0, p.y() / lineHeight, x < 0 ? -1 : x / charWidth);
  ScrollLines(direction);
}

// ---- address box, Go To, Go Back ------------------------------------------------------------

void CHexEditor::EvaluateAddressText(const QString& text) {
  U64 address = 0;
  I32 size = 0;
  bool ok = false;
  if (host.pfParseAddress) {
    ok = host.pfParseAddress(text, &address, &size) == 0;
  } else {
    // Without a host parser the text is read as hexadecimal, with or without 0x: 20000000 and
    // 0x20000000 are the same address. No size comes out of it, so no range is selected.
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t = t.mid(2);
    address = t.toULongLong(&ok, 16);
    size = 0;
  }
  // A text that cannot be parsed leaves the view, the cursor and the history untouched.
  if (!ok) {
    ReportWarning(QStringLiteral("Go To: \"%1\" is no address, address range, symbol, register or expression "
                                 "that gives an address")
                      .arg(text.left(200)));
    return;
  }
  GotoAddress(address, true, true);
  if (size) SetDataRange(address, (U64)size);
  RepaintAll();
}

void CHexEditor::OnAddrBoxEditingFinished() {
  if (!IsEditorEnabled() || !addrBoxReady) return;
  // While the drop-down list is open the choice is not final, so the text is not evaluated yet.
  if (addressBox->view() && addressBox->view()->isVisible()) return;
  pTextEditor->setFocus();
  const QString text = addressBox->currentText();
  // The list keeps the text as it was typed; only the copy handed to the evaluation is normalized.
  AddAddressBoxItem(text);
  QString normalized = text;
  NormalizeAddressText(normalized);
  EvaluateAddressText(normalized);
}

QString CHexEditor::AskGotoText() {
  bool available = false;
  const U64 value = CursorItemValue(&available);
  QString preset = lastInputText;
  if (available) {
    // Eight bytes need their own case, as a shift by 64 is undefined. With 4-byte addresses an
    // item value of 0x1122334455667788 is cut to 0x55667788 and offered as the address, so a
    // pointer under the cursor can be followed at once.
    const U64 mask = AddressSize() == 8 ? ~0ull : ((1ull << (8 * AddressSize())) - 1);
    char digits[40];
    std::snprintf(digits, sizeof digits, "0x%0*llX", 2 * AddressSize(), (unsigned long long)(value & mask));
    preset = QString::fromLatin1(digits);
  }
  CInputDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Go To"));
  dialog.setWindowIcon(pActionMemoryGoto ? pActionMemoryGoto->icon() : QIcon());
  dialog.groupBox->setTitle(QStringLiteral("Memory location:"));
  dialog.label->setText(QStringLiteral(
      "Address:      \t e.g. 0x20000000\nAddress Range:\t e.g. 0x20000000,1024\nSymbol:       \t e.g. main\n"
      "Register:     \t e.g. R13\nExpression:   \t e.g. (MyStruct*)0x100"));
  dialog.lineEdit->setText(preset);
  const QString answer = dialog.GetText();
  // An empty answer keeps the last input for the next time.
  if (!answer.isEmpty()) lastInputText = answer;
  return answer;
}

void CHexEditor::OnActionGotoTriggered() {
  if (!IsEditorEnabled()) return;
  QString text;
  const QVariant data = pActionMemoryGoto->data();
  if (data.typeId() == QMetaType::QStringList) {
    const QStringList args = data.toStringList();
    // A string list in the action's data supplies the address without a dialog. It is removed
    // before its length is checked, so it serves one trigger only and the next one asks again.
    pActionMemoryGoto->setData(QVariant());
    if (args.size() != 1) return;
    text = args.first();
  } else {
    text = AskGotoText();
  }
  if (text.isEmpty()) return;
  AddAddressBoxItem(text);
  QString normalized = text;
  NormalizeAddressText(normalized);
  EvaluateAddressText(normalized);
}

void CHexEditor::OnActionGoBackTriggered() {
  if (!IsEditorEnabled()) return;
  if (history.empty()) {
    pToolBar->update();
    return;
  }
  U64 x = history.back();
  history.pop_back();
  // An address beyond the present limit is cut to the same bound that ShowFrom uses.
  if (x > Limit()) x = Limit() + 1;
  HideEditOverlay();
  SetCursor(x, 0);
  // The view is moved directly rather than through GotoAddress with its history flag, so going
  // back adds no new entry.
  ShowFrom(x);
  UpdateActions();
  pToolBar->update();
}
