// fifo.cpp: sample ring buffers: resize and the snapshot section.
#include "trace/fifo.h"

#include <cstdlib>

#include "foundation/compress/lzf.h"
#include "foundation/data/progress.h"
#include "trace/services.h"

// Sizes a ring of fixed-size records, writes it to a snapshot section and rebuilds it from one.
// Resizing is the one place here that allocates or frees the block, and loading goes through it.
// Loading sets the record size first, because resizing rounds by it, and then works the positions
// out from the byte total, as the section does not hold them.
static void _Empty(FIFO_BUFFER* b) {
  b->total = b->available = b->readPos = b->writePos = 0;
}

int FIFO_Resize(FIFO_BUFFER* b, U64 n) {
  if (!b) return -1;
  if (b->recordSize && n % b->recordSize) {
    // With 48-byte records, 100 is cut to 96 and then raised to 144. Where that addition would
    // overflow, n becomes all ones, which is refused further down once the ring has been emptied.
    U64 up = n - n % b->recordSize;
    n = up > ~0ull - b->recordSize ? ~0ull : up + b->recordSize;
  }
  if (n == b->capacity && (n == 0 || b->block)) return 0;
  free(b->block);
  b->block = nullptr;
  b->capacity = b->capacityRecords = 0;
  _Empty(b);
  if (n == 0) return 0;
  if (n == ~0ull) return -1;   // no whole number of records fits
  b->block = static_cast<U8*>(calloc(1, n));
  if (!b->block) return -1;
  b->capacity = n;
  b->capacityRecords = b->recordSize ? n / b->recordSize : 0;
  return 0;
}

int FIFO_Save(const FIFO_BUFFER* b, SYS_FILE_HANDLE stream) {
  U64 n = b->total < b->capacity ? b->total : b->capacity;
  if (!b->block) n = 0;
  // The size field counts what follows it: three 8-byte fields, two 4-byte fields and the n ring
  // bytes.
  U64 head[5] = {FIFO_SECTION_TAG, n + 32, b->capacity, b->total, b->recordSize};
  U32 key[2] = {b->keyOffset, b->keySize};
  if (LZF_Write(stream, head, sizeof head) < 0 || LZF_Write(stream, key, sizeof key) < 0 ||
      (n && LZF_Write(stream, b->block, n) < 0)) {
    TRACE_SetLastError("failed to write FIFO buffer data to file");
    return -1;
  }
  PROGRESS_Advance(n);
  return 0;
}

int FIFO_Load(FIFO_BUFFER* b, SYS_FILE_HANDLE stream) {
  int r = LZF_ExpectTag(stream, FIFO_SECTION_TAG);
  if (r != 0) return r;
  U64 size = 0;
  bool ok = LZF_Read(stream, &size, 8) >= 0 && size >= 32;
  TRACE_SECTION_READER rd;
  TRACE_ReaderBegin(&rd, stream, ok ? size : 0);
  U64 capacity = TRACE_ReaderU64(&rd), total = TRACE_ReaderU64(&rd), recordSize = TRACE_ReaderU64(&rd);
  U32 keyOffset = TRACE_ReaderU32(&rd), keySize = TRACE_ReaderU32(&rd);
  U64 held = total < capacity ? total : capacity;
  ok = ok && !rd.failed && size - 32 == held && capacity <= FIFO_MAX_CAPACITY;
  // Whole records, at least one, with the key inside; an unused buffer has none.
  if (ok && recordSize == 0) ok = capacity == 0 && keyOffset == 0 && keySize == 0;
  else if (ok) ok = capacity >= recordSize && capacity % recordSize == 0 && keySize <= recordSize &&
                    keyOffset <= recordSize - keySize;
  if (ok) {
    b->recordSize = recordSize;
    ok = FIFO_Resize(b, capacity) == 0;
  }
  if (ok) {
    b->keyOffset = keyOffset;
    b->keySize = keySize;
    b->total = total;
    // A full ring has its oldest byte where the next write goes: capacity 96 and total 240 give 48
    // for both positions.
    if (capacity && total >= capacity) {
      b->readPos = b->writePos = total % capacity;
      b->available = capacity;
    } else {
      b->readPos = 0;
      b->writePos = b->available = capacity ? total : 0;
    }
    ok = held == 0 || TRACE_ReaderRead(&rd, b->block, held);
  }
  if (!ok) {
    b->recordSize = 0;
    b->keyOffset = b->keySize = 0;
    FIFO_Resize(b, 0);
    TRACE_SetLastError("failed to read FIFO buffer data from file");
    return -1;
  }
  return 0;
}
