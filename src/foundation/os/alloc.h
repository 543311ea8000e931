// alloc.h: the plain heap allocator that tells the user when memory runs out,
// and the arena allocator (4 MiB blocks, freed all at once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/types.h"

// Arena block: header followed by the data area.
struct SYS_MEM_ARENA {
  U8* data;             // first data byte (block address + 24)
  SYS_MEM_ARENA* next;  // next block of the chain, null for the last
  U32 used;             // bytes handed out, a multiple of 8
  U32 capacity;         // size of the data area
};
static_assert(sizeof(SYS_MEM_ARENA) == 24, "arena header is 24 bytes");

enum { SYS_MEM_ARENA_BLOCK_SIZE = 0x400000 };  // 4 MiB

void* SYS_MEM_Alloc(U32 size, const char* tag);
void* SYS_MEM_Free(void* p);
SYS_MEM_ARENA* SYS_MEM_NewArenaBlock(SYS_MEM_ARENA* chain, U32 size, U32 used);
void* SYS_MEM_ArenaAlloc(SYS_MEM_ARENA* chain, U32 length);
void SYS_MEM_FreeArena(SYS_MEM_ARENA* chain);

// The process's heap policy, set once at start-up before any thread runs:
// blocks of 256 KiB and more come from their own mappings and go back to
// the system when freed, so that the large passing buffers of a program
// load do not stay with the process.
void SYS_MEM_SetHeapPolicy();

// The heap a start-up is about to fill, made ahead: the heap grows by
// `bytes` at once and a thread of its own makes those pages present, from
// the low end up, while the start goes on. The allocating thread then takes
// no page fault for each new page (on a virtual machine a fault costs
// microseconds). Until SYS_MEM_EndHeapAhead the heap keeps what is freed at
// its top instead of giving it back. Called once the heap policy is set;
// no more than the start-up fills is asked for, so the peak stays the same.
void SYS_MEM_StartHeapAhead(size_t bytes);

// The start-up is over: waits for the thread, and the heap gives what is
// freed at its top back to the system again, as before. Harmless without a
// heap made ahead.
void SYS_MEM_EndHeapAhead();

// Makes the whole pages of a block about to be written all through present
// at once, one call instead of a fault on each page (advice only). The
// large pages inside it are asked for while they come fast (see below).
void SYS_MEM_Populate(void* p, size_t bytes);

// Makes the pages of a block present on a thread of its own while the
// caller goes on (advice only: the block's bytes stay as they are, and a
// block freed meanwhile is harmless). For a block that is about to be
// written all through where the caller cannot make it present earlier
// itself, such as a window's pixels before their first paint.
void SYS_MEM_PopulateBeside(const void* p, size_t bytes);

// Bytes of a large page, where the system has them.
enum { SYS_MEM_LARGE_PAGE = 2u << 20 };

// Whether large pages are asked for. A large page is one fault and one
// clearing instead of 512, but on a virtual machine that hands its free
// memory back to the host a fresh one is cleared at the pace of the host's
// faults, several times slower than small pages, and finding that out
// costs one such page. So a block of SYS_MEM_LARGE_PROBE_BYTES or more,
// made present while the choice is open, settles it: its large pages are
// asked for and timed one by one, and once one took more than
// SYS_MEM_LARGE_PAGE_SLOW_NS the rest of the block and every later block
// take small pages; if none did, later blocks ask for large pages too and
// time them the same way. Smaller blocks made present while the choice is
// open are left to the system's default. A program load opens it again
// (SYS_MEM_ReconsiderLargePages): the memory's state changes over a
// session. Advice only: the contents never depend on it.
enum SYS_MEM_LARGE_PAGES { SYS_MEM_LARGE_OPEN, SYS_MEM_LARGE_FAST, SYS_MEM_LARGE_SLOW };
SYS_MEM_LARGE_PAGES SYS_MEM_LargePages();
void SYS_MEM_ReconsiderLargePages();
// Takes the time that count large pages took to be made present: slow
// settles the choice for good (until reconsidered), fast settles an open
// one.
void SYS_MEM_NoteLargePageTime(size_t count, U64 nanoseconds);
enum : U64 {
  SYS_MEM_LARGE_PAGE_SLOW_NS = 500000,       // 2 MiB at 4 GB/s, about the pace of small pages
  SYS_MEM_LARGE_PROBE_BYTES = 16u << 20,     // where a slow probe costs less than fast pages save
};

