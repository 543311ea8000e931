// pagestore.h: paged value stores: fixed-size values over a huge, sparsely
// used index range, in a radix tree of pages created on first write. Ten
// stores exist side by side in a static table. GUI thread only (the
// instruction-information cache: its user's thread).
#pragma once

#include "foundation/types.h"

enum { PAGESTORE_SLOTS = 10, PAGESTORE_NO_SLOT = 255 };
enum { PAGESTORE_WRITE = 0, PAGESTORE_READ = 1 };

struct PAGE_STORE {
  U64 total;          // indexes the store covers; 0 marks a free slot
  U64 pageSize;       // values per page and children per inner node
  U64 valueSize;      // bytes per value
  U64 written;        // values written since the store was last emptied
  U8 ownsValues;      // every value is a pointer to a block freed with the pages
  void* root;         // root node, null while nothing was written
  I32 mode;           // PAGESTORE_WRITE or PAGESTORE_READ, set before each copy
};

extern PAGE_STORE PAGESTORE_Table[PAGESTORE_SLOTS];
extern U8 PAGESTORE_InUse;   // slots in use

// Takes the first free slot for a store of these parameters; its number, or
// PAGESTORE_NO_SLOT when all are taken or a parameter is 0.
U8 PAGESTORE_Create(U64 total, U64 pageSize, U64 valueSize, bool ownsValues);
// The store of a slot in use, else null.
PAGE_STORE* PAGESTORE_Get(U8 slot);

// Copies count values between the tree and buffer, starting at index first;
// returns the number of values copied. Read mode leaves the buffer part of a
// missing page untouched.
U64 PAGESTORE_Copy(PAGE_STORE* store, I32 mode, U64 first, U64 count, void* buffer);
// One run inside one leaf, from the node in *slot (covering span indexes from base).
U64 PAGESTORE_CopyRun(PAGE_STORE* store, void** slot, U64 base, U64 span, U64 index, U64 run, void* buffer);
U64 PAGESTORE_CopyIn(void* leaf, U64 leafBase, U64 index, U64 run, U64 valueSize, const void* source);
U64 PAGESTORE_CopyOut(const void* leaf, U64 leafBase, U64 index, U64 run, U64 valueSize, void* destination);
void PAGESTORE_FreeTree(PAGE_STORE* store, void** slot);
void PAGESTORE_Free(U8 slot);
// Empties the store (frees the tree), keeping the slot.
void PAGESTORE_Clear(PAGE_STORE* store);
// Calls visit for every existing leaf in index order with its first index
// and its page of values.
void PAGESTORE_ForEachLeaf(const PAGE_STORE* store, void (*visit)(U64 first, const void* values, void* context),
                           void* context);
