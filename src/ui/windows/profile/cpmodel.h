// cpmodel.h: the code profile tree (source files, functions, source lines,
// instructions and the special items), the two statistics blocks of every
// item, the load and coverage filters, and CCodeProfileDataModel, which
// holds all of them. GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <unordered_map>
#include <vector>
#include "foundation/records.h"
#include "foundation/types.h"
#include "proginfo/srcloc.h"
#include "ui/framework/tablemodel.h"

enum CP_ITEM_KINDS {
  CP_ITEM_NONE = 0,               // null item; placeholder child of an item not yet populated
  CP_ITEM_FUNCTION = 1,           // function with code
  CP_ITEM_INLINED_FUNCTION = 2,   // function without an address range of its own
  CP_ITEM_FILE = 3,               // source file
  CP_ITEM_LINE = 4,               // source line
  CP_ITEM_INSTRUCTION = 5,        // one instruction
  CP_ITEM_UNACCOUNTED = 6,        // "[Unaccounted]"
  CP_ITEM_NO_SOURCE = 7,          // "[NoSource]"
  CP_ITEM_NO_FUNCTION = 8,        // "[NoFunction]"
  CP_ITEM_NO_LINE = 9,            // "[NoLine]"
  CP_ITEM_ROOT = 10,
};

enum CP_STATS_BLOCK { CP_STATS_ALL = 0, CP_STATS_FILTERED = 1 };

enum CP_MODEL_FLAGS : U32 {
  CP_FLAG_FULL_PATHS = 0x1,
  CP_FLAG_GROUP_BY_FILES = 0x80,
  CP_FLAG_SORT_RESPECTS_FILTERS = 0x100,
  CP_FLAG_PARENT_RELATIVE_LOAD = 0x200,
};

enum CP_FILTER_KINDS { CP_FILTER_LOAD = 1, CP_FILTER_COVERAGE = 2 };

// The model's own roles, read by the code profile item delegate.
enum CP_MODEL_ROLES {
  CP_ROLE_ADDRESS = 53,     // item: quint64 address
  CP_ROLE_BAR_VALUES = 61,  // item: quint64, fraction x 10000 above, partial fraction below
};

struct CCodeProfileStats {
  U32 instCount = 0;
  U32 lineCount = 0;
  U64 fetchCount = 0;
  U64 execCount = 0;
  U64 coveredInsts = 0;
  U64 partialInsts = 0;
  U64 coveredLines = 0;
  U64 partialLines = 0;
  U64 runCount = 0;
  float loadPct = 0;
  float lineCoveragePct = 0;
  float partialLinePct = 0;
  float instCoveragePct = 0;
  float partialInstPct = 0;
};

struct CCodeProfileFilter {
  QString pattern;
  U64 addr = ~0ull;      // the address the pattern names, or -1
  bool include = false;  // false: the entry excludes
};

struct CCodeProfileFilterSet {
  QList<CCodeProfileFilter> entries;  // in the order they were added
  QHash<U32, bool> marks;             // identities of the excluded items
};

class CCodeProfileItem {
 public:
  CCodeProfileItem() = default;
  CCodeProfileItem(const CCodeProfileItem& o) { Assign(o); }
  CCodeProfileItem(CCodeProfileItem&& o) noexcept;
  CCodeProfileItem& operator=(const CCodeProfileItem& o) {
    if (this != &o) Assign(o);
    return *this;
  }
  CCodeProfileItem& operator=(CCodeProfileItem&& o) noexcept;

  CCodeProfileStats stats[2];
  QAddrRanges dataRanges;   // data inside a function
  QAddrRanges codeRanges;   // ranges the item stands for
  U64 addr = 0;             // start of the main range; 0 none
  U64 size = 0;             // size of the main range; 0 none
  CSrcLoc srcLoc;
  U32 kind = CP_ITEM_NONE;
  U32 row = 0;              // beside kind: no padding after either
  U64 key = 0;              // function symbol handle; 6 for "[Unaccounted]"
  U32 fileIndex = 0;        // file number of a file item; -1 "[NoSource]", "[NoFunction]"
  mutable U32 id = 0;       // cached identity, 0 while not computed
  mutable QString name;     // fixed name, or the display text cached on first use
  std::vector<CCodeProfileItem> children;
  CCodeProfileItem* parent = nullptr;
  bool fullPath = false;
  // A function's display text is kept in name with the naming preferences
  // it was made under (0: none kept).
  mutable U8 nameStamp = 0;

  static const CCodeProfileItem& Null();

