// hexedit.cpp: typing into the hex editor: characters in the text column,
// digits in the one-line overlay laid over an item, the commit of an item,
// and the timed, merged write of the typed bytes.
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>

#include "ui/windows/memory/hexeditor.h"

// ---- the overlay ----------------------------------------------------------------------------

CEditOverlay::CEditOverlay(QWidget* parent) : QLineEdit(parent) {
  setStyleSheet(QStringLiteral("QLineEdit {border: 1px solid dark gray; border-radius: 0px;}"));
  setMaxLength(255);
  connect(this, SIGNAL(editingFinished()), this, SLOT(OnEditingFinished()));
  connect(this, SIGNAL(cursorPositionChanged(int,int)), this, SLOT(OnCursorPosChanged(int,int)));
  connect(this, SIGNAL(textEdited(QString)), this, SLOT(OnTextChanged(QString)));
  // The overlay filters its own events, so eventFilter sees a key before QLineEdit acts on it.
  installEventFilter(this);
  hide();
}

CEditOverlay::~CEditOverlay() = default;

void CEditOverlay::showEvent(QShowEvent* event) {
  // OnEditingFinished leaves closing set, so each showing has to clear it before the next edit can
  // end properly.
  closing = false;
  QLineEdit::showEvent(event);
}

bool CEditOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched != this) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      QKeyEvent* k = static_cast<QKeyEvent*>(event);
      if (closing) return false;
      if (k->key() == Qt::Key_Escape) {
        // With both flags cleared OnItemEditingFinished queues no write. The hide then sends the
        // Hide event that ends the edit.
        accepted = atEnd = false;
        overflowText.clear();
        hide();
        return true;
      }
      OnKeyPressed(k);
      return false;
    }
    // Losing the focus or being hidden ends the edit like editingFinished,
    // which Qt sends only when the text changed.
    case QEvent::FocusOut:
    case QEvent::Hide:
      if (!closing) OnEditingFinished();
      return false;
    default: return false;
  }
}

// Enter accepts the item, while Up and Down drop the edit just as Escape does. Clearing
// overflowText keeps the next item from opening.
void CEditOverlay::OnKeyPressed(QKeyEvent* event) {
  if (closing) return;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      accepted = true;
      overflowText.clear();
      hide();
      break;
    case Qt::Key_Up:
    case Qt::Key_Down:
      accepted = atEnd = false;
      overflowText.clear();
      hide();
      break;
    case Qt::Key_Backspace:
      // In a complete item the cursor is held before the last digit. It is moved behind that digit
      // first, so that the line edit's own Backspace deletes the last digit and not the one before
      // it.
      if (atEnd) {
        closing = true;
        setCursorPosition(maxLength());
        closing = false;
        atEnd = false;
      }
      break;
    case Qt::Key_Delete: atEnd = false; break;
    default: break;
  }
}

void CEditOverlay::OnCursorPosChanged(int oldPos, int newPos) {
  if (closing) return;
  // In a 4-digit item the fourth digit moves the cursor from 3 to 4. The cursor is set back to 3,
  // so a fifth digit causes another text edit and can be noticed.
  if (oldPos == maxLength() - 1 && newPos == maxLength()) {
    // A digit typed while the item was complete: OnTextChanged, which the
    // line edit calls first, took it as the overflow.
    if (atEnd) return;
    savedText = text();
    atEnd = true;
    closing = true;
    setCursorPosition(maxLength() - 1);
    closing = false;
  } else if (newPos > oldPos) {
    atEnd = false;
  }
}

void CEditOverlay::OnTextChanged(const QString& edited) {
  if (closing) return;
  if (cursorPosition() >= maxLength() && atEnd) {
    // The extra digit has replaced the last one, so the saved text is put back. With 12AB
    // complete, typing 7 gives 12A7; the item returns to 12AB and the 7 goes on to the next item.
    if (!savedText.isEmpty()) setText(savedText);
    accepted = false;
    overflowText = edited;
    // Hidden once the line edit has finished with the key: hiding the focus
    // widget inside its own key handling moves the focus only afterwards,
    // past the next item's overlay.
    QTimer::singleShot(0, this, [this] { hide(); });
  }
}

