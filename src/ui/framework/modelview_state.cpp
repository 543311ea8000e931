// modelview_state.cpp: CModelViewWindow's saved view state (expansion by item
// id, column widths, sorting, scroll positions, current item) and the
// re-initialisation that runs when a program file is opened.
#include <climits>
#include <QHeaderView>
#include <QScrollBar>
#include "foundation/app/appvars.h"
#include "foundation/data/ranges.h"
#include "ui/framework/modelview.h"
#include "ui/framework/tablemodel.h"
#include "ui/widgets/treeview.h"
#include "ui/widgets/widgets_hooks.h"

// Deeper trees are not followed: the limit keeps a cyclic model finite.
static const I32 kMaxStateDepth = 100;

U32 CModelViewWindow::ItemIdOf(const QModelIndex& index) const {
  U32 id = index.data(ROLE_ITEM_ID).toUInt();
  return id != 0 ? id : UTIL_HashString(index.data(Qt::DisplayRole).toString());
}

// Every expansion of the view, whoever asked for it (the tree view's own
// slot, the window's ExpandItem, a restore, the view's keys), marks the row
// in the data model: the backup of the view state and the walks of the
// update states over expanded rows go by that mark.
void CModelViewWindow::MarkExpansion(const QModelIndex& viewIndex, bool expanded) {
  if (!dataModel || !viewIndex.isValid()) return;
  const QModelIndex m = MapToSource(viewIndex.siblingAtColumn(0));
  if (m.isValid() && m.data(ROLE_EXPANDED).toBool() != expanded) dataModel->setData(m, expanded ? 1 : 0, ROLE_EXPANDED);
}

bool CModelViewWindow::HasSavedState() const {
  for (VIEW_STATE* s : savedStates)
    if (s) return true;
  return false;
}

void CModelViewWindow::BackupState() {
  if (!view || !IsOpen()) return;
  VIEW_STATE* state = savedStates.value(0, nullptr);
  bool fresh = !state;
  if (fresh) state = new VIEW_STATE();
  state->columnWidths.clear();
  state->horizontalScroll = -1;
  state->verticalScroll = -1;
  if (view->model()) BackupExpansion(QModelIndex(), state, 0);
  BackupCurrentItem(state);
  if (columnHeader && !IsEmpty()) {
    for (I32 k = 0; k < GetColumnCount(); ++k) state->columnWidths << columnHeader->sectionSize(k);
  }
  if (view->isSortingEnabled() && columnHeader) {
    state->sortColumn = columnHeader->sortIndicatorSection();
    state->sortOrder = columnHeader->sortIndicatorOrder() == Qt::AscendingOrder ? 1 : 0;
  }
  if (QScrollBar* h = view->horizontalScrollBar(); h && h->isVisible()) state->horizontalScroll = h->value();
  if (QScrollBar* v = view->verticalScrollBar(); v && v->isVisible()) state->verticalScroll = v->value();
  VIEW_STATE* old = savedStates.value(0, nullptr);
  if (old && old != state) delete old;
  savedStates.insert(0, state);
  if (dataModel) {
    dataModel->savedRefreshRates = dataModel->refreshRates;
    dataModel->savedDisplayFormats = dataModel->displayFormats;
    dataModel->savedMemoryZones = dataModel->memoryZones;
  }
}

// Walks the data model itself: only rows it has made can be expanded (an
// expanded row holds its state as a kept role), so rows not made yet, such
// as the unseen elements of a long array, are passed over unmade.
void CModelViewWindow::BackupExpansion(const QModelIndex& index, VIEW_STATE* state, I32 depth) {
  if (!state || depth > kMaxStateDepth || !view || !view->model()) return;
  if (index.isValid()) {
    U32 id = ItemIdOf(index);
    if (!IsItemExpanded(index)) {
      state->expandedItems.remove(id);
      return;
    }
    state->expandedItems.insert(id, true);
  }
  const QAbstractItemModel* model = dataModel ? static_cast<const QAbstractItemModel*>(dataModel) : view->model();
  const int rows = model->rowCount(index);
  for (int r = ChildrenThatMayExpand(index, 0, rows, true); r < rows;
       r = ChildrenThatMayExpand(index, r + 1, rows, true)) {
    QModelIndex child = model->index(r, 0, index);
    if (child.isValid()) BackupExpansion(child, state, depth + 1);
  }
}

int CModelViewWindow::ChildrenThatMayExpand(const QModelIndex& parent, int row, int rows, bool madeOnly) const {
  if (!dataModel) return row;
  while (row < rows) {
    const int withChildren = dataModel->NextRowWithChildren(parent, row, rows);
    const int next = madeOnly ? dataModel->NextRowWithRoles(parent, withChildren, rows) : withChildren;
    if (next == row) return row;
    row = next;
  }
  return rows;
}

void CModelViewWindow::BackupCurrentItem(VIEW_STATE* state) {
  state->currentColumn = -1;
  state->currentItemPath.clear();
  QModelIndex i = view ? view->currentIndex() : QModelIndex();
  if (!i.isValid()) return;
  state->currentColumn = i.column();
  while (i.isValid() && state->currentItemPath.size() < kMaxStateDepth) {
    state->currentItemPath.prepend(i.row());
    i = i.parent();
  }
}