  U32 GetId() const;
  bool IsContent() const;
  bool HasContent() const;
  // Whether the first child exists and is a content item.
  bool FirstChildIsContent() const { return !children.empty() && children.front().IsContent(); }
  U64 GetAddr() const;
  CSrcLoc GetAddrSrcLoc() const;
  QString GetDisplayText() const;
  // A start of the display text that is quick to make: a function's up to
  // its parameter list.
  QString GetDisplayTextHead() const;
  QString GetFilterName() const;
  QString GetFileDisplayName() const;
  void SetChildParents();
  void ClearNames();
  // Copies every field but the identity and re-parents the copied children.
  void Assign(const CCodeProfileItem& o);
  // Takes over a freshly built item as Assign would copy it (children that
  // fit stay where they are), moving instead: its parent and row stay, the
  // identity is made again, the children are re-parented.
  void TakeOver(CCodeProfileItem&& o);

  bool IsMarked(const CCodeProfileFilterSet& set) const { return set.marks.contains(GetId()); }
  void MarkSubtree(CCodeProfileFilterSet& set) const;
  void UnmarkSubtree(CCodeProfileFilterSet& set) const;
  bool AllLeavesMarked(const CCodeProfileFilterSet& set) const;
  bool NoLeafMarked(const CCodeProfileFilterSet& set) const;
  // No instructions known for the item's code (yet).
  bool IsCodeUnavailable() const;
  void CheckInstSanity();
  void CheckLineSanity();
};

// Moves a list of items into another as copying would: when it fits, the
// items stay at their addresses.
void CP_MoveChildrenInPlace(std::vector<CCodeProfileItem>& to, std::vector<CCodeProfileItem>&& from);

// 31 x start + saturated end + 22103, kept to 32 bits.
U32 CP_RangeId(U64 start, U64 size);
U64 CP_SaturatedEnd(U64 start, U64 size);

// Line and instruction builders. The lines of one range come from one walk
// over its locations; ByQueries asks the program information line by line
// (any number of ranges), with the same result. Without instItems the lines
// hold no instruction items, their code ranges stand for them: a "[NoLine]"
// item is then built (else null) where its instruction items would make it
// content.
std::vector<CCodeProfileItem> CP_BuildLineItems(const QAddrRanges& ranges, const QAddrRanges& dataRanges,
                                                bool instItems = true);
std::vector<CCodeProfileItem> CP_BuildLineItemsByQueries(const QAddrRanges& ranges, const QAddrRanges& dataRanges,
                                                         bool instItems = true);
// The number of source lines with code in a range, as ELF_GetRangeCodeLineCount
// counts them.
I64 CP_CountCodeLines(const CAddrRange& range);
CCodeProfileItem CP_BuildLineItem(const CAddrRange& range, bool instItems = true);
CCodeProfileItem CP_BuildNoLineItem(const QAddrRanges& ranges, bool instItems = true);
// The instructions of a range, appended in the order of their items: by
// address, by the low 32 bits of it for a range across a 4 GiB boundary
// (of two alike the later). One too large for an item (CP_BuildInstItem
// refuses it) is appended too.
void CP_AppendInstRanges(std::vector<CAddrRange>& out, const CAddrRange& range);
// Whether an item refuses a range: empty, without a start or too large.
bool CP_IsRangeRefused(const CAddrRange& range);
std::vector<CCodeProfileItem> CP_BuildInstItems(const CAddrRange& range, const CSrcLoc& loc);
CCodeProfileItem CP_BuildInstItem(const CAddrRange& range, const CSrcLoc& loc);
QAddrRanges CP_GetUnlinedRanges(const QAddrRanges& ranges, const QAddrRanges& lineRanges,
                                const QAddrRanges& dataRanges);
// With lines false, the lines of functions and of "[NoFunction]" keep the
// order they were built in (nothing reads their order but the line rows).
void CP_SortChildren(CCodeProfileItem& item, bool lines = true);
std::vector<CCodeProfileItem> CP_SortItemList(const std::vector<CCodeProfileItem>& items);

// Exclusion predicates the analysis consults per instruction address.
bool CP_IsAddrExcludedFromCoverage(U64 addr);
bool CP_IsAddrExcludedFromLoad(U64 addr);
// The code ranges one code window shows (empty: none), kept under the
// window as the owner; the profiled ranges follow.
void CP_SetOwnerCodeRanges(const void* owner, const QAddrRanges& ranges);
// Runs a command of the command table with one text argument.
void CP_RunFilterCommand(I32 id, const QString& text);

class CCodeProfileDataModel : public CTableModel {
 public:
  explicit CCodeProfileDataModel(QAbstractItemView* view);
  ~CCodeProfileDataModel() override;

  // The program's model (the first one constructed) and the code profile
  // window's model (set by the window; the program's model until then).
  static CCodeProfileDataModel* ProgramModel();
  static CCodeProfileDataModel* WindowModel();
  static void SetWindowModel(CCodeProfileDataModel* model);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override { return rowCount(parent) > 0; }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool removeRows(int, int, const QModelIndex& = QModelIndex()) override { return false; }
  void Clear() override;
  void ResetUpdateStates() override;

