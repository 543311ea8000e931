// dsampstore.cpp: the data sampling store, its raw-sample conversion, the
// index/time mapping and the expression check.
#include "ui/windows/timeline/dsampstore.h"

#include <QDate>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "elf/dwarf/dwarf_const.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/data/ranges.h"
#include "foundation/text/cutil.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "state/dsampexprs.h"
#include "ui/windows/timeline/stampsearch.h"
#include "ui/windows/timeline/tltime.h"

FIFO_BUFFER DSAMP_Store = {0, 0, 0, 0, 0, 0, nullptr, 8, 0, 8};
I64 DSAMP_TimeOffset = 0;
bool DSAMP_UniformSampleSpacing = false;
QAddrRanges DSAMP_RANGE_LIST;

namespace {

// How one expression row is read from a raw sample without evaluating it:
// a plain variable whose bytes lie at a fixed place of the sample.
// How the bytes of a fast read are taken.
enum _DsampValueKind : U8 { _DSAMP_VALUE_UNSIGNED = 0, _DSAMP_VALUE_SIGNED = 1, _DSAMP_VALUE_FLOAT = 2 };

struct DsampFastRead {
  bool usable = false;
  bool verified = false;  // compared with the full evaluation once per layout
  U32 offset = 0;         // within the sample bytes after the stamp
  U32 size = 0;           // 1, 2, 4 or 8
  U8 kind = 0;            // a _DsampValueKind
};

struct DsampState {
  QList<CExpression> expressions;
  QList<DsampFastRead> fast;
  U32 bytesPerSample = 0;
  U64 stampBase = 0;
  U32 lastStamp = 0;
  U8* convert = nullptr;
  U64 convertSize = 0;
  I64 spacing = 1000000000000ll;
  U64 spacingMarker = ~0ull;
  bool fastPath = true;
  // The 64-bit integer rows kept whole beside the store's doubles (a double
  // holds 53 bits): each row's slot in an exact record (-1: none), one
  // exact record per record of the store at the same place, and the running
  // statistics over every sample stored since the store was emptied. Valid
  // while exactTotal equals the store's total (a snapshot's load fills the
  // store alone: its rows read as doubles).
  QVector<int> exactSlot;
  QVector<U8> exactSigned;
  int exactCount = 0;
  std::vector<U64> exact;
  U64 exactTotal = 0;
  QVector<DSAMP_EXACT_STATS> exactStats;
  // The stamp of the first sample stored since the store was emptied:
  // times count from it, so they keep advancing once the full ring drops
  // its oldest records. Valid while originTotal equals the store's total
  // (a snapshot's load fills the store alone: it counts from its oldest).
  I64 originStamp = 0;
  U64 originTotal = ~0ull;
};

DsampState& _Dsamp() {
  static DsampState s;
  return s;
}

U64 _DsampFirst() {
  const FIFO_BUFFER& b = DSAMP_Store;
  if (!b.recordSize || b.total < b.capacity) return 0;
  return b.writePos / b.recordSize;
}

// Byte offset of a record, or ~0 when the store holds no records.
U64 _DsampRecordOffset(U64 index) {
  const FIFO_BUFFER& b = DSAMP_Store;
  if (!b.block || !b.recordSize || !b.capacityRecords || DSAMP_GetSampleCount() == 0) return ~0ull;
  // The ring's index of the record, without a division where it lies
  // within one turn past the oldest (any index the store holds).
  const U64 cap = b.capacityRecords;
  U64 rec = index + _DsampFirst();
  rec = rec < cap ? rec : rec - cap < cap ? rec - cap : rec % cap;
  return rec * b.recordSize;
}

void _DsampEmpty() {
  FIFO_BUFFER& b = DSAMP_Store;
  // Writes run from the start of the block after an emptying, so only the
  // bytes written since can be other than zero: a large ring never written
  // stays untouched (and out of the resident memory).
  if (b.block) memset(b.block, 0, b.total < b.capacity ? b.total : b.capacity);
  b.total = b.available = b.readPos = b.writePos = 0;
  DsampState& s = _Dsamp();
  s.lastStamp = 0;
  s.exactTotal = 0;
  s.originTotal = ~0ull;
  for (DSAMP_EXACT_STATS& x : s.exactStats) x = DSAMP_EXACT_STATS();
}

bool _DsampExactValid() {
  const DsampState& s = _Dsamp();
  return s.exactCount > 0 && s.exactTotal == DSAMP_Store.total &&
         s.exact.size() == (size_t)DSAMP_Store.capacityRecords * (size_t)s.exactCount;
}

// The exact value of one row read from a raw sample: the evaluation's
// integer, or the fast read's bytes.
U64 _DsampExactFromSymbol(const CSymbol& r, bool isSigned) {
  bool ok = false;
  const U64 v = isSigned ? (U64)r.GetValueI64(ok) : r.GetValueU64(ok);
  return ok ? v : 0;
}

void _DsampUpdateExactStats(DSAMP_EXACT_STATS& x, U64 v, bool isSigned) {
  auto less = [isSigned](U64 a, U64 b) { return isSigned ? (I64)a < (I64)b : a < b; };
  if (x.count == 0) {
    x.min = x.max = v;
  } else {
    if (less(v, x.min)) x.min = v;
    if (less(x.max, v)) x.max = v;
    // A change is the signed 64-bit difference, wrapping as the variable does.
    const I64 d = (I64)(v - x.last);
    if (x.count == 1 || d < x.minStep) x.minStep = d;
    if (x.count == 1 || d > x.maxStep) x.maxStep = d;
  }
  x.last = v;
  x.count++;
}

void _DsampPlanFastReads() {
  DsampState& s = _Dsamp();
  s.fast.clear();
  for (CExpression& e : s.expressions) {
    DsampFastRead f;
    const CSymbol& r = e.GetResult();
    const U32 bt = r.type.baseType;
    // A variable, element or member at a fixed address whose bytes are the
    // one range the evaluation read.
    const bool plain = e.resultTree && e.readRanges.size() == 1 && r.GetAddress() == e.readRanges[0].start;
    const bool typeOk = (bt >= 1 && bt <= 12) || bt == 14 || (bt >= 16 && bt <= 20);
    const U64 n = r.size;
    if (plain && typeOk && r.bitSize == 0 && r.typeTag != DW_TAG_array_type && (n == 1 || n == 2 || n == 4 || n == 8) &&
        !(bt == 11 && n < 4) && e.readRanges.size() == 1 && e.readRanges[0].size == n &&
        !e.hasRegisterVariables && e.staticLocation) {
      const U64 a = e.readRanges[0].start;
      U64 before = 0;
      for (const CAddrRange& m : DSAMP_RANGE_LIST) {
        if (m.start <= a && a + n <= m.End() && a + n >= a) {
          f.usable = true;
          f.offset = (U32)(before + (a - m.start));
          f.size = (U32)n;
          f.kind = (bt == 11 || bt == 12) ? _DSAMP_VALUE_FLOAT : (r.type.isSigned ? _DSAMP_VALUE_SIGNED : _DSAMP_VALUE_UNSIGNED);
          break;
        }
        before += m.size;
      }
    }
    s.fast.append(f);
  }
}

double _DsampFastValue(const DsampFastRead& f, const U8* sample) {
  const U8* p = sample + f.offset;
  if (f.kind == _DSAMP_VALUE_FLOAT) {
    if (f.size == 8) {
      double d;
      memcpy(&d, p, 8);
      return d;
    }
    float x;
    memcpy(&x, p, 4);
    return x;
  }
  U64 u = 0;
  memcpy(&u, p, f.size);  // little-endian host and target
  if (f.kind == _DSAMP_VALUE_SIGNED && f.size < 8) {
    const U32 shift = 64 - 8 * f.size;
    return (double)((I64)(u << shift) >> shift);
  }
  return f.kind == _DSAMP_VALUE_SIGNED ? (double)(I64)u : (double)u;
}

bool _DsampSameDouble(double a, double b) {
  return memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

bool _DsampOriginValid() {
  const DsampState& s = _Dsamp();
  return s.originTotal == DSAMP_Store.total && DSAMP_GetSampleCount() > 0;
}

// The stamp every time counts from: the recording's first sample, or the
// oldest one held by a store filled otherwise.
I64 _DsampOrigin() { return _DsampOriginValid() ? _Dsamp().originStamp : DSAMP_GetTimestamp(0); }

// The sample stamped `target` among the first n held (or the last before
// it), as SAMPLE_FindStamp over DSAMP_GetTimestamp finds it: the ring's
// layout taken once, each stamp read in place; with a guess of the answer
// (not ~0), the search from it.
U64 _DsampFindStamp(U64 n, I64 target, U64 guess = ~0ull) {
  const FIFO_BUFFER& b = DSAMP_Store;
  if (!b.block || !b.recordSize || !b.capacityRecords)
    return SAMPLE_FindStamp<I64>(n, target, [](U64 i) { return DSAMP_GetTimestamp(i); });
  const U64 first = _DsampFirst(), cap = b.capacityRecords, size = b.recordSize, bytes = b.capacity;
  const U8* block = b.block;
  auto stamp = [&](U64 i) {
    U64 rec = i + first;  // i < held <= cap and first < cap
    if (rec >= cap) rec -= cap;
    const U64 at = rec * size;
    I64 v = 0;
    if (at + 8 <= bytes) memcpy(&v, block + at, 8);
    return v;
  };
  return guess == ~0ull ? SAMPLE_FindStamp<I64>(n, target, stamp) : SAMPLE_FindStampNear<I64>(n, target, guess, stamp);
}

}  // namespace

U64 DSAMP_GetSampleCount() {
  const FIFO_BUFFER& b = DSAMP_Store;
  if (!b.recordSize) return 0;
  if (b.total >= b.capacity) return b.capacityRecords;  // a full ring: no division
  const U64 n = b.total / b.recordSize;
  return n < b.capacityRecords ? n : b.capacityRecords;
}

U64 DSAMP_GetCapacity() { return DSAMP_Store.capacityRecords; }

U32 DSAMP_GetBytesPerSample() { return _Dsamp().bytesPerSample; }

I64 DSAMP_GetTimestamp(U64 index) {
  const U64 at = _DsampRecordOffset(index);
  if (at == ~0ull || at + 8 > DSAMP_Store.capacity) return 0;
  I64 v;
  memcpy(&v, DSAMP_Store.block + at, 8);
  return v;
}

double DSAMP_GetValue(I32 k, U64 index) {
  const U64 at = _DsampRecordOffset(index);
  const U32 end = 8u * (U32)k + 8u;  // a negative k wraps far past any record
  if (at == ~0ull || k < 0 || at + 8 + (U64)end > DSAMP_Store.capacity || end > DSAMP_Store.recordSize - 8)
    return 0.0;
  double v;
  memcpy(&v, DSAMP_Store.block + at + 8 + 8 * (U64)k, 8);
  return v;
}

void DSAMP_GetValueMinMax(I32 k, U64 first, U64 count, double* lo, double* hi) {
  const FIFO_BUFFER& b = DSAMP_Store;
  const U32 end = 8u * (U32)k + 8u;
  double a = INFINITY, z = -INFINITY;
  U64 rec = 0;
  const bool valid = count > 0 && _DsampRecordOffset(first) != ~0ull && k >= 0 && end <= b.recordSize - 8;
  if (valid) rec = (first + _DsampFirst()) % b.capacityRecords;
  // Every record of the ring holds the value whole: runs up to the ring's
  // end read without a check per sample.
  if (valid && (b.capacityRecords - 1) * b.recordSize + 8 + end <= b.capacity) {
    for (U64 left = count; left;) {
      const U64 run = std::min<U64>(left, b.capacityRecords - rec);
      const U8* at = b.block + rec * b.recordSize + 8 + 8 * (U64)k;
      for (U64 n = 0; n < run; ++n, at += b.recordSize) {
        double v;
        memcpy(&v, at, 8);
        a = v < a ? v : a;
        z = z < v ? v : z;
      }
      left -= run;
      rec = 0;
    }
    *lo = a;
    *hi = z;
    return;
  }
  for (U64 n = 0; n < count; ++n) {
    double v = 0.0;
    if (valid) {
      const U64 at = rec * b.recordSize;
      if (at + 8 + (U64)end <= b.capacity) memcpy(&v, b.block + at + 8 + 8 * (U64)k, 8);
      if (++rec == b.capacityRecords) rec = 0;
    }
    a = std::min(a, v);
    z = std::max(z, v);
  }
  if (count == 0) a = z = 0.0;
  *lo = a;
  *hi = z;
}

namespace {

// Folds the values of n adjacent series, the first at `at` in a record,
// of `run` records `size` bytes apart into lo[] and hi[], as the walk
// below does one by one (v < lo ? v : lo, hi < v ? v : hi): eight series
// at a time, their bounds held in registers over the records.
void _DsampFoldAdjacent(const U8* at, U64 run, U64 size, I32 n, double* lo, double* hi) {
  I32 m = 0;
#if defined(__SSE2__)
  for (; m + 8 <= n; m += 8) {
    __m128d l[4], h[4];
    for (int q = 0; q < 4; ++q) {
      l[q] = _mm_loadu_pd(lo + m + 2 * q);
      h[q] = _mm_loadu_pd(hi + m + 2 * q);
    }
    const U8* p = at + 8 * (U64)m;
    for (U64 r = 0; r < run; ++r, p += size) {
      for (int q = 0; q < 4; ++q) {
        const __m128d v = _mm_loadu_pd(reinterpret_cast<const double*>(p) + 2 * q);
        // minpd and maxpd give their second operand unless the first is
        // less (greater): the comparisons of the walk, NaN kept out.
        l[q] = _mm_min_pd(v, l[q]);
        h[q] = _mm_max_pd(v, h[q]);
      }
    }
    for (int q = 0; q < 4; ++q) {
      _mm_storeu_pd(lo + m + 2 * q, l[q]);
      _mm_storeu_pd(hi + m + 2 * q, h[q]);
    }
  }
#endif
  for (; m < n; ++m) {
    double a = lo[m], z = hi[m];
    const U8* p = at + 8 * (U64)m;
    for (U64 r = 0; r < run; ++r, p += size) {
      double v;
      memcpy(&v, p, 8);
      a = v < a ? v : a;
      z = z < v ? v : z;
    }
    lo[m] = a;
    hi[m] = z;
  }
}

}  // namespace

void DSAMP_GetValuesMinMax(const I32* ks, I32 n, U64 first, U64 count, double* lo, double* hi) {
  const FIFO_BUFFER& b = DSAMP_Store;
  bool fast = n > 0 && count > 0 && _DsampRecordOffset(first) != ~0ull;
  for (I32 m = 0; m < n && fast; ++m)
    fast = ks[m] >= 0 && 8u * (U32)ks[m] + 8u <= b.recordSize - 8 &&
           (b.capacityRecords - 1) * b.recordSize + 16 + 8 * (U64)ks[m] <= b.capacity;
  // Anything the walk below does not cover is read series by series.
  if (!fast) {
    for (I32 m = 0; m < n; ++m) DSAMP_GetValueMinMax(ks[m], first, count, &lo[m], &hi[m]);
    return;
  }
  for (I32 m = 0; m < n; ++m) {
    lo[m] = INFINITY;
    hi[m] = -INFINITY;
  }
  // Series that follow each other in the records (a graph's mostly do)
  // are read side by side.
  bool adjacent = true;
  for (I32 m = 1; m < n && adjacent; ++m) adjacent = ks[m] == ks[0] + m;
  // Each record once, its values for every series while it is at hand.
  U64 rec = (first + _DsampFirst()) % b.capacityRecords;
  for (U64 left = count; left;) {
    const U64 run = std::min<U64>(left, b.capacityRecords - rec);
    const U8* at = b.block + rec * b.recordSize + 8;
    if (adjacent) {
      _DsampFoldAdjacent(at + 8 * (U64)ks[0], run, b.recordSize, n, lo, hi);
      left -= run;
      rec = 0;
      continue;
    }
    for (U64 r = 0; r < run; ++r, at += b.recordSize) {
      for (I32 m = 0; m < n; ++m) {
        double v;
        memcpy(&v, at + 8 * (U64)ks[m], 8);
        lo[m] = v < lo[m] ? v : lo[m];
        hi[m] = hi[m] < v ? v : hi[m];
      }
    }
    left -= run;
    rec = 0;
  }
}

void DSAMP_PrefetchRecords(U64 first, U64 count) {
  const FIFO_BUFFER& b = DSAMP_Store;
  const U64 held = DSAMP_GetSampleCount();
  if (!b.block || !b.recordSize || !b.capacityRecords || first >= held || count == 0) return;
  count = std::min(count, held - first);
  U64 rec = (first + _DsampFirst()) % b.capacityRecords;
  for (U64 left = count; left;) {
    const U64 run = std::min<U64>(left, b.capacityRecords - rec);
    const U8* at = b.block + rec * b.recordSize;
    const U64 bytes = std::min<U64>(run * b.recordSize, b.capacity - rec * b.recordSize);
    for (U64 k = 0; k < bytes; k += 64) __builtin_prefetch(at + k);
    if (bytes) __builtin_prefetch(at + bytes - 1);
    left -= run;
    rec = 0;
  }
}

void DSAMP_UpdateUniformSpacing() {
  DsampState& s = _Dsamp();
  const U64 n = DSAMP_GetSampleCount();
  if (n == 0) {
    s.spacing = 1000000000000ll;
    return;
  }
  const I64 d = DSAMP_GetTimestamp(n - 1) - DSAMP_GetTimestamp(0);
  const U64 mean = (U64)(d < 0 ? -d : d) / n;
  s.spacing = SAMPLE_NearestRateSpacing(mean, SYSVAR_GetEnumValues(SYSVAR_GetByIndex(VAR_HSS_SPEED)));
}

I64 DSAMP_GetUniformSpacing() {
  DsampState& s = _Dsamp();
  if (s.spacingMarker != DSAMP_Store.total) {
    DSAMP_UpdateUniformSpacing();
    s.spacingMarker = DSAMP_Store.total;
  }
  return s.spacing;
}

U64 DSAMP_GetDroppedCount() {
  const FIFO_BUFFER& b = DSAMP_Store;
  if (!b.recordSize || !_DsampOriginValid()) return 0;
  return b.total / b.recordSize - DSAMP_GetSampleCount();
}

I64 DSAMP_GetSampleTime(U64 index) {
  if (DSAMP_UniformSampleSpacing) return (I64)((index + DSAMP_GetDroppedCount()) * (U64)DSAMP_GetUniformSpacing());
  if (DSAMP_GetSampleCount() == 0) return 0;
  return (DSAMP_GetTimestamp(index) - _DsampOrigin()) * 1000000;
}

// The origin cancels out: the distance from the oldest held stamp (the
// painters ask this once a pixel column or a sample).
I64 DSAMP_GetPlotTime(U64 index) {
  if (DSAMP_UniformSampleSpacing) return (I64)(index * (U64)DSAMP_GetUniformSpacing());
  return (DSAMP_GetTimestamp(index) - DSAMP_GetTimestamp(0)) * 1000000;
}

I64 DSAMP_GetDuration() { return DSAMP_GetSampleTime(DSAMP_GetSampleCount() - 1); }

U64 DSAMP_FindSampleAtTime(I64 t) {
  if (DSAMP_UniformSampleSpacing) {
    I64 sp = DSAMP_GetUniformSpacing();
    if (sp == 0) sp = 1;
    const U64 at = (U64)((double)t / (double)sp), dropped = DSAMP_GetDroppedCount();
    return at > dropped ? at - dropped : 0;
  }
  U64 n = DSAMP_GetSampleCount();
  if (n == 0) return 0;
  if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;
  const I64 target = _DsampOrigin() + t / 1000000;
  return _DsampFindStamp(n, target);
}

U64 DSAMP_FindSampleAtPlotTime(I64 t) {
  if (DSAMP_UniformSampleSpacing) {
    I64 sp = DSAMP_GetUniformSpacing();
    if (sp == 0) sp = 1;
    return (U64)((double)t / (double)sp);
  }
  U64 n = DSAMP_GetSampleCount();
  if (n == 0) return 0;
  if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;
  const I64 target = DSAMP_GetTimestamp(0) + t / 1000000;
  return _DsampFindStamp(n, target);
}

U64 DSAMP_FindSampleAtPlotTimeNear(I64 t, U64 guess) {
  U64 n = DSAMP_GetSampleCount();
  if (DSAMP_UniformSampleSpacing || n == 0) return DSAMP_FindSampleAtPlotTime(t);
  if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;
  return _DsampFindStamp(n, DSAMP_GetTimestamp(0) + t / 1000000, guess);
}

QString DSAMP_FormatSampleTime(U64 index) {
  I64 t = DSAMP_GetSampleTime(index) + DSAMP_TimeOffset;
  const I32 r = TL_FindTimeRefAtOrBefore(t);
  if (r != -1 && r >= 0 && (U64)r < TL_TimeRefs.count) t -= TL_TimeRefs.items[r];
  const U64 mag = t < 0 ? (U64)0 - (U64)t : (U64)t;
  return (t < 0 ? QString(QChar(0x2212)) : QString()) + QString::fromLatin1(CUTIL_FormatTime(mag / 1000000, true, false, true));
}

namespace {

void _DsampSetOverride(CExpression& e) {
  e.dataImage.ClearRanges();
  for (const CAddrRange& r : DSAMP_RANGE_LIST) e.dataImage.ranges.append(new ADDR_RANGE{r.start, r.size});
  e.dataImage.bufferSize = _Dsamp().bytesPerSample;
}

void _DsampClearOverride(CExpression& e) {
  e.dataImage.ClearRanges();
  e.dataImage.bufferSize = 0;
  e.dataImage.buffer = nullptr;
}

// The value with the override's ranges already in place.
double _DsampEvalPrepared(CExpression& e, const U8* sample) {
  e.dataImage.buffer = sample;
  e.Evaluate(CSrcLoc());
  const CSymbol& r = e.GetResult();
  double v = 0.0;
  if (!r.name.isEmpty() || !r.type.name.isEmpty()) {
    bool ok = false;
    if (r.type.baseType == TB_FLOAT || r.type.baseType == TB_DOUBLE)
      v = r.GetValueDouble(ok);
    else if (r.type.isSigned)
      v = (double)r.GetValueI64(ok);
    else
      v = (double)r.GetValueU64(ok);
    if (!ok) v = 0.0;
  }
  return v;
}

}  // namespace

double DSAMP_EvalSampleValue(CExpression& e, const U8* sample) {
  _DsampSetOverride(e);
  const double v = _DsampEvalPrepared(e, sample);
  _DsampClearOverride(e);
  return v;
}

U64 DSAMP_StoreHSSData(const U8* raw, U64 bytes) {
  DsampState& s = _Dsamp();
  FIFO_BUFFER& b = DSAMP_Store;
  if (!raw || !b.recordSize) return 0;
  const U64 stride = (U64)s.bytesPerSample + 4;
  const U64 count = bytes / stride;
  const U64 rs = b.recordSize;
  if (count == 0) return 0;
  if (count > ~0ull / rs) return 0;
  const U64 need = count * rs;
  if (s.convertSize < need) {
    U8* p = static_cast<U8*>(calloc(1, need));
    if (!p) return 0;
    free(s.convert);
    s.convert = p;
    s.convertSize = need;
  }
  memset(s.convert, 0, s.convertSize);
  const int rows = s.expressions.size();
  const bool fast = s.fastPath && s.fast.size() == rows;
  for (int k = 0; k < rows; ++k)
    if (!(fast && s.fast[k].usable && s.fast[k].verified)) _DsampSetOverride(s.expressions[k]);
  // The exact records of this batch, kept only while they follow the store.
  const bool exactOn = s.exactCount > 0 && (s.exactTotal == b.total);
  std::vector<U64> exactBatch;
  if (exactOn) exactBatch.assign((size_t)count * (size_t)s.exactCount, 0);
  for (U64 i = 0; i < count; ++i) {
    const U8* in = raw + i * stride;
    U8* out = s.convert + i * rs;
    U32 stamp;
    memcpy(&stamp, in, 4);
    if (stamp < s.lastStamp) s.stampBase += s.lastStamp;
    s.lastStamp = stamp;
    const I64 t = (I64)(s.stampBase + stamp);
    memcpy(out, &t, 8);
    for (int k = 0; k < rows && 8 + 8 * (U64)k + 8 <= rs; ++k) {
      DsampFastRead& f = s.fast[k];
      const int slot = exactOn && k < s.exactSlot.size() ? s.exactSlot[k] : -1;
      double v;
      if (fast && f.usable && f.verified) {
        v = _DsampFastValue(f, in + 4);
        if (slot >= 0) {
          U64 u = 0;
          memcpy(&u, in + 4 + f.offset, 8);  // an exact row is 8 bytes wide
          exactBatch[(size_t)i * s.exactCount + slot] = u;
        }
      } else {
        v = _DsampEvalPrepared(s.expressions[k], in + 4);
        if (slot >= 0)
          exactBatch[(size_t)i * s.exactCount + slot] =
              _DsampExactFromSymbol(s.expressions[k].GetResult(), s.exactSigned[slot] != 0);
        // The first sample after a layout change checks the direct read
        // against the full evaluation; a mismatch keeps the evaluation.
        if (fast && f.usable && !f.verified) {
          f.verified = true;
          if (!_DsampSameDouble(v, _DsampFastValue(f, in + 4))) f.usable = false;
        }
      }
      memcpy(out + 8 + 8 * k, &v, 8);
    }
  }
  for (CExpression& e : s.expressions) _DsampClearOverride(e);
  if (!b.block || b.capacity == 0 || b.capacityRecords == 0) return 0;
  // The recording's first sample is the origin of its times, whether or
  // not the ring still holds it.
  const U64 totalBefore = b.total;
  if (totalBefore == 0) memcpy(&s.originStamp, s.convert, 8);
  // A batch larger than the ring leaves its newest records, written where
  // the ring would have put them after the older ones: the held records
  // stay one unbroken line.
  const U64 keep = std::min<U64>(count, b.capacityRecords);
  const U64 skipped = count - keep;
  const U64 m = keep * rs;
  if (skipped) {
    const U64 skipBytes = skipped * rs;
    b.writePos = (U64)((b.writePos + skipBytes % b.capacity) % b.capacity);
    b.total += skipBytes;
  }
  const U8* src = s.convert + skipped * rs;
  if (exactOn) {
    // The exact records go where the store puts the same records.
    const size_t per = (size_t)s.exactCount, cap = (size_t)b.capacityRecords;
    if (s.exact.size() != cap * per) s.exact.assign(cap * per, 0);
    const U64 written = m / rs, at = b.writePos / rs;
    for (U64 j = 0; j < written && cap; ++j) {
      const size_t rec = (size_t)((at + j) % cap);
      for (size_t q = 0; q < per; ++q) s.exact[rec * per + q] = exactBatch[(size_t)(j + skipped) * per + q];
    }
    for (U64 j = 0; j < count; ++j)
      for (int q = 0; q < s.exactCount; ++q)
        _DsampUpdateExactStats(s.exactStats[q], exactBatch[(size_t)j * per + q], s.exactSigned[q] != 0);
  }
  const U64 first = b.capacity - b.writePos < m ? b.capacity - b.writePos : m;
  memcpy(b.block + b.writePos, src, first);
  if (m > first) memcpy(b.block, src + first, m - first);
  b.writePos = (b.writePos + m) % b.capacity;
  if (b.available + m + (skipped ? b.capacity : 0) > b.capacity) b.readPos = b.writePos;
  b.available = b.available + m < b.capacity && !skipped ? b.available + m : b.capacity;
  b.total += m;
  if (exactOn) s.exactTotal = b.total;
  if (totalBefore == 0 || s.originTotal == totalBefore) s.originTotal = b.total;
  return m;
}

bool DSAMP_GetExactValue(I32 k, U64 index, U64* value, bool* isSigned) {
  const DsampState& s = _Dsamp();
  if (k < 0 || k >= s.exactSlot.size() || s.exactSlot[k] < 0 || !_DsampExactValid()) return false;
  if (index >= DSAMP_GetSampleCount()) return false;
  const int slot = s.exactSlot[k];
  const U64 rec = (index + _DsampFirst()) % DSAMP_Store.capacityRecords;
  *value = s.exact[(size_t)rec * s.exactCount + slot];
  if (isSigned) *isSigned = s.exactSigned[slot] != 0;
  return true;
}

bool DSAMP_GetExactStats(I32 k, DSAMP_EXACT_STATS* stats, bool* isSigned) {
  const DsampState& s = _Dsamp();
  if (k < 0 || k >= s.exactSlot.size() || s.exactSlot[k] < 0 || s.exactTotal != DSAMP_Store.total) return false;
  const int slot = s.exactSlot[k];
  if (slot >= s.exactStats.size() || s.exactStats[slot].count == 0) return false;
  *stats = s.exactStats[slot];
  if (isSigned) *isSigned = s.exactSigned[slot] != 0;
  return true;
}

CSymbol DSAMP_EvaluateExpression(CExpression& e) { return CDataSamplingExpressions::Evaluate(e); }

bool DSAMP_CheckExpression(const QString& text, QString* message) {
  auto fail = [&](int id) {
    char buf[512];
    const QByteArray t = text.toUtf8();
    const char* m = MSG_Format(id, buf, (int)sizeof buf, t.constData());
    if (message) *message = QString::fromUtf8(m ? m : "");
    return false;
  };
  if (text.trimmed().isEmpty()) return fail(35);
  CExpression e(text);
  const CSymbol r = DSAMP_EvaluateExpression(e);
  if (r.size > 8 || r.typeTag == DW_TAG_structure_type || r.typeTag == DW_TAG_array_type || r.typeTag == DW_TAG_class_type || (r.handle && ELF_IsFunction(r.handle)))
    return fail(141);
  if (e.hasRegisterVariables) return fail(142);
  if (!e.staticLocation) return fail(144);
  // Elements and members hold their place relative to their parent, a
  // pointer's target relative to the pointer: the data location resolves
  // it. Such a place is fixed only when the expression read nothing but the
  // result's own bytes (an index or a pointer read from the target moves it).
  const U32 kind = r.location.count > 0 ? r.location.pieces[0].kind : 0;
  if (kind != LOC_MEMBER_OFFSET && kind != LOC_PARENT_VALUE) {
    if (!ELFAPI_IsFrameIndependentLocation(r.location)) return fail(143);
  } else {
    if (!ELFAPI_IsFrameIndependentLocation(r.GetDataLocation())) return fail(143);
    const U64 at = r.GetAddress();
    for (const ADDR_RANGE& read : e.readRanges)
      if (read.start < at || read.start + read.size > at + r.size) return fail(143);
  }
  if (message) message->clear();
  return true;
}

void DSAMP_SetExpressions(const QStringList& texts) {
  DsampState& s = _Dsamp();
  s.expressions.clear();
  QAddrRanges all;
  for (const QString& t : texts) {
    CExpression e(t);
    e.Evaluate(CSrcLoc());
    for (const ADDR_RANGE& r : e.readRanges)
      if (r.size) all.append(CAddrRange(r.start, r.size));
    s.expressions.append(e);
  }
  UTIL_MergeAddressRanges(all, 0);
  DSAMP_RANGE_LIST = all;
  // The 8-byte integer rows (pointers and enumerations too) get exact slots.
  s.exactSlot.clear();
  s.exactSigned.clear();
  for (CExpression& e : s.expressions) {
    const CSymbol& r = e.GetResult();
    const bool named = !r.name.isEmpty() || !r.type.name.isEmpty();
    const bool integer = named && r.type.baseType != TB_FLOAT && r.type.baseType != TB_DOUBLE && r.size == 8;
    s.exactSlot.append(integer ? s.exactSigned.size() : -1);
    if (integer) s.exactSigned.append(r.type.isSigned ? 1 : 0);
  }
  s.exactCount = s.exactSigned.size();
  s.exact.clear();
  s.exactStats = QVector<DSAMP_EXACT_STATS>(s.exactCount);
  U64 sum = 0;
  for (const CAddrRange& r : all) sum += r.size;
  s.bytesPerSample = sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : (U32)sum;
  _DsampPlanFastReads();
  FIFO_BUFFER& b = DSAMP_Store;
  b.recordSize = 8 * (U64)texts.size() + 8;
  b.keyOffset = 0;
  b.keySize = 8;
  const U64 length = b.capacity;
  if (FIFO_Resize(&b, length) != 0) FIFO_Resize(&b, 0);
  b.capacityRecords = b.capacity / b.recordSize;
  _DsampEmpty();
}

const QList<CExpression>& DSAMP_GetExpressions() { return _Dsamp().expressions; }

int DSAMP_SetDataLimit(U64 kb) {
  FIFO_BUFFER& b = DSAMP_Store;
  if (!b.recordSize) b.recordSize = 8;
  const U64 n = kb > ~0ull / 1000 ? ~0ull : kb * 1000;
  return FIFO_Resize(&b, n);
}

void DSAMP_Reset() {
  _DsampEmpty();
  _Dsamp().spacingMarker = ~0ull;
}

void DSAMP_SetFastPath(bool on) { _Dsamp().fastPath = on; }

QString DSAMP_GetExportFileName() {
  return QStringLiteral("Zelta_DataSampling_") + STR_FormatDateYYMMDD(QDate::currentDate()) + QStringLiteral(".csv");
}
