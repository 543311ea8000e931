// fifo.h: sample ring buffers: the newest fixed-size sample records of a
// sampling activity in one block, the oldest overwritten when full, saved to
// and loaded from debug snapshots. GUI thread only.
#pragma once

#include "foundation/os/sys.h"
#include "foundation/types.h"

struct FIFO_BUFFER {
  U64 total;            // bytes written since the last reset
  U64 available;        // bytes written and not yet consumed
  U64 capacity;         // block size in bytes, a multiple of the record size
  U64 capacityRecords;  // capacity / record size
  U64 readPos;          // byte offset of the oldest unconsumed byte
  U64 writePos;         // byte offset of the next record
  U8* block;            // the ring, zero-filled when allocated; null for capacity 0
  U64 recordSize;       // bytes per record
  U32 keyOffset;        // offset of the sort key in a record
  U32 keySize;          // bytes of the key
};

#define FIFO_SECTION_TAG 0xC4745ABF29951334ULL
// The largest ring a snapshot may ask for (1 TiB); larger ones are damage.
#define FIFO_MAX_CAPACITY (1ull << 40)

// Resizes to n bytes rounded up to whole records, emptying the ring; the
// same capacity keeps it. 0, or -1 when the block cannot be had (the ring is
// then empty with capacity 0).
int FIFO_Resize(FIFO_BUFFER* buffer, U64 n);
int FIFO_Save(const FIFO_BUFFER* buffer, SYS_FILE_HANDLE stream);
int FIFO_Load(FIFO_BUFFER* buffer, SYS_FILE_HANDLE stream);
