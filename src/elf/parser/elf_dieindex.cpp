// elf_dieindex.cpp: the slot-keyed index of DIEs and per-DIE records.

#include "elf/parser/elf_dieindex.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

// Slots scale into the table in order: the load walks the entries by
// rising offset, so neighbouring entries share cache lines; linear probing
// absorbs the places where entries sit closer than on average.
static U64 _home(const ELF_DIE_INDEX* index, U64 key) {
  U64 h = (U64)(((unsigned __int128)key * index->scale) >> 32);
  return h >= index->capacity ? index->capacity - 1 : h;
}

// Tables this large get pages of their own, made present at once: the
// load touches every page of the table, and one call making them all costs
// far less than a fault on each (two where a probe reads a page first);
// large pages, where the system has them, fewer still.
static const U64 MAPPED_ENTRIES_MIN = 1u << 20;

static U64 _page_round(U64 bytes) {
  U64 page = (U64)sysconf(_SC_PAGESIZE);
  return (bytes + page - 1) / page * page;
}

static void _free_entries(ELF_DIE_SLOT* entries, U64 mapped) {
  if (mapped) munmap(entries, mapped);
  else free(entries);
}

static bool _alloc(ELF_DIE_INDEX* index, U64 capacity) {
  U64 bytes = capacity * sizeof(ELF_DIE_SLOT);
  index->entries = nullptr;
  index->entriesMapped = 0;
  if (bytes >= MAPPED_ENTRIES_MIN) {
    void* p = mmap(nullptr, _page_round(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      // Advice only: small pages, and pages that come on use, otherwise.
      madvise(p, _page_round(bytes), MADV_HUGEPAGE);
      madvise(p, _page_round(bytes), MADV_POPULATE_WRITE);
      index->entries = (ELF_DIE_SLOT*)p;
      index->entriesMapped = _page_round(bytes);
    }
  }
  if (!index->entries) index->entries = (ELF_DIE_SLOT*)calloc(capacity, sizeof(ELF_DIE_SLOT));
  index->capacity = capacity;
  index->scale = (U64)(((unsigned __int128)capacity << 32) / (index->space + 1));
  return index->entries != nullptr;
}

// Records of a large program lie in one mapping with room for a record per
// slot of the offset space (no more DIEs can be), made present a few
// blocks at a time as the load fills them: one call for many pages, not a
// fault for each.
static const U64 RECORD_PAGES_STEP = 512u << 10;

static void _record_pages(ELF_DIE_INDEX* index, U64 expected) {
  if (expected * sizeof(ELF_DIE_INFO) < MAPPED_ENTRIES_MIN) return;
  U64 blockBytes = ELF_DIE_INDEX_BLOCK * sizeof(ELF_DIE_INFO);
  U64 bytes = _page_round((index->space / ELF_DIE_INDEX_BLOCK + 1) * blockBytes);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return;
  index->recordPages = (U8*)p;
  index->recordPagesSize = bytes;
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
  _record_pages(index, expected);
  return index;
}

void ELFAPI_DieIndexFree(ELF_DIE_INDEX* index) {
  if (!index) return;
  _free_entries(index->entries, index->entriesMapped);
  if (index->recordPages) munmap(index->recordPages, index->recordPagesSize);
  else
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
  U64 oldCapacity = index->capacity, oldScale = index->scale, oldMapped = index->entriesMapped;
  if (!_alloc(index, capacity)) {
    index->entries = old;
    index->capacity = oldCapacity;
    index->scale = oldScale;
    index->entriesMapped = oldMapped;
    return false;
  }
  for (U64 k = 0; k < oldCapacity; k++) {
    if (!old[k].key) continue;
    U64 i = _home(index, old[k].key);
    while (index->entries[i].key) i = i + 1 == index->capacity ? 0 : i + 1;
    index->entries[i] = old[k];
  }
  _free_entries(old, oldMapped);
  return true;
}

// Moves the entries into the first capacity entries of the same table (a
// smaller one): no new memory is touched, the tail is given back. In slot
// order an entry's new home lies at or before its place, so it moves down
// to its new home or just past the entry moved before it, every slot
// between taken, as a lookup's probe needs. Entries that cannot go so
// (wrapped round the end, out of key order, or past the new end) are set
// aside and inserted by probing at the end.
static bool _shrink(ELF_DIE_INDEX* index, U64 capacity) {
  ELF_DIE_SLOT* e = index->entries;
  U64 oldCapacity = index->capacity, oldScale = index->scale;
  U64 scale = (U64)(((unsigned __int128)capacity << 32) / (index->space + 1));
  auto home = [](U64 key, U64 sc, U64 cap) {
    U64 h = (U64)(((unsigned __int128)key * sc) >> 32);
    return h >= cap ? cap - 1 : h;
  };
  // Where an entry at slot k goes: its new place, or capacity when set aside.
  auto place = [&](U64 k, U64 key, U64& next, U64& runStart) -> U64 {
    if (home(key, oldScale, oldCapacity) > k) return capacity;   // wrapped round the end
    U64 h = home(key, scale, capacity);
    U64 pos;
    if (h >= next) {
      pos = runStart = h;
    } else if (h >= runStart) {
      pos = next;
    } else {
      return capacity;
    }
    if (pos >= capacity) return capacity;
    next = pos + 1;
    return pos;
  };
  // The entries set aside, counted first so that running out of memory
  // leaves the index as it was.
  U64 aside = 0, next = 0, runStart = 0;
  for (U64 k = 0; k < oldCapacity; k++)
    if (e[k].key && place(k, e[k].key, next, runStart) == capacity) aside++;
  ELF_DIE_SLOT* set = aside ? (ELF_DIE_SLOT*)malloc(aside * sizeof(ELF_DIE_SLOT)) : nullptr;
  if (aside && !set) return false;
  U64 n = 0;
  next = runStart = 0;
  for (U64 k = 0; k < oldCapacity; k++) {
    ELF_DIE_SLOT x = e[k];
    if (!x.key) continue;
    e[k].key = 0;
    U64 pos = place(k, x.key, next, runStart);
    if (pos == capacity) set[n++] = x;
    else e[pos] = x;
  }
  if (index->entriesMapped) {
    // The pages past the new end go back.
    U64 keep = _page_round(capacity * sizeof(ELF_DIE_SLOT));
    if (keep < index->entriesMapped && munmap((U8*)e + keep, index->entriesMapped - keep) == 0)
      index->entriesMapped = keep;
  } else if (ELF_DIE_SLOT* smaller = (ELF_DIE_SLOT*)realloc(e, capacity * sizeof(ELF_DIE_SLOT))) {
    e = smaller;
  }
  index->entries = e;
  index->capacity = capacity;
  index->scale = scale;
  for (U64 k = 0; k < n; k++) {
    U64 i = _home(index, set[k].key);
    while (e[i].key) i = i + 1 == capacity ? 0 : i + 1;
    e[i] = set[k];
  }
  free(set);
  return true;
}

static bool _grow(ELF_DIE_INDEX* index) { return _rebuild(index, index->capacity + index->capacity / 2); }

bool ELFAPI_DieIndexFit(ELF_DIE_INDEX* index, U64 extra) {
  if (!index || !index->entries) return false;
  U64 entries = index->count + extra;
  U64 capacity = entries + entries / 7;
  if (capacity < 64) capacity = 64;
  index->fitted = true;
  if (capacity >= index->capacity) return true;
  return _shrink(index, capacity);
}

// Room for one more record; false when memory runs out.
static bool _record_room(ELF_DIE_INDEX* index) {
  if (index->count < index->blockCount * ELF_DIE_INDEX_BLOCK) return true;
  if (index->count >= 0xFFFFFFFFull) return false;
  ELF_DIE_INFO** blocks = (ELF_DIE_INFO**)realloc(index->blocks, (index->blockCount + 1) * sizeof(ELF_DIE_INFO*));
  if (!blocks) return false;
  index->blocks = blocks;
  ELF_DIE_INFO* b = nullptr;
  U64 blockBytes = ELF_DIE_INDEX_BLOCK * sizeof(ELF_DIE_INFO);
  U64 end = (index->blockCount + 1) * blockBytes;
  if (index->recordPages && end <= index->recordPagesSize) {
    b = (ELF_DIE_INFO*)(index->recordPages + index->blockCount * blockBytes);
    if (end > index->recordPagesReady) {
      U64 step = _page_round(end) - index->recordPagesReady;
      if (step < RECORD_PAGES_STEP) step = RECORD_PAGES_STEP;
      if (index->recordPagesReady + step > index->recordPagesSize)
        step = index->recordPagesSize - index->recordPagesReady;
      madvise(index->recordPages + index->recordPagesReady, step, MADV_POPULATE_WRITE);   // advice only
      index->recordPagesReady += step;
    }
  } else if (!index->recordPages) {
    b = (ELF_DIE_INFO*)calloc(ELF_DIE_INDEX_BLOCK, sizeof(ELF_DIE_INFO));
  }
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
  // The homes follow the offsets, so a probe walks neighbouring entries of
  // a cache line or a few. A lookup's probe ends at the entry or at the
  // empty entry where it belongs.
  U32 key = (U32)(slot + 1);
  U64 i = _home(index, key);
  while (index->entries[i].key) {
    if (index->entries[i].key == key) return &index->entries[i];
    i = i + 1 == index->capacity ? 0 : i + 1;
  }
  // Three quarters while the load fills it (its size is an estimate);
  // once fitted, fifteen sixteenths, so that a late entry does not grow it.
  bool full = index->fitted ? (index->count + 1) * 16 > index->capacity * 15
                            : (index->count + 1) * 4 > index->capacity * 3;
  if (full) {
    if (!_grow(index)) return nullptr;
    i = _home(index, key);
    while (index->entries[i].key) i = i + 1 == index->capacity ? 0 : i + 1;
  }
  if (!_record_room(index)) return nullptr;
  ELF_DIE_SLOT* e = &index->entries[i];
  e->key = key;
  e->record = (U32)index->count++;
  return e;
}
