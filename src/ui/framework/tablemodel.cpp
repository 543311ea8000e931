// tablemodel.cpp: CTableModel.
#include "ui/framework/tablemodel.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QHeaderView>
#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QSize>
#include <algorithm>
#include <utility>

#include "device/device.h"
#include "foundation/data/ranges.h"
#include "ui/framework/sortfilter.h"
#include "ui/framework/window.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tooltip.h"
#include "ui/widgets/treeview.h"

enum { _MAX_ID_TEXTS = 100 };

static int _RowHeight() {
  // A model read without a GUI (a register name table in a console program)
  // has no fonts to measure.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  return std::max(GUI_GetLineHeight(FONT_ITEM_NAME), GUI_GetLineHeight(FONT_ITEM_VALUE)) + 3;
}

CTableModel::CTableModel(QAbstractItemView* v)
    : QAbstractTableModel(v),
      view(v),
      treeView(qobject_cast<CTreeView*>(v)),
      defaultDisplayFormat(DISPLAY_FORMAT_DEFAULT),
      distinctTopLevelIds(false),
      rowHeight(_RowHeight()),
      synchronousRead(0) {
  _WatchTopLevelRows();
}

CTableModel::~CTableModel() = default;

// --- identity ------------------------------------------------------------------

int CTableModel::CalcTopLevelRowId(QMultiHash<U32, I32>& cache, const QModelIndex& index) {
  if (!index.isValid()) return 0;
  auto hash = [](const QModelIndex& i) { return UTIL_HashString(i.data(ROLE_KEY_TEXT).toString()); };
  if (cache.isEmpty()) {
    for (int row = 0;; ++row) {
      const QModelIndex sibling = index.sibling(row, index.column());
      if (!sibling.isValid()) break;
      cache.insert(hash(sibling), row);
    }
  }
  QList<I32> rows = cache.values(hash(index));
  if (rows.size() < 2) return 0;
  std::sort(rows.begin(), rows.end());
  return int(rows.indexOf(index.row()));
}

void CTableModel::_WatchTopLevelRows() {
  // Rows of a name are numbered by position: any change of the top level's
  // rows or of their names renumbers them.
  auto topLevel = [this](const QModelIndex& parent) {
    if (!parent.isValid()) topLevelNames.clear();
  };
  connect(this, &QAbstractItemModel::rowsInserted, this, topLevel);
  connect(this, &QAbstractItemModel::rowsRemoved, this, topLevel);
  connect(this, &QAbstractItemModel::rowsMoved, this,
          [this](const QModelIndex& from, int, int, const QModelIndex& to) {
            if (!from.isValid() || !to.isValid()) topLevelNames.clear();
          });
  connect(this, &QAbstractItemModel::modelReset, this, [this] { topLevelNames.clear(); });
  connect(this, &QAbstractItemModel::layoutChanged, this, [this] { topLevelNames.clear(); });
  connect(this, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles) {
            if (topLeft.isValid() && !topLeft.parent().isValid() &&
                (roles.isEmpty() || roles.contains(ROLE_KEY_TEXT)))
              topLevelNames.clear();
          });
}

uint CTableModel::CalcItemId(const QModelIndex& index) const {
  if (!index.isValid()) return 0;
  const QModelIndex parentIndex = index.parent();
  if (!parentIndex.isValid()) {
    U32 h = UTIL_HashString(data(index, ROLE_KEY_TEXT).toString());
    if (distinctTopLevelIds) h = h * 31u + U32(CalcTopLevelRowId(topLevelNames, index));
    return h;
  }
  U32 h = 23;
  QModelIndex i = index;
  for (int n = 0; i.isValid() && n < _MAX_ID_TEXTS; ++n) {
    const QModelIndex up = i.parent();
    const QString text = up.isValid() ? data(i, Qt::DisplayRole).toString() : data(i, ROLE_KEY_TEXT).toString();
    h = h * 31u + UTIL_HashString(text);
    i = up;
  }
  return h;
}

