// The function interval tree against a brute-force scan, and its edge cases.

#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include "proginfo/intervaltree.h"

namespace {

std::vector<ELF_SYM_HANDLE> Query(const CIntervalTree& t, U64 a) {
  std::vector<FUNC_INTERVAL> out;
  t.CollectOverlaps(a, a, out);
  std::vector<ELF_SYM_HANDLE> h;
  for (const FUNC_INTERVAL& i : out) h.push_back(i.handle);
  return h;
}

TEST(IntervalTree, EdgeCases) {
  struct Case {
    const char* what;
    std::vector<FUNC_INTERVAL> intervals;
    U64 addr;
    std::vector<ELF_SYM_HANDLE> expected;
  };
  const Case cases[] = {
      {"empty tree", {}, 0x100, {}},
      {"function and inline inside", {{0x100, 0x13E, 1}, {0x110, 0x11E, 2}}, 0x115, {1, 2}},
      {"end is inclusive", {{0x100, 0x13E, 1}, {0x110, 0x11E, 2}}, 0x13E, {1}},
      {"past the end", {{0x100, 0x13E, 1}, {0x110, 0x11E, 2}}, 0x13F, {}},
      {"end below start finds nothing", {{0x100, 0xFF, 1}}, 0x100, {}},
      {"top of the address space", {{~0ull - 9, ~0ull - 2, 7}}, ~0ull - 2, {7}},
      {"last byte of the address space", {{~0ull - 9, ~0ull, 7}}, ~0ull, {7}},
      // Equal starts: the longer (enclosing) interval first, whatever the input order.
      {"equal starts, outer first", {{0x200, 0x20F, 2}, {0x200, 0x2FF, 1}}, 0x200, {1, 2}},
      {"equal ranges keep their order", {{0x200, 0x2FF, 1}, {0x200, 0x2FF, 2}, {0x200, 0x2FF, 3}}, 0x250,
       {1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::vector<FUNC_INTERVAL> v = c.intervals;
    CIntervalTree t(v, 16);
    EXPECT_EQ(Query(t, c.addr), c.expected) << c.what;
  }
}

// Inline expansions that begin at their function's first byte, in a tree
// large enough to split: the function still comes before its expansions.
TEST(IntervalTree, EqualStartsPutTheOuterIntervalFirst) {
  std::vector<FUNC_INTERVAL> v;
  for (U64 i = 0; i < 100; i++) {
    U64 s = 0x1000 + i * 0x100;
    v.push_back({s, s + 0x0F, 3000 + i});  // inner expansion, listed first
    v.push_back({s, s + 0x3F, 2000 + i});  // expansion around it
    v.push_back({s, s + 0xFF, 1000 + i});  // the function
  }
  CIntervalTree t(v, 16);
  EXPECT_FALSE(t.IsLeaf());
  for (U64 i = 0; i < 100; i++) {
    U64 s = 0x1000 + i * 0x100;
    EXPECT_EQ(Query(t, s), (std::vector<ELF_SYM_HANDLE>{1000 + i, 2000 + i, 3000 + i})) << i;
    EXPECT_EQ(Query(t, s + 0x20), (std::vector<ELF_SYM_HANDLE>{1000 + i, 2000 + i})) << i;
  }
}

TEST(IntervalTree, LeafLimitAndCentre) {
  std::vector<FUNC_INTERVAL> v;
  for (U64 i = 0; i < 63; i++) v.push_back({(63 - i) * 0x10, (63 - i) * 0x10 + 0xE, i + 1});
  CIntervalTree leaf(v, 16);
  EXPECT_TRUE(leaf.IsLeaf());
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end(), [](const FUNC_INTERVAL& a, const FUNC_INTERVAL& b) {
    return a.start < b.start;
  }));
  v.push_back({0x1000, 0x100E, 100});
  CIntervalTree split(v, 16);
  EXPECT_FALSE(split.IsLeaf());
  EXPECT_EQ(split.centre, v[32].start);
  // An interval ending exactly at the centre stays in the node.
  std::vector<FUNC_INTERVAL> w;
  for (U64 i = 0; i < 64; i++) w.push_back({i * 0x10, i * 0x10 + 0xE, i + 1});
  w.push_back({0x1E8, 0x1F0, 500});
  CIntervalTree t(w, 16);
  bool inRoot = false;
  for (const FUNC_INTERVAL& i : t.intervals) inRoot = inRoot || i.handle == 500;
  EXPECT_EQ(t.centre, 0x1F0u);
  EXPECT_TRUE(inRoot);
}

TEST(IntervalTree, MatchesBruteForceAndCopies) {
  std::mt19937_64 rng(12345);
  std::vector<FUNC_INTERVAL> all;
  for (U64 i = 0; i < 5000; i++) {
    U64 s = rng() % 0x100000;
    U64 len = rng() % 3 == 0 ? rng() % 0x4000 : rng() % 0x100;
    all.push_back({s, s + len, i + 1});
  }
  std::vector<FUNC_INTERVAL> v = all;
  CIntervalTree built(v, 16);
  CIntervalTree copy;
  copy.Assign(built);
  EXPECT_LE(copy.Depth(), 16);
  // Taking a tree moves it whole; the one taken from is left empty.
  CIntervalTree taken;
  taken.Take(built);
  EXPECT_TRUE(built.IsLeaf() && built.intervals.empty());
  for (int q = 0; q < 2000; q++) {
    U64 a = rng() % 0x104000;
    std::vector<ELF_SYM_HANDLE> want;
    for (const FUNC_INTERVAL& i : all)
      if (i.start <= a && a <= i.end) want.push_back(i.handle);
    std::vector<ELF_SYM_HANDLE> got = Query(copy, a);
    ASSERT_EQ(Query(taken, a), got) << "address " << a;
    // Each containing interval once; nested ones after those containing them.
    std::vector<ELF_SYM_HANDLE> sortedGot = got;
    std::sort(sortedGot.begin(), sortedGot.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(sortedGot, want) << "address " << a;
    for (size_t i = 0; i + 1 < got.size(); i++) {
      const FUNC_INTERVAL& x = all[got[i] - 1];
      const FUNC_INTERVAL& y = all[got[i + 1] - 1];
      bool yInsideX = x.start <= y.start && y.end <= x.end;
      bool xInsideY = y.start <= x.start && x.end <= y.end;
      if (xInsideY && !yInsideX && x.start != y.start) ADD_FAILURE() << "inner interval reported before outer at " << a;
    }
  }
  copy.Assign(CIntervalTree());
  EXPECT_TRUE(Query(copy, 0x100).empty());
}

}  // namespace
