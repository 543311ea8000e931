// itrace.cpp: the instruction-trace store: adding reads with the limit and
// the read-in-progress rule, blocks, timestamp samples and their time
// conversions, and the store's snapshot section.
#include "trace/itrace.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/app/msgcatalog.h"
#include "foundation/compress/lzf.h"
#include "foundation/data/progress.h"
#include "foundation/os/invariants.h"
#include "trace/services.h"

// Keeps the instruction trace newest first: index 0 is the latest instruction, blocks are stored
// as rising end indexes, and timestamps fall as sample positions rise. A fresh read goes in at
// index 0, a continued one where its last piece ended, and what lies behind moves back. Adding
// first makes room at the old end, then shifts the older samples, stores the new samples and
// addresses, and updates the blocks last; the steps share the insert points and counts, so their
// order matters. The conversions between position and time search these sorted lists, and loading
// refuses lists that break the order.
static const void* _sampleNearest;

// The element sizes must match the widths that the accessors below copy, and ITRACE_Init repeats
// these list layouts, so a change to one belongs in both.
ITRACE_STORE ITRACE_Store = {
    {nullptr, 0, 0, 0, 10000, 4, CARR_CompareI32, &CARR_StockNearest},
    {nullptr, 0, 0, 0, 10000, 8, CARR_CompareI64, &CARR_StockNearest},
    {nullptr, 0, 0, 0, 1000000, 16, ITRACE_CompareSamplePos, &_sampleNearest},
    {nullptr, 0, 0, 0, 1000000, 8, CARR_CompareI64, &CARR_StockNearest},
    0, 1, 0, 0, {0, 0, 0}, false, false, nullptr};

// The single-precision 1e-15 the positions and times are compared with.
static const double kSameEpsilon = (double)1e-15f;

// Bytes read per piece when a list is loaded, so that a count in a damaged
// section costs no more memory than the data that actually follows it.
enum { LOAD_PIECE_BYTES = 1 << 16 };

// Does no bounds check, so the caller must keep i below the count. With 10000-byte chunks of
// 4-byte elements, 2500 fit in each, and index 6000 is in chunk 2 at byte 4000.
static inline U8* _At(const CARR_ARRAY* a, U64 i) {
  U32 per = a->chunkSize / a->elementSize;
  return a->chunks[i / per] + (i % per) * a->elementSize;
}

static inline I64 _End(U64 i) {
  I64 v;
  memcpy(&v, _At(&ITRACE_Store.blockEnds, i), 8);
  return v;
}

static inline void _SetEnd(U64 i, I64 v) { memcpy(_At(&ITRACE_Store.blockEnds, i), &v, 8); }

static inline INST_TRACE_SAMPLE _Sample(U64 i) {
  INST_TRACE_SAMPLE s;
  memcpy(&s, _At(&ITRACE_Store.samples, i), sizeof s);
  return s;
}

U64 ITRACE_GetInst(U64 index) {
  if (index >= ITRACE_Store.insts.count) return 0;
  U64 v;
  memcpy(&v, _At(&ITRACE_Store.insts, index), 8);
  return v;
}

U64 ITRACE_GetBlockEnd(U64 block) { return block < ITRACE_Store.blockEnds.count ? (U64)_End(block) : 0; }

INST_TRACE_SAMPLE ITRACE_GetSample(U64 index) {
  if (index >= ITRACE_Store.samples.count) return INST_TRACE_SAMPLE{0, 0, 0};
  return _Sample(index);
}

int ITRACE_CompareSamplePos(const void* key, const void* element) {
  INST_TRACE_SAMPLE k, e;
  memcpy(&k, key, sizeof k);
  memcpy(&e, element, sizeof e);
  U32 kp = ITRACE_SamplePos(k), ep = ITRACE_SamplePos(e);
  if (kp == ep) return 0;
  if (kp < ep) return -1;
  _sampleNearest = element;
  return 1;
}

// The order is reversed because timestamps fall along the list: a key of 950 is "below" an element
// of 900, so _Search ends on the last sample that is not older than the key.
int ITRACE_CompareSampleTime(const void* key, const void* element) {
  INST_TRACE_SAMPLE k, e;
  memcpy(&k, key, sizeof k);
  memcpy(&e, element, sizeof e);
  if (k.timestamp == e.timestamp) return 0;
  if (k.timestamp > e.timestamp) return -1;
  _sampleNearest = element;
  return 1;
}

