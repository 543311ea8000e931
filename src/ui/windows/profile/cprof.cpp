// cprof.cpp: the code profile analysis over the four counter stores, its
// result caches and the range tree that finds cached ranges of an address.
#include "ui/windows/profile/cprof.h"

#include <QSet>
#include <unordered_map>
#include "core/corehost.h"
#include "core/coremodule.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "proginfo/proginfo.h"
#include "proginfo/srcloc.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"

// Answers how often code was executed, which instructions and source lines are covered, and what
// mark the side bar draws for them. Per-address counts are read from a live and a loaded store and
// added together; range queries walk an alignment grid over those counts and keep their results in
// per-question maps keyed by start and end. A range tree shared by the maps lets a changed address
// find the cached ranges holding it. The stores must be created before counts are non-zero, and
// CPROF_InvalidateAddr must follow a count change, or cached sums go stale.
CPROF_STATE CPROF_State = {};

static const U64 _NONE = ~0ull;

// Creates the stores only when none of the four exists, so a repeated call merely checks them
// again. Success requires them to occupy the first four registry entries in the order live fetch,
// live skip, loaded fetch, loaded skip; a store registered earlier by someone else makes this
// return -1.
int CPROF_CreateStores(U32 addressWidth) {
  CPROF_STATE& s = CPROF_State;
  if (!s.liveFetch && !s.liveSkip && !s.loadedFetch && !s.loadedSkip) {
    s.liveFetch = EXECCNT_CreateStore(addressWidth);
    s.liveSkip = EXECCNT_CreateStore(addressWidth);
    s.loadedFetch = EXECCNT_CreateStore(addressWidth);
    s.loadedSkip = EXECCNT_CreateStore(addressWidth);
    CPROF_Reset();
  }
  const EXECCNT_STORE mine[4] = {s.liveFetch, s.liveSkip, s.loadedFetch, s.loadedSkip};
  for (U32 i = 0; i < 4; i++)
    if (!mine[i] || i >= EXECCNT_RegistryCount || EXECCNT_Registry[i].store != mine[i]) return -1;
  return 0;
}

// Only ever widens: a narrow request, or stores that are already paged, return 0 with nothing
// touched. Widening destroys the stores and builds new ones, so the counts they held are lost.
int CPROF_SetAddrWidth(U32 addressWidth) {
  CPROF_STATE& s = CPROF_State;
  const bool wide = addressWidth >= 5;
  // The current kind is told from the shared operations table, by comparing its get function with
  // the paged one.
  const bool storesWide = EXECCNT_Ops.get == EXECCNT_PagedOps.get;
  if (!s.liveFetch) return -1;
  if (!wide || storesWide) return 0;
  // Every store alive shares one table of operations: only when the four
  // are all there are can they change kind.
  if (CPROF_CreateStores(4) != 0 || EXECCNT_RegistryCount != 4) return -1;
  for (EXECCNT_STORE* p : {&s.loadedSkip, &s.loadedFetch, &s.liveSkip, &s.liveFetch}) {
    EXECCNT_DestroyStore(*p);
    *p = nullptr;
  }
  // Cached answers came from the destroyed stores and must not outlive them.
  CPROF_ClearCaches();
  return CPROF_CreateStores(addressWidth);
}

// ---- core parameters ----

U32 CPROF_InstAlign() {
  // The result is never 0, which the grid helpers depend on: _AlignDown divides by it and _Next
  // would not advance with a step of 0.
  const U32 a = COREHOST_IsPluginInitialized() ? COREHOST_GetStaticInfo()->InstAlign : 0;
  return a ? a : 2;
}

// At least 1, so that an empty range widened by this length holds at least its start address.
U32 CPROF_DefaultInstLen() {
  const U32 n = COREHOST_IsPluginInitialized() ? COREHOST_GetStaticInfo()->MinInstLen : 0;
  return n ? n : 1;
}

bool CPROF_IsInstStart(U64 addr) {
  if (!COREHOST_IsPluginInitialized() || Core::IsDataAddr(addr)) return false;
  INST_INFO info;
  return Core::StoreLookup(&info, addr) > 0 && info.Length != 0;
}