uint CTableModel::GetItemId(const QModelIndex& index) const {
  if (index.row() < 0 || index.column() < 0 || !index.model()) return 0;
  const QModelIndex first = index.column() == 0 ? index : index.siblingAtColumn(0);
  // Rows without an internal identifier (flat models built on the default
  // index()) would all share one cache key; their ids are computed each time.
  if (first.internalId() == 0) return CalcItemId(first);
  const U32 key = U32(first.internalId());
  U32 id = 0;
  if (itemIdCache.Find(key, id)) return id;
  id = CalcItemId(first);
  itemIdCache.insert(key, id);
  return id;
}

uint HashAddrRanges(const QAddrRanges& ranges) {
  U32 h = 23;
  for (const CAddrRange& r : ranges) {
    h = h * 31u + U32(r.start);
    h = h * 31u + U32(r.End());
  }
  return h;
}

// --- row structure ----------------------------------------------------------------

void CTableModel::BeginInsertRows(const QModelIndex& parent, int first, int last) {
  beginInsertRows(parent, first, last);
  topLevelNames.clear();
}

void CTableModel::EndInsertRows() { endInsertRows(); }

void CTableModel::BeginResetModel() {
  beginResetModel();
  itemIdCache.clear();
  topLevelNames.clear();
}

void CTableModel::EndResetModel() { endResetModel(); }

bool CTableModel::IsMemberDisplayLimited() const { return false; }

int CTableModel::NextRowWithRoles(const QModelIndex&, int row, int) const { return row; }

int CTableModel::NextRowWithChildren(const QModelIndex&, int row, int) const { return row; }

bool CTableModel::HasElementRows(const QModelIndex&) const { return false; }

void CTableModel::Clear() {
  BeginResetModel();
  removeRows(0, rowCount(), QModelIndex());
  ClearRowState();
  EndResetModel();
}

void CTableModel::ClearRowState() {
  columnWidthHints.clear();
  refreshRates.clear();
  memoryZones.clear();
  prevValues.clear();
  changeAges.clear();
  updateStates.clear();
  displayFormats.clear();
  expansion.clear();
  topLevelNames.clear();
  itemIdCache.clear();
}

void CTableModel::ReserveRowState(int rows) {
  if (rows <= 0) return;
  itemIdCache.reserve(itemIdCache.size() + size_t(rows));
  updateStates.reserve(updateStates.size() + rows);
  prevValues.reserve(prevValues.size() + rows);
  changeAges.reserve(changeAges.size() + rows);
}

// --- update states -------------------------------------------------------------------

void CTableModel::ResetUpdateStates() { updateStates.clear(); }

void CTableModel::ResetUpdateState(const QModelIndex& index) {
  updateStates.remove(data(index, ROLE_ITEM_ID).toUInt());
}

void CTableModel::UpdateItem(const QModelIndex&) {}

bool CTableModel::IsItemUpdateRequired(const QModelIndex& index) const {
  if (!index.isValid() || !view) return false;
  if (data(index, ROLE_UPDATE_STATE).toInt() != ITEM_UPDATE_REQUIRED) return false;
  const QRect rect = view->visualRect(MapFromSource(index));
  return rect.intersects(view->viewport()->rect());
}

void CTableModel::OnItemDataReady(CWindow*, const QModelIndex&, QByteArray) {}
void CTableModel::OnItemDataReady(CWindow*, const QModelIndex&, QByteArray, QByteArray) {}

// --- kept roles ----------------------------------------------------------------------

