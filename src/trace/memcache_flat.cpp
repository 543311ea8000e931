// memcache_flat.cpp: the target-memory cache for the 32-bit address space:
// per zone a table of 65,536 pages of 64 KiB data followed by 64 KiB states.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "trace/memcache.h"

enum : U64 { PAGE = 0x10000, PAGES = 0x10000, SPACE = 0x100000000ull };

struct FLAT_ZONE {
  char name[MEMCACHE_NAME_SIZE];   // stored form, cut to 127 characters
  U8* pages[PAGES];                // data then states, null until touched
  std::vector<U32> used;           // the touched pages: an invalidation visits these alone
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

static U8* _AllocPage(FLAT_ZONE* z, U64 page) {
  if (page >= PAGES) return nullptr;
  if (!z->pages[page]) {
    U8* p = static_cast<U8*>(malloc(2 * PAGE));
    if (!p) return nullptr;
    memset(p, 0, PAGE);
    memset(p + PAGE, 3, PAGE);
    z->pages[page] = p;
    z->used.push_back(static_cast<U32>(page));
  }
  return z->pages[page];
}

// Calls piece(page number, offset, length, done) for every page-sized piece
// of [address, address + length) cut at 2^32; stops when it returns false.
template <typename F>
static void _Pieces(U64 address, U64 length, F piece) {
  if (length > SPACE - address) length = SPACE - address;
  for (U64 done = 0; done < length;) {
    U64 a = address + done, off = a & (PAGE - 1);
    U64 n = PAGE - off < length - done ? PAGE - off : length - done;
    if (!piece(a >> 16, off, n, done)) return;
    done += n;
  }
}

static I32 _RangeState(FLAT_ZONE* z, U64 address, U64 length) {
  if (!z || length == 0 || address >= SPACE) return 3;
  I32 state = -1;
  _Pieces(address, length, [&](U64 page, U64 off, U64 n, U64) {
    const U8* p = z->pages[page];
    I32 s = p ? MEMCACHE_PieceState(p + PAGE + off, n) : 3;
    state = state < 0 ? s : MEMCACHE_CombineStates(state, s);
    return state != 3;
  });
  return state;
}

void MEMCACHE_FlatEnd() {
  for (FLAT_ZONE& z : _zones) {
    for (U32 page : z.used) {
      free(z.pages[page]);
      z.pages[page] = nullptr;
    }
    z.used.clear();
    memset(z.name, 0, sizeof z.name);
  }
  _zoneCount = 0;
}

void* MEMCACHE_FlatStart(I32 bigEndian) {
  MEMCACHE_FlatEnd();
  _bigEndian = bigEndian;
  return _GetZone(nullptr);
}

static void _Invalidate(FLAT_ZONE* z) {
  if (!z) return;
  for (U32 page : z->used) memset(z->pages[page] + PAGE, 3, PAGE);
}

void MEMCACHE_FlatInvalidateAll() {
  for (U32 i = 0; i < _zoneCount; i++) _Invalidate(&_zones[i]);
}

void MEMCACHE_FlatInvalidateZone(const char* zone) { _Invalidate(_FindZone(zone)); }

I32 MEMCACHE_FlatWrite(const char* zone, U64 address, U32 length, const void* data, const U8* states) {
  FLAT_ZONE* z = _GetZone(zone);
  if (!z || !data || length == 0 || address >= SPACE) return -1;
  const U8* src = static_cast<const U8*>(data);
  U64 written = 0;
  _Pieces(address, length, [&](U64 page, U64 off, U64 n, U64 done) {
    U8* p = _AllocPage(z, page);
    if (!p) return false;
    memcpy(p + off, src + done, n);
    if (states) memcpy(p + PAGE + off, states + done, n);
    else memset(p + PAGE + off, 0, n);
    written += n;
    return true;
  });
  return (I32)written;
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
  U64 set = 0;
  _Pieces(address, length, [&](U64 page, U64 off, U64 n, U64) {
    U8* p = _AllocPage(z, page);
    if (!p) return false;
    memset(p + PAGE + off, (U8)state, n);
    set += n;
    return true;
  });
  return (I32)set;
}

I32 MEMCACHE_FlatRead(const char* zone, U64 address, U32 length, void* data, U8* states) {
  FLAT_ZONE* z = _FindZone(zone);
  if (!z || length == 0 || address >= SPACE) return 3;
  U8* dst = static_cast<U8*>(data);
  I32 state = -1;
  _Pieces(address, length, [&](U64 page, U64 off, U64 n, U64 done) {
    U8* p = _AllocPage(z, page);
    I32 s = 3;
    if (p) {
      if (dst) memcpy(dst + done, p + off, n);
      if (states) memcpy(states + done, p + PAGE + off, n);
      s = MEMCACHE_PieceState(p + PAGE + off, n);
    } else {
      if (dst) memset(dst + done, 0, n);
      if (states) memset(states + done, 3, n);
    }
    state = state < 0 ? s : MEMCACHE_CombineStates(state, s);
    return true;
  });
  return state;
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
  return _RangeState(_FindZone(zone), address, length);
}

I32 MEMCACHE_FlatFindState(const char* zone, U64 address, U32 length, I32 state, U64* found) {
  if (found) *found = ~0ull;
  FLAT_ZONE* z = _FindZone(zone);
  if (!z || length == 0 || address >= SPACE) return -1;
  I32 result = 0;
  _Pieces(address, length, [&](U64 page, U64 off, U64 n, U64) {
    const U8* p = z->pages[page];
    if (!p) {
      result = -1;
      return false;
    }
    const U8* hit = static_cast<const U8*>(memchr(p + PAGE + off, (U8)state, n));
    if (!hit) return true;
    if (found) *found = page * PAGE + (U64)(hit - (p + PAGE));
    return false;
  });
  return result;
}
