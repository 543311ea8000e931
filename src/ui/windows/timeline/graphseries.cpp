// graphseries.cpp: graph series records, block summaries, the summary
// pyramid, statistics and value ranges.
#include "ui/windows/timeline/graphseries.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const double kGraphFloatMax = 3.4028234663852886e38;

GRAPH_SERIES* _GraphTable() {
  static GRAPH_SERIES t[GRAPH_SOURCE_COUNT * GRAPH_MAX_SERIES + 1];
  return t;
}

// The operations of a series' source; null for a series without one.
const SAMPLE_SOURCE_OPS* _GraphOpsOf(const GRAPH_SERIES& s) {
  return s.SourceIndex >= 0 && s.SourceIndex < GRAPH_SOURCE_COUNT ? &SampleSourceTable[s.SourceIndex] : nullptr;
}

U64 _GraphCount(const GRAPH_SERIES& s) {
  const SAMPLE_SOURCE_OPS* o = _GraphOpsOf(s);
  return o && o->GetSampleCount ? o->GetSampleCount() : 0;
}
U64 _GraphCapacity(const GRAPH_SERIES& s) {
  const SAMPLE_SOURCE_OPS* o = _GraphOpsOf(s);
  return o && o->GetCapacity ? o->GetCapacity() : 0;
}
double _GraphValue(const GRAPH_SERIES& s, I64 i) {
  const SAMPLE_SOURCE_OPS* o = _GraphOpsOf(s);
  return o && o->GetSampleValue ? o->GetSampleValue(s.SeriesId, (U64)i) : 0.0;
}
I64 _GraphTime(const GRAPH_SERIES& s, I64 i) {
  const SAMPLE_SOURCE_OPS* o = _GraphOpsOf(s);
  return o && o->GetSampleTime ? o->GetSampleTime((U64)i) : 0;
}
I64 _GraphFind(const GRAPH_SERIES& s, I64 t) {
  const SAMPLE_SOURCE_OPS* o = _GraphOpsOf(s);
  return o && o->FindSampleAtTime ? o->FindSampleAtTime(t) : -1;
}

void _GraphFreeBlocks(GRAPH_SERIES& s) {
  qDeleteAll(s.Blocks);
  s.Blocks.clear();
}

// ---- the summary pyramid ----

const GRAPH_MINMAX kPyrEmpty{INFINITY, -INFINITY};

void _PyrFold(GRAPH_MINMAX& m, double v) {
  m.lo = v < m.lo ? v : m.lo;
  m.hi = m.hi < v ? v : m.hi;
}

void _PyrFoldNode(GRAPH_MINMAX& m, const GRAPH_MINMAX& n) {
  m.lo = n.lo < m.lo ? n.lo : m.lo;
  m.hi = m.hi < n.hi ? n.hi : m.hi;
}

// Folds one summary row's cells of n series into m: the series' lanes in
// the row are lane[0..n), one after the other when inOrder.
void _PyrFoldCells(GRAPH_MINMAX* m, const GRAPH_MINMAX* cells, const size_t* lane, I32 n, bool inOrder) {
  if (inOrder) {
    cells += lane[0];
    for (I32 k = 0; k < n; ++k) _PyrFoldNode(m[k], cells[k]);
  } else {
    for (I32 k = 0; k < n; ++k) _PyrFoldNode(m[k], cells[lane[k]]);
  }
}

// The store's row of node `number` on level sl: nodes at [lane], the seams
// before it at [width + lane] (upTo) and [2 * width + lane] (from).
inline GRAPH_MINMAX* _SumRow(const GRAPH_SUMMARY& st, const GRAPH_SUMMARY_LEVEL& sl, I64 number) {
  return const_cast<GRAPH_MINMAX*>(sl.cells.data()) + (size_t)(number - sl.first) * 3 * (size_t)st.width;
}

GRAPH_SUMMARY_LEVEL& _SumLevel(GRAPH_SUMMARY& st, size_t L) {
  while (st.levels.size() <= L) st.levels.emplace_back();
  return st.levels[L];
}

// Rows from .. to (inclusive) held on level L; new ones empty.
void _SumCover(GRAPH_SUMMARY& st, size_t L, I64 from, I64 to) {
  GRAPH_SUMMARY_LEVEL& sl = _SumLevel(st, L);
  const size_t w = 3 * (size_t)st.width;
  if (sl.rows == 0) {
    sl.first = from;
    sl.cells.clear();
  }
  if (from < sl.first) {
    sl.cells.insert(sl.cells.begin(), (size_t)(sl.first - from) * w, kPyrEmpty);
    sl.rows += sl.first - from;
    sl.first = from;
  }
  if (to >= sl.first + sl.rows) {
    const I64 add = to + 1 - (sl.first + sl.rows);
    const size_t need = sl.cells.size() + (size_t)add * w;
    if (need > sl.cells.capacity()) {
      // Twice as many rows, but no more than the source's samples need
      // while it holds no more than those.
      const I64 bound = (st.expected >> (GRAPH_PYRAMID_SHIFT * (L + 1))) + 3;
      I64 rows = 2 * (sl.rows + add);
      if (sl.rows + add <= bound) rows = std::min(rows, bound);
      sl.cells.reserve(std::max(need, (size_t)rows * w));
    }
    sl.cells.resize(need, kPyrEmpty);
    sl.rows += add;
  }
}

// The store with rows of `width` lanes, every cell kept in its lane.
void _SumWiden(GRAPH_SUMMARY& st, I32 width) {
  if (width <= st.width) return;
  const size_t was = (size_t)st.width, now = (size_t)width;
  for (GRAPH_SUMMARY_LEVEL& sl : st.levels) {
    std::vector<GRAPH_MINMAX> cells((size_t)sl.rows * 3 * now, kPyrEmpty);
    for (size_t r = 0; r < (size_t)sl.rows; ++r)
      for (size_t part = 0; part < 3; ++part)
        std::copy_n(sl.cells.data() + (r * 3 + part) * was, was, cells.data() + (r * 3 + part) * now);
    sl.cells.swap(cells);
  }
  st.width = width;
  st.lanes.resize(now, nullptr);
}

// Empties a lane's cells on level L.
void _SumClearLane(GRAPH_SUMMARY& st, size_t L, I32 lane) {
  if (L >= st.levels.size()) return;
  GRAPH_SUMMARY_LEVEL& sl = st.levels[L];
  const size_t w = (size_t)st.width;
  for (GRAPH_MINMAX *row = sl.cells.data(), *end = row + (size_t)sl.rows * 3 * w; row < end; row += 3 * w)
    row[lane] = row[w + lane] = row[2 * w + lane] = kPyrEmpty;
}

