// cpstats.cpp: the code profile model's statistics (counts, coverage, run
// counts, loads and their maxima), the load and coverage filters, the
// exclusion predicates of the analysis and the fetch sanity check.
#include <QCoreApplication>
#include <QEventLoop>
#include <QtDebug>
#include <algorithm>
#include "commands/cmdrun.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instcache.h"
#include "core/instwalk.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"
#include "state/profilefilters.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/profile/cpmodel.h"
#include "ui/windows/profile/cprof.h"

static const U64 _CPS_NONE = ~0ull;
static const U32 _CPS_MAX_DEPTH = 100000000;

static CCodeProfileDataModel* _cpsProgramModel = nullptr;
static CCodeProfileDataModel* _cpsWindowModel = nullptr;
// Code ranges the code windows reported before a model existed.
static QHash<const void*, QAddrRanges> _cpsPendingDocRanges;

void CP_SetOwnerCodeRanges(const void* owner, const QAddrRanges& ranges) {
  CCodeProfileDataModel* m = CCodeProfileDataModel::WindowModel();
  if (!m) {
    if (ranges.isEmpty())
      _cpsPendingDocRanges.remove(owner);
    else
      _cpsPendingDocRanges.insert(owner, ranges);
    return;
  }
  if (m->docRanges.value(owner) == ranges) return;
  m->SetDocRanges(owner, ranges);
  m->UpdateProfiledRanges();
}

// ---- the model's life ----

CCodeProfileDataModel::CCodeProfileDataModel(QAbstractItemView* view) : CTableModel(view) {
  setObjectName(QStringLiteral("CodeProfileDataModel"));
  root.kind = CP_ITEM_ROOT;
  if (!_cpsProgramModel) {
    _cpsProgramModel = this;
    CPROF_State.isCoverageExcluded = CP_IsAddrExcludedFromCoverage;
    CPROF_State.isLoadExcluded = CP_IsAddrExcludedFromLoad;
    // The stores keep the width of whoever made them first.
    const U32 width = COREHOST_IsPluginInitialized() ? COREHOST_GetStaticInfo()->AddrSize : 0;
    CPROF_CreateStores(width ? width : 4);
    docRanges = _cpsPendingDocRanges;
    _cpsPendingDocRanges.clear();
    // The program's model marks its items from the session's filters.
    CProfileFilterState* filters = CProfileFilterState::Instance();
    for (int kind : {CP_FILTER_LOAD, CP_FILTER_COVERAGE})
      for (const STATE_PROFILE_FILTER& f : filters->Filters(kind))
        FilterSet(kind).entries.append(CCodeProfileFilter{f.pattern, ~0ull, f.include});
    QObject::connect(filters, &CProfileFilterState::FiltersAdded, this,
                     [this](int kind, const QStringList& patterns, bool include) { AddFilters(patterns, include, kind); });
    QObject::connect(filters, &CProfileFilterState::Cleared, this, [this] { RemoveFilters(); });
  }
}

void CCodeProfileDataModel::RemoveFilters() {
  if (HoldDuringWalk([this] { RemoveFilters(); })) return;
  loadFilters = CCodeProfileFilterSet();
  coverageFilters = CCodeProfileFilterSet();
  OnFiltersChanged();
}

CCodeProfileDataModel::~CCodeProfileDataModel() {
  if (_cpsWindowModel == this) _cpsWindowModel = nullptr;
  if (_cpsProgramModel == this) {
    _cpsProgramModel = nullptr;
    CPROF_State.isCoverageExcluded = nullptr;
    CPROF_State.isLoadExcluded = nullptr;
  }
}

CCodeProfileDataModel* CCodeProfileDataModel::ProgramModel() { return _cpsProgramModel; }
CCodeProfileDataModel* CCodeProfileDataModel::WindowModel() {
  return _cpsWindowModel ? _cpsWindowModel : _cpsProgramModel;
}
void CCodeProfileDataModel::SetWindowModel(CCodeProfileDataModel* model) { _cpsWindowModel = model; }

int CCodeProfileDataModel::columnCount(const QModelIndex&) const { return 6; }

void CCodeProfileDataModel::ClearTree() {
  treeSerial++;
  itemsById.clear();
  idIndexStale = false;
  lineCounts.clear();
  root = CCodeProfileItem();
  root.kind = CP_ITEM_ROOT;
  maxLoadPct = maxInstCoveragePct = maxLineCoveragePct = 0;
}

bool CCodeProfileDataModel::HoldDuringWalk(std::function<void()> op) {
  if (applyingFilters == 0) return false;
  heldOperations.push_back(std::move(op));
  return true;
}

void CCodeProfileDataModel::RunHeldOperations() {
  while (applyingFilters == 0 && !heldOperations.empty()) {
    std::function<void()> op = std::move(heldOperations.front());
    heldOperations.erase(heldOperations.begin());
    op();
  }
}

void CCodeProfileDataModel::Clear() {
  if (HoldDuringWalk([this] { Clear(); })) return;
  // The base's per-item state first (a reset of its own), then the tree.
  CTableModel::Clear();
  BeginResetModel();
  ClearTree();
  EndResetModel();
  // The emptied tree has announced no reset yet: its first one is told.
  lastResetSignal.invalidate();
}