// Prefers the stored instruction record and analyses the address only when there is none. A failed
// analysis gives 0, so such an address counts as unconditional.
U32 CPROF_InstFlags(U64 addr) {
  INST_INFO info;
  if (COREHOST_IsPluginInitialized() && Core::StoreLookup(&info, addr) > 0 && info.Length) return info.Flags;
  if (Core::AnalyzeInst(Core::GetMachineAt(addr), addr, &info) < 0) return 0;
  return info.Flags;
}

static bool _IsConditional(U64 addr) { return (CPROF_InstFlags(addr) & INST_FLAG_COND) != 0; }

// ---- single addresses ----

static inline U64 _Get(EXECCNT_STORE store, U64 addr) { return store ? EXECCNT_Ops.get(store, addr) : 0; }

// Needs the live store, while a missing loaded store simply adds 0. With 3 live and 4 loaded
// fetches the answer is 7.
U64 CPROF_GetFetchCount(U64 addr) {
  if (addr == _NONE || !CPROF_State.liveFetch) return 0;
  return _Get(CPROF_State.liveFetch, addr) + _Get(CPROF_State.loadedFetch, addr);
}

U64 CPROF_GetSkipCount(U64 addr) {
  if (addr == _NONE || !CPROF_State.liveSkip) return 0;
  return _Get(CPROF_State.liveSkip, addr) + _Get(CPROF_State.loadedSkip, addr);
}

// A store without an entry in the totals table counts 0.
static U64 _Total(EXECCNT_STORE store) {
  if (!store) return 0;
  for (U32 i = 0; i < EXECCNT_RegistryCount; i++)
    if (EXECCNT_Registry[i].store == store) return EXECCNT_Registry[i].total;
  return 0;
}

// Reads the running totals in the registry instead of walking the stores, so its cost does not
// depend on how much code was counted.
U64 CPROF_GetTotalFetchCount() { return _Total(CPROF_State.liveFetch) + _Total(CPROF_State.loadedFetch); }

// A conditional instruction is covered only when it was both executed and skipped: 10 fetches with
// 4 skips are covered, 10 with 0 or 10 skips are not. An unconditional one needs a fetch and no
// skips. The mixed case is tested first because it needs no instruction analysis.
bool CPROF_IsInstCovered(U64 addr) {
  const U64 e = CPROF_GetFetchCount(addr), f = CPROF_GetSkipCount(addr);
  if (f > 0 && f < e) return true;
  // Never fetched is never covered; no need to analyse the instruction.
  if (e == 0) return false;
  if (_IsConditional(addr)) return false;
  return e > 0 && f == 0;
}

// ---- caches ----

static bool _Lookup(CPROF_CACHE cache, U64 start, U64 end, U64* value) {
  const CPROF_CACHE_MAP& m = CPROF_State.caches[cache];
  auto it = m.find(CPROF_KEY{start, end});
  if (it == m.end()) return false;
  *value = it->second;
  return true;
}

// Ranges of a single instruction (4 bytes or less) are answered directly.
static void _Store(CPROF_CACHE cache, U64 start, U64 end, U64 value) {
  if (end <= start || end - start <= 4) return;
  CPROF_STATE& s = CPROF_State;
  s.caches[cache][CPROF_KEY{start, end}] = value;
  const RTREE_RANGE r = {start, end, 1};
  bool grew = false, added = false;
  // Insertion can change the root, so the returned one must be kept. The tree holds a range once
  // for all the maps, and treeCount grows only when the range was new.
  s.treeRoot = RTREE_Insert(s.treeRoot, &r, &grew, &added);
  if (added) s.treeCount++;
}

// Expects end >= start, since the unsigned difference would otherwise wrap to a huge size. A range
// of exactly the limit is still accepted.
static bool _OverLimit(U64 start, U64 end) {
  if (end - start <= CPROF_MAX_RANGE_BYTES) return false;
  LOG_GuiWarning(QStringLiteral("code profile analysis aborted prematurely: byte size limit exceeded"));
  return true;
}

