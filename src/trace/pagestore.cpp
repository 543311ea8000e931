// pagestore.cpp: the paged value stores: radix trees whose inner nodes fan out
// page-size ways and whose leaves hold one page of values.
#include "trace/pagestore.h"

#include <cstdlib>
#include <cstring>

// Stores sit in a static table and are named by slot number; a nonzero total is what marks a slot
// as taken. A copy is cut into runs that each stay inside one page, and each run walks from the
// root to its leaf, with writes making the missing nodes on the way. Nodes carry no type tag: the
// span reached in the walk tells an inner node from a leaf, so copying, visiting and freeing must
// all divide spans through _ChildSpan.
PAGE_STORE PAGESTORE_Table[PAGESTORE_SLOTS];
U8 PAGESTORE_InUse;

// An inner node; the children array follows the header in the same block.
struct PS_INNER {
  U64 base;      // first index covered
  U64 span;      // indexes covered
  void* children[1];
};

// A leaf: the holder of one page of values.
struct PS_LEAF {
  U8* values;    // page-size values, zero-filled at creation
};

// A total of ~0 stands for the full 2^64 range, which a U64 cannot hold. With 256 values per page,
// ~0 / 256 is 2^56 - 1, and the added 1 makes the child span an exact 2^56.
static inline U64 _ChildSpan(const PAGE_STORE* s, U64 span) {
  return span == ~0ull ? span / s->pageSize + 1 : span / s->pageSize;
}

U8 PAGESTORE_Create(U64 total, U64 pageSize, U64 valueSize, bool ownsValues) {
  if (!total || !pageSize || !valueSize) return PAGESTORE_NO_SLOT;
  for (U8 i = 0; i < PAGESTORE_SLOTS; i++) {
    PAGE_STORE& s = PAGESTORE_Table[i];
    if (s.total) continue;
    s = PAGE_STORE();
    s.total = total;
    s.pageSize = pageSize;
    s.valueSize = valueSize;
    s.ownsValues = ownsValues ? 1 : 0;
    PAGESTORE_InUse++;
    return i;
  }
  return PAGESTORE_NO_SLOT;
}

PAGE_STORE* PAGESTORE_Get(U8 slot) {
  if (slot >= PAGESTORE_SLOTS || !PAGESTORE_Table[slot].total) return nullptr;
  return &PAGESTORE_Table[slot];
}

U64 PAGESTORE_CopyIn(void* leaf, U64 leafBase, U64 index, U64 run, U64 valueSize, const void* source) {
  if (!leaf || !source) return 0;
  memcpy(static_cast<PS_LEAF*>(leaf)->values + (index - leafBase) * valueSize, source, run * valueSize);
  return run;
}

U64 PAGESTORE_CopyOut(const void* leaf, U64 leafBase, U64 index, U64 run, U64 valueSize, void* destination) {
  if (!leaf || !destination) return 0;
  memcpy(destination, static_cast<const PS_LEAF*>(leaf)->values + (index - leafBase) * valueSize, run * valueSize);
  return run;
}

// The zeroed memory matters: a null child means a page never written, and values read as 0 until
// set. PS_INNER already holds one child pointer, so only pageSize - 1 more are added.
static void* _NewNode(const PAGE_STORE* s, U64 base, U64 span) {
  if (span > s->pageSize) {
    PS_INNER* n = static_cast<PS_INNER*>(calloc(1, sizeof(PS_INNER) + (s->pageSize - 1) * sizeof(void*)));
    if (!n) return nullptr;
    n->base = base;
    n->span = span;
    return n;
  }
  PS_LEAF* l = static_cast<PS_LEAF*>(calloc(1, sizeof(PS_LEAF)));
  if (!l) return nullptr;
  l->values = static_cast<U8*>(calloc(s->pageSize, s->valueSize));
  if (!l->values) {
    free(l);
    return nullptr;
  }
  return l;
}

