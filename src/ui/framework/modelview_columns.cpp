// modelview_columns.cpp: CModelViewWindow's columns: widths estimated from
// text lengths, the stretched last column, the header menu that shows and
// hides columns, and the filter cells.
#include <functional>
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include "ui/framework/modelview.h"
#include "ui/framework/sortfilter.h"
#include "ui/framework/tableheader.h"
#include "ui/framework/tablemodel.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/input.h"
#include "ui/widgets/style.h"

// Measures, shows, hides and lists the columns of the view. Width requests end in
// ResizeColumnToContents, which walks the data model, stores the width as the column's size hint
// and applies it to the header. The header menu is built anew for each request; a click on a
// column entry is traced back to its column by title and goes through SetColumnVisible, which can
// then refit that column and the last visible one. Column numbers are logical unless converted
// from a visual position.
static void _ExecMenu(QMenu* menu, const QPoint& globalPos) { CPopupMenu::Exec(menu, globalPos); }
void (*CModelViewWindow::ExecMenuHook)(QMenu* menu, const QPoint& globalPos) = _ExecMenu;

I32 CModelViewWindow::GetColumnCount() const {
  if (columnHeader) return columnHeader->count();
  if (dataModel) return dataModel->columnCount(QModelIndex());
  return 0;
}

I32 CModelViewWindow::GetVisibleColumnCount() const {
  if (columnHeader) return columnHeader->count() - columnHeader->hiddenSectionCount();
  if (dataModel) return dataModel->columnCount(QModelIndex());
  return 0;
}

// Walks the visual positions, so the list follows the order on screen while its entries are
// logical indexes. With columns shown in the order 2, 0, 1 and column 0 hidden, the result is 2,
// 1.
QList<I32> CModelViewWindow::GetVisibleColumns(QHeaderView* header) {
  QList<I32> out;
  if (!header) return out;
  for (int v = 0; v < header->count(); ++v) {
    int logical = header->logicalIndex(v);
    if (!header->isSectionHidden(logical)) out << logical;
  }
  return out;
}

// Gives 0 without a header and -1 when no column is visible. ResizeColumnToContents ignores -1, so
// FitColumns can pass the result on unchecked.
I32 CModelViewWindow::GetLastVisibleColumn() const {
  if (!columnHeader) return 0;
  const I32 n = GetVisibleColumnCount();
  if (n <= 0) return -1;
  return CTableHeader::GetLogicalIndex(columnHeader, n - 1);
}

// Width of a decoration (role 1) and check state (role 10) already read:
// the metrics are asked only when a row has either.
static int _DecorationWidth(const QVariant& deco, const QVariant& check, const QStyle* style) {
  // A check box takes the place of the decoration.
  if (check.isValid()) return style->pixelMetric(QStyle::PM_IndicatorWidth);
  if (!deco.isValid()) return 0;
  // The role may hold an icon or a pixmap, so a null icon is tried again as a pixmap. An icon
  // counts with the size it would take within 16 x 16, a pixmap with its full width.
  const QIcon icon = deco.value<QIcon>();
  if (icon.isNull()) {
    const QPixmap pixmap = deco.value<QPixmap>();
    return pixmap.isNull() ? 0 : pixmap.width() + style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
  }
  return icon.actualSize(QSize(16, 16), QIcon::Normal, QIcon::Off).width() +
         style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
}

I32 CModelViewWindow::GetItemDecorationWidth(const QModelIndex& index, QAbstractItemView* itemView) {
  if (!itemView || !itemView->style()) return 0;
  return _DecorationWidth(index.data(Qt::DecorationRole), index.data(Qt::CheckStateRole), itemView->style());
}

