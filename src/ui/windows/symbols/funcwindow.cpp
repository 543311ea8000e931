// funcwindow.cpp: the functions window and its model: the rows built from
// the program's function list with their inline expansions, the cell texts,
// icons and sort values, and the navigation a click or double click starts.
#include "ui/windows/symbols/funcwindow.h"

#include <QAction>
#include <QColor>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QMutexLocker>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/coremodule.h"
#include "elf/dwarf/dwarf_const.h"
#include "expr/expr_services.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/breakpoints/bpview.h"

namespace {

// Shows the program's functions as a tree in which a function's kept inline expansions are its
// child rows. Init has the model rebuild its items from FuncList; cell texts, icons and sort
// values are then made on request from the item pointer inside each index. Source location, file
// name and class are looked up on first use and kept in the item, while instruction counts are
// dropped again when the instruction cache changes. Because indexes carry raw item pointers, items
// are replaced only inside a model reset. Clicks leave the window as selection signals, and
// activation triggers a show command before them.
CFunctionsWindow* _instance = nullptr;

enum {
  _TAG_INLINED_SUBROUTINE = 0x1d,
  _LANG_CPP = 2,
  // The breakpoint window's set and clear actions.
};

// Column flags of the header, by column.
int _ColumnFlags(int column) {
  switch (column) {
    case FUNC_COL_ADDRESS: return CF_NUMERIC | CF_HEX;
    case FUNC_COL_SIZE:
    case FUNC_COL_INSTS: return CF_NUMERIC | CF_DEC;
    default: return CF_NAME;
  }
}

// Hexadecimal digits of an address: twice the target's address width.
int _AddrDigits() {
  const U32 width = EXPR_GetAddrWidth();
  // A 4-byte target gives 8 digits and an 8-byte one 16; an unknown width of 0 counts as 4.
  return 2 * int(width ? width : 4);
}

}  // namespace

// ---- model -------------------------------------------------------------------------------

CFunctionsDataModel::CFunctionsDataModel(QAbstractItemView* view) : CTableModel(view) {
  setObjectName(QStringLiteral("FunctionsDataModel"));
}

CFunctionsDataModel::~CFunctionsDataModel() { qDeleteAll(rows); }

QModelIndex CFunctionsDataModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= FUNC_COL_COUNT || row < 0) return QModelIndex();
  // The item pointer stored in the index is what the other methods work from, so an index must not
  // be used after its item is deleted.
  if (!parent.isValid()) return row < rows.size() ? createIndex(row, column, rows.at(row)) : QModelIndex();
  const FUNC_ITEM* p = Item(parent);
  if (!p || row >= p->children.size()) return QModelIndex();
  return createIndex(row, column, p->children.at(row));
}

QModelIndex CFunctionsDataModel::parent(const QModelIndex& index) const {
  const FUNC_ITEM* item = index.isValid() ? Item(index) : nullptr;
  if (!item || !item->parent) return QModelIndex();
  // The parent's stored row is used instead of a search, so row and parent must be right in every
  // item before the view asks. The index is in column 0, the one column that has children.
  return createIndex(item->parent->row, 0, item->parent);
}

int CFunctionsDataModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return rows.size();
  const FUNC_ITEM* item = Item(parent);
  return item && parent.column() == 0 ? item->children.size() : 0;
}

int CFunctionsDataModel::columnCount(const QModelIndex&) const { return FUNC_COL_COUNT; }

bool CFunctionsDataModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return true;
  const FUNC_ITEM* item = Item(parent);
  return item && parent.column() == 0 && !item->children.isEmpty();
}

// Finds the next row from the given one whose details have already been looked up, and returns
// count when there is none. Asking only DetailsKnown keeps the scan itself from starting lookups.
int CFunctionsDataModel::NextRowWithRoles(const QModelIndex& parent, int row, int count) const {
  const FUNC_ITEM* p = parent.isValid() ? Item(parent) : nullptr;
  if (parent.isValid() && !p) return count;
  const QList<FUNC_ITEM*>& list = p ? p->children : rows;
  for (; row < count && row < list.size(); row++)
    if (list.at(row)->DetailsKnown()) return row;
  return count;
}

