// code_hooks.cpp: the code windows' service table and its short-cuts.
#include "ui/windows/code/code_hooks.h"

// Forwards calls from the code windows through one shared table of function pointers, so they need
// not link to the subsystems that do the work. Each short-cut tests the table and its slot at the
// moment of the call, and falls back to zero, false, an empty object or no action. Calls made
// before CODE_SetServices are therefore allowed, but get only these fallbacks.
static const CODE_SERVICES* _services = nullptr;

// Only the pointer is kept, so the table must outlive its use here. Passing null brings all the
// fallbacks back.
void CODE_SetServices(const CODE_SERVICES* services) { _services = services; }
const CODE_SERVICES* CODE_GetServices() { return _services; }

// The table is tested before the slot, so a null table is never dereferenced. The outer
// parentheses let the test be combined with further conditions.
#define _SLOT(name) (_services && _services->name)

U64 CODE_TotalFetchCount() { return _SLOT(totalFetchCount) ? _services->totalFetchCount() : 0; }
// An address of ~0 stands for no address and is answered with 0 without calling the service; the
// range variants below pass their bounds on unchecked.
U64 CODE_FetchCount(U64 addr) { return _SLOT(fetchCount) && addr != ~0ull ? _services->fetchCount(addr) : 0; }
U64 CODE_SkipCount(U64 addr) { return _SLOT(skipCount) && addr != ~0ull ? _services->skipCount(addr) : 0; }
U64 CODE_RangeFetchCount(U64 start, U64 end) {
  return _SLOT(rangeFetchCount) ? _services->rangeFetchCount(start, end) : 0;
}
U64 CODE_RangeSkipCount(U64 start, U64 end) {
  return _SLOT(rangeSkipCount) ? _services->rangeSkipCount(start, end) : 0;
}
QPixmap CODE_InstCoverageBar(U64 addr, int width, int height) {
  return _SLOT(instCoverageBar) ? _services->instCoverageBar(addr, width, height) : QPixmap();
}
QPixmap CODE_RangeCoverageBar(U64 start, U64 end, int width, int height) {
  return _SLOT(rangeCoverageBar) ? _services->rangeCoverageBar(start, end, width, height) : QPixmap();
}
bool CODE_ShowRegisterToolTip(const QString& name, int delayMs) {
  return _SLOT(showRegisterToolTip) && _services->showRegisterToolTip(name, delayMs);
}
QStringList CODE_DasmPlugins() { return _SLOT(dasmPlugins) ? _services->dasmPlugins() : QStringList(); }
// Without a service *addr is not written, so callers must look at the result before they read it.
bool CODE_TraceSelection(U64* addr) { return _SLOT(traceSelection) && _services->traceSelection(addr); }
void CODE_SetSourceWindowActive(bool active) {
  if (_SLOT(setSourceWindowActive)) _services->setSourceWindowActive(active);
}
// The three progress calls test their slots separately, so a table may fill just some of them.
void CODE_ProgressStart(const QString& text, U32 maximum) {
  if (_SLOT(progressStart)) _services->progressStart(text, maximum);
}
void CODE_ProgressValue(U32 value) {
  if (_SLOT(progressValue)) _services->progressValue(value);
}
void CODE_ProgressEnd() {
  if (_SLOT(progressEnd)) _services->progressEnd();
}
void CODE_SetOwnerCodeRanges(const void* owner, const QAddrRanges& ranges) {
  if (_SLOT(setOwnerCodeRanges)) _services->setOwnerCodeRanges(owner, ranges);
}
void CODE_FindFromEditor(int how, const QString& path, QPoint position, const QString& text) {
  if (_SLOT(findFromEditor)) _services->findFromEditor(how, path, position, text);
}
bool CODE_IsExpressionGraphable(const QString& expression) {
  return _SLOT(isExpressionGraphable) ? _services->isExpressionGraphable(expression) : false;
}
