// fmtspec.h: reading the parts of a conversion specification that the printf
// engine (fmt.cpp) and the buffer formatter (fmtx.cpp) spell alike.
#pragma once

#include <climits>
#include "foundation/types.h"

// One flag character and the bit it sets; a table ends with a zero character.
struct FMT_FLAG_CHAR {
  char c;
  int bit;
};

// The bits of the flag characters at f, which is moved past them.
inline int FMT_ReadFlags(const char*& f, const FMT_FLAG_CHAR* table) {
  int flags = 0;
  for (;; f++) {
    int bit = 0;
    for (const FMT_FLAG_CHAR* t = table; t->c; t++)
      if (t->c == *f) bit = t->bit;
    if (!bit) return flags;
    flags |= bit;
  }
}

// A decimal number at f (INT_MAX where larger), which is moved past it.
inline int FMT_ReadNumber(const char*& f) {
  I64 v = 0;
  while (*f >= '0' && *f <= '9') {
    v = v * 10 + (*f - '0');
    if (v > INT_MAX) v = INT_MAX;
    f++;
  }
  return (int)v;
}
