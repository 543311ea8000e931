// carr.cpp: chunked arrays. Only the table of chunk pointers is ever
// reallocated; chunks are allocated zero-filled, one at a time.
#include "foundation/data/carr.h"

#include <cstdlib>
#include <cstring>

#include "foundation/compress/lzf.h"
#include "foundation/data/progress.h"

// Stores fixed-size elements in equal, separately allocated chunks, so growing the array does not
// move its elements. An index splits into a chunk number and an offset, and bulk copies go piece
// by piece because neighbouring chunks need not adjoin in memory. Adding and loading reserve
// capacity before they write. Searching relies on its compare function to record the last element
// found smaller than the key; the stock compares record it in this variable, so an array searched
// with them needs its nearest pointer aimed here.
const void* CARR_StockNearest;

int CARR_CompareI64(const void* key, const void* element) {
  I64 k, e;
  memcpy(&k, key, 8);
  memcpy(&e, element, 8);
  if (k == e) return 0;
  if (k < e) return -1;
  CARR_StockNearest = element;
  return 1;
}

int CARR_CompareI32(const void* key, const void* element) {
  I32 k, e;
  memcpy(&k, key, 4);
  memcpy(&e, element, 4);
  if (k == e) return 0;
  if (k < e) return -1;
  CARR_StockNearest = element;
  return 1;
}

// Elements never straddle chunks; bytes left over at a chunk's end stay unused.
static inline U32 _PerChunk(const CARR_ARRAY* a) { return a->chunkSize / a->elementSize; }

static inline U8* _Element(const CARR_ARRAY* a, U64 i) {
  U32 per = _PerChunk(a);
  return a->chunks[i / per] + (i % per) * a->elementSize;
}

// Elements from i to the end of its chunk.
static inline U64 _RoomInChunk(const CARR_ARRAY* a, U64 i) {
  U32 per = _PerChunk(a);
  return per - i % per;
}

int CARR_Reserve(CARR_ARRAY* a, U64 n) {
  // An array whose sizes were never set (or were cleared) holds nothing.
  if (a->elementSize == 0 || a->chunkSize < a->elementSize) return -1;
  U32 per = _PerChunk(a);
  // Rounds up to whole chunks: with 4 elements per chunk, 9 elements need 3 chunks.
  U64 want = (n + per - 1) / per;
  if (want <= a->chunkCount) return 0;
  if (want > 0xFFFFFFFFull) return -1;
  U8** table = static_cast<U8**>(realloc(a->chunks, want * sizeof(U8*)));
  if (!table) return -1;
  // Stored before any chunk is made, since realloc may have freed the old table.
  a->chunks = table;
  while (a->chunkCount < want) {
    U8* chunk = static_cast<U8*>(calloc(1, a->chunkSize));
    if (!chunk) return -1;   // the chunks made so far stay usable
    a->chunks[a->chunkCount++] = chunk;
    a->capacity = (U64)a->chunkCount * per;
  }
  return 0;
}

int CARR_Append(CARR_ARRAY* a, U64 value) {
  if (a->count == a->capacity && CARR_Reserve(a, a->count + 1) < 0) return -1;
  U8* e = _Element(a, a->count);
  // Elements wider than 8 bytes get zeros after the value; narrower ones keep its low bytes.
  memset(e, 0, a->elementSize);
  memcpy(e, &value, a->elementSize < 8 ? a->elementSize : 8);
  a->count++;
  return 0;
}

int CARR_Insert(CARR_ARRAY* a, U64 index, U64 n, const void* source) {
  // An empty insert succeeds without looking at the index. The source must lie outside this array,
  // as the tail moves before it is read.
  if (n == 0 || !source) return 0;
  if (index > a->count || n > ~0ull - a->count) return -1;
  if (CARR_Reserve(a, a->count + n) < 0) return -1;
  U32 es = a->elementSize;
  // Move the tail up from its end, in pieces that stay inside one chunk on
  // both sides.
  U64 src = a->count, dst = a->count + n;
  // With 4 per chunk, inserting 3 at index 2 of 6 moves element 5 to 8, then 4 to 7, then 2..3 to
  // 5..6. Going from the end keeps unmoved elements from being overwritten.
  while (src > index) {
    U64 piece = src - index;
    U64 srcRoom = (src - 1) % _PerChunk(a) + 1;
    U64 dstRoom = (dst - 1) % _PerChunk(a) + 1;
    if (piece > srcRoom) piece = srcRoom;
    if (piece > dstRoom) piece = dstRoom;
    memmove(_Element(a, dst - piece), _Element(a, src - piece), piece * es);
    src -= piece;
    dst -= piece;
  }
  const U8* from = static_cast<const U8*>(source);
  for (U64 i = index, left = n; left;) {
    U64 piece = _RoomInChunk(a, i);
    if (piece > left) piece = left;
    memcpy(_Element(a, i), from, piece * es);
    from += piece * es;
    i += piece;
    left -= piece;
  }
  a->count += n;
  return 0;
}

int CARR_Set(CARR_ARRAY* a, U64 index, const void* source) {
  if (index >= a->count || !source) return -1;
  memcpy(_Element(a, index), source, a->elementSize);
  return 0;
}