void CTableModel::SetItemRoleRecursive(const QModelIndex& index, int role, uint value, bool recurse,
                                       bool applyToItem) {
  if (!index.isValid()) return;
  if (applyToItem) {
    if (role == ROLE_EXPANDED) {
      setData(index, value, role);
    } else if (data(index, role).toUInt() != value) {
      setData(index, value, role);
      EmitDataChanged(index, index);
    } else if (role == ROLE_UPDATE_STATE && value == ITEM_DATA_READY) {
      EmitDataChanged(index, index);
    }
  }
  if (recurse && data(index, ROLE_EXPANDED).toInt() != 0) {
    const int rows = rowCount(index);
    // An update state set back to "required" is what a row without one
    // has already.
    if (role == ROLE_UPDATE_STATE && value == ITEM_UPDATE_REQUIRED) {
      for (int i = NextRowWithRoles(index, 0, rows); i < rows; i = NextRowWithRoles(index, i + 1, rows))
        SetItemRoleRecursive(this->index(i, index.column(), index), role, value, true, true);
      return;
    }
    for (int i = 0; i < rows; ++i) SetItemRoleRecursive(this->index(i, index.column(), index), role, value, true, true);
  }
}

void CTableModel::ResetRefreshRates(const QModelIndex& index) {
  if (!index.isValid()) return;
  refreshRates.remove(data(index, ROLE_ITEM_ID).toUInt());
  if (data(index, ROLE_EXPANDED).toInt() == 0) return;
  const int rows = rowCount(index);
  for (int i = NextRowWithRoles(index, 0, rows); i < rows; i = NextRowWithRoles(index, i + 1, rows))
    ResetRefreshRates(this->index(i, index.column(), index));
}

// Ages stop at 255: a wrap would bring a long-unchanged value back to the
// change colours.
void CTableModel::IncrementChangeAges() { ++changeStops; }

U8 CTableModel::ChangeAgeNow(const CHANGE_AGE& a) const {
  const U64 age = (U64)a.age + (U32)(changeStops - a.stop);
  return age < 255 ? (U8)age : (U8)255;
}

void CTableModel::RemoveItemRole(const QModelIndex& index, int role) {
  const U32 id = data(index, ROLE_ITEM_ID).toUInt();
  switch (role) {
    case ROLE_UPDATE_STATE: updateStates.remove(id); break;
    case ROLE_REFRESH_RATE: refreshRates.remove(id); break;
    case ROLE_MEMORY_ZONE: memoryZones.remove(id); break;
    case ROLE_EXPANDED: expansion.remove(id); break;
    default: break;
  }
}

template <typename T>
static void _RemoveValue(QHash<U32, T>& table, T value) {
  table.removeIf([value](const typename QHash<U32, T>::iterator& it) { return it.value() == value; });
}

void CTableModel::RemoveItemRoleValue(int role, uint value) {
  switch (role) {
    case ROLE_PREV_VALUE: _RemoveValue<U64>(prevValues, U64(value)); break;
    case ROLE_CHANGE_AGE:
      changeAges.removeIf([this, value](const QHash<U32, CHANGE_AGE>::iterator& it) {
        return ChangeAgeNow(it.value()) == U8(value);
      });
      break;
    case ROLE_DISPLAY_FORMAT: _RemoveValue<U8>(displayFormats, U8(value)); break;
    case ROLE_UPDATE_STATE: _RemoveValue<U8>(updateStates, U8(value)); break;
    case ROLE_REFRESH_RATE: _RemoveValue<I32>(refreshRates, I32(value)); break;
    case ROLE_EXPANDED: _RemoveValue<U8>(expansion, U8(value)); break;
    default: break;
  }
}

// --- change notification ---------------------------------------------------------------

void CTableModel::EmitDataChanged(const QModelIndex& a, const QModelIndex& b) {
  if (a.isValid() || b.isValid()) {
    EmitRangeChanged(a, b);
    return;
  }
  const int rows = rowCount();
  const int cols = columnCount();
  if (rows <= 0 || cols <= 0) return;
  EmitRangeChanged(index(0, 0), index(rows - 1, cols - 1));
}