void CFunctionsDataModel::Clear() {
  // The reset brackets the deletion because views may hold indexes that point to these items.
  BeginResetModel();
  qDeleteAll(rows);
  rows.clear();
  EndResetModel();
}

void FUNC_ITEM::LookUpDetails() const {
  if (detailsKnown) return;
  // Set before the lookups, so they run once per item even when they find nothing.
  detailsKnown = true;
  // An inlined row gets the place of the call, other rows the function's own location.
  srcLoc = inlined ? ELF_GetInlineCallSrcLoc(handle) : ELF_GetFuncSrcLoc(handle);
  QString path = ELF_GetFilePath(srcLoc.fileNo);
  // The file name has three sources, tried in order: the location's file, the file of the symbol's
  // declaration, then the file name from the ELF symbol. Each is asked only when the one before
  // gave an empty path.
  if (path.isEmpty()) path = ELF_GetFilePath(ELF_GetSymDeclSrcLoc(handle).fileNo);
  if (path.isEmpty()) path = ELF_GetElfSymFileName(handle);
  fileName = VxFile::GetFileName(path);
  static const U32 scopeTags[] = {DW_TAG_structure_type, DW_TAG_class_type, DW_TAG_enumeration_type,
                                  DW_TAG_union_type};
  // The scope search and its shared EnclosingScopeCache are used under the same mutex that Fill
  // takes to read FuncList.
  QMutexLocker lock(&ProgramInfoMutex);
  if (ELF_SYM_HANDLE scope = ELF_FindEnclosingScope(handle, 4, scopeTags, EnclosingScopeCache))
    className = ELF_GetSymName(scope);
}

const CSrcLoc& FUNC_ITEM::SrcLoc() const {
  LookUpDetails();
  return srcLoc;
}

const QString& FUNC_ITEM::FileName() const {
  LookUpDetails();
  return fileName;
}

const QString& FUNC_ITEM::ClassName() const {
  LookUpDetails();
  return className;
}

I32 FUNC_ITEM::InstCount() const {
  // A negative count means not yet asked for. A row with children takes the count of its first
  // child; a row without children asks for its own.
  if (instCount < 0)
    instCount = !children.isEmpty() ? children.first()->InstCount() : (I32)ELF_GetFuncInstCount(handle);
  return instCount;
}

// Builds the item of a symbol and, by recursion, the items of its inline expansions. The caller
// owns the result and must expect null, which comes back for an inlined symbol without code.
FUNC_ITEM* CFunctionsDataModel::MakeItem(ELF_SYM_HANDLE handle) {
  FUNC_ITEM* item = new FUNC_ITEM;
  item->handle = handle;
  item->inlined = ELF_GetSymTag(handle) == _TAG_INLINED_SUBROUTINE;
  const CAddrRange range = ELF_GetSymAddrRange(handle);
  item->start = range.start;
  item->size = range.size;
  if (item->inlined) {
    item->inlinedInto = ELF_GetEnclosingFunc(handle);
    // When no enclosing function is recorded, the function at the expansion's start address is
    // used.
    if (!item->inlinedInto) item->inlinedInto = ELF_GetFuncAtAddr(item->start, true);
    if (item->size == 0) {
      delete item;
      return nullptr;
    }
  }
  for (ELF_SYM_HANDLE h : ELF_GetInlineExpansions(handle)) {
    FUNC_ITEM* child = MakeItem(h);
    if (!child) continue;
    // An expansion is dropped if it has no address or size, or if a kept sibling has the same
    // handle or the same range. With 0x100 size 8 already kept, a second 0x100 size 8 goes, but
    // 0x100 size 12 stays.
    bool repeat = child->start == 0 || child->size == 0;
    for (const FUNC_ITEM* c : item->children)
      if (c->handle == child->handle || (c->start == child->start && c->size == child->size)) repeat = true;
    if (repeat) {
      delete child;
      continue;
    }
    child->row = item->children.size();
    child->parent = item;
    item->children.append(child);
  }
  return item;
}

