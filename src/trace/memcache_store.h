// memcache_store.h: the bytes and states of one memory-cache zone: small
// pages made only where bytes are cached, found through a hash of their
// page numbers, so that the memory held follows the bytes cached however
// far apart they lie. Both cache variants keep their zones in these.
// No locks; the cache's users serialise calls.
#pragma once

#include "foundation/types.h"

enum : U64 { MEMCACHE_PAGE_SIZE = 128 };

struct MEMCACHE_PAGE {
  U8 data[MEMCACHE_PAGE_SIZE];     // 0 at creation
  U8 states[MEMCACHE_PAGE_SIZE];   // 3 at creation
};

struct MEMCACHE_BLOCK;

struct MEMCACHE_STORE {
  U64* keys;                // page number + 1 per slot; 0: empty
  MEMCACHE_PAGE** pages;    // the page of each slot
  U64 slots;                // a power of two, or 0 before the first page
  U64 used;                 // pages made
  MEMCACHE_BLOCK* blocks;   // pages are cut from blocks, the newest first
  U64 blockLeft;            // pages still free in the newest block
};

// The page of a page number, or null when none was made.
MEMCACHE_PAGE* MEMCACHE_StoreFind(const MEMCACHE_STORE* s, U64 page);
// The page of a page number, made when missing; null when out of memory.
MEMCACHE_PAGE* MEMCACHE_StoreGet(MEMCACHE_STORE* s, U64 page);
// Every state back to 3.
void MEMCACHE_StoreInvalidate(MEMCACHE_STORE* s);
// Frees every page; the store is empty again.
void MEMCACHE_StoreFree(MEMCACHE_STORE* s);

// Range operations over [address, address + length); the caller has cut the
// range to its address space. Pages never made hold data 0 in state 3.
// Bytes written, or fewer when a page could not be made.
U64 MEMCACHE_StoreWrite(MEMCACHE_STORE* s, U64 address, U64 length, const U8* data, const U8* states);
// Bytes set, or fewer when a page could not be made; state 3 makes no page.
U64 MEMCACHE_StoreSetStates(MEMCACHE_STORE* s, U64 address, U64 length, I32 state);
// The combined state; data and states (each may be null) are filled.
I32 MEMCACHE_StoreRead(const MEMCACHE_STORE* s, U64 address, U64 length, U8* data, U8* states);
// True with *found the first address in that state; false when none is.
bool MEMCACHE_StoreFindState(const MEMCACHE_STORE* s, U64 address, U64 length, I32 state, U64* found);
