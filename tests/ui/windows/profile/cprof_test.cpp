// The code profile analysis on real counter stores without core support:
// range sums on the instruction grid, the size limit, the caches and their
// invalidation, coverage of unconditional instructions and the marks.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include "foundation/app/log.h"
#include "ui/widgets/style.h"
#include "ui/windows/profile/cprof.h"

namespace {

// The counters, caches and tree live in the global CPROF_State, so it is reset on both sides of
// each test. Fetch and Skip write straight to the live stores: they neither advance the running
// totals nor invalidate cached sums, and a test that needs either does it itself.
class CprofTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before every test, though the stores are made only once; a repeated call still returns
    // 0.
    ASSERT_EQ(CPROF_CreateStores(4), 0);
    CPROF_Reset();
  }
  void TearDown() override { CPROF_Reset(); }
  static void Fetch(U64 addr, U64 n) { EXECCNT_Ops.add(CPROF_State.liveFetch, addr, n); }
  static void Skip(U64 addr, U64 n) { EXECCNT_Ops.add(CPROF_State.liveSkip, addr, n); }
};

// The stores are the program's first: snapshots find them in slots 0 to 3,
// and a second call creates nothing.
TEST_F(CprofTest, StoresSitInTheFirstFourSlots) {
  // The order is part of the contract: live fetch, live skip, loaded fetch, loaded skip.
  const EXECCNT_STORE expected[4] = {CPROF_State.liveFetch, CPROF_State.liveSkip, CPROF_State.loadedFetch,
                                     CPROF_State.loadedSkip};
  for (int i = 0; i < 4; i++) EXPECT_EQ(EXECCNT_Registry[i].store, expected[i]) << i;
  const U32 count = EXECCNT_RegistryCount;
  EXPECT_EQ(CPROF_CreateStores(4), 0);
  EXPECT_EQ(EXECCNT_RegistryCount, count);
}

TEST_F(CprofTest, LiveAndLoadedCountsAdd) {
  Fetch(0x1000, 3);
  EXECCNT_Ops.add(CPROF_State.loadedFetch, 0x1000, 4);
  Skip(0x1000, 1);
  EXECCNT_Ops.add(CPROF_State.loadedSkip, 0x1000, 2);
  // Live and loaded add up per address: 3 + 4 fetches and 1 + 2 skips.
  EXPECT_EQ(CPROF_GetFetchCount(0x1000), 7u);
  EXPECT_EQ(CPROF_GetSkipCount(0x1000), 3u);
  // The all-ones address stands for "no address" and counts as zero.
  EXPECT_EQ(CPROF_GetFetchCount(~0ull), 0u);
  EXPECT_EQ(CPROF_GetSkipCount(~0ull), 0u);
}

// Totals come from the registry's running totals only.
TEST_F(CprofTest, TotalFetchCountReadsTheRunningTotals) {
  Fetch(0x1000, 5);
  // Five fetches are stored, yet the total is still 0, because adding to a store does not touch
  // its running total.
  EXPECT_EQ(CPROF_GetTotalFetchCount(), 0u);
  EXECCNT_SetTotal(CPROF_State.liveFetch, 5);
  EXECCNT_SetTotal(CPROF_State.loadedFetch, 7);
  EXECCNT_SetTotal(CPROF_State.liveSkip, 100);
  // 5 + 7 from the two fetch stores; the 100 skips are left out.
  EXPECT_EQ(CPROF_GetTotalFetchCount(), 12u);
  CPROF_Reset();
  EXPECT_EQ(CPROF_GetTotalFetchCount(), 0u);
  EXPECT_EQ(CPROF_GetFetchCount(0x1000), 0u);
}