// Works for any non-zero alignment, not just powers of two. With alignment 2, 0x1003 becomes
// 0x1002, so a range starting inside a grid step includes that step.
static inline U64 _AlignDown(U64 a, U32 align) { return a - a % align; }
// The next grid address; a step past 2^64 ends the walk.
static inline U64 _Next(U64 d, U32 align, U64 end) { return d + align < d ? end : d + align; }
static inline U64 _SaturatedEnd(U64 start, U64 size) { return start + size < start ? _NONE : start + size; }

// Common entry of the range operations: bad input, the limit, the
// empty-range rule. False: answer 0.
static bool _PrepareRange(U64 start, U64* end) {
  if (start == _NONE || *end < start) return false;
  if (_OverLimit(start, *end)) return false;
  if (*end == start) *end = _SaturatedEnd(start, CPROF_DefaultInstLen());
  return true;
}

// The sum of a per-address value over the grid of [start, end), cached.
template <typename F>
static U64 _RangeSum(CPROF_CACHE cache, U64 start, U64 end, F perAddr) {
  if (!_PrepareRange(start, &end)) return 0;
  U64 sum = 0;
  if (_Lookup(cache, start, end, &sum)) return sum;
  const U32 align = CPROF_InstAlign();
  for (U64 d = _AlignDown(start, align); d < end; d = _Next(d, align, end)) {
    sum += perAddr(d);
  }
  _Store(cache, start, end, sum);
  return sum;
}

// ---- ranges ----

U64 CPROF_GetFetchCountInRange(U64 start, U64 end) {
  if (!CPROF_State.liveFetch) return 0;
  return _RangeSum(CPROF_CACHE_FETCH, start, end, [](U64 a) { return CPROF_GetFetchCount(a); });
}

U64 CPROF_GetSkipCountInRange(U64 start, U64 end) {
  if (!CPROF_State.liveSkip) return 0;
  return _RangeSum(CPROF_CACHE_SKIP, start, end, [](U64 a) { return CPROF_GetSkipCount(a); });
}

// The range is prepared here first, so both inner calls see the same non-empty range and leave it
// as it is. The difference is clamped to 0 because unsigned subtraction would wrap when skips
// exceed fetches.
U64 CPROF_GetExecCountInRange(U64 start, U64 end) {
  if (!_PrepareRange(start, &end)) return 0;
  const U64 fetched = CPROF_GetFetchCountInRange(start, end), skipped = CPROF_GetSkipCountInRange(start, end);
  return skipped > fetched ? 0 : fetched - skipped;
}

U64 CPROF_CountCoveredInsts(U64 start, U64 end) {
  if (!CPROF_State.liveFetch) return 0;
  return _RangeSum(CPROF_CACHE_COVERED_INSTS, start, end, [](U64 a) -> U64 { return CPROF_IsInstCovered(a) ? 1 : 0; });
}

U64 CPROF_CountPartialCondInsts(U64 start, U64 end) {
  if (!CPROF_State.liveFetch) return 0;
  return _RangeSum(CPROF_CACHE_PARTIAL_CONDS, start, end, [](U64 a) -> U64 {
    const U64 e = CPROF_GetFetchCount(a);
    if (e == 0) return 0;
    const U64 f = CPROF_GetSkipCount(a);
    // Counts conditionals that showed a single outcome: of 10 fetches, 0 or 10 skips count as 1,
    // while 4 skips count as 0. The flag test comes last as it may have to analyse the
    // instruction.
    return (f >= e || f == 0) && _IsConditional(a) ? 1 : 0;
  });
}

static bool _ValidLoc(const CSrcLoc& loc) { return loc.line != 0 && loc.fileNo != 0 && loc.fileNo != 0xFFFFFFFFu; }

