// cpdata.cpp: the code profile model as a six-column tree model: indexes,
// rows, headers, the values of every role, check boxes that run the filter
// commands, and the population of items on expansion.
#include <QAbstractProxyModel>
#include <QHeaderView>
#include "core/corehost.h"
#include "core/coremodule.h"
#include "foundation/app/appvars.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/numformat.h"
#include "foundation/uitypes.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/breakpoints/bpview.h"
#include "ui/windows/profile/cpmodel.h"

// Presents a code profile tree to Qt views as six columns, with each index carrying a pointer to
// an item that lives by value in its parent's children. data() asks RoleValue() first, which
// passes texts, icons, check states, sort keys and bar lengths on to helpers, and turns to the
// base model when the answer is an invalid variant. Ticking a box runs a filter command by the
// item's name instead of storing a value. Children can be built late: PopulateItem() rebuilds an
// item on a copy and swaps it in between row signals, so older indexes below that item must not be
// used afterwards.
static const U64 _CPD_NONE = ~0ull;

static const char* const _cpdHeaders[6] = {"Function",   "Source Coverage", "Inst. Coverage",
                                           "Run Count",  "Fetch Count",     "Load"};
// One entry per column in the order of _cpdHeaders, handed out under ROLE_COLUMN_FLAGS. Both
// arrays and the column numbers in the switches below have to change together.
static const int _cpdColumnFlags[6] = {1, 68, 68, 20, 20, 68};

// The pointer is the one that index() and parent() gave to createIndex(), so an index of another
// model, such as a proxy, must be mapped to this one first.
static CCodeProfileItem* _CpdItem(const QModelIndex& index) {
  return index.isValid() ? static_cast<CCodeProfileItem*>(index.internalPointer()) : nullptr;
}

QModelIndex CCodeProfileDataModel::index(int row, int column, const QModelIndex& parent) const {
  // Only the first column has children.
  if (row < 0 || column < 0 || (parent.isValid() && parent.column() != 0)) return QModelIndex();
  const CCodeProfileItem* p = parent.isValid() ? _CpdItem(parent) : &root;
  if (!p) p = &CCodeProfileItem::Null();
  if (parent.isValid() && !p->IsContent()) return QModelIndex();
  // Negative rows were turned away above, so the cast cannot make a huge number of one. The index
  // then holds the address of an element of the children vector and goes stale when that vector is
  // refilled.
  if ((size_t)row >= p->children.size()) return QModelIndex();
  return createIndex(row, column, const_cast<CCodeProfileItem*>(&p->children[(size_t)row]));
}

QModelIndex CCodeProfileDataModel::parent(const QModelIndex& index) const {
  const CCodeProfileItem* item = _CpdItem(index);
  // Items directly under root are top-level rows, for which Qt expects an invalid parent. Deeper
  // items rely on their parent link and the parent's row number being current.
  if (!item || !item->parent || item->parent == &root) return QModelIndex();
  return createIndex((int)item->parent->row, 0, item->parent);
}

int CCodeProfileDataModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return (int)root.children.size();
  if (parent.column() != 0) return 0;
  const CCodeProfileItem* item = _CpdItem(parent);
  return item ? (int)item->children.size() : 0;
}

Qt::ItemFlags CCodeProfileDataModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = CTableModel::flags(index);
  const CCodeProfileItem* item = _CpdItem(index);
  // The box in column 2 works on the coverage filter and the one in column 5 on the load filter.
  // setData() tests this same flag, so another checkable column would need its own case there.
  if (item && item->IsContent() && (index.column() == 2 || index.column() == 5)) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant CCodeProfileDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Answered before the orientation is looked at; a section outside 0 to 5 gets 1, the same flags
  // as column 0.
  if (role == ROLE_COLUMN_FLAGS) return (section >= 0 && section < 6) ? _cpdColumnFlags[section] : 1;
  if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < 6)
    return QString::fromLatin1(_cpdHeaders[section]);
  return CTableModel::headerData(section, orientation, role);
}

// ---- texts ----

static QString _CpdCoverageText(float pct, U64 covered, U32 count, bool lineColumn) {
  // With nothing to count a percentage has no meaning, so the text is N/A, set in by two blanks in
  // the line column.
  if (count == 0) return lineColumn ? QStringLiteral("  N/A") : QStringLiteral("N/A");
  return STR_FormatPercent(1, pct) + QStringLiteral(" (") + STR_FormatUInt64(covered, true) + QLatin1Char('/') +
         STR_FormatUInt32(count, true) + QLatin1Char(')');
}

