// progress.h: save progress: the expected size of a session or snapshot save
// and the running percentage reported to the host while it is written or read.
#pragma once

#include "foundation/types.h"

// Part flags of a session save: a set bit leaves the part out.
enum {
  PROGRESS_SKIP_MEMORY_A = 0x1,    // with 0x2: no target memory
  PROGRESS_SKIP_MEMORY_B = 0x2,
  PROGRESS_SKIP_RECORDED = 0x4,    // recorded trace data and counts
  PROGRESS_SKIP_POWER = 0x8,       // power-sampling samples
  PROGRESS_SKIP_DATA = 0x10,       // data-sampling setup and samples
  PROGRESS_SKIP_SECOND_LOG = 0x20,
  PROGRESS_SKIP_FIRST_LOG = 0x40
};

enum { PROGRESS_TRACE_STORES = 4 };

// What the save needs to know of its sources. The session host fills it
// when the main window is built and the recorded-data stores when they
// exist; a null entry counts as an empty part.
struct PROGRESS_HOST {
  // Number of target-memory blocks; with capacity != 0 also fills that many
  // 24-byte records (three U64 words, the third the block size).
  U32 (*memoryBlocks)(U32 capacity, U64* records);
  void (*progress)(U32 percent);                     // shows the running percentage
  U32 (*firstLogLength)(int, char*);                 // called with 0 and null
  U32 (*secondLogLength)(int, char*);
  U32 (*dataSamplingSetupLength)(int, char*, void* context);
  // Recorded-data store 0..3: element count and element size.
  void (*traceStore)(int store, U64* count, U32* elementSize);
  // Sample buffer 0 power, 1 data: bytes held and capacity.
  void (*sampleBuffer)(int buffer, U64* fill, U64* capacity);
};

struct PROGRESS_STATE {
  U64 recordedData;     // expected bytes of each part
  U64 recordedCounts;
  U64 powerSamples;
  U64 dataSamples;
  U64 firstLog;
  U64 secondLog;
  U64 memory;
  U64 total;            // their sum
  U32 lastReported;     // last percentage handed to the host
  double running;       // running percentage
};

extern PROGRESS_HOST PROGRESS_Host;
extern PROGRESS_STATE PROGRESS_State;

void PROGRESS_Begin(U32 flags, void* hostContext);
int PROGRESS_Advance(U64 bytes);
