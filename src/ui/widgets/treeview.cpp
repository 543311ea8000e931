// treeview.cpp: CTreeView.
#include "ui/widgets/treeview.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include "ui/widgets/icons.h"
#include "ui/widgets/itemdelegate.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tooltip.h"
#include "ui/widgets/widgets_hooks.h"

CTreeView::CTreeView(QWidget* parent, bool sortable)
    : QTreeView(parent), dropTargetRow(-1), editing(false), dropDownBox(nullptr) {
  // The window framework supplies its table header; the view relies on
  // nothing beyond QHeaderView.
  QHeaderView* header = WIDGETS_MakeHeader(this);
  setHeader(header);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  setUniformRowHeights(true);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  setFrameShadow(QFrame::Sunken);
  setLineWidth(1);
  setAutoScroll(false);
  setAcceptDrops(true);
  setAutoFillBackground(false);
  setIndentation(14);
  setExpandsOnDoubleClick(false);
  setFocusPolicy(Qt::StrongFocus);
  setItemDelegate(new CItemDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setItemsExpandable(false);
  setSortingEnabled(sortable);
  header->setSortIndicatorShown(sortable);
}

CTreeView::~CTreeView() { delete dropDownBox; }

void CTreeView::setModel(QAbstractItemModel* m) {
  QTreeView::setModel(m);
  if (CItemDelegate* d = qobject_cast<CItemDelegate*>(itemDelegate()))
    d->proxy = qobject_cast<QSortFilterProxyModel*>(m);
  emit ModelAssigned(m);
}

void CTreeView::expand(const QModelIndex& index) {
  bool allow = true;
  emit AboutToExpand(index, allow);
  if (!allow) return;
  if (model()) model()->setData(index, 1, ROLE_EXPANDED);
  QTreeView::expand(index);
}

void CTreeView::collapse(const QModelIndex& index) {
  bool allow = true;
  emit AboutToCollapse(index, allow);
  if (!allow) return;
  if (model()) model()->setData(index, 0, ROLE_EXPANDED);
  QTreeView::collapse(index);
}

void CTreeView::ToggleExpansion(const QModelIndex& index) {
  if (isExpanded(index)) collapse(index);
  else expand(index);
}

bool CTreeView::edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger, QEvent* event) {
  editing = QTreeView::edit(index, trigger, event);
  editedIndex = editing ? index : QModelIndex();
  return editing;
}

void CTreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  editing = false;
  editedIndex = QModelIndex();
  QTreeView::closeEditor(editor, hint);
}

void CTreeView::editorDestroyed(QObject* editor) {
  editing = false;
  editedIndex = QModelIndex();
  QTreeView::editorDestroyed(editor);
}

bool CTreeView::ToggleCheck(const QModelIndex& index) {
  if (!model() || !index.isValid()) return false;
  const int state = index.data(Qt::CheckStateRole).toInt();
  model()->setData(index, state == 0 ? 2 : 0, Qt::CheckStateRole);
  return true;
}

bool CTreeView::ToggleRowCheckState(const QModelIndex& index) {
  if (!index.isValid() || !model()) return false;
  const int columns = model()->columnCount(rootIndex());
  for (int c = 0; c < columns; ++c) {
    if (isColumnHidden(c)) continue;
    const QModelIndex s = index.siblingAtColumn(c);
    if (s.flags() & Qt::ItemIsUserCheckable) return ToggleCheck(s);
  }
  return false;
}

void CTreeView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex cur = currentIndex();
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select: {
      if (ToggleRowCheckState(cur)) return;
      if (cur.isValid() && model()) {
        const int columns = model()->columnCount(rootIndex());
        for (int c = 0; c < columns; ++c) {
          const QModelIndex s = cur.siblingAtColumn(c);
          if (s.flags() & Qt::ItemIsEditable) {
            edit(s, QAbstractItemView::AllEditTriggers, nullptr);
            break;
          }
        }
      }
      return;
    }
    case Qt::Key_Left: {
      QScrollBar* h = horizontalScrollBar();
      if (h && h->value() > 0) {
        h->setValue(h->value() - h->singleStep());
        return;
      }
      if (isExpanded(cur) && model() && model()->index(0, 0, cur).isValid()) {
        collapse(cur);
        scrollTo(cur);
        return;
      }
      if (cur.parent().isValid()) {
        const QModelIndex parent = cur.parent();
        collapse(parent);
        setCurrentIndex(parent);
        scrollTo(parent);
      }
      return;
    }
    case Qt::Key_Right:
      if (cur.isValid()) expand(cur.siblingAtColumn(0));
      QTreeView::keyPressEvent(event);
      return;
    default: QTreeView::keyPressEvent(event); return;
  }
}

