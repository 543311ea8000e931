// itrace.h: the instruction-trace store: every instruction the trace reads
// brought in, newest first, grouped into one block per read and annotated
// with sparse timestamp samples. One program-wide store. GUI thread only.
#pragma once

#include "foundation/data/carr.h"
#include "foundation/os/sys.h"
#include "foundation/types.h"

// One timestamp sample, also the form in which a trace read delivers them.
struct INST_TRACE_SAMPLE {
  U64 timestamp;   // cycle count at the sampled instruction (compared unsigned)
  U32 readIndex;   // index of the instruction within its read, newest first
  U32 base;        // the store's insertion index when stored; rewritten by the store
};

// Text and level (0 error, 1 warning, 2 information) of a store message.
typedef void (*ITRACE_REPORT_FN)(const char* text, int level);

struct ITRACE_STORE {
  CARR_ARRAY blockTags;      // I32 per block (only the first block-count are meaningful)
  CARR_ARRAY blockEnds;      // I64 per block: end of block i, ascending
  CARR_ARRAY samples;        // INST_TRACE_SAMPLE, ascending position, descending time
  CARR_ARRAY insts;          // U64 instruction addresses, index 0 the newest
  U64 limit;                 // VAR_TRACE_MAX_INST_CNT
  U64 clock;                 // VAR_TRACE_CORE_CLOCK in Hz, 1 for a variable of 0
  U64 instInsert;            // where the next part of the read in progress goes
  U64 sampleInsert;          // the same in the sample list
  INST_TRACE_SAMPLE last;    // last accepted sample
  bool haveLast;             // last is meaningful
  bool timestampErrorReported;  // the bad-timestamp warning was given this run
  ITRACE_REPORT_FN report;   // may be null
};

extern ITRACE_STORE ITRACE_Store;

#define ITRACE_SECTION_TAG 0xCB43CDDD93231053ULL

// Sets the lists up empty with their element and chunk sizes and comparators,
// then clears. Called once when the main window starts.
void ITRACE_Init();
void ITRACE_SetLimit(U64 limit);
// The trace core clock; 0 stands for 1.
void ITRACE_SetClock(U64 hz);
U64 ITRACE_GetClock();
void ITRACE_SetReportCallback(ITRACE_REPORT_FN report);

inline U64 ITRACE_InstCount() { return ITRACE_Store.insts.count; }
inline U64 ITRACE_BlockCount() { return ITRACE_Store.blockEnds.count; }
inline U64 ITRACE_TimestampCount() { return ITRACE_Store.samples.count; }
inline U32 ITRACE_SamplePos(const INST_TRACE_SAMPLE& s) { return s.readIndex + s.base; }
// Element access for readers; out-of-range indexes give 0 / a zero sample.
U64 ITRACE_GetInst(U64 index);
U64 ITRACE_GetBlockEnd(U64 block);
INST_TRACE_SAMPLE ITRACE_GetSample(U64 index);

// Comparators of the sample list; they record the nearest smaller element in
// the list's nearest slot.
int ITRACE_CompareSamplePos(const void* key, const void* element);
int ITRACE_CompareSampleTime(const void* key, const void* element);

// Stores the result of one trace read; returns the instructions stored and
// sets *dropped to the old instructions discarded.
U64 ITRACE_AddInsts(U64 n, const U64* addresses, U64 sampleCount, INST_TRACE_SAMPLE* samples,
                    bool fresh, bool shortRead, U32 tag, U64* dropped);
// Steps of ITRACE_AddInsts. stored: instructions this call stores; samples of
// later instructions are dropped. Both return -1 when the list insert failed.
int ITRACE_AddTimestamps(U64 count, INST_TRACE_SAMPLE* samples, bool fresh, U64 stored);
int ITRACE_UpdateBlocks(U64 n, bool fresh, bool shortRead, U32 tag);
void ITRACE_Clear();
U32 ITRACE_GetBlockTag(U64 block);
U64 ITRACE_GetInstCountToBlockEnd(U64 index);
int ITRACE_GetTimestampAtInst(double* timestamp, bool* estimated, double index);
int ITRACE_GetInstAtTimestamp(double* index, double timestamp);
int ITRACE_Save(SYS_FILE_HANDLE stream);
int ITRACE_Load(SYS_FILE_HANDLE stream);
// Reads a trace section as ITRACE_Load does, into a store of its own that
// is then dropped: the live store stays as it is. The same result.
int ITRACE_Verify(SYS_FILE_HANDLE stream);
