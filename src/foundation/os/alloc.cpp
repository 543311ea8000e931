// alloc.cpp: the plain heap allocator with its out-of-memory message, and the
// arena allocator that hands out pieces of 4 MiB blocks freed all at once.
#include "foundation/os/alloc.h"

#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include "foundation/text/fmtx.h"

static const char _ArenaBlockTag[] = "SYS_MEM arena block";

static void _DefaultErrorBox(const char* title, const char* text) { qWarning("%s: %s", title, text); }

SYS_MEM_ERROR_BOX_FN SYS_MEM_ErrorBoxHook = _DefaultErrorBox;
SYS_MEM_HEAP_FN SYS_MEM_HeapAllocHook = malloc;

void* SYS_MEM_Alloc(U32 size, const char* tag) {
  (void)tag;  // names the purpose only
  SYS_MEM_HEAP_FN heap = SYS_MEM_HeapAllocHook ? SYS_MEM_HeapAllocHook : malloc;
  // malloc(0) may return null; a zero-size request is not exhaustion.
  void* p = heap(size ? size : 1);
  if (!p) {
    char text[64];
    FMTX_Sprintf(text, sizeof(text), "Failed to allocate 0x%08X bytes of memory!", size);
    if (SYS_MEM_ErrorBoxHook) SYS_MEM_ErrorBoxHook("Error", text);
  }
  return p;
}

void SYS_MEM_SetHeapPolicy() {
#if defined(__GLIBC__)
  // A fixed threshold: the library would otherwise raise it to the size of
  // every large block freed, and keep the next ones in the heap.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

// The heap made ahead: its thread, while it runs.
static std::thread* _heapAhead = nullptr;
static std::mutex _heapAheadLock;
static bool _heapAheadKept = false;   // the heap keeps what is freed at its top until the end

// What the C library keeps at the heap's top before it gives memory back
// (its default).
static const int _TrimThreshold = 128 * 1024;

// Makes the whole pages from first to last present a step at a time, from
// the low end up. Making a page present writes nothing to it: what another
// thread writes there meanwhile stays. A range the process has left is
// refused, and the rest is skipped.
static void _PopulateSteps(uintptr_t first, uintptr_t last) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE), step = 256u << 10;
  for (uintptr_t at = (first + page - 1) / page * page; at < last; at += step) {
    const uintptr_t end = std::min(at + step, last / page * page);
    if (end > at && madvise((void*)at, end - at, MADV_POPULATE_WRITE) != 0) break;
  }
#else
  (void)first;
  (void)last;
#endif
}

void SYS_MEM_PopulateBeside(const void* p, size_t bytes) {
  if (!p || !bytes) return;
  const uintptr_t first = (uintptr_t)p, last = first + bytes;
  try {
    std::thread([first, last]() { _PopulateSteps(first, last); }).detach();
  } catch (...) {
    // no thread to spare: the pages fault in as they are written
  }
}

void SYS_MEM_StartHeapAhead(size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
  std::lock_guard<std::mutex> hold(_heapAheadLock);
  if (_heapAhead || _heapAheadKept || !bytes || bytes > (size_t)(16u << 20)) return;
  // The block comes from the heap (not a mapping of its own) and its room
  // stays there once freed: the heap's top then holds it, for the blocks
  // that follow.
  _heapAheadKept = true;
  mallopt(M_TRIM_THRESHOLD, (int)(bytes * 2));
  mallopt(M_MMAP_THRESHOLD, (int)(bytes + (1u << 20)));
  void* block = malloc(bytes);
  SYS_MEM_SetHeapPolicy();
  if (!block) return;
  const uintptr_t first = (uintptr_t)block, last = first + bytes;
  free(block);
  try {
    _heapAhead = new std::thread([first, last]() { _PopulateSteps(first, last); });
  } catch (...) {
    _heapAhead = nullptr;   // no thread to spare: the pages fault in as they are used
  }
#else
  (void)bytes;
#endif
}

void SYS_MEM_EndHeapAhead() {
#if defined(__GLIBC__)
  std::lock_guard<std::mutex> hold(_heapAheadLock);
  if (_heapAhead) {
    _heapAhead->join();
    delete _heapAhead;
    _heapAhead = nullptr;
  }
  if (_heapAheadKept) {
    _heapAheadKept = false;
    mallopt(M_TRIM_THRESHOLD, _TrimThreshold);
  }
#endif
}

static uintptr_t _Page() {
  static const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
  return page;
}

// Makes the pages from first to last present (advice only).
static void _PopulatePages(uintptr_t first, uintptr_t last) {
#ifdef MADV_POPULATE_WRITE
  if (last > first) madvise((void*)first, last - first, MADV_POPULATE_WRITE);
#endif
}

static std::atomic<int> _largePages{SYS_MEM_LARGE_OPEN};

