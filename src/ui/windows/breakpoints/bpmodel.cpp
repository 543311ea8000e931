// bpmodel.cpp: the breakpoint tree (rows built from the store, merged so
// that rows keep their places), its check boxes, and the vector-catch table.
#include "ui/windows/breakpoints/bpmodel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMutexLocker>
#include <QPalette>
#include <QSize>

#include "commands/cmdrun.h"
#include "core/corehost.h"
#include "foundation/app/cmdids.h"
#include "foundation/text/numformat.h"
#include "foundation/uitypes.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/itemdelegate.h"
#include "ui/widgets/style.h"

// ---- Items -----------------------------------------------------------------------------

static QString _ExportAddr(U64 address) { return STR_FormatHexGrouped(address, BP_AddrDigits(), true, false, false); }

// A valid source position makes a source row, even if the record also has an address; otherwise
// the row is keyed by address. ColorRanges is filled together with ExtrasText and holds offsets
// into it, so the text must not be altered afterwards without the ranges.
CBreakpointItem::CBreakpointItem(const CBreakpoint& bp) {
  State = bp.State;
  KindText = QStringLiteral("Code");
  Icon = GUI_GetIcon(QStringLiteral("breakpoint-small.png"));
  ExtrasText = BPVIEW_Description(bp, &ColorRanges);
  if (bp.SrcLoc.IsValid()) {
    Kind = BP_ITEM_SRC;
    Key = ((U64)bp.SrcLoc.fileNo << 32) | bp.SrcLoc.line;
    ItemId = BP_PairKey(bp.SrcLoc.fileNo, bp.SrcLoc.line);
    // Held to the end of this branch, so that the function, the line's address and the symbol name
    // are all read from the same program information.
    QMutexLocker lock(&ProgramInfoMutex);
    const CSrcLoc line(bp.SrcLoc.fileNo, bp.SrcLoc.line);
    const ELF_SYM_HANDLE func = ELF_GetFuncAtSrcLoc(line);
    const U64 first = ELF_GetSrcLineAddr(line);
    // The function's name is shown only if the line's first address is the function's own. With a
    // function at 0x8000, a line starting at 0x8000 shows the name, and a line starting at 0x8010
    // shows its file position. The ~0 test keeps a line without an address from matching.
    LocationText = (func && first != ~0ull && ELF_GetSymAddr(func) == first) ? ELF_GetSymDisplayName(func)
                                                                            : bp.SrcLoc.ToText();
    ExportLocationText = bp.SrcLoc.ToFilePathText();
  } else {
    Kind = BP_ITEM_ADDR;
    Key = bp.Address;
    ItemId = bp.Address;
    LocationText = BP_FormatAddrDisplay(bp.Address);
    ExportLocationText = _ExportAddr(bp.Address);
  }
}

// Address and mask together identify the row, so two data breakpoints on one address with
// different masks stay separate. GetWatchpointAt() compares both.
CBreakpointItem::CBreakpointItem(const CWatchpoint& wp) {
  Kind = BP_ITEM_DATA;
  Key = wp.Addr;
  Key2 = wp.AddrMask;
  ItemId = BP_PairKey(wp.Addr, wp.AddrMask);
  State = (U32)wp.State;
  KindText = QStringLiteral("Data");
  Icon = GUI_GetIcon(QStringLiteral("watchpoint-small.png"));
  LocationText = wp.GetLocationText(true);
  // An empty SymbolName means the data breakpoint was given by address, and the hex address is
  // exported instead.
  ExportLocationText = wp.SymbolName[0] ? wp.GetSymbolName() : _ExportAddr(wp.Addr);
  ExtrasText = wp.GetDescription();
}

// The operation is part of the key, so a start and a stop point at the same address are two rows.
// An operation other than start is shown as a stop.
CBreakpointItem::CBreakpointItem(const TP& tp) {
  const bool start = tp.Op == TP_OP_START_TRACE;
  Kind = start ? BP_ITEM_TRACE_START : BP_ITEM_TRACE_STOP;
  Key = tp.Addr;
  Key2 = tp.Op;
  ItemId = BP_PairKey(tp.Op, tp.Addr);
  State = tp.State;
  KindText = start ? QStringLiteral("Trace Start") : QStringLiteral("Trace Stop");
  Icon = GUI_GetIcon(start ? QStringLiteral("tracepoint-12-start.png") : QStringLiteral("tracepoint-12-stop.png"));
  LocationText = TP_GetLocationText(tp);
  const CSrcLoc loc = TP_GetSrcLoc(tp);
  ExportLocationText = loc.IsValid() ? loc.ToFilePathText() : _ExportAddr(tp.Addr);
}