void CCodeProfileDataModel::ResetUpdateStates() {
  root.ClearNames();
  CTableModel::ResetUpdateStates();
}

const CCodeProfileItem& CCodeProfileDataModel::ItemAt(const QModelIndex& index) const {
  if (!index.isValid()) return CCodeProfileItem::Null();
  const CCodeProfileItem* item = static_cast<const CCodeProfileItem*>(index.internalPointer());
  return item ? *item : CCodeProfileItem::Null();
}

// ---- instruction facts ----

static bool _CpsInstInfo(U64 addr, INST_INFO* info) {
  if (COREHOST_IsPluginInitialized() && Core::StoreLookup(info, addr) > 0 && info->Length != 0) return true;
  return Core::AnalyzeInst(Core::GetMachineAt(addr), addr, info) >= 0 && info->Length != 0;
}

static bool _CpsExcludedAddr(U64 addr, int kind) {
  CCodeProfileDataModel* m = CCodeProfileDataModel::ProgramModel();
  if (!m || addr == _CPS_NONE) return false;
  INST_INFO info;
  if (!_CpsInstInfo(addr, &info)) return false;
  const U32 id = CP_RangeId(addr, info.Length);
  const CCodeProfileItem& item = m->FindItemById(id);
  if (item.kind == CP_ITEM_NONE) return false;
  return m->IsExcluded(item, kind);
}

bool CP_IsAddrExcludedFromCoverage(U64 addr) { return _CpsExcludedAddr(addr, CP_FILTER_COVERAGE); }
bool CP_IsAddrExcludedFromLoad(U64 addr) { return _CpsExcludedAddr(addr, CP_FILTER_LOAD); }

void CP_RunFilterCommand(I32 id, const QString& text) {
  CMD_SetArgsFromVariants(id, CMD_VALUES{QVariant(text)});
  CMD_Trigger(id);
}

bool CCodeProfileDataModel::IsExcluded(const CCodeProfileItem& item, int kind) const {
  return item.IsMarked(kind == CP_FILTER_LOAD ? loadFilters : coverageFilters);
}

// ---- counts ----

// The instructions in the code of a line without instruction items, as
// INSTWALK_CountInstructionsInRanges counts them but without keeping the
// count: a tree built without instruction items has such a line for every
// line of the program.
static U64 _CpsCountLineInsts(const QAddrRanges& ranges) {
  if (!COREHOST_IsPluginInitialized()) return 0;
  const U32 align = std::max<U32>(COREHOST_GetStaticInfo()->InstAlign, 1);
  U64 n = 0;
  for (const CAddrRange& r : ranges) {
    const U64 end = CP_SaturatedEnd(r.start, r.size);
    // A range beyond the walk's limit is refused (and reported) there.
    if (end - r.start >= 100000000) {
      n += INSTWALK_CountInstructions(r.start, end);
      continue;
    }
    INST_INFO info;
    INSTCACHE_ForEachCodeAddr(r.start - r.start % align, end, align, [&](U64 a) {
      if (!Core::IsDataAddr(a) && Core::StoreLookup(&info, a) > 0 && info.Length) n++;
    });
  }
  return n;
}

void CCodeProfileDataModel::CalcCountsRecursive(CCodeProfileItem& item, int block, U32 depth) {
  const bool viaChildren = item.FirstChildIsContent();
  if (viaChildren && depth < _CPS_MAX_DEPTH)
    for (CCodeProfileItem& c : item.children) CalcCountsRecursive(c, block, depth + 1);
  CalcOwnCounts(item, block, viaChildren);
}

void CCodeProfileDataModel::CalcCounts(CCodeProfileItem& item, U32 depth) {
  const bool viaChildren = item.FirstChildIsContent();
  if (viaChildren && depth < _CPS_MAX_DEPTH)
    for (CCodeProfileItem& c : item.children) CalcCounts(c, depth + 1);
  CalcOwnCounts(item, CP_STATS_ALL, viaChildren);
  if (viaChildren) return CalcOwnCounts(item, CP_STATS_FILTERED, true);
  // An item counting its own code counts it alike in both blocks.
  CCodeProfileStats& f = item.stats[CP_STATS_FILTERED];
  const bool marked = item.IsMarked(coverageFilters);
  f.instCount = marked ? 0 : item.stats[CP_STATS_ALL].instCount;
  f.lineCount = marked ? 0 : item.stats[CP_STATS_ALL].lineCount;
}

