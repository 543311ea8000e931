// regcache.h: the register cache: values read from the halted target, by
// register index and by register name (a ring of the 1000 newest names).
#pragma once

#include "foundation/types.h"

enum {
  REGCACHE_RING_SIZE = 1000,
  REGCACHE_MAX_REGS = 1024,     // room of the by-index tables
  REGCACHE_NAME_SIZE = 128      // longest name kept, NUL included
};

enum { REGCACHE_VALID = 0, REGCACHE_DISABLED = 1, REGCACHE_INVALID = 3 };

struct REGCACHE_ENTRY {
  I32 hash;                        // djb2 of the name; a quick reject before the name compare
  U64 value;
  U8 status;                       // REGCACHE_VALID or REGCACHE_INVALID
  char name[REGCACHE_NAME_SIZE];   // the name itself: hashes alone collide
};

// The target-data cache sets enabled and regCount and invalidates.
struct REGCACHE_STATE {
  I32 enabled;                          // every function does nothing while 0
  U32 regCount;                         // registers by index
  U64 values[REGCACHE_MAX_REGS];
  U8 status[REGCACHE_MAX_REGS];
  REGCACHE_ENTRY ring[REGCACHE_RING_SIZE];
  U32 writeIndex;                       // 0..999
  U32 entryCount;                       // 0..1000
};

extern REGCACHE_STATE REGCACHE_State;

int REGCACHE_StoreByName(const char* name, U64 value);
int REGCACHE_StoreByIndex(U32 n, const U32* indexes, const U64* values);
// Status of the newest entry of the name (0 valid, 3 invalidated), its value
// in *value; 3 when none matches, 1 while the cache is disabled.
int REGCACHE_LookupByName(const char* name, U64* value);
void REGCACHE_Invalidate(void);
