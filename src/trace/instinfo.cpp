// instinfo.cpp: the instruction-information cache, flat and paged.
#include "trace/instinfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "trace/pagestore.h"

enum { FLAT_PAGES = 65536, FLAT_RECORDS = 32768, FLAT_CHUNK = 512, FLAT_CHUNKS = FLAT_RECORDS / FLAT_CHUNK };

// The flat variant keeps a record in 16 bytes: its first and third 32-bit
// words as they are (they differ from one instruction to the next), and
// two blocks of the rest as numbers in tables of distinct blocks, since a
// program has few distinct ones: the 76 bytes from byte 28 on (the
// register sets), and the other 28 bytes (bytes 4 to 8, 12 to 28 and the
// last 8) taken together.
enum {
  REC_SETS_AT = 28,
  REC_SETS = 76,
  REC_TAIL_AT = REC_SETS_AT + REC_SETS,
  REC_TAIL = INSTINFO_RECORD_SIZE - REC_TAIL_AT,
  REC_REST = 4 + 16 + REC_TAIL,
  FLAT_RECORD_SIZE = 16
};
static_assert(REC_TAIL == 8 && REC_REST == 28, "record layout");

// A table of distinct blocks of one size, and an open-addressed table of
// their numbers + 1 (0: free) by the blocks' hash.
struct _DISTINCT {
  size_t size;
  std::vector<U8> blocks;
  std::vector<U32> slots;
  U32 count;
};
static _DISTINCT _sets = {REC_SETS, {}, {}, 0};
static _DISTINCT _rests = {REC_REST, {}, {}, 0};

static U32 _BlockHash(const U8* block, size_t size) {
  U32 h = 2166136261u;
  for (size_t i = 0; i < size; i++) h = (h ^ block[i]) * 16777619u;
  return h;
}

static void _BlocksFree(_DISTINCT& t) {
  std::vector<U8>().swap(t.blocks);
  std::vector<U32>().swap(t.slots);
  t.count = 0;
}