// Judges the address ranges of the source line found at start, restricted by the given range. One
// unfetched instruction in a range that was otherwise fetched makes the line partial and outranks
// the conditional outcomes.
CPROF_LINE_COVERAGE CPROF_GetLineCoverage(U64 start, U64 end) {
  if (start == 0 || start == _NONE || end < start || !COREHOST_IsPluginInitialized()) return CPROF_LINE_NOT_EXECUTED;
  if (_OverLimit(start, end)) return CPROF_LINE_NOT_EXECUTED;
  U64 cached = 0;
  if (_Lookup(CPROF_CACHE_LINE_COVERAGE, start, end, &cached)) return (CPROF_LINE_COVERAGE)cached;

  const CSrcLoc loc = ELF_GetSrcLocAtAddr(start);
  const QAddrRanges ranges = ELF_GetSrcLineAddrRanges(loc, CAddrRange(start, end > start ? end - start : 0));
  const bool respectFilters = APPVAR_Get(PREF_EXEC_PROFILE_RESPECTS_FILTERS) != 0;
  const U32 align = CPROF_InstAlign();
  U64 sum = 0;
  bool singleOutcome = false, neverTaken = false, partial = false;
  for (const CAddrRange& r : ranges) {
    const U64 e = r.End();
    const U64 rangeSum = CPROF_GetFetchCountInRange(r.start, e);
    sum += rangeSum;
    // A range with no fetches at all is passed over and does not make the line partial.
    if (rangeSum == 0) continue;
    for (U64 d = _AlignDown(r.start, align); d < e; d = _Next(d, align, e)) {
      if (!CPROF_IsInstStart(d)) continue;
      if (respectFilters && CPROF_State.isCoverageExcluded && CPROF_State.isCoverageExcluded(d)) continue;
      const U64 fetched = CPROF_GetFetchCount(d);
      if (fetched == 0) {
        partial = true;
        break;
      }
      // Once both flags are set, further conditionals cannot alter the answer, and the walk goes
      // on only to look for an unfetched instruction.
      if (!singleOutcome || !neverTaken) {
        if (!_IsConditional(d)) continue;
        const U64 skipped = CPROF_GetSkipCount(d);
        if (skipped >= fetched || skipped == 0) singleOutcome = true;
        // neverTaken is never set without singleOutcome. If a line has one conditional always
        // skipped and another never skipped, the never-taken answer wins.
        if (skipped >= fetched) neverTaken = true;
      }
      }
    if (partial) break;
  }
  CPROF_LINE_COVERAGE answer;
  if (partial) answer = CPROF_LINE_PARTIAL;
  else if (sum == 0) answer = CPROF_LINE_NOT_EXECUTED;
  else if (!singleOutcome) answer = CPROF_LINE_COVERED;
  else answer = neverTaken ? CPROF_LINE_COND_NEVER_TAKEN : CPROF_LINE_COND_ALWAYS_TAKEN;
  _Store(CPROF_CACHE_LINE_COVERAGE, start, end, answer);
  return answer;
}

// Per line number: instructions, covered ones, whether any was fetched and
// whether any is not covered.
struct CPROF_LINE_TALLY {
  U64 insts = 0;
  U64 covered = 0;
  bool fetched = false;
  bool uncovered = false;
};

// Serves both line questions with one walk; the cache argument also selects the test applied to
// the tallies at the end.
static U64 _CountLines(CPROF_CACHE cache, U64 start, U64 end) {
  if (start == _NONE || end < start) return 0;
  if (_OverLimit(start, end)) return 0;
  if (end == start) end = _SaturatedEnd(start, CPROF_DefaultInstLen());
  else if (!COREHOST_IsPluginInitialized()) return 0;
  U64 answer = 0;
  if (_Lookup(cache, start, end, &answer)) return answer;
  std::unordered_map<U32, CPROF_LINE_TALLY> lines;
  const U32 align = CPROF_InstAlign();
  CSrcLoc last;
  bool haveLast = false;
  for (U64 d = _AlignDown(start, align); d < end; d = _Next(d, align, end)) {
    if (CPROF_IsInstStart(d)) {
      CSrcLoc loc = ELF_GetSrcLocAtAddr(d);
      // An instruction without a valid location is charged to the last valid line before it. Those
      // ahead of the first valid location are left out.
      if (_ValidLoc(loc)) {
        last = loc;
        haveLast = true;
      }
      if (haveLast) {
        CPROF_LINE_TALLY& t = lines[last.line];
        const bool covered = CPROF_IsInstCovered(d);
        t.insts++;
        if (covered) t.covered++;
        else t.uncovered = true;
        if (CPROF_GetFetchCount(d)) t.fetched = true;
      }
    }
  }
  for (const auto& kv : lines) {
    const CPROF_LINE_TALLY& t = kv.second;
    // A line with 3 instructions of which 2 are covered is partially covered, not covered. A line
    // never fetched counts for neither, and no line can count for both.
    if (cache == CPROF_CACHE_COVERED_LINES ? (t.covered && t.covered == t.insts) : (t.fetched && t.uncovered)) answer++;
  }
  _Store(cache, start, end, answer);
  return answer;
}

