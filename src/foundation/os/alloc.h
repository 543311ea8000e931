// alloc.h: the plain heap allocator that tells the user when memory runs out,
// and the arena allocator (4 MiB blocks, freed all at once).
#pragma once

#include <cstddef>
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

// Makes the whole pages of a block about to be written all through present
// at once, one call instead of a fault on each page (advice only).
void SYS_MEM_Populate(void* p, size_t bytes);

// Makes the pages of an array being filled present a stretch (128 KiB)
// ahead of where it ends, one call for many pages instead of a fault on
// each, and gives back at Done the pages made present past its end. For
// arrays reserved at once, of 256 KiB or more; smaller ones are left to
// fault as usual. Advice only: the array's contents never change.
class SYS_MEM_PagesAhead {
 public:
  // Before an element is added.
  template <class T>
  void Fill(const std::vector<T>& v) {
    if (v.size() >= m_ready) m_ready = Populate(v.data(), v.size(), v.capacity(), sizeof(T));
  }
  template <class T>
  void Done(const std::vector<T>& v) {
    if (m_ready != (size_t)-1) Release(v.data(), v.size(), m_ready < v.capacity() ? m_ready : v.capacity(), sizeof(T));
    m_ready = 0;
  }

 private:
  // Makes elements size to the returned count present.
  static size_t Populate(const void* data, size_t size, size_t capacity, size_t elem);
  // Gives back the whole pages past element size, up to element ready.
  static void Release(const void* data, size_t size, size_t ready, size_t elem);
  size_t m_ready = 0;   // elements made present; -1: left as it is
};

// How the out-of-memory message reaches the user. The default writes to
// Qt's warning channel; the GUI installs its error message box here.
typedef void (*SYS_MEM_ERROR_BOX_FN)(const char* title, const char* text);
extern SYS_MEM_ERROR_BOX_FN SYS_MEM_ErrorBoxHook;
// The heap behind SYS_MEM_Alloc (malloc by default); replaceable so that
// exhaustion can be exercised.
typedef void* (*SYS_MEM_HEAP_FN)(size_t size);
extern SYS_MEM_HEAP_FN SYS_MEM_HeapAllocHook;