void CCodeProfileDataModel::CalcOwnCounts(CCodeProfileItem& item, int block, bool viaChildren) {
  CCodeProfileStats& s = item.stats[block];
  s.instCount = 0;
  s.lineCount = 0;
  if (block == CP_STATS_FILTERED && item.IsMarked(coverageFilters)) return;
  if (viaChildren) {
    for (const CCodeProfileItem& c : item.children) {
      s.instCount += c.stats[block].instCount;
      s.lineCount += c.stats[block].lineCount;
    }
    // A line counts once; with every instruction of it excluded from
    // coverage (trailing NOPs) it is no line to cover, whether or not the
    // exclusion reached the line's own identity.
    if (item.kind == CP_ITEM_LINE) s.lineCount = block == CP_STATS_FILTERED && s.instCount == 0 ? 0 : 1;
    return;
  }
  switch (item.kind) {
    case CP_ITEM_LINE:
    case CP_ITEM_NO_LINE:
      s.instCount = (U32)_CpsCountLineInsts(item.codeRanges);
      break;
    case CP_ITEM_INSTRUCTION:
      s.instCount = 1;
      break;
    case CP_ITEM_UNACCOUNTED:
    case CP_ITEM_NONE:
      break;
    default:
      s.instCount = (U32)INSTWALK_CountInstructions(item.addr, CP_SaturatedEnd(item.addr, item.size));
      break;
  }
  switch (item.kind) {
    case CP_ITEM_FUNCTION:
    case CP_ITEM_INLINED_FUNCTION:
    case CP_ITEM_FILE:
    case CP_ITEM_NO_SOURCE:
    case CP_ITEM_NO_FUNCTION:
    case CP_ITEM_ROOT: {
      const CAddrRange range(item.addr, item.size);
      const I64 n = item.kind == CP_ITEM_FUNCTION ? FunctionLineCount(item) : ELF_GetRangeCodeLineCount(range);
      s.lineCount = n > 0 ? (U32)n : 0;
      break;
    }
    case CP_ITEM_LINE:
      s.lineCount = 1;
      break;
    default:
      break;
  }
}

I64 CCodeProfileDataModel::FunctionLineCount(const CCodeProfileItem& item) {
  const auto it = lineCounts.find(item.addr);
  if (it != lineCounts.end() && it->second.first == item.size) return it->second.second;
  const I64 n = CP_CountCodeLines(CAddrRange(item.addr, item.size));
  lineCounts[item.addr] = std::make_pair(item.size, n);
  return n;
}

static float _CpsPct(U64 part, U64 whole) { return (float)part * 100.0f / (float)whole; }

void CCodeProfileDataModel::CalcStats(CCodeProfileItem& item, int block, U32 depth) {
  if (depth < _CPS_MAX_DEPTH)
    for (CCodeProfileItem& c : item.children) CalcStats(c, block, depth + 1);
  CalcOwnStats(item, block);
}

void CCodeProfileDataModel::CalcOwnStats(CCodeProfileItem& item, int block) {
  CCodeProfileStats& s = item.stats[block];
  const U32 instCount = s.instCount, lineCount = s.lineCount;
  s = CCodeProfileStats();
  s.instCount = instCount;
  s.lineCount = lineCount;
  switch (item.kind) {
    case CP_ITEM_FUNCTION:
    case CP_ITEM_NO_FUNCTION:
      CalcFunctionStats(item, block);
      break;
    case CP_ITEM_LINE:
    case CP_ITEM_NO_LINE:
      CalcLineStats(item, block);
      break;
    case CP_ITEM_INSTRUCTION:
      CalcInstStats(item, block);
      break;
    case CP_ITEM_UNACCOUNTED:
      CalcUnaccountedStats(item, block);
      break;
    case CP_ITEM_FILE:
    case CP_ITEM_NO_SOURCE:
    case CP_ITEM_ROOT:
      SumChildStats(item, block);
      break;
    default:
      break;
  }
  if (s.instCount) {
    s.instCoveragePct = _CpsPct(s.coveredInsts, s.instCount);
    s.partialInstPct = _CpsPct(s.partialInsts, s.instCount);
  }
  if (s.lineCount) {
    s.lineCoveragePct = _CpsPct(s.coveredLines, s.lineCount);
    s.partialLinePct = _CpsPct(s.partialLines, s.lineCount);
  }
}

static bool _CpsHoldsAny(const std::vector<U64>& sorted, U64 start, U64 end) {
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), start);
  return it != sorted.end() && *it < end;
}

// Whether an item's own statistics may read the count of one of the sorted
// addresses: those of its ranges, and a few bytes from its address, where
// an empty range is read. Sums above it are calculated regardless.
// Items whose statistics come from the code they hold (functions, lines,
// instructions), not from a list of other items.
static bool _CpsHoldsCode(int kind) {
  switch (kind) {
    case CP_ITEM_FUNCTION:
    case CP_ITEM_NO_FUNCTION:
    case CP_ITEM_LINE:
    case CP_ITEM_NO_LINE:
    case CP_ITEM_INSTRUCTION:
      return true;
    default:
      return false;
  }
}

static bool _CpsMayHold(const CCodeProfileItem& item, const std::vector<U64>& changed) {
  if (!_CpsHoldsCode(item.kind)) return true;
  const U64 reach = 16;
  if (_CpsHoldsAny(changed, item.addr, CP_SaturatedEnd(item.addr, std::max(item.size, reach)))) return true;
  for (const CAddrRange& r : item.codeRanges)
    if (_CpsHoldsAny(changed, r.start, CP_SaturatedEnd(r.start, std::max(r.size, reach)))) return true;
  return false;
}