static void _BlockSlotsGrow(_DISTINCT& t) {
  std::vector<U32> slots(t.slots.empty() ? 1024 : t.slots.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  for (U32 n = 0; n < t.count; n++) {
    size_t i = _BlockHash(&t.blocks[size_t(n) * t.size], t.size) & mask;
    while (slots[i]) i = (i + 1) & mask;
    slots[i] = n + 1;
  }
  t.slots.swap(slots);
}

// The number of a block in the table, added when new; false when memory
// runs out.
static bool _BlockNumber(_DISTINCT& t, const U8* block, U32* number) {
  try {
    if ((size_t(t.count) + 1) * 2 > t.slots.size()) _BlockSlotsGrow(t);
    const size_t mask = t.slots.size() - 1;
    size_t i = _BlockHash(block, t.size) & mask;
    for (; t.slots[i]; i = (i + 1) & mask) {
      const U32 n = t.slots[i] - 1;
      if (memcmp(&t.blocks[size_t(n) * t.size], block, t.size) == 0) {
        *number = n;
        return true;
      }
    }
    t.blocks.insert(t.blocks.end(), block, block + t.size);
    t.slots[i] = ++t.count;
    *number = t.count - 1;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A record's 28 bytes outside its first and third words and its register
// sets, in one block; and back.
static void _Rest(const U8* record, U8* rest) {
  memcpy(rest, record + 4, 4);
  memcpy(rest + 4, record + 12, 16);
  memcpy(rest + 20, record + REC_TAIL_AT, REC_TAIL);
}
static void _PutRest(const U8* rest, U8* record) {
  memcpy(record + 4, rest, 4);
  memcpy(record + 12, rest + 4, 16);
  memcpy(record + REC_TAIL_AT, rest + 20, REC_TAIL);
}

// The flat variant's 64 KiB of addresses: where each halfword's record is
// (0: none, else its number + 1) and the records (16 bytes each, above) in
// the order written, in chunks made as they fill. Records are written at instruction starts only:
// an instruction of 4 bytes, or data between functions, takes no room.
struct _FLAT_PAGE {
  U16 place[FLAT_RECORDS];
  U32 count;
  U8* chunks[FLAT_CHUNKS];
};

static _FLAT_PAGE* _flatPages[FLAT_PAGES];
// The pages made lie within [_flatLow, _flatHigh): a free reads no more of
// the 512 KiB table (each of its pages would take a fault for nothing).
static U32 _flatLow = FLAT_PAGES, _flatHigh = 0;
static U8 _pagedSlot = PAGESTORE_NO_SLOT;

// The cache's paged store; a slot freed and taken by another user is not ours.
static PAGE_STORE* _Store() {
  PAGE_STORE* s = PAGESTORE_Get(_pagedSlot);
  return s && s->ownsValues && s->valueSize == 8 ? s : nullptr;
}

static I32 _Flags(const void* record) {
  I32 f;
  memcpy(&f, static_cast<const U8*>(record) + 4, 4);
  return f;
}

static void _NoStart(U64) {}

const INSTINFO_OPS INSTINFO_FlatOps = {_NoStart, INSTINFO_FlatFree, INSTINFO_FlatFree, INSTINFO_FlatWrite,
                                       INSTINFO_FlatRead};
const INSTINFO_OPS INSTINFO_PagedOps = {INSTINFO_PagedCreate, INSTINFO_PagedRelease, INSTINFO_PagedClear,
                                        INSTINFO_PagedWrite, INSTINFO_PagedRead};
INSTINFO_OPS INSTINFO_Ops = INSTINFO_FlatOps;

void INSTINFO_Install(U32 addressWidth) { INSTINFO_Ops = addressWidth <= 4 ? INSTINFO_FlatOps : INSTINFO_PagedOps; }

void INSTINFO_FlatFree() {
  for (U32 i = _flatLow; i < _flatHigh; i++) {
    _FLAT_PAGE*& p = _flatPages[i];
    if (!p) continue;
    for (U8* c : p->chunks) free(c);
    free(p);
    p = nullptr;
  }
  _flatLow = FLAT_PAGES;
  _flatHigh = 0;
  _BlocksFree(_sets);
  _BlocksFree(_rests);
}

I32 INSTINFO_FlatWrite(U64 address, const void* record) {
  // The page table covers the 32-bit address space only.
  if (!record || address > 0xFFFFFFFFull) return -1;
  const U32 at = (U32)(address >> 16);
  _FLAT_PAGE*& page = _flatPages[at];
  if (!page) {
    page = static_cast<_FLAT_PAGE*>(calloc(1, sizeof(_FLAT_PAGE)));
    if (!page) return -1;
    _flatLow = std::min(_flatLow, at);
    _flatHigh = std::max(_flatHigh, at + 1);
  }
  U16& place = page->place[(address >> 1) & 0x7FFF];
  U32 n = place ? place - 1u : page->count;
  U8*& chunk = page->chunks[n / FLAT_CHUNK];
  if (!chunk) chunk = static_cast<U8*>(malloc(FLAT_CHUNK * FLAT_RECORD_SIZE));
  if (!chunk) return -1;
  const U8* in = static_cast<const U8*>(record);
  U8 rest[REC_REST];
  _Rest(in, rest);
  U32 sets = 0, others = 0;
  if (!_BlockNumber(_sets, in + REC_SETS_AT, &sets) || !_BlockNumber(_rests, rest, &others)) return -1;
  if (!place) {
    place = static_cast<U16>(n + 1);
    page->count++;
  }
  U8* rec = chunk + (n % FLAT_CHUNK) * FLAT_RECORD_SIZE;
  memcpy(rec, in, 4);
  memcpy(rec + 4, in + 8, 4);
  memcpy(rec + 8, &sets, 4);
  memcpy(rec + 12, &others, 4);
  return 0;
}

I32 INSTINFO_FlatRead(void* out, U64 address) {
  if (!out || address > 0xFFFFFFFFull) return -1;
  const _FLAT_PAGE* page = _flatPages[address >> 16];
  if (!page) return -2;
  const U16 place = page->place[(address >> 1) & 0x7FFF];
  // A halfword of a page with records but none of its own reads as an
  // empty record.
  if (!place) {
    memset(out, 0, INSTINFO_RECORD_SIZE);
    return 0;
  }
  const U32 n = place - 1u;
  const U8* rec = page->chunks[n / FLAT_CHUNK] + (n % FLAT_CHUNK) * FLAT_RECORD_SIZE;
  U32 sets, others;
  memcpy(&sets, rec + 8, 4);
  memcpy(&others, rec + 12, 4);
  U8* to = static_cast<U8*>(out);
  memcpy(to, rec, 4);
  memcpy(to + 8, rec + 4, 4);
  memcpy(to + REC_SETS_AT, &_sets.blocks[size_t(sets) * REC_SETS], REC_SETS);
  _PutRest(&_rests.blocks[size_t(others) * REC_REST], to);
  return _Flags(to);
}

void INSTINFO_PagedCreate(U64) {
  if (_Store()) return;   // already started
  _pagedSlot = PAGESTORE_Create(0x8000000000000000ull, 0x200000, 8, true);
}

void INSTINFO_PagedRelease() {
  if (_Store()) PAGESTORE_Free(_pagedSlot);
  _pagedSlot = PAGESTORE_NO_SLOT;
}

void INSTINFO_PagedClear() { PAGESTORE_Clear(_Store()); }

U8 INSTINFO_PagedSlot() { return _pagedSlot; }

I32 INSTINFO_PagedWrite(U64 address, const void* record) {
  PAGE_STORE* s = _Store();
  if (!record || !s || (address >> 1) > s->total - 1) return -1;
  void* old = nullptr;
  PAGESTORE_Copy(s, PAGESTORE_READ, address >> 1, 1, &old);
  void* copy = malloc(INSTINFO_RECORD_SIZE);
  if (!copy) return -1;
  memcpy(copy, record, INSTINFO_RECORD_SIZE);
  if (PAGESTORE_Copy(s, PAGESTORE_WRITE, address >> 1, 1, &copy) != 1) {
    free(copy);
    return -1;
  }
  free(old);
  s->written++;
  return _Flags(record);
}

I32 INSTINFO_PagedRead(void* out, U64 address) {
  if (!out) return -1;
  I32 zero = 0;
  memcpy(static_cast<U8*>(out) + 4, &zero, 4);
  PAGE_STORE* s = _Store();
  if (!s || (address >> 1) > s->total - 1) return -1;
  void* rec = nullptr;
  if (PAGESTORE_Copy(s, PAGESTORE_READ, address >> 1, 1, &rec) != 1 || !rec || _Flags(rec) == 0) return -2;
  memcpy(out, rec, INSTINFO_RECORD_SIZE);
  return _Flags(rec);
}
