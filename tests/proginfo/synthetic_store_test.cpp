// Address and line queries and line walks over a store filled by hand, for
// the cases the firmware does not show plainly.

#include "proginfo/proginfo_hooks.h"
#include "proginfo/proginfo_store.h"
#include "proginfo_test_util.h"

namespace {

const ELF_SYM_HANDLE kSynthFunc = (0xB23ull << 52) | 0x40;
const ELF_SYM_HANDLE kSynthOther = (0xB23ull << 52) | 0x80;

class SyntheticStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ELF_Close();
    ELF_AddSrcFile("/src/main.c");
    file = ELF_GetFileNoOfCStr("/src/main.c");
  }
  void TearDown() override {
    ELF_Close();
  }
  pitest::CoreFake core{2};
  // Rows in table order; every address its own row start.
  void Rows(const std::vector<std::pair<U64, U32>>& rows) {
    std::vector<PI_LINE_ROW> table;
    for (const auto& r : rows) table.push_back(PI_LINE_ROW{r.first, file, r.second, 0, 1});
    PI_SetLineMap(table);
  }
  void Function(ELF_SYM_HANDLE h, U64 start, U64 size) {
    QMutexLocker lock(&ProgramInfoMutex);
    PI.symTagCache[h] = 46;
    SymAddrRangeCache[h] = CAddrRange(start, size);
    PI.funcIntervals.push_back({start, start + size - 1, h});
    CIntervalTree t(PI.funcIntervals, 16);
    FuncIntervalTree.Assign(t);
    PI.funcAtAddrCache.Clear();
  }
  U32 file = 0;
  U32 savedAlign = 0;
};

TEST_F(SyntheticStore, NeighbouringRowsAndLocationsInsideRows) {
  Rows({{0x100, 10}, {0x108, 11}});
  Function(kSynthFunc, 0x100, 0x200);
  struct Case {
    U64 addr;
    U64 prev, next;
  } cases[] = {{0x108, 0x100, ~0ull}, {0x100, ~0ull, 0x108}, {0x104, 0x100, 0x108}, {0x0, ~0ull, 0x100},
               {0x500, 0x108, ~0ull}};
  for (const Case& c : cases) {
    EXPECT_EQ(ELF_GetPrevLineAddr(c.addr), c.prev) << std::hex << c.addr;
    EXPECT_EQ(ELF_GetNextLineAddr(c.addr), c.next) << std::hex << c.addr;
  }
  EXPECT_EQ(ELF_GetSrcLocAtAddr(0x104), CSrcLoc(file, 10));
  EXPECT_EQ(ELF_GetFileNoAtAddr(0x104), file);
  // 256 bytes after the row start still borrow it, 257 do not.
  EXPECT_EQ(ELF_GetSrcLocAtAddr(0x108 + 256).line, 11u);
  EXPECT_TRUE(ELF_GetSrcLocsAtAddr(0x108 + 258).isEmpty());
  EXPECT_TRUE(ELF_GetSrcLocsAtAddr(~0ull).isEmpty());
  // A function nested in another: the outer one is listed first.
  Function(kSynthOther, 0x10A, 0x10);
  EXPECT_EQ(ELF_GetFuncsAtAddr(0x10C), (ELF_SYM_HANDLES{kSynthFunc, kSynthOther}));
  EXPECT_EQ(ELF_GetFuncAtAddr(0x10C), kSynthFunc);
}

TEST_F(SyntheticStore, NoBorrowingAcrossFunctions) {
  Rows({{0x100, 10}, {0x108, 11}});
  Function(kSynthFunc, 0x100, 0x10);
  Function(kSynthOther, 0x110, 0x10);
  EXPECT_EQ(ELF_GetSrcLocAtAddr(0x10C).line, 11u);
  EXPECT_TRUE(ELF_GetSrcLocsAtAddr(0x112).isEmpty());
  EXPECT_EQ(ELF_GetFuncAtAddr(0x112), kSynthOther);
  EXPECT_EQ(ELF_GetFuncAtAddr(0x300), 0u);
  // The last byte of each belongs to it.
  EXPECT_EQ(ELF_GetFuncAtAddr(0x10F), kSynthFunc);
  EXPECT_EQ(ELF_GetFuncAtAddr(0x11F), kSynthOther);
  EXPECT_EQ(ELF_GetFuncAtAddr(0x120), 0u);
}