// Narrow elements are zero-extended, not sign-extended, and an index past the count yields 0, just
// like a stored zero.
I64 CARR_GetU64(const CARR_ARRAY* a, U64 index) {
  if (index >= a->count) return 0;
  I64 v = 0;
  memcpy(&v, _Element(a, index), a->elementSize < 8 ? a->elementSize : 8);
  return v;
}

U64 CARR_ReadRange(const CARR_ARRAY* a, U64 first, U64 n, void* buffer) {
  // The bound is the capacity, not the count, so reserved slots can be read too. A range that
  // doesn't fit copies nothing.
  if (n == 0 || first >= a->capacity || n > a->capacity - first || !buffer) return 0;
  U8* to = static_cast<U8*>(buffer);
  for (U64 i = first, left = n; left;) {
    U64 piece = _RoomInChunk(a, i);
    if (piece > left) piece = left;
    memcpy(to, _Element(a, i), piece * a->elementSize);
    to += piece * a->elementSize;
    i += piece;
    left -= piece;
  }
  return n;
}

I64 CARR_BinarySearch(CARR_ARRAY* a, const void* key, CARR_COMPARE_FN compare) {
  if (!compare || !a->nearest || a->chunkCount == 0) return -1;
  U32 per = _PerChunk(a);
  U32 c = 0;
  // Picks the chunk by first elements, stopping before the first chunk that starts above the key;
  // elements must be in ascending order.
  while (c + 1 < a->chunkCount) {
    if (compare(key, a->chunks[c]) < 0 || compare(key, a->chunks[c + 1]) < 0) break;
    c++;
  }
  U64 base = (U64)c * per;
  U64 n = base < a->count && a->count - base < per ? a->count - base : per;
  *a->nearest = nullptr;
  const U8* chunk = a->chunks[c];
  const U8* hit = nullptr;
  I64 lo = 0, hi = (I64)n - 1;
  while (lo <= hi) {
    I64 mid = lo + (hi - lo) / 2;
    int r = compare(key, chunk + mid * a->elementSize);
    if (r == 0) {
      hit = chunk + mid * a->elementSize;
      break;
    }
    if (r < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  // Without an exact match the answer is the greatest smaller element: key 25 in 10, 20, 30 gives
  // index 1. A key below all of the chunk recorded nothing and gives -1.
  if (!hit) hit = static_cast<const U8*>(*a->nearest);
  if (!hit) return -1;
  U64 index = base + (U64)(hit - chunk) / a->elementSize;
  if (index >= a->count) return (I64)a->count - 1;
  // Of two equal neighbours the later one is returned.
  if (index + 1 < a->count && compare(_Element(a, index + 1), key) == 0) index++;
  return (I64)index;
}

void CARR_Destroy(CARR_ARRAY* a) {
  if (!a) return;
  for (U32 i = 0; i < a->chunkCount; i++) free(a->chunks[i]);
  free(a->chunks);
  // The element and chunk sizes are kept, so the array can be filled again, as CARR_Load does.
  a->chunks = nullptr;
  a->capacity = a->count = 0;
  a->chunkCount = 0;
}

int CARR_Save(const CARR_ARRAY* a, SYS_FILE_HANDLE stream) {
  U64 tag = CARR_SAVE_TAG;
  // The 12 covers the count and element size that follow; ten 4-byte elements give 52.
  U64 length = 12 + a->count * a->elementSize;
  U64 count = a->count;
  U32 es = a->elementSize;
  // The saved form is little-endian, as is every host this runs on.
  if (LZF_Write(stream, &tag, 8) < 0 || LZF_Write(stream, &length, 8) < 0 ||
      LZF_Write(stream, &count, 8) < 0 || LZF_Write(stream, &es, 4) < 0)
    return -1;
  for (U64 i = 0; i < a->count; i++) {
    if (LZF_Write(stream, _Element(a, i), es) < 0) return -1;
    PROGRESS_Advance(es);
  }
  return 0;
}

int CARR_Load(CARR_ARRAY* a, SYS_FILE_HANDLE stream) {
  int r = LZF_ExpectTag(stream, CARR_SAVE_TAG);
  if (r < 0) return r;
  U64 length, count;
  U32 es;
  if (LZF_Read(stream, &length, 8) < 0 || LZF_Read(stream, &count, 8) < 0 ||
      LZF_Read(stream, &es, 4) < 0)
    return -1;
  if (es != a->elementSize || count > CARR_LOAD_MAX_COUNT) return -1;
  // Old contents go only once the header is accepted. A failure after this leaves the elements
  // read so far.
  CARR_Destroy(a);
  for (U64 i = 0; i < count; i++) {
    if (a->count == a->capacity && CARR_Reserve(a, a->count + 1) < 0) return -1;
    U8* e = _Element(a, a->count);
    if (LZF_Read(stream, e, es) < 0) {
      memset(e, 0, es);   // elements past the count read as zero
      return -1;
    }
    a->count++;
    PROGRESS_Advance(es);
  }
  return 0;
}
