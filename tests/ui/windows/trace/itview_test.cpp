// itview_test.cpp: the view layout against a brute-force model of the trace
// store after random reads (fresh, short, continuing, up to 200,000
// addresses), drops, expands, collapses, font changes and rebuilds; the
// section search against a linear scan; the block split; header and
// timestamp texts.
#include <gtest/gtest.h>
#include <QString>
#include <random>
#include <vector>

#include "foundation/app/appvars.h"
#include "trace/itrace.h"
#include "ui/windows/trace/itview.h"
#include "ui/windows/trace/trace_hooks.h"
#include "fakeprogram.h"

namespace {

using fakeprog::FuncAt;
// Tests move the halt address through this reference, and the layout sees the change through
// program.PC. The variable outlives the fixture and neither SetUp nor TearDown resets it, so a
// test that changes it must put 0x100 back.
U64& _pc = fakeprog::pc;

// Rows count from the newest: row 0 is the halt row and row r is store index r - 1. Heights and
// offsets stay 0 until _Heights fills them in.
struct ModelSection {
  ITVIEW_FUNC func;
  I64 first, rows, y, height;
};

// Sections as the store says they must be: runs of one function inside one
// store block (the halt row joins block 0), a block header above the
// oldest section of every store block.
std::vector<ModelSection> _Model() {
  std::vector<ModelSection> out;
  const U64 n = ITRACE_InstCount();
  if (n == 0) return out;
  std::vector<U64> blockOf(n + 1, 0);
  // end is the first store index past block b. Both only move forward, so a single pass gives
  // every row its block.
  U64 b = 0, end = ITRACE_GetBlockEnd(0);
  for (U64 r = 1; r <= n; ++r) {
    while (r - 1 >= end && b + 1 < ITRACE_BlockCount()) end = ITRACE_GetBlockEnd(++b);
    blockOf[r] = b;
  }
  for (U64 r = 0; r <= n; ++r) {
    const U64 a = r == 0 ? _pc : ITRACE_GetInst(r - 1);
    // Row r is compared with row r - 1, whose store index is r - 2; for r = 1 that neighbour is
    // the halt row, so its address comes from _pc. A change of store block starts a section even
    // when the function stays the same.
    const bool newSection = r == 0 || blockOf[r] != blockOf[r - 1] ||
                            FuncAt(a) != FuncAt(r - 1 == 0 ? _pc : ITRACE_GetInst(r - 2));
    if (newSection) out.push_back({FuncAt(a), (I64)r, 0, 0, 0});
    out.back().rows++;
  }
  return out;
}

// Fills in heights and offsets for the layout's expanded flags.
void _Heights(std::vector<ModelSection>* m, I32 H, I32 L) {
  I64 y = 0;
  for (size_t i = 0; i < m->size(); ++i) {
    ModelSection& s = (*m)[i];
    const ITVIEW_SECTION* sec = ITVIEW_GetSection((I32)i);
    const bool expanded = sec && sec->expanded;
    // With H = 13 and L = 15, a section of 2 rows is 2 * 15 + 13 + 5 = 48 high when expanded and
    // 16 when collapsed.
    s.height = expanded ? s.rows * L + H + 5 : H + 3;
    s.y = y;
    y += s.height;
    // A store block ends after this section: its header follows.
    const I64 last = s.first + s.rows - 1;
    if (i + 1 < m->size()) {
      const I64 next = (*m)[i + 1].first;
      // The halt row has no store index, and 0 - 1 would wrap around as U64, so it is looked up as
      // index 0. next is at least 1 here and needs no such case.
      const U64 bLast = last == 0 ? 0 : (U64)last - 1, bNext = (U64)next - 1;
      auto block = [](U64 k) {
        U64 b = 0;
        while (b < ITRACE_BlockCount() && k >= ITRACE_GetBlockEnd(b)) ++b;
        return b;
      };
      // The gap is truncated for each header, not on the total: H = 13 gives 17.6, so 17. It is
      // added after s.y is set and moves only the sections below.
      if (block(bLast) != block(bNext)) y += (I32)(1.1 * (H + 3));
    }
  }
}

class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    ITRACE_Init();
    ITRACE_SetLimit(5000000);
    ITVIEW_SetProgram(&fakeprog::program);
    ITVIEW_Clear();
    ITVIEW_SetCapacity(0);
    ITVIEW_SetMetrics(H, L);
    builder = ITVIEW_BUILDER{};
  }
  void TearDown() override {
    ITVIEW_Clear();
    ITVIEW_SetProgram(nullptr);
    ITRACE_Clear();
    APPVAR_ResetAll();
  }
  // One trace read as the window takes it.
  void Read(const std::vector<U64>& addrs, bool fresh, bool shortRead, I32 tag) {
    U64 dropped = 0;
    // The store goes first because it decides how many addresses are kept and how many old rows
    // fall out. The layout then loses the same number of rows before it takes the new ones, which
    // keeps both in step.
    const U64 stored = ITRACE_AddInsts(addrs.size(), addrs.data(), 0, nullptr, fresh, shortRead, (U32)tag, &dropped);
    if (stored == 0) return;
    if (dropped) ITVIEW_DropOldest((I64)dropped);
    std::vector<U64> buf;
    // The store does not hold the halt row, so a fresh read puts it in front as row 0. A
    // continuing read supplies older rows for the far end and has none.
    if (fresh) buf.push_back(_pc);
    buf.insert(buf.end(), addrs.begin(), addrs.begin() + (long)stored);
    const int r = ITVIEW_AppendInsts(&builder, (I32)buf.size(), buf.data(), fresh, shortRead, tag, true);
    ASSERT_GE(r, 0);
    // A result of 1 asks for a rebuild from the store. The builder served sections that Rebuild
    // has cleared, so it starts over as well.
    if (r == 1) {
      Rebuild();  // as the window does
      builder = ITVIEW_BUILDER{};
    }
  }
  void Rebuild() {
    ITVIEW_Clear();
    ITVIEW_BUILDER b;
    std::vector<U64> sizes;
    // Collects the block sizes from newest to oldest; a count of 0 marks the end of the store. An
    // empty store leaves the layout empty, without even a halt row.
    for (U64 k = 0;;) {
      const U64 s = ITRACE_GetInstCountToBlockEnd(k);
      if (!s) break;
      sizes.push_back(s);
      k += s;
    }
    U64 start = ITRACE_InstCount();
    // Blocks are fed oldest first, each as a fresh read that lands above the previous one. With
    // sizes {3, 5}, start goes from 8 to 3 for the older block (indexes 3 to 7), then to 0 for the
    // newest, which alone gets the halt row.
    for (I64 i = (I64)sizes.size() - 1; i >= 0; --i) {
      start -= sizes[i];
      std::vector<U64> buf;
      if (i == 0) buf.push_back(_pc);
      for (U64 k = 0; k < sizes[i]; ++k) buf.push_back(ITRACE_GetInst(start + k));
      ITVIEW_AppendInsts(&b, (I32)buf.size(), buf.data(), true, false, (I32)ITRACE_GetBlockTag(i), false);
    }
  }
  void ExpectModel(const char* when) {
    std::vector<ModelSection> m = _Model();
    _Heights(&m, H, L);
    // Runs before the count assertion, which would otherwise end the check with two bare numbers
    // and no hint of where layout and model part.
    for (size_t i = 0; i < m.size() && (I32)i < ITVIEW_GetSectionCount(); ++i)
      if (ITVIEW_GetSectionFirstInst((I32)i) != m[i].first) {
        ADD_FAILURE() << when << ": first difference at section " << i << ": layout first "
                      << ITVIEW_GetSectionFirstInst((I32)i) << " rows " << ITVIEW_GetSectionInstCount((I32)i)
                      << " func " << ITVIEW_GetSection((I32)i)->func << " block " << ITVIEW_GetSectionBlock((I32)i)
                      << ", model first " << m[i].first << " rows " << m[i].rows << " func " << m[i].func;
        break;
      }
    ASSERT_EQ((size_t)ITVIEW_GetSectionCount(), m.size()) << when;
    // The layout holds one row more than the store, the halt row, except when both are empty.
    ASSERT_EQ((U64)ITVIEW_GetInstCount(), m.empty() ? 0 : ITRACE_InstCount() + 1) << when;
    for (size_t i = 0; i < m.size(); ++i) {
      const I32 s = (I32)i;
      ASSERT_EQ(ITVIEW_GetSection(s)->func, m[i].func) << when << " section " << i;
      ASSERT_EQ(ITVIEW_GetSectionFirstInst(s), m[i].first) << when << " section " << i;
      ASSERT_EQ(ITVIEW_GetSectionInstCount(s), m[i].rows) << when << " section " << i;
      ASSERT_EQ(ITVIEW_GetSectionHeight(s), m[i].height) << when << " section " << i;
      ASSERT_EQ(ITVIEW_GetSectionY(s), m[i].y) << when << " section " << i;
    }
    // The section search equals a linear scan, by row and by distance.
    std::mt19937 rng(7);
    for (int k = 0; k < 200 && !m.empty(); ++k) {
      const I64 row = (I64)(rng() % (ITRACE_InstCount() + 1));
      I32 linear = 0;
      while (linear + 1 < (I32)m.size() && m[linear + 1].first <= row) ++linear;
      ASSERT_EQ(ITVIEW_FindSection(row, true), linear) << when << " row " << row;
      // The range includes the content height itself, so a distance just past the end must give
      // the last section. A distance inside a block header gap belongs to the section above the
      // gap.
      const I64 d = (I64)(rng() % (U64)(ITVIEW_GetContentHeight() + 1));
      linear = 0;
      while (linear + 1 < (I32)m.size() && m[linear + 1].y <= d) ++linear;
      ASSERT_EQ(ITVIEW_FindSection(d, false), linear) << when << " distance " << d;
    }
  }
  // Random addresses: runs in a few functions and stretches outside any.
  std::vector<U64> Addresses(std::mt19937& rng, size_t n) {
    std::vector<U64> a(n);
    U64 cur = 0x40;
    for (size_t i = 0; i < n; ++i) {
      const U32 r = rng() % 100;
      if (r < 10) cur = (rng() % 0x40) * 2;            // jump into another function
      else if (r < 12) cur = 0x20000 + (rng() % 64) * 2;  // outside every function
      else cur += 2;
      a[i] = cur;
    }
    return a;
  }
  const I32 H = 13, L = 15;
  ITVIEW_BUILDER builder;
};

