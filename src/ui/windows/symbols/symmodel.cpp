// symmodel.cpp: the symbol tree model: shape (transparent pointers, lazy
// children), cell texts and roles, reads through the target-data cache and
// value writes; and its proxy (hidden member functions, member limit,
// filter search that stops at recursive types).
#include "ui/windows/symbols/symmodel.h"

#include <QColor>
#include <QMutexLocker>
#include <QTreeView>
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "device/device.h"
#include "elf/dwarf/dwarf_const.h"
#include "elf/parser/elf_query.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "ui/framework/window.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/treeview.h"

namespace {

enum { _COLUMNS = 8, _MAX_FILTER_ANCESTORS = 10 };

// A child row's internal id is its slot's address with the low bit set
// (symbols and slots are aligned); the next bit says its symbol may be made.
const quintptr _SLOT_BIT = 1, _SHOWN_BIT = 2, _SLOT_TAGS = 3;

const char* const _headers[_COLUMNS] = {"Name", "Value", "Location", "Size", "Refresh", "Type", "Access", "Scope"};
const int _headerFlags[_COLUMNS] = {0x1, 0x4, 0xC, 0x14, 0x14, 0x3, 0x3, 0x1};

bool _IsFunction(const CSymbol* s) { return s->handle && ELF_IsFunction(s->handle); }

// The most rows a parent has: one past the highest member display limit
// (the row at the limit is the limit's own). The rows past the limit are
// never shown, so a parent with more members (an array of a hundred
// million or two billion elements) has only these, and neither the
// proxy's mapping nor a walk over the rows goes through the rest.
int _RowsAtMost() {
  static const int rows = (int)qMin<U64>(CSymbolsDataModel::BoundMemberLimit(INT_MAX - 1) + 1, INT_MAX);
  return rows;
}

}  // namespace

bool CSymbolsDataModel::SameLocation(const ELF_SYM_LOC& a, const ELF_SYM_LOC& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count && i < 2; i++) {
    const ELF_LOC_PIECE& p = a.pieces[i];
    const ELF_LOC_PIECE& q = b.pieces[i];
    if (p.kind != q.kind || p.address != q.address || p.size != q.size || p.reg != q.reg || p.offset != q.offset ||
        p.value != q.value)
      return false;
  }
  return true;
}

namespace {

bool _TargetConnectedAndRunning() {
  const CDevice* d = CDevice::Instance();
  return d && d->IsConnected() && !d->IsHalted();
}

int _Pref(int id) { return (int)APPVAR_Get(id); }

QString _SizeText(const CSymbol* s, bool grouped) {
  if (s->bitSize) return QString::number(s->bitSize);
  return STR_FormatUInt64(s->size, grouped);
}

}  // namespace

CSymbolsDataModel::CSymbolsDataModel(QAbstractItemView* view) : CTableModel(view) {
  setObjectName(QStringLiteral("SymbolsDataModel"));
}

CSymbolsDataModel::~CSymbolsDataModel() { qDeleteAll(symbols); }

U64 CSymbolsDataModel::BoundMemberLimit(U64 count) {
  U64 least = 0, most = 0;
  if (!SYSVAR_GetRange(SYSVAR_GetByIndex(PREF_MAX_SYMBOL_MEMBERS), &least, &most)) return count;
  return qBound(least, count, most);
}

CSymbol* CSymbolsDataModel::SymbolOf(const QModelIndex& index) {
  if (!index.isValid()) return nullptr;
  const quintptr id = index.internalId();
  if (!(id & _SLOT_BIT)) return static_cast<CSymbol*>(index.internalPointer());
  if (!(id & _SHOWN_BIT)) return nullptr;
  const CHILD_SLOT* slot = reinterpret_cast<const CHILD_SLOT*>(id & ~_SLOT_TAGS);
  if (slot->made) return slot->made;
  CSymbol& c = ChildTarget(slot->parent)->GetChild((U32)index.row(), true);
  if (&c == &CSymbol::GetEmptySymbol()) return nullptr;
  slot->made = &c;
  return &c;
}

// The symbol whose children a row shows: a pointer's target when the target
// has members of its own, else the symbol itself.
CSymbol* CSymbolsDataModel::ChildTarget(CSymbol* s) {
  if (!IsPointer(s)) return s;
  CSymbol& t = s->GetChild(0, true);
  if (&t == &CSymbol::GetEmptySymbol()) return s;
  return (t.memberCount + t.baseCount) > 0 ? &t : s;
}

// Asked for every row the view lays out: the kept expansion is read
// directly, not through data().
bool CSymbolsDataModel::IsChildShown(const QModelIndex& p0, int row) const {
  if (expansion.value(GetItemId(p0), 0) != 0) return true;
  const int mode = GetChildSearchMode(p0);
  return mode == 1 || (mode == 2 && row == 0);
}

const CSymbolsDataModel::CHILD_SLOT* CSymbolsDataModel::SlotOf(CSymbol* parent, const QModelIndex& parentIndex,
                                                                int row) const {
  SLOT_TABLE& table = childSlots[parent];
  if (table.blocks.empty() && (parentIndex.internalId() & _SLOT_BIT)) {
    table.ownSlot = reinterpret_cast<const CHILD_SLOT*>(parentIndex.internalId() & ~_SLOT_TAGS);
    table.ownRow = parentIndex.row();
  }
  const size_t b = (size_t)row / SLOT_BLOCK;
  if (b >= table.blocks.size()) table.blocks.resize(b + 1);
  if (!table.blocks[b]) {
    table.blocks[b].reset(new CHILD_SLOT[SLOT_BLOCK]);
    for (int i = 0; i < SLOT_BLOCK; i++) table.blocks[b][i] = CHILD_SLOT{parent, nullptr};
  }
  return &table.blocks[b][(size_t)row % SLOT_BLOCK];
}

