// textviewer.cpp: the text viewer and its line store.
#include "ui/widgets/textviewer.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <climits>

// ---------------------------------------------------------------------------
// Store
// ---------------------------------------------------------------------------

CTextViewerStore::CTextViewerStore() : prefixMode(0) {}

CTextViewerStore::~CTextViewerStore() { Clear(); }

void CTextViewerStore::GetLine(int n, QString* text, FORMAT_RANGES* ranges) const {
  if (n < 0 || n >= lines.size()) return;
  lines[n]->GetText(text, ranges);
  if (prefixMode != 1) return;
  const QString prefix = lines[n]->GetAttribute(FTL_ATTR_PREFIX).toString() + " ";
  if (ranges)
    for (FORMAT_RANGE& r : *ranges) r.start += int(prefix.length());
  if (text) text->prepend(prefix);
}

QString CTextViewerStore::GetText() const {
  QString out;
  for (const CFormattedTextLine* l : lines) out += l->text + "\n";
  return out;
}

void CTextViewerStore::Clear() {
  qDeleteAll(lines);
  lines.clear();
}

// ---------------------------------------------------------------------------
// Viewer
// ---------------------------------------------------------------------------

CTextViewer::CTextViewer(QWidget* parent)
    : QWidget(parent), store(nullptr), layout(nullptr), scrollY(nullptr), scrollX(nullptr), canvas(nullptr),
      metrics(font()), lineHeight(0), caretOn(false), blinkTimer(0), widest(0), contentHeight(0),
      rememberedColumn(0) {
  SetupUi();
  canvas->installEventFilter(this);
  connect(scrollY, &QScrollBar::valueChanged, this, [this] { Repaint(); });
  connect(scrollX, &QScrollBar::valueChanged, this, [this] { Repaint(); });
}

CTextViewer::~CTextViewer() {}

void CTextViewer::SetupUi() {
  if (objectName().isEmpty()) setObjectName("TextViewerClass");
  resize(600, 400);
  layout = new QGridLayout(this);
  layout->setObjectName("pGridLayout");
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  scrollY = new QScrollBar(Qt::Vertical, this);
  scrollY->setObjectName("pScrollBarY");
  layout->addWidget(scrollY, 0, 2);
  scrollX = new QScrollBar(Qt::Horizontal, this);
  scrollX->setObjectName("pScrollBarX");
  layout->addWidget(scrollX, 1, 0, 1, 2);
  canvas = new QWidget(this);
  canvas->setObjectName("pCanvas");
  canvas->setFocusPolicy(Qt::WheelFocus);
  canvas->setCursor(Qt::IBeamCursor);
  canvas->setAttribute(Qt::WA_OpaquePaintEvent);
  layout->addWidget(canvas, 0, 0, 1, 2);
  SetFont(font());
  setFocusProxy(canvas);
}

void CTextViewer::SetFont(const QFont& newFont) {
  QFont f(newFont);
  f.setStyleStrategy(f.pointSize() < 6 ? QFont::PreferAntialias : QFont::PreferDefault);
  setFont(f);
  if (canvas) canvas->setFont(f);
  metrics = QFontMetrics(f);
  lineHeight = metrics.height();
  Repaint();
}

QString CTextViewer::LineText(int n) const {
  QString text;
  if (store) store->GetLine(n, &text, nullptr);
  return text;
}

int CTextViewer::FirstVisibleLine() const { return lineHeight > 0 ? scrollY->value() / lineHeight : 0; }

int CTextViewer::GetVisibleLineCount() const { return lineHeight > 0 ? canvas->height() / lineHeight + 1 : 0; }

void CTextViewer::SetCursorPos(QPoint position, bool keepAnchor, bool useRememberedColumn) {
  int column = useRememberedColumn ? rememberedColumn : position.x();
  int line = qMax(qMin(position.y(), LineCount() - 1), 0);
  if (column < 0) column = 0;
  else column = qMin(column, int(LineText(line).length()));
  cursor = QPoint(column, line);
  if (!useRememberedColumn) rememberedColumn = column;
  if (!keepAnchor) anchor = cursor;
  Repaint();
}

