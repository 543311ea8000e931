// image.h: the program image: the bytes of the program's loaded segments by
// target address, so that code can be read without asking the target.
#pragma once

#include "foundation/types.h"

struct IMG_SEGMENT {
  U64 firstAddress;   // with firstSize: only widens the image's first bounds
  U64 address;        // the target range the segment covers
  U64 firstSize;
  U64 size;
  U64 dataSize;       // bytes held, from address on
  U32 machine;        // ELF machine of the program file
  U32 fileClass;      // 1 32-bit, 2 64-bit
  U8* data;           // owned by the image; null when none
};

struct IMG_STATE {
  U64 firstLow;        // lowest first address
  U64 firstHigh;       // highest first address + first size
  U64 low;             // lowest address
  U64 high;            // highest address + size
  U32 segmentCount;
  U64 totalSize;       // sum of the segments' sizes
  U64 clock;           // processor clock when the image was last replaced
  IMG_SEGMENT* segments;
};

extern IMG_STATE IMG_State;

int IMG_SetSegments(U32 count, const IMG_SEGMENT* descriptors);
int IMG_AddSegment(const IMG_SEGMENT* descriptor);
int IMG_WriteData(U64 address, U64 length, const void* bytes);
const U8* IMG_GetHostPointer(U64 address, U64 length);
