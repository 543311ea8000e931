// instinfo.cpp: the instruction-information cache, flat and paged.
#include "trace/instinfo.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "trace/pagestore.h"

enum { FLAT_PAGES = 65536, FLAT_RECORDS = 32768, FLAT_CHUNK = 512, FLAT_CHUNKS = FLAT_RECORDS / FLAT_CHUNK };

// The flat variant keeps a record in 40 bytes: its first 28 bytes and its
// last 8 as they are, and the 76 bytes between them (the register sets:
// few distinct ones in a program) as the number of that block in a table
// of distinct blocks.
enum {
  REC_HEAD = 28,
  REC_BLOCK = 76,
  REC_TAIL = INSTINFO_RECORD_SIZE - REC_HEAD - REC_BLOCK,
  FLAT_RECORD_SIZE = REC_HEAD + REC_TAIL + 4
};
static_assert(REC_TAIL == 8, "record layout");

// The distinct middle blocks, and an open-addressed table of their numbers
// + 1 (0: free) by the blocks' hash.
static std::vector<U8> _blocks;
static std::vector<U32> _blockSlots;
static U32 _blockCount;

static U32 _BlockHash(const U8* block) {
  U32 h = 2166136261u;
  for (int i = 0; i < REC_BLOCK; i++) h = (h ^ block[i]) * 16777619u;
  return h;
}

static void _BlocksFree() {
  std::vector<U8>().swap(_blocks);
  std::vector<U32>().swap(_blockSlots);
  _blockCount = 0;
}

static void _BlockSlotsGrow() {
  std::vector<U32> slots(_blockSlots.empty() ? 1024 : _blockSlots.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  for (U32 n = 0; n < _blockCount; n++) {
    size_t i = _BlockHash(&_blocks[size_t(n) * REC_BLOCK]) & mask;
    while (slots[i]) i = (i + 1) & mask;
    slots[i] = n + 1;
  }
  _blockSlots.swap(slots);
}

// The number of a block in the table, added when new; false when memory
// runs out.
static bool _BlockNumber(const U8* block, U32* number) {
  try {
    if ((size_t(_blockCount) + 1) * 2 > _blockSlots.size()) _BlockSlotsGrow();
    const size_t mask = _blockSlots.size() - 1;
    size_t i = _BlockHash(block) & mask;
    for (; _blockSlots[i]; i = (i + 1) & mask) {
      const U32 n = _blockSlots[i] - 1;
      if (memcmp(&_blocks[size_t(n) * REC_BLOCK], block, REC_BLOCK) == 0) {
        *number = n;
        return true;
      }
    }
    _blocks.insert(_blocks.end(), block, block + REC_BLOCK);
    _blockSlots[i] = ++_blockCount;
    *number = _blockCount - 1;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The flat variant's 64 KiB of addresses: where each halfword's record is
// (0: none, else its number + 1) and the records (40 bytes each, above) in
// the order written, in chunks made as they fill. Records are written at instruction starts only:
// an instruction of 4 bytes, or data between functions, takes no room.
struct _FLAT_PAGE {
  U16 place[FLAT_RECORDS];
  U32 count;
  U8* chunks[FLAT_CHUNKS];
};

static _FLAT_PAGE* _flatPages[FLAT_PAGES];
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
  for (_FLAT_PAGE*& p : _flatPages) {
    if (!p) continue;
    for (U8* c : p->chunks) free(c);
    free(p);
    p = nullptr;
  }
  _BlocksFree();
}

I32 INSTINFO_FlatWrite(U64 address, const void* record) {
  // The page table covers the 32-bit address space only.
  if (!record || address > 0xFFFFFFFFull) return -1;
  _FLAT_PAGE*& page = _flatPages[address >> 16];
  if (!page) page = static_cast<_FLAT_PAGE*>(calloc(1, sizeof(_FLAT_PAGE)));
  if (!page) return -1;
  U16& place = page->place[(address >> 1) & 0x7FFF];
  U32 n = place ? place - 1u : page->count;
  U8*& chunk = page->chunks[n / FLAT_CHUNK];
  if (!chunk) chunk = static_cast<U8*>(malloc(FLAT_CHUNK * FLAT_RECORD_SIZE));
  if (!chunk) return -1;
  const U8* in = static_cast<const U8*>(record);
  U32 block = 0;
  if (!_BlockNumber(in + REC_HEAD, &block)) return -1;
  if (!place) {
    place = static_cast<U16>(n + 1);
    page->count++;
  }
  U8* rec = chunk + (n % FLAT_CHUNK) * FLAT_RECORD_SIZE;
  memcpy(rec, in, REC_HEAD);
  memcpy(rec + REC_HEAD, in + REC_HEAD + REC_BLOCK, REC_TAIL);
  memcpy(rec + REC_HEAD + REC_TAIL, &block, 4);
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
  U32 block;
  memcpy(&block, rec + REC_HEAD + REC_TAIL, 4);
  U8* to = static_cast<U8*>(out);
  memcpy(to, rec, REC_HEAD);
  memcpy(to + REC_HEAD, &_blocks[size_t(block) * REC_BLOCK], REC_BLOCK);
  memcpy(to + REC_HEAD + REC_BLOCK, rec + REC_HEAD, REC_TAIL);
  return _Flags(rec);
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