// Whether a lane other than `lane` holds nodes on level L.
bool _SumOthersHold(const GRAPH_SUMMARY& st, size_t L, I32 lane) {
  for (size_t k = 0; k < st.lanes.size(); ++k) {
    const GRAPH_PYRAMID* q = st.lanes[k];
    if (q && (I32)k != lane && q->levels.size() > L && q->levels[L].size > 0) return true;
  }
  return false;
}

// Lets go of the rows before every lane's first node, and of a level no
// lane holds nodes on. A lane lets go of its nodes half a level at a time,
// so this moves rows once for that many.
void _SumTrim(GRAPH_SUMMARY& st) {
  for (size_t L = 0; L < st.levels.size(); ++L) {
    GRAPH_SUMMARY_LEVEL& sl = st.levels[L];
    I64 first = INT64_MAX;
    for (const GRAPH_PYRAMID* q : st.lanes)
      if (q && q->levels.size() > L && q->levels[L].size > 0) first = std::min(first, q->levels[L].first);
    if (first == INT64_MAX) {
      sl.rows = 0;
      std::vector<GRAPH_MINMAX>().swap(sl.cells);
      continue;
    }
    const I64 dead = std::min(first - sl.first, sl.rows);
    if (dead > 0) {
      sl.cells.erase(sl.cells.begin(), sl.cells.begin() + (std::ptrdiff_t)((size_t)dead * 3 * (size_t)st.width));
      sl.rows -= dead;
      sl.first += dead;
    }
  }
}

// The node `number` of level L, the level extended with empty nodes (and
// seams) up to it.
GRAPH_MINMAX& _PyrNode(GRAPH_PYRAMID& p, size_t L, I64 number) {
  GRAPH_SUMMARY& st = *p.store;
  GRAPH_PYRAMID_LEVEL& l = p.levels[L];
  if (l.size == 0) {
    // A lane starts a level afresh: nothing of what it held before stays.
    _SumClearLane(st, L, p.lane);
    if (!_SumOthersHold(st, L, p.lane) && L < st.levels.size()) st.levels[L].rows = 0;
    l.first = number;
    _SumCover(st, L, number, number + 1);
    l.size = 1;
  }
  if (l.first + l.size <= number) {
    _SumCover(st, L, l.first, number + 1);
    l.size = number + 1 - l.first;
  }
  return _SumRow(st, st.levels[L], number)[p.lane];
}

// Takes the value of sample `number` into its leaf.
void _PyrAdd(GRAPH_PYRAMID& p, I64 number, double v) {
  if (p.levels.empty()) p.levels.emplace_back();
  _PyrFold(_PyrNode(p, 0, number >> GRAPH_PYRAMID_SHIFT), v);
}

// The nodes above the leaves of samples from .. to, taken in: each parent
// again from its children, and the seams among its children with it; a
// level gains a level above it once it holds two nodes.
void _PyrRaise(GRAPH_PYRAMID& p, I64 from, I64 to) {
  if (p.levels.empty() || to < from) return;
  GRAPH_SUMMARY& st = *p.store;
  const size_t w = (size_t)st.width, lane = (size_t)p.lane;
  I64 a = from >> GRAPH_PYRAMID_SHIFT, z = to >> GRAPH_PYRAMID_SHIFT;
  for (size_t L = 0; L + 1 < p.levels.size() || p.levels[L].size > 1; ++L) {
    if (L + 1 == p.levels.size()) {
      p.levels.emplace_back();
      a = p.levels[L].first;  // the new level covers every child
    }
    _SumLevel(st, L + 1);
    const GRAPH_PYRAMID_LEVEL& child = p.levels[L];
    const GRAPH_SUMMARY_LEVEL& rows = st.levels[L];
    const I64 held = child.first + child.size;
    a >>= GRAPH_PYRAMID_SHIFT;
    z >>= GRAPH_PYRAMID_SHIFT;
    for (I64 k = a; k <= z; ++k) {
      const I64 c0 = std::max(k << GRAPH_PYRAMID_SHIFT, child.first);
      const I64 c1 = std::min((k + 1) << GRAPH_PYRAMID_SHIFT, held);
      // Row c holds node c and the seam before it.
      GRAPH_MINMAX m = kPyrEmpty;
      for (I64 c = c0; c < c1; ++c) {
        _PyrFoldNode(m, _SumRow(st, rows, c)[lane]);
        _SumRow(st, rows, c + 1)[w + lane] = m;
      }
      GRAPH_MINMAX after = kPyrEmpty;
      for (I64 c = c1; c-- > c0;) {
        GRAPH_MINMAX* row = _SumRow(st, rows, c);
        _PyrFoldNode(after, row[lane]);
        row[2 * w + lane] = after;
      }
      _PyrNode(p, L + 1, k) = m;
    }
  }
}

// The source dropped `drop` of its oldest samples: the numbers move on, and
// a level lets go of its nodes below them once they are half of it.
void _PyrDrop(GRAPH_PYRAMID& p, I64 drop) {
  p.base += drop;
  for (size_t L = 0; L < p.levels.size(); ++L) {
    GRAPH_PYRAMID_LEVEL& l = p.levels[L];
    const I64 dead = std::min<I64>((p.base >> (GRAPH_PYRAMID_SHIFT * (L + 1))) - l.first, l.size);
    if (dead > 0 && 2 * dead >= l.size) {
      l.size -= dead;
      l.first += dead;
    }
  }
  if (p.store) _SumTrim(*p.store);
}

// Empties a summary; it keeps its lane.
void _PyrClear(GRAPH_PYRAMID& p) {
  p.base = p.count = 0;
  p.levels.clear();
  if (p.store) _SumTrim(*p.store);
}

// The walk of a range over whole runs between sample numbers a and z
// (inclusive) of summaries that hold the same nodes, as _PyrRange below
// gives it to each: `fold(row, part)` folds part 1 (upTo) or 2 (from) of a
// row's seams, or part 0 for its nodes, into each summary's result.
template <typename Fold>
bool _PyrWalk(const GRAPH_PYRAMID& p, I64 n0, I64 n1, Fold fold) {
  const I64 F = GRAPH_PYRAMID_FANOUT;
  const GRAPH_SUMMARY& st = *p.store;
  for (size_t L = 0; n0 < n1; ++L) {
    const GRAPH_PYRAMID_LEVEL& l = p.levels[L];
    if (n0 < l.first || n1 > l.first + l.size) return false;
    const GRAPH_SUMMARY_LEVEL& rows = st.levels[L];
    const I64 p0 = n0 >> GRAPH_PYRAMID_SHIFT, p1 = (n1 - 1) >> GRAPH_PYRAMID_SHIFT;  // their parents
    // The seams before n0 and n1.
    const GRAPH_MINMAX* s0 = _SumRow(st, rows, n0);
    const GRAPH_MINMAX* s1 = _SumRow(st, rows, n1);
    const bool top = L + 1 == p.levels.size();
    if (!top && p0 != p1) {
      // From n0 to its parent's end, and from n1 - 1's parent's start to it.
      fold(s0, 2);
      fold(s1, 1);
      n0 = p0 + 1;
      n1 = p1;
      continue;
    }
    if (!top && (n0 & (F - 1)) == 0) {
      fold(s1, 1);
    } else if (!top && (n1 & (F - 1)) == 0) {
      fold(s0, 2);
    } else {
      for (I64 n = n0; n < n1; ++n) fold(_SumRow(st, rows, n), 0);
    }
    break;
  }
  return true;
}

