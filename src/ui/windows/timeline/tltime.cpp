// tltime.cpp: the timeline's time base and the time-reference list.
#include "ui/windows/timeline/tltime.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/app/appvars.h"
#include "trace/itrace.h"

// Converts between fractional trace indices and picoseconds, and keeps a sorted array of marked
// times. Both conversions count clock ticks from the timestamp at index -1.0 and add a base chosen
// by the time-origin preference, so they agree only while that base stays the same. Lookup is a
// binary search whose comparators note the last element below the key in a shared variable, and
// insertion takes its position from that lookup.
TL_TIMEREF_LIST TL_TimeRefs = {nullptr, 0, 0, 1};

namespace {

U64 _runTimeMs = 0;            // target running time since the last reset
I64 _latestSampledPs = 0;      // end of the sampling recordings, <= 0 none
const void* _lastSmaller = nullptr;  // the element a comparator last found below its key

I32 _Origin() { return (I32)APPVAR_Get(PREF_TIMELINE_TIME_ORIGIN); }

double _Frequency() { return (double)ITRACE_GetClock(); }

}  // namespace

void TL_CreateTimeRefs(U64 capacity, bool compareSigned) {
  TL_FreeTimeRefs();
  if (capacity) {
    TL_TimeRefs.items = static_cast<I64*>(calloc(capacity, sizeof(I64)));
    // Capacity follows the allocation: after a failed calloc it is 0, and the first
    // TL_ToggleTimeRef then allocates the storage itself.
    TL_TimeRefs.capacity = TL_TimeRefs.items ? capacity : 0;
  }
  // Changed only while the list is empty, because the order of the elements depends on it: -5
  // sorts below 3 as I64 but above it as U64.
  TL_TimeRefs.compareSigned = compareSigned ? 1 : 0;
}

void TL_FreeTimeRefs() {
  free(TL_TimeRefs.items);
  TL_TimeRefs.items = nullptr;
  TL_TimeRefs.capacity = 0;
  TL_TimeRefs.count = 0;
  _lastSmaller = nullptr;
}

void TL_ClearTimeRefs() { TL_TimeRefs.count = 0; }

void TL_SetRunTimeMs(U64 ms) { _runTimeMs = ms; }
U64 TL_GetRunTimeMs() { return _runTimeMs; }
void TL_SetLatestSampledTimePs(I64 ps) { _latestSampledPs = ps; }

I64 TL_GetTimeBasePs(I32 origin) {
  if (origin != 1) return 0;
  if (_latestSampledPs > 0) return _latestSampledPs;
  // Milliseconds to picoseconds: 3 ms gives 3000000000.
  return (I64)(_runTimeMs * 1000000000ull);
}

I64 TL_GetInstTimePs(bool* estimated, double index) {
  double t0 = 0, t = 0;
  ITRACE_GetTimestampAtInst(&t0, estimated, -1.0);
  ITRACE_GetTimestampAtInst(&t, estimated, index);
  // Ticks to picoseconds: 100 ticks at 100 MHz give 1000000. An instruction before the end of the
  // trace has t below t0, so its offset is negative.
  const double d = (t - t0) * 1000000000000.0 / _Frequency();
  return (I64)((double)TL_GetTimeBasePs(_Origin()) + d);
}

double TL_GetInstAtTimePs(I64 time) {
  const I64 base = TL_GetTimeBasePs(_Origin());
  double t0 = 0;
  ITRACE_GetTimestampAtInst(&t0, nullptr, -1.0);
  const double x = (double)(time - base) * _Frequency() / 1000000000000.0 + t0;
  double index = 0;
  if (ITRACE_GetInstAtTimestamp(&index, x) != 0) return 0;
  return index;
}

I32 TL_CompareTimeRefsSigned(const void* key, const void* element) {
  if (!key) return -1;
  if (!element) return 1;
  const I64 k = *static_cast<const I64*>(key), e = *static_cast<const I64*>(element);
  if (k == e) return 0;
  if (k < e) return -1;
  _lastSmaller = element;
  return 1;
}