void CCodeProfileDataModel::CalcChangedStats(CCodeProfileItem& item, int block, const std::vector<U64>& changed,
                                             U32 depth) {
  if (!_CpsMayHold(item, changed)) return;
  if (depth < _CPS_MAX_DEPTH)
    for (CCodeProfileItem& c : item.children) CalcChangedStats(c, block, changed, depth + 1);
  CalcOwnStats(item, block);
}

void CCodeProfileDataModel::SumChildStats(CCodeProfileItem& item, int block) {
  CCodeProfileStats& s = item.stats[block];
  const bool filtered = block == CP_STATS_FILTERED;
  const bool addLoad = !filtered || !item.IsMarked(loadFilters);
  const bool addCoverage = !filtered || !item.IsMarked(coverageFilters);
  for (const CCodeProfileItem& c : item.children) {
    const CCodeProfileStats& cs = c.stats[block];
    if (addLoad) {
      s.fetchCount += cs.fetchCount;
      s.execCount += cs.execCount;
    }
    if (addCoverage) {
      s.coveredInsts += cs.coveredInsts;
      s.partialInsts += cs.partialInsts;
      s.coveredLines += cs.coveredLines;
      s.partialLines += cs.partialLines;
    }
  }
}

void CCodeProfileDataModel::CalcFunctionStats(CCodeProfileItem& item, int block) {
  if (item.FirstChildIsContent()) {
    SumChildStats(item, block);
  } else if (CPROF_GetTotalFetchCount() != 0) {
    CCodeProfileStats& s = item.stats[block];
    const bool filtered = block == CP_STATS_FILTERED;
    const U64 start = item.addr, end = CP_SaturatedEnd(item.addr, item.size);
    if (!filtered || !item.IsMarked(loadFilters)) {
      s.fetchCount = CPROF_GetFetchCountInRange(start, end);
      s.execCount = CPROF_GetExecCountInRange(start, end);
    }
    if (!filtered || !item.IsMarked(coverageFilters)) {
      s.coveredInsts = CPROF_CountCoveredInsts(start, end);
      s.partialInsts = CPROF_CountPartialCondInsts(start, end);
      s.coveredLines = CPROF_CountCoveredLines(start, end);
      s.partialLines = CPROF_CountPartiallyCoveredLines(start, end);
    }
  }
  item.CheckInstSanity();
  item.CheckLineSanity();
}

void CCodeProfileDataModel::CalcLineStats(CCodeProfileItem& item, int block) {
  SumChildStats(item, block);
  CCodeProfileStats& s = item.stats[block];
  const bool filtered = block == CP_STATS_FILTERED;
  if (filtered && item.IsMarked(coverageFilters)) return;
  s.coveredLines = s.partialLines = 0;
  if (s.lineCount == 0 || item.children.empty()) return;
  bool fetched = false, incomplete = false;
  for (const CCodeProfileItem& c : item.children) {
    if (filtered && c.IsMarked(coverageFilters)) continue;
    if (c.stats[CP_STATS_ALL].fetchCount != 0) fetched = true;
    if (c.stats[CP_STATS_ALL].coveredInsts == 0) incomplete = true;
    if (fetched && incomplete) {
      s.partialLines = 1;
      return;
    }
  }
  s.coveredLines = fetched ? 1 : 0;
}

void CCodeProfileDataModel::CalcInstStats(CCodeProfileItem& item, int block) {
  if (CPROF_GetTotalFetchCount() == 0) return;
  CCodeProfileStats& s = item.stats[block];
  const bool filtered = block == CP_STATS_FILTERED;
  const U64 fetches = CPROF_GetFetchCount(item.addr), skips = CPROF_GetSkipCount(item.addr);
  if (!filtered || !item.IsMarked(loadFilters)) {
    s.fetchCount = fetches;
    s.execCount = skips > fetches ? 0 : fetches - skips;
  }
  if (filtered && item.IsMarked(coverageFilters)) return;
  INST_INFO info;
  const bool cond = _CpsInstInfo(item.addr, &info) && (info.Flags & INST_FLAG_COND) != 0;
  s.partialInsts = (cond && fetches != 0 && (skips == 0 || skips >= fetches)) ? 1 : 0;
  s.coveredInsts = CPROF_IsInstCovered(item.addr) ? 1 : 0;
}

void CCodeProfileDataModel::CalcUnaccountedStats(CCodeProfileItem& item, int block) {
  const U64 total = CPROF_GetTotalFetchCount();
  if (total == 0) return;
  if (block == CP_STATS_FILTERED && item.IsMarked(coverageFilters)) return;
  U64 sum = 0;
  for (const CCodeProfileItem& c : root.children)
    if (c.kind != CP_ITEM_UNACCOUNTED) sum += c.stats[CP_STATS_ALL].fetchCount;
  item.stats[block].fetchCount = sum >= total ? 0 : total - sum;
}