// A mapping of bytes (rounded up to whole pages) placed on a large-page
// boundary, with large pages asked for once they are found fast: each large
// page of it made present is then one fault and one clearing instead of
// 512. With noReserve, no room is set aside for pages never made present.
// Null when the system has no room; freed with munmap of the rounded size
// (*mapped).
void* SYS_MEM_MapLarge(size_t bytes, bool noReserve, size_t* mapped);

// Makes the pages of an array being filled present a stretch (128 KiB)
// ahead of where it ends, one call for many pages instead of a fault on
// each, and gives back at Done the pages made present past its end. For
// arrays reserved at once, of 256 KiB or more; smaller ones are left to
// fault as usual. Advice only: the array's contents never change.
class SYS_MEM_PagesAhead {
 public:
  // Before an element is added (any array with data, size and capacity).
  template <class V>
  void Fill(const V& v) {
    if ((size_t)v.size() >= m_ready)
      m_ready = Populate(v.data(), (size_t)v.size(), (size_t)v.capacity(), sizeof(*v.data()));
  }
  template <class V>
  void Done(const V& v) {
    size_t capacity = (size_t)v.capacity();
    if (m_ready != (size_t)-1) Release(v.data(), (size_t)v.size(), m_ready < capacity ? m_ready : capacity, sizeof(*v.data()));
    m_ready = 0;
  }

 private:
  // Makes elements size to the returned count present.
  static size_t Populate(const void* data, size_t size, size_t capacity, size_t elem);
  // Gives back the whole pages past element size, up to element ready.
  static void Release(const void* data, size_t size, size_t ready, size_t elem);
  size_t m_ready = 0;   // elements made present; -1: left as it is
};

// Gives back the pages of an array being read for the last time, in any
// order, once every element on a page has been passed: the array's memory
// goes back while what is made from it grows. Only whole pages inside the
// array go back, a batch at a time (each giving back makes every
// processor running the process drop its address cache). Advice only:
// the elements passed read as zero afterwards and must not be read again;
// the array is freed as usual.
class SYS_MEM_PagesPassed {
 public:
  template <class T>
  explicit SYS_MEM_PagesPassed(const std::vector<T>& v) : SYS_MEM_PagesPassed(v.data(), v.size(), sizeof(T)) {}
  SYS_MEM_PagesPassed(const void* data, size_t count, size_t elem);
  ~SYS_MEM_PagesPassed() { Flush(); }
  // Elements first to end - 1 are passed (each at most once).
  void Passed(size_t first, size_t end);
  void Flush();

 private:
  // Calls f with the number of each whole page element i lies on.
  template <class F>
  void _ForPages(size_t i, const F& f) const;
  uintptr_t m_base = 0;          // first whole page inside the array
  size_t m_elem = 0;
  uintptr_t m_data = 0;
  std::vector<U32> m_left;       // per whole page: elements on it not yet passed
  std::vector<size_t> m_done;    // pages to give back at the next batch
};

// How the out-of-memory message reaches the user. The default writes to
// Qt's warning channel; the GUI installs its error message box here.
typedef void (*SYS_MEM_ERROR_BOX_FN)(const char* title, const char* text);
extern SYS_MEM_ERROR_BOX_FN SYS_MEM_ErrorBoxHook;
// The heap behind SYS_MEM_Alloc (malloc by default); replaceable so that
// exhaustion can be exercised.
typedef void* (*SYS_MEM_HEAP_FN)(size_t size);
extern SYS_MEM_HEAP_FN SYS_MEM_HeapAllocHook;
