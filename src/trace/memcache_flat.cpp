// memcache_flat.cpp: the target-memory cache for the 32-bit address space:
// per zone a store of small pages (memcache_store.h); ranges are cut at 2^32.
#include <cstring>

#include "trace/memcache.h"
#include "trace/memcache_store.h"

enum : U64 { SPACE = 0x100000000ull };

struct FLAT_ZONE {
  char name[MEMCACHE_NAME_SIZE];   // stored form, cut to 127 characters
  MEMCACHE_STORE store;            // the zone's pages
};

static FLAT_ZONE _zones[MEMCACHE_MAX_ZONES];
static U32 _zoneCount;
static I32 _bigEndian;

static FLAT_ZONE* _FindZone(const char* name) {
  char stored[MEMCACHE_NAME_SIZE];
  MEMCACHE_StoredName(name, stored);
  for (U32 i = 0; i < _zoneCount; i++)
    if (memcmp(_zones[i].name, stored, MEMCACHE_NAME_SIZE) == 0) return &_zones[i];
  return nullptr;
}

static FLAT_ZONE* _GetZone(const char* name) {
  if (FLAT_ZONE* z = _FindZone(name)) return z;
  if (_zoneCount >= MEMCACHE_MAX_ZONES) return nullptr;
  FLAT_ZONE* z = &_zones[_zoneCount++];
  MEMCACHE_StoredName(name, z->name);
  return z;
}

// The length of the range cut at 2^32 (address below it).
static U64 _Cut(U64 address, U64 length) { return length > SPACE - address ? SPACE - address : length; }

void MEMCACHE_FlatEnd() {
  for (FLAT_ZONE& z : _zones) {
    MEMCACHE_StoreFree(&z.store);
    memset(z.name, 0, sizeof z.name);
  }
  _zoneCount = 0;
}

void* MEMCACHE_FlatStart(I32 bigEndian) {
  MEMCACHE_FlatEnd();
  _bigEndian = bigEndian;
  return _GetZone(nullptr);
}

void MEMCACHE_FlatInvalidateAll() {
  for (U32 i = 0; i < _zoneCount; i++) MEMCACHE_StoreInvalidate(&_zones[i].store);
}

void MEMCACHE_FlatInvalidateZone(const char* zone) {
  if (FLAT_ZONE* z = _FindZone(zone)) MEMCACHE_StoreInvalidate(&z->store);
}

I32 MEMCACHE_FlatWrite(const char* zone, U64 address, U32 length, const void* data, const U8* states) {
  FLAT_ZONE* z = _GetZone(zone);
  if (!z || !data || length == 0 || address >= SPACE) return -1;
  return (I32)MEMCACHE_StoreWrite(&z->store, address, _Cut(address, length), static_cast<const U8*>(data), states);
}

I32 MEMCACHE_FlatWriteValue(const char* zone, U64 address, U32 width, const void* value) {
  if ((width != 1 && width != 2 && width != 4 && width != 8) || !value || address > SPACE - width) return -1;
  U8 b[8] = {0};
  memcpy(b, value, width);
  if (_bigEndian == 1) MEMCACHE_Swap(b, width);
  return MEMCACHE_FlatWrite(zone, address, width, b, nullptr) == (I32)width ? 0 : -1;
}

I32 MEMCACHE_FlatSetStates(const char* zone, U64 address, U32 length, I32 state) {
  FLAT_ZONE* z = _GetZone(zone);
  if (!z || length == 0 || address >= SPACE) return 0;
  return (I32)MEMCACHE_StoreSetStates(&z->store, address, _Cut(address, length), state);
}

I32 MEMCACHE_FlatRead(const char* zone, U64 address, U32 length, void* data, U8* states) {
  FLAT_ZONE* z = _FindZone(zone);
  if (!z || length == 0 || address >= SPACE) return 3;
  const U64 n = _Cut(address, length);
  U8* dst = static_cast<U8*>(data);
  // The part past 2^32 reads as never cached.
  if (n < length) {
    if (dst) memset(dst + n, 0, length - n);
    if (states) memset(states + n, 3, length - n);
  }
  const I32 s = MEMCACHE_StoreRead(&z->store, address, n, dst, states);
  return n < length ? MEMCACHE_CombineStates(s, 3) : s;
}

I32 MEMCACHE_FlatReadValue(const char* zone, U64 address, U32 width, void* value) {
  FLAT_ZONE* z = _FindZone(zone);
  if (!z || (width != 1 && width != 2 && width != 4 && width != 8) || address > SPACE - width) return 3;
  U8 b[8] = {0};
  I32 s = MEMCACHE_FlatRead(zone, address, width, b, nullptr);
  if (s != 0) return s;
  if (_bigEndian == 1) MEMCACHE_Swap(b, width);
  if (value) memcpy(value, b, width);
  return 0;
}

I32 MEMCACHE_FlatGetState(const char* zone, U64 address, U32 length) {
  FLAT_ZONE* z = _FindZone(zone);
  if (!z || length == 0 || address >= SPACE) return 3;
  return MEMCACHE_StoreRead(&z->store, address, _Cut(address, length), nullptr, nullptr);
}

I32 MEMCACHE_FlatFindState(const char* zone, U64 address, U32 length, I32 state, U64* found) {
  if (found) *found = ~0ull;
  FLAT_ZONE* z = _FindZone(zone);
  if (!z || length == 0 || address >= SPACE) return -1;
  U64 at = ~0ull;
  if (MEMCACHE_StoreFindState(&z->store, address, _Cut(address, length), state, &at) && found) *found = at;
  return 0;
}
