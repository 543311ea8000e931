// tl_engine_internal.h: what tests, benchmarks and the engine's own files
// see beyond the public interface: the instruction-information source, the
// function table set directly, the core's instruction geometry and the
// piece-level steps.
#pragma once

#include "ui/windows/timeline/tl_engine.h"

// Instruction information of an address as the engine reads it: true with
// the flag word and the target (-1 unknown) when it could be obtained.
typedef bool (*TL_INSTINFO_FN)(U64 addr, U32* flags, U64* target);
// Replaces the core's analysis (null restores it).
void TL_SetInstInfoSource(TL_INSTINFO_FN source);
// Instruction alignment and maximum instruction length; 0 takes the core's.
void TL_SetInstGeometry(U32 align, U32 maxLen);

// TL_Init over a given function table (copied and sorted by start) instead
// of a program's symbols; handlers keep their isHandler byte, and the
// handler call lists are built from the instruction information.
void TL_InitWithFunctions(const TL_FUNC* funcs, I32 count, TL_CTXSWITCH_PROVIDER provider);

// Copies the whole reconstruction state at every backup instead of only
// what restoring reads (the results are the same; tests compare them).
void TL_SetFullStateCopy(bool on);

// The lists of a level (tests and the merge).
const TL_LIST* TL_GetContextList(U8 level);
const TL_LIST* TL_GetArchiveList(U8 level);
// Addresses received but not yet processed (a dropped tail).
U64 TL_GetPendingAddressCount();
// Records currently allocated by the engine (leak checks).
U64 TL_GetLiveRecordCount();