void CEditOverlay::OnEditingFinished() {
  if (closing) return;
  // Set before hide(), whose Hide event would otherwise come back here and emit Closed twice.
  closing = true;
  hide();
  emit Closed();
}

// ---- typing ---------------------------------------------------------------------------------

void CHexEditor::OnKeyOtherPressed(QKeyEvent* event) {
  const bool backspace = event->key() == Qt::Key_Backspace;
  if (textColumn) {
    if (event->text().isEmpty() && !backspace) return;
    const QChar ch = backspace ? QChar(0) : event->text().at(0);
    if (!backspace && !ch.isPrint()) return;
    // A byte column can hold only codes up to 0xFF; Backspace and characters above that are
    // written as 0.
    const U8 b = backspace || ch.unicode() > 0xFF ? 0 : (U8)ch.unicode();
    HEX_PENDING_WRITE w;
    w.addr = cursorAddr;
    w.count = 1;
    w.data = QByteArray(1, (char)b);
    w.status = QByteArray(1, '\0');
    pendingWrites << w;
    const U8 zero = 0;
    // The typed byte shows at once, while the write to the target waits for the timer. All of this
    // uses cursorAddr and must come before the cursor moves on.
    UpdateData(cursorAddr, 1, &b, &zero);
    MarkChanged(cursorAddr, 1);
    if (lastKey == Qt::Key_Backspace) MoveCursorLeftText();
    else MoveCursorRightText();
    // Each key starts the 500 ms anew, so continuous typing is gathered into one merged write.
    editUpdateTimer->start(500);
    return;
  }
  const QString text = event->text();
  bool hex = false;
  if (text.size() == 1) text.toUInt(&hex, 16);
  if (hex) BeginItemEdit(cursorAddr, cursorNibble, text);
  else if (backspace || event->key() == Qt::Key_Delete) BeginItemEdit(cursorAddr, cursorNibble, QString());
}

int CHexEditor::ItemDigitsFormat(U64 value, char* out) const {
  // Pads with zeros to two digits per byte, 0x2F in a 2-byte item giving 002F. The longest item, 8
  // bytes, needs 17 characters with its terminator.
  return std::snprintf(out, 24, "%0*llX", 2 * bytesPerItem, (unsigned long long)value);
}

void CHexEditor::BeginItemEdit(U64 x, int nibble, const QString& typed) {
  if (!overlay) return;
  const int s = bytesPerItem;
  const U64 p = AlignToItem(x);
  // The index of the digit in the item's text: two digits for each byte slot before this one, plus
  // the nibble.
  int t = nibble + 2 * GetByteSlot(x);
  const int textMargin = overlay->textMargins().left();
  const int w = 2 * (textMargin + s * charWidth) + 5, h = lineHeight + 4;
  const int px = margin + charWidth * GetItemColumn(p + GetByteSlot(p), 0);
  const int py = lineHeight * GetLineOf(p);
  bool available = false;
  const U64 value = GetItemValue(p, (U8)s, &available);
  QString text = typed;
  if (available) {
    char digits[24];
    ItemDigitsFormat(value, digits);
    text = QString::fromLatin1(digits);
    // The typed digit replaces one digit of the present value, and the cursor then goes behind it.
    // In 12AB with t = 2, typing 7 gives 127B and t = 3.
    if (!typed.isEmpty() && t >= 0 && t < text.size()) text[t] = typed.at(0).toUpper();
  }
  if (!typed.isEmpty() || t == text.size() - 1) t++;
  // Setting up the mask, length and text moves the cursor and would otherwise be taken for typing.
  overlay->closing = true;
  overlay->setFixedSize(w, h);
  overlay->accepted = overlay->atEnd = false;
  overlay->overflowText.clear();
  overlay->setInputMask(QString(2 * s, QLatin1Char('H')));
  overlay->setMaxLength(2 * s);
  overlay->setText(text);
  overlay->accepted = overlay->atEnd = false;
  overlay->overflowText.clear();
  overlay->itemAddress = p;
  overlay->show();
  overlay->move(px, py);
  // showEvent has just cleared the flag, so it is set again for the cursor move below.
  overlay->closing = true;
  // The digit that opened the overlay was already the item's last, so the overlay gets the same
  // state that OnCursorPosChanged sets up for a complete item.
  if (t >= overlay->maxLength()) {
    overlay->atEnd = true;
    overlay->savedText = overlay->text();
    t = 2 * s - 1;
  }
  overlay->setCursorPosition(t);
  overlay->closing = false;
  overlay->setFocus();
}