SYS_MEM_LARGE_PAGES SYS_MEM_LargePages() { return (SYS_MEM_LARGE_PAGES)_largePages.load(std::memory_order_relaxed); }

void SYS_MEM_ReconsiderLargePages() { _largePages.store(SYS_MEM_LARGE_OPEN, std::memory_order_relaxed); }

void SYS_MEM_NoteLargePageTime(size_t count, U64 nanoseconds) {
  if (!count) return;
  if (nanoseconds / count > SYS_MEM_LARGE_PAGE_SLOW_NS) {
    _largePages.store(SYS_MEM_LARGE_SLOW, std::memory_order_relaxed);
  } else {
    int open = SYS_MEM_LARGE_OPEN;
    _largePages.compare_exchange_strong(open, SYS_MEM_LARGE_FAST, std::memory_order_relaxed);
  }
}

static U64 _NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (U64)t.tv_sec * 1000000000ull + (U64)t.tv_nsec;
}

void SYS_MEM_Populate(void* p, size_t bytes) {
  if (!p) return;
  uintptr_t first = ((uintptr_t)p + _Page() - 1) / _Page() * _Page();
  uintptr_t last = ((uintptr_t)p + bytes) / _Page() * _Page();
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
  const uintptr_t large = SYS_MEM_LARGE_PAGE;
  uintptr_t largeFirst = (first + large - 1) & ~(large - 1), largeLast = last & ~(large - 1);
  const SYS_MEM_LARGE_PAGES choice = SYS_MEM_LargePages();
  const bool probe = choice == SYS_MEM_LARGE_OPEN && largeLast - largeFirst >= SYS_MEM_LARGE_PROBE_BYTES;
  if (largeLast > largeFirst && (choice != SYS_MEM_LARGE_OPEN || probe)) {
    _PopulatePages(first, largeFirst);
    // The large pages one at a time, each timed: free memory can be fast
    // and slow within one block (the host has not yet taken back what was
    // freed a moment ago). Two calls for 2 MiB cost a few per cent of a
    // fast page's clearing.
    uintptr_t at = largeFirst;
    while (at < largeLast && SYS_MEM_LargePages() != SYS_MEM_LARGE_SLOW) {
      madvise((void*)at, large, MADV_HUGEPAGE);
      const U64 t0 = _NowNs();
      _PopulatePages(at, at + large);
      SYS_MEM_NoteLargePageTime(1, _NowNs() - t0);
      at += large;
    }
    // The rest in small pages (a mapping may have asked for large ones).
    if (at < largeLast) madvise((void*)at, largeLast - at, MADV_NOHUGEPAGE);
    _PopulatePages(at, last);
    return;
  }
#endif
  _PopulatePages(first, last);
}