QModelIndex CSymbolsDataModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= _COLUMNS) return QModelIndex();
  if (!parent.isValid()) {
    if (row >= symbols.size()) return QModelIndex();
    return createIndex(row, column, symbols.at(row));
  }
  CSymbol* p = SymbolOf(parent);
  if (!p || row >= rowCount(parent)) return QModelIndex();
  // The row's identity says whether its symbol may be made: a row of a
  // folded parent shows nothing, and its item id (a hash of the empty
  // texts) is kept apart from the one the row gets once shown.
  const QModelIndex p0 = parent.siblingAtColumn(0);
  const quintptr tags = IsChildShown(p0, row) ? _SLOT_BIT | _SHOWN_BIT : _SLOT_BIT;
  return createIndex(row, column, (quintptr)SlotOf(p, p0, row) | tags);
}

QModelIndex CSymbolsDataModel::RowIndexOf(CSymbol* s, int column) const {
  auto it = childSlots.find(s);
  const CHILD_SLOT* own = it == childSlots.end() ? nullptr : it->second.ownSlot;
  if (!own) return createIndex(s->index, column, s);
  const int row = it->second.ownRow;
  const QModelIndex up = RowIndexOf(own->parent, 0);
  const quintptr tags = IsChildShown(up, row) ? _SLOT_BIT | _SHOWN_BIT : _SLOT_BIT;
  return createIndex(row, column, (quintptr)own | tags);
}

QModelIndex CSymbolsDataModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || !(child.internalId() & _SLOT_BIT)) return QModelIndex();
  const CHILD_SLOT* slot = reinterpret_cast<const CHILD_SLOT*>(child.internalId() & ~_SLOT_TAGS);
  return RowIndexOf(slot->parent, 0);
}

int CSymbolsDataModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return symbols.size();
  if (parent.column() > 0) return 0;
  CSymbol* s = SymbolOf(parent);
  if (!s) return 0;
  const CSymbol* t = ChildTarget(s);
  return (int)qMin<U64>((U64)t->memberCount + t->baseCount, (U64)_RowsAtMost());
}

int CSymbolsDataModel::columnCount(const QModelIndex&) const { return _COLUMNS; }

bool CSymbolsDataModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return true;
  // The view asks this of every row it lays out: an element not made yet
  // answers as the first does (elements share their shape) and stays unmade.
  if ((parent.internalId() & _SLOT_TAGS) == _SLOT_TAGS) {
    const CHILD_SLOT* slot = reinterpret_cast<const CHILD_SLOT*>(parent.internalId() & ~_SLOT_TAGS);
    CSymbol* owner = ChildTarget(slot->parent);
    if (owner->typeTag == DW_TAG_array_type && !owner->children.count(parent.row())) {
      const CSymbol& first = owner->GetChild(0, true);
      return &first != &CSymbol::GetEmptySymbol() && (first.memberCount + first.baseCount) > 0;
    }
  }
  const CSymbol* s = SymbolOf(parent);
  return s && (s->memberCount + s->baseCount) > 0;
}

// A row whose symbol is not made yet (an element the view lays out) is
// not made for the question: it answers no.
bool CSymbolsDataModel::HasElementRows(const QModelIndex& parent) const {
  if (!parent.isValid()) return false;
  const quintptr id = parent.internalId();
  CSymbol* s = (id & _SLOT_BIT) ? reinterpret_cast<const CHILD_SLOT*>(id & ~_SLOT_TAGS)->made
                                : static_cast<CSymbol*>(parent.internalPointer());
  return s && ChildTarget(s)->typeTag == DW_TAG_array_type;
}

bool CSymbolsDataModel::removeRows(int, int, const QModelIndex&) { return false; }

bool CSymbolsDataModel::IsMemberDisplayLimited() const { return true; }

// Only rows whose symbols are made can hold kept roles.
int CSymbolsDataModel::NextRowWithRoles(const QModelIndex& parent, int row, int rows) const {
  CSymbol* p = parent.isValid() ? SymbolOf(parent.siblingAtColumn(0)) : nullptr;
  if (!p) return parent.isValid() ? rows : row;
  const auto& made = ChildTarget(p)->children;
  auto it = made.lower_bound(row);
  return it == made.end() ? rows : qMin(it->first, rows);
}

// The elements of an array share their shape: the first tells for all.
int CSymbolsDataModel::NextRowWithChildren(const QModelIndex& parent, int row, int rows) const {
  CSymbol* p = parent.isValid() ? SymbolOf(parent.siblingAtColumn(0)) : nullptr;
  if (!p || row >= rows) return row;
  CSymbol* owner = ChildTarget(p);
  if (owner->typeTag != DW_TAG_array_type) return row;
  const CSymbol& first = owner->GetChild(0, true);
  return &first != &CSymbol::GetEmptySymbol() && (first.memberCount + first.baseCount) > 0 ? row : rows;
}

QString CSymbolsDataModel::GetCellText(const QModelIndex& index) const {
  const CSymbol* s = SymbolOf(index);
  if (!s || !s->IsValid()) return QString();
  switch (index.column()) {
    case 0: return _IsFunction(s) ? ELF_GetSymDisplayName(s->handle) : s->GetName();
    case 1: return s->GetValueText((U32)data(index, ROLE_DISPLAY_FORMAT).toInt(), true, true, true, true);
    case 2: return s->GetLocationText(true, false);
    case 3: return _SizeText(s, true);
    case 5: return s->GetTypeName((I32)ProgramSrcLanguage);
    case 6:
      if (!s->handle) return QString();
      switch (ELF_GetSymAccess(s->handle)) {
        case 1: return QStringLiteral("public");
        case 2: return QStringLiteral("protected");
        case 3: return QStringLiteral("private");
        default: return QString();
      }
    case 7: {
      if (!s->handle) return QString();
      QMutexLocker lock(&ProgramInfoMutex);
      return ELF_GetSymScopePrefix(s->handle);
    }
    default: return QString();
  }
}

QString CSymbolsDataModel::GetNoValueReason(const QModelIndex& index) const {
  const CSymbol* s = SymbolOf(index);
  if (!s || !s->IsValid()) return QString();
  auto it = failedReads.constFind(GetItemId(index));
  return it == failedReads.constEnd() ? QString() : *it;
}

