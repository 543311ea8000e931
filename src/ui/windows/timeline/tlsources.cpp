// tlsources.cpp: sample-source rows, recording durations, time alignment,
// the plots' data ranges and the context-switch provider.
#include "ui/windows/timeline/tlsources.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "expr/expression.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"
#include "state/recordingcmds.h"
#include "trace/itrace.h"
#include "ui/windows/timeline/dsampmodels.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/graphpainter.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/tlpainter.h"
#include "ui/windows/timeline/tltime.h"

// Connects the data and power sample stores to the plots and places the data, power and code panes
// on one time axis. The durations of the three recordings go into the alignment, which lines up
// their ends at a common base time and publishes the data and power starts in global offsets. The
// plot range functions repeat that alignment before they clamp a requested span, so asking for a
// range also refreshes those offsets. Separately, context-switch addresses are gathered from the
// configured symbols, with the installed services as the fallback.
TL_ALIGN_PANES TL_AlignPanes = {nullptr, nullptr, nullptr, nullptr};

namespace {

const TIMELINE_SERVICES* _tlsServices = nullptr;

// Marks for a side the caller leaves open; _TlsPlotRange puts the aligned start or end in their
// place. The left mark is one above the minimum, so it differs from a sum or difference that
// saturated downwards.
const I64 kTlsNoLeft = std::numeric_limits<I64>::min() + 1;
const I64 kTlsNoRight = std::numeric_limits<I64>::max();

// Saturates instead of wrapping. A sum overflows only when both operands have the same sign, so
// the sign of b tells the direction: the maximum plus 1 stays the maximum.
I64 _TlsAdd(I64 a, I64 b) {
  I64 r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<I64>::max() : std::numeric_limits<I64>::min();
  return r;
}
// Here the direction is reversed: subtracting a negative b can only overflow upwards, so 0 minus
// the minimum gives the maximum.
I64 _TlsSub(I64 a, I64 b) {
  I64 r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? std::numeric_limits<I64>::max() : std::numeric_limits<I64>::min();
  return r;
}

// ---- the two source rows ----

U64 _TlsDataCount() { return DSAMP_GetSampleCount(); }
U64 _TlsDataCapacity() { return DSAMP_GetCapacity(); }
I64 _TlsDataTime(U64 i) { return DSAMP_GetPlotTime(i); }
double _TlsDataValue(I32 k, U64 i) { return DSAMP_GetValue(k, i); }
I64 _TlsDataFind(I64 t) { return (I64)DSAMP_FindSampleAtPlotTime(t); }
// A negative guess becomes 0 before the cast; -1 would otherwise turn into the largest unsigned
// index.
I64 _TlsDataFindNear(I64 t, I64 guess) { return (I64)DSAMP_FindSampleAtPlotTimeNear(t, (U64)std::max<I64>(guess, 0)); }

U64 _TlsPowerCount() { return CPowerSamplingModel::SampleCount(); }
U64 _TlsPowerCapacity() { return POWER_GetCapacity(); }
I64 _TlsPowerTime(U64 i) { return CPowerSamplingModel::GetPlotTime(i); }
double _TlsPowerValue(I32 k, U64 i) { return CPowerSamplingModel::GetValue(k, i); }
void _TlsPowerMinMax(I32 k, U64 first, U64 count, double* lo, double* hi) {
  CPowerSamplingModel::GetValueMinMax(k, first, count, lo, hi);
}
void _TlsPowerPrefetch(U64 first, U64 count) { CPowerSamplingModel::PrefetchSamples(first, count); }
I64 _TlsPowerFind(I64 t) { return (I64)CPowerSamplingModel::FindSampleAtPlotTime(t); }
I64 _TlsPowerFindNear(I64 t, I64 guess) {
  return (I64)CPowerSamplingModel::FindSampleAtPlotTimeNear(t, (U64)std::max<I64>(guess, 0));
}

// The span of the power recording: the time of its newest row since its
// first (dropped from a full ring or not).
I64 _TlsPowerDuration() {
  const U64 r = CPowerSamplingModel::SampleCount();
  return r ? CPowerSamplingModel::GetSampleTime(r - 1) : 0;
}

// The span of the newest trace block, from its oldest instruction to the end.
I64 _TlsCodeDuration() {
  // No trace, no span (the time of "the end" of an empty store is no time).
  if (ITRACE_InstCount() == 0) return 0;
  double t1 = 0, t0 = 0;
  bool estimated = false;
  // Positions count back from the newest instruction at 0, so -1 is the end, just past it. A block
  // with 100 instructions to the end has its oldest one at position 99.
  if (ITRACE_GetTimestampAtInst(&t1, &estimated, -1.0) != 0) return 0;
  const U64 toEnd = ITRACE_GetInstCountToBlockEnd(0);
  if (ITRACE_BlockCount() > 0) {
    if (ITRACE_GetTimestampAtInst(&t0, &estimated, (double)toEnd - 1.0) != 0) return 0;
  } else {
    // Without blocks the instruction index serves as the start time: 1000 instructions, all of
    // them up to the end, start at 0.
    t0 = (double)(ITRACE_InstCount() - toEnd);
  }
  // A clock of 0 counts as 1 to avoid dividing by zero. The result is in picoseconds: 500 ticks at
  // 100 MHz give 5,000,000.
  const double clock = (double)std::max<U64>(ITRACE_GetClock(), 1);
  return PLOT_ToI64((t1 - t0) * 1e12 / clock);
}

// The lists have a fixed size; addresses beyond TL_CTXSWITCH_MAX are dropped silently.
void _TlsAppend(U64* list, U32* count, U64 address) {
  if (*count < TL_CTXSWITCH_MAX) list[(*count)++] = address;
}

// A context-switch text: a number for list 2, or a symbol whose address
// goes to list 1 (functions) or list 2 (anything else).
void _TlsAddSwitchText(const QString& text, CTXSWITCH_INFO* info) {
  bool number = false;
  // Base 0 takes the base from the prefix: "0x20" is 32, and "010" is octal, 8.
  const U64 value = text.trimmed().toULongLong(&number, 0);
  if (number) {
    _TlsAppend(info->addrs2, &info->count2, value);
    return;
  }
  CExpression e(text);
  // A text that doesn't resolve to an address adds nothing and reports nothing. If none resolves,
  // both counts stay 0, which lets the services be asked.
  if (e.Evaluate(CSrcLoc()) < 0) return;
  CSymbol& s = e.GetResult();
  if (!s.IsValid()) return;
  const U64 address = s.GetAddress();
  if (address == ~0ull) return;
  if (s.handle && ELF_IsFunction(s.handle))
    _TlsAppend(info->addrs1, &info->count1, address);
  else
    _TlsAppend(info->addrs2, &info->count2, address);
}

// Replaces list 1 and leaves list 2 alone; clearing the array first keeps old entries from
// surviving behind a shorter list.
void _TlsFillList1(CTXSWITCH_INFO* info, const QList<U64>& addrs) {
  info->count1 = 0;
  memset(info->addrs1, 0, sizeof info->addrs1);
  for (U64 a : addrs) _TlsAppend(info->addrs1, &info->count1, a);
}

// The span is both input and output. It is clamped to the aligned times first, because the value
// range is then taken over the clamped span.
void _TlsPlotRange(int pane, I64* left, I64* right, double* bottom, double* top, I64* offset) {
  const I64 user[2] = {TL_AlignPanes.dataInfo ? TL_AlignPanes.dataInfo->UserOffset : 0,
                       TL_AlignPanes.powerInfo ? TL_AlignPanes.powerInfo->UserOffset : 0};
  TL_ALIGNMENT a;
  TL_AlignPaneTimes(user, &a);
  if (offset) *offset = a.relative[pane];
  if (*left == kTlsNoLeft || *left < a.start) *left = a.start;
  if (*right == kTlsNoRight || *right > a.end) *right = a.end;
  double lo = 0, hi = 0;
  if (pane == TL_SOURCE_CODE) {
    const QPair<double, double> span = TL_GetRowSpan(*left, *right);
    lo = span.first;
    hi = span.second;
  } else {
    CGraphPainter* g = pane == TL_SOURCE_DATA ? TL_AlignPanes.dataGraph : TL_AlignPanes.powerGraph;
    if (g) g->GetValueRange(*left, *right, &lo, &hi);
  }
  *bottom = std::min(lo, hi);
  *top = std::max(lo, hi);
  // A flat range gets a height of 1, so a constant 3 spans 3 to 4, and a pane without a graph
  // spans 0 to 1.
  if (*top == *bottom) *top = *bottom + 1;
}

}  // namespace