// The run count of an item from its counts or its children's.
static U64 _CpsRunCount(const CCodeProfileItem& item, int block) {
  switch (item.kind) {
    case CP_ITEM_FUNCTION:
    case CP_ITEM_INLINED_FUNCTION:
    case CP_ITEM_NO_FUNCTION:
      return CPROF_GetFetchCount(item.addr);
    case CP_ITEM_FILE:
    case CP_ITEM_NO_SOURCE:
    case CP_ITEM_ROOT: {
      U64 run = 0;
      for (const CCodeProfileItem& c : item.children) run += c.stats[block].runCount;
      return run;
    }
    case CP_ITEM_LINE:
      return CPROF_GetFetchCount(item.codeRanges.isEmpty() ? 0 : item.codeRanges.front().start);
    case CP_ITEM_INSTRUCTION: {
      const U64 f = CPROF_GetFetchCount(item.addr), k = CPROF_GetSkipCount(item.addr);
      return k > f ? 0 : f - k;
    }
    default:
      return 0;
  }
}

void CCodeProfileDataModel::SetLoad(CCodeProfileItem& item, int block) const {
  const CCodeProfileItem* ref = ((modelFlags & CP_FLAG_PARENT_RELATIVE_LOAD) && item.parent) ? item.parent : &root;
  const U64 reference = ref->stats[block].fetchCount;
  item.stats[block].loadPct =
      reference != 0 ? ((float)item.stats[block].fetchCount / (float)reference) * 100.0f : 0.0f;
}

void CCodeProfileDataModel::CalcRunCountAndLoad(CCodeProfileItem& item, int block, U32 depth) {
  if (depth < _CPS_MAX_DEPTH)
    for (CCodeProfileItem& c : item.children) CalcRunCountAndLoad(c, block, depth + 1);
  const U64 run = CPROF_GetTotalFetchCount() != 0 ? _CpsRunCount(item, block) : 0;
  item.stats[CP_STATS_ALL].runCount = run;
  item.stats[CP_STATS_FILTERED].runCount = run;
  SetLoad(item, block);
}

void CCodeProfileDataModel::UpdateMaxLoad(const CCodeProfileItem& item) {
  for (const CCodeProfileItem& c : item.children) UpdateMaxLoad(c);
  if (item.IsMarked(loadFilters)) return;
  maxLoadPct = std::max(maxLoadPct, item.stats[CP_STATS_FILTERED].loadPct);
}

void CCodeProfileDataModel::UpdateMaxCoverage(const CCodeProfileItem& item) {
  for (const CCodeProfileItem& c : item.children) UpdateMaxCoverage(c);
  if (item.IsMarked(coverageFilters)) return;
  const CCodeProfileStats& s = item.stats[CP_STATS_FILTERED];
  maxInstCoveragePct = std::max(maxInstCoveragePct, std::max(s.instCoveragePct, s.partialInstPct));
  maxLineCoveragePct = std::max(maxLineCoveragePct, std::max(s.lineCoveragePct, s.partialLinePct));
}

// CalcRunCountAndLoad for both blocks, UpdateMaxLoad and UpdateMaxCoverage
// in one walk: run counts and loads read only counts, the item's own
// statistics and those of the root or the parent, final by now.
void CCodeProfileDataModel::CalcRunLoadAndMaxima(CCodeProfileItem& item, bool counted,
                                                 const std::vector<U64>* changed, U32 depth) {
  // Below an item whose code holds none of the changed addresses no run
  // count changed (its lines and instructions lie within its code).
  bool keepRun = false;
  if (changed && _CpsHoldsCode(item.kind)) keepRun = changed->empty() || !_CpsMayHold(item, *changed);
  static const std::vector<U64> none;
  if (depth < _CPS_MAX_DEPTH)
    for (CCodeProfileItem& c : item.children) CalcRunLoadAndMaxima(c, counted, keepRun ? &none : changed, depth + 1);
  if (!keepRun) {
    // Both blocks' run counts are the same, and so are the children's.
    const U64 run = counted ? _CpsRunCount(item, CP_STATS_ALL) : 0;
    item.stats[CP_STATS_ALL].runCount = run;
    item.stats[CP_STATS_FILTERED].runCount = run;
  }
  SetLoad(item, CP_STATS_ALL);
  SetLoad(item, CP_STATS_FILTERED);
  // A mark is looked up only for a value that would raise a maximum.
  const CCodeProfileStats& s = item.stats[CP_STATS_FILTERED];
  if (s.loadPct > maxLoadPct && !item.IsMarked(loadFilters)) maxLoadPct = s.loadPct;
  const float inst = std::max(s.instCoveragePct, s.partialInstPct), line = std::max(s.lineCoveragePct, s.partialLinePct);
  if ((inst > maxInstCoveragePct || line > maxLineCoveragePct) && !item.IsMarked(coverageFilters)) {
    maxInstCoveragePct = std::max(maxInstCoveragePct, inst);
    maxLineCoveragePct = std::max(maxLineCoveragePct, line);
  }
}

// Without a count every statistic but the instruction and line counts is
// 0, as the whole calculation would find it: one walk writes them.
void CCodeProfileDataModel::ZeroStats(CCodeProfileItem& item, U32 depth) {
  if (depth < _CPS_MAX_DEPTH)
    for (CCodeProfileItem& c : item.children) ZeroStats(c, depth + 1);
  for (CCodeProfileStats& s : item.stats) {
    const U32 instCount = s.instCount, lineCount = s.lineCount;
    s = CCodeProfileStats();
    s.instCount = instCount;
    s.lineCount = lineCount;
  }
}