bool CTreeView::ShowItemToolTip(QHelpEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  if (index.isValid() && event->pos().x() > visualRect(index).left() && index.data(Qt::ToolTipRole).isValid()) {
    const QString text = index.data(Qt::ToolTipRole).toString();
    CToolTip* tip = CToolTip::Instance();
    if (!text.isEmpty()) {
      tip->Clear();
      tip->title = text;
    }
    tip->ShowAt(event->globalPos(), 0);
    return true;
  }
  CToolTip::Instance()->hide();
  return false;
}

bool CTreeView::OnMouseButtonPressed(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  const QPoint p = event->position().toPoint();
  const QModelIndex index = indexAt(p);
  if (!index.isValid()) return false;
  const QRect r = visualRect(index);
  if (index.data(ROLE_DROPDOWN_CHOICES).isValid() && p.x() > r.right() - r.height()) {
    dropDownIndex = index;
    OpenDropDown(index);
    return true;
  }
  if (p.x() < r.left()) {
    ToggleExpansion(index);
    return true;
  }
  return false;
}

bool CTreeView::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip:
      if (ShowItemToolTip(static_cast<QHelpEvent*>(event))) return true;
      CToolTip::Instance()->HideText();
      break;
    case QEvent::Leave:
      CToolTip::Instance()->HideText();
      dropTargetRow = -1;
      break;
    case QEvent::MouseButtonPress:
      if (OnMouseButtonPressed(static_cast<QMouseEvent*>(event))) return true;
      break;
    case QEvent::MouseButtonRelease: {
      QMouseEvent* me = static_cast<QMouseEvent*>(event);
      const QPoint p = me->position().toPoint();
      const QModelIndex index = indexAt(p);
      if (index.isValid() && (index.flags() & Qt::ItemIsUserCheckable)) {
        const int left = visualRect(index).left();
        if (p.x() > left && p.x() < left + style()->pixelMetric(QStyle::PM_IndicatorWidth)) {
          ToggleCheck(index);
          return true;
        }
      }
      break;
    }
    case QEvent::MouseButtonDblClick: {
      QMouseEvent* me = static_cast<QMouseEvent*>(event);
      const QPoint p = me->position().toPoint();
      const QModelIndex index = indexAt(p);
      if (me->button() == Qt::LeftButton && index.isValid() && p.x() < visualRect(index).left()) {
        ToggleExpansion(index);
        return true;
      }
      break;
    }
    default: break;
  }
  return QTreeView::viewportEvent(event);
}

QRect CTreeView::GetIndicatorRect(const QRect& r) {
  const int H = r.bottom() - r.top() + 1;
  const int m = int(0.3 * H);
  int S = H - 2 * m;
  if (S % 2) S += 1;
  const int bottom = r.bottom() - m;
  const int top = bottom - S + 1;
  int left = r.right() - H + 1 + m;
  if (left < r.left() + 1) left = r.left() + 1;
  return QRect(QPoint(left, top), QPoint(left + S - 1, bottom));
}

void CTreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  if (indentation() == 0) return;
  const QVariant bg = index.data(Qt::BackgroundRole);
  if (bg.isValid()) painter->fillRect(rect, bg.value<QBrush>());
  CItemDelegate* d = qobject_cast<CItemDelegate*>(itemDelegate());
  if (!d || d->horizontalGridLines) {
    painter->setPen(GUI_GetColor(COLOR_TABLE_GRID_LINES));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  }
  if (d && d->IsMemberLimitRow(index)) return;
  const QVariant icon = index.data(ROLE_NODE_ICON);
  if (icon.isValid()) {
    const QPoint c(rect.right() - 7, (rect.top() + rect.bottom()) / 2);
    painter->drawPixmap(QRect(c.x() - 5, c.y() - 5, 12, 12), icon.value<QPixmap>());
    return;
  }
  if (model() && model()->rowCount(index) > 0)
    GUI_DrawExpandIndicator(GetIndicatorRect(rect), painter, isExpanded(index));
}

void CTreeView::OpenDropDown(const QModelIndex& index) {
  const QRect r = visualRect(index);
  if (!dropDownBox) {
    dropDownBox = new CComboBox(this);
    connect(dropDownBox, qOverload<int>(&QComboBox::activated), this, &CTreeView::OnDropDownIndexChanged);
  }
  dropDownBox->clear();
  dropDownBox->setFixedHeight(r.height());
  const QVariantList choices = index.data(ROLE_DROPDOWN_CHOICES).toList();
  if (choices.isEmpty()) return;
  int widest = 0;
  for (const QVariant& v : choices) {
    const QString t = v.toString();
    widest = qMax(widest, GUI_GetTextWidth(FONT_ITEM_NAME, t));
    dropDownBox->addItem(t);
  }
  dropDownBox->setFixedWidth(widest + 10);
  dropDownBox->move(qMax(r.left(), r.right() - widest - 9), r.top());
  dropDownBox->showPopup();
}

