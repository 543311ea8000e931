// memcache_store.cpp: the pages of one memory-cache zone in an open-addressing
// hash of page numbers, cut from blocks of pages, and the range operations
// over them.
#include "trace/memcache_store.h"

#include <cstdlib>
#include <cstring>

#include "trace/memcache.h"

enum : U64 { PAGES_PER_BLOCK = 512 };

struct MEMCACHE_BLOCK {
  MEMCACHE_BLOCK* next;                   // the block made before
  MEMCACHE_PAGE pages[PAGES_PER_BLOCK];
};

static U64 _Slot(U64 key, U64 mask) {
  key ^= key >> 29;
  key *= 0xBF58476D1CE4E5B9ull;
  key ^= key >> 32;
  return key & mask;
}

MEMCACHE_PAGE* MEMCACHE_StoreFind(const MEMCACHE_STORE* s, U64 page) {
  if (!s->slots) return nullptr;
  const U64 key = page + 1, mask = s->slots - 1;
  for (U64 i = _Slot(key, mask);; i = (i + 1) & mask) {
    if (s->keys[i] == key) return s->pages[i];
    if (s->keys[i] == 0) return nullptr;
  }
}

static bool _Grow(MEMCACHE_STORE* s) {
  const U64 slots = s->slots ? s->slots * 2 : 1024;
  U64* keys = static_cast<U64*>(calloc(slots, sizeof(U64)));
  MEMCACHE_PAGE** pages = static_cast<MEMCACHE_PAGE**>(malloc(slots * sizeof(MEMCACHE_PAGE*)));
  if (!keys || !pages) {
    free(keys);
    free(pages);
    return false;
  }
  const U64 mask = slots - 1;
  for (U64 j = 0; j < s->slots; j++) {
    if (!s->keys[j]) continue;
    U64 i = _Slot(s->keys[j], mask);
    while (keys[i]) i = (i + 1) & mask;
    keys[i] = s->keys[j];
    pages[i] = s->pages[j];
  }
  free(s->keys);
  free(s->pages);
  s->keys = keys;
  s->pages = pages;
  s->slots = slots;
  return true;
}

MEMCACHE_PAGE* MEMCACHE_StoreGet(MEMCACHE_STORE* s, U64 page) {
  if (MEMCACHE_PAGE* p = MEMCACHE_StoreFind(s, page)) return p;
  if ((s->used + 1) * 2 > s->slots && !_Grow(s)) return nullptr;
  if (!s->blockLeft) {
    MEMCACHE_BLOCK* b = static_cast<MEMCACHE_BLOCK*>(malloc(sizeof(MEMCACHE_BLOCK)));
    if (!b) return nullptr;
    b->next = s->blocks;
    s->blocks = b;
    s->blockLeft = PAGES_PER_BLOCK;
  }
  MEMCACHE_PAGE* p = &s->blocks->pages[PAGES_PER_BLOCK - s->blockLeft--];
  memset(p->data, 0, sizeof p->data);
  memset(p->states, 3, sizeof p->states);
  const U64 key = page + 1, mask = s->slots - 1;
  U64 i = _Slot(key, mask);
  while (s->keys[i]) i = (i + 1) & mask;
  s->keys[i] = key;
  s->pages[i] = p;
  s->used++;
  return p;
}

void MEMCACHE_StoreInvalidate(MEMCACHE_STORE* s) {
  for (U64 i = 0; i < s->slots; i++)
    if (s->keys[i]) memset(s->pages[i]->states, 3, MEMCACHE_PAGE_SIZE);
}

void MEMCACHE_StoreFree(MEMCACHE_STORE* s) {
  while (MEMCACHE_BLOCK* b = s->blocks) {
    s->blocks = b->next;
    free(b);
  }
  free(s->keys);
  free(s->pages);
  memset(s, 0, sizeof *s);
}

// Calls piece(page number, offset, length, done) for every page-sized piece
// of the range; stops when it returns false.
template <typename F>
static void _Pieces(U64 address, U64 length, F piece) {
  for (U64 done = 0; done < length;) {
    const U64 a = address + done, off = a & (MEMCACHE_PAGE_SIZE - 1);
    const U64 n = MEMCACHE_PAGE_SIZE - off < length - done ? MEMCACHE_PAGE_SIZE - off : length - done;
    if (!piece(a / MEMCACHE_PAGE_SIZE, off, n, done)) return;
    done += n;
  }
}

U64 MEMCACHE_StoreWrite(MEMCACHE_STORE* s, U64 address, U64 length, const U8* data, const U8* states) {
  U64 written = 0;
  _Pieces(address, length, [&](U64 page, U64 off, U64 n, U64 done) {
    MEMCACHE_PAGE* p = MEMCACHE_StoreGet(s, page);
    if (!p) return false;
    memcpy(p->data + off, data + done, n);
    if (states) memcpy(p->states + off, states + done, n);
    else memset(p->states + off, 0, n);
    written += n;
    return true;
  });
  return written;
}

U64 MEMCACHE_StoreSetStates(MEMCACHE_STORE* s, U64 address, U64 length, I32 state) {
  U64 set = 0;
  _Pieces(address, length, [&](U64 page, U64 off, U64 n, U64) {
    // A byte never cached is in state 3 already.
    MEMCACHE_PAGE* p = state == MEMCACHE_UNKNOWN ? MEMCACHE_StoreFind(s, page) : MEMCACHE_StoreGet(s, page);
    if (p) memset(p->states + off, (U8)state, n);
    else if (state != MEMCACHE_UNKNOWN) return false;
    set += n;
    return true;
  });
  return set;
}

I32 MEMCACHE_StoreRead(const MEMCACHE_STORE* s, U64 address, U64 length, U8* data, U8* states) {
  I32 state = -1;
  _Pieces(address, length, [&](U64 page, U64 off, U64 n, U64 done) {
    const MEMCACHE_PAGE* p = MEMCACHE_StoreFind(s, page);
    if (p) {
      if (data) memcpy(data + done, p->data + off, n);
      if (states) memcpy(states + done, p->states + off, n);
    } else {
      if (data) memset(data + done, 0, n);
      if (states) memset(states + done, 3, n);
    }
    // States handed out are judged once, over the whole range, below.
    if (states) return true;
    const I32 st = p ? MEMCACHE_PieceState(p->states + off, n) : MEMCACHE_UNKNOWN;
    state = state < 0 ? st : MEMCACHE_CombineStates(state, st);
    // Without bytes to hand out, the worst state ends the walk.
    return data || state != MEMCACHE_UNKNOWN;
  });
  if (states && length) return MEMCACHE_PieceState(states, length);
  return state < 0 ? MEMCACHE_UNKNOWN : state;
}

bool MEMCACHE_StoreFindState(const MEMCACHE_STORE* s, U64 address, U64 length, I32 state, U64* found) {
  bool hit = false;
  _Pieces(address, length, [&](U64 page, U64 off, U64 n, U64 done) {
    const MEMCACHE_PAGE* p = MEMCACHE_StoreFind(s, page);
    if (!p) {
      if (state != MEMCACHE_UNKNOWN) return true;
      *found = address + done;
      hit = true;
      return false;
    }
    const U8* at = static_cast<const U8*>(memchr(p->states + off, (U8)state, n));
    if (!at) return true;
    *found = page * MEMCACHE_PAGE_SIZE + (U64)(at - p->states);
    hit = true;
    return false;
  });
  return hit;
}