void TIMELINE_SetServices(const TIMELINE_SERVICES* services) { _tlsServices = services; }
const TIMELINE_SERVICES* TIMELINE_GetServices() { return _tlsServices; }

const SAMPLE_SOURCE_OPS TL_DataSourceOps = {_TlsDataCount, _TlsDataCapacity,          _TlsDataTime,
                                            _TlsDataValue, _TlsDataFind,              DSAMP_GetRowDisplayFormat,
                                            DSAMP_GetValueMinMax, DSAMP_GetValuesMinMax, _TlsDataFindNear,
                                            DSAMP_PrefetchRecords};
// The slots are filled by position. Power has no row display format and no min/max over several
// values, so those two are null and must be tested before a call.
const SAMPLE_SOURCE_OPS TL_PowerSourceOps = {_TlsPowerCount, _TlsPowerCapacity, _TlsPowerTime,
                                             _TlsPowerValue, _TlsPowerFind,     nullptr,
                                             _TlsPowerMinMax, nullptr,          _TlsPowerFindNear,
                                             _TlsPowerPrefetch};

void TL_BindSampleSources() {
  SampleSourceTable[TL_SOURCE_DATA] = TL_DataSourceOps;
  SampleSourceTable[TL_SOURCE_POWER] = TL_PowerSourceOps;
}

