// services.cpp: the stores' services from above, their last-error text and
// the bounded section reader.
#include "trace/services.h"

#include <cstring>

#include "foundation/compress/lzf.h"

// Holds the one table of hooks that the stores call upwards, the failure text used when no hook
// takes it, and a reader that confines loading to one section. The reader needs TRACE_ReaderBegin
// first; after that its failed flag carries the outcome across any number of reads.
static TRACE_SERVICES _services;
static char _lastError[TRACE_ERROR_TEXT_SIZE];

void TRACE_SetServices(const TRACE_SERVICES* services) {
  // The table is copied, so the caller's may go away; null clears both hooks.
  _services = services ? *services : TRACE_SERVICES();
}

const TRACE_SERVICES* TRACE_GetServices() { return &_services; }

void TRACE_SetLastError(const char* text) {
  // Cutting into a local buffer first also lets text point at _lastError itself.
  char cut[TRACE_ERROR_TEXT_SIZE];
  strncpy(cut, text ? text : "", sizeof cut - 1);
  cut[sizeof cut - 1] = 0;
  if (_services.setLastError) _services.setLastError(cut);
  else memcpy(_lastError, cut, sizeof cut);
}

const char* TRACE_GetLastError() { return _lastError; }

void TRACE_ReaderBegin(TRACE_SECTION_READER* r, SYS_FILE_HANDLE stream, U64 size) {
  r->stream = stream;
  r->left = size;
  r->failed = false;
}

bool TRACE_ReaderRead(TRACE_SECTION_READER* r, void* buffer, U64 n) {
  // Checked before the stream is touched, so an oversized request consumes nothing from it.
  if (!r->failed && n > r->left) r->failed = true;
  if (!r->failed && n && LZF_Read(r->stream, buffer, n) < 0) r->failed = true;
  if (r->failed) {
    memset(buffer, 0, n);
    return false;
  }
  r->left -= n;
  return true;
}

U64 TRACE_ReaderU64(TRACE_SECTION_READER* r) {
  U64 v = 0;
  TRACE_ReaderRead(r, &v, 8);
  return v;
}

U32 TRACE_ReaderU32(TRACE_SECTION_READER* r) {
  U32 v = 0;
  TRACE_ReaderRead(r, &v, 4);
  return v;
}