void CFunctionsDataModel::Fill() {
  BeginResetModel();
  ELF_SYM_HANDLES list;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    // The handles are copied under the lock and the lock is released before the items are made.
    // LookUpDetails takes this mutex itself, and a QMutex locked again by the same thread would
    // deadlock.
    list = FuncList;
  }
  qDeleteAll(rows);
  rows.clear();
  rows.reserve(list.size());
  // The last row of each name, made when the first function with inline
  // expansions comes: only those look for an earlier row of their name.
  QHash<QString, int> byName;
  bool named = false;
  for (ELF_SYM_HANDLE h : list) {
    const QString name = ELF_GetSymName(h);
    const QString trimmed = name.trimmed();
    // Symbols with a blank name or one that starts with $ get no row.
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('$'))) continue;
    FUNC_ITEM* item = MakeItem(h);
    if (!item) continue;
    item->name = name;
    if (!item->children.isEmpty() && !named) {
      named = true;
      // insert replaces an earlier entry of the same name, so the map ends with the last row of
      // each name.
      for (int i = 0; i < rows.size(); i++) byName.insert(rows.at(i)->name, i);
    }
    if (named) {
      const auto at = byName.constFind(name);
      // A function with expansions joins an earlier row of its name instead of adding one. If row
      // 3 is "foo" and another "foo" comes with two expansions, both go under row 3. A "foo"
      // without expansions still gets its own row.
      if (!item->children.isEmpty() && at != byName.constEnd()) {
        FUNC_ITEM* into = rows.at(*at);
        for (FUNC_ITEM* c : item->children) into->children.append(c);
        // The children now belong to the other row, so the list is emptied before this item is
        // deleted.
        item->children.clear();
        delete item;
        continue;
      }
      // rows.size() is the index this item gets from the append below, so the entry must be made
      // before it.
      byName.insert(name, rows.size());
    }
    rows.append(item);
  }
  // Numbering waits until the merging is done: children that moved to another row still hold their
  // old parent and a row counted from 0 there. A child moved behind two others changes from row 0
  // to row 2.
  for (int i = 0; i < rows.size(); i++) {
    FUNC_ITEM* top = rows.at(i);
    top->row = i;
    top->parent = nullptr;
    for (int k = 0; k < top->children.size(); k++) {
      top->children.at(k)->parent = top;
      top->children.at(k)->row = k;
    }
  }
  EndResetModel();
}

void CFunctionsDataModel::UpdateInstCounts() {
  for (FUNC_ITEM* item : rows) {
    // Only the stored counts are dropped here; InstCount asks again when a cell is next read.
    item->ForgetInstCount();
    for (const FUNC_ITEM* c : item->children) c->ForgetInstCount();
  }
  // Only the instruction counts change: a view sorted by another column
  // keeps its order without comparing a row.
  if (!rows.isEmpty()) EmitDataChanged(index(0, FUNC_COL_INSTS), index(rows.size() - 1, FUNC_COL_INSTS));
}

QString CFunctionsDataModel::GetItemText(const QModelIndex& index) const {
  const FUNC_ITEM* item = index.isValid() ? Item(index) : nullptr;
  if (!item) return QString();
  switch (index.column()) {
    case FUNC_COL_NAME:
      if (item->inlined) return QStringLiteral("inlined in:  ") + ELF_GetSymDisplayName(item->inlinedInto);
      return ELF_GetSymDisplayName(item->handle);
    case FUNC_COL_ADDRESS:
      // A function without size has no code range to show, so its address cell stays empty.
      if (!item->size) return QString();
      return STR_FormatHexGrouped(item->start, _AddrDigits(), false, APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0, false);
    case FUNC_COL_SIZE: return STR_FormatUInt64(item->size, true);
    case FUNC_COL_INSTS: return STR_FormatInt32(item->InstCount(), true, false);
    case FUNC_COL_CLASS: return item->ClassName();
    case FUNC_COL_SOURCE: {
      const CSrcLoc& loc = item->SrcLoc();
      // The full location is shown only when both line and file number are usable; otherwise the
      // cell falls back to the bare file name, which may come from the other sources in
      // LookUpDetails.
      if (loc.line != 0 && loc.fileNo != 0 && loc.fileNo != 0xFFFFFFFFu) return loc.ToText();
      return item->FileName();
    }
    default: return QString();
  }
}