TEST_F(CprofTest, RangeSumsWalkTheGrid) {
  // The count is the distance from 0x1FFF, so 0x2000 gets 1 and 0x200E gets 15, which makes 64 for
  // the whole range.
  for (U64 a = 0x2000; a < 0x2010; a += 2) Fetch(a, a - 0x1FFF);  // 1, 3, 5, ...
  // Sits just below the range, with a count large enough to stand out if a walk starts one step
  // early.
  Fetch(0x1FFE, 1000);
  Skip(0x2002, 2);
  // Ends are exclusive. From 0x2001 the walk starts at 0x2000 and takes 0x2002 too, giving 1 + 3.
  // Equal start and end still cover one two-byte instruction, whereas an end below the start gives
  // 0.
  struct Case {
    U64 start, end, fetch, skip;
    const char* what;
  } cases[] = {
      {0x2000, 0x2010, 1 + 3 + 5 + 7 + 9 + 11 + 13 + 15, 2, "whole range"},
      {0x2001, 0x2004, 1 + 3, 2, "an unaligned start takes the grid address below"},
      {0x2002, 0x2002, 3, 2, "an empty range is one instruction of the default length"},
      {0x2004, 0x2002, 0, 0, "end before start"},
      {~0ull, ~0ull, 0, 0, "no address"},
      {0x2010, 0x2020, 0, 0, "nothing counted"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CPROF_GetFetchCountInRange(c.start, c.end), c.fetch) << c.what;
    EXPECT_EQ(CPROF_GetSkipCountInRange(c.start, c.end), c.skip) << c.what;
    // The counts are unsigned, so the difference is held at 0 rather than wrapping. The whole
    // range gives 64 - 2 = 62.
    const U64 exec = c.fetch > c.skip ? c.fetch - c.skip : 0;
    EXPECT_EQ(CPROF_GetExecCountInRange(c.start, c.end), exec) << c.what;
  }
  // Small ranges are never cached, larger ones are.
  EXPECT_TRUE(CPROF_State.caches[CPROF_CACHE_FETCH].count(CPROF_KEY{0x2000, 0x2010}));
  EXPECT_FALSE(CPROF_State.caches[CPROF_CACHE_FETCH].count(CPROF_KEY{0x2001, 0x2004}));
  EXPECT_FALSE(CPROF_State.caches[CPROF_CACHE_FETCH].count(CPROF_KEY{0x2002, 0x2002}));
}

TEST_F(CprofTest, TheSizeLimitAllowsTenMillionBytes) {
  Fetch(0x100000, 1);
  // The last two-byte step inside ten million bytes, so the count of 2 shows that the walk reaches
  // the very end.
  Fetch(0x100000 + 9999998, 1);
  EXPECT_EQ(CPROF_GetFetchCountInRange(0x100000, 0x100000 + 10000000), 2u);
  // One byte more and the whole range is refused with 0, not cut down to the limit, and nothing is
  // cached for it.
  EXPECT_EQ(CPROF_GetFetchCountInRange(0x100000, 0x100000 + 10000001), 0u);
  EXPECT_FALSE(CPROF_State.caches[CPROF_CACHE_FETCH].count(CPROF_KEY{0x100000, 0x100000 + 10000001}));
  // This function takes a start and a size, unlike the range sums and CPROF_CountCoveredInsts,
  // which take a start and an end.
  EXPECT_EQ(CPROF_CountFetchedAddrs(0x100000, 10000000), 2u);
  EXPECT_EQ(CPROF_CountFetchedAddrs(0x100000, 10000001), 0u);
  EXPECT_EQ(CPROF_CountCoveredInsts(0x100000, 0x100000 + 10000001), 0u);
}

// A changed address drops the cached ranges holding it; a range ending
// exactly there keeps its entry.
TEST_F(CprofTest, InvalidationDropsTheRangesThatHoldTheAddress) {
  Fetch(0x3000, 1);
  Fetch(0x3010, 1);
  EXPECT_EQ(CPROF_GetFetchCountInRange(0x3000, 0x3010), 1u);  // ends at 0x3010
  EXPECT_EQ(CPROF_GetFetchCountInRange(0x3000, 0x3020), 2u);  // holds 0x3010
  EXPECT_EQ(CPROF_GetFetchCountInRange(0x3010, 0x3020), 1u);  // starts there
  Fetch(0x3010, 5);
  // Stale until invalidated: the caches answer.
  EXPECT_EQ(CPROF_GetFetchCountInRange(0x3000, 0x3020), 2u);
  // Ranges are half-open: 0x3000 to 0x3010 does not hold 0x3010 and keeps its entry. The others
  // are summed again, giving 1 + 6 = 7 and 6.
  CPROF_InvalidateAddr(0x3010);
  EXPECT_TRUE(CPROF_State.caches[CPROF_CACHE_FETCH].count(CPROF_KEY{0x3000, 0x3010}));
  EXPECT_FALSE(CPROF_State.caches[CPROF_CACHE_FETCH].count(CPROF_KEY{0x3000, 0x3020}));
  EXPECT_EQ(CPROF_GetFetchCountInRange(0x3000, 0x3020), 7u);
  EXPECT_EQ(CPROF_GetFetchCountInRange(0x3010, 0x3020), 6u);
  EXPECT_EQ(CPROF_GetFetchCountInRange(0x3000, 0x3010), 1u);
  CPROF_ClearCaches();
  // The tree must be emptied together with the maps.
  EXPECT_EQ(CPROF_State.treeRoot, nullptr);
  EXPECT_EQ(CPROF_State.treeCount, 0u);
  for (const CPROF_CACHE_MAP& m : CPROF_State.caches) EXPECT_TRUE(m.empty());
}