void CCodeProfileDataModel::RecalcStats() {
  if (CPROF_GetTotalFetchCount() == 0) {
    ZeroStats(root);
    maxLoadPct = maxInstCoveragePct = maxLineCoveragePct = 0;
    statsBasis = CurrentBasis();
    return;
  }
  CalcStats(root, CP_STATS_ALL);
  CalcStats(root, CP_STATS_FILTERED);
  FinishStats();
}

void CCodeProfileDataModel::FinishStats(const std::vector<U64>* changed) {
  maxLoadPct = maxInstCoveragePct = maxLineCoveragePct = 0;
  CalcRunLoadAndMaxima(root, CPROF_GetTotalFetchCount() != 0, changed);
  statsBasis = CurrentBasis();
}

CCodeProfileDataModel::STATS_BASIS CCodeProfileDataModel::CurrentBasis() const {
  STATS_BASIS b;
  b.epoch = CPROF_State.changeEpoch;
  b.changes = CPROF_State.changedAddrs.size();
  b.total = CPROF_GetTotalFetchCount();
  b.tree = treeSerial;
  b.flags = modelFlags;
  b.marks[0] = loadFilters.marks.size();
  b.marks[1] = coverageFilters.marks.size();
  b.topItems = root.children.size();
  return b;
}

void CCodeProfileDataModel::RefreshStats() {
  const STATS_BASIS now = CurrentBasis();
  const STATS_BASIS& was = statsBasis;
  // Only addresses noted since the last calculation changed, and nothing
  // that every item reads: the items holding them are enough.
  const bool onlyAddresses = now.epoch == was.epoch && now.changes > was.changes && was.total != 0 &&
                             now.tree == was.tree && now.flags == was.flags && now.marks[0] == was.marks[0] &&
                             now.marks[1] == was.marks[1] && now.topItems == was.topItems;
  if (!onlyAddresses) return RecalcStats();
  std::vector<U64> changed(CPROF_State.changedAddrs.begin() + (std::ptrdiff_t)was.changes,
                           CPROF_State.changedAddrs.end());
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  CalcChangedStats(root, CP_STATS_ALL, changed);
  CalcChangedStats(root, CP_STATS_FILTERED, changed);
  // Run counts were counted before (a total that is not 0).
  FinishStats(CPROF_GetTotalFetchCount() != 0 ? &changed : nullptr);
}

void CCodeProfileDataModel::OnFiltersChanged() {
  CalcCounts(root);
  RecalcStats();
  if (APPVAR_Get(PREF_EXEC_PROFILE_RESPECTS_FILTERS)) {
    CPROF_ClearCaches();
    CSourceWindow::Instance()->Repaint();
    if (CDisassemblyWindow* dasm = CDisassemblyWindow::Existing()) dasm->Repaint();
  }
}

void CCodeProfileDataModel::ResetProfileData() {
  if (HoldDuringWalk([this] { ResetProfileData(); })) return;
  CPROF_Reset();
  RecalcStats();
  if (lastResetSignal.isValid() && lastResetSignal.elapsed() <= 200) return;
  const int rows = rowCount();
  if (rows > 0) EmitDataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
  lastResetSignal.start();
}

U64 CCodeProfileDataModel::GetDataFetchCount(const CCodeProfileItem& item) const {
  if (CPROF_GetTotalFetchCount() == 0) return 0;
  U64 sum = 0;
  // Lines and instructions hold no data ranges, nor does anything below
  // them; the children of functions are lines.
  switch (item.kind) {
    case CP_ITEM_LINE:
    case CP_ITEM_NO_LINE:
    case CP_ITEM_INSTRUCTION:
    case CP_ITEM_FUNCTION:
    case CP_ITEM_NO_FUNCTION:
      break;
    default:
      for (const CCodeProfileItem& c : item.children) sum += GetDataFetchCount(c);
  }
  for (const CAddrRange& r : item.dataRanges) sum += CPROF_GetFetchCountInRange(r.start, CP_SaturatedEnd(r.start, r.size));
  return sum;
}

// ---- the fetch sanity check ----

static void _CpsWarnDataFetch(const CCodeProfileItem& item) {
  qWarning().noquote() << QStringLiteral("Detected fetches from incorrectly determined data address: ") +
                              item.GetDisplayText();
}

void CCodeProfileItem::CheckInstSanity() {
  if (dataRanges.isEmpty() || CPROF_GetTotalFetchCount() == 0) return;
  U64 fetched = 0;
  for (const CAddrRange& r : dataRanges) fetched += CPROF_CountFetchedAddrs(r.start, r.size);
  if (fetched) _CpsWarnDataFetch(*this);
  for (CCodeProfileStats& s : stats) {
    if (s.coveredInsts > s.instCount) {
      _CpsWarnDataFetch(*this);
      s.coveredInsts = s.instCount;
    }
  }
}

