// fmt.h: the printf-style engine behind nearly every 8-bit text of the
// program (log lines, catalogue messages, exported listings, value texts).
#pragma once

#include <cstdarg>
#include "foundation/types.h"

// Where the engine writes. Characters go to `text`, else `wide_text`, else
// `put_char`; with all three null they are only counted.
struct FMT_OUTPUT {
  I32 length;                              // characters produced so far, stored or not
  I32 capacity;                            // slots of the sink, terminator included
  char* text;                              // 8-bit buffer, or null
  U16* wide_text;                          // 16-bit buffer, or null
  void (*put_char)(int c, FMT_OUTPUT* out); // per-character sink, or null
};

// Formats into `out` (its length is reset to 0) and returns the full length
// the text needs, or -1 when the format ends inside a conversion.
int FMT_FormatV(FMT_OUTPUT* out, const char* format, va_list args);

// Formats into buffer[capacity], always terminated when capacity >= 1.
// Never pass outside text as `format`: the engine implements %n.
char* FMT_Print(char* buffer, int capacity, const char* format, ...);

// The storing rule: slot capacity-1 receives the terminator instead of the
// character; beyond the capacity characters are only counted.
void FMT_PutChar(FMT_OUTPUT* out, int c);
void FMT_PutRepeated(int c, int count, FMT_OUTPUT* out);