// Linear search by key, not by content: a row whose state or text has changed is still found.
// Returns -1 if the key is absent.
int BP_IndexOfItem(const CBreakpointItems& items, const CBreakpointItem& item) {
  for (int i = 0; i < items.size(); i++)
    if (items[i].SameKey(item)) return i;
  return -1;
}

// Order comes from the current rows, content from the fresh ones. With current A, B, C and fresh
// C, D, A the first loop gives A, C (B is gone from the store) and the second appends D, so the
// result is A, C, D.
CBreakpointItems BP_MergeItems(const CBreakpointItems& fresh, const CBreakpointItems& current) {
  CBreakpointItems merged;
  for (const CBreakpointItem& old : current) {
    const int i = BP_IndexOfItem(fresh, old);
    if (i >= 0) merged.append(fresh[i]);
  }
  for (const CBreakpointItem& item : fresh)
    if (BP_IndexOfItem(current, item) < 0) merged.append(item);
  // Splits the rows by kind without disturbing the order inside a group, so a new code breakpoint
  // lands after the existing code rows but before the data rows. A new item kind must be added to
  // one of these tests, or its rows vanish here.
  CBreakpointItems code, data, trace;
  for (const CBreakpointItem& item : merged) {
    if (item.Kind == BP_ITEM_SRC || item.Kind == BP_ITEM_ADDR) code.append(item);
    else if (item.Kind == BP_ITEM_DATA) data.append(item);
    else if (item.Kind == BP_ITEM_TRACE_START || item.Kind == BP_ITEM_TRACE_STOP) trace.append(item);
  }
  return code + data + trace;
}

CBreakpointsDataModel::CBreakpointsDataModel(QAbstractItemView* view) : CTableModel(view) {
  const CBreakpointState* store = Store();
  // The two signals bracket a change of the store. The reset has to begin before m_items is
  // replaced, because the views' indexes hold pointers into it, and may end only after the
  // rebuild. Each AboutToChange therefore needs its Changed.
  connect(store, &CBreakpointState::AboutToChange, this, [this] { BeginResetModel(); });
  connect(store, &CBreakpointState::Changed, this, [this] {
    RebuildItems();
    EndResetModel();
  });
  // A window made later shows what the session holds already.
  RebuildItems();
}

CBreakpointsDataModel::~CBreakpointsDataModel() = default;

// Builds new items for everything in the store, then merges them into the old order. Children
// arrive inside their fresh parent and are not merged, so they follow the order of
// GetDerivedBreakpoints().
void CBreakpointsDataModel::RebuildItems() {
  const CBreakpointState* store = Store();
  CBreakpointItems fresh;
  for (const CBreakpoint& bp : store->SrcLocBreakpoints()) {
    CBreakpointItem item(bp);
    for (const CBreakpoint& d : GetDerivedBreakpoints(bp)) item.Children.append(CBreakpointItem(d));
    fresh.append(item);
  }
  // Derived breakpoints already hang under their source row, so listing them here would show them
  // twice.
  for (const CBreakpoint& bp : store->AddrBreakpoints())
    if (!bp.IsDerived) fresh.append(CBreakpointItem(bp));
  for (const CWatchpoint& w : store->Watchpoints()) fresh.append(CBreakpointItem(w));
  for (const TP& tp : store->Tracepoints()) fresh.append(CBreakpointItem(tp));
  m_items = BP_MergeItems(fresh, m_items);
  // Has to follow the merge directly: the items now sit at new addresses, and the Row and Parent
  // values they carry are not valid for the new list.
  _SetItemRows();
  // The descriptions' coloured stretches, filed with the view's delegate.
  if (CItemDelegate* delegate = view ? qobject_cast<CItemDelegate*>(view->itemDelegate()) : nullptr) {
    // Ranges filed for the previous rows would colour the wrong text, so they go before the new
    // ones are added.
    delegate->ClearTextRanges();
    for (int r = 0; r < m_items.size(); r++) _RegisterColorRanges(delegate, index(r, 3, QModelIndex()));
  }
}

