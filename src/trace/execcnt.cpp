// execcnt.cpp: the execution-counter stores (flat and paged), their registry
// and their snapshot section.
#include "trace/execcnt.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/compress/lzf.h"
#include "foundation/data/progress.h"
#include "foundation/os/invariants.h"
#include "trace/pagestore.h"
#include "trace/services.h"

enum : U64 {
  FLAT_TABLES = 8,
  FLAT_PAGES = 4096,
  FLAT_PER_PAGE = 0x80000,            // counters of one 4 MiB page
  FLAT_COUNTERS = FLAT_PAGES * FLAT_PER_PAGE,   // halfwords of the 32-bit space
  PAGED_TOTAL = 0x8000000000000000ull,
  PAGED_PAGE = 0x200000,
  IO_PIECE = 0x10000                  // counters per piece of a save or load
};

static U64* _flat[FLAT_TABLES][FLAT_PAGES];
static U8 _flatInUse[FLAT_TABLES];
// Whether a table may hold pages: a clear passes over the others without
// reading them (each 32 KiB table would take faults for nothing).
static bool _flatMade[FLAT_TABLES];
static bool _pagedOwned[PAGESTORE_SLOTS];

EXECCNT_ENTRY EXECCNT_Registry[EXECCNT_MAX_STORES];
U32 EXECCNT_RegistryCount;

const EXECCNT_OPS EXECCNT_FlatOps = {
    EXECCNT_FlatClear, EXECCNT_FlatCreate, EXECCNT_FlatDestroy, EXECCNT_FlatSet,      EXECCNT_FlatIncrement,
    EXECCNT_FlatAdd,   EXECCNT_Merge,      EXECCNT_FlatGet,     EXECCNT_FlatSetRange, EXECCNT_FlatGetRange};
const EXECCNT_OPS EXECCNT_PagedOps = {
    EXECCNT_PagedClear, EXECCNT_PagedCreate, EXECCNT_PagedDestroy, EXECCNT_PagedSet,      EXECCNT_PagedIncrement,
    EXECCNT_PagedAdd,   EXECCNT_Merge,       EXECCNT_PagedGet,     EXECCNT_PagedSetRange, EXECCNT_PagedGetRange};
EXECCNT_OPS EXECCNT_Ops = EXECCNT_FlatOps;

// ---- flat variant ----

// Number of the live flat store's table, else -1. Counting is one indexed
// add, so the check is arithmetic rather than a search.
static inline int _FlatIndex(EXECCNT_STORE store) {
  uintptr_t off = reinterpret_cast<uintptr_t>(store) - reinterpret_cast<uintptr_t>(_flat);
  if (off >= sizeof _flat || off % sizeof _flat[0]) return -1;
  U64 i = off / sizeof _flat[0];
  return _flatInUse[i] ? (int)i : -1;
}

// The page table of a live flat store, else null.
static U64** _FlatTable(EXECCNT_STORE store) {
  int i = _FlatIndex(store);
  return i < 0 ? nullptr : _flat[i];
}

// Makes the page of a table's slot (every page is made here). Kept out of
// line so that counting into an existing page needs no frame.
__attribute__((noinline, cold)) static U64* _FlatMakePage(U64** slot) {
  *slot = static_cast<U64*>(calloc(FLAT_PER_PAGE, 8));
  const uintptr_t off = reinterpret_cast<uintptr_t>(slot) - reinterpret_cast<uintptr_t>(_flat);
  if (off < sizeof _flat) _flatMade[off / sizeof _flat[0]] = true;
  return *slot;
}

// The counter of an address, its page created when make is set; null for a
// missing page or an address the 32-bit table does not cover.
static inline U64* _FlatCounter(U64** table, U64 address, bool make) {
  if (address > 0xFFFFFFFFull) return nullptr;
  U64* page = table[address >> 20];
  if (!page && make) page = _FlatMakePage(&table[address >> 20]);
  return page ? page + ((address >> 1) & (FLAT_PER_PAGE - 1)) : nullptr;
}