// With 65536 indexes and 256 per page, index 0x1234 takes child 0x12, base becomes 0x1200 and the
// value sits at 0x34 in the leaf. If an allocation fails, the nodes made so far stay linked in the
// tree and are freed with it.
U64 PAGESTORE_CopyRun(PAGE_STORE* s, void** slot, U64 base, U64 span, U64 index, U64 run, void* buffer) {
  bool reading = s->mode == PAGESTORE_READ;
  for (;;) {
    if (!*slot) {
      if (reading) return 0;
      *slot = _NewNode(s, base, span);
      if (!*slot) return 0;
    }
    if (span <= s->pageSize) break;
    U64 childSpan = _ChildSpan(s, span);
    U64 child = (index - base) / childSpan;
    base += childSpan * child;
    slot = &static_cast<PS_INNER*>(*slot)->children[child];
    span = childSpan;
  }
  if (reading) return PAGESTORE_CopyOut(*slot, base, index, run, s->valueSize, buffer);
  return PAGESTORE_CopyIn(*slot, base, index, run, s->valueSize, buffer);
}

U64 PAGESTORE_Copy(PAGE_STORE* s, I32 mode, U64 first, U64 count, void* buffer) {
  // count is compared with total - first because first + count could wrap; the test of first
  // before it keeps the subtraction from going below 0.
  if (!s || !buffer || !s->total || count == 0 || first >= s->total || count > s->total - first) return 0;
  s->mode = mode;
  U8* buf = static_cast<U8*>(buffer);
  U64 last = first + count - 1, done = 0;
  // With 256 values per page, first 250 and count 10 give a run of 6 from 250 and a run of 4 from
  // 256, the second starting 6 values into the buffer.
  for (U64 p = first / s->pageSize; p <= last / s->pageSize; p++) {
    U64 start = p * s->pageSize > first ? p * s->pageSize : first;
    U64 end = last - p * s->pageSize < s->pageSize ? last + 1 : (p + 1) * s->pageSize;
    done += PAGESTORE_CopyRun(s, &s->root, 0, s->total, start, end - start, buf + (start - first) * s->valueSize);
  }
  return done;
}

static void _FreeNode(PAGE_STORE* s, void* node, U64 span) {
  if (span > s->pageSize) {
    PS_INNER* n = static_cast<PS_INNER*>(node);
    U64 childSpan = _ChildSpan(s, span);
    for (U64 i = 0; i < s->pageSize; i++)
      if (n->children[i]) _FreeNode(s, n->children[i], childSpan);
    free(n);
    return;
  }
  PS_LEAF* l = static_cast<PS_LEAF*>(node);
  // Owned values are read as pointers, so valueSize must be the size of a pointer. Entries never
  // written are null, which free ignores.
  if (s->ownsValues) {
    void** values = reinterpret_cast<void**>(l->values);
    for (U64 i = 0; i < s->pageSize; i++) free(values[i]);
  }
  free(l->values);
  free(l);
}

// The walk starts with the whole total as its span, so slot must hold a root, not a node further
// down.
void PAGESTORE_FreeTree(PAGE_STORE* s, void** slot) {
  if (!s || !slot || !*slot) return;
  _FreeNode(s, *slot, s->total);
  *slot = nullptr;
}

void PAGESTORE_Clear(PAGE_STORE* s) {
  if (!s) return;
  PAGESTORE_FreeTree(s, &s->root);
  s->written = 0;
}

void PAGESTORE_Free(U8 slot) {
  PAGE_STORE* s = PAGESTORE_Get(slot);
  if (!s) return;
  PAGESTORE_FreeTree(s, &s->root);
  *s = PAGE_STORE();
  PAGESTORE_InUse--;
}

static void _Visit(const PAGE_STORE* s, const void* node, U64 base, U64 span,
                   void (*visit)(U64, const void*, void*), void* context) {
  if (span <= s->pageSize) {
    visit(base, static_cast<const PS_LEAF*>(node)->values, context);
    return;
  }
  const PS_INNER* n = static_cast<const PS_INNER*>(node);
  U64 childSpan = _ChildSpan(s, span);
  for (U64 i = 0; i < s->pageSize; i++)
    if (n->children[i]) _Visit(s, n->children[i], base + i * childSpan, childSpan, visit, context);
}

// The walk goes on reading nodes after each visit, so visit must not clear or free the store.
void PAGESTORE_ForEachLeaf(const PAGE_STORE* s, void (*visit)(U64, const void*, void*), void* context) {
  if (s && s->root && visit) _Visit(s, s->root, 0, s->total, visit, context);
}