// Recurses into the children and stops at the first invalid index. It cannot ask rowCount(),
// because "at" is in column 3 and rowCount() reports children only for column 0.
void CBreakpointsDataModel::_RegisterColorRanges(CItemDelegate* delegate, const QModelIndex& at) {
  const CBreakpointItem* item = ItemAt(at);
  if (!item) return;
  QList<TEXT_RANGE> ranges;
  for (const TEXT_COLOR_RANGE& c : item->ColorRanges) ranges.append(TEXT_RANGE{c.Start, c.Length, c.Color});
  delegate->AddTextRanges(at, ranges);
  for (int j = 0; index(j, 3, at).isValid(); j++) _RegisterColorRanges(delegate, index(j, 3, at));
}

// Parent is the address of an element of m_items, so it holds only while that list is not resized
// or replaced. Call this after every such change, or parent() follows a dangling pointer.
void CBreakpointsDataModel::_SetItemRows() {
  for (int r = 0; r < m_items.size(); r++) {
    CBreakpointItem& item = m_items[r];
    item.Row = r;
    item.Parent = nullptr;
    for (int c = 0; c < item.Children.size(); c++) {
      item.Children[c].Row = c;
      item.Children[c].Parent = &item;
    }
  }
}

// The model test comes before the cast: the internal pointer of another model's index, such as a
// proxy's, is not a CBreakpointItem.
const CBreakpointItem* CBreakpointsDataModel::ItemAt(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return nullptr;
  return static_cast<const CBreakpointItem*>(index.internalPointer());
}

// ---- Rows to records ------------------------------------------------------------------

CBreakpoint CBreakpointsDataModel::GetBreakpointAt(const QModelIndex& index) const {
  // A row keeps only keys and display values, so the full record is looked up in the store again.
  // An index without a code breakpoint gives a default record.
  const CBreakpointItem* item = ItemAt(index);
  if (!item) return CBreakpoint();
  if (item->Kind == BP_ITEM_SRC) return Store()->SrcLocBreakpoints().value(BP_LINE_KEY((U32)(item->Key >> 32), (U32)item->Key));
  if (item->Kind == BP_ITEM_ADDR) return Store()->AddrBreakpoints().value(item->Key);
  return CBreakpoint();
}

CWatchpoint CBreakpointsDataModel::GetWatchpointAt(const QModelIndex& index) const {
  const CBreakpointItem* item = ItemAt(index);
  if (item && item->Kind == BP_ITEM_DATA)
    for (const CWatchpoint& w : Store()->Watchpoints())
      if (w.Addr == item->Key && w.AddrMask == item->Key2) return w;
  return CWatchpoint();
}

TP CBreakpointsDataModel::GetTracepointAt(const QModelIndex& index) const {
  const CBreakpointItem* item = ItemAt(index);
  if (item && (item->Kind == BP_ITEM_TRACE_START || item->Kind == BP_ITEM_TRACE_STOP))
    for (const TP& tp : Store()->Tracepoints())
      if (tp.Addr == item->Key && tp.Op == item->Key2) return tp;
  // No match, or a row of another kind, gives the cleared record, which callers must be ready for.
  return TP_Cleared();
}

// ---- Qt model --------------------------------------------------------------------------

int CBreakpointsDataModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return m_items.size();
  // By Qt's convention children hang under column 0 only; hasChildren() applies the same rule.
  if (parent.column() != 0) return 0;
  const CBreakpointItem* item = ItemAt(parent);
  return item ? item->Children.size() : 0;
}

int CBreakpointsDataModel::columnCount(const QModelIndex&) const { return 4; }