EXECCNT_STORE EXECCNT_FlatCreate(U64) {
  for (U64 i = 0; i < FLAT_TABLES; i++) {
    if (_flatInUse[i]) continue;
    _flatInUse[i] = 1;
    return _flat[i];
  }
  return nullptr;
}

static void _FlatFreePages(U64** table) {
  const uintptr_t off = reinterpret_cast<uintptr_t>(table) - reinterpret_cast<uintptr_t>(_flat);
  if (off < sizeof _flat) {
    bool& made = _flatMade[off / sizeof _flat[0]];
    if (!made) return;
    made = false;
  }
  for (U64 p = 0; p < FLAT_PAGES; p++) {
    free(table[p]);
    table[p] = nullptr;
  }
}

void EXECCNT_FlatDestroy(EXECCNT_STORE store) {
  int i = _FlatIndex(store);
  if (i < 0) return;
  _FlatFreePages(_flat[i]);
  _flatInUse[i] = 0;
}

void EXECCNT_FlatClear(EXECCNT_STORE store) {
  if (U64** t = _FlatTable(store)) _FlatFreePages(t);
}

void EXECCNT_FlatSet(EXECCNT_STORE store, U64 address, U64 value) {
  U64** t = _FlatTable(store);
  if (U64* c = t ? _FlatCounter(t, address, true) : nullptr) *c = value;
}

void EXECCNT_FlatIncrement(EXECCNT_STORE store, U64 address) {
  U64** t = _FlatTable(store);
  if (U64* c = t ? _FlatCounter(t, address, true) : nullptr) ++*c;
}

void EXECCNT_FlatAdd(EXECCNT_STORE store, U64 address, U64 value) {
  U64** t = _FlatTable(store);
  if (U64* c = t ? _FlatCounter(t, address, true) : nullptr) *c += value;
}

U64 EXECCNT_FlatGet(EXECCNT_STORE store, U64 address) {
  U64** t = _FlatTable(store);
  U64* c = t ? _FlatCounter(t, address, false) : nullptr;
  return c ? *c : 0;
}

// Whether count counters from address lie inside the 32-bit space.
static bool _FlatRangeOk(U64 address, U64 count) {
  return address <= 0xFFFFFFFFull && count <= FLAT_COUNTERS - (address >> 1);
}

U64 EXECCNT_FlatSetRange(EXECCNT_STORE store, U64 address, U64 count, const U64* values) {
  U64** t = _FlatTable(store);
  if (!t || !values || !_FlatRangeOk(address, count)) return 0;
  U64 index = address >> 1, done = 0;
  while (done < count) {
    U64 at = index + done, off = at & (FLAT_PER_PAGE - 1);
    U64 n = FLAT_PER_PAGE - off < count - done ? FLAT_PER_PAGE - off : count - done;
    U64*& page = t[at / FLAT_PER_PAGE];
    if (!page) _FlatMakePage(&page);
    if (!page) break;
    memcpy(page + off, values + done, n * 8);
    done += n;
  }
  return done;
}

U64 EXECCNT_FlatGetRange(EXECCNT_STORE store, U64 address, U64 count, U64* values) {
  U64** t = _FlatTable(store);
  if (!t || !values || !_FlatRangeOk(address, count)) return 0;
  U64 index = address >> 1, done = 0;
  while (done < count) {
    U64 at = index + done, off = at & (FLAT_PER_PAGE - 1);
    U64 n = FLAT_PER_PAGE - off < count - done ? FLAT_PER_PAGE - off : count - done;
    const U64* page = t[at / FLAT_PER_PAGE];
    if (page) memcpy(values + done, page + off, n * 8);
    else memset(values + done, 0, n * 8);
    done += n;
  }
  return done;
}

// ---- paged variant ----

static PAGE_STORE* _Paged(EXECCNT_STORE store) {
  uintptr_t h = reinterpret_cast<uintptr_t>(store);
  if (h == 0 || h > PAGESTORE_SLOTS || !_pagedOwned[h - 1]) return nullptr;
  return PAGESTORE_Get((U8)(h - 1));
}

