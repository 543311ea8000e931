// trace_hooks.h: what the instruction trace window needs from the
// subsystems above it (the timeline's time base and time references, the
// find results window), as one service table that src/app installs at
// start-up. A null table or slot gives the least answer named beside it.
// GUI thread only.
#pragma once

#include <QString>
#include "foundation/types.h"

struct TRACEWIN_SERVICES {
  // Time in picoseconds of a fractional store index (-1.0 the halt point);
  // *estimated tells whether it was interpolated. Null: the index itself
  // counted back from the halt in nanoseconds, estimated.
  I64 (*instTimePs)(bool* estimated, double storeIndex);
  // The fractional store index of a time. Null: 0.
  double (*instAtTimePs)(I64 time);
  // Index of the time reference at or before a time, -1 when none. Null: -1.
  I32 (*findTimeRefAtOrBefore)(I64 time);
  // The reference at an index and the number of references. Null: none.
  I64 (*timeRef)(I32 index);
  I32 (*timeRefCount)();
  // Removes the reference within the tolerance of a time, else adds it.
  // Null: references cannot be set.
  void (*toggleTimeRef)(I64 time, I64 tolerance);
  void (*clearTimeRefs)();
  // The find results window: a new tab of results for a search (source
  // false for trace results), one result with a label (the timestamp text)
  // or without (header rows), the tab completed, every trace tab closed.
  // Null: no find results window (find all lists nothing).
  void (*addResultsTab)(const QString& text, const QString& summary, bool source);
  void (*addTraceResult)(const QString& rowText, I32 section, I32 row, I32 column, I32 length,
                         const QString& label, I32 instColumn, I32 srcColumn);
  void (*addTraceResultNoLabel)(const QString& rowText, I32 section, I32 row, I32 column, I32 length,
                                I32 instColumn, I32 srcColumn);
  void (*finishResults)();
  void (*closeTraceResultTabs)();
  // The status bar: a temporary message (empty clears it) and a progress
  // display. Null: nothing shown.
  void (*statusMessage)(const QString& text);
  void (*progressStart)(const QString& text, I32 maximum);
  void (*progressValue)(I32 value);
  void (*progressEnd)();
};
void TRACEWIN_SetServices(const TRACEWIN_SERVICES* services);
const TRACEWIN_SERVICES* TRACEWIN_GetServices();

// Short-cuts with the least answers above.
I64 TRACEWIN_InstTimePs(bool* estimated, double storeIndex);
double TRACEWIN_InstAtTimePs(I64 time);
I32 TRACEWIN_FindTimeRefAtOrBefore(I64 time);
I64 TRACEWIN_TimeRef(I32 index);
I32 TRACEWIN_TimeRefCount();
void TRACEWIN_ToggleTimeRef(I64 time, I64 tolerance);
void TRACEWIN_ClearTimeRefs();
void TRACEWIN_CloseTraceResultTabs();
void TRACEWIN_StatusMessage(const QString& text);
void TRACEWIN_ProgressStart(const QString& text, I32 maximum);
void TRACEWIN_ProgressValue(I32 value);
void TRACEWIN_ProgressEnd();