// Puts the address of the item itself into the index, for child and top-level rows alike; ItemAt()
// reads it back. Such an index dies with the next rebuild. The cast drops const only because
// createIndex() takes a plain void pointer.
QModelIndex CBreakpointsDataModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= 4 || row < 0) return QModelIndex();
  if (parent.isValid()) {
    const CBreakpointItem* item = ItemAt(parent);
    if (!item || row >= item->Children.size()) return QModelIndex();
    return createIndex(row, column, (void*)&item->Children[row]);
  }
  if (row >= m_items.size()) return QModelIndex();
  return createIndex(row, column, (void*)&m_items[row]);
}

QModelIndex CBreakpointsDataModel::parent(const QModelIndex& index) const {
  const CBreakpointItem* item = ItemAt(index);
  if (!item || !item->Parent) return QModelIndex();
  // The parent index is in column 0 whatever the child's column, matching rowCount(). Row must be
  // current, which _SetItemRows() sees to.
  return createIndex(item->Parent->Row, 0, (void*)item->Parent);
}

bool CBreakpointsDataModel::hasChildren(const QModelIndex& parent) const {
  // The root claims children even while the list is empty.
  if (!parent.isValid()) return true;
  if (parent.column() != 0) return false;
  const CBreakpointItem* item = ItemAt(parent);
  return item && !item->Children.isEmpty();
}

Qt::ItemFlags CBreakpointsDataModel::flags(const QModelIndex& index) const {
  // The invalid index stands for the root, the area outside the rows; this lets a view accept
  // drops there.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = CTableModel::flags(index);
  if (index.isValid() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant CBreakpointsDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < 4) {
    static const char* const titles[4] = {"", "Type", "Location", "Extras"};
    return QString::fromLatin1(titles[section]);
  }
  if (role == ROLE_COLUMN_FLAGS) return section == 0 ? 36 : 1;
  return CTableModel::headerData(section, orientation, role);
}

QVariant CBreakpointsDataModel::data(const QModelIndex& index, int role) const {
  const CBreakpointItem* item = ItemAt(index);
  if (!item) return QVariant();
  const int c = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return c == 1 ? item->KindText : c == 2 ? item->LocationText : c == 3 ? item->ExtrasText : QString();
    case Qt::DecorationRole: return c == 1 ? QVariant(item->Icon) : QVariant();
    case Qt::ForegroundRole:
      // Only the location of a child row gets the shifted colour, which sets derived breakpoints
      // apart from their source row.
      if (c == 2 && item->Parent) return GUI_ShiftColor(GUI_GetTextColor(true), 115);
      return CTableModel::data(index, role);
    case Qt::CheckStateRole:
      if (c != 0) return QVariant();
      // A mixed state shows as a partly filled box. States other than on and mixed, the unknown
      // one included, show as unchecked.
      return (int)(item->State == BP_STATE_ON      ? Qt::Checked
                   : item->State == BP_STATE_MIXED ? Qt::PartiallyChecked
                                                   : Qt::Unchecked);
    case Qt::SizeHintRole: return c == 0 ? QVariant(QSize(30, 0)) : CTableModel::data(index, role);
    // The position within the parent serves as sort value in every column, so sorting by it keeps
    // the merged order.
    case ROLE_SORT_VALUE: return item->Row;
    case ROLE_ITEM_ID: return (qulonglong)item->ItemId;
    case ROLE_EXPORT_TEXT:
      // Commas in the extras become spaces, so the exported field has none: "a, b" turns into "a"
      // and "b" with two spaces between. The replacement works on a copy because the item is
      // const.
      return c == 1   ? item->KindText
             : c == 2 ? item->ExportLocationText
             : c == 3 ? QString(item->ExtrasText).replace(QLatin1Char(','), QLatin1Char(' '))
                      : QString();
    case ROLE_TOOLTIP_TITLE_COLUMN: return 2;
    default: return CTableModel::data(index, role);
  }
}

// Changes no item itself: it issues a command and returns true, and the box follows once the store
// reports the change and the rows are rebuilt. Any value but Unchecked, so PartiallyChecked too,
// counts as enabling.
bool CBreakpointsDataModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const CBreakpointItem* item = ItemAt(index);
  if (item && index.column() == 0 && (role == Qt::EditRole || role == Qt::CheckStateRole)) {
    const bool enable = value.toInt() != Qt::Unchecked;
    const QModelIndex first = index.sibling(index.row(), 0);
    switch (item->Kind) {
      case BP_ITEM_SRC:
      case BP_ITEM_ADDR: BP_ToggleBreakpoint(GetBreakpointAt(first), enable); return true;
      case BP_ITEM_DATA: BP_ToggleWatchpoint(GetWatchpointAt(first), enable); return true;
      case BP_ITEM_TRACE_START:
      case BP_ITEM_TRACE_STOP: BP_ToggleTracepoint(GetTracepointAt(first), enable); return true;
      default: return false;
    }
  }
  return CTableModel::setData(index, value, role);
}

