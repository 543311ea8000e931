// memcache_radix.cpp: the target-memory cache for 64-bit addresses: per zone
// a sparse radix tree of 65,536-way nodes over the whole address space whose
// leaves are 64 KiB pages of data and states. Only touched paths exist.
#include <cstdlib>
#include <cstring>

#include "trace/memcache.h"

enum : U64 { FAN = 0x10000, LEAF_SPAN = 0x10000 };

struct RADIX_LEAF {
  U8* data;     // 65,536 bytes, 0 at creation
  U8* states;   // 65,536 states, 3 at creation
};

struct RADIX_NODE {
  U64 base;               // first address covered
  U64 span;               // addresses covered (all ones for the root)
  void* children[FAN];    // inner nodes, or leaves below a span of 2^32
};

struct RADIX_ZONE {
  char name[MEMCACHE_NAME_SIZE];   // stored form, cut to 127 characters
  RADIX_NODE* root;                // created on the zone's first range operation
};

static RADIX_ZONE _zones[MEMCACHE_MAX_ZONES];
static U32 _zoneCount;
static I32 _bigEndian;

// Leaf operations, one per kind of range operation.
enum { VISIT_WRITE, VISIT_SET_STATES, VISIT_GET_STATE, VISIT_READ, VISIT_FIND };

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
  z->root = nullptr;
  return z;
}

static RADIX_NODE* _NewNode(U64 base, U64 span) {
  RADIX_NODE* n = static_cast<RADIX_NODE*>(calloc(1, sizeof(RADIX_NODE)));
  if (n) {
    n->base = base;
    n->span = span;
  }
  return n;
}

static RADIX_LEAF* _NewLeaf() {
  RADIX_LEAF* l = static_cast<RADIX_LEAF*>(calloc(1, sizeof(RADIX_LEAF)));
  if (!l) return nullptr;
  l->data = static_cast<U8*>(calloc(1, LEAF_SPAN));
  l->states = static_cast<U8*>(malloc(LEAF_SPAN));
  if (!l->data || !l->states) {
    free(l->data);
    free(l->states);
    free(l);
    return nullptr;
  }
  memset(l->states, 3, LEAF_SPAN);
  return l;
}

// The leaf holding address, with every missing node on the way created.
static RADIX_LEAF* _Leaf(RADIX_ZONE* z, U64 address) {
  if (!z->root && !(z->root = _NewNode(0, ~0ull))) return nullptr;
  void** slot = &z->root->children[address >> 48];
  U64 base = address & 0xFFFF000000000000ull, span = 1ull << 48;
  while (span > LEAF_SPAN) {
    if (!*slot && !(*slot = _NewNode(base, span))) return nullptr;
    U64 childSpan = span / FAN;
    U64 child = (address - base) / childSpan;
    base += childSpan * child;
    slot = &static_cast<RADIX_NODE*>(*slot)->children[child];
    span = childSpan;
  }
  if (!*slot) *slot = _NewLeaf();
  return static_cast<RADIX_LEAF*>(*slot);
}

// Runs one kind of leaf operation over [address, address + length), piece by
// piece. Returns the bytes done (write, set states), the combined state (get
// state, read) or, for find, 1 with *match set at the first match, else 0.
// *failed tells that a leaf could not be made.
static I64 _Visit(RADIX_ZONE* z, int kind, U64 address, U64 length, const U8* in, U8* data, U8* states,
                  I32 state, bool* failed, U64* match = nullptr) {
  I64 result = 0;
  I32 combined = -1;
  *failed = false;
  for (U64 done = 0; done < length;) {
    U64 a = address + done, off = a & (LEAF_SPAN - 1);
    U64 n = LEAF_SPAN - off < length - done ? LEAF_SPAN - off : length - done;
    RADIX_LEAF* l = _Leaf(z, a);
    if (!l) {
      *failed = true;
      if (kind == VISIT_READ || kind == VISIT_GET_STATE) {
        if (data) memset(data + done, 0, n);
        if (states) memset(states + done, 3, n);
        combined = 3;
        done += n;
        continue;
      }
      break;
    }
    switch (kind) {
      case VISIT_WRITE:
        memcpy(l->data + off, in + done, n);
        if (states) memcpy(l->states + off, states + done, n);
        else memset(l->states + off, 0, n);
        result += (I64)n;
        break;
      case VISIT_SET_STATES:
        memset(l->states + off, (U8)state, n);
        result += (I64)n;
        break;
      case VISIT_READ:
        if (data) memcpy(data + done, l->data + off, n);
        if (states) memcpy(states + done, l->states + off, n);
        [[fallthrough]];
      case VISIT_GET_STATE: {
        I32 s = MEMCACHE_PieceState(l->states + off, n);
        combined = combined < 0 ? s : MEMCACHE_CombineStates(combined, s);
        break;
      }
      case VISIT_FIND: {
        const U8* hit = static_cast<const U8*>(memchr(l->states + off, (U8)state, n));
        if (hit) {
          *match = a - off + (U64)(hit - l->states);
          return 1;
        }
        break;
      }
    }
    done += n;
  }
  if (kind == VISIT_READ || kind == VISIT_GET_STATE) return combined < 0 ? 3 : combined;
  return result;
}