TEST_F(SyntheticStore, LineStartsAndTwoLocationsAtOneAddress) {
  Rows({{0x100, 10}, {0x108, 12}, {0x108, 13}, {0x110, 10}, {0x118, 10}});
  Function(kSynthFunc, 0x100, 0x40);
  // Two rows at one address: both listed, the last recorded is "the" one.
  CSrcLocs both = ELF_GetSrcLocsAtAddr(0x108);
  ASSERT_EQ(both.size(), 2);
  EXPECT_EQ(ELF_GetSrcLocAtAddr(0x108), both.last());
  // Line 10 is recorded at three addresses, the last recorded first.
  EXPECT_EQ(ELF_GetSrcLineAddrs(CSrcLoc(file, 10)), (QList<U64>{0x118, 0x110, 0x100}));
  EXPECT_EQ(ELF_GetSrcLineAddr(CSrcLoc(file, 10)), 0x118u);
  EXPECT_TRUE(ELF_IsLineStartAddr(0x110));   // follows line 13
  EXPECT_FALSE(ELF_IsLineStartAddr(0x118));  // follows line 10 itself
  EXPECT_TRUE(ELF_IsLineStartAddr(0x100));   // no row before it: compared with nothing
  EXPECT_FALSE(ELF_IsLineStartAddr(0x102));  // no row, not the function start
  EXPECT_TRUE(ELF_IsStatementLine(CSrcLoc(file, 10)));
  EXPECT_FALSE(ELF_IsStatementLine(CSrcLoc(file, 11)));
  EXPECT_EQ(ELF_GetPrevCodeLine(CSrcLoc(file, 12)), CSrcLoc(file, 10));
  EXPECT_EQ(ELF_GetPrevCodeLine(CSrcLoc(file, 10)), CSrcLoc());
  EXPECT_EQ(ELF_GetFuncAtSrcLoc(CSrcLoc(file, 11)), kSynthFunc);
}

// Line to address over tables whose files come in runs: each file once
// (its run sorted on its own) or a file in two runs (the rows sorted as
// one); repeated rows count once either way.
TEST_F(SyntheticStore, LineAddressesOverRunsOfFiles) {
  ELF_AddSrcFile("/src/other.c");
  const U32 other = ELF_GetFileNoOfCStr("/src/other.c");
  auto table = [&](bool splitFirst) {
    std::vector<PI_LINE_ROW> t = {{0x108, file, 10, 0, 1}, {0x100, file, 10, 0, 1}, {0x104, file, 11, 0, 1},
                                  {0x104, file, 11, 0, 1}, {0x200, other, 5, 0, 1}, {0x204, other, 5, 0, 1},
                                  {0x208, other, 4, 0, 0}};
    if (splitFirst) t.push_back({0x300, file, 10, 0, 1});
    PI_SetLineMap(t);
  };
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "file in two runs" : "each file in one run");
    table(split);
    QList<U64> ten = split ? QList<U64>{0x300, 0x108, 0x100} : QList<U64>{0x108, 0x100};
    EXPECT_EQ(ELF_GetSrcLineAddrs(CSrcLoc(file, 10)), ten);
    EXPECT_EQ(ELF_GetSrcLineAddrs(CSrcLoc(file, 11)), (QList<U64>{0x104}));
    EXPECT_EQ(ELF_GetSrcLineAddrs(CSrcLoc(other, 5)), (QList<U64>{0x204, 0x200}));
    EXPECT_TRUE(ELF_GetSrcLineAddrs(CSrcLoc(other, 4)).isEmpty());   // not a statement
    EXPECT_EQ(ELF_GetSrcLocAtAddr(0x208), CSrcLoc(other, 4));
  }
}