// ---- Check-box commands ----------------------------------------------------------------

void BP_ToggleBreakpoint(const CBreakpoint& bp, bool enable) {
  // The source position wins over the address, the same preference the row's constructor has. With
  // neither, no command is issued.
  if (bp.SrcLoc.IsValid()) {
    CMD_Execute(enable ? CMD_BREAK_ENABLE_ON_SRC : CMD_BREAK_DISABLE_ON_SRC, {bp.SrcLoc.ToFilePathText()});
  } else if (bp.Address != ~0ull) {
    CMD_Execute(enable ? CMD_BREAK_ENABLE : CMD_BREAK_DISABLE, {_ExportAddr(bp.Address)});
  }
}

void BP_ToggleWatchpoint(const CWatchpoint& wp, bool enable) {
  // Turns away records that name no data breakpoint, so that a failed row lookup does not become a
  // command.
  if (wp.State == BP_STATE_UNKNOWN || wp.Addr == ~0ull) return;
  const I32 id = wp.SymbolName[0] ? (enable ? CMD_BREAK_ENABLE_ON_SYMBOL : CMD_BREAK_DISABLE_ON_SYMBOL)
                                  : (enable ? CMD_BREAK_ENABLE_ON_DATA : CMD_BREAK_DISABLE_ON_DATA);
  // The arguments must be set first, since CMD_Trigger() is given only the command's id.
  CMD_SetArgs(id, wp.ToArgList());
  CMD_Trigger(id);
}

void BP_ToggleTracepoint(const TP& tp, bool enable) {
  const CSrcLoc loc = TP_GetSrcLoc(tp);
  // Gives up only if both forms of location are missing; a valid source position is enough without
  // an address.
  if (!loc.IsValid() && tp.Addr == ~0ull) return;
  CMD_Execute(enable ? CMD_TRACE_ENABLE_POINT : CMD_TRACE_DISABLE_POINT,
              {loc.IsValid() ? loc.ToFilePathText() : _ExportAddr(tp.Addr)});
}

// ---- Vector catch ----------------------------------------------------------------------

static int _VectorCatchCount() {
  // Called without a record to fill, just for the count. A negative result becomes 0, so
  // rowCount() cannot turn negative.
  const I32 n = BP_QueryVectorCatch(0, nullptr);
  return n < 0 ? 0 : n;
}

CVectorCatchDataModel::CVectorCatchDataModel(QAbstractItemView* view) : CTableModel(view) {
  connect(CBreakpointState::Instance(), &CBreakpointState::VectorCatchChanged, this, [this] { UpdateCount(); });
}

void CVectorCatchDataModel::UpdateCount() {
  const int n = _VectorCatchCount();
  // A reset costs the view its selection and open state, so it is done only if the number of rows
  // changes. The count must be assigned between begin and end.
  if (n != VectorCatchCount) {
    beginResetModel();
    VectorCatchCount = n;
    endResetModel();
  }
  // Sent even with an unchanged count, because the enabled bits may differ.
  EmitDataChanged(QModelIndex(), QModelIndex());
}

int CVectorCatchDataModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : VectorCatchCount; }
int CVectorCatchDataModel::columnCount(const QModelIndex&) const { return 3; }

// Checks against the stored count, not a new query, so indexes and rowCount() agree until
// UpdateCount() announces a change. The table is flat, and the row number itself is the internal
// id.
QModelIndex CVectorCatchDataModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || row >= VectorCatchCount || column < 0 || column >= 3) return QModelIndex();
  return createIndex(row, column, (quintptr)row);
}

QModelIndex CVectorCatchDataModel::parent(const QModelIndex&) const { return QModelIndex(); }
bool CVectorCatchDataModel::hasChildren(const QModelIndex& parent) const { return !parent.isValid(); }