// The whole leaves n0 .. n1 - 1 of a range a .. z; the samples outside them
// as `ends(from, stop)` takes them (numbers, stop exclusive, maybe none).
template <typename Ends>
bool _PyrLeaves(const GRAPH_PYRAMID& p, I64 a, I64 z, I64* n0, I64* n1, Ends ends) {
  const I64 F = GRAPH_PYRAMID_FANOUT;
  *n0 = (a + F - 1) >> GRAPH_PYRAMID_SHIFT;
  *n1 = (z + 1) >> GRAPH_PYRAMID_SHIFT;
  if (*n0 >= *n1 || p.levels.empty()) {
    ends(a, z + 1);
    return false;
  }
  ends(a, *n0 << GRAPH_PYRAMID_SHIFT);
  ends(*n1 << GRAPH_PYRAMID_SHIFT, z + 1);
  return true;
}

// Folds into m the nodes of whole runs between sample numbers a and z
// (inclusive); `ends(from, stop)` takes the samples outside them (numbers,
// stop exclusive, maybe none). False where a node is not held.
template <typename Ends>
bool _PyrRange(const GRAPH_PYRAMID& p, I64 a, I64 z, GRAPH_MINMAX& m, Ends ends) {
  I64 n0, n1;
  if (!_PyrLeaves(p, a, z, &n0, &n1, ends)) return true;
  GRAPH_MINMAX acc = m;
  const size_t w = (size_t)p.store->width, lane = (size_t)p.lane;
  if (!_PyrWalk(p, n0, n1, [&](const GRAPH_MINMAX* row, size_t part) { _PyrFoldNode(acc, row[part * w + lane]); }))
    return false;
  m = acc;
  return true;
}

// Whether two summaries hold the same nodes of the same samples.
bool _PyrAlike(const GRAPH_PYRAMID& p, const GRAPH_PYRAMID& q) {
  if (p.base != q.base || p.count != q.count || p.levels.size() != q.levels.size()) return false;
  for (size_t L = 0; L < p.levels.size(); ++L)
    if (p.levels[L].first != q.levels[L].first || p.levels[L].size != q.levels[L].size) return false;
  return true;
}

// The samples the blocks summarise.
I64 _GraphCovered(const QList<SAMPLE_BLOCK*>& bl) {
  if (bl.isEmpty()) return 0;
  I64 b = bl.first()->BlockCount;
  if (bl.size() >= 2) b += bl.last()->BlockCount + (I64)(bl.size() - 2) * GRAPH_BLOCK_SAMPLES;
  return b;
}

QList<SAMPLE_BLOCK*> _GraphCloneBlocks(const QList<SAMPLE_BLOCK*>& b) {
  QList<SAMPLE_BLOCK*> out;
  out.reserve(b.size());
  for (const SAMPLE_BLOCK* p : b) out.append(new SAMPLE_BLOCK(*p));
  return out;
}

// ---- where a series' summary lies ----

// The stores the table's records share, one per source; never freed, so
// that the table's records can leave them at exit.
GRAPH_SUMMARY* _GraphShared() {
  static GRAPH_SUMMARY* s = new GRAPH_SUMMARY[GRAPH_SOURCE_COUNT];
  return s;
}

// Whether s is a used or unused record of the table: its source and index.
bool _GraphSlot(const GRAPH_SERIES& s, I32* source, I32* index) {
  const uintptr_t at = (uintptr_t)&s, t0 = (uintptr_t)_GraphTable();
  const uintptr_t end = t0 + (uintptr_t)GRAPH_SOURCE_COUNT * GRAPH_MAX_SERIES * sizeof(GRAPH_SERIES);
  if (at < t0 || at >= end) return false;
  const size_t i = (size_t)(at - t0) / sizeof(GRAPH_SERIES);
  *source = (I32)(i / GRAPH_MAX_SERIES);
  *index = (I32)(i % GRAPH_MAX_SERIES);
  return true;
}

// A summary leaves its store (its cells there emptied as the lane restarts).
void _GraphUnbind(GRAPH_PYRAMID& p) {
  if (p.store && p.store != p.own.get()) {
    p.store->lanes[(size_t)p.lane] = nullptr;
    _SumTrim(*p.store);
  }
  p.store = nullptr;
  p.own.reset();
  p.lane = 0;
}

// The records past a source's used ones give up what they summarise (no
// one reads them; a record used again is filled anew), so that they hold
// no rows of the shared store.
void _GraphReleaseUnused(GRAPH_SUMMARY& st, I32 source) {
  bool released = false;
  for (size_t k = (size_t)std::max<I32>(GraphSeriesCount[source], 0); k < st.lanes.size(); ++k) {
    GRAPH_PYRAMID* q = st.lanes[k];
    if (!q || (q->levels.empty() && q->count == 0)) continue;
    q->base = q->count = 0;
    q->levels.clear();
    released = true;
  }
  if (released) _SumTrim(st);
}

// The store an empty summary of s starts in, its first leaf `leaf`: a
// record of the table joins its source's shared store, unless the series
// there hold leaves elsewhere (numbered from another sample); any other
// record, and one that does not join, keeps a store of its own.
void _GraphPlaceIn(GRAPH_SERIES& s, I64 leaf);
void _GraphPlace(GRAPH_SERIES& s, I64 leaf) {
  _GraphPlaceIn(s, leaf);
  GRAPH_SUMMARY& st = *s.Summary.store;
  st.expected = std::max<I64>(st.expected, (I64)std::min<U64>(_GraphCapacity(s), (U64)INT64_MAX));
}
void _GraphPlaceIn(GRAPH_SERIES& s, I64 leaf) {
  GRAPH_PYRAMID& p = s.Summary;
  I32 source = 0, index = 0;
  if (_GraphSlot(s, &source, &index)) {
    GRAPH_SUMMARY& st = _GraphShared()[source];
    _GraphReleaseUnused(st, source);
    bool fits = true;
    if (!st.levels.empty() && _SumOthersHold(st, 0, index)) {
      const GRAPH_SUMMARY_LEVEL& sl = st.levels[0];
      fits = leaf >= sl.first && leaf <= sl.first + sl.rows;
    }
    if (fits) {
      if (p.store == &st) return;
      _GraphUnbind(p);
      if (index >= st.width) _SumWiden(st, index + 1);
      st.lanes[(size_t)index] = &p;
      p.store = &st;
      p.lane = index;
      return;
    }
  }
  if (p.own && p.store == p.own.get()) return;
  _GraphUnbind(p);
  p.own.reset(new GRAPH_SUMMARY);
  p.own->width = 1;
  p.own->lanes.assign(1, &p);
  p.store = p.own.get();
  p.lane = 0;
}