// Tells a real count of zero from one that is not known yet. Zero is doubtful until start-up is
// complete, and after that while the store has no instruction at the function's start. Any other
// count is accepted without a lookup.
bool CFunctionsDataModel::IsInstCountDoubtful(const FUNC_ITEM& item) {
  if (item.InstCount() != 0) return false;
  if (APPVAR_Get(VAR_STARTUP_COMPLETE) == 0) return true;
  INST_INFO info{};
  return Core::StoreLookup(&info, item.start) <= 0;
}

QVariant CFunctionsDataModel::GetItemIcon(const QModelIndex& index) const {
  const FUNC_ITEM* item = index.isValid() ? Item(index) : nullptr;
  if (!item) return QVariant();
  if (index.column() == FUNC_COL_NAME) {
    QVariant icon;
    // An icon from the breakpoint view takes precedence over the inline mark; the flag passed
    // tells top-level rows from expansions.
    if (item->start != 0) icon = BPVIEW_IconAtAddr(item->start, item->parent == nullptr);
    if (icon.isValid() && !icon.isNull()) return icon;
    if (item->parent) {
      const QColor background = GetRowBackground(index).value<QColor>();
      // The bright image is for dark rows, with a lightness below 100; a row without a background
      // colour of its own gets the normal one.
      return GUI_GetIcon(background.isValid() && background.lightness() < 100
                             ? QStringLiteral("edit-vertical-alignment-bright.png")
                             : QStringLiteral("edit-vertical-alignment.png"));
    }
    return QVariant();
  }
  if (index.column() == FUNC_COL_INSTS && IsInstCountDoubtful(*item))
    return GUI_GetIcon(QStringLiteral("exclamation-small.png"));
  return QVariant();
}

QVariant CFunctionsDataModel::data(const QModelIndex& index, int role) const {
  const FUNC_ITEM* item = index.isValid() ? Item(index) : nullptr;
  if (!item) return QVariant();
  const int c = index.column();
  switch (role) {
    case Qt::DisplayRole: return GetItemText(index);
    case Qt::DecorationRole: return GetItemIcon(index);
    case Qt::ToolTipRole:
      // The tool tip uses the same test as the icon, so the warning sign and its explanation
      // appear together.
      if (c == FUNC_COL_INSTS && IsInstCountDoubtful(*item))
        return QString::fromUtf8(MSG_Format(MSG_RUNTIME_CODE_NOT_READY, nullptr, 0));
      return GetRowToolTip(index);
    case ROLE_SORT_TEXT_HEAD:
      // Sorting by name makes a parameter list only for names that tie
      // without it.
      if (c != FUNC_COL_NAME) return QVariant();
      if (item->inlined) return QStringLiteral("inlined in:  ") + ELF_GetSymDisplayNameHead(item->inlinedInto);
      // Without class prefixes and signatures the head is the name itself.
      if (!item->name.isNull() && !APPVAR_Get(PREF_PREFIX_FUNC_CLASS_NAMES) &&
          !APPVAR_Get(PREF_SHOW_FUNC_TYPE_SIGNATURES))
        return item->name;
      // A top-level row holds its symbol's name: the head is made from it.
      return item->name.isNull() ? ELF_GetSymDisplayNameHead(item->handle)
                                 : ELF_GetSymDisplayNameHead(item->handle, item->name);
    case ROLE_SORT_VALUE:
      // Sorting uses the raw numbers, since the cell texts are formatted with fixed digits or
      // separators and an address cell can be empty.
      if (c == FUNC_COL_ADDRESS) return (qulonglong)item->start;
      if (c == FUNC_COL_SIZE) return (qulonglong)item->size;
      if (c == FUNC_COL_INSTS) return item->InstCount();
      return QVariant();
    case ROLE_EXPORT_TEXT:
      // The exported address leaves out the block separator that the cell may show by preference.
      // Without a size it falls through to the cell text, which is empty.
      if (c == FUNC_COL_ADDRESS && item->size) return STR_FormatHexGrouped(item->start, _AddrDigits(), true, false, false);
      return GetItemText(index);
    case ROLE_TOTAL_VALUE:
      // Each row gives 1, so that adding up the name column counts the rows.
      if (c == FUNC_COL_NAME) return 1;
      if (c == FUNC_COL_SIZE) return (qulonglong)item->size;
      if (c == FUNC_COL_INSTS) return item->InstCount();
      return QVariant();
    case ROLE_DECORATION_POS: return c == FUNC_COL_INSTS ? QVariant(1) : QVariant();
    case ROLE_TOTAL_ICON: return c == FUNC_COL_INSTS;
    case ROLE_TOOLTIP_TITLE_COLUMN: return 0;
    default: return CTableModel::data(index, role);
  }
}

