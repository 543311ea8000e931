// tl_engine.cpp: the timeline reconstruction engine (first outline: the
// reading interface answers "no data").
#include "windows/timeline/tl_engine.h"

#include <cstring>

namespace {
// Answers the timeline interface with fixed values and keeps no timeline data: counts are 0,
// indexes -1 and list or record pointers null, while the set-up calls do nothing. The one object
// behind it is this context-switch record.
CTXSWITCH_INFO _ctxInfo;
}  // namespace

void TL_Init(const ELF_FILE*, TL_CTXSWITCH_PROVIDER) {}
void TL_Free() {}
void TL_Reset() {}
void TL_SetLogCallback(TL_LOG_FN) {}
void TL_SetSymbolRelocation(bool) {}
void TL_MarkExceptionHandlers() {}
// Never null: callers share one writable object that lives as long as the program, and neither
// TL_Reset nor TL_Free touches it.
CTXSWITCH_INFO* TL_GetContextSwitchInfo() { return &_ctxInfo; }
U32 TL_ProcessInstructions(U32, const U64*) { return 0; }
// Zeroes the whole snapshot, so a caller's uninitialised one reads as empty; null is accepted.
void TL_GetSnapshot(TL_SNAPSHOT* out) {
  if (out) memset(out, 0, sizeof *out);
}
U64 TL_GetTotal() { return 0; }
U64 TL_GetReceivedTotal() { return 0; }
U8 TL_GetLowestLevel() { return 0; }
U8 TL_GetHighestLevel() { return 0; }
U8 TL_HasTaskSwitch() { return 0; }
U64 TL_GetCallCount(U8) { return 0; }
const TL_CALL* TL_GetCallAt(U8, I64) { return nullptr; }
I64 TL_FindCallAtOrBefore(U8, U64) { return -1; }
I32 TL_GetCall(U8, I64, TL_CALL*) { return -1; }
const TL_LIST* TL_GetTaskSwitchList() { return nullptr; }
U64 TL_GetTaskSwitchCount() { return 0; }
// All ones, since 0 could be taken for a real position.
U64 TL_GetTaskSwitchPosition(U64) { return ~0ull; }
I64 TL_FindTaskSwitchAtOrBefore(U64) { return -1; }
I32 TL_GetFuncCount() { return 0; }
const TL_FUNC* TL_GetFunc(I32) { return nullptr; }
bool TL_IsExceptionHandler(I32) { return false; }
I32 TL_FindFunction(U64) { return -1; }
bool TL_HandlerCalls(I32, I32) { return false; }
TL_TRANSITIONS TL_ClassifyTransition(U64, U64, I32, I32, I32) { return TL_TR_NONE; }
I32 TL_CompareCalls(const void*, const void*) { return 0; }
I32 TL_CompareTaskSwitches(const void*, const void*) { return 0; }
I32 TL_CompareFuncStarts(const void*, const void*) { return 0; }