TEST_F(Layout, EmptyLayoutHasNoRowsAndNoSections) {
  EXPECT_EQ(ITVIEW_GetInstCount(), 0);
  EXPECT_EQ(ITVIEW_GetSectionCount(), 0);
  EXPECT_EQ(ITVIEW_FindSection(0, true), -1);
  EXPECT_EQ(ITVIEW_GetSectionFirstInst(3), 0);
  EXPECT_EQ(ITVIEW_GetSection(0), nullptr);
  EXPECT_EQ(ITVIEW_GetInstAddr(5), ~0ull);
}

TEST_F(Layout, RandomReadsDropsAndFoldsMatchTheStoreModel) {
  std::mt19937 rng(1234);
  ITRACE_SetLimit(60000);
  Read(Addresses(rng, 300), true, false, 2);
  ExpectModel("first read");
  for (int step = 0; step < 60; ++step) {
    const U32 kind = rng() % 10;
    if (kind < 3) {
      Read(Addresses(rng, 1 + rng() % 2000), true, false, 2 + (I32)(rng() % 8));  // a new halt
    } else if (kind < 5) {
      Read(Addresses(rng, 1 + rng() % 5), true, true, 6);  // a single step: short and fresh
    } else if (kind < 8) {
      Read(Addresses(rng, 1 + rng() % 3000), false, false, 2);  // the next part of the read
    } else if (kind == 8) {
      for (I32 s = 0; s < ITVIEW_GetSectionCount(); ++s)
        if (rng() % 3 == 0) ITVIEW_GetSection(s)->expanded ^= 1;
      // Flipping a flag updates neither heights nor offsets. Heights come first because each
      // offset sums the heights before it.
      ITVIEW_UpdateAllHeights();
      ITVIEW_UpdateOffsets();
    } else {
      ITVIEW_SetMetrics(9 + rng() % 10, 11 + rng() % 10);  // a font change
      const_cast<I32&>(H) = ITVIEW_HeaderRowHeight() - 3;
      const_cast<I32&>(L) = ITVIEW_RowHeight();
    }
    ExpectModel(("step " + std::to_string(step)).c_str());
  }
  // A rebuild from the store gives the same sections.
  ITVIEW_SetAllExpanded(true);
  std::vector<I64> firsts;
  for (I32 s = 0; s < ITVIEW_GetSectionCount(); ++s) firsts.push_back(ITVIEW_GetSectionFirstInst(s));
  Rebuild();
  ExpectModel("rebuild");
  std::vector<I64> rebuilt;
  for (I32 s = 0; s < ITVIEW_GetSectionCount(); ++s) rebuilt.push_back(ITVIEW_GetSectionFirstInst(s));
  EXPECT_EQ(firsts, rebuilt);
}

