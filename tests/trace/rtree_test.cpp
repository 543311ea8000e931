// Tests of the address range tree: same-start ranges, duplicates, balance,
// max ends and queries against a brute-force scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "trace/rtree.h"

namespace {

// Owns the nodes: the destructor frees whatever root holds, so a test that stops at a failed
// ASSERT still releases them. Copying a Tree would free the same nodes twice.
struct Tree {
  RTREE_NODE* root = nullptr;
  U64 count = 0;
  ~Tree() { RTREE_Free(root); }
  bool Add(U64 start, U64 end, U64 value = 1) {
    RTREE_RANGE r{start, end, value};
    bool grew = false, added = false;
    // An insert can rotate the tree and hand back a different top node, so root is taken anew from
    // each call.
    root = RTREE_Insert(root, &r, &grew, &added);
    count += added;
    return added;
  }
  std::vector<RTREE_RANGE> Query(U64 low, U64 high) const {
    RTREE_LIST out{0, 0, nullptr};
    RTREE_Query(root, low, high, &out);
    // Copies the hits before the list is freed. With no hits, items may stay null; adding a count
    // of 0 to it gives an empty vector.
    std::vector<RTREE_RANGE> v(out.items, out.items + out.count);
    RTREE_ListFree(&out);
    return v;
  }
};

// Height of a subtree; checks balance factors and max ends on the way.
int Check(const RTREE_NODE* n, U64* maxEnd) {
  if (!n) {
    *maxEnd = 0;
    return 0;
  }
  U64 lm, rm;
  int lh = Check(n->left, &lm), rh = Check(n->right, &rm);
  EXPECT_EQ(n->balance, rh - lh);
  EXPECT_LE(std::abs(rh - lh), 1);
  // Rebuilds the maximum from the children and the node's own end. The side list can be left out
  // because its ends may not exceed range.end, which the loop below checks.
  U64 m = std::max({lm, rm, n->range.end});
  if (n->others)
    for (U64 i = 0; i < n->others->count; i++) {
      EXPECT_LE(n->others->items[i].end, n->range.end);
      EXPECT_EQ(n->others->items[i].start, n->range.start);
    }
  EXPECT_EQ(n->maxEnd, m);
  if (n->left) {
    EXPECT_LT(n->left->range.start, n->range.start);
  }
  if (n->right) {
    EXPECT_GT(n->right->range.start, n->range.start);
  }
  *maxEnd = m;
  return 1 + std::max(lh, rh);
}

auto Key(const RTREE_RANGE& r) { return std::make_tuple(r.start, r.end, r.value); }

}  // namespace

TEST(RangeTree, SameStartRangesShareANode) {
  Tree t;
  EXPECT_TRUE(t.Add(100, 110));
  EXPECT_TRUE(t.Add(100, 130));
  EXPECT_TRUE(t.Add(100, 120));
  ASSERT_NE(t.root, nullptr);
  EXPECT_EQ(t.root->range.end, 130u);
  ASSERT_NE(t.root->others, nullptr);
  ASSERT_EQ(t.root->others->count, 2u);
  EXPECT_EQ(t.root->others->items[0].end, 120u);
  EXPECT_EQ(t.root->others->items[1].end, 110u);
  // Duplicates are found in the node and in its list alike.
  EXPECT_FALSE(t.Add(100, 130));
  EXPECT_FALSE(t.Add(100, 110));
  EXPECT_TRUE(t.Add(100, 110, 2));   // another value is another range
  EXPECT_EQ(t.count, 4u);
  // Address 105 lies in all four ranges. At 115 the two that end at 110 drop out, leaving those
  // ending at 120 and 130.
  EXPECT_EQ(t.Query(105, 105).size(), 4u);
  EXPECT_EQ(t.Query(115, 115).size(), 2u);
}

TEST(RangeTree, AscendingStartsStayBalanced) {
  Tree t;
  for (U64 s = 1; s <= 7; s++) t.Add(s, s + 1);
  U64 m;
  // Seven nodes fill three levels exactly, so 4 must be on top; a plain unbalanced insert would
  // give a chain of height 7.
  EXPECT_EQ(Check(t.root, &m), 3);
  EXPECT_EQ(t.root->range.start, 4u);
  EXPECT_EQ(m, 8u);
}

TEST(RangeTree, EndsAreExclusive) {
  Tree t;
  t.Add(0x100, 0x104);
  t.Add(0x200, 0x300);
  // Both query bounds are inclusive while range ends are not: 0x104-0x1FF falls in the gap, and
  // moving high to 0x200 reaches the second range.
  struct Case {
    U64 low, high;
    size_t hits;
  } cases[] = {{0x100, 0x100, 1}, {0x103, 0x103, 1}, {0x104, 0x104, 0}, {0xFF, 0xFF, 0},
               {0x104, 0x1FF, 0}, {0x104, 0x200, 1}, {0x2FF, 0x2FF, 1}, {0x300, 0x400, 0},
               {0, ~0ull, 2}};
  for (const Case& c : cases) EXPECT_EQ(t.Query(c.low, c.high).size(), c.hits) << std::hex << c.low << "-" << c.high;
}

TEST(RangeTree, RandomInsertsKeepBalanceAndQueriesMatchAScan) {
  Tree t;
  std::mt19937_64 rng(3);
  std::set<std::tuple<U64, U64, U64>> all;
  for (int i = 0; i < 100000; i++) {
    // One range in a hundred may be up to 50000 long, so some max ends come from deep in the tree.
    // The added 1 keeps ranges from being empty.
    U64 start = rng() % 200000, end = start + 1 + rng() % (i % 100 == 0 ? 50000 : 64);
    U64 value = rng() % 2;
    bool fresh = all.insert({start, end, value}).second;
    EXPECT_EQ(t.Add(start, end, value), fresh);
  }
  EXPECT_EQ(t.count, all.size());
  U64 m;
  int h = Check(t.root, &m);
  EXPECT_LE(h, 25);   // AVL height bound for this many nodes
  for (int q = 0; q < 300; q++) {
    // Two queries in three ask for a single address; the rest span up to 2999 more.
    U64 low = rng() % 210000, high = low + (q % 3 ? 0 : rng() % 3000);
    std::vector<RTREE_RANGE> got = t.Query(low, high);
    std::vector<std::tuple<U64, U64, U64>> want;
    for (const auto& r : all)
      if (std::get<1>(r) > low && std::get<0>(r) <= high) want.push_back(r);
    std::vector<std::tuple<U64, U64, U64>> have;
    for (size_t i = 0; i < got.size(); i++) {
      have.push_back(Key(got[i]));
      if (i) {
        EXPECT_LE(got[i - 1].start, got[i].start);   // by start
      }
    }
    // Only the order by start is promised, so ties are sorted here; want is already in order
    // because it comes from a std::set.
    std::sort(have.begin(), have.end());
    ASSERT_EQ(have, want) << low << "-" << high;
  }
}

TEST(RangeTree, NullArguments) {
  RTREE_RANGE r{1, 2, 3};
  EXPECT_EQ(RTREE_Insert(nullptr, nullptr, nullptr, nullptr), nullptr);
  RTREE_NODE* n = RTREE_Insert(nullptr, &r, nullptr, nullptr);
  EXPECT_EQ(RTREE_Insert(n, nullptr, nullptr, nullptr), n);
  EXPECT_EQ(RTREE_Free(nullptr), -1);
  EXPECT_EQ(RTREE_UpdateMax(nullptr), -1);
  EXPECT_EQ(RTREE_Free(n), 0);
}
