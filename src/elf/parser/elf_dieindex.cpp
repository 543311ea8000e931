// elf_dieindex.cpp: the slot-keyed index of DIEs and per-DIE records.

#include "elf/parser/elf_dieindex.h"

#include <cstdlib>

// Slots scale into the table in order: the load walks the entries by
// rising offset, so neighbouring entries share cache lines; linear probing
// absorbs the places where entries sit closer than on average.
static U64 _home(const ELF_DIE_INDEX* index, U64 key) {
  U64 h = (U64)(((unsigned __int128)key * index->scale) >> 32);
  return h >= index->capacity ? index->capacity - 1 : h;
}

static bool _alloc(ELF_DIE_INDEX* index, U64 capacity) {
  index->entries = (ELF_DIE_SLOT*)calloc(capacity, sizeof(ELF_DIE_SLOT));
  index->capacity = capacity;
  index->scale = (U64)(((unsigned __int128)capacity << 32) / (index->space + 1));
  return index->entries != nullptr;
}

ELF_DIE_INDEX* ELFAPI_DieIndexCreate(U64 expected, U64 space) {
  // Keys and record numbers are 32-bit.
  if (space >= 0xFFFFFFFFull) return nullptr;
  ELF_DIE_INDEX* index = (ELF_DIE_INDEX*)calloc(1, sizeof(ELF_DIE_INDEX));
  if (!index) return nullptr;
  index->space = space;
  U64 capacity = expected + expected / 3;
  if (capacity < 64) capacity = 64;
  if (!_alloc(index, capacity)) {
    free(index);
    return nullptr;
  }
  return index;
}

void ELFAPI_DieIndexFree(ELF_DIE_INDEX* index) {
  if (!index) return;
  free(index->entries);
  for (U64 b = 0; b < index->blockCount; b++) free(index->blocks[b]);
  free(index->blocks);
  free(index->extras);
  free(index);
}

ELF_DIE_SLOT* ELFAPI_DieIndexFind(const ELF_DIE_INDEX* index, U64 slot) {
  if (!index || !index->entries || slot >= index->space) return nullptr;
  U32 key = (U32)(slot + 1);
  for (U64 i = _home(index, key);; i = i + 1 == index->capacity ? 0 : i + 1) {
    ELF_DIE_SLOT* e = &index->entries[i];
    if (e->key == key) return e;
    if (e->key == 0) return nullptr;
  }
}

static bool _rebuild(ELF_DIE_INDEX* index, U64 capacity) {
  ELF_DIE_SLOT* old = index->entries;
  U64 oldCapacity = index->capacity, oldScale = index->scale;
  if (!_alloc(index, capacity)) {
    index->entries = old;
    index->capacity = oldCapacity;
    index->scale = oldScale;
    return false;
  }
  for (U64 k = 0; k < oldCapacity; k++) {
    if (!old[k].key) continue;
    U64 i = _home(index, old[k].key);
    while (index->entries[i].key) i = i + 1 == index->capacity ? 0 : i + 1;
    index->entries[i] = old[k];
  }
  free(old);
  return true;
}

static bool _grow(ELF_DIE_INDEX* index) { return _rebuild(index, index->capacity + index->capacity / 2); }

bool ELFAPI_DieIndexFit(ELF_DIE_INDEX* index) {
  if (!index || !index->entries) return false;
  U64 capacity = index->count + index->count / 7;
  if (capacity < 64) capacity = 64;
  index->fitted = true;
  if (capacity >= index->capacity) return true;
  return _rebuild(index, capacity);
}

// Room for one more record; false when memory runs out.
static bool _record_room(ELF_DIE_INDEX* index) {
  if (index->count < index->blockCount * ELF_DIE_INDEX_BLOCK) return true;
  if (index->count >= 0xFFFFFFFFull) return false;
  ELF_DIE_INFO** blocks = (ELF_DIE_INFO**)realloc(index->blocks, (index->blockCount + 1) * sizeof(ELF_DIE_INFO*));
  if (!blocks) return false;
  index->blocks = blocks;
  ELF_DIE_INFO* b = (ELF_DIE_INFO*)calloc(ELF_DIE_INDEX_BLOCK, sizeof(ELF_DIE_INFO));
  if (!b) return false;
  index->blocks[index->blockCount++] = b;
  return true;
}

bool ELFAPI_DieIndexSetExtra(ELF_DIE_INDEX* index, ELF_DIE_INFO* info, ELF_DIE_EXTRA* extra) {
  if (!index || !info || info->extra || !extra || index->extraCount >= 0xFFFFFFFFull) return false;
  if (index->extraCount == index->extraCap) {
    U64 cap = index->extraCap ? index->extraCap * 2 : 256;
    ELF_DIE_EXTRA** e = (ELF_DIE_EXTRA**)realloc(index->extras, cap * sizeof(ELF_DIE_EXTRA*));
    if (!e) return false;
    index->extras = e;
    index->extraCap = cap;
  }
  index->extras[index->extraCount++] = extra;
  info->extra = (U32)index->extraCount;
  return true;
}

ELF_DIE_SLOT* ELFAPI_DieIndexAdd(ELF_DIE_INDEX* index, U64 slot) {
  if (!index || !index->entries || slot >= index->space) return nullptr;
  ELF_DIE_SLOT* e = ELFAPI_DieIndexFind(index, slot);
  if (e) return e;
  // The homes follow the offsets, so a probe walks neighbouring entries of
  // a cache line or a few.
  // Three quarters while the load fills it (its size is an estimate);
  // once fitted, fifteen sixteenths, so that a late entry does not grow it.
  bool full = index->fitted ? (index->count + 1) * 16 > index->capacity * 15
                            : (index->count + 1) * 4 > index->capacity * 3;
  if (full && !_grow(index)) return nullptr;
  if (!_record_room(index)) return nullptr;
  U32 key = (U32)(slot + 1);
  U64 i = _home(index, key);
  while (index->entries[i].key) i = i + 1 == index->capacity ? 0 : i + 1;
  e = &index->entries[i];
  e->key = key;
  e->record = (U32)index->count++;
  return e;
}
