// Tests of the heap allocator's out-of-memory report and the arena.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>
#include <sys/mman.h>
#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include "foundation/os/alloc.h"

namespace {

std::string lastTitle, lastText;
void CaptureBox(const char* title, const char* text) {
  lastTitle = title;
  lastText = text;
}
void* NoHeap(size_t) { return nullptr; }

class OsAlloc : public ::testing::Test {
protected:
  void SetUp() override {
    lastTitle.clear();
    lastText.clear();
    savedBox = SYS_MEM_ErrorBoxHook;
    SYS_MEM_ErrorBoxHook = CaptureBox;
  }
  void TearDown() override {
    SYS_MEM_ErrorBoxHook = savedBox;
    SYS_MEM_HeapAllocHook = malloc;
  }
  SYS_MEM_ERROR_BOX_FN savedBox = nullptr;
};

TEST_F(OsAlloc, HeapExhaustionIsReported) {
  SYS_MEM_HeapAllocHook = NoHeap;
  EXPECT_EQ(SYS_MEM_Alloc(4096, "test"), nullptr);
  EXPECT_EQ(lastTitle, "Error");
  EXPECT_EQ(lastText, "Failed to allocate 0x00001000 bytes of memory!");
  lastText.clear();
  SYS_MEM_ARENA* chain = SYS_MEM_NewArenaBlock(nullptr, 64, 0);
  EXPECT_EQ(chain, nullptr);
  EXPECT_EQ(SYS_MEM_ArenaAlloc(nullptr, 8), nullptr) << "null passed on";
  EXPECT_FALSE(lastText.empty());
}

TEST_F(OsAlloc, HeapRoundTrip) {
  void* p = SYS_MEM_Alloc(100, "test");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(SYS_MEM_Free(p), p);
  EXPECT_EQ(SYS_MEM_Free(nullptr), nullptr);
  EXPECT_TRUE(lastText.empty());
}

TEST_F(OsAlloc, ArenaPieces) {
  SYS_MEM_ARENA* chain = SYS_MEM_NewArenaBlock(nullptr, SYS_MEM_ARENA_BLOCK_SIZE, 0);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->data, (U8*)chain + 24);
  EXPECT_EQ(chain->capacity, 4194304u);
  U8* a = (U8*)SYS_MEM_ArenaAlloc(chain, 1);
  U8* b = (U8*)SYS_MEM_ArenaAlloc(chain, 1);
  EXPECT_EQ(b - a, 8) << "length 1 uses 8 bytes";
  EXPECT_EQ(chain->used, 16u);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(chain->next, nullptr);

  // A piece of exactly 4 MiB gets its own full block; the next small one
  // does not go there.
  U8* own = (U8*)SYS_MEM_ArenaAlloc(chain, 4194304);
  ASSERT_NE(chain->next, nullptr);
  EXPECT_EQ(own, chain->next->data);
  EXPECT_EQ(chain->next->used, chain->next->capacity);
  U8* c = (U8*)SYS_MEM_ArenaAlloc(chain, 16);
  EXPECT_EQ(c, a + 16) << "first fit goes back to the first block";
  SYS_MEM_FreeArena(chain);
  SYS_MEM_FreeArena(nullptr);
}

TEST_F(OsAlloc, ArenaGrowsByNewBlocks) {
  SYS_MEM_ARENA* chain = SYS_MEM_NewArenaBlock(nullptr, SYS_MEM_ARENA_BLOCK_SIZE, 0);
  ASSERT_NE(chain, nullptr);
  U8* big = (U8*)SYS_MEM_ArenaAlloc(chain, 4194300);
  EXPECT_EQ(big, chain->data);
  EXPECT_EQ(chain->used, 4194304u);
  U8* next = (U8*)SYS_MEM_ArenaAlloc(chain, 16);
  ASSERT_NE(chain->next, nullptr);
  EXPECT_EQ(next, chain->next->data);
  EXPECT_EQ(chain->next->used, 16u);
  EXPECT_EQ(chain->next->capacity, 4194304u);
  SYS_MEM_ArenaAlloc(chain, 4194304);
  int blocks = 0;
  for (SYS_MEM_ARENA* b = chain; b; b = b->next) blocks++;
  EXPECT_EQ(blocks, 3);
  SYS_MEM_FreeArena(chain);  // all three, checked by the leak sanitizer
}