QVariant CSymbolsDataModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return CTableModel::data(index, role);
  CSymbol* s = SymbolOf(index);
  switch (role) {
    case Qt::DisplayRole: return GetCellText(index);
    case Qt::DecorationRole: {
      if (index.column() != 0 || !s || !s->IsValid()) return QVariant();
      // Asked for every row painted: the address (an evaluation of the
      // row's location) only when there are watchpoints to match.
      const CDevice* d = CDevice::Instance();
      if (!d || d->GetWPCount() == 0) return QVariant();
      const U64 addr = s->GetAddress();
      if (addr == (U64)-1) return QVariant();
      std::vector<WP> wps(256);
      d->CopyWatchpointList(wps.data());
      for (int i = 0; i < d->GetWPCount() && i < 256; i++)
        if (wps[i].Addr == addr && wps[i].State == BP_STATE_ON) return GUI_GetIcon(QStringLiteral("watchpoint-small.png"));
      return QVariant();
    }
    case Qt::EditRole:
      if (index.column() == 1 && s)
        return s->GetEditValueText((U32)data(index, ROLE_DISPLAY_FORMAT).toInt());
      return GetCellText(index);
    case Qt::ToolTipRole: {
      QVariant tip = CTableModel::data(index, role);
      const QString reason = GetNoValueReason(index.siblingAtColumn(0));
      if (reason.isEmpty()) return tip;
      QString text = tip.toString();
      if (!text.isEmpty()) text += QStringLiteral("\n");
      return text + reason;
    }
    case ROLE_SORT_VALUE: {
      if (!s || !s->IsValid()) return QVariant();
      bool ok = false;
      switch (index.column()) {
        case 0:
        case 1: {
          const U64 v = s->GetValueU64(ok);
          return ok ? QVariant(qulonglong(v)) : QVariant(qlonglong(-1));
        }
        case 2: return qulonglong(s->GetAddress());
        case 3: return qulonglong(s->size);
        default: return QVariant();
      }
    }
    // Rows not made yet have no symbol to compare.
    case ROLE_SORTABLE: return s != nullptr;
    case ROLE_KEY_TEXT:
      if (!s || !s->IsValid()) return QString();
      if (index.column() == 0) return s->GetFullExpression();
      return GetCellText(index);
    case ROLE_EXPORT_TEXT: {
      QString text;
      if (s && s->IsValid()) {
        if (index.column() == 1)
          text = s->GetValueText((U32)data(index, ROLE_DISPLAY_FORMAT).toInt(), true, true, false, true);
        else if (index.column() == 2)
          text = s->GetLocationText(false, true);
        else if (index.column() == 3)
          text = _SizeText(s, false);
      }
      return text.isEmpty() ? GetCellText(index) : text;
    }
    case ROLE_NODE_ICON: {
      if (!s || !s->IsValid() || (s->memberCount + s->baseCount) != 0) return QVariant();
      if (!_IsFunction(s) && !(s->handle && ELF_GetFuncPointerTarget(s->handle))) return QVariant();
      const QColor bg = data(index, Qt::BackgroundRole).value<QColor>();
      return GUI_GetPixmap(bg.lightness() >= 100 ? QStringLiteral("function-single.png")
                                                 : QStringLiteral("function-single-bright.png"),
                           true);
    }
    case ROLE_FILTER_DESCENT: return GetChildSearchMode(index);
    case ROLE_TOTAL_VALUE:
      if (index.column() == 0) return 1;
      if (index.column() == 3 && s) return double(s->size);
      return QVariant();
    case ROLE_SYNTAX_LANG:
      if (index.column() == 5 || index.column() == 6) return ProgramSrcLanguage == ELF_LANG_RUST ? 5 : 2;
      return QVariant();
    case ROLE_EXTRA_ROW: {
      if (s) return (s->IsRoot() || !s->GetParent()) ? index.row() == symbols.size() : false;
      return !index.parent().isValid();
    }
    case ROLE_VALUE_CELL: return index.column() == 1;
    case ROLE_TOOLTIP_TITLE_COLUMN: return 0;
    default: return CTableModel::data(index, role);
  }
}

QVariant CSymbolsDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && section >= 0 && section < _COLUMNS) {
    if (role == Qt::DisplayRole) return QString::fromLatin1(_headers[section]);
    if (role == ROLE_COLUMN_FLAGS) return _headerFlags[section];
  }
  return CTableModel::headerData(section, orientation, role);
}

int CSymbolsDataModel::GetChildSearchMode(const QModelIndex& index) const {
  if (!CTableModel::data(index, ROLE_FILTER_ACTIVE).toBool()) return 0;
  int ancestors = 0;
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) ancestors++;
  const CSymbol* s = SymbolOf(index);
  if (ancestors > _MAX_FILTER_ANCESTORS || !s) return 0;
  if (s->typeTag == DW_TAG_array_type) return 2;
  if (IsPointer(s)) return 0;
  return 1;
}

void CSymbolsDataModel::DropPlaceholders() { childSlots.clear(); }

void CSymbolsDataModel::TakeSymbols(QList<CSymbol*> list) {
  qDeleteAll(symbols);
  symbols = list;
  for (int i = 0; i < symbols.size(); i++) symbols[i]->index = i;
  DropPlaceholders();
  failedReads.clear();
  blockRows.clear();
  waitingReads.clear();
  waitingTexts.clear();
  rowPlaces.clear();
  movedRows.clear();
}

void CSymbolsDataModel::Clear() {
  BeginResetModel();
  TakeSymbols({});
  EndResetModel();
  CTableModel::Clear();
}

void CSymbolsDataModel::ResetUpdateStates() {
  for (CSymbol* s : symbols) s->ClearValues();
  updateStates.clear();
  failedReads.clear();
  blockRows.clear();
  waitingReads.clear();
  waitingTexts.clear();
}

bool CSymbolsDataModel::IsSameSymbolList(const QList<CSymbol>& list) const {
  if (list.size() != symbols.size()) return false;
  for (int i = 0; i < list.size(); i++) {
    const CSymbol* s = symbols.at(i);
    if (s->handle != list.at(i).handle || s->name != list.at(i).name) return false;
    if (!SameLocation(s->GetDataLocation(), list.at(i).GetDataLocation())) return false;
  }
  return true;
}