EXECCNT_STORE EXECCNT_PagedCreate(U64) {
  U8 slot = PAGESTORE_Create(PAGED_TOTAL, PAGED_PAGE, 8, false);
  if (slot == PAGESTORE_NO_SLOT) return nullptr;
  _pagedOwned[slot] = true;
  return reinterpret_cast<void*>((uintptr_t)slot + 1);
}

void EXECCNT_PagedDestroy(EXECCNT_STORE store) {
  if (!_Paged(store)) return;
  U8 slot = (U8)(reinterpret_cast<uintptr_t>(store) - 1);
  PAGESTORE_Free(slot);
  _pagedOwned[slot] = false;
}

void EXECCNT_PagedClear(EXECCNT_STORE store) { PAGESTORE_Clear(_Paged(store)); }

void EXECCNT_PagedSet(EXECCNT_STORE store, U64 address, U64 value) {
  if (PAGE_STORE* s = _Paged(store)) s->written += PAGESTORE_Copy(s, PAGESTORE_WRITE, address >> 1, 1, &value);
}

U64 EXECCNT_PagedGet(EXECCNT_STORE store, U64 address) {
  U64 v = 0;
  if (PAGE_STORE* s = _Paged(store)) PAGESTORE_Copy(s, PAGESTORE_READ, address >> 1, 1, &v);
  return v;
}

// A counter in a page never written counts from 0, as in the flat variant.
void EXECCNT_PagedAdd(EXECCNT_STORE store, U64 address, U64 value) {
  PAGE_STORE* s = _Paged(store);
  if (!s) return;
  U64 v = 0;
  PAGESTORE_Copy(s, PAGESTORE_READ, address >> 1, 1, &v);
  v += value;
  s->written += PAGESTORE_Copy(s, PAGESTORE_WRITE, address >> 1, 1, &v);
}

void EXECCNT_PagedIncrement(EXECCNT_STORE store, U64 address) { EXECCNT_PagedAdd(store, address, 1); }

U64 EXECCNT_PagedSetRange(EXECCNT_STORE store, U64 address, U64 count, const U64* values) {
  PAGE_STORE* s = _Paged(store);
  if (!s || !values) return 0;
  U64 n = PAGESTORE_Copy(s, PAGESTORE_WRITE, address >> 1, count, const_cast<U64*>(values));
  s->written += n;
  return n;
}

U64 EXECCNT_PagedGetRange(EXECCNT_STORE store, U64 address, U64 count, U64* values) {
  PAGE_STORE* s = _Paged(store);
  if (!s || !values || count == 0 || count > PAGED_TOTAL - (address >> 1)) return 0;
  PAGESTORE_Copy(s, PAGESTORE_READ, address >> 1, count, values);
  return count;
}

// ---- merge (both variants) ----

struct MERGE_CONTEXT {
  PAGE_STORE* destination;
  std::vector<U64> page;
};

static void _MergeLeaf(U64 first, const void* values, void* context) {
  MERGE_CONTEXT* m = static_cast<MERGE_CONTEXT*>(context);
  const U64* src = static_cast<const U64*>(values);
  std::fill(m->page.begin(), m->page.end(), 0);
  PAGESTORE_Copy(m->destination, PAGESTORE_READ, first, PAGED_PAGE, m->page.data());
  for (U64 i = 0; i < PAGED_PAGE; i++) m->page[i] += src[i];
  m->destination->written += PAGESTORE_Copy(m->destination, PAGESTORE_WRITE, first, PAGED_PAGE, m->page.data());
}

