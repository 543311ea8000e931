// memcache_radix.cpp: the target-memory cache for 64-bit addresses: per zone
// a store of small pages (memcache_store.h) over the whole address space;
// a range that passes 2^64 is refused.
#include <cstring>

#include "trace/memcache.h"
#include "trace/memcache_store.h"

struct RADIX_ZONE {
  char name[MEMCACHE_NAME_SIZE];   // stored form, cut to 127 characters
  MEMCACHE_STORE store;            // the zone's pages
};

static RADIX_ZONE _zones[MEMCACHE_MAX_ZONES];
static U32 _zoneCount;
static I32 _bigEndian;

static RADIX_ZONE* _FindZone(const char* name) {
  char stored[MEMCACHE_NAME_SIZE];
  MEMCACHE_StoredName(name, stored);
  for (U32 i = 0; i < _zoneCount; i++)
    if (memcmp(_zones[i].name, stored, MEMCACHE_NAME_SIZE) == 0) return &_zones[i];
  return nullptr;
}

static RADIX_ZONE* _GetZone(const char* name) {
  if (RADIX_ZONE* z = _FindZone(name)) return z;
  if (_zoneCount >= MEMCACHE_MAX_ZONES) return nullptr;
  RADIX_ZONE* z = &_zones[_zoneCount++];
  MEMCACHE_StoredName(name, z->name);
  return z;
}

// A range is refused when it is empty or passes 2^64.
static inline bool _RangeOk(U64 address, U64 length) { return length != 0 && length - 1 <= ~address; }

void MEMCACHE_RadixEnd() {
  for (RADIX_ZONE& z : _zones) {
    MEMCACHE_StoreFree(&z.store);
    memset(z.name, 0, sizeof z.name);
  }
  _zoneCount = 0;
}

void* MEMCACHE_RadixStart(I32 bigEndian) {
  MEMCACHE_RadixEnd();
  _bigEndian = bigEndian;
  return _GetZone(nullptr);
}

void MEMCACHE_RadixInvalidateAll() {
  for (U32 i = 0; i < _zoneCount; i++) MEMCACHE_StoreInvalidate(&_zones[i].store);
}

void MEMCACHE_RadixInvalidateZone(const char* zone) {
  if (RADIX_ZONE* z = _FindZone(zone)) MEMCACHE_StoreInvalidate(&z->store);
}

I32 MEMCACHE_RadixWrite(const char* zone, U64 address, U32 length, const void* data, const U8* states) {
  RADIX_ZONE* z = _GetZone(zone);
  if (!z || !data || !_RangeOk(address, length)) return -1;
  return (I32)MEMCACHE_StoreWrite(&z->store, address, length, static_cast<const U8*>(data), states);
}

I32 MEMCACHE_RadixSetStates(const char* zone, U64 address, U32 length, I32 state) {
  RADIX_ZONE* z = _GetZone(zone);
  if (!z || !_RangeOk(address, length)) return 0;
  return (I32)MEMCACHE_StoreSetStates(&z->store, address, length, state);
}

I32 MEMCACHE_RadixRead(const char* zone, U64 address, U32 length, void* data, U8* states) {
  RADIX_ZONE* z = _FindZone(zone);
  if (!z || !_RangeOk(address, length)) return 3;
  return MEMCACHE_StoreRead(&z->store, address, length, static_cast<U8*>(data), states);
}

I32 MEMCACHE_RadixGetState(const char* zone, U64 address, U32 length) {
  RADIX_ZONE* z = _FindZone(zone);
  if (!z || !_RangeOk(address, length)) return 3;
  return MEMCACHE_StoreRead(&z->store, address, length, nullptr, nullptr);
}

I32 MEMCACHE_RadixFindState(const char* zone, U64 address, U32 length, I32 state, U64* found) {
  if (found) *found = ~0ull;
  RADIX_ZONE* z = _FindZone(zone);
  if (!z || !_RangeOk(address, length)) return -1;
  U64 at = ~0ull;
  if (!MEMCACHE_StoreFindState(&z->store, address, length, state, &at)) return -1;
  if (found) *found = at;
  return 0;
}

I32 MEMCACHE_RadixWriteValue(const char* zone, U64 address, U32 width, const void* value) {
  if ((width != 1 && width != 2 && width != 4 && width != 8) || !value || !_RangeOk(address, width)) return -1;
  U8 b[8] = {0};
  memcpy(b, value, width);
  if (_bigEndian == 1) MEMCACHE_Swap(b, width);
  return MEMCACHE_RadixWrite(zone, address, width, b, nullptr) == (I32)width ? 0 : -1;
}

I32 MEMCACHE_RadixReadValue(const char* zone, U64 address, U32 width, void* value) {
  if (!_FindZone(zone) || (width != 1 && width != 2 && width != 4 && width != 8) || !_RangeOk(address, width))
    return 3;
  U8 b[8] = {0};
  I32 s = MEMCACHE_RadixRead(zone, address, width, b, nullptr);
  if (s != 0) return s;
  if (_bigEndian == 1) MEMCACHE_Swap(b, width);
  if (value) memcpy(value, b, width);
  return 0;
}
