// regcache.cpp: the register cache. The name ring is searched from the
// newest entry back, so a later store of a name hides the earlier ones.
#include "foundation/data/regcache.h"

#include <cstring>

#include "foundation/data/ranges.h"

REGCACHE_STATE REGCACHE_State;

int REGCACHE_StoreByName(const char* name, U64 value) {
  REGCACHE_STATE& s = REGCACHE_State;
  if (!s.enabled || !name || strlen(name) >= REGCACHE_NAME_SIZE) return -1;
  REGCACHE_ENTRY& e = s.ring[s.writeIndex];
  e.hash = (I32)UTIL_HashBytes(name);
  e.value = value;
  e.status = REGCACHE_VALID;
  strcpy(e.name, name);
  s.writeIndex = (s.writeIndex + 1) % REGCACHE_RING_SIZE;
  if (s.entryCount < REGCACHE_RING_SIZE) s.entryCount++;
  return 0;
}

int REGCACHE_StoreByIndex(U32 n, const U32* indexes, const U64* values) {
  REGCACHE_STATE& s = REGCACHE_State;
  if (!s.enabled || n == 0 || !indexes || !values) return -1;
  U32 limit = s.regCount < (U32)REGCACHE_MAX_REGS ? s.regCount : (U32)REGCACHE_MAX_REGS;
  for (U32 i = 0; i < n; i++)
    if (indexes[i] >= limit) return -1;
  for (U32 i = 0; i < n; i++) {
    s.values[indexes[i]] = values[i];
    s.status[indexes[i]] = REGCACHE_VALID;
  }
  return 0;
}

static bool _Matches(const REGCACHE_ENTRY& e, I32 hash, const char* name) {
  return e.hash == hash && strcmp(e.name, name) == 0;
}

int REGCACHE_LookupByName(const char* name, U64* value) {
  REGCACHE_STATE& s = REGCACHE_State;
  if (!s.enabled) return REGCACHE_DISABLED;
  if (!name) return REGCACHE_INVALID;
  I32 hash = (I32)UTIL_HashBytes(name);
  const REGCACHE_ENTRY* hit = nullptr;
  for (U32 i = s.writeIndex; i-- > 0 && !hit;)
    if (_Matches(s.ring[i], hash, name)) hit = &s.ring[i];
  if (s.entryCount == REGCACHE_RING_SIZE)
    for (U32 i = s.entryCount; i-- > s.writeIndex && !hit;)
      if (_Matches(s.ring[i], hash, name)) hit = &s.ring[i];
  if (!hit) return REGCACHE_INVALID;
  if (value) *value = hit->value;
  return hit->status;
}

void REGCACHE_Invalidate(void) {
  REGCACHE_STATE& s = REGCACHE_State;
  memset(s.status, REGCACHE_INVALID, sizeof(s.status));
  // The name ring is emptied by its counts (a lookup reads only the entries
  // stored since): its 140 KB are not written through.
  s.writeIndex = 0;
  s.entryCount = 0;
}