void CTableModel::EmitRangeChanged(const QModelIndex& a, const QModelIndex& b) {
  if (m_dataCalls > 0) {
    if (m_deferredChanges.isEmpty())
      QMetaObject::invokeMethod(this, [this] { _FlushDeferredChanges(); }, Qt::QueuedConnection);
    m_deferredChanges.append({QPersistentModelIndex(a), QPersistentModelIndex(b)});
    return;
  }
  if (view && a == b) {
    const QModelIndex m = MapFromSource(a);
    QAbstractItemModel* shown = view->model();
    if (!m.isValid() || !shown) return;
    QModelIndex first, last;
    for (int c = 0;; ++c) {
      const QModelIndex cell = m.siblingAtColumn(c);
      if (!cell.isValid()) break;
      if (!first.isValid()) first = cell;
      last = cell;
    }
    if (first.isValid()) emit dataChanged(MapToSource(first), MapToSource(last));
    return;
  }
  emit dataChanged(a, b);
}

// A range whose rows went meanwhile (a reset) is dropped: the reset has
// told the views of everything.
void CTableModel::_FlushDeferredChanges() {
  const auto changes = std::exchange(m_deferredChanges, {});
  for (const auto& c : changes)
    if (c.first.isValid() && c.second.isValid()) EmitRangeChanged(c.first, c.second);
}

const CSymbol* CTableModel::SymbolAt(const QModelIndex&) const { return nullptr; }

// --- helpers ---------------------------------------------------------------------------------

bool CTableModel::IsLastTopLevelRow(const QModelIndex& index) const {
  return !index.parent().isValid() && index.row() + 1 == rowCount();
}

static QAbstractProxyModel* _Proxy(const QAbstractItemView* view, const CTableModel* model) {
  if (!view || !view->model() || view->model() == model) return nullptr;
  return qobject_cast<QAbstractProxyModel*>(view->model());
}

QModelIndex CTableModel::MapToSource(const QModelIndex& index) const {
  QAbstractProxyModel* proxy = _Proxy(view, this);
  return proxy ? proxy->mapToSource(index) : index;
}

QModelIndex CTableModel::MapFromSource(const QModelIndex& index) const {
  QAbstractProxyModel* proxy = _Proxy(view, this);
  return proxy ? proxy->mapFromSource(index) : index;
}

