// fmtx.h: the small buffer formatter with run-time extension conversions,
// used for short texts (sizes, dates, the out-of-memory message).
#pragma once

#include <cstdarg>
#include "foundation/types.h"

struct FMTX_BUFFER {
  char* buffer;   // destination
  I32 capacity;   // size of the destination, terminator included
  I32 length;     // characters produced so far (stored or not); caller sets 0
};

// Optional flush object of the output primitives: its third pointer-sized
// field is called when a stored character leaves the buffer full.
struct FMTX_FLUSH {
  void* reserved0;                  // owner data
  void* reserved1;                  // owner data
  void (*flush)(FMTX_FLUSH* self);  // called on a full buffer, may be null
};

// Flag word of handlers and the number printer.
enum FMTX_FLAGS {
  FMTX_FLAG_LEFT = 0x01,      // '-'
  FMTX_FLAG_PLUS = 0x02,      // '+'
  FMTX_FLAG_BLANK = 0x04,     // ' '
  FMTX_FLAG_ALT = 0x08,       // '#'
  FMTX_FLAG_ZERO = 0x10,      // '0'
  FMTX_FLAG_NEGATIVE = 0x20,  // set by FMTX_PrintSigned only
};

void FMTX_PutChar(FMTX_BUFFER* out, FMTX_FLUSH* flush, int c);
int FMTX_PrintUnsigned(FMTX_BUFFER* out, FMTX_FLUSH* flush, U32 value, int base,
                       int flags, int width, int precision);
int FMTX_PrintSigned(FMTX_BUFFER* out, FMTX_FLUSH* flush, I32 value, int base,
                     int flags, int width, int precision);

// The three primitives handed to extension handlers, in this order.
struct FMTX_PRIMITIVES {
  void (*put_char)(FMTX_BUFFER*, FMTX_FLUSH*, int);
  int (*print_unsigned)(FMTX_BUFFER*, FMTX_FLUSH*, U32, int, int, int, int);
  int (*print_signed)(FMTX_BUFFER*, FMTX_FLUSH*, I32, int, int, int, int);
};

// A handler takes its own arguments from *args (advancing it).
typedef void (*FMTX_HANDLER)(FMTX_BUFFER* out, FMTX_FLUSH* flush,
                             const FMTX_PRIMITIVES* prim, va_list* args,
                             int flags, int width, int precision);

struct FMTX_CONVERSION {
  FMTX_CONVERSION* next;  // next node of the list
  FMTX_HANDLER handler;   // produces the text
  char conversion;        // conversion character it handles
};

// Process-wide list of extension conversions, empty at start.
extern FMTX_CONVERSION* FMTX_Conversions;

// Adds a caller-owned node at the head, unless the character is taken.
void FMTX_AddConversion(FMTX_CONVERSION* node);

int FMTX_Format(FMTX_BUFFER* out, const char* format, va_list args);
int FMTX_Sprintf(char* buffer, int capacity, const char* format, ...);
