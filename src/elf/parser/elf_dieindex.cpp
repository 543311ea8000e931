// elf_dieindex.cpp: the slot-keyed index of DIEs and per-DIE records.

#include "elf/parser/elf_dieindex.h"
#include "foundation/os/alloc.h"

#include <algorithm>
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
// large pages, where they come fast, fewer still.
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
  if (bytes >= MAPPED_ENTRIES_MIN && bytes <= SIZE_MAX / 2) {
    // Whole large pages: the room up to the last one's end is more room
    // for the entries, at no more cost.
    bytes = (bytes + SYS_MEM_LARGE_PAGE - 1) / SYS_MEM_LARGE_PAGE * SYS_MEM_LARGE_PAGE;
    size_t mapped = 0;
    if (void* p = SYS_MEM_MapLarge((size_t)bytes, false, &mapped)) {
      SYS_MEM_Populate(p, mapped);   // advice only
      index->entries = (ELF_DIE_SLOT*)p;
      index->entriesMapped = mapped;
      capacity = mapped / sizeof(ELF_DIE_SLOT);
    }
  }
  if (!index->entries) index->entries = (ELF_DIE_SLOT*)calloc(capacity, sizeof(ELF_DIE_SLOT));
  index->capacity = capacity;
  index->scale = (U64)(((unsigned __int128)capacity << 32) / (index->space + 1));
  return index->entries != nullptr;
}

// Records of a large program lie in one mapping with room for a record per
// slot of the offset space (no more DIEs can be), made present 2 MiB at a
// time as the load fills them: one call for 2 MiB, not a fault for each
// page, and one fault and one clearing where large pages come fast. The
// large page the records end in is cut back to them once the load is done
// (ELFAPI_DieIndexFit).
static const U64 RECORD_PAGES_STEP = SYS_MEM_LARGE_PAGE;
static const U64 RECORD_PAGES_LATE_STEP = 64u << 10;

static void _record_pages(ELF_DIE_INDEX* index, U64 expected) {
  if (expected * sizeof(ELF_DIE_INFO) < MAPPED_ENTRIES_MIN) return;
  U64 blockBytes = ELF_DIE_INDEX_BLOCK * sizeof(ELF_DIE_INFO);
  U64 bytes = (index->space / ELF_DIE_INDEX_BLOCK + 1) * blockBytes;
  size_t mapped = 0;
  void* p = bytes <= SIZE_MAX ? SYS_MEM_MapLarge((size_t)bytes, true, &mapped) : nullptr;
  if (!p) return;
  index->recordPages = (U8*)p;
  index->recordPagesSize = mapped;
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
  free(index->late);
  free(index->buckets);
  if (index->recordPages) munmap(index->recordPages, index->recordPagesSize);
  else
    for (U64 b = 0; b < index->blockCount; b++) free(index->blocks[b]);
  free(index->blocks);
  free(index->extras);
  free(index);
}

// The late entries' table: keys spread by a multiplicative hash (their
// offsets come in any order and in clusters), probed linearly, at most
// half full.
static U64 _late_home(U32 key, U64 capacity) {
  return (U64)((key * 0x9E3779B97F4A7C15ull) >> 32) & (capacity - 1);
}

static ELF_DIE_SLOT* _late_find(const ELF_DIE_INDEX* index, U32 key) {
  for (U64 i = _late_home(key, index->lateCapacity);; i = (i + 1) & (index->lateCapacity - 1)) {
    ELF_DIE_SLOT* e = &index->late[i];
    if (e->key == key) return e;
    if (e->key == 0) return nullptr;
  }
}

static bool _late_grow(ELF_DIE_INDEX* index) {
  U64 capacity = index->lateCapacity ? index->lateCapacity * 2 : 256;
  ELF_DIE_SLOT* t = (ELF_DIE_SLOT*)calloc(capacity, sizeof(ELF_DIE_SLOT));
  if (!t) return false;
  for (U64 k = 0; k < index->lateCapacity; k++) {
    if (!index->late[k].key) continue;
    U64 i = _late_home(index->late[k].key, capacity);
    while (t[i].key) i = (i + 1) & (capacity - 1);
    t[i] = index->late[k];
  }
  free(index->late);
  index->late = t;
  index->lateCapacity = capacity;
  return true;
}

// A fitted table's entry of a key: the entries of its bucket, in key order.
static ELF_DIE_SLOT* _sorted_find(const ELF_DIE_INDEX* index, U32 key) {
  U64 b = (U64)key >> index->bucketShift;
  if (b >= index->bucketCount) return nullptr;
  ELF_DIE_SLOT* lo = index->entries + index->buckets[b];
  ELF_DIE_SLOT* hi = index->entries + index->buckets[b + 1];
  if (hi - lo > 8)
    lo = std::lower_bound(lo, hi, key, [](const ELF_DIE_SLOT& e, U32 k) { return e.key < k; });
  for (; lo < hi && lo->key <= key; lo++)
    if (lo->key == key) return lo;
  return nullptr;
}