I32 TL_CompareTimeRefsUnsigned(const void* key, const void* element) {
  if (!key) return -1;
  if (!element) return 1;
  const U64 k = *static_cast<const U64*>(key), e = *static_cast<const U64*>(element);
  if (k == e) return 0;
  if (k < e) return -1;
  _lastSmaller = element;
  return 1;
}

I64 TL_FindTimeRef(I64 time, TL_COMPARE_FN compare) {
  TL_TIMEREF_LIST& l = TL_TimeRefs;
  if (!compare) compare = l.compareSigned ? TL_CompareTimeRefsSigned : TL_CompareTimeRefsUnsigned;
  if (!l.items || l.count == 0) return -1;
  // Only the two comparators above set this, so a comparator that does not call them can find
  // equal elements but not the nearest lower one.
  _lastSmaller = nullptr;
  U64 lo = 0, hi = l.count;
  // With 10, 20, 30 and time 25, the search notes 20, goes right, rejects 30 and ends; the noted
  // element gives index 1.
  while (lo < hi) {
    const U64 mid = lo + (hi - lo) / 2;
    const I32 c = compare(&time, &l.items[mid]);
    if (c == 0) {
      // The last of equal references.
      U64 i = mid;
      while (i + 1 < l.count && compare(&time, &l.items[i + 1]) == 0) ++i;
      return (I64)i;
    }
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  // No equal element: the one the comparator remembered, when it is in the
  // list and not above the key.
  const I64* r = static_cast<const I64*>(_lastSmaller);
  if (!r || r < l.items || r >= l.items + l.count) return -1;
  if (compare(&time, r) < 0) return -1;
  return r - l.items;
}

I32 TL_FindTimeRefAtOrBefore(I64 time) { return (I32)TL_FindTimeRef(time, nullptr); }

I64 TL_RemoveTimeRef(U64 index) {
  TL_TIMEREF_LIST& l = TL_TimeRefs;
  if (!l.items || index >= l.count) return 0;
  const I64 value = l.items[index];
  memmove(&l.items[index], &l.items[index + 1], (l.count - index - 1) * sizeof(I64));
  l.items[--l.count] = 0;
  // Halves the storage at a quarter full: capacity 16 shrinks to 8 when 4 remain. An emptied list
  // keeps its block, which avoids a realloc to size 0.
  if (l.count != 0 && l.count <= l.capacity / 4) {
    if (I64* smaller = static_cast<I64*>(realloc(l.items, (l.capacity / 2) * sizeof(I64)))) {
      l.items = smaller;
      l.capacity /= 2;
    }
  }
  _lastSmaller = nullptr;
  return value;
}

I32 TL_ToggleTimeRef(I64 time, I64 tolerance) {
  TL_TIMEREF_LIST& l = TL_TimeRefs;
  // Takes the first match in list order, not the nearest: with 10 and 14, time 13 and tolerance 5
  // remove 10.
  for (U64 i = 0; i < l.count; ++i) {
    const I64 d = l.items[i] > time ? l.items[i] - time : time - l.items[i];
    if (d <= tolerance && d >= 0) {
      TL_RemoveTimeRef(i);
      return 0;
    }
  }
  if (l.count == l.capacity) {
    I64* bigger = static_cast<I64*>(realloc(l.items, (l.capacity + 1) * sizeof(I64)));
    if (!bigger) return 0;
    l.items = bigger;
    l.capacity += 1;
  }
  const I64 at = TL_FindTimeRef(time, nullptr);
  // Inserts behind the last element not above the time, or at the front when there is none: 20
  // goes to position 1 between 10 and 30.
  const U64 pos = at < 0 ? 0 : (U64)at + 1;
  memmove(&l.items[pos + 1], &l.items[pos], (l.count - pos) * sizeof(I64));
  l.items[pos] = time;
  ++l.count;
  _lastSmaller = nullptr;
  return 0;
}