void CModelViewWindow::RestoreState(VIEW_STATE_ELEM_FLAGS flags) {
  VIEW_STATE* state = savedStates.value(0, nullptr);
  if (!savedStates.contains(0) || !IsOpen() || !state) return;
  if (dataModel) {
    dataModel->refreshRates = dataModel->savedRefreshRates;
    dataModel->displayFormats = dataModel->savedDisplayFormats;
    dataModel->memoryZones = dataModel->savedMemoryZones;
  }
  if (!(flags & VSE_NO_EXPANSION) && view) {
    view->setUpdatesEnabled(false);
    RestoreExpansion(QModelIndex(), state, 0);
    view->setUpdatesEnabled(true);
  }
  if (!(flags & VSE_NO_COLUMN_WIDTHS) && columnHeader) {
    for (I32 k = 0; k < GetColumnCount() && k < state->columnWidths.size(); ++k)
      columnHeader->resizeSection(k, state->columnWidths[k]);
  }
  if (!(flags & VSE_NO_SORT)) {
    if (CTreeView* tree = qobject_cast<CTreeView*>(view)) tree->SortByColumn(state->sortColumn, state->sortOrder);
  }
  if (!(flags & VSE_NO_SCROLL) && view) {
    if (QScrollBar* h = view->horizontalScrollBar(); h && state->horizontalScroll != -1)
      h->setValue(state->horizontalScroll);
    if (QScrollBar* v = view->verticalScrollBar(); v && state->verticalScroll != -1) v->setValue(state->verticalScroll);
  }
  if (!(flags & VSE_NO_CURRENT_ITEM) && view) {
    QModelIndex i = FindItemByPath(state->currentColumn, state->currentItemPath);
    if (i.isValid()) SelectItem(i);
  }
}

void CModelViewWindow::RestoreItemStates() { RestoreState(VSE_NO_EXPANSION); }

void CModelViewWindow::RestoreExpansion(const QModelIndex& index, VIEW_STATE* state, I32 depth) {
  if (!state || !view || !view->model() || !IsVisible() || depth > kMaxStateDepth) return;
  // The data model is walked and each row to expand mapped to the view's
  // model, so that leaves are never made just to be passed over.
  QAbstractItemModel* model = dataModel ? static_cast<QAbstractItemModel*>(dataModel) : view->model();
  if (!index.isValid()) {
    const int n = model->rowCount(QModelIndex());
    for (int r = ChildrenThatMayExpand(QModelIndex(), 0, n, false); r < n;
         r = ChildrenThatMayExpand(QModelIndex(), r + 1, n, false)) {
      QModelIndex child = model->index(r, 0, QModelIndex());
      if (child.isValid()) RestoreExpansion(child, state, depth + 1);
    }
    return;
  }
  if (!state->expandedItems.value(ItemIdOf(index), false)) return;
  ExpandItem(dataModel ? MapFromSource(index) : index);
  // Models may make an item's children only once it is expanded, so the
  // member limit bounds the walk, not the row count read before.
  const I64 limit = APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS);
  const int rows = int(qMin<I64>(limit, INT_MAX));
  for (int r = ChildrenThatMayExpand(index, 0, rows, false); r < rows;
       r = ChildrenThatMayExpand(index, r + 1, rows, false)) {
    QModelIndex child = model->index(r, 0, index);
    if (!child.isValid()) break;
    RestoreExpansion(child, state, depth + 1);
  }
}

QModelIndex CModelViewWindow::FindItemByPath(I32 column, const QList<I32>& path) const {
  if (path.isEmpty()) return QModelIndex();
  I32 c = column;
  if (c == -1) c = view ? view->currentIndex().column() : -1;
  const I32 rows = GetRowCount(false);
  I32 t = path[0] < rows - 1 ? path[0] : rows - 1;
  if (!view || !view->model()) return QModelIndex();
  QAbstractItemModel* model = view->model();
  QModelIndex i = model->index(t, 0, QModelIndex());
  const QRect viewport = view->viewport()->rect();
  for (int k = 1; i.isValid() && view->visualRect(i).intersects(viewport) && k < path.size(); ++k)
    i = model->index(path[k], c, i.siblingAtColumn(0));  // children hang below column 0
  return i;
}

void CModelViewWindow::OnProgramFileOpened(QString path) {
  if (path == programFile)
    pendingInit = 3;
  else if (!programFile.isEmpty())
    pendingInit = 2;
  else
    pendingInit = 1;
  if (IsVisible()) ProcessPendingInit();
  programFile = path;
}

void CModelViewWindow::ProcessPendingInit() {
  const I32 pending = pendingInit;
  pendingInit = 0;
  switch (pending) {
    case 1: Init(); break;
    case 2:
      Clear();
      Init();
      break;
    case 3:
      BackupState();
      Init();
      RestoreState(VSE_ALL);
      break;
    default: break;
  }
}

void CModelViewWindow::ClearStateBackup() {
  qDeleteAll(savedStates);
  savedStates.clear();
}