// Without instruction information every instruction is unconditional.
TEST_F(CprofTest, CoverageOfUnconditionalInstructions) {
  // An instruction is covered when it was fetched more often than skipped: 5 and 2 leave three
  // executions, while 5 and 5 or 5 and 7 leave none.
  struct Case {
    U64 fetch, skip;
    bool covered;
  } cases[] = {{0, 0, false}, {5, 0, true}, {5, 2, true}, {5, 5, false}, {5, 7, false}};
  U64 addr = 0x4000;
  U64 covered = 0;
  for (const Case& c : cases) {
    Fetch(addr, c.fetch);
    Skip(addr, c.skip);
    EXPECT_EQ(CPROF_IsInstCovered(addr), c.covered) << c.fetch << "/" << c.skip;
    // Adds 1 for each covered case, 2 in all. The address has moved past the last case when the
    // loop ends, so it serves as the exclusive end below.
    covered += c.covered;
    addr += 2;
  }
  EXPECT_EQ(CPROF_CountCoveredInsts(0x4000, addr), covered);
  EXPECT_EQ(CPROF_CountPartialCondInsts(0x4000, addr), 0u);
  // No core support: no lines.
  EXPECT_EQ(CPROF_GetLineCoverage(0x4000, addr), CPROF_LINE_NOT_EXECUTED);
  EXPECT_EQ(CPROF_CountCoveredLines(0x4000, addr), 0u);
}

TEST_F(CprofTest, FetchedAddrsAndLinesOfBadRanges) {
  Fetch(0x5000, 1);
  Fetch(0x5004, 1);
  EXPECT_EQ(CPROF_CountFetchedAddrs(0x5000, 8), 2u);
  EXPECT_EQ(CPROF_CountFetchedAddrs(~0ull, 8), 0u);
  EXPECT_EQ(CPROF_CountFetchedAddrs(0, 0), 0u);
  // Start plus size passes 64 bits. The end stops at the highest address, and the walk must finish
  // there instead of wrapping round to 0.
  EXPECT_EQ(CPROF_CountFetchedAddrs(0xFFFFFFFFFFFFFFF0ull, 0x100), 0u);  // saturates, ends
  // The first range does hold fetched instructions; the result is 0 because no lines are known
  // without core support.
  EXPECT_EQ(CPROF_CountFetchedLines(QAddrRanges{CAddrRange(0x5000, 8), CAddrRange(0, 0)}), 0u);
  EXPECT_EQ(CPROF_CountFetchedLines(QAddrRanges{CAddrRange(0x5000, 10000001)}), 0u);
}

// The marks: colours at opposite corners.
TEST_F(CprofTest, InstructionMarks) {
  // Fetched and never skipped, so the instruction counts as covered and gets the good colour. Its
  // neighbour at 0x6002 has no counts and gets no mark.
  Fetch(0x6000, 3);
  const QColor good = GUI_GetColor(COLOR_EXEC_PROFILE_GOOD_INSTR);
  EXPECT_TRUE(CPROF_GetInstCoveragePixmap(0x6002, 8, 12).isNull());
  const QImage img = CPROF_GetInstCoveragePixmap(0x6000, 8, 12).toImage();
  // Stops the test on a wrong size, since the corner pixels read next would lie outside a smaller
  // image.
  ASSERT_EQ(img.size(), QSize(8, 12));
  EXPECT_EQ(img.pixelColor(0, 0), good);
  EXPECT_EQ(img.pixelColor(7, 11), good);
  // Invalid line input: no mark.
  EXPECT_TRUE(CPROF_GetLineCoveragePixmap(0, 0x10, 8, 12).isNull());
}

}  // namespace
