// tfmt.h: the formatter of printf-style format strings that live in target
// memory: reads the format and its variadic arguments from the target by
// the target's argument layout and hands the text to a flush operation.
// GUI thread (inside a semihosting request); one run at a time.
#pragma once

#include "foundation/types.h"

// Target types of arguments.
enum TFMT_TYPES {
  TFMT_NONE = 0,
  TFMT_CHAR = 1,
  TFMT_SHORT = 2,
  TFMT_INT = 3,
  TFMT_LONG = 4,
  TFMT_LONG_LONG = 5,
  TFMT_FLOAT = 6,
  TFMT_DOUBLE = 7,
  TFMT_LONG_DOUBLE = 8,
  TFMT_POINTER = 9,
};

enum {
  TFMT_FLAG_PRINTABLE_ONLY = 0x1,  // a string stops at the first character outside 0x20 to 0x7E
  TFMT_FLAG_SWAP = 0x2,            // arguments are byte-swapped (big-endian target)
  TFMT_STRING_LIMIT = 100000,      // the installed string limit; also caps widths and precisions
};

struct TFMT_OUTPUT {
  char* buffer;                      // the waiting characters
  int size;                          // capacity; at least 2
  int fill;                          // characters waiting
  int count;                         // characters produced by the current run
  void (*flush)(TFMT_OUTPUT* out);   // appends the waiting text; fill is reset after it
};

struct TFMT_ARG_LAYOUT {
  void (*align)(U64* address, int type);   // null: the layout is unusable
  void (*swap)(U8* value, int type);       // null: no swap
  int shortSize, intSize, longSize, longLongSize, pointerSize, doubleSize, longDoubleSize;  // 0: default
  // 0: each argument takes its own size; 8: every argument takes an 8-byte
  // slot as the register that passed it (64-bit RISC-V), a smaller value
  // being the slot's low-order bytes.
  int slotSize;
  // A long double size of 16 (RISC-V) is IEEE binary128: in a 16-byte
  // aligned pair of slots, or, where it is wider than two words (32-bit
  // RISC-V), passed as a pointer to it.
  bool longDoubleByReference;
};

struct TFMT_CONFIG {
  // Reads count bytes: the number of leading bytes read good, negative on failure.
  int (*read)(U64 address, U8* destination, U32 count);
  int stringLimit;  // characters one string conversion writes at most; 0: no limit
  U32 flags;        // TFMT_FLAG_...
  TFMT_ARG_LAYOUT layout;
};
extern TFMT_CONFIG TFMT_Config;

// The configuration the semihosting handler installs: the target-data
// cache as reader, the given word size (8 makes long and pointer 8 bytes
// and every argument an 8-byte slot), byte order and long double (a
// 16-byte quad, else the 8-byte double). TFMT_Clear empties it.
void TFMT_Install(int wordSize, bool bigEndian, bool quadLongDouble = false);
void TFMT_Clear();

// Expands the format at formatAddress with the arguments at argAddress: the
// characters produced, or -1 (no buffer, size below 2, format unreadable),
// -2 (no align operation, a size above 8 but a long double's 16), -3 (no
// read operation), or the
// failed result of a "*" read.
int TFMT_Format(TFMT_OUTPUT* out, U64 formatAddress, U64 argAddress);

// The installed layout operations: 8-byte slots for the 8-byte types,
// 4-byte slots for the others; bytes reversed when the target is big-endian.
void TFMT_AlignArg(U64* address, int type);
void TFMT_SwapArg(U8* value, int type);
// The reader through the target-data cache: the number of leading bytes
// read good, 0 for nothing asked, negative when nothing could be read.
int TFMT_ReadTargetMem(U64 address, U8* destination, U32 count);