// Takes the widest of the title, the measured rows and a floor of 100 pixels. Row text costs its
// character count times one fixed width, that of a digit in value columns and the average
// character elsewhere, so the result is an estimate.
void CModelViewWindow::ResizeColumnToContents(I32 c) {
  if (!columnHeader || !view || !dataModel || !view->model()) return;
  if (c < 0 || c >= columnHeader->count()) return;
  QAbstractItemModel* model = view->model();
  QStyle* style = view->style();
  const int spacing = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
  const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  int hw = QFontMetrics(columnHeader->font()).horizontalAdvance(title) + 2 * spacing;
  // Room for the sort arrow is reserved whenever sorting is enabled, whichever column is sorted at
  // the moment.
  if (view->isSortingEnabled()) hw += style->pixelMetric(QStyle::PM_IndicatorWidth);
  const int digit = GUI_GetTextWidth(FONT_ITEM_VALUE, QStringLiteral("0"));
  const int average = GUI_GetAverageCharWidth();
  const bool valueColumn = model->headerData(c, Qt::Horizontal, ROLE_VALUE_COLUMN).toInt() != 0;
  const int charWidth = valueColumn ? digit : average;
  // Only the tree column is indented: by its depth, plus the root's branch
  // area when the root is decorated.
  const bool treeColumn = columnHeader->logicalIndex(0) == c;
  const int step = view->indentation();
  const int rootSteps = view->rootIsDecorated() ? 1 : 0;
  int w = hw;
  // The data model is walked directly, below the rows the view shows
  // expanded, and each row's text counted, never laid out, so that long
  // lists stay fast. Rows the model has not made yet (the unseen elements of
  // a long array) have read no value and are passed over unmade, but for the
  // last under each parent, whose name is the longest.
  std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
    const int rows = dataModel->rowCount(parent);
    const int indent = treeColumn ? (depth + rootSteps) * step : 0;
    auto measure = [&](const QModelIndex& s) {
      const int characters = int(dataModel->data(s, Qt::DisplayRole).toString().size()) * charWidth;
      const int decoration = _DecorationWidth(dataModel->data(s, Qt::DecorationRole),
                                              dataModel->data(s, Qt::CheckStateRole), style);
      // Example: in the tree column at depth 1, with a decorated root and a step of 20, indent is
      // 40; ten characters of 7 pixels and no decoration give 0 + 54 + 70 + 14 = 138.
      w = qMax(w, decoration + (indent == 0 ? 0 : indent + 14) + characters + 14);
    };
    int r = dataModel->NextRowWithRoles(parent, 0, rows);
    for (; r < rows; r = dataModel->NextRowWithRoles(parent, r + 1, rows)) {
      const QModelIndex s = dataModel->index(r, c, parent);
      if (!s.isValid()) break;
      const QModelIndex shown = dataModel->MapFromSource(s);
      if (!shown.isValid()) continue;  // filtered out
      measure(s);
      // A tree view keeps expansion on column 0 and children hang below it, so both lookups switch
      // to that sibling, whatever column is measured. The depth test bounds the recursion.
      if (depth < 100 && view->isExpanded(shown.siblingAtColumn(0))) walk(s.siblingAtColumn(0), depth + 1);
    }
    // The loop has already measured the last row if the model has made it. With 1000 rows of which
    // 0 to 49 are made, the call does not return 999, and row 999 is measured here.
    if (rows > 0 && dataModel->NextRowWithRoles(parent, rows - 1, rows) != rows - 1) {
      const QModelIndex last = dataModel->index(rows - 1, c, parent);
      if (last.isValid() && dataModel->MapFromSource(last).isValid()) measure(last);
    }
  };
  walk(QModelIndex(), 0);
  w = qMax(w, 100);
  model->setHeaderData(c, Qt::Horizontal, w, Qt::SizeHintRole);
  columnHeader->resizeSection(c, w);
}

void CModelViewWindow::FitColumns() {
  QWidget* central = centralWidget();
  if (central && central->isVisible() && view && view->header()) {
    QHeaderView* h = view->header();
    bool narrow = false;
    for (int s = 0; s < h->count() && !narrow; ++s) {
      const int size = h->sectionSize(s);
      // Hidden sections report size 0 and so don't count as narrow. One section of 1 to 26 pixels
      // is enough to have all columns measured again.
      narrow = size >= 1 && size <= 26;
    }
    if (narrow)
      for (int s = 0; s < h->count(); ++s) ResizeColumnToContents(s);
  }
  ResizeColumnToContents(GetLastVisibleColumn());
}

// Hiding is refused when only one column is visible, since an empty header would leave no place to
// bring columns back from.
void CModelViewWindow::SetColumnVisible(I32 column, bool visible, bool resize) {
  if (!view || !columnHeader || GetColumnCount() <= 0) return;
  if (!visible && GetVisibleColumnCount() <= 1) return;  // the last visible column stays
  // A section in stretch mode ignores resizeSection, so the modes are made interactive before any
  // width is set.
  for (int s = 0; s < columnHeader->count(); ++s) columnHeader->setSectionResizeMode(s, QHeaderView::Interactive);
  columnHeader->setSectionHidden(column, !visible);
  if (CTableHeader* th = qobject_cast<CTableHeader*>(columnHeader)) emit th->SectionVisibilityChanged(column, visible);
  if (resize) {
    ResizeColumnToContents(column);
    // Hiding or showing a column can change which one is last, so this is looked up after the
    // change.
    ResizeColumnToContents(GetLastVisibleColumn());
  }
}