QRect CTextViewer::GetCursorRect() const {
  const int w = metrics.horizontalAdvance(LineText(cursor.y()).left(cursor.x()));
  const int top = (cursor.y() - FirstVisibleLine()) * lineHeight;
  return QRect(QPoint(w - 1, top), QPoint(w, top + lineHeight - 1));
}

void CTextViewer::SelectAll() {
  SetCursorPos(QPoint(0, 0), false, false);
  const int last = LineCount() - 1;
  SetCursorPos(QPoint(int(LineText(last).length()), last), true, false);
}

QString CTextViewer::GetSelectedText() const {
  if (!HasSelection()) return LineText(cursor.y());
  QPoint start = anchor, end = cursor;
  if (end.y() < start.y() || (end.y() == start.y() && end.x() < start.x())) std::swap(start, end);
  QString out;
  for (int line = start.y(); line <= end.y(); ++line) {
    const QString text = LineText(line);
    QString part;
    if (line == start.y() && line == end.y()) part = text.mid(start.x(), end.x() - start.x());
    else if (line == start.y()) part = text.mid(start.x());
    else if (line == end.y()) part = text.left(end.x());
    else part = text;
    if (!out.isEmpty()) out += "\n";
    out += part;
  }
  return out;
}

void CTextViewer::EnsureCursorVisible() {
  const int w0 = metrics.horizontalAdvance('0');
  if (lineHeight == 0 || w0 == 0) return;
  const int rel = cursor.y() - FirstVisibleLine();
  if (rel < 0) scrollY->setValue(cursor.y() * lineHeight);
  if (rel >= canvas->height() / lineHeight - 1)
    scrollY->setValue((cursor.y() - GetVisibleLineCount() + 2) * lineHeight);
  if (cursor.x() - 2 < scrollX->value() / w0) scrollX->setValue((cursor.x() - 2) * w0);
  if ((cursor.x() + 1) * w0 >= scrollX->value() + canvas->width())
    scrollX->setValue((cursor.x() - canvas->width() / w0 + 1) * w0);
}

void CTextViewer::UpdateScrollBars() {
  const int w0 = metrics.horizontalAdvance('0');
  contentHeight = LineCount() * lineHeight;
  const int h = widest + w0 - canvas->width();
  const int v = contentHeight + lineHeight - canvas->height();
  if (scrollX->maximum() == h && scrollY->maximum() == v) return;
  scrollX->setVisible(h > 0);
  scrollY->setVisible(v > 0);
  scrollX->setRange(0, qMax(0, h));
  scrollY->setRange(0, qMax(0, v));
  scrollX->setSingleStep(qMax(1, w0));
  scrollX->setPageStep(canvas->width());
  scrollY->setSingleStep(qMax(1, lineHeight));
  scrollY->setPageStep(canvas->height());
}

QPoint CTextViewer::PosFromPoint(const QPoint& point) const {
  if (lineHeight <= 0) return QPoint(0, 0);
  const int line = scrollY->value() / lineHeight + point.y() / lineHeight;
  const int x = point.x() + scrollX->value();
  const QString text = LineText(line);
  // Past the middle of the last character the point belongs after it.
  int column = int(text.length());
  for (int i = 0; i < text.length(); ++i) {
    const int mid = (metrics.horizontalAdvance(text.left(i)) + metrics.horizontalAdvance(text.left(i + 1))) / 2;
    if (x <= mid) {
      column = i;
      break;
    }
  }
  return QPoint(column, line);
}

void CTextViewer::Reset() {
  widest = 0;
  contentHeight = 0;
  cursor = anchor = QPoint(0, 0);
  Repaint();
}

void CTextViewer::Repaint() {
  update();
  if (canvas) canvas->update();
}

