// tltime.h: the timeline's time base: the time in picoseconds of a fractional
// index of the instruction-trace store (newest first, -1.0 the end of the
// trace) and the index of a time, on the one time axis that the timeline
// and the instruction trace window share; and the time references, marks
// the user sets on that axis. Program-wide state. GUI thread only.
#pragma once

#include "foundation/types.h"

// The sorted list of time references (picoseconds, ascending).
struct TL_TIMEREF_LIST {
  I64* items;         // count used of capacity
  U64 capacity;       // places allocated
  U64 count;          // references in use
  U8 compareSigned;   // 1: compare as I64, 0: as U64
};
extern TL_TIMEREF_LIST TL_TimeRefs;

typedef I32 (*TL_COMPARE_FN)(const void* key, const void* element);

// Sets the list up empty with a capacity (0 keeps no storage) and the
// comparison kind; frees what it held before.
void TL_CreateTimeRefs(U64 capacity, bool compareSigned);
void TL_FreeTimeRefs();
// Empties the list, keeping its storage.
void TL_ClearTimeRefs();

// The time origin's base: 0 for "CPU Halt" (0), the latest sampled-data time
// or else the run time for "Program Start" (1), 0 for anything else.
I64 TL_GetTimeBasePs(I32 origin);
// Inputs of the base, fed by the timeline keeper and the sample stores'
// alignment (0 until they are).
void TL_SetRunTimeMs(U64 ms);
U64 TL_GetRunTimeMs();
void TL_SetLatestSampledTimePs(I64 ps);

// Time of a fractional store index; *estimated (may be null) tells whether
// the store interpolated it.
I64 TL_GetInstTimePs(bool* estimated, double index);
// The fractional store index of a time.
double TL_GetInstAtTimePs(I64 time);

I32 TL_FindTimeRefAtOrBefore(I64 time);
// The same search with a comparator (null: the list's own).
I64 TL_FindTimeRef(I64 time, TL_COMPARE_FN compare);
// Removes the first reference within the tolerance of the time, else
// inserts the time in order. Returns 0.
I32 TL_ToggleTimeRef(I64 time, I64 tolerance);
// Removes the reference at an index and returns its value (0 when none).
I64 TL_RemoveTimeRef(U64 index);

I32 TL_CompareTimeRefsSigned(const void* key, const void* element);
I32 TL_CompareTimeRefsUnsigned(const void* key, const void* element);