void CTreeView::OnDropDownIndexChanged(int choice) {
  if (dropDownBox) emit DropDownItemSelected(dropDownIndex, choice, dropDownBox->itemText(choice));
}

int CTreeView::GetReferenceColumn() const {
  for (int c = 0; c < header()->count(); ++c)
    if (columnViewportPosition(c) > 0) return c;
  return -1;
}

QModelIndexList CTreeView::GetExpandedRowIndexes(int column) const {
  QModelIndexList out;
  if (!model()) return out;
  QModelIndex i = model()->index(0, column, rootIndex());
  while (i.isValid()) {
    out << i;
    i = indexBelow(i);
    if (i.isValid()) i = i.siblingAtColumn(column);
  }
  return out;
}

QModelIndexList CTreeView::GetViewportRowIndexes(int column) const {
  QModelIndexList out;
  if (!model()) return out;
  const int c = GetReferenceColumn();
  if (c < 0) return out;
  QModelIndex i = indexAt(QPoint(columnViewportPosition(c), 0));
  while (i.isValid() && visualRect(i).intersects(viewport()->rect())) {
    out << (column == -1 ? i : i.siblingAtColumn(column));
    i = indexBelow(i);
    if (i.isValid()) i = i.siblingAtColumn(c);
  }
  return out;
}

QModelIndexList CTreeView::GetAllRowIndexes() const {
  QModelIndexList out;
  if (!model()) return out;
  const int c = GetReferenceColumn();
  if (c < 0) return out;
  QModelIndex i = indexAt(QPoint(columnViewportPosition(c), 0));
  if (!i.isValid()) return out;
  for (QModelIndex up = indexAbove(i); up.isValid(); up = indexAbove(i)) i = up;
  i = i.siblingAtColumn(c);
  while (i.isValid()) {
    out << i;
    i = indexBelow(i);
    if (i.isValid()) i = i.siblingAtColumn(c);
  }
  return out;
}

bool CTreeView::IsInCurrentRow(const QModelIndex& index) const {
  const QModelIndex cur = currentIndex();
  return index == cur || (cur.isValid() && index == cur.siblingAtColumn(index.column()));
}

void CTreeView::ExpandTopLevelItems() {
  if (!model()) return;
  for (int row = 0; row < model()->rowCount(rootIndex()); ++row) {
    const QModelIndex i = model()->index(row, 0, rootIndex());
    if (!i.parent().isValid() && !i.data(ROLE_EXTRA_ROW).toBool()) expand(i);
  }
}

void CTreeView::SetTopLevelCheckState(bool check) {
  if (!model()) return;
  for (int row = 0; row < model()->rowCount(rootIndex()); ++row) {
    const QModelIndex i = model()->index(row, 1, rootIndex());
    if (!i.data(ROLE_EXTRA_ROW).toBool()) model()->setData(i, check ? 2 : 0, Qt::CheckStateRole);
  }
}

void CTreeView::SortByColumn(int column, int order) {
  if (!model() || !isSortingEnabled() || model()->rowCount(rootIndex()) < 1) return;
  QHeaderView* h = header();
  const int c = column >= 0 && column < h->count() ? column : h->sortIndicatorSection();
  Qt::SortOrder o;
  if (order == -1) o = h->sortIndicatorOrder();
  else o = order != 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
  h->setSortIndicator(c, o);
}

QColor CTreeView::GetChangeLevelColor(const QModelIndex& index, const QColor& fallback, bool textVariant) {
  const int level = int(index.data(ROLE_CHANGE_AGE).toUInt() & 0xFF);
  QColor c;
  if (level >= 1 && level <= 3) c = GUI_GetColor((textVariant ? COLOR_CHANGE_LEVEL_1_FG : COLOR_CHANGE_LEVEL_1_BG) + level - 1);
  else c = textVariant ? GUI_GetTextColor(true) : QColor(Qt::transparent);
  return c == QColor(Qt::transparent) ? fallback : c;
}

QColor CTreeView::GetItemTextColor(const QModelIndex& index) const {
  const bool focus = hasFocus();
  if (!index.isValid()) return GUI_GetTextColor(true);
  const bool readOnly = index.data(ROLE_READ_ONLY).toInt() != 0;
  if (readOnly && !focus) return GUI_GetTextColor(false);
  if (IsInCurrentRow(index)) return GUI_GetSelectionTextColor(focus);
  if (readOnly) return GUI_GetTextColor(false);
  if (WIDGETS_IsConnected() && index.data(ROLE_VALUE_CELL).toInt() != 0)
    return GetChangeLevelColor(index, GUI_GetTextColor(true), true);
  return GUI_GetTextColor(true);
}
