// bytecursor.h: the bounded reader for bytes that come from outside (files,
// packets, captured data). Any thread; a cursor belongs to one reader.
#pragma once

#include "foundation/types.h"

#include <cassert>
#include <cstring>

// A reader over one block of bytes. Every read checks the bound; the first
// overrun marks the cursor bad, moves it to the end and makes every later
// read return zero (or null), so parsing code stays straight-line and checks
// once at the end of a record, with BYTES_Ok. A cursor that went bad must
// have that result taken: one destroyed with its error never looked at is a
// parsing path that skipped its check, and fails an assertion where
// assertions are on.
struct BYTE_CURSOR {
  const U8* data = nullptr;  // first byte of the block
  U64 size = 0;              // bytes readable at data
  U64 pos = 0;               // current offset from data
  U8 msb = 0;                // multi-byte values are big-endian
  U8 bad = 0;                // an overrun (or a bad request) happened
  mutable U8 taken = 0;      // BYTES_Ok looked at the result

  BYTE_CURSOR() = default;
  // A copy carries the duty to take the result: the cursor copied from is
  // released of it (a temporary, or a reader handing its place on).
  BYTE_CURSOR(const BYTE_CURSOR& o) : data(o.data), size(o.size), pos(o.pos), msb(o.msb), bad(o.bad), taken(o.taken) {
    o.taken = 1;
  }
  BYTE_CURSOR& operator=(const BYTE_CURSOR& o) {
    data = o.data;
    size = o.size;
    pos = o.pos;
    msb = o.msb;
    bad = o.bad;
    taken = o.taken;
    o.taken = 1;
    return *this;
  }
  ~BYTE_CURSOR() { assert((!bad || taken) && "a byte cursor's error was never taken"); }
};

// Raw decoders without a cursor; the caller has checked the bound.
inline U64 BYTES_GetLe(const U8* p, int width) {
  U64 v = 0;
  for (int i = width - 1; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}
inline U64 BYTES_GetBe(const U8* p, int width) {
  U64 v = 0;
  for (int i = 0; i < width; i++) v = (v << 8) | p[i];
  return v;
}

// LEB128 at *offset inside size bytes. Only the first nine bytes carry bits;
// later ones are consumed and ignored. Running off the end sets *overrun
// (when given), moves *offset to size and returns 0.
U64 BYTES_DecodeUleb(const U8* data, U64 size, U64* offset, int* overrun);
I64 BYTES_DecodeSleb(const U8* data, U64 size, U64* offset, int* overrun);

// A cursor at pos; a pos past the end gives a bad cursor at the end.
inline BYTE_CURSOR BYTES_Cursor(const U8* data, U64 size, U64 pos, bool msb) {
  BYTE_CURSOR c;
  c.data = data;
  c.size = data ? size : 0;
  c.pos = pos;
  c.msb = msb ? 1 : 0;
  c.bad = 0;
  if (c.pos > c.size) { c.pos = c.size; c.bad = 1; }
  return c;
}

// Marks the cursor bad; returns false so a caller can `return BYTES_Fail(c)`.
inline bool BYTES_Fail(BYTE_CURSOR* c) {
  c->bad = 1;
  c->pos = c->size;
  return false;
}

// Takes the cursor's result: true while every read was good.
[[nodiscard]] inline bool BYTES_Ok(const BYTE_CURSOR* c) {
  c->taken = 1;
  return !c->bad;
}
inline U64 BYTES_Left(const BYTE_CURSOR* c) { return c->size - c->pos; }

// True when n more bytes can be read; otherwise the cursor goes bad.
inline bool BYTES_Has(BYTE_CURSOR* c, U64 n) {
  if (c->bad) return false;
  if (n > c->size - c->pos) return BYTES_Fail(c);
  return true;
}

// Moves to an offset inside the block (the end included).
inline bool BYTES_Seek(BYTE_CURSOR* c, U64 pos) {
  if (c->bad) return false;
  if (pos > c->size) return BYTES_Fail(c);
  c->pos = pos;
  return true;
}

inline bool BYTES_Skip(BYTE_CURSOR* c, U64 n) {
  if (!BYTES_Has(c, n)) return false;
  c->pos += n;
  return true;
}

// An unsigned value of 1..8 bytes in the cursor's byte order.
inline U64 BYTES_U(BYTE_CURSOR* c, int width) {
  if (width < 1 || width > 8) { BYTES_Fail(c); return 0; }
  if (!BYTES_Has(c, (U64)width)) return 0;
  const U8* p = c->data + c->pos;
  c->pos += (U64)width;
  return c->msb ? BYTES_GetBe(p, width) : BYTES_GetLe(p, width);
}

inline U8 BYTES_U8(BYTE_CURSOR* c) {
  if (!BYTES_Has(c, 1)) return 0;
  return c->data[c->pos++];
}
inline U16 BYTES_U16(BYTE_CURSOR* c) { return (U16)BYTES_U(c, 2); }
inline U32 BYTES_U32(BYTE_CURSOR* c) { return (U32)BYTES_U(c, 4); }
inline U64 BYTES_U64(BYTE_CURSOR* c) { return BYTES_U(c, 8); }

inline U64 BYTES_Uleb(BYTE_CURSOR* c) {
  if (c->bad) return 0;
  int over = 0;
  U64 v = BYTES_DecodeUleb(c->data, c->size, &c->pos, &over);
  if (over) { BYTES_Fail(c); return 0; }
  return v;
}

inline I64 BYTES_Sleb(BYTE_CURSOR* c) {
  if (c->bad) return 0;
  int over = 0;
  I64 v = BYTES_DecodeSleb(c->data, c->size, &c->pos, &over);
  if (over) { BYTES_Fail(c); return 0; }
  return v;
}

// A NUL-terminated text that ends inside the block, or null (and bad).
inline const char* BYTES_Str(BYTE_CURSOR* c) {
  if (c->bad || c->pos >= c->size) { BYTES_Fail(c); return nullptr; }
  const U8* s = c->data + c->pos;
  const void* z = memchr(s, 0, c->size - c->pos);
  if (!z) { BYTES_Fail(c); return nullptr; }
  c->pos += (U64)((const U8*)z - s) + 1;
  return (const char*)s;
}

// n bytes in place, or null (and bad) when fewer are left.
inline const U8* BYTES_Bytes(BYTE_CURSOR* c, U64 n) {
  if (!BYTES_Has(c, n)) return nullptr;
  const U8* p = c->data + c->pos;
  c->pos += n;
  return p;
}