void EXECCNT_Merge(EXECCNT_STORE destination, EXECCNT_STORE source) {
  ZELTA_ASSERT_GUI_THREAD();
  if (!destination || !source || destination == source) return;
  U64** dt = _FlatTable(destination);
  U64** st = _FlatTable(source);
  if (dt && st) {
    for (U64 p = 0; p < FLAT_PAGES; p++) {
      const U64* sp = st[p];
      if (!sp) continue;
      if (!dt[p]) _FlatMakePage(&dt[p]);
      if (!dt[p]) continue;
      U64* dp = dt[p];
      for (U64 i = 0; i < FLAT_PER_PAGE; i++) dp[i] += sp[i];
    }
    return;
  }
  PAGE_STORE* ds = _Paged(destination);
  PAGE_STORE* ss = _Paged(source);
  if (!ds || !ss) return;
  MERGE_CONTEXT m{ds, std::vector<U64>(PAGED_PAGE)};
  PAGESTORE_ForEachLeaf(ss, _MergeLeaf, &m);
}

// ---- registry ----

static bool _Live(EXECCNT_STORE store) { return _FlatTable(store) || _Paged(store); }

static bool _AnyLive(bool paged) {
  for (U64 i = 0; i < (paged ? (U64)PAGESTORE_SLOTS : FLAT_TABLES); i++)
    if (paged ? _pagedOwned[i] : _flatInUse[i] != 0) return true;
  return false;
}

static int _Entry(EXECCNT_STORE store) {
  for (U32 i = 0; i < EXECCNT_RegistryCount; i++)
    if (EXECCNT_Registry[i].store == store) return (int)i;
  return -1;
}

EXECCNT_STORE EXECCNT_CreateStore(U64 addressWidth) {
  ZELTA_ASSERT_GUI_THREAD();
  if (EXECCNT_RegistryCount >= EXECCNT_MAX_STORES) return nullptr;
  bool paged = addressWidth >= 5;
  // All stores alive at one time share the one table of operations.
  if (_AnyLive(!paged)) return nullptr;
  EXECCNT_Ops = paged ? EXECCNT_PagedOps : EXECCNT_FlatOps;
  EXECCNT_STORE s = EXECCNT_Ops.create(addressWidth);
  if (!s) return nullptr;
  EXECCNT_Registry[EXECCNT_RegistryCount++] = EXECCNT_ENTRY{s, 0};
  return s;
}

void EXECCNT_DestroyStore(EXECCNT_STORE store) {
  ZELTA_ASSERT_GUI_THREAD();
  int e = _Entry(store);
  if (e >= 0) {
    for (U32 i = (U32)e; i + 1 < EXECCNT_RegistryCount; i++) EXECCNT_Registry[i] = EXECCNT_Registry[i + 1];
    EXECCNT_Registry[--EXECCNT_RegistryCount] = EXECCNT_ENTRY{nullptr, 0};
  }
  if (_FlatTable(store)) EXECCNT_FlatDestroy(store);
  else EXECCNT_PagedDestroy(store);
}

EXECCNT_STORE EXECCNT_SetTotal(EXECCNT_STORE store, U64 total) {
  if (!_Live(store)) return store;
  int e = _Entry(store);
  if (e >= 0) EXECCNT_Registry[e].total = total;
  else if (EXECCNT_RegistryCount < EXECCNT_MAX_STORES) EXECCNT_Registry[EXECCNT_RegistryCount++] = EXECCNT_ENTRY{store, total};
  return store;
}

U64 EXECCNT_GetTotal(EXECCNT_STORE store) {
  int e = _Entry(store);
  return e >= 0 ? EXECCNT_Registry[e].total : 0;
}

// ---- snapshot section ----

static U64 _GetRange(EXECCNT_STORE s, U64 address, U64 count, U64* values) {
  return _FlatTable(s) ? EXECCNT_FlatGetRange(s, address, count, values) : EXECCNT_PagedGetRange(s, address, count, values);
}

static U64 _SetRange(EXECCNT_STORE s, U64 address, U64 count, const U64* values) {
  return _FlatTable(s) ? EXECCNT_FlatSetRange(s, address, count, values) : EXECCNT_PagedSetRange(s, address, count, values);
}