// Only barred columns have an entry. The map governs the header menu alone: SetColumnVisible
// doesn't consult it, so code can still hide or show such a column.
void CModelViewWindow::SetColumnHideable(I32 column, bool hideable) {
  CTableHeader* th = qobject_cast<CTableHeader*>(columnHeader);
  if (!th) return;
  if (hideable)
    th->unavailableColumns.remove(column);
  else
    th->unavailableColumns.insert(column, true);
}

void CModelViewWindow::SetColumnEditable(I32 column, bool editable) {
  if (dataModel) dataModel->setHeaderData(column, Qt::Horizontal, editable, Qt::EditRole);
}

// An empty state leaves the header as it is and still returns true; false means there is no
// header.
bool CModelViewWindow::RestoreHeaderState(const QByteArray& state) {
  if (!columnHeader) return false;
  if (!state.isEmpty()) columnHeader->restoreState(state);
  return true;
}

void CModelViewWindow::OnHeaderContextMenuRequested(const QPoint& point) {
  OnHeaderContextMenuRequested(point, GetWindowActions());
}

// The column entries belong to the menu and go with it. The passed actions are only added and keep
// their owner, so deleting the menu leaves them alive.
QMenu* CModelViewWindow::BuildHeaderMenu(const QList<QAction*>& actions) {
  QMenu* menu = new QMenu(this);
  CTableHeader* th = qobject_cast<CTableHeader*>(columnHeader);
  for (I32 i = 0; i < GetColumnCount(); ++i) {
    if (th && th->unavailableColumns.value(i, false)) continue;
    QAction* a = new QAction(menu);
    a->setText(dataModel ? dataModel->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString() : QString());
    a->setCheckable(true);
    a->setChecked(columnHeader ? !columnHeader->isSectionHidden(i) : false);
    connect(a, &QAction::triggered, this, &CModelViewWindow::OnHeaderMenuActionTriggered);
    menu->addAction(a);
  }
  bool first = true;
  for (QAction* a : actions) {
    if (!a) continue;
    // One separator divides columns from actions, placed before the first non-null action and only
    // if a column entry precedes it.
    if (first && !menu->isEmpty()) GUI_AddMenuSeparator(menu, QString());
    first = false;
    menu->addAction(a);
  }
  if (menu->isEmpty()) {
    delete menu;
    return nullptr;
  }
  return menu;
}

void CModelViewWindow::OnHeaderContextMenuRequested(const QPoint& point, const QList<QAction*>& actions) {
  QMenu* menu = BuildHeaderMenu(actions);
  if (!menu) return;
  // The menu is deleted as soon as the hook returns, so a replacement hook must not keep the
  // pointer.
  ExecMenuHook(menu, columnHeader ? columnHeader->mapToGlobal(point) : mapToGlobal(point));
  delete menu;
}

// The action carries no column number, so the column is found by its title. Titles need to be
// distinct, as the first match is taken.
void CModelViewWindow::OnHeaderMenuActionTriggered() {
  QAction* a = qobject_cast<QAction*>(sender());
  if (!a || !dataModel) return;
  for (I32 i = 0; i < GetColumnCount(); ++i) {
    if (dataModel->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString() == a->text()) {
      // Qt toggles a checkable action before it emits triggered, so isChecked already holds the
      // wanted visibility.
      SetColumnVisible(i, a->isChecked(), true);
      return;
    }
  }
}

void CModelViewWindow::OnTableHeaderColDivDblClick(int column) { ResizeColumnToContents(column); }

// Switching the stretch on can itself resize the last section; if that leads back here, the flag
// is already set and the call ends.
void CModelViewWindow::OnColumnResized(int) {
  if (columnHeader && !columnHeader->stretchLastSection()) columnHeader->setStretchLastSection(true);
}

// A valid role value on the item overrides the window flag in both directions: a stored false
// prevents the resize even with WF_RESIZE_ON_COLLAPSE set.
void CModelViewWindow::OnItemCollapsed(const QModelIndex& index) {
  const QVariant resize = index.data(ROLE_RESIZE_ON_COLLAPSE);
  if (resize.isValid() ? resize.toBool() : TestFlag(WF_RESIZE_ON_COLLAPSE)) ResizeColumnToContents(index.column());
}

void CModelViewWindow::EditColumnFilter(I32 column) {
  if (filterHeader && filterHeader->isVisible()) filterHeader->EditFilterCell(column);
}

// Goes by the window flag, where EditColumnFilter asks whether the header is visible, and starts
// in the first column's cell.
void CModelViewWindow::ApplyEditFocus() {
  if (filterHeader && TestFlag(WF_FILTER_BAR)) filterHeader->EditFilterCell(0);
}
