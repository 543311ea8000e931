// trace_hooks.cpp: the installed service table and its short-cuts.
#include "ui/windows/trace/trace_hooks.h"

#include "trace/itrace.h"

namespace {
// Forwards each TRACEWIN_ call to a function pointer in one installed table, or falls back to a
// fixed result or to doing nothing when the table or that slot is null. Only the pointer is kept,
// so the table must outlive its use; setting null uninstalls it.
const TRACEWIN_SERVICES* _services = nullptr;
}  // namespace

// Tests the table before the slot, so a table may leave single slots null.
#define _SLOT(name) (_services && _services->name)

void TRACEWIN_SetServices(const TRACEWIN_SERVICES* services) { _services = services; }
const TRACEWIN_SERVICES* TRACEWIN_GetServices() { return _services; }

I64 TRACEWIN_InstTimePs(bool* estimated, double storeIndex) {
  if (_SLOT(instTimePs)) return _services->instTimePs(estimated, storeIndex);
  if (estimated) *estimated = true;
  return (I64)(-(storeIndex + 1.0) * 1000.0);
}
double TRACEWIN_InstAtTimePs(I64 time) { return _SLOT(instAtTimePs) ? _services->instAtTimePs(time) : 0.0; }
I32 TRACEWIN_FindTimeRefAtOrBefore(I64 time) {
  // -1 means no reference, because 0 is a valid index.
  return _SLOT(findTimeRefAtOrBefore) ? _services->findTimeRefAtOrBefore(time) : -1;
}
I64 TRACEWIN_TimeRef(I32 index) { return _SLOT(timeRef) ? _services->timeRef(index) : 0; }
I32 TRACEWIN_TimeRefCount() { return _SLOT(timeRefCount) ? _services->timeRefCount() : 0; }
void TRACEWIN_ToggleTimeRef(I64 time, I64 tolerance) {
  if (_SLOT(toggleTimeRef)) _services->toggleTimeRef(time, tolerance);
}
void TRACEWIN_ClearTimeRefs() {
  if (_SLOT(clearTimeRefs)) _services->clearTimeRefs();
}
void TRACEWIN_CloseTraceResultTabs() {
  if (_SLOT(closeTraceResultTabs)) _services->closeTraceResultTabs();
}
void TRACEWIN_StatusMessage(const QString& text) {
  if (_SLOT(statusMessage)) _services->statusMessage(text);
}
void TRACEWIN_ProgressStart(const QString& text, I32 maximum) {
  if (_SLOT(progressStart)) _services->progressStart(text, maximum);
}
void TRACEWIN_ProgressValue(I32 value) {
  if (_SLOT(progressValue)) _services->progressValue(value);
}
void TRACEWIN_ProgressEnd() {
  if (_SLOT(progressEnd)) _services->progressEnd();
}