QString CCodeProfileDataModel::GetLineCoverageText(const CCodeProfileItem& item) const {
  // An excluded item shows an empty cell. The empty string is still a valid variant, so data()
  // does not go on to ask the base model for a text.
  if (IsExcluded(item, CP_FILTER_COVERAGE)) return QString();
  const CCodeProfileStats& s = item.stats[CP_STATS_FILTERED];
  return _CpdCoverageText(s.lineCoveragePct, s.coveredLines, s.lineCount, true);
}

QString CCodeProfileDataModel::GetInstCoverageText(const CCodeProfileItem& item) const {
  if (IsExcluded(item, CP_FILTER_COVERAGE)) return QString();
  const CCodeProfileStats& s = item.stats[CP_STATS_FILTERED];
  return _CpdCoverageText(s.instCoveragePct, s.coveredInsts, s.instCount, false);
}

QVariant CCodeProfileDataModel::GetDisplayText(const QModelIndex& index) const {
  const CCodeProfileItem& item = ItemAt(index);
  if (!item.IsContent()) return QVariant();
  switch (index.column()) {
    case 0:
      return item.GetDisplayText();
    case 1:
      return GetLineCoverageText(item);
    case 2:
      return GetInstCoverageText(item);
    case 3: {
      // All ones means no address, and address 0 with size 0 counts as none too. Without an
      // address the run count is still shown for items with code ranges or without source. Run and
      // fetch counts come from the CP_STATS_ALL block, whereas coverage and load read the filtered
      // one.
      const bool hasAddr = item.addr != _CPD_NONE && !(item.addr == 0 && item.size == 0);
      if (hasAddr || !item.codeRanges.isEmpty() || item.kind == CP_ITEM_NO_SOURCE)
        return STR_FormatUInt64(item.stats[CP_STATS_ALL].runCount, true);
      return QStringLiteral("N/A");
    }
    case 4:
      return STR_FormatUInt64(item.stats[CP_STATS_ALL].fetchCount, true);
    case 5:
      if (IsExcluded(item, CP_FILTER_LOAD)) return QString();
      return STR_FormatPercent(2, item.stats[CP_STATS_FILTERED].loadPct);
    default:
      return QVariant();
  }
}

// Works by elimination: some kinds are exempt, counted instructions show that there was code, and
// last the core is asked for an instruction at the address. What is left after these tests is
// reported as unavailable.
bool CCodeProfileItem::IsCodeUnavailable() const {
  switch (kind) {
    case CP_ITEM_NONE:
    case CP_ITEM_INLINED_FUNCTION:
    case CP_ITEM_UNACCOUNTED:
      return false;
    case CP_ITEM_NO_FUNCTION:
    case CP_ITEM_NO_LINE:
      if (!HasContent()) return false;
      break;
    default:
      break;
  }
  if (stats[CP_STATS_ALL].instCount != 0) return false;
  // Before startup is complete, or without an initialized plugin, the lookup is skipped, and an
  // item that got this far is reported as unavailable.
  if (APPVAR_Get(VAR_STARTUP_COMPLETE) && COREHOST_IsPluginInitialized()) {
    INST_INFO info;
    if (Core::StoreLookup(&info, addr) > 0) return false;
  }
  return true;
}

QVariant CCodeProfileDataModel::GetItemIcon(const QModelIndex& index) const {
  const CCodeProfileItem& item = ItemAt(index);
  // With the preference on, a breakpoint icon replaces the icon of the kind. For kinds that are
  // not looked up bp stays invalid, and the switch below decides.
  if (APPVAR_Get(PREF_CP_SHOW_BP)) {
    const U64 a = item.GetAddr();
    QVariant bp;
    if (item.kind == CP_ITEM_FUNCTION || item.kind == CP_ITEM_INLINED_FUNCTION || item.kind == CP_ITEM_LINE)
      bp = BPVIEW_IconAtAddr(a, true);
    else if (item.kind == CP_ITEM_INSTRUCTION)
      bp = BPVIEW_IconAtAddr(a, false);
    if (bp.isValid()) return bp;
  }
  switch (item.kind) {
    case CP_ITEM_FUNCTION:
    case CP_ITEM_INLINED_FUNCTION: {
      const QColor bg = CTableModel::data(index, Qt::BackgroundRole).value<QColor>();
      return GUI_GetIcon(bg.lightness() < 100 ? QStringLiteral("function-single-bright.png")
                                              : QStringLiteral("function-single.png"));
    }
    case CP_ITEM_NO_SOURCE:
    case CP_ITEM_NO_LINE:
      return GUI_GetIcon(QStringLiteral("document-empty.png"));
    case CP_ITEM_FILE:
      return GUI_GetIcon(ELF_GetFileAddrRange(item.srcLoc.fileNo).size != 0 ? QStringLiteral("document-binary.png")
                                                                           : QStringLiteral("document-empty.png"));
    case CP_ITEM_LINE:
      return GUI_GetIcon(item.srcLoc.line ? QStringLiteral("document-attribute-c.png")
                                          : QStringLiteral("document-empty.png"));
    case CP_ITEM_INSTRUCTION:
      // An empty QIcon is a valid variant, so data() stops here, whereas the default case lets the
      // base model answer.
      if (item.parent && item.parent->IsContent()) return QIcon();
      return GUI_GetIcon(QStringLiteral("document-block.png"));
    default:
      return QVariant();
  }
}