// d's summary made s's, in d's own store or lane.
void _GraphCopySummary(GRAPH_SERIES& d, const GRAPH_SERIES& s) {
  GRAPH_PYRAMID& dp = d.Summary;
  const GRAPH_PYRAMID& sp = s.Summary;
  _PyrClear(dp);
  if (!sp.store || sp.levels.empty()) {
    dp.base = sp.base;
    dp.count = sp.count;
    return;
  }
  _GraphPlace(d, sp.levels[0].first);
  GRAPH_SUMMARY& st = *dp.store;
  const GRAPH_SUMMARY& ss = *sp.store;
  st.expected = std::max(st.expected, ss.expected);
  dp.levels.assign(sp.levels.size(), GRAPH_PYRAMID_LEVEL{});
  const size_t dw = (size_t)st.width, sw = (size_t)ss.width;
  for (size_t L = 0; L < sp.levels.size(); ++L) {
    const GRAPH_PYRAMID_LEVEL& l = sp.levels[L];
    dp.levels[L].first = l.first;
    if (l.size == 0) continue;
    _SumClearLane(st, L, dp.lane);
    if (!_SumOthersHold(st, L, dp.lane) && L < st.levels.size()) st.levels[L].rows = 0;
    _SumCover(st, L, l.first, l.first + l.size);
    dp.levels[L].size = l.size;
    for (I64 n = l.first; n <= l.first + l.size; ++n) {
      GRAPH_MINMAX* to = _SumRow(st, st.levels[L], n);
      const GRAPH_MINMAX* from = _SumRow(ss, ss.levels[L], n);
      for (size_t part = n < l.first + l.size ? 0 : 1; part < 3; ++part)
        to[part * dw + (size_t)dp.lane] = from[part * sw + (size_t)sp.lane];
    }
  }
  dp.base = sp.base;
  dp.count = sp.count;
}

}  // namespace

size_t GRAPH_SummaryBytes(const GRAPH_SUMMARY& st) {
  size_t bytes = st.lanes.capacity() * sizeof(GRAPH_PYRAMID*) + st.levels.capacity() * sizeof(GRAPH_SUMMARY_LEVEL);
  for (const GRAPH_SUMMARY_LEVEL& sl : st.levels) bytes += sl.cells.capacity() * sizeof(GRAPH_MINMAX);
  return bytes;
}

SAMPLE_SOURCE_OPS SampleSourceTable[GRAPH_SOURCE_COUNT] = {};
I32 GraphSeriesCount[GRAPH_SOURCE_COUNT] = {};
I32 GraphPainterCount = 0;

GRAPH_SERIES::GRAPH_SERIES() { GRAPH_InitSeries(*this); }
GRAPH_SERIES::GRAPH_SERIES(const GRAPH_SERIES& o) { GRAPH_CopySeries(*this, o); }
GRAPH_SERIES& GRAPH_SERIES::operator=(const GRAPH_SERIES& o) {
  if (this != &o) GRAPH_CopySeries(*this, o);
  return *this;
}
GRAPH_SERIES::~GRAPH_SERIES() {
  _GraphFreeBlocks(*this);
  _GraphUnbind(Summary);
}

GRAPH_SERIES& GRAPH_GetSeries(I32 source, I32 i) {
  GRAPH_SERIES* t = _GraphTable();
  if (source < 0 || source >= GRAPH_SOURCE_COUNT || i < 0 || i >= GraphSeriesCount[source])
    return t[GRAPH_SOURCE_COUNT * GRAPH_MAX_SERIES];
  return t[source * GRAPH_MAX_SERIES + i];
}

namespace {
U64 _GraphNextGeneration() {
  static U64 generation = 0;
  return ++generation;
}
}  // namespace

void GRAPH_ResetStatistics(GRAPH_SERIES& s) {
  s.Generation = _GraphNextGeneration();
  s.MinValue = s.MinStep = kGraphFloatMax;
  s.MaxValue = s.MaxStep = -kGraphFloatMax;
  s.Average = 0;
  s.InUse = 1;
  s.MaxGap = s.MaxGapIndex = s.ChangeCount = 0;
  _GraphFreeBlocks(s);
  _PyrClear(s.Summary);
}

void GRAPH_InitSeries(GRAPH_SERIES& s) {
  s.SeriesId = 0;
  s.SourceIndex = 0;
  GRAPH_ResetStatistics(s);
  s.SeriesColor = QColor(Qt::transparent);
  s.LabelTime = s.LabelValue = 0;
  s.LabelLines.clear();
  s.SeriesName.clear();
  s.SeriesUnit.clear();
  s.LabelBox = QRect();
  s.Scale = 1.0;
  s.Shown = 1;
  s.Labelled = 1;
  s.TypeWord = s.TypeCode = s.ByteSize = 0;
  s.IsSigned = 0;
}

QColor GRAPH_GetDefaultColor(I32 n) {
  static const int rgb[20][3] = {{229, 106, 111}, {53, 121, 43},   {118, 157, 218}, {177, 79, 13},  {179, 195, 142},
                                 {171, 123, 5},   {127, 211, 183}, {80, 50, 143},   {197, 135, 165}, {153, 148, 1},
                                 {170, 29, 36},   {134, 210, 126}, {42, 81, 145},   {244, 151, 88}, {95, 108, 58},
                                 {255, 204, 83},  {46, 125, 100},  {149, 123, 210}, {130, 55, 95},  {255, 249, 89}};
  const int i = (int)(((n % 20) + 20) % 20);
  return QColor(rgb[i][0], rgb[i][1], rgb[i][2]);
}

void GRAPH_CopySeries(GRAPH_SERIES& d, const GRAPH_SERIES& s) {
  if (&d == &s) return;
  QList<SAMPLE_BLOCK*> blocks = _GraphCloneBlocks(s.Blocks);
  qDeleteAll(d.Blocks);
  d.Blocks = blocks;
  _GraphCopySummary(d, s);
  d.Generation = s.Generation;
  d.SeriesId = s.SeriesId;
  d.SourceIndex = s.SourceIndex;
  d.MinValue = s.MinValue;
  d.MaxValue = s.MaxValue;
  d.MinStep = s.MinStep;
  d.MaxStep = s.MaxStep;
  d.Average = s.Average;
  d.InUse = s.InUse;
  d.MaxGap = s.MaxGap;
  d.MaxGapIndex = s.MaxGapIndex;
  d.ChangeCount = s.ChangeCount;
  d.SeriesColor = s.SeriesColor;
  d.LabelTime = s.LabelTime;
  d.LabelValue = s.LabelValue;
  d.LabelLines = s.LabelLines;
  d.SeriesName = s.SeriesName;
  d.SeriesUnit = s.SeriesUnit;
  d.LabelBox = s.LabelBox;
  d.Scale = s.Scale;
  d.Shown = s.Shown;
  d.Labelled = s.Labelled;
  d.TypeWord = s.TypeWord;
  d.TypeCode = s.TypeCode;
  d.ByteSize = s.ByteSize;
  d.IsSigned = s.IsSigned;
}