void CCodeProfileItem::CheckLineSanity() {
  if (dataRanges.isEmpty() || CPROF_GetTotalFetchCount() == 0) return;
  if (CPROF_CountFetchedLines(dataRanges)) _CpsWarnDataFetch(*this);
  for (CCodeProfileStats& s : stats) {
    if (s.coveredLines > s.lineCount) {
      _CpsWarnDataFetch(*this);
      s.coveredLines = s.lineCount;
    }
  }
}

// ---- marks ----

void CCodeProfileItem::MarkSubtree(CCodeProfileFilterSet& set) const {
  set.marks.insert(GetId(), true);
  for (const CCodeProfileItem& c : children) c.MarkSubtree(set);
}

void CCodeProfileItem::UnmarkSubtree(CCodeProfileFilterSet& set) const {
  set.marks.remove(GetId());
  if (parent) set.marks.remove(parent->GetId());
  for (const CCodeProfileItem& c : children) c.UnmarkSubtree(set);
}

bool CCodeProfileItem::AllLeavesMarked(const CCodeProfileFilterSet& set) const {
  if (children.empty()) return set.marks.contains(GetId());
  for (const CCodeProfileItem& c : children)
    if (!c.AllLeavesMarked(set)) return false;
  return true;
}

bool CCodeProfileItem::NoLeafMarked(const CCodeProfileFilterSet& set) const {
  if (children.empty()) return !set.marks.contains(GetId());
  for (const CCodeProfileItem& c : children)
    if (!c.NoLeafMarked(set)) return false;
  return true;
}

// ---- filters ----

void CCodeProfileDataModel::AddFilters(const QStringList& patterns, bool include, int kind) {
  if (HoldDuringWalk([this, patterns, include, kind] { AddFilters(patterns, include, kind); })) return;
  CCodeProfileFilterSet& set = FilterSet(kind);
  int first = set.entries.size();
  for (const QString& p : patterns) {
    if (p == QLatin1String("*")) {
      set.entries.clear();
      first = 0;
    }
    CCodeProfileFilter e;
    e.pattern = p;
    e.include = include;
    set.entries.append(e);
  }
  // The counts and statistics follow in OnFiltersChanged.
  ApplyFilters(set, first, false);
  OnFiltersChanged();
}

void CCodeProfileDataModel::AddFilter(const QString& pattern, bool include, int kind) {
  CProfileFilterState::Instance()->Add(kind, QStringList{pattern}, include, QStringList());
}

int CCodeProfileDataModel::filterWalkPumpMs = 20;

void CCodeProfileDataModel::ApplyFilters(CCodeProfileFilterSet& set, int first, bool recalc) {
  const int count = set.entries.size();
  if (first >= count) return;
  applyingFilters++;
  std::unordered_map<const CCodeProfileItem*, FUNC_INDEX> indexes;
  auto* const outerIndex = walkIndex;
  walkIndex = &indexes;
  QElapsedTimer pumped;
  pumped.start();
  CODE_ProgressStart(QStringLiteral("Applying code profile filters..."), (U32)(count - first));
  CODE_ProgressValue(0);
  CODE_ProgressValue(1);
  for (int i = first; i < set.entries.size(); i++) {
    CODE_ProgressValue((U32)(i - first + 1));
    CCodeProfileFilter& e = set.entries[i];
    e.addr = _CPS_NONE;
    bool ok = false;
    // "0x" and digits beyond 32 bits are read too.
    const U64 v = e.pattern.toULongLong(&ok, 16);
    if (ok) {
      e.addr = v;
    } else {
      const U64 a = ELF_GetSrcLineAddr(CSrcLoc::Resolve(e.pattern, true));
      if (a != _CPS_NONE) e.addr = a;
    }
    const CCodeProfileFilter entry = e;
    ApplyFilter(root, QModelIndex(), entry, set);
    // Timers and repaints go on (about 50 times a second) once the walk
    // has taken that long; user input waits for the end of the walk. A
    // short walk (a program's trailing NOPs at its opening) lets nothing
    // run: a paint then would be one more of windows about to change.
    if (pumped.elapsed() >= filterWalkPumpMs) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      pumped.start();
    }
  }
  walkIndex = outerIndex;
  if (recalc) RecalcStats();
  CODE_ProgressEnd();
  root.SetChildParents();
  // The walk populated items: the analysis finds them by identity, in the
  // program's model.
  if (this == ProgramModel()) {
    RebuildIdIndex();
  } else {
    itemsById.clear();
    idIndexStale = false;
  }
  applyingFilters--;
  RunHeldOperations();
}