QVariant CCodeProfileDataModel::GetCheckState(const QModelIndex& index) const {
  const CCodeProfileItem& item = ItemAt(index);
  if (!item.IsContent() || (index.column() != 2 && index.column() != 5)) return QVariant();
  const CCodeProfileFilterSet& set = index.column() == 5 ? loadFilters : coverageFilters;
  // A mark on the item clears the box whatever its children hold, so this test comes before the
  // look at the leaves.
  if (item.IsMarked(set)) return (int)Qt::Unchecked;
  if (item.children.empty()) return (int)Qt::Checked;
  // Some leaf is below: with all of them marked some is, and the box is
  // partly checked as it is with only some; one walk tells.
  return item.NoLeafMarked(set) ? (int)Qt::Checked : (int)Qt::PartiallyChecked;
}

bool CCodeProfileDataModel::IsSortDescending() const {
  const QTreeView* tv = qobject_cast<const QTreeView*>(view);
  return tv && tv->header()->isSortIndicatorShown() && tv->header()->sortIndicatorOrder() == Qt::DescendingOrder;
}

QVariant CCodeProfileDataModel::GetSortData(const QModelIndex& index) const {
  const CCodeProfileItem& item = ItemAt(index);
  if (!item.IsContent()) return 0;
  const CCodeProfileStats& s = item.stats[Block()];
  switch (index.column()) {
    case 0:
      if (item.kind == CP_ITEM_LINE) return (uint)(IsSortDescending() ? 0x7FFFFFFFu - item.srcLoc.line : item.srcLoc.line);
      if (item.kind == CP_ITEM_INSTRUCTION) return (qulonglong)(IsSortDescending() ? ~item.addr : item.addr);
      return QVariant();
    case 1:
      return (double)s.lineCoveragePct;
    case 2:
      return (double)s.instCoveragePct;
    case 3:
      return (double)s.runCount;
    case 4:
      return (double)s.fetchCount;
    case 5:
      return (double)s.loadPct;
    default:
      return QVariant();
  }
}