QVariant CFunctionsDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= FUNC_COL_COUNT)
    return CTableModel::headerData(section, orientation, role);
  // Indexed by the FUNC_COL values, so the order must follow that enumeration, as must the widths
  // in the window's constructor.
  static const char* const headers[FUNC_COL_COUNT] = {"Name", "Address", "Size", "#Insts", "Class", "Source"};
  if (role == Qt::DisplayRole) return QString::fromLatin1(headers[section]);
  if (role == ROLE_COLUMN_FLAGS) return _ColumnFlags(section);
  return CTableModel::headerData(section, orientation, role);
}

// ---- window ------------------------------------------------------------------------------

CFunctionsWindow::CFunctionsWindow(QWidget* parent)
    : CModelViewWindow(parent, QStringLiteral("Functions")), treeView(nullptr), model(nullptr) {
  _instance = this;
  setObjectName(QStringLiteral("FunctionsWindow"));
  resize(220, 294);
  setWindowIcon(GUI_GetIcon(QStringLiteral("function.png")));
  CMD_BindActions(this);
  treeView = new CTreeView(this, true);
  model = new CFunctionsDataModel(treeView);
  treeView->setContextMenuPolicy(Qt::CustomContextMenu);
  SetView(treeView, true);
  SetDataModel(model);
  // Widths that fit the usual names, numbers and locations before any
  // program is loaded.
  static const int widths[FUNC_COL_COUNT] = {160, 70, 50, 50, 80, 200};
  // Header sections exist only once the header has a model with columns, so the widths are set
  // after the data model.
  for (int c = 0; c < FUNC_COL_COUNT; ++c) treeView->header()->resizeSection(c, widths[c]);
  setContextMenuPolicy(Qt::CustomContextMenu);
  for (int id : {(int)CMD_SHOW_SOURCE, (int)CMD_SHOW_DISASSEMBLY, (int)CMD_SHOW_CALL_GRAPH, (int)CMD_SHOW_MEMORY_MAP,
                 (int)CMD_BP_SET, (int)CMD_BP_CLEAR})
    if (QAction* a = CMD_GetAction(id)) {
      // The actions are added to both window and tree, so that their short-cuts can work with the
      // focus in either.
      addAction(a);
      treeView->addAction(a);
    }
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  model->Clear();
  emit ContentChanged();
}

CFunctionsWindow::~CFunctionsWindow() {
  // The pointer is cleared only if it still refers to this window, so a later instance is not
  // lost.
  if (_instance == this) _instance = nullptr;
}

CFunctionsWindow* CFunctionsWindow::Instance(QWidget* parent) {
  // The result of new can be ignored because the constructor stores itself in _instance.
  if (!_instance) new CFunctionsWindow(parent);
  return _instance;
}

CFunctionsWindow* CFunctionsWindow::Existing() { return _instance; }

void CFunctionsWindow::Init() {
  QElapsedTimer timer;
  timer.start();
  model->Fill();
  // Must follow Fill, since the expand marks at the root depend on whether any new row has
  // children.
  treeView->setRootIsDecorated(!IsFlat());
  const qint64 ns = timer.nsecsElapsed();
  qDebug().noquote() << "Function window initialized in"
                     << QString::asprintf("%lld.%03lld ms", ns / 1000000, (ns / 1000) % 1000);
  emit ContentChanged();
}