void GRAPH_AppendSamples(GRAPH_SERIES& s, I64 a, I64 n) {
  if (n < 0) n = 0;
  QList<SAMPLE_BLOCK*>& bl = s.Blocks;
  const I64 b = _GraphCovered(bl);
  // The pyramid follows the blocks; one that does not (a series record
  // filled otherwise) starts again from them.
  GRAPH_PYRAMID& pyr = s.Summary;
  if (pyr.count != b) {
    s.Generation = _GraphNextGeneration();
    _PyrClear(pyr);
    if (b > 0) _GraphPlace(s, 0);
    for (I64 i = 0; i < b; ++i) _PyrAdd(pyr, i, _GraphValue(s, i));
    _PyrRaise(pyr, 0, b - 1);
    pyr.count = b;
  }
  const I64 number = pyr.base + b;  // of the first new sample
  if (n > 0 && pyr.levels.empty()) _GraphPlace(s, number >> GRAPH_PYRAMID_SHIFT);
  for (I64 i = 0; i < n; ++i) {
    const double v = _GraphValue(s, a + i);
    _PyrAdd(pyr, number + i, v);
    SAMPLE_BLOCK* last = bl.isEmpty() ? nullptr : bl.last();
    if (last && last->BlockCount < GRAPH_BLOCK_SAMPLES) {
      last->BlockCount++;
      last->BlockMin = std::min(last->BlockMin, v);
      last->BlockMax = std::max(last->BlockMax, v);
    } else {
      bl.append(new SAMPLE_BLOCK{(I32)(b + i), 1, v, v});
    }
  }
  _PyrRaise(pyr, number, number + n - 1);
  pyr.count = b + n;
  const I64 c = (I64)_GraphCapacity(s);
  if (n + b > c) {
    const I64 drop = n + b - c;
    s.Generation = _GraphNextGeneration();
    _PyrDrop(pyr, std::min(drop, pyr.count));
    pyr.count -= std::min(drop, pyr.count);
    for (SAMPLE_BLOCK* p : bl) p->BlockFirst = (I32)(p->BlockFirst - drop);
    while (!bl.isEmpty() && (I64)bl.first()->BlockFirst + bl.first()->BlockCount <= 0) delete bl.takeFirst();
    if (!bl.isEmpty() && bl.first()->BlockFirst < 0) {
      SAMPLE_BLOCK* f = bl.first();
      f->BlockCount = f->BlockFirst + f->BlockCount;
      f->BlockFirst = 0;
      f->BlockMin = f->BlockMax = _GraphValue(s, 0);
      for (I32 i = 1; i < f->BlockCount; ++i) {
        const double v = _GraphValue(s, i);
        f->BlockMin = std::min(f->BlockMin, v);
        f->BlockMax = std::max(f->BlockMax, v);
      }
    }
  }
}

void GRAPH_AddSamples(GRAPH_SERIES& s, I64 a, I64 n) {
  const I64 N = (I64)_GraphCount(s);
  GRAPH_AppendSamples(s, a, n);
  if (s.SourceIndex == 1 || n <= 0) return;
  double sum = 0;
  double v = 0;
  for (I64 e = a; e < a + n; ++e) {
    v = _GraphValue(s, e);
    if (N < 2) {
      s.MinValue = s.MaxValue = v;
    } else {
      s.MinValue = std::min(s.MinValue, v);
      s.MaxValue = std::max(s.MaxValue, v);
    }
    if (e > 0) {
      const double d = v - _GraphValue(s, e - 1);
      s.MaxStep = std::max(s.MaxStep, d);
      s.MinStep = std::min(s.MinStep, d);
      if (std::fabs(d) >= 1e-15) s.ChangeCount++;
    }
    if (N > 1) {
      const I64 gap = _GraphTime(s, e) - _GraphTime(s, e - 1);
      if (gap > s.MaxGap) {
        s.MaxGap = gap;
        s.MaxGapIndex = e;
      }
    }
    sum += v;
  }
  s.Average = N < 2 ? v : ((double)(N - n) * s.Average + sum) / (double)N;
}