TEST_F(Layout, AFullReadOf200000AddressesAndTheLimitDroppingOldRows) {
  std::mt19937 rng(99);
  ITRACE_SetLimit(300000);
  Read(Addresses(rng, 200000), true, false, 2);
  ExpectModel("200,000 addresses");
  Read(Addresses(rng, 200000), true, false, 8);  // drops 100,000 of the first halt's rows
  ExpectModel("after the drop");
  // 300,000 stored addresses plus the halt row.
  EXPECT_EQ(ITVIEW_GetInstCount(), 300001);
}

TEST_F(Layout, TenThousandSectionsSplitTheStretchWithTheHeaderOnTheOldestPart) {
  std::vector<U64> a;
  // The addresses alternate between functions 3 and 2, and the halt row in function 17 adds one
  // more section, 25,001 in all.
  for (int i = 0; i < 25000; ++i) a.push_back(i % 2 ? 0x10 : 0x20);  // one section per instruction
  Read(a, true, false, 2);
  EXPECT_EQ(ITVIEW_GetBlockCount(), 3);
  EXPECT_EQ(ITVIEW_GetBlock(0)->kind, ITVIEW_KIND_CONTINUATION);
  EXPECT_EQ(ITVIEW_GetBlock(1)->kind, ITVIEW_KIND_CONTINUATION);
  // The oldest part keeps the tag of the read, 2, as its kind.
  EXPECT_EQ(ITVIEW_GetBlock(2)->kind, 2);
  EXPECT_EQ((int)ITVIEW_GetBlock(0)->sections.size(), ITVIEW_MAX_BLOCK_SECTIONS);
  ExpectModel("split");
}