void* SYS_MEM_MapLarge(size_t bytes, bool noReserve, size_t* mapped) {
  const uintptr_t large = SYS_MEM_LARGE_PAGE;
  size_t size = (bytes + _Page() - 1) / _Page() * _Page();
  *mapped = 0;
  if (!size || size > SIZE_MAX - large) return nullptr;
  int flags = MAP_PRIVATE | MAP_ANONYMOUS | (noReserve ? MAP_NORESERVE : 0);
  U8* raw = (U8*)mmap(nullptr, size + large, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (raw == (U8*)MAP_FAILED) return nullptr;
  U8* at = (U8*)(((uintptr_t)raw + large - 1) & ~(large - 1));
  if (at > raw) munmap(raw, (size_t)(at - raw));
  munmap(at + size, (size_t)(raw + large - at));   // the room past the mapping, never empty
#ifdef MADV_HUGEPAGE
  if (SYS_MEM_LargePages() == SYS_MEM_LARGE_FAST) madvise(at, size, MADV_HUGEPAGE);
#endif
  *mapped = size;
  return at;
}

size_t SYS_MEM_PagesAhead::Populate(const void* data, size_t size, size_t capacity, size_t elem) {
  if (capacity * elem < (256u << 10)) return (size_t)-1;
  size_t step = (128u << 10) / elem;
  size_t to = capacity - size > step ? size + (step ? step : 1) : capacity;
  uintptr_t first = ((uintptr_t)data + size * elem) / _Page() * _Page();
  uintptr_t last = ((uintptr_t)data + to * elem) / _Page() * _Page();
  _PopulatePages(first, last);
  return to;
}

void SYS_MEM_PagesAhead::Release(const void* data, size_t size, size_t ready, size_t elem) {
  uintptr_t first = ((uintptr_t)data + size * elem + _Page() - 1) / _Page() * _Page();
  uintptr_t last = ((uintptr_t)data + ready * elem) / _Page() * _Page();
  if (last > first) madvise((void*)first, last - first, MADV_DONTNEED);
}

SYS_MEM_PagesPassed::SYS_MEM_PagesPassed(const void* data, size_t count, size_t elem) {
  const uintptr_t page = _Page();
  uintptr_t begin = (uintptr_t)data, end = begin + count * elem;
  uintptr_t first = (begin + page - 1) / page * page, last = end / page * page;
  m_data = begin;
  m_elem = elem;
  if (!elem || last <= first || (last - first) / page < 16) return;   // too small to bother
  try {
    m_left.assign((last - first) / page, 0);
  } catch (...) {
    return;
  }
  m_base = first;
  // Elements touching each whole page.
  for (size_t i = 0; i < count; i++) _ForPages(i, [this](size_t k) { m_left[k]++; });
}

template <class F>
void SYS_MEM_PagesPassed::_ForPages(size_t i, const F& f) const {
  const uintptr_t page = _Page();
  const uintptr_t last = m_base + m_left.size() * page;
  uintptr_t a = m_data + i * m_elem, b = a + m_elem - 1;
  for (uintptr_t p = a < m_base ? m_base : a / page * page; p <= b && p < last; p += page) f((size_t)((p - m_base) / page));
}

void SYS_MEM_PagesPassed::Passed(size_t first, size_t end) {
  if (!m_base) return;
  for (size_t i = first; i < end; i++)
    _ForPages(i, [this](size_t k) {
      if (m_left[k] && --m_left[k] == 0) m_done.push_back(k);
    });
  // A batch of 256 KiB at least.
  if (m_done.size() >= 64) Flush();
}

void SYS_MEM_PagesPassed::Flush() {
  if (m_done.empty()) return;
  const uintptr_t page = _Page();
  std::sort(m_done.begin(), m_done.end());
  for (size_t i = 0; i < m_done.size();) {
    size_t j = i + 1;
    while (j < m_done.size() && m_done[j] == m_done[j - 1] + 1) j++;
    madvise((void*)(m_base + m_done[i] * page), (j - i) * page, MADV_DONTNEED);
    i = j;
  }
  m_done.clear();
}

void* SYS_MEM_Free(void* p) {
  if (p) free(p);
  return p;
}

static U32 _RoundUp8(U32 v) {
  U64 r = ((U64)v + 7) & ~7ULL;
  return r > 0xFFFFFFF8ULL ? 0xFFFFFFF8u : (U32)r;
}

static SYS_MEM_ARENA* _LastBlock(SYS_MEM_ARENA* chain) {
  while (chain && chain->next) chain = chain->next;
  return chain;
}

SYS_MEM_ARENA* SYS_MEM_NewArenaBlock(SYS_MEM_ARENA* chain, U32 size, U32 used) {
  U32 capacity = _RoundUp8(size);
  U64 total = (U64)capacity + sizeof(SYS_MEM_ARENA);
  if (total > 0xFFFFFFFFULL) {
    // Larger than one allocation can be: reported like exhaustion.
    if (SYS_MEM_ErrorBoxHook) {
      char text[64];
      FMTX_Sprintf(text, sizeof(text), "Failed to allocate 0x%08X bytes of memory!", size);
      SYS_MEM_ErrorBoxHook("Error", text);
    }
    return nullptr;
  }
  SYS_MEM_ARENA* block = (SYS_MEM_ARENA*)SYS_MEM_Alloc((U32)total, _ArenaBlockTag);
  if (!block) return nullptr;
  memset(block, 0, (size_t)total);
  block->data = (U8*)block + sizeof(SYS_MEM_ARENA);
  block->next = nullptr;
  U32 u = _RoundUp8(used);
  block->used = u > capacity ? capacity : u;
  block->capacity = capacity;
  SYS_MEM_ARENA* last = _LastBlock(chain);
  if (last) last->next = block;
  return block;
}

void* SYS_MEM_ArenaAlloc(SYS_MEM_ARENA* chain, U32 length) {
  if (length >= SYS_MEM_ARENA_BLOCK_SIZE) {
    SYS_MEM_ARENA* own = SYS_MEM_NewArenaBlock(chain, length, length);
    return own ? own->data : nullptr;
  }
  U32 n = _RoundUp8(length);
  for (SYS_MEM_ARENA* b = chain; b; b = b->next) {
    if (b->capacity - b->used >= n) {
      void* p = b->data + b->used;
      b->used += n;
      return p;
    }
  }
  SYS_MEM_ARENA* block = SYS_MEM_NewArenaBlock(chain, SYS_MEM_ARENA_BLOCK_SIZE, n);
  return block ? block->data : nullptr;
}

void SYS_MEM_FreeArena(SYS_MEM_ARENA* chain) {
  while (chain) {
    SYS_MEM_ARENA* next = chain->next;
    SYS_MEM_Free(chain);
    chain = next;
  }
}