CWindow* CSymbolsDataModel::FindOwningWindow() const {
  for (QWidget* w = view; w; w = w->parentWidget())
    if (CWindow* win = qobject_cast<CWindow*>(w)) return win;
  return nullptr;
}

bool CSymbolsDataModel::IsReadAllowed() const {
  const CWindow* w = FindOwningWindow();
  if (w && w->TestFlag(WF_LIVE)) return true;
  return !_TargetConnectedAndRunning();
}

QString CSymbolsDataModel::ZoneOf(const QModelIndex& index) const { return data(index, ROLE_MEMORY_ZONE).toString(); }

namespace {

// A key of a data location: equal places give equal keys.
U64 _PlaceKey(const ELF_SYM_LOC& loc) {
  U64 h = 1469598103934665603ull;
  const auto mix = [&h](U64 v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  mix((U64)(I64)loc.count);
  for (int i = 0; i < loc.count && i < 2; i++) {
    const ELF_LOC_PIECE& p = loc.pieces[i];
    mix((U64)(I64)p.kind);
    mix(p.address);
    mix((U64)p.size);
    mix((U64)(I64)p.reg);
    mix((U64)p.offset);
    mix((U64)p.value);
  }
  return h;
}

}  // namespace

void CSymbolsDataModel::NotePlace(uint id, const ELF_SYM_LOC& loc) {
  const U64 key = _PlaceKey(loc);
  auto it = rowPlaces.find(id);
  if (it == rowPlaces.end()) {
    // A row read for the first time was painted at its current place.
    rowPlaces.insert(id, key);
  } else if (*it != key) {
    *it = key;
    movedRows.insert(id);
  }
}

void CSymbolsDataModel::MarkReadyWithoutRead(const QModelIndex& index, uint id) {
  updateStates.insert(id, ITEM_DATA_READY);
  if (movedRows.contains(id)) MarkRowChanged(index);
}

void CSymbolsDataModel::MarkRowChanged(const QModelIndex& given) {
  const QModelIndex index = given.siblingAtColumn(0);
  const bool moved = movedRows.remove(GetItemId(index));
  const CSymbol* s = SymbolOf(index);
  // Only the value cell shows what a read gives (its text, its change
  // colour, its failure): the other cells stay as painted unless the place
  // moved. A pointer's row also shows whether it can unfold; a change
  // inside a data call is announced later, by the row.
  if (moved || !s || IsPointer(s) || IsInDataCall()) {
    EmitDataChanged(index, index.siblingAtColumn(_COLUMNS - 1));
    return;
  }
  const QModelIndex value = index.siblingAtColumn(1);
  emit dataChanged(value, value);
}

QModelIndexList CSymbolsDataModel::GetPointerAncestors(const QModelIndex& index) const {
  QModelIndexList out;
  for (QModelIndex up = parent(index); up.isValid(); up = parent(up))
    if (IsPointer(SymbolOf(up))) out << up;
  return out;
}

void CSymbolsDataModel::UpdateItem(const QModelIndex& given) {
  if (!IsReadAllowed()) return;
  const QModelIndex index = given.siblingAtColumn(0);
  CSymbol* s = SymbolOf(index);
  if (!s || !s->IsValid()) return;
  const QModelIndexList pointers = GetPointerAncestors(index);
  for (const QModelIndex& p : pointers)
    if (data(p, ROLE_UPDATE_STATE).toInt() == ITEM_UPDATE_REQUESTED) return;
  for (const QModelIndex& p : pointers) {
    const QVariant st = data(p, ROLE_UPDATE_STATE);
    if (!st.isValid() || st.toInt() == ITEM_UPDATE_REQUIRED) {
      UpdateItem(p);
      return;
    }
  }
  const uint id = GetItemId(index);
  const ELF_SYM_LOC loc = s->GetDataLocation();
  NotePlace(id, loc);
  if (loc.count == 0) {
    const bool changed = s->SetValue(QByteArray());
    s->SetTextValue(QByteArray());
    if (data(index, ROLE_UPDATE_STATE).toInt() != ITEM_DATA_READY || !updateStates.contains(id)) {
      // Asked again at every stop: the row is repainted only when it looks
      // different (it just lost its place, or its change colour fades).
      const QString reason = QStringLiteral("no data location at this point of the program");
      const auto before = failedReads.constFind(id);
      const bool reasonChanged = before == failedReads.constEnd() || *before != reason;
      updateStates.insert(id, ITEM_DATA_READY);
      failedReads.insert(id, reason);
      if (movedRows.contains(id) || RowLooksChanged(index, changed, reasonChanged)) MarkRowChanged(index);
    } else if (movedRows.contains(id)) {
      MarkRowChanged(index);
    }
    return;
  }
  if (s->typeTag == DW_TAG_structure_type || s->typeTag == DW_TAG_union_type || s->typeTag == DW_TAG_class_type) {
    MarkReadyWithoutRead(index, id);
    return;
  }
  CDeviceDataManager* dm = CDeviceDataManager::Instance();
  CDeviceDataListener* listener = dataListener;
  const QByteArray zone = ZoneOf(index).toUtf8();
  const char* z = zone.isEmpty() ? nullptr : zone.constData();
  const U8 width = (U8)(APPVAR_Get(VAR_ACCESS_WIDTH) & 0xFF);
  if (s->typeTag == DW_TAG_array_type) {
    const I64 count = s->ShowsTextValue() ? qMin((I64)s->size, (I64)_Pref(PREF_MAX_STRING_LEN)) : 0;
    if (count <= 0) {
      MarkReadyWithoutRead(index, id);
      return;
    }
    updateStates.insert(id, ITEM_UPDATE_REQUESTED);
    if (synchronousRead || !listener) {
      QByteArray bytes((int)count, 0), status((int)count, 0);
      dm->ReadMem(s->GetAddress(), z, (U32)count, 0, width, 0, (U8*)bytes.data(), (U8*)status.data());
      OnItemDataReady(nullptr, index, bytes, status);
    } else {
      const CDevice* d = CDevice::Instance();
      U64 addr = 0;
      U32 size = 0;
      int region = 0;
      if (d && d->IsHalted() && GetRowMemory(index, s, &addr, &size, &region))
        ReadAheadRows(index, addr, size, region, zone, width, d->GetSymDataFlags(false));
      ReadTextAsync(index, s->GetAddress(), (U32)count, z, width);
    }
    return;
  }
  if (s->IsWideBitField()) {
    // Its unit is read in two parts, through the target-data cache.
    updateStates.insert(id, ITEM_UPDATE_REQUESTED);
    OnItemDataReady(nullptr, index, s->ReadValue());
    return;
  }
  if (s->size >= 1 && s->size <= 8 && !_IsFunction(s)) {
    const CDevice* d = CDevice::Instance();
    const U32 flags = d ? d->GetSymDataFlags(false) : 0;
    updateStates.insert(id, ITEM_UPDATE_REQUESTED);
    if (synchronousRead || !listener) {
      QByteArray bytes((int)s->size, 0);
      if (dm->ReadSymData(loc, (U32)s->size, z, bytes.data()) < 0) bytes.clear();
      OnItemDataReady(nullptr, index, bytes);
      return;
    }
    if (d && d->IsHalted()) {
      ReadAheadElements(s, loc, z, width, flags);
      U64 addr = 0;
      U32 size = 0;
      int region = 0;
      if (GetRowMemory(index, s, &addr, &size, &region)) ReadAheadRows(index, addr, size, region, zone, width, flags);
    }
    askingRow = index;
    const int state = dm->ReadSymDataAsync(listener, loc, (U32)s->size, flags, z);
    askingRow = QModelIndex();
    if (state < 0) {
      OnItemDataReady(nullptr, index, QByteArray());
    } else if (state == CS_PENDING) {
      // Rows whose answers never come (a disconnect drops the requests)
      // would pile up: past a bound the table starts afresh, and answers
      // find their rows by the walk.
      enum { _MAX_WAITING_READS = 65536 };
      if (waitingReads.size() >= _MAX_WAITING_READS) waitingReads.clear();
      waitingReads.insert(loc.count > 0 ? loc.pieces[0].address : 0, WAITING_READ{index, loc, (U32)s->size});
    }
    return;
  }
  updateStates.insert(id, ITEM_DATA_READY);
}

// Whether bytes lie wholly in one section the program places in memory (its
// RAM and flash): reads there have no side effects, unlike a peripheral's.
static bool _InProgramSection(U64 start, U64 size) {
  if (size == 0 || start + size < start) return false;
  const I32 section = ELFAPI_FindSectionOfAddr(start);
  return section >= 0 && ELFAPI_FindSectionOfAddr(start + size - 1) == section;
}

// An element of an array is read with the elements around it: the blocks
// (a power of two of elements, at least a page of rows) that hold a page of
// rows before it to two pages after it, within the array's own bytes. The
// rows on screen then wait for one read instead of one each, and a page
// scrolled to finds its rows in the target-data cache, answered before it
// is painted. Only while halted (the cache is dropped at every run) and
// only for an array of the program's own memory: a peripheral's registers
// are read when shown, never ahead.
void CSymbolsDataModel::ReadAheadElements(const CSymbol* s, const ELF_SYM_LOC& loc, const char* zone, U8 width,
                                          U32 flags) const {
  const CSymbol* array = s->parent;
  if (!array || array->typeTag != DW_TAG_array_type || s->bitSize || loc.count != 1 || !ELFAPI_IsMemoryLocation(loc)) return;
  const U64 start = array->GetAddress();
  const U64 at = s->GetAddress();
  const U64 count = array->size / s->size;
  if (count < 2 || at < start || (at - start) % s->size != 0 || (at - start) / s->size >= count) return;
  if (!_InProgramSection(start, array->size)) return;
  U64 page = 32;
  if (view && rowHeight > 0) page = (U64)qBound(16, view->viewport()->height() / rowHeight + 1, 1024);
  U64 block = 16;
  while (block < page) block *= 2;
  const U64 element = (at - start) / s->size;
  const U64 first = (element > page ? element - page : 0) / block * block;
  const U64 last = qMin(count, (element + 2 * page) / block * block + block);
  zone = CDeviceDataManager::GetAccessMemZone(zone);
  // A look into the cache first: it forgets what it holds once the target
  // has run since, so that what is read again is known.
  CDeviceDataManager* dm = CDeviceDataManager::Instance();
  const U64 from = start + first * s->size;
  dm->ReadMemFromCache(from, 0, zone, nullptr);
  dm->ReadInvalidatedMemAsync(from, (U32)((last - first) * s->size), zone, 0, width, flags, 3);
}

bool CSymbolsDataModel::GetRowMemory(const QModelIndex&, const CSymbol* s, U64* addr, U32* size, int* region) const {
  if (!s || !s->IsValid() || s->bitSize || _IsFunction(s)) return false;
  U64 n = 0;
  if (s->typeTag == DW_TAG_array_type) {
    if (!s->ShowsTextValue()) return false;
    n = (U64)qMax((I64)0, qMin((I64)s->size, (I64)_Pref(PREF_MAX_STRING_LEN)));
    *addr = s->GetAddress();
  } else {
    if (s->size < 1 || s->size > 8 || s->typeTag == DW_TAG_structure_type || s->typeTag == DW_TAG_union_type || s->typeTag == DW_TAG_class_type) return false;
    const ELF_SYM_LOC loc = s->GetDataLocation();
    if (loc.count != 1 || loc.pieces[0].kind != LOC_ADDR) return false;
    n = s->size;
    *addr = loc.pieces[0].address;
  }
  if (n == 0 || *addr == (U64)-1 || *addr + n < *addr) return false;
  *size = (U32)n;
  const I32 section = ELFAPI_FindSectionOfAddr(*addr);
  if (section >= 0 && ELFAPI_FindSectionOfAddr(*addr + n - 1) == section) {
    *region = section;
    return true;
  }
  // A local's own place (not memory a pointer leads to) is in its frame.
  if (s->IsLocal() && !s->IsBehindPointer()) {
    *region = -2;
    return true;
  }
  return false;
}

// The rows on screen that wait for their values are read a block per run
// of nearby ranges (of one section of the program, or of the frames'
// locals) instead of a read each: their own reads then find their bytes on
// the way and wait for the block. The first row whose bytes the
// target-data cache lacks asks for it, so a stop costs a few reads however
// many rows are shown. The bytes between two ranges are read too, up to
// _BLOCK_GAP of them, as another request costs more than they do; a row
// alone in its block, and a row of anything but the program's own memory
// (a peripheral's registers), is read alone. A row that a block read fails
// on is read again on its own (ReadAgainAlone), so that it fails for its
// own bytes only.
void CSymbolsDataModel::ReadAheadRows(const QModelIndex& index, U64 addr, U32 size, int region,
                                      const QByteArray& zone, U8 width, U32 flags) {
  enum { _BLOCK_GAP = 64, _MAX_BLOCK = 0x1000 };
  if (readingAlone || !treeView) return;
  CDeviceDataManager* dm = CDeviceDataManager::Instance();
  const char* z = CDeviceDataManager::GetAccessMemZone(zone.isEmpty() ? nullptr : zone.constData());
  if (dm->ReadMemFromCache(addr, size, z, nullptr) != CS_INVALID) return;
  struct ROW_BYTES {
    int region;
    U64 start, end;
    uint id;
  };
  std::vector<ROW_BYTES> ranges{{region, addr, addr + size, GetItemId(index)}};
  for (const QModelIndex& v : treeView->GetViewportRowIndexes(0)) {
    const QModelIndex m = MapToSource(v);
    if (!m.isValid() || m == index || !IsItemUpdateRequired(m)) continue;
    bool waits = false;
    for (const QModelIndex& p : GetPointerAncestors(m))
      if (data(p, ROLE_UPDATE_STATE).toInt() != ITEM_DATA_READY) waits = true;
    U64 a = 0;
    U32 n = 0;
    int r = 0;
    if (waits || !GetRowMemory(m, SymbolOf(m), &a, &n, &r) || ZoneOf(m).toUtf8() != zone) continue;
    ranges.push_back({r, a, a + n, GetItemId(m)});
  }
  if (ranges.size() < 2) return;
  std::sort(ranges.begin(), ranges.end(), [](const ROW_BYTES& a, const ROW_BYTES& b) {
    return a.region != b.region ? a.region < b.region : a.start < b.start;
  });
  for (size_t i = 0; i < ranges.size();) {
    U64 end = ranges[i].end;
    size_t j = i + 1;
    for (; j < ranges.size() && ranges[j].region == ranges[i].region && ranges[j].start <= end + _BLOCK_GAP; j++) {
      const U64 e = qMax(end, ranges[j].end);
      if (e - ranges[i].start > _MAX_BLOCK) break;
      end = e;
    }
    if (j - i >= 2) {
      dm->ReadInvalidatedMemAsync(ranges[i].start, (U32)(end - ranges[i].start), z, 0, width, flags, 3);
      for (size_t k = i; k < j; k++) blockRows.insert(ranges[k].id);
    }
    i = j;
  }
}

QModelIndexList CSymbolsDataModel::TakeWaitingRows(const ELF_SYM_LOC& loc, U32 size) {
  QModelIndexList out;
  const U64 key = loc.count > 0 ? loc.pieces[0].address : 0;
  for (auto it = waitingReads.find(key); it != waitingReads.end() && it.key() == key;) {
    if (it->size != size || !SameLocation(it->loc, loc)) {
      ++it;
      continue;
    }
    if (it->row.isValid()) out << QModelIndex(it->row);
    it = waitingReads.erase(it);
  }
  return out;
}

QModelIndexList CSymbolsDataModel::TakeWaitingTextRows(U64 addr, U32 count) {
  QModelIndexList out;
  for (auto it = waitingTexts.find(addr); it != waitingTexts.end() && it.key() == addr;) {
    if (it->count != count) {
      ++it;
      continue;
    }
    if (it->row.isValid()) out << QModelIndex(it->row);
    it = waitingTexts.erase(it);
  }
  return out;
}

void CSymbolsDataModel::ReadTextAsync(const QModelIndex& index, U64 addr, U32 count, const char* zone, U8 width) {
  if (!dataListener) return;
  // An answer the cache gives at once is the asking row's; a later one
  // finds its rows in the table instead of walking the rows on screen.
  const QModelIndex saved = askingRow;
  askingRow = index.siblingAtColumn(0);
  const int state = CDeviceDataManager::Instance()->ReadMemAsync(dataListener, addr, count, zone, 0, width, 0, 3);
  askingRow = saved;
  if (state != CS_PENDING) return;
  enum { _MAX_WAITING_TEXTS = 65536 };
  if (waitingTexts.size() >= _MAX_WAITING_TEXTS) waitingTexts.clear();
  waitingTexts.insert(addr, WAITING_TEXT{QPersistentModelIndex(index.siblingAtColumn(0)), count});
}

bool CSymbolsDataModel::RowLooksChanged(const QModelIndex& index, bool valueChanged, bool failureChanged) const {
  if (valueChanged || failureChanged) return true;
  // Levels 1 to 3 are drawn in the change colours; a row at 4 was at 3
  // when last drawn.
  const QVariant age = data(index, ROLE_CHANGE_AGE);
  const int level = age.isValid() ? age.toInt() : 0;
  return !age.isValid() || (level >= 1 && level <= 4);
}

bool CSymbolsDataModel::ReadAgainAlone(const QModelIndex& index) {
  const uint id = GetItemId(index);
  if (!blockRows.remove(id)) return false;
  // Blocks are read while halted only: an answer after a run or a
  // disconnect is the row's own.
  const CDevice* d = CDevice::Instance();
  if (!d || !d->IsConnected() || !d->IsHalted()) return false;
  U64 addr = 0;
  U32 size = 0;
  int region = 0;
  if (!GetRowMemory(index, SymbolOf(index), &addr, &size, &region)) return false;
  const QByteArray zone = ZoneOf(index).toUtf8();
  CDeviceDataManager::Instance()->ForgetMem(addr, size, zone.isEmpty() ? nullptr : zone.constData());
  updateStates.insert(id, ITEM_UPDATE_REQUIRED);
  const bool saved = readingAlone;
  readingAlone = true;
  UpdateItem(index);
  readingAlone = saved;
  return true;
}

void CSymbolsDataModel::OnItemDataReady(CWindow* window, const QModelIndex& given, QByteArray bytes) {
  const QModelIndex index = given.siblingAtColumn(0);
  CSymbol* s = SymbolOf(index);
  if (!s) return;
  if (bytes.isEmpty() && window && ReadAgainAlone(index)) return;
  const uint id = GetItemId(index);
  blockRows.remove(id);
  const bool changed = s->SetValue(bytes);
  const bool failedBefore = failedReads.contains(id);
  if (bytes.isEmpty())
    failedReads.insert(id, QStringLiteral("data readout error"));
  else
    failedReads.remove(id);
  updateStates.insert(id, ITEM_DATA_READY);
  if (IsPointer(s) && s->ShowsTextValue() && (changed || (s->textValue.isEmpty() && s->constValue.isEmpty()))) {
    bool ok = false;
    const U64 target = s->GetValueU64(ok);
    const int count = _Pref(PREF_MAX_STRING_LEN);
    if (ok && target != 0 && count > 0) {
      CDeviceDataManager* dm = CDeviceDataManager::Instance();
      const QByteArray zone = ZoneOf(index).toUtf8();
      const char* z = zone.isEmpty() ? nullptr : zone.constData();
      const U8 width = (U8)(APPVAR_Get(VAR_ACCESS_WIDTH) & 0xFF);
      CDeviceDataListener* listener = window ? dataListener : nullptr;
      if (synchronousRead || !listener) {
        QByteArray data(count, 0), status(count, 0);
        if (dm->ReadMem(target, z, (U32)count, 0, width, 0, (U8*)data.data(), (U8*)status.data()) == count)
          OnItemDataReady(nullptr, index, data, status);
      } else {
        ReadTextAsync(index, target, (U32)count, z, width);
      }
    }
  }
  if (IsPointer(s)) {
    MarkChildrenUnread(index);
    UpdateChildren(index);
  }
  // A stop reads every row on screen again: only the rows that look
  // different are repainted.
  if (movedRows.contains(id) || RowLooksChanged(index, changed, failedBefore != bytes.isEmpty()))
    MarkRowChanged(index);
}

void CSymbolsDataModel::OnItemDataReady(CWindow* window, const QModelIndex& given, QByteArray bytes,
                                        QByteArray status) {
  const QModelIndex index = given.siblingAtColumn(0);
  CSymbol* s = SymbolOf(index);
  if (!s) return;
  for (char c : status)
    if (c != 0) {
      bytes.clear();
      break;
    }
  if (bytes.isEmpty() && window && ReadAgainAlone(index)) return;
  const uint id = GetItemId(index);
  blockRows.remove(id);
  const QByteArray before = s->textValue;
  s->SetTextValue(bytes);
  updateStates.insert(id, ITEM_DATA_READY);
  if (movedRows.contains(id) || RowLooksChanged(index, s->textValue != before, false)) MarkRowChanged(index);
}

// The rows under an expanded row are to be read again: their states are
// set without a change notice, as a row waiting for its read still shows
// its last value; it is repainted when its answer makes it look different.
void CSymbolsDataModel::MarkChildrenUnread(const QModelIndex& index) {
  if (!index.isValid() || data(index, ROLE_EXPANDED).toInt() == 0) return;
  const int rows = rowCount(index);
  for (int r = NextRowWithRoles(index, 0, rows); r < rows; r = NextRowWithRoles(index, r + 1, rows)) {
    const QModelIndex c = this->index(r, 0, index);
    updateStates.insert(GetItemId(c), ITEM_UPDATE_REQUIRED);
    MarkChildrenUnread(c);
  }
}

void CSymbolsDataModel::UpdateChildren(const QModelIndex& index) {
  if (data(index, ROLE_EXPANDED).toInt() == 0) return;
  QModelIndexList chain;
  if (view) {
    const QModelIndex top = MapToSource(view->indexAt(QPoint(0, 0)));
    if (top.isValid()) chain = GetPointerAncestors(top);
  }
  // Rows not made yet are read when they are first shown.
  const int rows = rowCount(index);
  for (int r = NextRowWithRoles(index, 0, rows); r < rows; r = NextRowWithRoles(index, r + 1, rows)) {
    const QModelIndex c = this->index(r, 0, index);
    if (!SymbolOf(c)) continue;
    if (IsItemUpdateRequired(c) || chain.contains(c)) UpdateItem(c);
  }
}

bool CSymbolsDataModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  CSymbol* s = SymbolOf(index);
  if (role != Qt::EditRole || index.column() != 1 || !s) return CTableModel::setData(index, value, role);
  const QString text = value.toString();
  const int format = data(index, ROLE_DISPLAY_FORMAT).toInt();
  int base;
  if (text.contains(QLatin1String("b'")))
    base = 2;
  else if (text.contains(QLatin1String("0x")))
    base = 16;
  else if (format == 0)
    base = IsPointer(s) ? 16 : 0;
  else
    base = format;
  bool isText = false;
  QByteArray bytes = text.isEmpty() ? QByteArray() : s->ParseValueText(text, (U32)base, isText);
  const CDevice* d = CDevice::Instance();
  if (bytes.isEmpty() || !d || !d->IsConnected()) return false;
  CDeviceDataManager* dm = CDeviceDataManager::Instance();
  const QByteArray zone = ZoneOf(index).toUtf8();
  const char* z = zone.isEmpty() ? nullptr : zone.constData();
  auto refuse = [&]() {
    LOG_GuiError(QString::fromUtf8(MSG_Format(MSG_INVALID_INPUT, nullptr, 0, text.toUtf8().constData(),
                                              s->GetName().toUtf8().constData())));
    return false;
  };
  if (isText) {
    if (s->typeTag == DW_TAG_base_type || (s->typeTag != DW_TAG_array_type && !IsPointer(s))) {
      if ((U64)bytes.size() > s->size) return refuse();
    } else {
      const QByteArray current = s->textValue.isEmpty() ? s->GetConstValueBytes() : s->textValue;
      if (bytes != current && !bytes.endsWith('\0')) bytes.append('\0');
      // A text for an array must fit it with its zero: the bytes behind the
      // array belong to other variables.
      if (s->typeTag == DW_TAG_array_type && (U64)bytes.size() > s->size) return refuse();
    }
    U64 addr = (U64)-1;
    if (s->typeTag == DW_TAG_array_type) {
      addr = s->GetAddress();
    } else if (IsPointer(s)) {
      bool ok = false;
      const U64 v = s->GetValueU64(ok);
      if (ok && v) addr = v;
    } else {
      addr = s->GetAddress();
    }
    if (addr == (U64)-1) return refuse();
    dm->WriteMem(addr, (U32)bytes.size(), (const U8*)bytes.constData(), 0, d->GetMemWriteFlagsAt(addr), z);
    return true;
  }
  const QByteArray current = s->value.isEmpty() ? s->constValue : s->value;
  if (bytes == current) return false;
  // Only a value kept in memory or registers can be written: a constant, a
  // value the program computes or a pointer it does not keep has no such
  // place, an optimised-out one none at all.
  const ELF_SYM_LOC loc = s->GetDataLocation();
  const auto cannot = [&](const char* why) {
    LOG_GuiError(QStringLiteral("Cannot write symbol %1: %2").arg(s->GetName(), QLatin1String(why)));
    return false;
  };
  bool computed = false, none = loc.count <= 0;
  for (int i = 0; i < loc.count && i < 2; i++) {
    const I32 k = loc.pieces[i].kind;
    computed |= k == LOC_CONST || k == LOC_STACK_VALUE || k == LOC_EXPR || k == LOC_IMPLICIT_POINTER;
    none |= k == LOC_NONE;
  }
  if (none && s->constValue.isEmpty()) return cannot("its value is optimized out");
  if (none) computed = true;  // a constant the debugging information gives
  if (computed) return cannot("its value is not an lvalue");
  const I64 offset = s->GetLocationOffset();
  if (offset != 0) {
    U64 v = 0;
    memcpy(&v, bytes.constData(), (size_t)qMin(8, (int)bytes.size()));
    v -= (U64)offset;
    bytes = QByteArray((const char*)&v, 8);
  }
  if (dm->WriteSymDataAsync(loc, (U32)s->size, z, d->GetMemWriteFlagsAt(s->GetAddress()),
                            (const U8*)bytes.constData()) != 0)
    return cannot("its place cannot be written");
  return true;
}

