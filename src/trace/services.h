// services.h: what the data stores need from the layers above them (the
// snapshot layer's last-error text, the code ranges of the instruction cache),
// and the bounded reader through which every snapshot section is loaded.
// GUI thread only.
#pragma once

#include "foundation/os/sys.h"
#include "foundation/types.h"

/* Services the stores need from above; a null slot means "none". */
struct TRACE_SERVICES {
  // Receives a store's save or load failure text (already cut to 511
  // characters). Null: the text is kept here and read with TRACE_GetLastError.
  void (*setLastError)(const char* text);
  // Fills up to capacity {start, size in bytes} pairs of the instruction
  // cache's code ranges and returns how many exist. Null: there are none, so
  // counter sections are saved without ranges.
  U32 (*codeRanges)(U32 capacity, U64* pairs);
};

void TRACE_SetServices(const TRACE_SERVICES* services);
const TRACE_SERVICES* TRACE_GetServices();

enum { TRACE_ERROR_TEXT_SIZE = 512 };

// Hands a failure text to the snapshot layer (or keeps it here).
void TRACE_SetLastError(const char* text);
// The text kept here by the last TRACE_SetLastError without a hook.
const char* TRACE_GetLastError();

// A reader over one section of a compressed stream. It knows how many bytes
// the section's size field promised and refuses to read past them; the first
// failure sticks, later reads return zeros, so loaders read straight through
// and test once.
struct TRACE_SECTION_READER {
  SYS_FILE_HANDLE stream;    // the compressed read stream
  U64 left;                  // bytes of the section not read yet
  bool failed;               // a read failed or went past the section
};

void TRACE_ReaderBegin(TRACE_SECTION_READER* r, SYS_FILE_HANDLE stream, U64 size);
// Reads n bytes into buffer; on any failure the buffer is zeroed.
bool TRACE_ReaderRead(TRACE_SECTION_READER* r, void* buffer, U64 n);
U64 TRACE_ReaderU64(TRACE_SECTION_READER* r);
U32 TRACE_ReaderU32(TRACE_SECTION_READER* r);