static bool _CpsPatternMatches(const CCodeProfileItem& item, const QString& p) {
  if (p == QLatin1String("*")) return true;
  const bool lead = p.startsWith(QLatin1Char('*')), trail = p.endsWith(QLatin1Char('*'));
  if (lead || trail) {
    QString t = item.GetDisplayText();
    t.remove(QChar(0x2008));
    if (lead && trail) return t.contains(p.mid(1, p.size() - 2));
    if (lead) return t.endsWith(p.mid(1));
    return t.startsWith(p.left(p.size() - 1));
  }
  // A line's filter name is empty or holds a colon.
  if (item.kind == CP_ITEM_LINE && !p.isEmpty() && !p.contains(QLatin1Char(':'))) return false;
  if (item.kind == CP_ITEM_INSTRUCTION) {
    // An instruction's filter name is its address in hexadecimal digits:
    // a pattern equals it only when it reads as that address. Its text is
    // not needed for that; whoever shows or writes it makes it.
    bool ok = false;
    const U64 v = p.toULongLong(&ok, 16);
    return ok && v == item.GetAddr();
  }
  // A function's filter name is its name, maybe after a scope: a pattern
  // that does not end with the name (an address, as the trailing NOPs give
  // one for each) needs no look-up of the scope, nor its display text (with
  // a parameter list, dear to make on first use).
  if ((item.kind == CP_ITEM_FUNCTION || item.kind == CP_ITEM_INLINED_FUNCTION) && item.key &&
      !p.endsWith(ELF_GetSymName(item.key)))
    return false;
  item.GetDisplayText();
  return p == item.GetFilterName();
}

void CCodeProfileDataModel::ApplyFilter(CCodeProfileItem& item, const QModelIndex& index,
                                        const CCodeProfileFilter& entry, CCodeProfileFilterSet& set, U32 depth) {
  if (depth >= _CPS_MAX_DEPTH) return;
  if (entry.addr != _CPS_NONE && item.kind == CP_ITEM_FUNCTION &&
      !(entry.addr >= item.addr && entry.addr < CP_SaturatedEnd(item.addr, item.size)))
    return;
  // Populated first, so that a match marks the lines and instructions too.
  PopulateItem(item, false);
  if (_CpsPatternMatches(item, entry.pattern)) {
    if (entry.include)
      item.UnmarkSubtree(set);
    else
      item.MarkSubtree(set);
  }
  // Below a list of functions an address reaches only those holding it
  // (the others return at once above).
  const bool holdsFunctions = item.kind == CP_ITEM_ROOT || item.kind == CP_ITEM_FILE || item.kind == CP_ITEM_NO_SOURCE;
  if (entry.addr != _CPS_NONE && walkIndex && holdsFunctions && item.children.size() >= 16) {
    const FUNC_INDEX& x = FunctionIndex(item);
    for (U32 r : x.others) ApplyFilter(item.children[r], index, entry, set, depth + 1);
    size_t i = (size_t)(std::upper_bound(x.byStart.begin(), x.byStart.end(), std::make_pair(entry.addr, ~0u)) -
                        x.byStart.begin());
    while (i > 0 && x.maxEnd[i - 1] > entry.addr) {
      i--;
      ApplyFilter(item.children[x.byStart[i].second], index, entry, set, depth + 1);
    }
    return;
  }
  for (CCodeProfileItem& c : item.children) ApplyFilter(c, index, entry, set, depth + 1);
}

const CCodeProfileDataModel::FUNC_INDEX& CCodeProfileDataModel::FunctionIndex(const CCodeProfileItem& item) {
  FUNC_INDEX& x = (*walkIndex)[&item];
  // Populating a function keeps its place; populating the item replaces
  // the list.
  if (x.children == item.children.data() && x.count == item.children.size()) return x;
  x = FUNC_INDEX();
  x.children = item.children.data();
  x.count = item.children.size();
  for (size_t r = 0; r < item.children.size(); r++) {
    const CCodeProfileItem& c = item.children[r];
    if (c.kind == CP_ITEM_FUNCTION)
      x.byStart.emplace_back(c.addr, (U32)r);
    else
      x.others.push_back((U32)r);
  }
  std::sort(x.byStart.begin(), x.byStart.end());
  x.maxEnd.reserve(x.byStart.size());
  U64 top = 0;
  for (const auto& f : x.byStart) {
    const CCodeProfileItem& c = item.children[f.second];
    top = std::max(top, CP_SaturatedEnd(c.addr, c.size));
    x.maxEnd.push_back(top);
  }
  return x;
}

CCodeProfileItem CCodeProfileDataModel::GetExcludedItems(int kind) {
  std::vector<CCodeProfileItem> found;
  CollectExcluded(root, kind, found);
  CCodeProfileItem result;
  result.children = CP_SortItemList(found);
  result.SetChildParents();
  return result;
}

void CCodeProfileDataModel::CollectExcluded(const CCodeProfileItem& item, int kind,
                                            std::vector<CCodeProfileItem>& target) {
  if (IsExcluded(item, kind)) {
    target.push_back(item);
    return;
  }
  if (!item.FirstChildIsContent()) return;
  for (const CCodeProfileItem& c : item.children) CollectExcluded(c, kind, target);
}

void CCodeProfileDataModel::ToggleExclusion(const QModelIndex& index) {
  const CCodeProfileItem& item = ItemAt(index);
  if (!item.IsContent()) return;
  const QString name = item.GetFilterName();
  const bool load = IsExcluded(item, CP_FILTER_LOAD), coverage = IsExcluded(item, CP_FILTER_COVERAGE);
  if (!load) CP_RunFilterCommand(266, name);         // Profile.Exclude
  if (!coverage) CP_RunFilterCommand(269, name);     // Coverage.Exclude
  if (load && coverage) {
    CP_RunFilterCommand(267, name);                  // Profile.Include
    CP_RunFilterCommand(270, name);                  // Coverage.Include
  }
}