U64 CPROF_CountCoveredLines(U64 start, U64 end) { return _CountLines(CPROF_CACHE_COVERED_LINES, start, end); }
U64 CPROF_CountPartiallyCoveredLines(U64 start, U64 end) { return _CountLines(CPROF_CACHE_PARTIAL_LINES, start, end); }

// ---- sanity checks ----

// The answer for a size of 0: whether the start has a source location.
static U64 _EmptyRangeAnswer(U64 start) { return _ValidLoc(ELF_GetSrcLocAtAddr(start)) ? 1 : 0; }

// Counts grid addresses with a non-zero fetch count, not the fetches themselves: counts of 5, 0
// and 2 give 2. The result is not cached.
U64 CPROF_CountFetchedAddrs(U64 start, U64 size) {
  if (start == _NONE || (start == 0 && size == 0)) return 0;
  if (size > CPROF_MAX_RANGE_BYTES) {
    LOG_GuiWarning(QStringLiteral("code profile analysis aborted prematurely: byte size limit exceeded"));
    return 0;
  }
  if (size == 0) return _EmptyRangeAnswer(start);
  const U32 align = CPROF_InstAlign();
  const U64 end = _SaturatedEnd(start, size);
  U64 n = 0;
  for (U64 d = _AlignDown(start, align); d < end; d = _Next(d, align, end)) {
    if (CPROF_GetFetchCount(d)) n++;
  }
  return n;
}

U64 CPROF_CountFetchedLines(const QAddrRanges& ranges) {
  // A set, so a line with several fetched addresses counts once, even across ranges.
  QSet<U32> lines;
  const U32 align = CPROF_InstAlign();
  for (const CAddrRange& r : ranges) {
    if (r.start == _NONE || (r.start == 0 && r.size == 0)) return 0;
    if (r.size > CPROF_MAX_RANGE_BYTES) {
      LOG_GuiWarning(QStringLiteral("code profile analysis aborted prematurely: byte size limit exceeded"));
      return 0;
    }
    if (r.size == 0) return _EmptyRangeAnswer(r.start);
    const U64 end = r.End();
    for (U64 d = _AlignDown(r.start, align); d < end; d = _Next(d, align, end)) {
      if (CPROF_GetFetchCount(d)) {
        const CSrcLoc loc = ELF_GetSrcLocAtAddr(d);
        if (_ValidLoc(loc)) lines.insert(loc.line);
      }
      }
  }
  return (U64)lines.size();
}

// ---- side-bar marks ----

static QPixmap _Filled(const QColor& color, int width, int height) {
  if (width <= 0 || height <= 0) return QPixmap();
  QPixmap p(width, height);
  p.fill(color);
  return p;
}

// A null pixmap means never fetched. A conditional with one outcome gets a split mark, with the
// colour order telling never skipped (good first) from always skipped (bad first); other fetched
// instructions are filled with the good colour.
QPixmap CPROF_GetInstCoveragePixmap(U64 addr, int width, int height) {
  const U64 e = CPROF_GetFetchCount(addr);
  if (e == 0) return QPixmap();
  const U64 f = CPROF_GetSkipCount(addr);
  const QColor good = GUI_GetColor(COLOR_EXEC_PROFILE_GOOD_INSTR), bad = GUI_GetColor(COLOR_EXEC_PROFILE_BAD_INSTR);
  if ((f > 0 && f < e) || !_IsConditional(addr)) return _Filled(good, width, height);
  if (f == 0) return GUI_CreateDiagonalSplitPixmap(good, bad, width, height);
  return GUI_CreateDiagonalSplitPixmap(bad, good, width, height);
}