I64 TL_GetSourceDuration(I32 source) {
  switch (source) {
    case TL_SOURCE_DATA: {
      // An empty store has no span (with uniform spacing "index -1" would
      // place it a whole spacing before its own start).
      const U64 n = DSAMP_GetSampleCount();
      return n ? DSAMP_GetSampleTime(n - 1) : 0;
    }
    case TL_SOURCE_POWER: return _TlsPowerDuration();
    case TL_SOURCE_CODE: return _TlsCodeDuration();
    default: return 0;
  }
}

// Alignment for recordings that still hold their first sample: nothing is held back, so panes and
// recordings start together.
void TL_AlignTimes(const I64 d[3], const I64 u[2], I64 h, TL_ALIGNMENT* out) {
  const I64 held[2] = {0, 0};
  TL_AlignHeldTimes(d, held, u, h, out);
}

// With h 100, durations 60, 40 and 100, user offsets 0 and 10, and held times 20 and 0, the
// recordings start at 40, 70 and 0. The data pane starts at 60, so start is 0, end is 110 and the
// relative offsets are 60, 70 and 0.
void TL_AlignHeldTimes(const I64 d[3], const I64 held[2], const I64 u[2], I64 h, TL_ALIGNMENT* out) {
  const I64 a = _TlsSub(_TlsAdd(h, u[0]), d[0]);
  const I64 c = _TlsSub(_TlsAdd(h, u[1]), d[1]);
  const I64 o = _TlsSub(h, d[2]);
  // The panes show the samples held, from the oldest: it follows the
  // recording's first one by the time a full ring dropped. The starts
  // reported (dataStart, powerStart) stay those of the first samples, the
  // origin of the times the tables show.
  const I64 ah = _TlsAdd(a, held[0]), ch = _TlsAdd(c, held[1]);
  out->start = std::min({ah, ch, o});
  // The code trace takes no user offset and ends at h, so h bounds the end even when both offsets
  // are negative.
  out->end = std::max({h, _TlsAdd(h, u[1]), _TlsAdd(h, u[0])});
  out->relative[TL_SOURCE_DATA] = _TlsSub(ah, out->start);
  out->relative[TL_SOURCE_POWER] = _TlsSub(ch, out->start);
  out->relative[TL_SOURCE_CODE] = _TlsSub(o, out->start);
  out->dataStart = a;
  out->powerStart = c;
}