TEST_F(Layout, AShortFreshReadMergesWithTheSameFunctionAbove) {
  Read({0x10, 0x12, 0x14}, true, false, 2);
  // Must be set before Read, which copies it into row 0. 0x18 lies in function 2 like the other
  // addresses, so the new halt row, 0x16 and the three old rows form one section of 5.
  _pc = 0x18;
  Read({0x16}, true, true, 6);  // one step inside the same function
  EXPECT_EQ(ITVIEW_GetBlock(0)->kind, ITVIEW_KIND_CONTINUATION);
  EXPECT_EQ(ITVIEW_GetSectionCount(), 1);
  ExpectModel("merged");
  _pc = 0x100;
}

TEST_F(Layout, DroppingRows) {
  Read({0x10, 0x12, 0x30, 0x32, 0x34}, true, false, 2);
  // Six rows in sections of 1, 2 and 3; dropping two leaves only 0x30 in the oldest. The store is
  // not told, so ExpectModel would not hold here.
  ITVIEW_DropOldest(2);  // inside the oldest section
  EXPECT_EQ(ITVIEW_GetInstCount(), 4);
  EXPECT_EQ(ITVIEW_GetSectionCount(), 3);
  EXPECT_EQ(ITVIEW_GetSectionInstCount(2), 1);
  ITVIEW_DropOldest(4);
  EXPECT_EQ(ITVIEW_GetInstCount(), 0);
  EXPECT_EQ(ITVIEW_GetBlockCount(), 0);
}

TEST_F(Layout, CollapsedNewSectionsAndHeights) {
  builder.newCollapsed = true;
  Read({0x10, 0x30}, true, false, 2);
  for (I32 s = 0; s < ITVIEW_GetSectionCount(); ++s) {
    EXPECT_FALSE(ITVIEW_GetSection(s)->expanded);
    EXPECT_EQ(ITVIEW_GetSectionHeight(s), H + 3);
  }
  ITVIEW_SetAllExpanded(true);
  EXPECT_EQ(ITVIEW_GetSectionHeight(1), 1 * L + H + 5);
}