void CTextViewer::PaintCanvas() {
  if (lineHeight > 0) {
    QPainter p(canvas);
    const QPalette& pal = palette();
    const int count = LineCount();
    const int F = FirstVisibleLine();
    const int first = qMin(qMax(F, 0), count - 1);
    const int last = qMin(qMax(F + canvas->height() / lineHeight + 1, 0), count - 1);
    p.fillRect(canvas->rect(), pal.color(QPalette::Base));
    p.setClipRect(canvas->rect());
    p.translate(-scrollX->value(), 0);
    if (first >= 0) {
      for (int r = 0; r <= last - first; ++r) {
        QString text;
        FORMAT_RANGES ranges;
        store->GetLine(first + r, &text, &ranges);
        const int top = r * lineHeight;
        const auto draw = [&](int from, int to, const QColor& color) {
          if (to <= from) return;
          p.setPen(color);
          p.drawText(QRect(metrics.horizontalAdvance(text.left(from)), top, INT_MAX / 4, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, text.mid(from, to - from));
        };
        if (ranges.isEmpty()) {
          draw(0, int(text.length()), pal.color(QPalette::Text));
        } else {
          int pos = 0;
          for (const FORMAT_RANGE& fr : ranges) {
            if (fr.start > pos) draw(pos, fr.start, pal.color(QPalette::Text));
            const int x = metrics.horizontalAdvance(text.left(fr.start));
            const int w = metrics.horizontalAdvance(text.mid(fr.start, fr.length));
            p.fillRect(QRect(x, top, w, lineHeight),
                       fr.background.isValid() ? fr.background : pal.color(QPalette::Base));
            draw(fr.start, fr.start + fr.length, fr.foreground.isValid() ? fr.foreground : pal.color(QPalette::Text));
            pos = fr.start + fr.length;
          }
          draw(pos, int(text.length()), pal.color(QPalette::Text));
        }
        widest = qMax(widest, metrics.horizontalAdvance(text));
      }
      PaintSelection(p, F);
      if (caretOn) p.fillRect(GetCursorRect(), pal.brush(QPalette::HighlightedText));
    }
  }
  UpdateScrollBars();
}

void CTextViewer::PaintSelection(QPainter& p, int F) {
  const QPalette::ColorGroup group = hasFocus() || canvas->hasFocus() ? QPalette::Active : QPalette::Inactive;
  const QColor fill = palette().color(group, QPalette::Highlight);
  const QColor textColor = palette().color(group, QPalette::HighlightedText);
  const auto rowText = [&](int line, int from, int to, int x) {
    const QString text = LineText(line);
    p.setPen(textColor);
    p.drawText(QRect(x, (line - F) * lineHeight, INT_MAX / 4, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               text.mid(from, to - from));
  };
  if (!HasSelection()) {
    const int top = (cursor.y() - F) * lineHeight;
    p.fillRect(QRect(0, top, INT_MAX / 4, lineHeight), fill);
    rowText(cursor.y(), 0, INT_MAX / 4, 0);
    return;
  }
  QPoint start = anchor, end = cursor;
  if (end.y() < start.y() || (end.y() == start.y() && end.x() < start.x())) std::swap(start, end);
  const int V = GetVisibleLineCount();
  for (int line = qMax(start.y(), F); line <= qMin(end.y(), F + V); ++line) {
    const QString text = LineText(line);
    int from = 0, to = int(text.length());
    if (line == start.y()) from = start.x();
    if (line == end.y()) to = end.x();
    const int x0 = metrics.horizontalAdvance(text.left(from));
    const int x1 = line == end.y() ? metrics.horizontalAdvance(text.left(to)) : metrics.horizontalAdvance(text);
    p.fillRect(QRect(QPoint(x0, (line - F) * lineHeight), QPoint(x1 - 1, (line - F + 1) * lineHeight - 1)), fill);
    rowText(line, from, to, x0);
  }
}

void CTextViewer::HandleKey(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const int col = cursor.x(), line = cursor.y();
  const int V = GetVisibleLineCount();
  const int last = LineCount() - 1;
  switch (event->key()) {
    case Qt::Key_A:
      if (ctrl) SelectAll();
      break;
    case Qt::Key_C:
      if (ctrl) QApplication::clipboard()->setText(GetSelectedText());
      break;
    case Qt::Key_Home:
      SetCursorPos(ctrl ? QPoint(0, 0) : QPoint(0, line), shift, false);
      EnsureCursorVisible();
      break;
    case Qt::Key_End:
      SetCursorPos(ctrl ? QPoint(int(LineText(last).length()), last) : QPoint(INT_MAX, line), shift, false);
      EnsureCursorVisible();
      break;
    case Qt::Key_Left:
      if (ctrl) {
        scrollX->triggerAction(QAbstractSlider::SliderSingleStepSub);
      } else {
        SetCursorPos(col > 0 ? QPoint(col - 1, line) : QPoint(int(LineText(line - 1).length()), line - 1), shift,
                     false);
        EnsureCursorVisible();
      }
      break;
    case Qt::Key_Right:
      if (ctrl) {
        scrollX->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      } else {
        SetCursorPos(col < LineText(line).length() ? QPoint(col + 1, line) : QPoint(0, line + 1), shift, false);
        EnsureCursorVisible();
      }
      break;
    case Qt::Key_Up:
      if (ctrl) {
        scrollY->triggerAction(QAbstractSlider::SliderSingleStepSub);
      } else {
        SetCursorPos(QPoint(col, line - 1), shift, true);
        EnsureCursorVisible();
      }
      break;
    case Qt::Key_Down:
      if (ctrl) {
        scrollY->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      } else {
        SetCursorPos(QPoint(col, line + 1), shift, true);
        EnsureCursorVisible();
      }
      break;
    case Qt::Key_PageUp:
      if (ctrl) {
        SetCursorPos(QPoint(col, FirstVisibleLine()), shift, false);
      } else {
        SetCursorPos(QPoint(col, line - V), shift, true);
        scrollY->setValue(scrollY->value() - V * lineHeight);
        EnsureCursorVisible();
      }
      break;
    case Qt::Key_PageDown:
      if (ctrl) {
        SetCursorPos(QPoint(col, FirstVisibleLine() + V - 2), shift, false);
      } else {
        SetCursorPos(QPoint(col, line + V), shift, true);
        scrollY->setValue(scrollY->value() + V * lineHeight);
        EnsureCursorVisible();
      }
      break;
    default: break;
  }
  caretOn = true;
  Repaint();
}

bool CTextViewer::eventFilter(QObject* watched, QEvent* event) {
  if (watched != canvas) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Paint: PaintCanvas(); break;
    case QEvent::MouseButtonPress: {
      QMouseEvent* me = static_cast<QMouseEvent*>(event);
      if (me->buttons() & Qt::LeftButton)
        SetCursorPos(PosFromPoint(me->position().toPoint()), me->modifiers() & Qt::ShiftModifier, false);
      else if ((me->buttons() & Qt::RightButton) && !HasSelection())
        SetCursorPos(PosFromPoint(me->position().toPoint()), false, false);
      break;
    }
    case QEvent::MouseMove: {
      QMouseEvent* me = static_cast<QMouseEvent*>(event);
      if (me->buttons() & Qt::LeftButton) SetCursorPos(PosFromPoint(me->position().toPoint()), true, false);
      break;
    }
    case QEvent::KeyPress: HandleKey(static_cast<QKeyEvent*>(event)); break;
    case QEvent::FocusIn:
      if (!blinkTimer) blinkTimer = startTimer(500);
      caretOn = true;
      Repaint();
      break;
    case QEvent::FocusOut:
      if (blinkTimer) killTimer(blinkTimer);
      blinkTimer = 0;
      caretOn = false;
      Repaint();
      break;
    case QEvent::Wheel: {
      QWheelEvent* we = static_cast<QWheelEvent*>(event);
      const bool horizontal = qAbs(we->angleDelta().x()) > qAbs(we->angleDelta().y());
      QCoreApplication::sendEvent(horizontal ? scrollX : scrollY, event);
      break;
    }
    default: break;
  }
  return false;
}

void CTextViewer::timerEvent(QTimerEvent* event) {
  if (event->timerId() != blinkTimer) return QWidget::timerEvent(event);
  caretOn = !caretOn;
  Repaint();
}