  // ---- values of the roles ----
  QVariant GetDisplayText(const QModelIndex& index) const;
  QString GetLineCoverageText(const CCodeProfileItem& item) const;
  QString GetInstCoverageText(const CCodeProfileItem& item) const;
  QVariant GetItemIcon(const QModelIndex& index) const;
  QVariant GetCheckState(const QModelIndex& index) const;
  QVariant GetSortData(const QModelIndex& index) const;
  float GetBarFraction(const QModelIndex& index) const;
  QVariant GetBarData(const QModelIndex& index) const;
  // Builds the real children of an index's item with row notifications.
  bool PopulateItem(const QModelIndex& index, bool reindex);
  void PopulateAll(const QModelIndex& index);

  // ---- tree ----
  void Rebuild(bool lazy, bool sort);
  CCodeProfileItem BuildTree(bool sort);
  std::vector<CCodeProfileItem> BuildFileItems();
  CCodeProfileItem BuildFileItem(U32 fileNo);
  CCodeProfileItem BuildNoSourceItem();
  std::vector<CCodeProfileItem> BuildFunctionItems(const QList<U64>& symbols, U32 fileNo);
  CCodeProfileItem BuildFunctionItem(U64 sym);
  CCodeProfileItem BuildNoFunctionItem(U32 fileNo);
  void RebuildItem(CCodeProfileItem& item);
  // Builds the real children of an item not yet populated; with reindex the
  // identity index is built again.
  bool PopulateItem(CCodeProfileItem& item, bool reindex);
  // Functions and "[NoFunction]" with a placeholder, files and "[NoSource]"
  // whose functions are not populated.
  static bool NeedsPopulation(const CCodeProfileItem& item);
  void SetRootItem(const CCodeProfileItem& item);
  const CCodeProfileItem& FindItemById(U32 id) const;
  // The index is made again on the next look-up: only the analysis' look-ups
  // of excluded addresses read it, and few sessions make any.
  void RebuildIdIndex();
  void IndexItems(CCodeProfileItem& item);
  // The profiled ranges are gathered again when next asked for: a load or a
  // document shown changes them, and only the probe's statistics read them.
  void UpdateProfiledRanges();
  // The code the probe's statistics are asked for: the program's files and
  // functions and the code windows' documents, merged.
  const QAddrRanges& ProfiledRanges();
  QAddrRanges GetDocRanges() const;
  void SetDocRanges(const void* owner, const QAddrRanges& ranges);

  // ---- statistics ----
  void CalcCountsRecursive(CCodeProfileItem& item, int block, U32 depth = 0);
  // CalcCountsRecursive for both blocks in one walk.
  void CalcCounts(CCodeProfileItem& item, U32 depth = 0);
  void CalcStats(CCodeProfileItem& item, int block, U32 depth = 0);
  void CalcRunCountAndLoad(CCodeProfileItem& item, int block, U32 depth = 0);
  void UpdateMaxLoad(const CCodeProfileItem& item);
  void UpdateMaxCoverage(const CCodeProfileItem& item);
  void RecalcStats();
  // Brings the statistics up to date after counts changed: the items whose
  // code holds an address changed since the last calculation are calculated
  // again, run counts, loads and maxima everywhere. The whole calculation
  // when the analysis, the tree, the filters or the flags changed since.
  void RefreshStats();
  void OnFiltersChanged();
  void ResetProfileData();
  U64 GetDataFetchCount(const CCodeProfileItem& item) const;

  // ---- filters ----
  void AddFilters(const QStringList& patterns, bool include, int kind);
  // Adds to the session's filters, which the program's model follows.
  static void AddFilter(const QString& pattern, bool include, int kind);
  // Every filter of this model goes.
  void RemoveFilters();
  // Applies the entries from first on; recalc false leaves the statistics
  // to the caller, which calculates them next.
  void ApplyFilters(CCodeProfileFilterSet& set, int first, bool recalc = true);
  // The walk lets timers and repaints run once it has taken this long, and
  // again at this interval (milliseconds).
  static int filterWalkPumpMs;
  void ApplyFilter(CCodeProfileItem& item, const QModelIndex& index, const CCodeProfileFilter& entry,
                   CCodeProfileFilterSet& set, U32 depth = 0);
  bool IsExcluded(const CCodeProfileItem& item, int kind) const;
  CCodeProfileFilterSet& FilterSet(int kind) { return kind == CP_FILTER_LOAD ? loadFilters : coverageFilters; }
  CCodeProfileItem GetExcludedItems(int kind);
  void CollectExcluded(const CCodeProfileItem& item, int kind, std::vector<CCodeProfileItem>& target);
  void ToggleExclusion(const QModelIndex& index);
  // The item of an index; the null item for an invalid one.
  const CCodeProfileItem& ItemAt(const QModelIndex& index) const;
  // Whether filters are being applied right now (events run meanwhile).
  bool IsApplyingFilters() const { return applyingFilters > 0; }
  bool IsChanging() const override { return IsApplyingFilters(); }