TEST_F(SyntheticStore, LineWalks) {
  Rows({{0x100, 5}, {0x104, 6}, {0x108, 5}, {0x10C, 7}});
  Function(kSynthFunc, 0x100, 0x10);
  CAddrRange r(0x100, 0x10);
  EXPECT_TRUE(ELF_GetFuncLineRanges(r).isEmpty());  // no core support yet
  core.ready = true;
  QAddrRanges lines = ELF_GetFuncLineRanges(r);
  std::sort(lines.begin(), lines.end(), [](const CAddrRange& a, const CAddrRange& b) { return a.start < b.start; });
  EXPECT_EQ(lines, (QAddrRanges{{0x100, 0xC}, {0x104, 4}, {0x10C, 4}}));
  EXPECT_EQ(ELF_GetLineRangesInRange(CSrcLoc(file, 5), r), (QAddrRanges{{0x100, 4}, {0x108, 4}}));
  EXPECT_EQ(ELF_GetSrcLineAddrRanges(CSrcLoc(file, 7), r), (QAddrRanges{{0x10C, 4}}));
  // Lines 5, 6 and 7: line 6 in both ranges counts once.
  EXPECT_EQ(ELF_GetRangesCodeLineCount({r, CAddrRange(0x104, 4)}), 3);
  EXPECT_EQ(ELF_GetRangeCodeLineCount(r), 3);
  // A data item inside a run ends it.
  core.isData = [](U64 a) { return a == 0x102; };
  ELF_ClearLineAnalysisCaches();
  EXPECT_EQ(ELF_GetLineRangesInRange(CSrcLoc(file, 5), r), (QAddrRanges{{0x100, 2}, {0x108, 4}}));
  core.isData = nullptr;
  // Ranges above 10,000,000 bytes are refused.
  EXPECT_TRUE(ELF_GetFuncLineRanges(CAddrRange(0x100, 10000001)).isEmpty());
  // The block of a line stops at the next line start.
  QList<U64> block = ELF_GetLineBlockInstAddrs(0x100);
  EXPECT_EQ(block, (QList<U64>{0x100, 0x102}));
}

// The map keeps addresses in 32 bits above the lowest and locations in 8
// bytes where they fit: rows high in a 64-bit space, rows more than 4 GiB
// apart and columns past 16 bits answer the same as rows near 0.
TEST_F(SyntheticStore, RowsFarApartOrHighOrWithWideColumns) {
  struct Layout {
    const char* name;
    U64 base, gap;
    U32 column;
  } layouts[] = {{"near 0", 0x100, 0x8, 3},
                 {"high in 64 bits", 0xFFFFFFFF00000000ull, 0x8, 3},
                 {"more than 4 GiB apart", 0x80000000ull, 0x100000000ull, 3},
                 {"wide column", 0x100, 0x8, 70000}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    const U64 a0 = l.base, a1 = l.base + l.gap, a2 = l.base + 2 * l.gap;
    PI_SetLineMap(
        {{a1, file, 11, l.column, 1}, {a0, file, 10, l.column, 1}, {a2, file, 10, 1, 1}, {a2, file, 12, 2, 0}});
    EXPECT_EQ(ELF_GetPrevLineAddr(a0), ~0ull);
    EXPECT_EQ(ELF_GetNextLineAddr(a0 - 1), a0);
    EXPECT_EQ(ELF_GetPrevLineAddr(a1), a0);
    EXPECT_EQ(ELF_GetNextLineAddr(a1), a2);
    EXPECT_EQ(ELF_GetNextLineAddr(a1 + 1), a2);
    const U64 far = a2 + 0x200000000ull > a2 ? a2 + 0x200000000ull : ~0ull - 1;
    EXPECT_EQ(ELF_GetPrevLineAddr(far), a2);
    EXPECT_EQ(ELF_GetNextLineAddr(a2), ~0ull);
    EXPECT_FALSE(PI_HasLocsAt(a1 + 1));
    // 4 GiB above a row is no row unless one is there.
    EXPECT_EQ(PI_HasLocsAt(a0 + 0x100000000ull), a0 + 0x100000000ull == a1);
    CSrcLocs at1 = PI_LocsAt(a1);
    ASSERT_EQ(at1.size(), 1);
    EXPECT_EQ(at1.first().line, 11u);
    EXPECT_EQ(at1.first().column, l.column);
    CSrcLocs at2 = PI_LocsAt(a2);
    ASSERT_EQ(at2.size(), 2);
    EXPECT_EQ(at2[0].line, 10u);
    EXPECT_EQ(at2[1].line, 12u);
    EXPECT_EQ(ELF_GetSrcLineAddrs(CSrcLoc(file, 10)), (QList<U64>{a2, a0}));
    EXPECT_TRUE(ELF_GetSrcLineAddrs(CSrcLoc(file, 12)).isEmpty());   // not a statement
  }
}

}  // namespace