I32 GRAPH_FindBlock(const QList<SAMPLE_BLOCK*>& bl, I64 index) {
  if (bl.isEmpty() || index < bl.first()->BlockFirst) return -1;
  I32 lo = 0, hi = (I32)bl.size() - 1;
  // Every block but the first and the last holds a full block of samples,
  // so the block of an index is found by a division; a search of the list
  // would read blocks strewn over the heap (a painter asks twice per
  // column and series). A list of another shape is searched.
  const SAMPLE_BLOCK* first = bl.first();
  const I64 firstEnd = (I64)first->BlockFirst + first->BlockCount;
  const I64 guess = index < firstEnd ? 0 : std::min<I64>(hi, 1 + (index - firstEnd) / GRAPH_BLOCK_SAMPLES);
  if (bl[(I32)guess]->BlockFirst <= index && (guess == hi || bl[(I32)guess + 1]->BlockFirst > index)) return (I32)guess;
  while (lo < hi) {
    const I32 mid = (lo + hi + 1) / 2;
    if (bl[mid]->BlockFirst <= index)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

void GRAPH_GetRangeMinMax(const GRAPH_SERIES& s, I64 t1, I64 t2, double* pmin, double* pmax) {
  GRAPH_GetIndexRangeMinMax(s, _GraphFind(s, t1), _GraphFind(s, t2), pmin, pmax);
}

I64 GRAPH_FindSampleIndex(const GRAPH_SERIES& s, I64 t) { return _GraphFind(s, t); }

namespace {

// What one block adds to a series' range between indexes e and h: its
// summary when it lies within them, else its samples from `from` up to h
// or its end.
struct GRAPH_COVER {
  const SAMPLE_BLOCK* block;
  I64 from, stop;  // the samples read, stop exclusive; unused for a summary
  bool whole;      // the block's summary serves
};

GRAPH_COVER _GraphCover(const SAMPLE_BLOCK* b, I64 from, I64 e, I64 h) {
  const I64 end = (I64)b->BlockFirst + b->BlockCount;
  return GRAPH_COVER{b, from, std::min(h + 1, end), b->BlockFirst >= e && end - 1 <= h};
}

// The blocks of e and h in a series (i, j; -1: none).
void _GraphRangeBlocks(const GRAPH_SERIES& s, I64 e, I64 h, I32* i, I32* j) {
  *i = e < 0 ? -1 : GRAPH_FindBlock(s.Blocks, e);
  *j = h < 0 ? -1 : GRAPH_FindBlock(s.Blocks, h);
}

// Whether a cover's samples go to the source's range operation: else they
// are read one by one.
bool _GraphCoverRead(const GRAPH_COVER& c, const SAMPLE_SOURCE_OPS* o) {
  return !c.whole && o && o->GetValueMinMax && c.stop > c.from && c.from >= 0;
}

// Folds a cover into lo and hi; `read` holds the least and greatest of its
// samples when the source's operation gave them.
void _GraphFoldCover(const GRAPH_SERIES& s, const GRAPH_COVER& c, const double* read, double& lo, double& hi) {
  if (c.whole) {
    lo = std::min(lo, c.block->BlockMin);
    hi = std::max(hi, c.block->BlockMax);
    return;
  }
  if (read) {
    lo = std::min(lo, read[0]);
    hi = std::max(hi, read[1]);
    return;
  }
  for (I64 k = c.from; k < c.stop; ++k) {
    const double v = _GraphValue(s, k);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
}

// The summaries of the blocks strictly between i and j, folded in.
void _GraphFoldInner(const GRAPH_SERIES& s, I32 i, I32 j, double& lo, double& hi) {
  for (I32 k = i + 1; k < j; ++k) {
    lo = std::min(lo, s.Blocks[k]->BlockMin);
    hi = std::max(hi, s.Blocks[k]->BlockMax);
  }
}

}  // namespace

namespace {

// Whether the pyramid serves the range e .. h of a series: it holds the
// samples the blocks hold, and the range starts on one of them and does
// not run backwards. *last: h, or the newest sample held before it.
bool _GraphPyrServes(const GRAPH_SERIES& s, I64 e, I64 h, I64* last) {
  const I64 held = _GraphCovered(s.Blocks);
  if (held == 0 || e < 0 || h < e || s.Summary.count != held) return false;
  *last = std::min(h, held - 1);
  return e <= *last;
}

// The range e .. last of a series from its pyramid; the samples at the
// ends from the source's range operation, else one by one.
bool _GraphPyrRange(const GRAPH_SERIES& s, I64 e, I64 last, double* pmin, double* pmax) {
  const SAMPLE_SOURCE_OPS* o = _GraphOpsOf(s);
  const double first = _GraphValue(s, e);
  GRAPH_MINMAX m{first, first};
  const I64 base = s.Summary.base;
  auto ends = [&](I64 from, I64 stop) {
    if (stop <= from) return;
    const I64 i0 = from - base, i1 = stop - base;
    if (o && o->GetValueMinMax) {
      double lo, hi;
      o->GetValueMinMax(s.SeriesId, (U64)i0, (U64)(i1 - i0), &lo, &hi);
      m.lo = std::min(m.lo, lo);
      m.hi = std::max(m.hi, hi);
      return;
    }
    for (I64 k = i0; k < i1; ++k) {
      const double v = _GraphValue(s, k);
      m.lo = std::min(m.lo, v);
      m.hi = std::max(m.hi, v);
    }
  };
  if (!_PyrRange(s.Summary, e + base, last + base, m, ends)) return false;
  *pmin = m.lo;
  *pmax = m.hi;
  return true;
}

}  // namespace

void GRAPH_GetIndexRangeMinMax(const GRAPH_SERIES& s, I64 e, I64 h, double* pmin, double* pmax) {
  I64 last = 0;
  double lo = 0, hi = 0;
  if (_GraphPyrServes(s, e, h, &last) && _GraphPyrRange(s, e, last, &lo, &hi)) {
    if (pmin) *pmin = lo;
    if (pmax) *pmax = hi;
    return;
  }
  I32 i, j;
  _GraphRangeBlocks(s, e, h, &i, &j);
  if (i >= 0 && j >= 0) {
    lo = hi = _GraphValue(s, e);
    const SAMPLE_SOURCE_OPS* o = _GraphOpsOf(s);
    auto fold = [&](const GRAPH_COVER& c) {
      double read[2] = {0, 0};
      const bool byOp = _GraphCoverRead(c, o);
      if (byOp) o->GetValueMinMax(s.SeriesId, (U64)c.from, (U64)(c.stop - c.from), &read[0], &read[1]);
      _GraphFoldCover(s, c, byOp ? read : nullptr, lo, hi);
    };
    fold(_GraphCover(s.Blocks[i], e, e, h));
    if (j != i) fold(_GraphCover(s.Blocks[j], s.Blocks[j]->BlockFirst, e, h));
    _GraphFoldInner(s, i, j, lo, hi);
  }
  if (pmin) *pmin = lo;
  if (pmax) *pmax = hi;
}

void GRAPH_GetIndexRangeMinMaxOf(const GRAPH_SERIES* const* list, I32 n, I64 e, I64 h, double* pmin, double* pmax) {
  if (n <= 0) return;
  const SAMPLE_SOURCE_OPS* o = _GraphOpsOf(*list[0]);
  // Series whose pyramids number their samples alike read the samples at
  // the range's ends together, their nodes each on its own.
  I64 newest = 0;
  bool alike = n > 1 && o && o->GetValuesMinMax && _GraphPyrServes(*list[0], e, h, &newest);
  for (I32 k = 1; k < n && alike; ++k) {
    I64 lastK = 0;
    alike = _GraphOpsOf(*list[k]) == o && _GraphPyrServes(*list[k], e, h, &lastK) && lastK == newest &&
            list[k]->Summary.base == list[0]->Summary.base;
  }
  if (alike) {
    static thread_local std::vector<I32> pids;
    static thread_local std::vector<double> plo, phi;
    static thread_local std::vector<GRAPH_MINMAX> acc;
    pids.resize((size_t)n);
    plo.resize((size_t)n);
    phi.resize((size_t)n);
    acc.resize((size_t)n);
    // The first sample of every series in one walk of its record: the
    // least and greatest of one value are the value, but for a NaN (none
    // then), read on its own.
    for (I32 k = 0; k < n; ++k) pids[(size_t)k] = list[k]->SeriesId;
    o->GetValuesMinMax(pids.data(), n, (U64)e, 1, plo.data(), phi.data());
    for (I32 k = 0; k < n; ++k) {
      const double v = plo[(size_t)k] <= phi[(size_t)k] ? plo[(size_t)k] : _GraphValue(*list[k], e);
      acc[(size_t)k] = GRAPH_MINMAX{v, v};
    }
    const I64 base = list[0]->Summary.base;
    bool ok = true;
    auto ends = [&](I64 from, I64 stop) {
      if (stop <= from) return;
      o->GetValuesMinMax(pids.data(), n, (U64)(from - base), (U64)(stop - from), plo.data(), phi.data());
      for (size_t k = 0; k < (size_t)n; ++k) {
        acc[k].lo = std::min(acc[k].lo, plo[k]);
        acc[k].hi = std::max(acc[k].hi, phi[k]);
      }
    };
    // Series whose summaries lie side by side in one store and hold the
    // same nodes read each row once for all; the lanes of a source's series
    // mostly follow each other.
    const GRAPH_PYRAMID& p0 = list[0]->Summary;
    bool lanes = p0.store != nullptr;
    for (I32 k = 1; k < n && lanes; ++k) lanes = list[k]->Summary.store == p0.store && _PyrAlike(p0, list[k]->Summary);
    if (lanes) {
      static thread_local std::vector<size_t> at;
      at.resize((size_t)n);
      const size_t w = (size_t)p0.store->width;
      bool inOrder = true;
      for (I32 k = 0; k < n; ++k) {
        at[(size_t)k] = (size_t)list[k]->Summary.lane;
        inOrder = inOrder && at[(size_t)k] == at[0] + (size_t)k;
      }
      I64 n0 = 0, n1 = 0;
      GRAPH_MINMAX* const m = acc.data();
      if (_PyrLeaves(p0, e + base, newest + base, &n0, &n1, ends)) {
        const size_t* const lane = at.data();
        ok = _PyrWalk(p0, n0, n1, [&](const GRAPH_MINMAX* row, size_t part) {
          _PyrFoldCells(m, row + part * w, lane, n, inOrder);
        });
      }
    }
    // The ends once for all, then each series' nodes.
    for (I32 k = 0; k < n && ok && !lanes; ++k) {
      if (k == 0) {
        ok = _PyrRange(list[0]->Summary, e + base, newest + base, acc[0], ends);
      } else {
        ok = _PyrRange(list[k]->Summary, e + base, newest + base, acc[(size_t)k], [](I64, I64) {});
      }
    }
    if (ok) {
      for (I32 k = 0; k < n; ++k) {
        pmin[k] = acc[(size_t)k].lo;
        pmax[k] = acc[(size_t)k].hi;
      }
      return;
    }
  }
  I32 i = -1, j = -1;
  _GraphRangeBlocks(*list[0], e, h, &i, &j);
  // The series walk their records together when the source can and every
  // series reads the same samples (their blocks lie alike); else each on
  // its own.
  bool together = n > 1 && o && o->GetValuesMinMax && i >= 0 && j >= 0;
  // Blocks follow each other without gaps, so a list as long as series
  // 0's whose blocks i and j have the same bounds finds e and h in them.
  for (I32 k = 1; k < n && together; ++k) {
    const QList<SAMPLE_BLOCK*>& a = list[0]->Blocks;
    const QList<SAMPLE_BLOCK*>& b = list[k]->Blocks;
    together = b.size() == a.size() && _GraphOpsOf(*list[k]) == o && a[i]->BlockFirst == b[i]->BlockFirst &&
               a[i]->BlockCount == b[i]->BlockCount && a[j]->BlockFirst == b[j]->BlockFirst &&
               a[j]->BlockCount == b[j]->BlockCount;
  }
  if (!together) {
    for (I32 k = 0; k < n; ++k) GRAPH_GetIndexRangeMinMax(*list[k], e, h, &pmin[k], &pmax[k]);
    return;
  }
  const QList<SAMPLE_BLOCK*>& b0 = list[0]->Blocks;
  const GRAPH_COVER first = _GraphCover(b0[i], e, e, h);
  const GRAPH_COVER last = _GraphCover(b0[j], b0[j]->BlockFirst, e, h);
  // The least and greatest read of each series: first cover, then last.
  static thread_local std::vector<I32> ids;
  static thread_local std::vector<double> lo1, hi1, lo2, hi2;
  ids.resize((size_t)n);
  for (I32 k = 0; k < n; ++k) ids[(size_t)k] = list[k]->SeriesId;
  const bool read1 = _GraphCoverRead(first, o), read2 = j != i && _GraphCoverRead(last, o);
  for (auto* v : {&lo1, &hi1, &lo2, &hi2}) v->resize((size_t)n);
  if (read1) o->GetValuesMinMax(ids.data(), n, (U64)first.from, (U64)(first.stop - first.from), lo1.data(), hi1.data());
  if (read2) o->GetValuesMinMax(ids.data(), n, (U64)last.from, (U64)(last.stop - last.from), lo2.data(), hi2.data());
  for (I32 k = 0; k < n; ++k) {
    const GRAPH_SERIES& s = *list[k];
    double lo = _GraphValue(s, e), hi = lo;
    // The covers of series k: its own blocks, placed as series 0's.
    const double r1[2] = {lo1[(size_t)k], hi1[(size_t)k]}, r2[2] = {lo2[(size_t)k], hi2[(size_t)k]};
    _GraphFoldCover(s, GRAPH_COVER{s.Blocks[i], first.from, first.stop, first.whole}, read1 ? r1 : nullptr, lo, hi);
    if (j != i)
      _GraphFoldCover(s, GRAPH_COVER{s.Blocks[j], last.from, last.stop, last.whole}, read2 ? r2 : nullptr, lo, hi);
    _GraphFoldInner(s, i, j, lo, hi);
    pmin[k] = lo;
    pmax[k] = hi;
  }
}

void GRAPH_BeginRanges(GRAPH_RANGE_READER& r, const GRAPH_SERIES* const* list, I32 n) {
  r.series = list;
  r.n = n;
  r.sideBySide = false;
  r.oneWalk = false;
  r.held = 0;
  if (n <= 1) return;
  const SAMPLE_SOURCE_OPS* o = _GraphOpsOf(*list[0]);
  r.oneWalk = o && o->GetValuesMinMax;
  for (I32 k = 1; k < n && r.oneWalk; ++k) r.oneWalk = _GraphOpsOf(*list[k]) == o;
  r.ids.resize((size_t)n);
  r.lo.resize((size_t)n);
  r.hi.resize((size_t)n);
  for (I32 k = 0; k < n; ++k) r.ids[(size_t)k] = list[k]->SeriesId;
  const GRAPH_PYRAMID& p0 = list[0]->Summary;
  const I64 held = _GraphCovered(list[0]->Blocks);
  bool ok = o && o->GetValuesMinMax && p0.store && held > 0;
  for (I32 k = 0; k < n && ok; ++k) {
    const GRAPH_SERIES& s = *list[k];
    ok = _GraphOpsOf(s) == o && _GraphCovered(s.Blocks) == held && s.Summary.count == held &&
         s.Summary.base == p0.base && s.Summary.store == p0.store && (k == 0 || _PyrAlike(p0, s.Summary));
  }
  if (!ok) return;
  r.sideBySide = true;
  r.held = held;
  r.acc.resize((size_t)n);
  r.lanes.resize((size_t)n);
  r.inOrder = true;
  for (I32 k = 0; k < n; ++k) {
    r.lanes[(size_t)k] = (size_t)list[k]->Summary.lane;
    r.inOrder = r.inOrder && r.lanes[(size_t)k] == r.lanes[0] + (size_t)k;
  }
}

void GRAPH_ReadScaledValues(GRAPH_RANGE_READER& r, U64 index, double* values) {
  const GRAPH_SERIES* const* list = r.series;
  if (!r.oneWalk) {
    for (I32 k = 0; k < r.n; ++k) values[k] = GRAPH_GetScaledValue(*list[k], index);
    return;
  }
  // The range of one sample is its value, but for a NaN (none then), read
  // on its own.
  _GraphOpsOf(*list[0])->GetValuesMinMax(r.ids.data(), r.n, index, 1, r.lo.data(), r.hi.data());
  for (I32 k = 0; k < r.n; ++k) {
    const GRAPH_SERIES& s = *list[k];
    const double v = r.lo[(size_t)k] <= r.hi[(size_t)k] ? r.lo[(size_t)k] : _GraphValue(s, (I64)index);
    values[k] = (s.Scale == 0 || s.Scale == 1) ? v : v * s.Scale;
  }
}

void GRAPH_ReadRanges(GRAPH_RANGE_READER& r, I64 e, I64 h, double* pmin, double* pmax) {
  // Where the ranges of the series read alike, the walk of
  // GRAPH_GetIndexRangeMinMaxOf for such series without its checks.
  if (!r.sideBySide || e < 0 || h < e || e >= r.held) {
    GRAPH_GetIndexRangeMinMaxOf(r.series, r.n, e, h, pmin, pmax);
    return;
  }
  const I32 n = r.n;
  const GRAPH_SERIES* const* list = r.series;
  const SAMPLE_SOURCE_OPS* o = _GraphOpsOf(*list[0]);
  const GRAPH_PYRAMID& p0 = list[0]->Summary;
  const I64 last = std::min(h, r.held - 1), base = p0.base;
  double* const plo = r.lo.data();
  double* const phi = r.hi.data();
  GRAPH_MINMAX* const m = r.acc.data();
  o->GetValuesMinMax(r.ids.data(), n, (U64)e, 1, plo, phi);
  for (I32 k = 0; k < n; ++k) {
    const double v = plo[k] <= phi[k] ? plo[k] : _GraphValue(*list[k], e);
    m[k] = GRAPH_MINMAX{v, v};
  }
  auto ends = [&](I64 from, I64 stop) {
    if (stop <= from) return;
    o->GetValuesMinMax(r.ids.data(), n, (U64)(from - base), (U64)(stop - from), plo, phi);
    for (I32 k = 0; k < n; ++k) {
      m[k].lo = std::min(m[k].lo, plo[k]);
      m[k].hi = std::max(m[k].hi, phi[k]);
    }
  };
  I64 n0 = 0, n1 = 0;
  if (_PyrLeaves(p0, e + base, last + base, &n0, &n1, ends)) {
    const size_t w = (size_t)p0.store->width;
    const size_t* const lane = r.lanes.data();
    const bool inOrder = r.inOrder;
    const bool ok = _PyrWalk(p0, n0, n1, [&](const GRAPH_MINMAX* row, size_t part) {
      _PyrFoldCells(m, row + part * w, lane, n, inOrder);
    });
    if (!ok) {
      GRAPH_GetIndexRangeMinMaxOf(r.series, r.n, e, h, pmin, pmax);
      return;
    }
  }
  for (I32 k = 0; k < n; ++k) {
    pmin[k] = m[k].lo;
    pmax[k] = m[k].hi;
  }
}

void GRAPH_PrefetchIndexRange(const GRAPH_SERIES* const* list, I32 n, I64 e, I64 h) {
  if (n <= 0 || e < 0 || h < e) return;
  const GRAPH_SERIES& s0 = *list[0];
  const SAMPLE_SOURCE_OPS* o = _GraphOpsOf(s0);
  const GRAPH_PYRAMID& p = s0.Summary;
  const I64 base = p.base;
  auto ends = [&](I64 from, I64 stop) {
    if (o && o->PrefetchSamples && stop > from && from >= base)
      o->PrefetchSamples((U64)(from - base), (U64)(stop - from));
  };
  if (o && o->PrefetchSamples) o->PrefetchSamples((U64)e, 1);
  if (!p.store || p.count <= 0) return;
  const I64 last = std::min(h, p.count - 1);
  I64 n0 = 0, n1 = 0;
  if (last < e || !_PyrLeaves(p, e + base, last + base, &n0, &n1, ends)) return;
  // The lanes of the series, where they lie side by side from the first's.
  I32 lanes = 1;
  while (lanes < n && list[lanes]->Summary.store == p.store && list[lanes]->Summary.lane == p.lane + lanes) ++lanes;
  const size_t w = (size_t)p.store->width, bytes = (size_t)lanes * sizeof(GRAPH_MINMAX);
  (void)_PyrWalk(p, n0, n1, [&](const GRAPH_MINMAX* row, size_t part) {
    const char* at = reinterpret_cast<const char*>(row + part * w + (size_t)p.lane);
    for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(at + b);
    __builtin_prefetch(at + bytes - 1);
  });
}

double GRAPH_GetSeriesStat(const GRAPH_SERIES& s, I32 kind, U64 count, double newestTime, double newestValue) {
  switch (kind) {
    case 0: return (double)count;
    case 1: return newestTime;
    case 2: return newestValue;
    case 3: return s.MinValue;
    case 4: return s.MaxValue;
    case 5: return s.Average;
    case 6: return (double)s.ChangeCount;
    case 7: return s.MinStep;
    case 8: return s.MaxStep;
    case 9: return (double)s.MaxGap;
    case 10: return (double)s.MaxGapIndex;
    default: return 0.0;
  }
}

double GRAPH_GetScaledValue(const GRAPH_SERIES& s, U64 index) {
  const double v = _GraphValue(s, (I64)index);
  return (s.Scale == 0 || s.Scale == 1) ? v : v * s.Scale;
}

double GRAPH_GetScaledPeak(const GRAPH_SERIES& s, I64 t1, I64 t2) {
  double lo, hi;
  GRAPH_GetRangeMinMax(s, t1, t2, &lo, &hi);
  if (s.Scale != 0 && s.Scale != 1) {
    lo *= s.Scale;
    hi *= s.Scale;
  }
  return std::fabs(lo) > std::fabs(hi) ? lo : hi;
}