// Index of the last element that the key is not below in the comparator's
// order (an equal one, else the nearest smaller), -1 when there is none.
static I64 _Search(const CARR_ARRAY* a, const void* key, CARR_COMPARE_FN compare) {
  I64 lo = 0, hi = (I64)a->count - 1, found = -1;
  while (lo <= hi) {
    // With ends 5, 9 and 12, a key of 9 goes on past the match and returns 1, while a key of 4
    // returns -1. Among equal elements the last one is found.
    I64 mid = lo + (hi - lo) / 2;
    if (compare(key, _At(a, (U64)mid)) >= 0) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

void ITRACE_Init() {
  ZELTA_ASSERT_GUI_THREAD();
  ITRACE_STORE& s = ITRACE_Store;
  CARR_Destroy(&s.blockTags);
  CARR_Destroy(&s.blockEnds);
  CARR_Destroy(&s.samples);
  CARR_Destroy(&s.insts);
  s.blockTags = CARR_ARRAY{nullptr, 0, 0, 0, 10000, 4, CARR_CompareI32, &CARR_StockNearest};
  s.blockEnds = CARR_ARRAY{nullptr, 0, 0, 0, 10000, 8, CARR_CompareI64, &CARR_StockNearest};
  s.samples = CARR_ARRAY{nullptr, 0, 0, 0, 1000000, 16, ITRACE_CompareSamplePos, &_sampleNearest};
  s.insts = CARR_ARRAY{nullptr, 0, 0, 0, 1000000, 8, CARR_CompareI64, &CARR_StockNearest};
  ITRACE_Clear();
}

void ITRACE_SetLimit(U64 limit) { ITRACE_Store.limit = limit; }
void ITRACE_SetClock(U64 hz) { ITRACE_Store.clock = hz ? hz : 1; }
U64 ITRACE_GetClock() { return ITRACE_Store.clock; }
void ITRACE_SetReportCallback(ITRACE_REPORT_FN report) { ITRACE_Store.report = report; }

// The limit, the clock, the report callback and the flag of the one-time timestamp warning outlive
// a clear.
void ITRACE_Clear() {
  ZELTA_ASSERT_GUI_THREAD();
  ITRACE_STORE& s = ITRACE_Store;
  CARR_Destroy(&s.blockTags);
  CARR_Destroy(&s.blockEnds);
  CARR_Destroy(&s.samples);
  CARR_Destroy(&s.insts);
  s.instInsert = 0;
  s.sampleInsert = 0;
}

U32 ITRACE_GetBlockTag(U64 block) {
  if (block >= ITRACE_Store.blockTags.count) return 0xFFFFFFFFu;
  U32 v;
  memcpy(&v, _At(&ITRACE_Store.blockTags, block), 4);
  return v;
}

U64 ITRACE_GetInstCountToBlockEnd(U64 index) {
  const ITRACE_STORE& s = ITRACE_Store;
  if (s.blockEnds.count == 0) return 0;
  U64 count = s.insts.count;
  I64 key = (I64)(index < count ? index : count);
  // The first block whose end lies beyond the index holds it. With ends 5, 9 and 12, index 5 is in
  // block 1 and has 4 instructions left; an index at or past the last end gives 0.
  U64 b = (U64)(_Search(&s.blockEnds, &key, CARR_CompareI64) + 1);
  if (b >= s.blockEnds.count) return 0;
  I64 left = _End(b) - key;
  if (left < 0) left = 0;
  return (U64)left < count ? (U64)left : count;
}

// Block ends beyond the instruction count after old instructions went: cut
// them to the count and drop the blocks that became empty at the end.
static void _TrimBlocks() {
  ITRACE_STORE& s = ITRACE_Store;
  I64 count = (I64)s.insts.count;
  // With 7 instructions left, ends 5, 9 and 12 become 5, 7 and 7, and the last block goes because
  // the one before it already reaches the count. At least one block stays, even when it is empty.
  for (U64 i = 0; i < s.blockEnds.count; i++)
    if (_End(i) > count) _SetEnd(i, count);
  while (s.blockEnds.count > 1 && _End(s.blockEnds.count - 2) >= count) s.blockEnds.count--;
}

int ITRACE_UpdateBlocks(U64 n, bool fresh, bool shortRead, U32 tag) {
  ZELTA_ASSERT_GUI_THREAD();
  ITRACE_STORE& s = ITRACE_Store;
  // A new block starts empty at the front, and the loop below then moves its end along with the
  // others: ends 5 and 12 with a fresh read of 3 become 3, 8 and 15. A continued or short read
  // adds no block but lengthens the newest one, giving 8 and 15. The instructions must already be
  // in the list, as the ends are cut to its count.
  if ((fresh && !shortRead) || s.blockEnds.count == 0) {
    I64 zero = 0;
    if (CARR_Insert(&s.blockEnds, 0, 1, &zero) < 0) return -1;
    if (CARR_Insert(&s.blockTags, 0, 1, &tag) < 0) return -1;
  }
  U64 count = s.insts.count;
  for (U64 i = 0; i < s.blockEnds.count; i++) {
    U64 e = (U64)_End(i) + n;
    _SetEnd(i, (I64)(e < count ? e : count));
  }
  _TrimBlocks();
  return 0;
}

static void _ReportOnce(const INST_TRACE_SAMPLE& sample) {
  ITRACE_STORE& s = ITRACE_Store;
  if (s.timestampErrorReported) return;
  s.timestampErrorReported = true;
  char text[256];
  MSG_FormatText(154, text, sizeof text, (unsigned long long)sample.timestamp, (unsigned)ITRACE_SamplePos(sample));
  if (s.report) s.report(text, 1);
}

int ITRACE_AddTimestamps(U64 count, INST_TRACE_SAMPLE* samples, bool fresh, U64 stored) {
  ZELTA_ASSERT_GUI_THREAD();
  ITRACE_STORE& s = ITRACE_Store;
  if (!samples || count == 0) return 0;
  if (fresh) {
    s.haveLast = false;
    s.last = INST_TRACE_SAMPLE{0, 0, 0};
  }
  U64 kept = 0;
  for (U64 i = 0; i < count; i++) {
    INST_TRACE_SAMPLE x = samples[i];
    // The base is the insert point before this read's instructions go in, so ITRACE_AddInsts may
    // advance it only after this call.
    x.base = (U32)s.instInsert;
    // A sample of an instruction this call does not store would point into
    // other reads' instructions or past the end of the list. It goes
    // without a warning: the store's limit cut the read short of it, and
    // its timestamp is as sound as the others.
    if (x.readIndex >= stored) continue;
    const bool bad =
        s.haveLast && (!(x.timestamp < s.last.timestamp) || !(ITRACE_SamplePos(x) > ITRACE_SamplePos(s.last)));
    if (bad) {
      _ReportOnce(x);
      continue;
    }
    // Only a kept sample becomes the reference, and it carries over to the next piece of the same
    // read. Of the timestamps 100, 120 and 90 at rising positions, 120 is dropped and 90 is still
    // judged against 100. Kept samples are packed to the front of the caller's array, which is
    // overwritten.
    s.last = x;
    s.haveLast = true;
    samples[kept++] = x;
  }
  if (CARR_Insert(&s.samples, s.sampleInsert, kept, samples) < 0) return -1;
  s.sampleInsert += kept;
  return 0;
}

// A list insert failed half-way: nothing stored can be trusted any more.
static U64 _Fail() {
  ITRACE_Clear();
  if (ITRACE_Store.report) ITRACE_Store.report("Instruction trace cleared: out of memory while storing a trace read", 0);
  return 0;
}

U64 ITRACE_AddInsts(U64 n, const U64* addresses, U64 sampleCount, INST_TRACE_SAMPLE* samples, bool fresh,
                    bool shortRead, U32 tag, U64* dropped) {
  ITRACE_STORE& s = ITRACE_Store;
  if (dropped) *dropped = 0;
  if (n == 0 || !addresses) return 0;
  U64 count = s.insts.count, limit = s.limit;
  U64 drop = 0;
  // Works out count + n - limit without forming a sum that could overflow: limit 100, count 90 and
  // n 30 give 90 - 70 = 20. The test of n against the limit comes first, because limit - n would
  // wrap for a larger n.
  if (n > limit || count > limit - n) drop = n > limit ? count + (n - limit) : count - (limit - n);
  if (drop > limit) drop = limit;
  if (!fresh) {
    // A continued read must not push out its own earlier instructions, which are in the newest
    // block. If that block holds 85 of the 90, the drop of 20 shrinks to 5, and only 15 of the 30
    // new instructions are stored.
    U64 k = ITRACE_GetInstCountToBlockEnd(0);
    if (drop >= count - k) drop = count - k;
  }
  U64 m = drop < count ? drop : count;
  if (m > 0) {
    count -= m;
    // The oldest instructions are at the end, so lowering the count forgets them. Samples, insert
    // points and block ends that reach past the new count have to follow, or they would refer to
    // entries that are gone.
    s.insts.count = count;
    while (s.samples.count > 0 && ITRACE_SamplePos(_Sample(s.samples.count - 1)) >= count) s.samples.count--;
    if (s.instInsert > count) s.instInsert = count;
    if (s.sampleInsert > s.samples.count) s.sampleInsert = s.samples.count;
    _TrimBlocks();
  }
  if (dropped) *dropped = m;
  n = count > limit ? 0 : (n < limit - count ? n : limit - count);
  if (n == 0) return 0;
  if (fresh) {
    s.instInsert = 0;
    s.sampleInsert = 0;
  }
  // Samples from the insert point on belong to instructions that are about to move back by n. This
  // has to run before the new samples go in, since those already carry their final positions.
  for (U64 i = s.sampleInsert; i < s.samples.count; i++) {
    INST_TRACE_SAMPLE x = _Sample(i);
    x.base += (U32)n;
    memcpy(_At(&s.samples, i), &x, sizeof x);
  }
  if (sampleCount && samples && ITRACE_AddTimestamps(sampleCount, samples, fresh, n) < 0) return _Fail();
  if (CARR_Insert(&s.insts, s.instInsert, n, addresses) < 0) return _Fail();
  s.instInsert += n;
  if (ITRACE_UpdateBlocks(n, fresh, shortRead, tag) < 0) return _Fail();
  return n;
}

static inline double _Pos(const INST_TRACE_SAMPLE& x) { return (double)(I64)ITRACE_SamplePos(x); }
static inline double _PosDiff(const INST_TRACE_SAMPLE& a, const INST_TRACE_SAMPLE& b) {
  return (double)((I64)ITRACE_SamplePos(a) - (I64)ITRACE_SamplePos(b));
}
// Subtracting as integers keeps small differences exact where timestamps are too large for a
// double to hold every cycle.
static inline double _TimeDiff(const INST_TRACE_SAMPLE& a, const INST_TRACE_SAMPLE& b) {
  return (double)(I64)(a.timestamp - b.timestamp);
}

int ITRACE_GetTimestampAtInst(double* timestamp, bool* estimated, double x) {
  const ITRACE_STORE& st = ITRACE_Store;
  U64 S = st.samples.count, N = st.insts.count;
  double t;
  bool est = true;
  if (S < 2) {
    t = (double)N - x;
  } else {
    INST_TRACE_SAMPLE f0 = _Sample(0), f1 = _Sample(1);
    INST_TRACE_SAMPLE l1 = _Sample(S - 1), l2 = _Sample(S - 2);
    if (x < _Pos(f0)) {
      // Carries on the slope of the two newest samples: position 10 at 1000 and position 20 at 900
      // give 10 cycles per instruction, so position 4 gets 1060.
      t = (double)f0.timestamp + (_TimeDiff(f0, f1) / fmax(_PosDiff(f1, f0), 1.0)) * (_Pos(f0) - x);
    } else if (x >= _Pos(l1)) {
      double s1 = _TimeDiff(l2, l1) / fmax(_PosDiff(l1, l2), 1.0);
      U64 tail = N - ITRACE_SamplePos(l1);
      // This slope would bring the time to 0 just at the end of the list, and taking the smaller
      // one keeps the estimate from reaching 0 sooner. With the last sample at position 20 and
      // time 900, and 220 instructions, it is 900 / 200 = 4.5 against 10, so position 120 gets
      // 450.
      double s2 = (double)l1.timestamp / fmax((double)tail, 1.0);
      t = fmax((double)l1.timestamp - fmin(s1, s2) * (x - _Pos(l1)), 0.0);
      // The oldest sample's own instruction is measured, not estimated.
      if (fabs(x - _Pos(l1)) < kSameEpsilon) est = false;
    } else {
      INST_TRACE_SAMPLE key{0, (U32)(U64)x, 0};
      I64 i = _Search(&st.samples, &key, ITRACE_CompareSamplePos);
      if (i < 0) i = 0;
      if ((U64)i > S - 2) i = (I64)(S - 2);
      INST_TRACE_SAMPLE a = _Sample((U64)i), b = _Sample((U64)i + 1);
      if (fabs(x - _Pos(a)) < kSameEpsilon) {
        t = (double)a.timestamp;
        est = false;
      } else {
        // Weights each neighbour by the distance to the other: position 13 between 10 at 1000 and
        // 20 at 900 gives (900 * 3 + 1000 * 7) / 10 = 970.
        t = ((double)b.timestamp * (x - _Pos(a)) + (double)a.timestamp * (_Pos(b) - x)) / fmax(_PosDiff(b, a), 1.0);
      }
    }
  }
  if (timestamp) *timestamp = t;
  if (estimated) *estimated = est;
  return 0;
}

int ITRACE_GetInstAtTimestamp(double* index, double t) {
  const ITRACE_STORE& st = ITRACE_Store;
  U64 S = st.samples.count, N = st.insts.count;
  double x;
  if (S < 2) {
    x = (double)N - t;
  } else {
    INST_TRACE_SAMPLE f0 = _Sample(0), f1 = _Sample(1);
    INST_TRACE_SAMPLE l1 = _Sample(S - 1), l2 = _Sample(S - 2);
    if (t > (double)f0.timestamp) {
      // A time newer than the first sample can give a negative position, as the result is not
      // clamped.
      x = _Pos(f0) - (_PosDiff(f1, f0) / fmax(_TimeDiff(f0, f1), 1.0)) * (t - (double)f0.timestamp);
    } else if (t < (double)l1.timestamp) {
      double s1 = _PosDiff(l1, l2) / fmax(_TimeDiff(l2, l1), 1.0);
      U64 tail = N - ITRACE_SamplePos(l1);
      double s2 = (double)(tail ? tail : 1) / fmax((double)l1.timestamp, 1.0);
      // These slopes are in instructions per cycle, so the larger one is the counterpart of the
      // smaller one in ITRACE_GetTimestampAtInst, and the two functions undo each other here.
      x = _Pos(l1) + fmax(s1, s2) * ((double)l1.timestamp - t);
    } else {
      // The last sample not older than t: timestamps are whole cycles, so
      // rounding t up finds it also for a fractional t just above a sample.
      INST_TRACE_SAMPLE key{(U64)ceil(t), 0, 0};
      I64 i = _Search(&st.samples, &key, ITRACE_CompareSampleTime);
      if (i < 0) i = 0;
      // A time equal to the oldest sample's finds the last index, which has no successor. Stepping
      // back one makes that sample b, and the interpolation then gives it the full weight.
      if ((U64)i > S - 2) i = (I64)(S - 2);
      INST_TRACE_SAMPLE a = _Sample((U64)i), b = _Sample((U64)i + 1);
      if (fabs(t - (double)a.timestamp) < kSameEpsilon)
        x = _Pos(a);
      else
        x = ((t - (double)b.timestamp) * _Pos(a) + ((double)a.timestamp - t) * _Pos(b)) / fmax(_TimeDiff(a, b), 1.0);
    }
  }
  if (index) *index = x;
  return 0;
}

int ITRACE_Save(SYS_FILE_HANDLE stream) {
  ZELTA_ASSERT_GUI_THREAD();
  const ITRACE_STORE& s = ITRACE_Store;
  // ITRACE_Load reads the lists in this same order.
  const CARR_ARRAY* lists[4] = {&s.blockEnds, &s.blockTags, &s.insts, &s.samples};
  static const char* const texts[4] = {"error saving block layout", "error saving block layout",
                                       "error saving instruction trace data", "error saving timestamp data"};
  U64 tag = ITRACE_SECTION_TAG, total = 112;
  for (const CARR_ARRAY* a : lists) total += a->count * a->elementSize;
  if (LZF_Write(stream, &tag, 8) < 0 || LZF_Write(stream, &total, 8) < 0) {
    TRACE_SetLastError(texts[0]);
    return -1;
  }
  for (int i = 0; i < 4; i++) {
    if (CARR_Save(lists[i], stream) < 0) {
      TRACE_SetLastError(texts[i]);
      return -1;
    }
  }
  return 0;
}

// One list record of the section, appended piece by piece to the list.
static bool _LoadList(TRACE_SECTION_READER* r, CARR_ARRAY* a) {
  U64 tag = TRACE_ReaderU64(r), size = TRACE_ReaderU64(r), count = TRACE_ReaderU64(r);
  U32 es = TRACE_ReaderU32(r);
  if (r->failed || tag != CARR_SAVE_TAG || es != a->elementSize || count > CARR_LOAD_MAX_COUNT) return false;
  U64 bytes = count * es;
  // The record's size field also covers the 8-byte count and the 4-byte element size, hence the
  // 12. On any failure the pieces already appended stay in the list, and the caller has to clear
  // it.
  if (size != bytes + 12 || bytes > r->left) return false;
  U8* piece = static_cast<U8*>(malloc(LOAD_PIECE_BYTES));
  if (!piece) return false;
  U64 per = LOAD_PIECE_BYTES / es;
  bool ok = true;
  for (U64 done = 0; ok && done < count;) {
    U64 n = count - done < per ? count - done : per;
    ok = TRACE_ReaderRead(r, piece, n * es) && CARR_Insert(a, a->count, n, piece) == 0;
    if (ok) PROGRESS_Advance(n * es);
    done += n;
  }
  free(piece);
  return ok;
}

static bool _BlocksValid() {
  const ITRACE_STORE& s = ITRACE_Store;
  I64 prev = 0, count = (I64)s.insts.count;
  for (U64 i = 0; i < s.blockEnds.count; i++) {
    I64 e = _End(i);
    // Equal ends pass, as they only mean an empty block; starting from 0 also refuses a negative
    // first end.
    if (e < prev || e > count) return false;
    prev = e;
  }
  return true;
}

static bool _SamplesValid() {
  const ITRACE_STORE& s = ITRACE_Store;
  for (U64 i = 0; i < s.samples.count; i++) {
    INST_TRACE_SAMPLE x = _Sample(i);
    if (ITRACE_SamplePos(x) >= s.insts.count) return false;
    if (i == 0) continue;
    INST_TRACE_SAMPLE p = _Sample(i - 1);
    // Both orders must be strict: the searches depend on them, and neighbours with equal positions
    // or times would leave nothing to interpolate over.
    if (ITRACE_SamplePos(x) <= ITRACE_SamplePos(p) || x.timestamp >= p.timestamp) return false;
  }
  return true;
}

int ITRACE_Load(SYS_FILE_HANDLE stream) {
  ZELTA_ASSERT_GUI_THREAD();
  static const char* const kBlocks = "error loading block layout";
  static const char* const kData = "error loading instruction trace data";
  // A missing tag or an unreadable size leaves the current trace as it was; any later failure
  // leaves the store empty.
  int r = LZF_ExpectTag(stream, ITRACE_SECTION_TAG);
  if (r != 0) return r;
  U64 total;
  if (LZF_Read(stream, &total, 8) < 0) {
    TRACE_SetLastError(kBlocks);
    return -1;
  }
  ITRACE_Clear();
  ITRACE_STORE& s = ITRACE_Store;
  TRACE_SECTION_READER rd;
  // The size field counts everything after it: four 28-byte list headers and their data.
  TRACE_ReaderBegin(&rd, stream, total);
  const char* failure = nullptr;
  if (total < 112 || !_LoadList(&rd, &s.blockEnds) || !_LoadList(&rd, &s.blockTags)) failure = kBlocks;
  else if (!_LoadList(&rd, &s.insts) || !_LoadList(&rd, &s.samples)) failure = kData;
  else if (rd.left != 0 || !_BlocksValid()) failure = kBlocks;
  else if (!_SamplesValid()) failure = kData;
  if (failure) {
    ITRACE_Clear();
    TRACE_SetLastError(failure);
    return -1;
  }
  return 0;
}

int ITRACE_Verify(SYS_FILE_HANDLE stream) {
  // The live lists are set aside whole; the load fills empty ones of the
  // same layout, which go again before the live ones come back.
  const ITRACE_STORE live = ITRACE_Store;
  // The copy above shares the chunk pointers with the store. Without this detaching, the clear
  // inside ITRACE_Load would free the live chunks, and restoring the copy would bring back
  // dangling pointers.
  for (CARR_ARRAY* a : {&ITRACE_Store.blockTags, &ITRACE_Store.blockEnds, &ITRACE_Store.samples, &ITRACE_Store.insts}) {
    a->chunks = nullptr;
    a->capacity = a->count = 0;
    a->chunkCount = 0;
  }
  const int r = ITRACE_Load(stream);
  ITRACE_Clear();
  ITRACE_Store = live;
  return r;
}