TEST_F(OsAlloc, NewBlockRoundsToEight) {
  SYS_MEM_ARENA* block = SYS_MEM_NewArenaBlock(nullptr, 13, 3);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->capacity, 16u);
  EXPECT_EQ(block->used, 8u);
  SYS_MEM_ARENA* second = SYS_MEM_NewArenaBlock(block, 8, 20);
  EXPECT_EQ(block->next, second);
  EXPECT_EQ(second->used, 8u) << "never more than the capacity";
  SYS_MEM_FreeArena(block);
}

}  // namespace

namespace {

// Whether the page holding p is resident.
bool Resident(const void* p) {
  uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
  unsigned char in = 0;
  if (mincore((void*)((uintptr_t)p / page * page), page, &in) != 0) return false;
  return (in & 1) != 0;
}

// Storage in a mapping of its own. The C library would serve even 16 MiB
// from its heap once a test before this one freed a block that large (its
// mapping threshold grows to the largest block freed), and heap pages an
// earlier test used are present already.
template <class T>
struct PagesAheadMapping {
  using value_type = T;
  PagesAheadMapping() = default;
  template <class U>
  PagesAheadMapping(const PagesAheadMapping<U>&) {}
  T* allocate(size_t n) {
    void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { munmap(p, n * sizeof(T)); }
  bool operator==(const PagesAheadMapping&) const { return true; }
  bool operator!=(const PagesAheadMapping&) const { return false; }
};

}  // namespace

// An array filled with pages made present ahead: its elements are those
// added; pages a stretch past its end are present while it fills, and go
// back once it is done, those it ends in staying. A small array is left
// as it is.
TEST(OsPagesAhead, ArrayBeingFilledHasPagesPresentAheadOnlyWhileItFills) {
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  std::vector<U32, PagesAheadMapping<U32>> v;
  v.reserve(4u << 20);   // 16 MiB
  SYS_MEM_PagesAhead ahead;
  const size_t count = (1u << 20) + 123;
  for (size_t i = 0; i < count; i++) {
    ahead.Fill(v);
    v.push_back((U32)(i * 2654435761u));
  }
  // Ahead of the end, within the stretch, and far past it.
  const U8* end = (const U8*)(v.data() + v.size());
  EXPECT_TRUE(Resident(end + 16 * page));
  EXPECT_FALSE(Resident(end + 512 * page));
  ahead.Done(v);
  EXPECT_TRUE(Resident(end - 1));
  EXPECT_FALSE(Resident(end + 16 * page));
  for (size_t i = 0; i < count; i++) ASSERT_EQ(v[i], (U32)(i * 2654435761u)) << i;
  // Filled again after Done, from where it ends.
  for (size_t i = 0; i < page; i++) {
    ahead.Fill(v);
    v.push_back(7);
  }
  EXPECT_TRUE(Resident((const U8*)(v.data() + v.size()) + 16 * page));
  ahead.Done(v);
  EXPECT_EQ(v[count - 1], (U32)((count - 1) * 2654435761u));
  EXPECT_EQ(v.back(), 7u);

  std::vector<U32> small;
  small.reserve(1000);
  SYS_MEM_PagesAhead none;
  for (U32 i = 0; i < 1000; i++) {
    none.Fill(small);
    small.push_back(i);
  }
  none.Done(small);
  EXPECT_EQ(small[999], 999u);
}

// Minor page faults of the calling thread so far.
long ThreadFaults() {
  rusage u {};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt;
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// What the heap made ahead did not do, each on a line of its own; empty
// when it did all (see below).
std::string HeapAheadFaults() {
  std::string failed;
  const size_t room = mallinfo2().fordblks;
  const size_t block = 1000, early = 1024;
  std::vector<U8*> first, then;
  first.reserve(early);
  then.reserve((room + (2u << 20)) / block + 1);
  SYS_MEM_StartHeapAhead(room + (4u << 20));
  SYS_MEM_StartHeapAhead(1u << 20);  // one at a time: no second thread
  for (size_t i = 0; i < early; i++) {
    U8* b = (U8*)malloc(block);
    if (!b) return "no block\n";
    memset(b, (int)(i * 7 + 1) & 0xff, block);
    first.push_back(b);
  }
  SYS_MEM_EndHeapAhead();
  SYS_MEM_EndHeapAhead();  // harmless when over
  for (size_t i = 0; i < early && failed.empty(); i++)
    for (size_t k = 0; k < block; k += 97)
      if (first[i][k] != (U8)((i * 7 + 1) & 0xff)) {
        failed += "block " + std::to_string(i) + " lost its byte " + std::to_string(k) + "\n";
        break;
      }
  const long before = ThreadFaults();
  for (size_t n = 0; n < room + (2u << 20); n += block) {
    U8* b = (U8*)malloc(block);
    if (!b) return failed + "no block\n";
    memset(b, 0x5a, block);
    then.push_back(b);
  }
  const long faults = ThreadFaults() - before;
  for (U8* b : then) free(b);
  for (U8* b : first) free(b);
  if (faults >= 64) failed += std::to_string(faults) + " faults: pages faulted in one by one\n";
  return failed;
}
#endif

// The heap made ahead of a start-up: the blocks handed out of it while its
// pages are made present keep what is written to them, and once that is
// over, blocks that fill the rest take no page fault on the thread that
// allocates them (without it, one on each new page). In a process of its
// own: it sets the C library's heap policy, which no test after it in this
// process is to find changed.
TEST(OsHeapAhead, BlocksOfTheHeapMadeAheadKeepTheirBytesAndTakeNoFault) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the C library's own heap only";
#else
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string failed = HeapAheadFaults();
        fprintf(stderr, "%s", failed.c_str());
        _exit(failed.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
#endif
}

// A block made present beside: every page comes in, what the caller wrote
// stays, and the rest still reads as zero. The test waits until the last
// page is in (a thread of its own does it).
TEST(OsPopulateBeside, EveryPageComesInAndKeepsItsBytes) {
#ifndef MADV_POPULATE_WRITE
  GTEST_SKIP() << "no populate advice on this system";
#else
  const size_t page = (size_t)sysconf(_SC_PAGESIZE), bytes = 256 * page;
  U8* block = (U8*)mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  madvise(block, bytes, MADV_NOHUGEPAGE);
  memset(block + 3 * page, 0x6b, page);
  EXPECT_FALSE(Resident(block + bytes - page));
  SYS_MEM_PopulateBeside(block, bytes);
  SYS_MEM_PopulateBeside(nullptr, bytes);  // nothing to do
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Resident(block + bytes - page) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  for (size_t at = 0; at < bytes; at += page) ASSERT_TRUE(Resident(block + at)) << at / page;
  for (size_t at = 0; at < bytes; at += 512) ASSERT_EQ(block[at], at / page == 3 ? 0x6b : 0) << at;
  munmap(block, bytes);
#endif
}

// An array read for the last time in any order gives back each whole page
// once every element on it is passed (elements of 12 bytes straddle
// pages): pages with an element not yet passed stay, as do the pages the
// array starts and ends in, which it shares with others. A small array is
// left as it is.
TEST(OsPagesPassed, PagesGoBackOnceEveryElementOnThemIsPassed) {
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  struct Elem {
    U32 a, b, c;
  };
  std::vector<Elem> v((2u << 20) / sizeof(Elem) + 7, Elem{1, 2, 3});   // 2 MiB, a mapping of its own
  const size_t perPage = page / sizeof(Elem);
  auto at = [&](size_t i) { return (const U8*)&v[i]; };
  {
    SYS_MEM_PagesPassed passed(v);
    // The second half first, then all but one element of the first half,
    // in pieces of a third of a page.
    const size_t half = v.size() / 2;
    for (size_t i = half; i < v.size(); i += perPage / 3) passed.Passed(i, std::min(v.size(), i + perPage / 3));
    const size_t kept = half / 2;
    passed.Passed(0, kept);
    passed.Passed(kept + 1, half);
    passed.Flush();
    EXPECT_FALSE(Resident(at(half + 2 * perPage)));
    EXPECT_FALSE(Resident(at(kept - 2 * perPage)));
    // The page of the element not passed, and those the array starts and
    // ends in, stay; so does the element's value.
    EXPECT_TRUE(Resident(at(kept)));
    EXPECT_EQ(v[kept].b, 2u);
    EXPECT_TRUE(Resident(at(0)));
    EXPECT_TRUE(Resident(at(v.size() - 1)));
    EXPECT_EQ(v.back().c, 3u);
    passed.Passed(kept, kept + 1);
  }   // the last batch goes back when it ends
  EXPECT_FALSE(Resident(at(v.size() / 4)));

  std::vector<U32> small(1000, 5);
  {
    SYS_MEM_PagesPassed none(small);
    none.Passed(0, small.size());
  }
  EXPECT_EQ(small[500], 5u);
}

namespace {

// The advice flags ("hg": large pages asked for, "nh": refused) of the
// mapping that holds an address, from the process's own memory map.
std::string AdviceAt(const void* at) {
  FILE* f = fopen("/proc/self/smaps", "r");
  if (!f) return "?";
  char line[512];
  bool inside = false;
  std::string flags = "?";
  const uintptr_t a = (uintptr_t)at;
  while (fgets(line, sizeof line, f)) {
    unsigned long lo = 0, hi = 0;
    if (sscanf(line, "%lx-%lx ", &lo, &hi) == 2 && strchr(line, '-') < strchr(line, ' ')) {
      inside = a >= lo && a < hi;
    } else if (inside && strncmp(line, "VmFlags:", 8) == 0) {
      flags.clear();
      if (strstr(line, " hg")) flags += "hg";
      if (strstr(line, " nh")) flags += "nh";
      break;
    }
  }
  fclose(f);
  return flags;
}

// Puts the large-page choice back as a fresh process has it.
struct LargePagesReconsidered {
  LargePagesReconsidered() { SYS_MEM_ReconsiderLargePages(); }
  ~LargePagesReconsidered() { SYS_MEM_ReconsiderLargePages(); }
};

}  // namespace

// The choice is settled by the first timed large page: fast ones settle an
// open choice, a slow one (per page of the stretch timed) refuses large
// pages for good, and only a reconsideration opens the choice again.
TEST(OsLargePages, TheFirstTimedPagesSettleTheChoice) {
  LargePagesReconsidered fresh;
  const U64 slow = SYS_MEM_LARGE_PAGE_SLOW_NS;
  const struct {
    size_t count;
    U64 ns;
    SYS_MEM_LARGE_PAGES after;
  } cases[] = {
      {1, 60000, SYS_MEM_LARGE_FAST},           // a warm large page: 35 GB/s
      {1, slow, SYS_MEM_LARGE_FAST},            // as fast as small pages
      {8, 8 * slow, SYS_MEM_LARGE_FAST},
      {0, 1000000000, SYS_MEM_LARGE_OPEN},      // nothing timed
      {1, 4400000, SYS_MEM_LARGE_SLOW},         // fresh from the host: 0.48 GB/s
      {8, 8 * slow + 8 * 1000, SYS_MEM_LARGE_SLOW},
  };
  for (const auto& c : cases) {
    SYS_MEM_ReconsiderLargePages();
    SYS_MEM_NoteLargePageTime(c.count, c.ns);
    EXPECT_EQ(SYS_MEM_LargePages(), c.after) << c.count << " pages in " << c.ns << " ns";
  }
  SYS_MEM_NoteLargePageTime(1, 1000);
  EXPECT_EQ(SYS_MEM_LargePages(), SYS_MEM_LARGE_SLOW);
  SYS_MEM_ReconsiderLargePages();
  SYS_MEM_NoteLargePageTime(1, 1000);
  SYS_MEM_NoteLargePageTime(1, 10 * slow);
  EXPECT_EQ(SYS_MEM_LargePages(), SYS_MEM_LARGE_SLOW);
  SYS_MEM_ReconsiderLargePages();
  EXPECT_EQ(SYS_MEM_LargePages(), SYS_MEM_LARGE_OPEN);
}

// The choice reaches the system. While it is open, a large mapping is left
// to the system's default and so is a small block made present, while a
// block of the probe's size settles it, asking for large pages for the
// pages it timed and refusing them for the rest once they came slow.
// Once fast, mappings ask; once slow, they do not, and a block made
// present refuses them, a mapping that had asked included. The blocks'
// bytes are zero and writable throughout.
TEST(OsLargePages, MappingsAndPopulatedBlocksFollowTheChoice) {
  static int anywhere = 0;
  if (AdviceAt(&anywhere) == "?") GTEST_SKIP() << "no memory map with advice flags";
  LargePagesReconsidered fresh;
  struct Mapping {
    U8* at = nullptr;
    size_t size = 0;
    explicit Mapping(size_t bytes) { at = (U8*)SYS_MEM_MapLarge(bytes, true, &size); }
    ~Mapping() {
      if (at) munmap(at, size);
    }
    bool Zero() const {
      for (size_t i = 0; i < size; i += 4096)
        if (at[i]) return false;
      at[size - 1] = 7;
      return at[size - 1] == 7;
    }
  };
  {
    Mapping small(6 * SYS_MEM_LARGE_PAGE);
    ASSERT_NE(small.at, nullptr);
    EXPECT_EQ(AdviceAt(small.at), "");
    SYS_MEM_Populate(small.at, small.size);
    EXPECT_EQ(AdviceAt(small.at), "");
    EXPECT_EQ(SYS_MEM_LargePages(), SYS_MEM_LARGE_OPEN);
    EXPECT_TRUE(small.Zero());
  }
  {
    Mapping probed(SYS_MEM_LARGE_PROBE_BYTES);
    ASSERT_NE(probed.at, nullptr);
    SYS_MEM_Populate(probed.at, probed.size);
    ASSERT_NE(SYS_MEM_LargePages(), SYS_MEM_LARGE_OPEN);
    // Large pages asked for up to the slow one, if any, then refused.
    std::string flags;
    for (size_t i = 0; i < probed.size; i += SYS_MEM_LARGE_PAGE) {
      const std::string f = AdviceAt(probed.at + i);
      flags += f == "hg" ? 'L' : f == "nh" ? 's' : '?';
    }
    const size_t refused = flags.find_first_not_of('L');
    EXPECT_GE(refused, 1u) << flags;
    if (refused != std::string::npos) {
      EXPECT_EQ(flags.find_first_not_of('s', refused), std::string::npos) << flags;
    }
    if (SYS_MEM_LargePages() == SYS_MEM_LARGE_FAST) {
      EXPECT_EQ(refused, std::string::npos) << flags;
    }
    EXPECT_TRUE(probed.Zero());
  }
  SYS_MEM_ReconsiderLargePages();
  SYS_MEM_NoteLargePageTime(1, 1000);
  Mapping asked(6 * SYS_MEM_LARGE_PAGE);
  ASSERT_NE(asked.at, nullptr);
  EXPECT_EQ(AdviceAt(asked.at), "hg");

  SYS_MEM_NoteLargePageTime(1, 10 * SYS_MEM_LARGE_PAGE_SLOW_NS);
  Mapping plain(6 * SYS_MEM_LARGE_PAGE);
  ASSERT_NE(plain.at, nullptr);
  EXPECT_EQ(AdviceAt(plain.at), "");
  SYS_MEM_Populate(asked.at, asked.size);
  EXPECT_EQ(AdviceAt(asked.at), "nh");
  EXPECT_EQ(AdviceAt(asked.at + asked.size - 1), "nh");
  EXPECT_TRUE(asked.Zero());
}
