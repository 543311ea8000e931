// smallwidgets.cpp: CListView, CTableIconPosWidget, CComboBox and
// CDockableWidget.
#include "ui/widgets/smallwidgets.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

// Adapts Qt's list, table and combo box in small ways and adds a panel that the mouse drags about
// inside its parent. The panel filters its own events and its parent's: drags and its own resizes
// go through MoveTo, which snaps it to near edges and records the margins and anchors that a later
// resize of the parent reads. A position left in pendingPosition is applied by a timer after the
// parent is shown. The flag below tells code outside the combo box that a popup closed.
bool ComboPopupClosed = false;

CListView::CListView(QWidget* parent) : QListView(parent), maxVisibleRows(10), m_sizeHint(0, 0) {
  setMinimumSize(0, 0);
  UpdateSizeHint();
}

void CListView::setModel(QAbstractItemModel* m) {
  QListView::setModel(m);
  if (m) connect(m, &QAbstractItemModel::layoutChanged, this, &CListView::OnLayoutChanged);
}

void CListView::OnLayoutChanged() {
  UpdateSizeHint();
  updateGeometry();
}

void CListView::UpdateSizeHint() {
  int rows = maxVisibleRows;
  if (model() && model()->rowCount() <= maxVisibleRows) rows = model()->rowCount();
  int rowHeight = sizeHintForRow(0);
  // Without a first row to measure, sizeHintForRow gives no usable height, so one text line stands
  // in. As an example, 25 rows of 18 pixels with at most 10 visible and no scroll bar allowance
  // hint 180.
  if (rowHeight <= 0) rowHeight = fontMetrics().lineSpacing();
  const int extra =
      horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  m_sizeHint = QSize(0, extra + rows * rowHeight);
}

void CTableIconPosWidget::initViewItemOption(QStyleOptionViewItem* option) const {
  QTableWidget::initViewItemOption(option);
  option->decorationPosition = QStyleOptionViewItem::Position(decorationPosition);
  option->textElideMode = Qt::TextElideMode(textElideMode);
}

void CComboBox::showPopup() {
  popupOpened = true;
  QComboBox::showPopup();
}

void CComboBox::hidePopup() {
  QComboBox::hidePopup();
  if (popupOpened) {
    setFocus();
    ComboPopupClosed = true;
  }
}

QStringList CComboBox::GetItemTexts(const QComboBox* box) {
  QStringList out;
  if (!box) return out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

bool GUI_IsInteractiveControl(QWidget* child, bool lineEditCounts) {
  if (!child) return false;
  return qobject_cast<QComboBox*>(child) || qobject_cast<QCheckBox*>(child) ||
         qobject_cast<QAbstractButton*>(child) || qobject_cast<QAbstractSlider*>(child) ||
         (lineEditCounts && qobject_cast<QLineEdit*>(child));
}

CDockableWidget::CDockableWidget(QWidget* parent)
    : QWidget(parent), pressOnControl(false), pendingPosition(10000, -10000), rightMargin(0), bottomMargin(0),
      anchorFlags(0) {
  delayTimer.setSingleShot(true);
  delayTimer.setInterval(250);
  connect(&delayTimer, &QTimer::timeout, this, &CDockableWidget::OnShowAndDelay);
  installEventFilter(this);
  if (parent) parent->installEventFilter(this);
}

void CDockableWidget::MoveTo(QPoint p) {
  QWidget* parent = parentWidget();
  if (!parent) return;
  const int R = parent->width() - 1, B = parent->height() - 1, w = width(), h = height();
  int x = p.x(), y = p.y();
  if (x + w > R - 5) x = R - w + 1;
  else if (x < 7) x = 0;
  if (y + h > B - 5) y = B - h + 1;
  else if (y < 7) y = 0;
  move(x, y);
  rightMargin = R - (x + w - 1);
  bottomMargin = B - (y + h - 1);
  anchorFlags = 0;
  // The nearer edge wins; on a tie the panel keeps its distance to the left or top.
  if (rightMargin < x) anchorFlags |= Qt::AlignRight;
  if (bottomMargin < y) anchorFlags |= Qt::AlignBottom;
}

QPoint CDockableWidget::Position() const {
  if (pendingPosition != QPoint(-1, -1) && pendingPosition != QPoint(10000, -10000)) return pendingPosition;
  return pos();
}

void CDockableWidget::OnShowAndDelay() {
  // The initial (10000, -10000) lands in the top right corner: in a parent 800 wide, a panel 200
  // wide goes to x = 799 - 200 + 1 = 600, y = 0.
  MoveTo(pendingPosition);
  pendingPosition = QPoint(-1, -1);
}

bool CDockableWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        QMouseEvent* me = static_cast<QMouseEvent*>(event);
        pressPosition = me->globalPosition().toPoint();
        startPosition = pos();
        pressOnControl = GUI_IsInteractiveControl(childAt(me->position().toPoint()), false);
        if (parentWidget()) parentWidget()->setFocus();
        return true;
      }
      case QEvent::MouseMove: {
        QMouseEvent* me = static_cast<QMouseEvent*>(event);
        // The offset is taken in global coordinates because the panel moves under the pointer,
        // which would shift local ones.
        if (!pressOnControl && (me->buttons() & Qt::LeftButton))
          MoveTo(startPosition + (me->globalPosition().toPoint() - pressPosition));
        return true;
      }
      case QEvent::MouseButtonRelease: return true;
      case QEvent::Resize: MoveTo(pos()); return false;
      default: return false;
    }
  }
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Show && pendingPosition != QPoint(-1, -1)) {
      delayTimer.start();
    } else if (event->type() == QEvent::Resize) {
      const int PW = parentWidget()->width(), PH = parentWidget()->height();
      int x = pos().x(), y = pos().y();
      if (anchorFlags & Qt::AlignRight) x = PW - width() - rightMargin;
      if (anchorFlags & Qt::AlignBottom) y = PH - height() - bottomMargin;
      // The outer qMax wins for a panel larger than its parent, which keeps its top left corner in
      // view. Using move instead of MoveTo leaves margins and anchors as they were, so a parent
      // that shrinks and grows again gets the panel back at its old distance.
      x = qMax(0, qMin(x, PW - width()));
      y = qMax(0, qMin(y, PH - height()));
      move(x, y);
    }
  }
  return false;
}
