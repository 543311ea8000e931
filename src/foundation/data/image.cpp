// image.cpp: the program image. Segments are kept in the order they were
// added; the first segment that holds an address answers for it.
#include "foundation/data/image.h"
#include "foundation/os/alloc.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

IMG_STATE IMG_State;

static void _Clear(void) {
  for (U32 i = 0; i < IMG_State.segmentCount; i++) free(IMG_State.segments[i].data);
  free(IMG_State.segments);
  memset(&IMG_State, 0, sizeof(IMG_State));
}

int IMG_SetSegments(U32 count, const IMG_SEGMENT* descriptors) {
  _Clear();
  if (count == 0 || !descriptors) return -1;
  IMG_State.firstLow = IMG_State.low = ~0ull;
  IMG_State.clock = (U64)clock();
  for (U32 i = 0; i < count; i++) {
    IMG_SEGMENT d = descriptors[i];
    if (d.dataSize == 0) d.dataSize = d.firstSize;
    if (IMG_AddSegment(&d) < 0) return -1;
  }
  return 0;
}

int IMG_AddSegment(const IMG_SEGMENT* d) {
  if (!d) return -1;
  IMG_STATE& s = IMG_State;
  IMG_SEGMENT copy = *d;
  copy.data = nullptr;
  if (d->data && d->dataSize) {
    if (d->dataSize > SIZE_MAX) return -1;
    copy.data = static_cast<U8*>(malloc((size_t)d->dataSize));
    if (!copy.data) return -1;
    // Written all through: its pages made present in one call.
    SYS_MEM_Populate(copy.data, (size_t)d->dataSize);
    memcpy(copy.data, d->data, (size_t)d->dataSize);
  } else {
    copy.dataSize = 0;
  }
  IMG_SEGMENT* table =
      static_cast<IMG_SEGMENT*>(realloc(s.segments, (s.segmentCount + 1) * sizeof(IMG_SEGMENT)));
  if (!table) {
    free(copy.data);
    return -1;
  }
  s.segments = table;
  if (s.segmentCount == 0) {
    // An image filled segment by segment starts from empty bounds too.
    s.firstLow = s.low = ~0ull;
    s.firstHigh = s.high = 0;
  }
  if (copy.firstAddress < s.firstLow) s.firstLow = copy.firstAddress;
  if (copy.firstAddress + copy.firstSize > s.firstHigh) s.firstHigh = copy.firstAddress + copy.firstSize;
  if (copy.address < s.low) s.low = copy.address;
  if (copy.address + copy.size > s.high) s.high = copy.address + copy.size;
  s.totalSize += copy.size;
  s.segments[s.segmentCount++] = copy;
  return 0;
}

int IMG_WriteData(U64 address, U64 length, const void* bytes) {
  if (!bytes || length == 0) return -1;
  for (U32 i = 0; i < IMG_State.segmentCount; i++) {
    IMG_SEGMENT& seg = IMG_State.segments[i];
    if (address < seg.address || address - seg.address >= seg.size) continue;
    U64 offset = address - seg.address;
    if (length > ~0ull - offset) return -1;
    U64 end = offset + length;
    if (!seg.data) {
      // A write that would cross the end changes nothing, not even the data.
      if (end > seg.size || seg.size > SIZE_MAX) return -1;
      seg.data = static_cast<U8*>(calloc(1, (size_t)seg.size));
      if (!seg.data) return -1;
      seg.dataSize = seg.size;
    } else if (seg.dataSize < end && end <= seg.size) {
      U8* grown = static_cast<U8*>(realloc(seg.data, (size_t)seg.size));
      if (!grown) return -1;
      memset(grown + seg.dataSize, 0, (size_t)(seg.size - seg.dataSize));
      seg.data = grown;
      seg.dataSize = seg.size;
    }
    if (seg.dataSize < end) return -1;
    memcpy(seg.data + offset, bytes, (size_t)length);
    return 0;
  }
  IMG_SEGMENT d = {};
  d.address = address;
  d.size = length;
  d.dataSize = length;
  d.data = const_cast<U8*>(static_cast<const U8*>(bytes));
  return IMG_AddSegment(&d);
}

const U8* IMG_GetHostPointer(U64 address, U64 length) {
  for (U32 i = 0; i < IMG_State.segmentCount; i++) {
    const IMG_SEGMENT& seg = IMG_State.segments[i];
    if (!seg.data || address < seg.address) continue;
    U64 offset = address - seg.address;
    if (offset > seg.dataSize || length > seg.dataSize - offset) continue;
    if (length && offset == seg.dataSize) continue;
    return seg.data + offset;
  }
  return nullptr;
}