// --- the proxy ------------------------------------------------------------------

bool CSymbolsDataProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (!sourceParent.isValid()) return CSortFilter::filterAcceptsRow(sourceRow, sourceParent);
  const CSymbol* p = CSymbolsDataModel::SymbolOf(sourceParent);
  if (APPVAR_Get(PREF_HIDE_MEMBER_FUNCS) && p && sourceModel()) {
    int hides = _HidesMember(p, sourceRow);
    if (hides < 0) {
      // An expression's result without a type entry (such as "&object"):
      // the child row's own symbol tells.
      const QModelIndex child = sourceModel()->index(sourceRow, 0, sourceParent);
      if (!CSymbolsDataModel::SymbolOf(child)) (void)sourceModel()->data(child);
      const CSymbol* c = CSymbolsDataModel::SymbolOf(child);
      hides = c && _IsFunction(c) ? 1 : 0;
    }
    if (hides > 0) return false;
  }
  if (sourceRow > (int)APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS)) return false;
  return CSortFilter::filterAcceptsRow(sourceRow, sourceParent);
}

// Asked of every row the view lays out. The platform's answer maps the
// row's children (each one filtered, then all sorted) also while the row is
// folded: tens of milliseconds at each layout for an array of a hundred
// thousand elements. An array's elements are hidden only by a column
// filter (the member limit keeps the first of them), so without one the
// source model tells.
bool CSymbolsDataProxyModel::hasChildren(const QModelIndex& parent) const {
  if (parent.isValid() && filters.isEmpty() && model && model == sourceModel()) {
    const QModelIndex source = mapToSource(parent);
    if (model->HasElementRows(source)) return sourceModel()->hasChildren(source);
  }
  return CSortFilter::hasChildren(parent);
}

