// targetargs.cpp: the target argument layout for formatted output.
#include "trace/targetargs.h"

// Describes how variadic arguments of the target are laid out and turns fetched values into host
// byte order. The layout table hands out the functions below as pointers, and the byte order flag
// is shared by all conversions, so it must be set before values are converted.
static bool _bigEndian;

const TARGET_ARG_LAYOUT TARGET_ArgLayouts[2] = {
    {TARGET_AlignArgPos, TARGET_ArgToHost, 2, 4, 4, 8, 4, 8, 8, 0},
    {TARGET_AlignArgPos, TARGET_ArgToHost, 2, 4, 4, 8, 4, 8, 8, 0}};

void TARGET_SetBigEndian(bool bigEndian) { _bigEndian = bigEndian; }

int TARGET_AlignArgPos(U64* position, int kind) {
  if (!position) return 0;
  // Rounding up with a mask needs a power of two. Position 12 stays 12 for an int but becomes 16
  // for a long long.
  U64 a = kind == TARGET_ARG_LONG_LONG || kind == TARGET_ARG_DOUBLE || kind == TARGET_ARG_LONG_DOUBLE ? 8 : 4;
  *position = (*position + a - 1) & ~(a - 1);
  return 0;
}

U32 TARGET_ArgSize(int kind) {
  const TARGET_ARG_LAYOUT& l = TARGET_ArgLayouts[0];
  switch (kind) {
    case TARGET_ARG_NONE: return 0;
    case TARGET_ARG_CHAR: return 1;
    case TARGET_ARG_SHORT: return l.sizeShort;
    case TARGET_ARG_LONG: return l.sizeLong;
    case TARGET_ARG_LONG_LONG: return l.sizeLongLong;
    // Both kinds take 8 bytes because C promotes a float to double when it is passed as a variadic
    // argument.
    case TARGET_ARG_FLOAT:
    case TARGET_ARG_DOUBLE: return l.sizeFloat;
    case TARGET_ARG_LONG_DOUBLE: return l.sizeLongDouble;
    case TARGET_ARG_POINTER: return l.sizePointer;
    default: return l.sizeInt;
  }
}

void* TARGET_ArgToHost(void* value, int kind) {
  // The value is reversed in place, so a second call would undo the first: bytes 12 34 56 78
  // become 78 56 34 12. Single characters have no order to change.
  if (!value || !_bigEndian || kind <= TARGET_ARG_CHAR) return value;
  U32 n = TARGET_ArgSize(kind);
  if (n != 2 && n != 4 && n != 8) return value;
  U8* b = static_cast<U8*>(value);
  for (U32 i = 0; i < n / 2; i++) {
    U8 t = b[i];
    b[i] = b[n - 1 - i];
    b[n - 1 - i] = t;
  }
  return value;
}
