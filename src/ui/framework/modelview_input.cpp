// modelview_input.cpp: CModelViewWindow's keys, mouse, selection, scrolling,
// drag of items and context-menu routing.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include "ui/framework/modelview.h"
#include "ui/framework/tablemodel.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tooltip.h"
#include "ui/widgets/treeview.h"

// Turns the view's key and mouse events into selection, expansion, scrolling, drags and menus.
// eventFilter calls the handlers before the view processes the event, so a key can leave its
// scrollHint ready for the selection change that follows; OnSelectionChanged uses the hint once
// and resets it to -1. A press stores pressPoint, from which a later move finds the item to drag.
// Selection, expansion and drag work on view indexes, while the OnItem handlers called here get
// indexes passed through MapToSource.
static void _RunDrag(QDrag* drag) { drag->exec(Qt::CopyAction); }
void (*CModelViewWindow::RunDragHook)(QDrag* drag) = _RunDrag;

// Keys count from the view or its viewport, mouse events only from the viewport, whose coordinates
// indexAt expects. The handlers don't consume the event: the base class decides the result.
bool CModelViewWindow::eventFilter(QObject* watched, QEvent* event) {
  if (view) {
    const bool onView = watched == view;
    const bool onViewport = watched == view->viewport();
    switch (event->type()) {
      case QEvent::KeyPress:
        if (onView || onViewport) OnViewKeyPressEvent(static_cast<QKeyEvent*>(event));
        break;
      case QEvent::MouseMove:
        if (onViewport) OnViewMouseMoveEvent(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseButtonPress:
        if (onViewport) OnViewMousePressEvent(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseButtonDblClick:
        if (onViewport) OnViewMouseDoubleClickEvent(static_cast<QMouseEvent*>(event));
        break;
      default:
        break;
    }
  }
  return CWindow::eventFilter(watched, event);
}

// Arrow keys ask only that the new item be visible, other keys not listed put it at the top, and
// page keys scroll at once without touching the hint. With 20 rows per page, PageUp moves the bar
// by -21 and PageDown by 20.
void CModelViewWindow::OnViewKeyPressEvent(QKeyEvent* event) {
  if (!event) return;
  switch (event->key()) {
    case Qt::Key_Plus: ExpandCurrentItem(); break;
    case Qt::Key_Minus: CollapseCurrentItem(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: OnItemActivated(MapToSource(view ? view->currentIndex() : QModelIndex())); break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: scrollHint = QAbstractItemView::EnsureVisible; break;
    case Qt::Key_PageUp: ScrollBy(0, -GetRowsPerPage() - 1); break;
    case Qt::Key_PageDown: ScrollBy(0, GetRowsPerPage()); break;
    default: scrollHint = QAbstractItemView::PositionAtTop; break;
  }
  if (view && view->viewport()) view->viewport()->update();
}

void CModelViewWindow::OnViewMousePressEvent(QMouseEvent* event) {
  if (!view || !event) return;
  CToolTip::Instance()->HideText();
  // Drops a hint left by an earlier key, so that selecting by mouse doesn't scroll the row away
  // from the pointer.
  scrollHint = -1;
  pressPoint = event->position().toPoint();
  QModelIndex p = view->indexAt(pressPoint);
  QModelIndex m = MapToSource(p);
  // Pressing the current item changes no selection and would go unreported, so OnItemClicked is
  // called directly. A press on empty space keeps the current item, as SelectItem ignores an
  // invalid index.
  if (p == view->currentIndex())
    OnItemClicked(m);
  else
    SelectItem(p);
}

void CModelViewWindow::OnViewMouseDoubleClickEvent(QMouseEvent* event) {
  if (!view || !event) return;
  const QPoint pos = event->position().toPoint();
  QModelIndex p = view->indexAt(pos);
  // Left of the item's text the view toggles the item itself.
  if (pos.x() < view->visualRect(p).left()) return;
  // Below the last row the index is invalid and its rectangle is empty, so the call still goes
  // through: overrides must accept an invalid index.
  OnItemDoubleClicked(MapToSource(p));
}

void CModelViewWindow::OnViewMouseMoveEvent(QMouseEvent* event) {
  if (!view || !event || !(event->buttons() & Qt::LeftButton)) return;
  // The item under the press is dragged, not the one now under the pointer. With a start distance
  // of 10, a move of 6 across and 4 down is enough.
  QModelIndex p = view->indexAt(pressPoint);
  if (!p.isValid()) return;
  if ((event->position().toPoint() - pressPoint).manhattanLength() < QApplication::startDragDistance()) return;
  if (QDrag* d = CreateItemDrag(p)) RunDragHook(d);
}

// Takes a view index and returns a drag parented to the view, or null without a view or model. The
// drag owns the mime data once it is set.
QDrag* CModelViewWindow::CreateItemDrag(const QModelIndex& index) {
  if (!view || !view->model()) return nullptr;
  const QString text = index.data(Qt::DisplayRole).toString();
  const QVariant deco = index.data(Qt::DecorationRole);
  QPixmap picture = deco.value<QPixmap>();
  if (picture.isNull()) picture = deco.value<QIcon>().pixmap(16, QIcon::Normal, QIcon::Off);
  QFont font = view->font();
  const QVariant fontValue = index.data(Qt::FontRole);
  if (fontValue.isValid()) font = fontValue.value<QFont>();
  // Example: 80 pixels of text and a 16 pixel icon give 80 + 12 + 22 = 114. The text starts at 22,
  // which leaves 92 for it.
  int w = QFontMetrics(font).horizontalAdvance(text) + 12;
  if (picture.width() > 0) w += picture.width() + 6;
  // An item without a visible rectangle has height 0, and a pixmap of that height couldn't be
  // painted on.
  const int h = qMax(1, view->visualRect(index).height());
  QPixmap pixmap(w, h);
  {
    // The inner block ends the painter before the pixmap is handed to the drag.
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.setBrush(QBrush(GUI_GetBaseColor(), Qt::SolidPattern));
    painter.setPen(GUI_GetTextColor(true));
    painter.drawRect(QRect(QPoint(0, 0), QPoint(w - 1, h - 1)));
    if (picture.width() > 0) painter.drawPixmap(0, 0, picture);
    painter.drawText(QRect(QPoint((picture.width() > 0 ? picture.width() : 0) + 6, 1), QPoint(w - 1, h - 1)), 0,
                     text);
  }
  QDrag* drag = new QDrag(view);
  QMimeData* mime = new QMimeData();
  mime->setText(text);
  drag->setMimeData(mime);
  // Both points are in viewport coordinates; their difference keeps the picture under the pointer
  // where the item was gripped.
  drag->setHotSpot(pressPoint - view->visualRect(index).topLeft());
  drag->setPixmap(pixmap);
  return drag;
}

void CModelViewWindow::OnSelectionChanged(const QModelIndex& current, const QModelIndex&) {
  if (scrollHint != -1) {
    CTreeView* tree = qobject_cast<CTreeView*>(view);
    // Scrolling needs a CTreeView with a reference column; otherwise the hint is dropped unused,
    // so it can't act on a later change.
    const int c = tree ? tree->GetReferenceColumn() : -1;
    if (c != -1) view->scrollTo(current.siblingAtColumn(c), (QAbstractItemView::ScrollHint)scrollHint);
    scrollHint = -1;
  }
  OnItemClicked(MapToSource(current));
}

void CModelViewWindow::OnItemClicked(const QModelIndex&) { UpdateActions(); }

void CModelViewWindow::OnItemDoubleClicked(const QModelIndex& index) { OnItemActivated(index); }

void CModelViewWindow::OnItemActivated(const QModelIndex&) {}

void CModelViewWindow::SelectItem(const QModelIndex& index) {
  if (!view) return;
  if (index.isValid()) view->setCurrentIndex(index);
  view->viewport()->update();
}

// The row counts from the top of the viewport, not from the start of the model: row 3 at a height
// of 18 looks up y = 54. A row past the end leaves the current item alone.
void CModelViewWindow::SelectRow(I32 row) {
  if (!view) return;
  SelectItem(view->indexAt(QPoint(0, row * rowHeight)));
}

void CModelViewWindow::ClearCurrentItem() {
  if (!view) return;
  view->setCurrentIndex(QModelIndex());
  view->viewport()->update();
}

void CModelViewWindow::UnselectAll() { ClearCurrentItem(); }

void CModelViewWindow::ExpandCurrentItem() {
  QModelIndex c = view ? view->currentIndex() : QModelIndex();
  if (!c.isValid() || !view->model()->index(0, 0, c.siblingAtColumn(0)).isValid()) return;
  view->expand(c.siblingAtColumn(0));
  SelectItem(c);
  // The item was already current, so setting it again signals no change; the click handler is
  // called to refresh what depends on its expansion.
  OnItemClicked(MapToSource(c));
}

// An expanded item with children is collapsed; for any other, its parent is collapsed and becomes
// current. Repeated presses thus climb the tree until a collapsed top-level item, which has no
// valid parent.
void CModelViewWindow::CollapseCurrentItem() {
  QModelIndex c = view ? view->currentIndex() : QModelIndex();
  if (!c.isValid()) return;
  const bool hasChild = view->model()->index(0, 0, c.siblingAtColumn(0)).isValid();
  QModelIndex t = hasChild && IsItemExpanded(c.siblingAtColumn(0)) ? c : c.parent();
  if (!t.isValid()) return;
  view->collapse(t.siblingAtColumn(0));
  SelectItem(t);
  OnItemClicked(MapToSource(t));
}

void CModelViewWindow::ExpandItem(const QModelIndex& index) {
  if (view && index.isValid()) view->expand(index);
}

void CModelViewWindow::ExpandTopLevelItems() {
  if (CTreeView* tree = qobject_cast<CTreeView*>(view)) tree->ExpandTopLevelItems();
}

// Opens top-level items only, and nothing once the count reaches 20: 19 rows still expand, 20
// don't.
void CModelViewWindow::ExpandAll() {
  if (GetRowCount(true) >= 20) return;
  ExpandTopLevelItems();
}

void CModelViewWindow::CollapseAll() {
  if (view) view->collapseAll();
  // The model's own expansion record is emptied too, or it would still list items the view has
  // just closed.
  if (dataModel) dataModel->expansion.clear();
}

void CModelViewWindow::ScrollToItem(const QModelIndex& index, QAbstractItemView::ScrollHint hint) {
  if (view) view->scrollTo(index, hint);
}

void CModelViewWindow::ScrollBy(int dx, int dy) {
  if (!view) return;
  if (QScrollBar* v = view->verticalScrollBar()) v->setValue(v->value() + dy);
  if (QScrollBar* h = view->horizontalScrollBar()) h->setValue(h->value() + dx);
}

void CModelViewWindow::ScrollToTop() {
  if (view && view->verticalScrollBar()) view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
}

void CModelViewWindow::ScrollToBottom() {
  if (view && view->verticalScrollBar()) view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

// Counts whole rows only; the zero test also guards the division.
I32 CModelViewWindow::GetRowsPerPage() const {
  if (!view || !view->viewport() || rowHeight == 0) return 0;
  return view->viewport()->height() / rowHeight;
}

void CModelViewWindow::OnFocusChanged(bool focused) {
  if (focused) {
    if (view && view->currentIndex().isValid()) OnItemClicked(MapToSource(view->currentIndex()));
    // OnItemClicked is virtual and is skipped without a current item, so the actions are refreshed
    // here in any case.
    UpdateActions();
  }
  CWindow::OnFocusChanged(focused);
}

// In window coordinates. Without a visible viewport the whole window stands in, so ShowContextMenu
// still finds an area to serve.
QRect CModelViewWindow::GetViewportRect() const {
  if (view && view->viewport() && view->viewport()->isVisible()) {
    QWidget* vp = view->viewport();
    return QRect(vp->mapTo(this, QPoint(0, 0)), vp->size());
  }
  return rect();
}

QRect CModelViewWindow::GetHeaderRect() const {
  if (filterHeader && filterHeader->isVisible()) {
    QWidget* frame = filterHeader->frameTableHeader;
    return QRect(frame->mapTo(this, QPoint(0, 0)), frame->size());
  }
  if (columnHeader && view && view->isVisible())
    return QRect(columnHeader->mapTo(this, QPoint(0, 0)), columnHeader->size());
  // An empty rectangle contains no point, so no header menu opens.
  return QRect();
}

void CModelViewWindow::ShowContextMenu(QPoint point) {
  CTreeView* tree = qobject_cast<CTreeView*>(view);
  if (tree && tree->editing) return;
  // The header is tested first because the viewport rectangle can fall back to the whole window
  // and would then cover it. Points in neither, such as on a scroll bar, open nothing.
  const QRect h = GetHeaderRect();
  if (h.contains(point)) {
    OnHeaderContextMenuRequested(point - h.topLeft());
    return;
  }
  const QRect v = GetViewportRect();
  if (v.contains(point)) OnContextMenuRequested(point - v.topLeft());
}

// A menu not requested by mouse opens below the current item, 5 pixels from the window's left
// edge, however far the view is scrolled sideways.
QPoint CModelViewWindow::GetContextMenuPos(QContextMenuEvent* event) const {
  if (event && event->reason() != QContextMenuEvent::Mouse && view && view->currentIndex().isValid()) {
    QPoint p = view->viewport()->mapTo(this, view->visualRect(view->currentIndex()).bottomLeft());
    p.setX(5);
    return p;
  }
  return event ? event->pos() : QPoint();
}