TEST_F(Layout, PassingTheCapacityDropsTheOldestRowsOnce) {
  ITVIEW_SetCapacity(100000);
  std::mt19937 rng(5);
  // Expanded, 10,001 rows of height 15 take 150,015 without any headers, so the height passes the
  // capacity although the row count does not.
  Read(Addresses(rng, 10000), true, false, 2);
  EXPECT_LE(ITVIEW_GetInstCount(), 100000);
  EXPECT_LE(ITVIEW_GetContentHeight(), 100000);
  EXPECT_GT(ITVIEW_GetInstCount(), 1000);
  // The rows kept are the newest, in order.
  EXPECT_EQ(ITVIEW_GetSectionFirstInst(0), 0);
  // Layout row n is store index n - 1, hence the 2 for the last row.
  EXPECT_EQ(ITVIEW_GetInstAddr(ITVIEW_GetInstCount() - 1), ITRACE_GetInst(ITVIEW_GetInstCount() - 2));
  EXPECT_EQ(ITRACE_InstCount(), 10000u);  // the store keeps every row
}

TEST_F(Layout, BlockHeaderTexts) {
  struct Case {
    I32 older, newer;
    const char* text;
  } cases[] = {
      {2, 8, "CPU halt at breakpoint, Stepping over"}, {1, 2, "CPU reset, Resuming"},
      {4, 4, "RunTo complete, Running To"},            {5, 6, "CPU halt at semihosting trap, Single stepping"},
      {6, 7, "Single step complete, Stepping into"},   {7, 9, "Step into complete, Stepping out"},
      {9, 0, "Step out complete, Resuming"},           {0, 3, "CPU halt, Resuming"},
      {10, 11, "CPU halt, Resuming"},                  {8, 1, "Step over complete, Resuming"},
  };
  for (const Case& c : cases) {
    ITVIEW_Clear();
    // Inserting at 0 pushes the older block to index 1. Its header joins the reason of the older
    // halt with the way the program was started again, taken from the newer block.
    ITVIEW_InsertBlock(0, c.older);
    ITVIEW_InsertBlock(0, c.newer);
    EXPECT_EQ(ITVIEW_GetBlockHeaderText(1), QString::fromLatin1(c.text));
  }
  // Block 0 has no newer block above it, and the second half falls back to Resuming.
  EXPECT_EQ(ITVIEW_GetBlockHeaderText(0).section(QLatin1Char(','), 1), QStringLiteral(" Resuming"));
}

// Time through the fallback of the trace window's services: store index k
// lies (k + 1) ns before the halt.
TEST_F(Layout, TimestampTextsInTheFourFormats) {
  Read({0x10, 0x12, 0x30, 0x32}, true, false, 2);
  struct Case {
    int format;
    I64 index;
    const char* text;
  } cases[] = {
      {1, 0, "4"}, {1, 3, "1"}, {2, 0, "-1"}, {3, 0, "-0.000 000 001"}, {0, 2, ""}, {1, -1, "PC"}, {3, -1, "PC"},
  };
  // At this clock 1 ns is one cycle, so the newest of the four instructions reads -1 in format 2.
  // Format 1 counts up from the oldest: index 3 gives 1 and index 0 gives 4.
  ITRACE_SetClock(1000000000);
  for (const Case& c : cases) {
    APPVAR_Set(PREF_TIMESTAMP_FORMAT, c.format);
    EXPECT_EQ(ITVIEW_GetTimestampText(c.index, true, nullptr), QString::fromLatin1(c.text))
        << "format " << c.format << " index " << c.index;
  }
  APPVAR_Set(PREF_TIMESTAMP_FORMAT, 1);
  EXPECT_EQ(ITVIEW_GetSectionHeaderText(1), QStringLiteral("f2 2 "));
  APPVAR_Set(PREF_TIMESTAMP_FORMAT, 2);
  EXPECT_EQ(ITVIEW_GetSectionHeaderText(2), QStringLiteral("f4 2 cycles (2) "));
  // Function 0 stands for no function: the header shows <unknown> instead of the f0 that FuncName
  // would return.
  ITVIEW_GetSection(2)->func = 0;
  EXPECT_TRUE(ITVIEW_GetSectionHeaderText(2).startsWith(QStringLiteral("<unknown> ")));
}

}  // namespace