void CHexEditor::OnItemEditingFinished() {
  RepaintAll();
  const int s = bytesPerItem;
  if (lineHeight == 0 || charWidth == 0 || s == 0) return;
  addrBoxReady = false;
  const QString overflow = overlay->overflowText;
  // The item is found again from the overlay's place on screen, so the view must not scroll before
  // this has run; that is why scrolling and jumping hide the overlay first.
  const int line = overlay->y() / lineHeight;
  const int x0 = overlay->x() - margin;
  const int column0 = x0 < 0 ? -1 : x0 / charWidth;
  const U64 p = AlignToItem(GetAddressAt(line, column0));
  const int column = column0 + overlay->cursorPosition();
  const U64 a = GetAddressAt(line, column);
  const U8 m = GetNibbleAt(column);
  const U64 L = Limit();
  const U64 u = p > L - s ? L : p + s;
  // The address whose digits stand leftmost in the next item, the same sum that BeginItemEdit uses
  // to place the overlay.
  const U64 o = L - u < (U64)GetByteSlot(u) ? L : u + GetByteSlot(u);
  const bool next = overlay->atEnd && !overflow.isEmpty();
  cursorAddr = next ? o : a;
  cursorNibble = m;
  pTextEditor->setFocus();
  // A complete item is written even when it ends through loss of focus. Escape, Up and Down
  // cleared both flags and so write nothing.
  if (overlay->accepted || overlay->atEnd) {
    // Digits not entered keep the item's present digits (0 where unread).
    bool available = false;
    char digits[24];
    // The present value has to be read before UpdateData below overwrites it. With 12AB in the
    // buffer and only a 7 entered in the first place, the result is 72AB.
    ItemDigitsFormat(GetItemValue(p, (U8)s, &available), digits);
    QString shown = overlay->displayText();
    for (int k = 0; k < 2 * s; k++) {
      const QChar c = k < shown.size() ? shown.at(k) : QChar(' ');
      if (k >= shown.size()) shown.append(available ? QChar(QLatin1Char(digits[k])) : QChar('0'));
      else if (!c.isLetterOrNumber()) shown[k] = available ? QChar(QLatin1Char(digits[k])) : QChar('0');
    }
    bool ok = false;
    U64 v = shown.left(2 * s).toULongLong(&ok, 16);
    if (!ok) v = 0;
    QByteArray bytes(s, '\0');
    // The value 0x1234 in two bytes becomes 34 12, or 12 34 when bigEndian is set.
    for (int k = 0; k < s; k++) {
      const U8 byte = (U8)(v >> (8 * k));
      bytes[bigEndian ? s - 1 - k : k] = (char)byte;
    }
    HEX_PENDING_WRITE w;
    w.addr = p;
    w.count = (U64)s;
    w.data = bytes;
    w.status = QByteArray(s, '\0');
    pendingWrites << w;
    editUpdateTimer->start(500);
    UpdateData(p, (U64)s, (const U8*)bytes.constData(), (const U8*)w.status.constData());
    MarkChanged(p, (U64)s);
  }
  // The next item opens once the focus has settled after the old overlay
  // was hidden.
  if (next) {
    // overflowText holds the whole edited text; the extra digit is its last character.
    const QString digit = overflow.right(1);
    QTimer::singleShot(0, this, [this, o, digit] { BeginItemEdit(o, 0, digit); });
  }
  addrBoxReady = true;
  RepaintAll();
}

void CHexEditor::OnEditUpdateTimerTimeout() {
  const QList<HEX_PENDING_WRITE> merged = MergePendingWrites(pendingWrites);
  // Emptied before the writes, so that an edit queued while one of them runs stays for the next
  // timeout.
  pendingWrites.clear();
  for (const HEX_PENDING_WRITE& w : merged) WriteMemory(w.addr, w.count, (const U8*)w.data.constData());
}