void TL_AlignPaneTimes(const I64 userOffsets[2], TL_ALIGNMENT* out) {
  const I64 d[3] = {TL_GetSourceDuration(TL_SOURCE_DATA), _TlsPowerDuration(), _TlsCodeDuration()};
  TL_SetLatestSampledTimePs(std::max(d[0], d[1]));
  const I64 base = TL_GetTimeBasePs((I32)APPVAR_Get(PREF_TIMELINE_TIME_ORIGIN));
  // The time of the oldest sample still stored is what the ring has dropped so far; an empty store
  // counts as 0.
  const I64 held[2] = {DSAMP_GetSampleCount() ? DSAMP_GetSampleTime(0) : 0,
                       CPowerSamplingModel::SampleCount() ? CPowerSamplingModel::GetSampleTime(0) : 0};
  TL_AlignHeldTimes(d, held, userOffsets, base, out);
  DSAMP_TimeOffset = out->dataStart;
  PowerTimeOffset = out->powerStart;
}

// Run for its effect on the global offsets alone; the alignment itself is discarded.
void TL_UpdateTimeAlignment() {
  const I64 user[2] = {TL_AlignPanes.dataInfo ? TL_AlignPanes.dataInfo->UserOffset : 0,
                       TL_AlignPanes.powerInfo ? TL_AlignPanes.powerInfo->UserOffset : 0};
  TL_ALIGNMENT a;
  TL_AlignPaneTimes(user, &a);
}

void TL_GetDataPlotRange(I64* left, I64* right, double* bottom, double* top, I64* offset) {
  _TlsPlotRange(TL_SOURCE_DATA, left, right, bottom, top, offset);
}
void TL_GetPowerPlotRange(I64* left, I64* right, double* bottom, double* top, I64* offset) {
  _TlsPlotRange(TL_SOURCE_POWER, left, right, bottom, top, offset);
}
void TL_GetCodePlotRange(I64* left, I64* right, double* bottom, double* top, I64* offset) {
  _TlsPlotRange(TL_SOURCE_CODE, left, right, bottom, top, offset);
}

I32 TL_ProvideContextSwitchInfo(CTXSWITCH_INFO* info) {
  if (!info) return -1;
  memset(info, 0, sizeof *info);
  for (const QString& text : STATE_ContextSwitchSymbols) _TlsAddSwitchText(text, info);
  // One resolved address in either list is enough to keep the services from being asked.
  if (info->count1 == 0 && info->count2 == 0 && _tlsServices) {
    QList<U64> addrs;
    if (_tlsServices->nativeContextSwitchAddrs && _tlsServices->nativeContextSwitchAddrs(&addrs) == 0)
      _TlsFillList1(info, addrs);
    // Emptied so that native addresses can't reappear in the script's answer. A negative script
    // result leaves the native list standing.
    addrs.clear();
    // The script's answer replaces the native one, even when it is empty.
    if (_tlsServices->scriptContextSwitchAddrs && _tlsServices->scriptContextSwitchAddrs(&addrs) >= 0)
      _TlsFillList1(info, addrs);
  }
  return 0;
}

void TL_ContextSwitchProvider(CTXSWITCH_INFO* info) { TL_ProvideContextSwitchInfo(info); }