QPixmap CPROF_GetLineCoveragePixmap(U64 start, U64 end, int width, int height) {
  const QColor good = GUI_GetColor(COLOR_EXEC_PROFILE_GOOD_INSTR), bad = GUI_GetColor(COLOR_EXEC_PROFILE_BAD_INSTR);
  switch (CPROF_GetLineCoverage(start, end)) {
    case CPROF_LINE_PARTIAL: return _Filled(bad, width, height);
    case CPROF_LINE_COVERED: return _Filled(good, width, height);
    case CPROF_LINE_COND_ALWAYS_TAKEN: return GUI_CreateDiagonalSplitPixmap(good, bad, width, height);
    case CPROF_LINE_COND_NEVER_TAKEN: return GUI_CreateDiagonalSplitPixmap(bad, good, width, height);
    default: return QPixmap();
  }
}

// ---- maintenance ----

// More changed addresses than this are not listed: everything changed.
static const size_t _MAX_CHANGES = 1u << 16;

// A reader of changedAddrs has to compare changeEpoch as well: an empty list under a new epoch
// means everything changed, not nothing.
static void _AllChanged() {
  CPROF_STATE& s = CPROF_State;
  s.changeEpoch++;
  s.changedAddrs.clear();
}

void CPROF_InvalidateAddr(U64 addr) {
  CPROF_STATE& s = CPROF_State;
  // The list holds up to 65536 addresses. The next one is not added; it empties the list and
  // raises the epoch, which covers it too.
  if (s.changedAddrs.size() < _MAX_CHANGES)
    s.changedAddrs.push_back(addr);
  else
    _AllChanged();
  s.scratch.count = 0;
  if (!s.treeRoot) return;
  // Counting calls this for every executed address; with nothing cached
  // (the usual state between two refreshes of the views) there is no work.
  bool cached = false;
  // The root alone does not tell whether anything is cached, since erasing from the maps leaves
  // the ranges in the tree.
  for (const CPROF_CACHE_MAP& m : s.caches) cached = cached || !m.empty();
  if (!cached) return;
  // The query's ends are exclusive: a range ending at the address is not met.
  RTREE_Query(s.treeRoot, addr, addr, &s.scratch);
  for (U64 i = 0; i < s.scratch.count; i++) {
    const RTREE_RANGE& r = s.scratch.items[i];
    if (addr >= r.end) continue;
    // The tree does not record which map holds a range, so the key is erased from all of them;
    // where it is absent this does nothing.
    for (CPROF_CACHE_MAP& m : s.caches) m.erase(CPROF_KEY{r.start, r.end});
  }
}

// Drops maps and tree together, as InvalidateAddr can only find cached ranges through the tree.
// The epoch rises even if nothing was cached.
void CPROF_ClearCaches() {
  CPROF_STATE& s = CPROF_State;
  for (CPROF_CACHE_MAP& m : s.caches) m.clear();
  if (s.treeRoot) RTREE_Free(s.treeRoot);
  s.treeRoot = nullptr;
  s.treeCount = 0;
  RTREE_ListFree(&s.scratch);
  _AllChanged();
}

// Empties the stores but keeps them allocated. Missing stores are skipped, and the caches go last
// because their sums describe the counts just cleared.
void CPROF_Reset() {
  CPROF_STATE& s = CPROF_State;
  const EXECCNT_STORE order[4] = {s.liveSkip, s.liveFetch, s.loadedSkip, s.loadedFetch};
  for (EXECCNT_STORE store : order) {
    if (!store) continue;
    for (EXECCNT_ENTRY& e : EXECCNT_Registry) e.total = 0;
    EXECCNT_Ops.clear(store);
  }
  CPROF_ClearCaches();
}