int CTableModel::GetColumnFlags(int column) const {
  return headerData(column, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt();
}

bool CTableModel::IsValueColumn(int column) const {
  const int f = GetColumnFlags(column);
  return (f & CF_VALUE_FONT) || !(f & CF_NAME);
}

QFont CTableModel::GetColumnFont(int column) const {
  return GUI_GetFont(IsValueColumn(column) ? FONT_ITEM_VALUE : FONT_ITEM_NAME);
}

CWindow* CTableModel::OwningWindow() const {
  for (QWidget* w = view; w; w = w->parentWidget())
    if (CWindow* window = qobject_cast<CWindow*>(w)) return window;
  return nullptr;
}

QVariant CTableModel::GetRowToolTip(const QModelIndex& index) const {
  int titleColumn = -1;
  QString title;
  const QVariant t = data(index, ROLE_TOOLTIP_TITLE_COLUMN);
  if (t.isValid()) {
    titleColumn = t.toInt();
    title = data(this->index(index.row(), titleColumn, index.parent()), Qt::DisplayRole).toString();
  }
  QStringList names, values;
  const int cols = columnCount(index.parent());
  for (int c = 0; c < cols; ++c) {
    if (c == titleColumn) continue;
    const QString text = data(this->index(index.row(), c, index.parent()), Qt::DisplayRole).toString().trimmed();
    if (text.isEmpty()) continue;
    names.append(headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed());
    values.append(text);
  }
  CToolTip* tip = CToolTip::Instance();
  tip->Clear();
  tip->SetDescription(title);
  tip->SetItems(names, values);
  return QString();
}

QVariant CTableModel::GetRowBackground(const QModelIndex& index) const {
  if (!treeView) return QVariant();
  const QModelIndex m = MapFromSource(index);
  const QColor base = GUI_GetBaseColor();
  if (!m.isValid()) return base;
  if (treeView->IsInCurrentRow(m)) {
    if (treeView->hasFocus()) return GUI_GetColor(COLOR_SELECTION_HIGHLIGHT);
    return QApplication::palette().color(QPalette::Inactive, QPalette::Highlight);
  }
  const CDevice* device = CDevice::Instance();
  if (!device || !device->IsConnected() || m.data(ROLE_READ_ONLY).toInt() != 0) return base;
  if (m.data(ROLE_VALUE_CELL).toInt() != 0) return CTreeView::GetChangeLevelColor(m, base, false);
  return base;
}

QModelIndex CTableModel::sibling(int row, int column, const QModelIndex& idx) const {
  if (!idx.isValid()) return QModelIndex();
  if (row == idx.row() && column == idx.column()) return idx;
  return index(row, column, idx.parent());
}

// --- Qt answers ----------------------------------------------------------------------------------

QVariant CTableModel::data(const QModelIndex& index, int role) const {
  switch (role) {
    case Qt::DecorationRole: {
      if (!data(index, ROLE_DROPDOWN_CHOICES).isValid()) return QVariant();
      const QColor background = data(index, Qt::BackgroundRole).value<QColor>();
      return GUI_GetIcon(background.lightness() > 100 ? "menu-indicator-small.png" : "menu-indicator-small-white.png");
    }
    case Qt::EditRole: return data(index, Qt::DisplayRole).toString();
    case Qt::ToolTipRole: return GetRowToolTip(index);
    case Qt::FontRole: return GetColumnFont(index.column());
    case Qt::TextAlignmentRole: return headerData(index.column(), Qt::Horizontal, Qt::TextAlignmentRole);
    case Qt::BackgroundRole: return GetRowBackground(index);
    case Qt::ForegroundRole:
      return treeView ? QVariant(treeView->GetItemTextColor(MapFromSource(index))) : QVariant();
    case Qt::SizeHintRole:
      return QSize(columnWidthHints.contains(index.column()) ? 1 : 27, rowHeight);
    case ROLE_ITEM_ID: return GetItemId(index);
    case ROLE_KEY_TEXT: return data(index, Qt::DisplayRole).toString();
    case ROLE_FILTER_DESCENT: return (GetColumnFlags(index.column()) & CF_NUMERIC) ? 0 : 1;
    case ROLE_FILTER_ACTIVE: {
      const CSortFilter* proxy = view ? qobject_cast<const CSortFilter*>(view->model()) : nullptr;
      if (!proxy) return QVariant();
      return !proxy->filters.isEmpty();
    }
    case ROLE_DECORATION_POS:
      return data(index, ROLE_DROPDOWN_CHOICES).isValid() ? QVariant(1) : QVariant();
    case ROLE_READ_ONLY: {
      const Qt::ItemFlags f = flags(index);
      return (int(f) & (ITEM_FLAG_READ_ONLY | Qt::ItemIsDropEnabled)) ? 1 : 0;
    }
    default: break;
  }
  if (role < ROLE_PREV_VALUE || role > ROLE_EXPANDED) return QVariant();
  const U32 id = data(index, ROLE_ITEM_ID).toUInt();
  switch (role) {
    case ROLE_PREV_VALUE: {
      auto it = prevValues.constFind(id);
      return it == prevValues.constEnd() ? QVariant() : QVariant(qulonglong(*it));
    }
    case ROLE_CHANGE_AGE: {
      auto it = changeAges.constFind(id);
      return it == changeAges.constEnd() ? QVariant() : QVariant(int(ChangeAgeNow(*it)));
    }
    case ROLE_UPDATE_STATE: {
      auto it = updateStates.constFind(id);
      return it == updateStates.constEnd() ? QVariant() : QVariant(int(*it));
    }
    case ROLE_EXPANDED: {
      auto it = expansion.constFind(id);
      return it == expansion.constEnd() ? QVariant() : QVariant(int(*it));
    }
    case ROLE_DISPLAY_FORMAT: {
      auto it = displayFormats.constFind(id);
      if (it != displayFormats.constEnd()) return int(*it);
      return defaultDisplayFormat != 0 ? QVariant(int(defaultDisplayFormat)) : QVariant();
    }
    case ROLE_REFRESH_RATE: {
      auto it = refreshRates.constFind(id);
      if (it != refreshRates.constEnd()) return int(*it);
      const QModelIndex up = index.parent();
      return up.isValid() ? data(up, ROLE_REFRESH_RATE) : QVariant();
    }
    case ROLE_MEMORY_ZONE: {
      auto it = memoryZones.constFind(id);
      if (it != memoryZones.constEnd()) return *it;
      const QModelIndex up = index.parent();
      return up.isValid() ? data(up, ROLE_MEMORY_ZONE) : QVariant();
    }
    default: return QVariant();
  }
}

bool CTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid()) return false;
  const U32 id = data(index, ROLE_ITEM_ID).toUInt();
  switch (role) {
    case ROLE_PREV_VALUE: prevValues.insert(id, value.toULongLong()); return false;
    case ROLE_CHANGE_AGE: changeAges.insert(id, CHANGE_AGE{U8(value.toUInt()), changeStops}); return false;
    case ROLE_DISPLAY_FORMAT: displayFormats.insert(id, U8(value.toUInt())); return false;
    case ROLE_UPDATE_STATE: updateStates.insert(id, U8(value.toUInt())); return false;
    case ROLE_EXPANDED: expansion.insert(id, U8(value.toUInt())); return false;
    case ROLE_REFRESH_RATE: refreshRates.insert(id, value.toInt()); return false;
    case ROLE_MEMORY_ZONE: memoryZones.insert(id, value.toString()); return false;
    default: return QAbstractTableModel::setData(index, value, role);
  }
}