Qt::ItemFlags CVectorCatchDataModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractItemModel::flags(index);
  if (index.isValid() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

// Serves both the header's and the cells' size hints, so the two agree.
static int _VcWidth(int section) { return section == 0 ? 50 : section == 1 ? 500 : section == 2 ? 1000 : 27; }

QVariant CVectorCatchDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::SizeHintRole) return QSize(_VcWidth(section), 0);
  if (role == ROLE_COLUMN_FLAGS) return 1;
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3) {
    static const char* const titles[3] = {"", "Vector Catch", "Description"};
    return QString::fromLatin1(titles[section]);
  }
  return CTableModel::headerData(section, orientation, role);
}

// Background and text colour take the same path, so they stay a matching pair. The current row,
// not the selection, is highlighted: in the selection colours while the view has focus, in the
// inactive palette colours otherwise. Without a view the application palette is used.
QColor CVectorCatchDataModel::GetRowColor(int row, bool background) const {
  const QPalette appPalette = QApplication::palette();
  if (!view) return appPalette.color(background ? QPalette::Base : QPalette::Text);
  if (view->currentIndex().isValid() && view->currentIndex().row() == row) {
    if (view->hasFocus())
      return GUI_GetColor(background ? COLOR_SELECTION_HIGHLIGHT : COLOR_SELECTION_HIGHLIGHT_TEXT);
    return appPalette.color(QPalette::Inactive, background ? QPalette::Highlight : QPalette::HighlightedText);
  }
  return view->palette().color(background ? QPalette::Base : QPalette::Text);
}

QVariant CVectorCatchDataModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  const int r = index.row(), c = index.column();
  // Zeroed first, so if the query leaves fields unset, the texts come out empty and the row
  // unchecked.
  CORE_VECTOR_CATCH_INFO info = {};
  BP_QueryVectorCatch((U32)r, &info);
  // Each row has its own bit: a mask of 0x21 has bits 0 and 5 set, so rows 0 and 5 show as caught.
  const bool caught = (info.EnabledMask >> (r % 32)) & 1u;
  switch (role) {
    case Qt::DisplayRole:
      if (c == 1) return QString::fromLatin1(info.Name ? info.Name : "");
      if (c == 2) return QString::fromLatin1(info.Description ? info.Description : "");
      return QString();
    case Qt::DecorationRole:
      if (c != 1) return QVariant();
      return GUI_GetIcon(caught ? QStringLiteral("breakpoint-small.png") : QStringLiteral("breakpoint-small-clear.png"));
    case Qt::BackgroundRole: return GetRowColor(r, true);
    case Qt::ForegroundRole: return GetRowColor(r, false);
    case Qt::CheckStateRole: return c == 0 ? QVariant((int)(caught ? Qt::Checked : Qt::Unchecked)) : QVariant();
    case Qt::SizeHintRole: return QSize(_VcWidth(c), GUI_GetLineHeight(6) + 4);
    case ROLE_SORT_VALUE:
    case ROLE_ITEM_ID: return r;
    default: return CTableModel::data(index, role);
  }
}

bool CVectorCatchDataModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (index.isValid() && index.column() == 0 && (role == Qt::EditRole || role == Qt::CheckStateRole)) {
    // The command takes the whole mask, so the present one is the starting point and the other
    // vectors keep their setting. The bit is flipped from the state now shown, not set from
    // "value". With mask 0x21, row 5 is cleared and "1" is sent; row 1 would be added and "35"
    // sent, as the number is decimal.
    U32 mask = BP_GetVectorCatchMask();
    const U32 bit = 1u << (index.row() % 32);
    if (data(index, Qt::CheckStateRole).toInt() == Qt::Checked) mask &= ~bit;
    else mask |= bit;
    CMD_Execute(CMD_BREAK_SET_VECTOR_CATCH, {QString::number(mask)});
    return true;
  }
  return CTableModel::setData(index, value, role);
}

// The model is not used. The call has one argument, so it picks the other overload and does not
// recurse.
int BP_PostWriteVectorCatch(CVectorCatchDataModel*, U32 mask) { return BP_PostWriteVectorCatch(mask); }
