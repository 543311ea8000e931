// elf_dieindex.h: the DIEs of an open file and their per-DIE records, by
// slot of the offset space. Open addressing keeps a few words per DIE, not
// a word per byte of debugging information. Caller holds the reader's lock.
#pragma once

#include "foundation/types.h"

#include <cstdint>

struct DwarfDie;
struct ELF_DIE_INFO;

struct ELF_DIE_SLOT {
  U64 key;              // slot + 1; 0 marks an empty entry
  DwarfDie* die;        // registered DIE, ELF_DIE_UNREAD, or null
  ELF_DIE_INFO* info;   // its record, or null
};

// The die of a DIE registered by the load but not read since: it is read
// from the image when first asked for and kept from then on.
static DwarfDie* const ELF_DIE_UNREAD = reinterpret_cast<DwarfDie*>(static_cast<uintptr_t>(1));

struct ELF_DIE_INDEX {
  ELF_DIE_SLOT* entries;  // capacity entries
  U64 capacity;         // entries allocated
  U64 space;            // slots of the offset space
  U64 scale;            // capacity / (space + 1), 32-bit fixed point
  U64 count;            // entries in use
};

// An index sized for about expected DIEs in an offset space of the given
// size; null when memory runs out.
ELF_DIE_INDEX* ELFAPI_DieIndexCreate(U64 expected, U64 space);
void ELFAPI_DieIndexFree(ELF_DIE_INDEX* index);
// Entry of a slot, or null. Valid until the next insertion.
ELF_DIE_SLOT* ELFAPI_DieIndexFind(const ELF_DIE_INDEX* index, U64 slot);
// Entry of a slot, inserted empty when absent; null when memory runs out.
// Valid until the next insertion.
ELF_DIE_SLOT* ELFAPI_DieIndexAdd(ELF_DIE_INDEX* index, U64 slot);
