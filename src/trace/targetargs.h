// targetargs.h: the data layout of a target's variadic argument list, as the
// formatter of target-formatted output walks it: alignment per argument kind,
// sizes, and the byte order of values read from the target. Caller's thread;
// the big-endian flag is set before each formatting run.
#pragma once

#include "foundation/types.h"

// Argument kinds as the formatter passes them.
enum TARGET_ARG_KIND {
  TARGET_ARG_NONE = 0,
  TARGET_ARG_CHAR = 1,
  TARGET_ARG_SHORT = 2,
  TARGET_ARG_INT = 3,
  TARGET_ARG_LONG = 4,
  TARGET_ARG_LONG_LONG = 5,
  TARGET_ARG_FLOAT = 6,
  TARGET_ARG_DOUBLE = 7,
  TARGET_ARG_LONG_DOUBLE = 8,
  TARGET_ARG_POINTER = 9
};

struct TARGET_ARG_LAYOUT {
  int (*align)(U64* position, int kind);      // rounds the position up for the kind
  void* (*toHost)(void* value, int kind);     // brings the value's bytes into host order
  U32 sizeShort;
  U32 sizeInt;          // also every kind without an entry
  U32 sizeLong;
  U32 sizeLongLong;
  U32 sizePointer;
  U32 sizeFloat;        // kinds 6 and 7
  U32 sizeLongDouble;
  U32 unused;           // never looked up
};

// The two descriptors the semihosting set-up copies from (the second for one
// core family); they are identical.
extern const TARGET_ARG_LAYOUT TARGET_ArgLayouts[2];

void TARGET_SetBigEndian(bool bigEndian);
int TARGET_AlignArgPos(U64* position, int kind);
void* TARGET_ArgToHost(void* value, int kind);
// Bytes a kind occupies in the first descriptor (1 for char, 0 for none).
U32 TARGET_ArgSize(int kind);