int EXECCNT_Save(EXECCNT_STORE store, SYS_FILE_HANDLE stream) {
  ZELTA_ASSERT_GUI_THREAD();
  if (!_Live(store)) {
    TRACE_SetLastError("error saving execution counters");
    return -1;
  }
  const TRACE_SERVICES* sv = TRACE_GetServices();
  std::vector<U64> ranges;
  U32 n = sv->codeRanges ? sv->codeRanges(0, nullptr) : 0;
  if (n) {
    ranges.resize((size_t)n * 2);
    U32 got = sv->codeRanges(n, ranges.data());
    n = got < n ? got : n;
  }
  U64 size = 12;
  for (U32 i = 0; i < n; i++) size += 16 + 8 * (ranges[2 * i + 1] >> 1);
  U64 tag = EXECCNT_SECTION_TAG, total = EXECCNT_GetTotal(store);
  if (LZF_Write(stream, &tag, 8) < 0 || LZF_Write(stream, &size, 8) < 0 || LZF_Write(stream, &total, 8) < 0 ||
      LZF_Write(stream, &n, 4) < 0)
    return -1;
  U64* piece = static_cast<U64*>(malloc(IO_PIECE * 8));
  if (!piece) {
    TRACE_SetLastError("out of memory");
    return -1;
  }
  int result = 0;
  for (U32 i = 0; i < n && result == 0; i++) {
    U64 start = ranges[2 * i], count = ranges[2 * i + 1] >> 1;
    if (LZF_Write(stream, &count, 8) < 0 || LZF_Write(stream, &start, 8) < 0) result = -1;
    for (U64 done = 0; result == 0 && done < count;) {
      U64 k = count - done < IO_PIECE ? count - done : IO_PIECE;
      memset(piece, 0, k * 8);
      _GetRange(store, start + 2 * done, k, piece);
      if (LZF_Write(stream, piece, k * 8) < 0) result = -1;
      PROGRESS_Advance(k * 8);
      done += k;
    }
  }
  free(piece);
  return result;
}

// Whether count counters from address fit the store's address space.
static bool _RangeFits(EXECCNT_STORE store, U64 address, U64 count) {
  if (_FlatTable(store)) return _FlatRangeOk(address, count);
  return count <= PAGED_TOTAL - (address >> 1);
}

int EXECCNT_Load(EXECCNT_STORE store, SYS_FILE_HANDLE stream) {
  ZELTA_ASSERT_GUI_THREAD();
  static const char* const kBad = "error loading execution counters";
  int r = LZF_ExpectTag(stream, EXECCNT_SECTION_TAG);
  if (r != 0) return r;
  U64 size;
  if (LZF_Read(stream, &size, 8) < 0 || !_Live(store)) {
    TRACE_SetLastError(kBad);
    return -1;
  }
  TRACE_SECTION_READER rd;
  TRACE_ReaderBegin(&rd, stream, size);
  U64 total = TRACE_ReaderU64(&rd);
  U32 ranges = TRACE_ReaderU32(&rd);
  if (rd.failed) {
    TRACE_SetLastError(kBad);
    return -1;
  }
  U64* piece = static_cast<U64*>(malloc(IO_PIECE * 8));
  if (!piece) {
    TRACE_SetLastError("out of memory");
    return -1;
  }
  const char* failure = nullptr;
  for (U32 i = 0; i < ranges && !failure; i++) {
    U64 count = TRACE_ReaderU64(&rd), start = TRACE_ReaderU64(&rd);
    if (rd.failed || count > rd.left / 8 || !_RangeFits(store, start, count)) failure = kBad;
    for (U64 done = 0; !failure && done < count;) {
      U64 k = count - done < IO_PIECE ? count - done : IO_PIECE;
      if (!TRACE_ReaderRead(&rd, piece, k * 8)) failure = kBad;
      else if (_SetRange(store, start + 2 * done, k, piece) != k) failure = "out of memory";
      else PROGRESS_Advance(k * 8);
      done += k;
    }
  }
  free(piece);
  if (!failure && rd.left != 0) failure = kBad;
  if (failure) {
    TRACE_SetLastError(failure);
    return -1;
  }
  EXECCNT_SetTotal(store, total);
  return 0;
}