QVariant CTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  switch (role) {
    case Qt::FontRole: return GUI_GetFont(FONT_TABLE_HEADER);
    case Qt::TextAlignmentRole:
      if (GetColumnFlags(section) & (CF_HEX | CF_DEC)) return int(Qt::AlignRight | Qt::AlignVCenter);
      break;
    case Qt::SizeHintRole: {
      if (orientation != Qt::Horizontal) break;
      const int hint = columnWidthHints.value(section, 0);
      const int height = treeView ? treeView->header()->sizeHint().height() : GUI_GetLineHeight(FONT_TABLE_HEADER);
      return QSize(hint != 0 ? hint : 27, height);
    }
    case Qt::InitialSortOrderRole: return int(Qt::AscendingOrder);
    case ROLE_DISPLAY_FORMAT: {
      const int f = GetColumnFlags(section);
      if (f & CF_HEX) return int(DISPLAY_FORMAT_HEX);
      if (f & CF_DEC) return int(DISPLAY_FORMAT_DEC);
      if (f & CF_BIN) return int(DISPLAY_FORMAT_BINARY);
      return int(defaultDisplayFormat & 0xFF);
    }
    case ROLE_VALUE_COLUMN: return IsValueColumn(section);
    default: break;
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

bool CTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
  if (orientation != Qt::Horizontal) return false;
  if (role == Qt::EditRole) editableColumns.insert(section, value.toInt() != 0);
  else if (role == Qt::SizeHintRole) columnWidthHints.insert(section, value.toInt());
  else QAbstractTableModel::setHeaderData(section, orientation, value, role);
  return false;
}

Qt::ItemFlags CTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::ItemIsEnabled;
  const CWindow* window = OwningWindow();
  const bool editable = editableColumns.value(index.column(), false) ||
                        (window && window->TestFlag(WF_ENTRY_ROW) && IsLastTopLevelRow(index));
  const bool allowed = window && (window->IsActive() || (window->GetFlags() & WF_LIVE));
  if (!allowed) return Qt::ItemFlags(ITEM_FLAG_READ_ONLY | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled);
  return editable ? (Qt::ItemIsEnabled | Qt::ItemIsEditable) : Qt::ItemFlags(Qt::ItemIsEnabled);
}
