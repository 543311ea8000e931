// bytecursor.cpp: LEB128 decoding for the bounded reader.

#include "foundation/bytes/bytecursor.h"

U64 BYTES_DecodeUleb(const U8* data, U64 size, U64* offset, int* overrun) {
  if (!data || !offset) return 0;
  U64 v = 0;
  U64 pos = *offset;
  for (int k = 0;; k++) {
    if (pos >= size) {
      if (overrun) *overrun = 1;
      *offset = size;
      return 0;
    }
    U8 b = data[pos++];
    if (k < 9) v |= (U64)(b & 0x7f) << (7 * k);
    if (!(b & 0x80)) break;
  }
  *offset = pos;
  return v;
}

I64 BYTES_DecodeSleb(const U8* data, U64 size, U64* offset, int* overrun) {
  if (!data || !offset) return 0;
  U64 v = 0;
  U64 pos = *offset;
  int k = 0;
  U8 b = 0;
  for (;; k++) {
    if (pos >= size) {
      if (overrun) *overrun = 1;
      *offset = size;
      return 0;
    }
    b = data[pos++];
    if (k < 9) v |= (U64)(b & 0x7f) << (7 * k);
    if (!(b & 0x80)) break;
  }
  int bits = 7 * (k + 1 < 9 ? k + 1 : 9);
  if ((b & 0x40) && bits < 64) v |= ~0ULL << bits;
  *offset = pos;
  return (I64)v;
}