static float _CpdClamp(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Scales a percentage to the model's maximum for the column: 40 with a maximum of 80 gives 0.5. A
// maximum of 0 is replaced by 100, which avoids a division by zero and gives 0.4.
float CCodeProfileDataModel::GetBarFraction(const QModelIndex& index) const {
  const CCodeProfileItem& item = ItemAt(index);
  if (!item.IsContent()) return 0;
  const CCodeProfileStats& s = item.stats[CP_STATS_FILTERED];
  switch (index.column()) {
    case 2:
      if (IsExcluded(item, CP_FILTER_COVERAGE)) return 0;
      return _CpdClamp(s.instCoveragePct / (maxInstCoveragePct != 0 ? maxInstCoveragePct : 100.0f));
    case 1:
      if (IsExcluded(item, CP_FILTER_COVERAGE)) return 0;
      return _CpdClamp(s.lineCoveragePct / (maxLineCoveragePct > 0 ? maxLineCoveragePct : 100.0f));
    case 5:
      if (IsExcluded(item, CP_FILTER_LOAD)) return 0;
      return _CpdClamp(s.loadPct / (maxLoadPct > 0 ? maxLoadPct : 100.0f));
    default:
      return 0;
  }
}

QVariant CCodeProfileDataModel::GetBarData(const QModelIndex& index) const {
  const int c = index.column();
  const CCodeProfileItem& item = ItemAt(index);
  if (!item.IsContent() || (c != 1 && c != 2 && c != 5)) return QVariant();
  // The current row gets no bars. The view may show a proxy model, whose indexes differ from the
  // source index received here, so the index is mapped before the view is asked.
  if (treeView) {
    const QAbstractProxyModel* proxy = qobject_cast<const QAbstractProxyModel*>(treeView->model());
    const QModelIndex shown = proxy ? proxy->mapFromSource(index) : index;
    if (treeView->IsInCurrentRow(shown)) return QVariant();
  }
  // Both lengths travel in one 64-bit value as ten-thousandths, the full bar in the upper half and
  // the partial one in the lower. Fractions 0.5 and 0.25 become 5000 and 2500, packed as
  // 21474836482500. Clamping to 0..1 keeps each well within its 32 bits.
  const U64 full = (U64)(U32)(GetBarFraction(index) * 10000.0f);
  U64 partial = 0;
  if (c != 5 && !IsExcluded(item, CP_FILTER_COVERAGE)) {
    const CCodeProfileStats& s = item.stats[CP_STATS_FILTERED];
    const float p = c == 2 ? s.partialInstPct / (maxInstCoveragePct != 0 ? maxInstCoveragePct : 100.0f)
                           : s.partialLinePct / (maxLineCoveragePct > 0 ? maxLineCoveragePct : 100.0f);
    partial = (U64)(U32)(_CpdClamp(p) * 10000.0f);
  }
  return (qulonglong)((full << 32) | partial);
}

QVariant CCodeProfileDataModel::data(const QModelIndex& index, int role) const {
  // An invalid variant means that there is no answer here; empty strings, zeros and false are
  // valid and do override the base model.
  const QVariant v = RoleValue(index, role);
  return v.isValid() ? v : CTableModel::data(index, role);
}

QVariant CCodeProfileDataModel::RoleValue(const QModelIndex& index, int role) const {
  const CCodeProfileItem* p = _CpdItem(index);
  const CCodeProfileItem& item = p ? *p : CCodeProfileItem::Null();
  const bool content = item.IsContent();
  const int c = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return GetDisplayText(index);
    case Qt::DecorationRole:
      if (!content) return QVariant();
      if (c == 2 && item.IsCodeUnavailable()) return GUI_GetIcon(QStringLiteral("exclamation-small.png"));
      if (c == 0) return GetItemIcon(index);
      return QVariant();
    case Qt::ToolTipRole:
      if (c == 2 && item.IsCodeUnavailable()) {
        char buf[512];
        return QString::fromUtf8(MSG_Format(170, buf, sizeof buf));
      }
      return GetRowToolTip(index);
    case Qt::FontRole:
      if (item.kind == CP_ITEM_INSTRUCTION) return GetColumnFont(5);
      return QVariant();
    case Qt::TextAlignmentRole:
      // Qt alignment bits: 130 is right and 129 is left, both centred vertically.
      return (c == 3 || c == 4) ? 130 : 129;
    case Qt::ForegroundRole:
      if (c == 0 && item.kind == CP_ITEM_INSTRUCTION) return GUI_ShiftColor(GUI_GetTextColor(true), 80);
      if (c == 0 && item.kind == CP_ITEM_LINE) return QColor(0, 0, 1, 255);
      return QVariant();
    case Qt::CheckStateRole:
      return GetCheckState(index);
    case ROLE_SORT_VALUE:
      return GetSortData(index);
    case ROLE_SORT_TEXT_HEAD:
      // Sorting by name makes a parameter list only for names that tie
      // without it.
      if (c != 0 || !content) return QVariant();
      return item.GetDisplayTextHead();
    case ROLE_SORT_VALUE_2: {
      if (!content) return QVariant();
      const CCodeProfileStats& s = item.stats[Block()];
      // Column 2 uses the instruction count for all kinds with content, so this line must stay
      // above the fixed keys. In the other columns the keys -4, -3 and -2 put the special items
      // below any line count, which cannot be negative.
      if (c == 2) return (double)s.instCount;
      if (item.kind == CP_ITEM_UNACCOUNTED) return -4.0;
      if (item.kind == CP_ITEM_NO_SOURCE) return -3.0;
      if (item.kind == CP_ITEM_NO_LINE) return -2.0;
      if (c == 1) return (double)s.lineCount;
      return QVariant();
    }
    case ROLE_SORTABLE:
      if (!content) return false;
      if (c == 0 && (item.kind == CP_ITEM_UNACCOUNTED || item.kind == CP_ITEM_NO_SOURCE)) return false;
      // With this flag set, excluded items are not sortable in the columns that their filter
      // governs; lines and instructions stay sortable.
      if ((modelFlags & CP_FLAG_SORT_RESPECTS_FILTERS) && item.kind != CP_ITEM_LINE && item.kind != CP_ITEM_INSTRUCTION) {
        if (c == 5 && IsExcluded(item, CP_FILTER_LOAD)) return false;
        if ((c == 1 || c == 2) && IsExcluded(item, CP_FILTER_COVERAGE)) return false;
      }
      return true;
    case ROLE_RESIZE_ON_EXPAND:
    case ROLE_RESIZE_ON_COLLAPSE:
      return false;
    case CP_ROLE_ADDRESS:
      return content ? QVariant((qulonglong)item.addr) : QVariant();
    case ROLE_TOTAL_VALUE: {
      if (!index.isValid()) return QVariant();
      const CCodeProfileStats& s = item.stats[Block()];
      switch (c) {
        case 0:
          return 1.0;
        case 1:
          // A percentage of 0 gives no value here and data() passes the question to the base
          // model; counts and load are returned even when 0.
          return s.lineCoveragePct != 0 ? QVariant((double)s.lineCoveragePct) : QVariant();
        case 2:
          return s.instCoveragePct != 0 ? QVariant((double)s.instCoveragePct) : QVariant();
        case 3:
          return (double)s.runCount;
        case 4:
          return (double)s.fetchCount;
        case 5:
          return (double)s.loadPct;
        default:
          return QVariant();
      }
    }
    case ROLE_SYNTAX_LANG:
      if (c == 0 && item.kind == CP_ITEM_LINE && APPVAR_Get(PREF_CP_HIGHLIGHT_SRC))
        return ProgramSrcLanguage == ELF_LANG_RUST ? 5 : 2;
      return QVariant();
    case CP_ROLE_BAR_VALUES:
      return GetBarData(index);
    case ROLE_TOTAL_ICON:
      return c == 2 ? QVariant(1) : QVariant();
    case ROLE_TOTAL_AVERAGE:
      return (c == 1 || c == 2) ? QVariant(true) : QVariant();
    case ROLE_TOOLTIP_TITLE_COLUMN:
      return 0;
    default:
      return QVariant();
  }
}