  float maxLoadPct = 0;
  float maxInstCoveragePct = 0;
  float maxLineCoveragePct = 0;
  CCodeProfileFilterSet loadFilters;
  CCodeProfileFilterSet coverageFilters;
  bool lazyChildren = true;
  // Whether a sorted build orders the lines of functions too.
  bool sortLines = true;
  // Whether lines hold their instruction items (see CP_BuildLineItems).
  bool instItems = true;
  U32 modelFlags = 0;  // CP_MODEL_FLAGS
  QAddrRanges profiledRangesKept;   // ProfiledRanges's answer unless stale
  bool profiledRangesStale = true;
  QHash<const void*, QAddrRanges> docRanges;
  QHash<U32, CCodeProfileItem*> itemsById;  // FindItemById's index
  bool idIndexStale = false;                // the index is to be made again
  qsizetype idIndexSize = 0;                // the size it last had
  CCodeProfileItem root;

 private:
  // Empties the tree, the identity index and the maxima (no notification).
  void ClearTree();
  QVariant RoleValue(const QModelIndex& index, int role) const;
  bool IsSortDescending() const;
  // The block the view sorts and totals by.
  int Block() const { return (modelFlags & CP_FLAG_SORT_RESPECTS_FILTERS) ? CP_STATS_FILTERED : CP_STATS_ALL; }
  // An item's statistics from its children's and its counts.
  void CalcOwnStats(CCodeProfileItem& item, int block);
  // An item's instruction and line counts in a block, from its children's
  // when viaChildren.
  void CalcOwnCounts(CCodeProfileItem& item, int block, bool viaChildren);
  // Every statistic but the counts set to 0, in both blocks.
  void ZeroStats(CCodeProfileItem& item, U32 depth = 0);
  // Run counts, loads, maxima; notes the basis.
  // With changed, run counts are read again only where those addresses may
  // be; the others keep theirs.
  void FinishStats(const std::vector<U64>* changed = nullptr);
  void CalcRunLoadAndMaxima(CCodeProfileItem& item, bool counted, const std::vector<U64>* changed, U32 depth = 0);
  // The item's load in a block from its fetch count and its reference's.
  void SetLoad(CCodeProfileItem& item, int block) const;
  void CalcFunctionStats(CCodeProfileItem& item, int block);
  void CalcLineStats(CCodeProfileItem& item, int block);
  void CalcInstStats(CCodeProfileItem& item, int block);
  void CalcUnaccountedStats(CCodeProfileItem& item, int block);
  void SumChildStats(CCodeProfileItem& item, int block);
  // CalcStats for the items whose code may hold one of the sorted addresses
  // and for the sums above them; the others keep their statistics.
  void CalcChangedStats(CCodeProfileItem& item, int block, const std::vector<U64>& changed, U32 depth = 0);
  // Line counts of unpopulated functions by start and size, for this tree.
  std::unordered_map<U64, std::pair<U64, I64>> lineCounts;
  I64 FunctionLineCount(const CCodeProfileItem& item);
  // What the statistics were last calculated from.
  struct STATS_BASIS {
    U64 epoch = ~0ull;  // the analysis' change epoch
    size_t changes = 0;  // changed addresses of that epoch already counted in
    U64 total = 0;
    U64 tree = 0;        // tree serial
    U32 flags = 0;
    qsizetype marks[2] = {0, 0};
    size_t topItems = 0;
  };
  STATS_BASIS CurrentBasis() const;
  STATS_BASIS statsBasis;
  U64 treeSerial = 0;  // grows whenever items are made or replaced

  // Holds an operation while filters are applied (events run meanwhile):
  // true when it was queued, to run in order once the walk has ended.
  bool HoldDuringWalk(std::function<void()> op);
  void RunHeldOperations();

  // The function children of one item by address, so that the walk of a
  // pattern naming an address goes to the functions holding it only.
  struct FUNC_INDEX {
    const CCodeProfileItem* children = nullptr;  // the children it was made for
    size_t count = 0;
    std::vector<U32> others;                      // rows of the children that are no functions
    std::vector<std::pair<U64, U32>> byStart;     // start and row of the functions, by start
    std::vector<U64> maxEnd;                      // the largest end up to each of them
  };
  // The indexes of one filter application, made on first need.
  std::unordered_map<const CCodeProfileItem*, FUNC_INDEX>* walkIndex = nullptr;
  const FUNC_INDEX& FunctionIndex(const CCodeProfileItem& item);

  int applyingFilters = 0;
  std::vector<std::function<void()>> heldOperations;
  QElapsedTimer lastResetSignal;
};