bool CFunctionsWindow::IsFlat() const {
  for (const FUNC_ITEM* item : model->TopLevelRows())
    if (!item->children.isEmpty()) return false;
  // A list without rows also counts as flat.
  return true;
}

void CFunctionsWindow::Resort() {
  if (IsOpen()) treeView->SortByColumn(-1, -1);
}

void CFunctionsWindow::SetPreference(int id, I64 value) {
  // Both preferences change the displayed names and so possibly their order. The base class gets
  // every preference, these two included.
  if (id == PREF_PREFIX_FUNC_CLASS_NAMES || id == PREF_SHOW_FUNC_TYPE_SIGNATURES) Resort();
  CModelViewWindow::SetPreference(id, value);
}

void CFunctionsWindow::SetSrcLanguage(ELF_SRC_LANG language) {
  const bool cpp = (int)language == _LANG_CPP;
  // The class column is shown, and can be hidden by choice, for C++ alone.
  SetColumnHideable(FUNC_COL_CLASS, cpp);
  SetColumnVisible(FUNC_COL_CLASS, cpp, false);
  Resort();
}

QString CFunctionsWindow::GetEmptyWindowText(DEBUG_STATES) const { return QStringLiteral("No functions"); }

void CFunctionsWindow::OnInstCacheUpdated() { model->UpdateInstCounts(); }

QList<QAction*> CFunctionsWindow::GetWindowActions() { return GetWindowActionsWithExport(); }

void CFunctionsWindow::OnItemClicked(const QModelIndex& index) {
  UpdateActions();
  const FUNC_ITEM* item = index.isValid() ? CFunctionsDataModel::Item(index) : nullptr;
  if (!item) {
    emit FuncSelected(0);
    return;
  }
  emit FuncSelected(item->handle);
  // Only a top-level function with code and a valid location leads to its source. An expansion at
  // 0x200 selects the instruction at 0x200 instead, and a row without size sends the all-ones
  // address.
  if (item->size != 0 && !item->parent && item->SrcLoc().IsValid()) {
    emit SrcLocSelected(item->SrcLoc(), 0);
    return;
  }
  emit InstSelected(item->size != 0 ? item->start : ~U64(0));
}

void CFunctionsWindow::OnItemActivated(const QModelIndex& index) {
  const FUNC_ITEM* item = index.isValid() ? CFunctionsDataModel::Item(index) : nullptr;
  if (!item) return;
  // Source is chosen only if the file exists, else the disassembly. The command runs before
  // OnItemClicked sends the selection.
  CMD_Trigger(ELF_FileExists(item->SrcLoc().fileNo) ? CMD_SHOW_SOURCE : CMD_SHOW_DISASSEMBLY);
  OnItemClicked(index);
}

void CFunctionsWindow::OnActionShowSourceTriggered() {
  // The view's current index belongs to the sorted model and must be mapped to the source model
  // before its item pointer can be read.
  if (view && view->currentIndex().isValid()) OnItemActivated(MapToSource(view->currentIndex()));
}

void CFunctionsWindow::OnContextMenuRequested(QPoint point) {
  if (IsEmpty()) return;
  QMenu* menu = new QMenu(this);
  // Brings the actions' states up to date before the menu shows them.
  UpdateActions();
  // The breakpoint and show commands need a current row; without one the menu holds the window's
  // own actions only.
  if (view && MapToSource(view->currentIndex()).isValid()) {
    for (int id : {CMD_BP_SET, CMD_BP_CLEAR})
      if (QAction* a = CMD_GetAction(id)) menu->addAction(a);
    AddSeparatorIfNotEmpty(menu, QString());
    for (int id : {CMD_SHOW_SOURCE, CMD_SHOW_DISASSEMBLY, CMD_SHOW_CALL_GRAPH, CMD_SHOW_MEMORY_MAP})
      if (QAction* a = CMD_GetAction(id)) menu->addAction(a);
  }
  AddWindowActionsToMenu(menu);
  // The point is relative to the viewport, so that is what maps it to the screen.
  if (!menu->isEmpty()) CPopupMenu::Exec(menu, view ? view->viewport()->mapToGlobal(point) : mapToGlobal(point));
  delete menu;
}
