// elf_dieindex.h: the DIEs of an open file and their per-DIE records, by
// slot of the offset space: 8 bytes per entry (open addressing while the
// load fills them, sorted by key once it is done) and a 16-byte record per
// DIE, not a word per byte of debugging information.
// Caller holds the reader's lock.
#pragma once

#include "foundation/types.h"

#include <cstdint>

struct DwarfDie;
struct ELF_DIE_EXTRA;

struct ELF_DIE_SLOT {
  U32 key;              // slot + 1; 0 marks an empty entry
  U32 record;           // number of its record
};

// What a record knows of its DIE.
enum { ELF_DIE_NONE = 0, ELF_DIE_MARKED = 1, ELF_DIE_READ = 2 };

// Per-DIE record. Records never move: a pointer to one stays valid until
// the index is freed.
struct ELF_DIE_INFO {
  U32 parent;           // offset of the parent DIE (same section)
  U32 extra;            // 1 + number of its extra record in the index; 0 until a DIE, link, list or text is kept
  U16 tag;              // the DIE's tag
  U8 visited;           // offered to the collectors
  U8 state;             // ELF_DIE_NONE, _MARKED (registered, read on first use) or _READ (in extra)
};

struct ELF_DIE_INDEX {
  ELF_DIE_SLOT* entries;  // capacity entries
  U64 entriesMapped;    // bytes of the mapping holding them; 0 when on the heap
  U64 capacity;         // entries allocated
  U64 space;            // slots of the offset space
  U64 scale;            // capacity / (space + 1), 32-bit fixed point
  U64 count;            // entries in use, and records made
  ELF_DIE_INFO** blocks;  // records, ELF_DIE_INDEX_BLOCK to a block
  U64 blockCount;
  U8* recordPages;      // mapping the blocks lie in, room for a record per slot; null: blocks on the heap
  U64 recordPagesSize;  // its bytes
  U64 recordPagesReady; // bytes of it made present
  ELF_DIE_EXTRA** extras; // extra records (owned by the caller), by number
  U64 extraCount, extraCap;
  bool fitted;          // sized for its entries (ELFAPI_DieIndexFit): entries sorted by key
  U32* buckets;         // fitted: first entry of each bucket of keys, one more at the end
  U64 bucketShift;      // fitted: a key's bucket is key >> bucketShift
  U64 bucketCount;
  // Entries added once fitted, hashed: the fitted table stays as it is.
  ELF_DIE_SLOT* late;
  U64 lateCapacity;     // a power of two; 0 while there are none
  U64 lateCount;
};

enum { ELF_DIE_INDEX_BLOCK = 4096 };

// An index sized for about expected DIEs in an offset space of the given
// size (under 4 GiB); null when memory runs out or the space is too large.
ELF_DIE_INDEX* ELFAPI_DieIndexCreate(U64 expected, U64 space);
void ELFAPI_DieIndexFree(ELF_DIE_INDEX* index);
// Entries sorted into a table that holds them alone; false when memory
// runs out or when fitted already (the index stays as it was). Entries
// found before are no longer valid; records stay. Entries added later go
// into a table of their own, sized for them.
bool ELFAPI_DieIndexFit(ELF_DIE_INDEX* index);
// Entry of a slot, or null. Valid until the next insertion.
ELF_DIE_SLOT* ELFAPI_DieIndexFind(const ELF_DIE_INDEX* index, U64 slot);
// Entry of a slot, inserted with a zero-filled record when absent; null
// when memory runs out. Valid until the next insertion.
ELF_DIE_SLOT* ELFAPI_DieIndexAdd(ELF_DIE_INDEX* index, U64 slot);
// Record of an entry (stable), or null.
inline ELF_DIE_INFO* ELFAPI_DieIndexRecord(const ELF_DIE_INDEX* index, const ELF_DIE_SLOT* e) {
  return e ? &index->blocks[e->record / ELF_DIE_INDEX_BLOCK][e->record % ELF_DIE_INDEX_BLOCK] : nullptr;
}
// Extra record of a record, or null.
inline ELF_DIE_EXTRA* ELFAPI_DieIndexExtra(const ELF_DIE_INDEX* index, const ELF_DIE_INFO* info) {
  return index && info && info->extra ? index->extras[info->extra - 1] : nullptr;
}
// Gives a record without one its extra record; false when memory runs out.
bool ELFAPI_DieIndexSetExtra(ELF_DIE_INDEX* index, ELF_DIE_INFO* info, ELF_DIE_EXTRA* extra);
// Record number n (below count).
inline ELF_DIE_INFO* ELFAPI_DieIndexRecordAt(const ELF_DIE_INDEX* index, U64 n) {
  return &index->blocks[n / ELF_DIE_INDEX_BLOCK][n % ELF_DIE_INDEX_BLOCK];
}