// A range is refused when it is empty or passes 2^64.
static inline bool _RangeOk(U64 address, U64 length) { return length != 0 && length - 1 <= ~address; }

static void _FreeNode(void* node, U64 span) {
  if (!node) return;
  if (span <= LEAF_SPAN) {
    RADIX_LEAF* l = static_cast<RADIX_LEAF*>(node);
    free(l->data);
    free(l->states);
    free(l);
    return;
  }
  RADIX_NODE* n = static_cast<RADIX_NODE*>(node);
  U64 childSpan = span == ~0ull ? 1ull << 48 : span / FAN;
  for (void* c : n->children) _FreeNode(c, childSpan);
  free(n);
}

static void _InvalidateNode(void* node, U64 span) {
  if (!node) return;
  if (span <= LEAF_SPAN) {
    memset(static_cast<RADIX_LEAF*>(node)->states, 3, LEAF_SPAN);
    return;
  }
  U64 childSpan = span == ~0ull ? 1ull << 48 : span / FAN;
  for (void* c : static_cast<RADIX_NODE*>(node)->children) _InvalidateNode(c, childSpan);
}

void MEMCACHE_RadixEnd() {
  for (RADIX_ZONE& z : _zones) {
    _FreeNode(z.root, ~0ull);
    z.root = nullptr;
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
  for (U32 i = 0; i < _zoneCount; i++) _InvalidateNode(_zones[i].root, ~0ull);
}

void MEMCACHE_RadixInvalidateZone(const char* zone) {
  if (RADIX_ZONE* z = _FindZone(zone)) _InvalidateNode(z->root, ~0ull);
}

I32 MEMCACHE_RadixWrite(const char* zone, U64 address, U32 length, const void* data, const U8* states) {
  RADIX_ZONE* z = _GetZone(zone);
  if (!z || !data || !_RangeOk(address, length)) return -1;
  bool failed;
  return (I32)_Visit(z, VISIT_WRITE, address, length, static_cast<const U8*>(data), nullptr, const_cast<U8*>(states),
                     0, &failed);
}

I32 MEMCACHE_RadixSetStates(const char* zone, U64 address, U32 length, I32 state) {
  RADIX_ZONE* z = _GetZone(zone);
  if (!z || !_RangeOk(address, length)) return 0;
  bool failed;
  return (I32)_Visit(z, VISIT_SET_STATES, address, length, nullptr, nullptr, nullptr, state, &failed);
}

I32 MEMCACHE_RadixRead(const char* zone, U64 address, U32 length, void* data, U8* states) {
  RADIX_ZONE* z = _FindZone(zone);
  if (!z || !_RangeOk(address, length)) return 3;
  bool failed;
  return (I32)_Visit(z, VISIT_READ, address, length, nullptr, static_cast<U8*>(data), states, 0, &failed);
}

I32 MEMCACHE_RadixGetState(const char* zone, U64 address, U32 length) {
  RADIX_ZONE* z = _FindZone(zone);
  if (!z || !_RangeOk(address, length)) return 3;
  bool failed;
  return (I32)_Visit(z, VISIT_GET_STATE, address, length, nullptr, nullptr, nullptr, 0, &failed);
}

I32 MEMCACHE_RadixFindState(const char* zone, U64 address, U32 length, I32 state, U64* found) {
  if (found) *found = ~0ull;
  RADIX_ZONE* z = _FindZone(zone);
  if (!z || !_RangeOk(address, length)) return -1;
  bool failed;
  U64 at = 0;
  if (_Visit(z, VISIT_FIND, address, length, nullptr, nullptr, nullptr, state, &failed, &at) != 1) return -1;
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