bool CCodeProfileDataModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!(flags(index) & Qt::ItemIsUserCheckable)) return CTableModel::setData(index, value, role);
  // The value passed in is not read: the command follows from whether the item is excluded at
  // present, and it reaches the item by its filter name.
  const CCodeProfileItem& item = ItemAt(index);
  const bool load = index.column() == 5;
  const bool excluded = IsExcluded(item, load ? CP_FILTER_LOAD : CP_FILTER_COVERAGE);
  const I32 id = load ? (excluded ? 267 : 266) : (excluded ? 270 : 269);  // Profile./Coverage. Include/Exclude
  CP_RunFilterCommand(id, item.GetFilterName());
  return true;
}

// ---- population ----

bool CCodeProfileDataModel::PopulateItem(const QModelIndex& index, bool reindex) {
  CCodeProfileItem* p = _CpdItem(index);
  // A filter walk holds references into the tree: no rows change under it.
  if (!p || applyingFilters > 0 || !NeedsPopulation(*p)) return false;
  treeSerial++;
  CCodeProfileItem& item = *p;
  // The new children are built on a copy because the insert signal needs their number before any
  // of them appears in the item.
  CCodeProfileItem copy = item;
  RebuildItem(copy);
  CalcCounts(copy);
  const QModelIndex first = index.siblingAtColumn(0);
  const int n = (int)item.children.size();
  // Old rows leave in a signalled step of their own, before the new ones arrive. Qt has no signal
  // for an empty range, hence the tests on n and m.
  if (n > 0) {
    beginRemoveRows(first, 0, n - 1);
    item.children.clear();
    endRemoveRows();
  }
  const int m = (int)copy.children.size();
  if (m > 0) BeginInsertRows(first, 0, m - 1);
  item.TakeOver(std::move(copy));
  if (reindex) {
    // Parent links and the id index are renewed before the insertion is announced as finished,
    // since views may call parent() on the new rows at once. A caller that passes false gets
    // neither step.
    root.SetChildParents();
    RebuildIdIndex();
  }
  if (m > 0) EndInsertRows();
  return true;
}

void CCodeProfileDataModel::PopulateAll(const QModelIndex& index) {
  // Populates before descending, so the loop sees the new children and ends at the first row that
  // index() refuses. Populating a child replaces what is below it but leaves its siblings in
  // place, so the indexes held by the walk stay good.
  if (index.isValid()) PopulateItem(index, true);
  for (int row = 0;; row++) {
    const QModelIndex child = this->index(row, 0, index);
    if (!child.isValid()) break;
    PopulateAll(child);
  }
}