// Whether child `row` of a parent is a member function (or the parent is
// a function): 1 yes, 0 no, -1 when the parent has no type entry to ask.
int CSymbolsDataProxyModel::_HidesMember(const CSymbol* p, int row) {
  if (_IsFunction(p)) return 1;
  // Elements: asked for each of an array's rows when the proxy maps them.
  if (p->typeTag == DW_TAG_array_type) return 0;
  {
    // The parent's type: from its debug entry, or for an expression's
    // result (such as "&object") from its type description.
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_SYM_HANDLE t = 0;
    if (p->handle && ELF_IsDieHandle(p->handle)) {
      t = ELFAPI_GetSymResolvedType(p->handle, true);
    } else if (p->type.typeHandle && ELF_IsDieHandle(p->type.typeHandle)) {
      t = p->type.typeHandle;
      const U32 tag = ELF_GetSymTag(t);
      if (tag != DW_TAG_class_type && tag != DW_TAG_pointer_type && tag != DW_TAG_structure_type && tag != DW_TAG_union_type) t = ELFAPI_GetSymResolvedType(t, true);
    }
    if (!t) return -1;
    if (ELF_GetSymTag(t) == DW_TAG_pointer_type) t = ELFAPI_GetSymResolvedType(t, true);
    if (t && row < (int)ELF_GetSymMemberCount(t)) {
      const ELF_SYM_HANDLE m = ELFAPI_GetSymMember(t, (U32)row);
      if (m && ELF_IsFunction(m)) return 1;
    }
  }
  return 0;
}

void CSymbolsDataProxyModel::BuildMatchTable(const QModelIndex& index, int depth) {
  if (depth >= (int)APPVAR_Get(PREF_MAX_STRUCT_DEPTH) || !index.isValid()) return;
  const CSymbol* s = CSymbolsDataModel::SymbolOf(index);
  if (!s) return;
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
    const CSymbol* a = CSymbolsDataModel::SymbolOf(up.siblingAtColumn(index.column()));
    if (a && a->handle && a->handle == s->handle) return;
  }
  CSortFilter::BuildMatchTable(index, depth);
}