ELF_DIE_SLOT* ELFAPI_DieIndexFind(const ELF_DIE_INDEX* index, U64 slot) {
  if (!index || !index->entries || slot >= index->space) return nullptr;
  U32 key = (U32)(slot + 1);
  if (index->fitted) {
    ELF_DIE_SLOT* e = _sorted_find(index, key);
    return e || !index->lateCount ? e : _late_find(index, key);
  }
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

static bool _grow(ELF_DIE_INDEX* index) { return _rebuild(index, index->capacity + index->capacity / 2); }

// Fitting sorts the entries by key into the front of the same table (no
// new memory is touched; the tail is given back) and notes where each
// bucket of keys starts, about four entries to a bucket: a lookup reads
// its bucket's start and then a line or two of entries. Filled by the load
// with homes that follow the offsets, the table holds them nearly sorted.
bool ELFAPI_DieIndexFit(ELF_DIE_INDEX* index) {
  if (!index || !index->entries || index->fitted) return false;
  U64 n = index->count;
  U32 shift = 0;
  while (shift < 31 && ((U64)(index->space + 1) >> shift) > n / 4 + 1) shift++;
  U64 bucketCount = ((U64)(index->space + 1) >> shift) + 1;
  U32* buckets = (U32*)malloc((bucketCount + 1) * sizeof(U32));
  if (!buckets) return false;
  ELF_DIE_SLOT* e = index->entries;
  U64 w = 0;
  for (U64 k = 0; k < index->capacity; k++)
    if (e[k].key) e[w++] = e[k];
  if (!std::is_sorted(e, e + w, [](const ELF_DIE_SLOT& a, const ELF_DIE_SLOT& b) { return a.key < b.key; }))
    std::sort(e, e + w, [](const ELF_DIE_SLOT& a, const ELF_DIE_SLOT& b) { return a.key < b.key; });
  U64 i = 0;
  for (U64 b = 0; b <= bucketCount; b++) {
    while (i < w && ((U64)e[i].key >> shift) < b) i++;
    buckets[b] = (U32)i;
  }
  // The records' pages made present past the last block go back; records
  // made later (few) get small pages as they come.
  if (index->recordPages) {
    U64 used = _page_round(index->blockCount * ELF_DIE_INDEX_BLOCK * sizeof(ELF_DIE_INFO));
    if (used < index->recordPagesReady) {
      madvise(index->recordPages + used, index->recordPagesReady - used, MADV_DONTNEED);
      index->recordPagesReady = used;
    }
#ifdef MADV_NOHUGEPAGE
    if (used < index->recordPagesSize) madvise(index->recordPages + used, index->recordPagesSize - used, MADV_NOHUGEPAGE);
#endif
  }
  U64 capacity = w ? w : 1;
  if (index->entriesMapped) {
    // The pages past the new end go back.
    U64 keep = _page_round(capacity * sizeof(ELF_DIE_SLOT));
    if (keep < index->entriesMapped && munmap((U8*)e + keep, index->entriesMapped - keep) == 0)
      index->entriesMapped = keep;
  } else if (ELF_DIE_SLOT* smaller = (ELF_DIE_SLOT*)realloc(e, capacity * sizeof(ELF_DIE_SLOT))) {
    e = smaller;
  }
  index->entries = e;
  index->capacity = w;
  index->buckets = buckets;
  index->bucketShift = shift;
  index->bucketCount = bucketCount;
  index->fitted = true;
  return true;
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
      U64 least = index->fitted ? RECORD_PAGES_LATE_STEP : RECORD_PAGES_STEP;
      if (step < least) step = least;
      if (index->recordPagesReady + step > index->recordPagesSize)
        step = index->recordPagesSize - index->recordPagesReady;
      SYS_MEM_Populate(index->recordPages + index->recordPagesReady, (size_t)step);   // advice only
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
  U32 key = (U32)(slot + 1);
  ELF_DIE_SLOT* e = nullptr;
  if (index->fitted) {
    // Entries come late: into the table of their own.
    if ((e = ELFAPI_DieIndexFind(index, slot))) return e;
    if ((index->lateCount + 1) * 2 > index->lateCapacity && !_late_grow(index)) return nullptr;
    if (!_record_room(index)) return nullptr;
    U64 k = _late_home(key, index->lateCapacity);
    while (index->late[k].key) k = (k + 1) & (index->lateCapacity - 1);
    e = &index->late[k];
    index->lateCount++;
  } else {
    // The homes follow the offsets, so a probe walks neighbouring entries
    // of a cache line or a few. A lookup's probe ends at the entry or at
    // the empty entry where it belongs.
    U64 i = _home(index, key);
    while (index->entries[i].key) {
      if (index->entries[i].key == key) return &index->entries[i];
      i = i + 1 == index->capacity ? 0 : i + 1;
    }
    // Three quarters while the load fills it (its size is an estimate).
    if ((index->count + 1) * 4 > index->capacity * 3) {
      if (!_grow(index)) return nullptr;
      i = _home(index, key);
      while (index->entries[i].key) i = i + 1 == index->capacity ? 0 : i + 1;
    }
    if (!_record_room(index)) return nullptr;
    e = &index->entries[i];
  }
  e->key = key;
  e->record = (U32)index->count++;
  return e;
}
