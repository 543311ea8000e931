// The source locations of a whole address range (ELF_GetSrcLocRuns) against
// the answer of ELF_GetSrcLocAtAddr at every single address: over the
// executable sections of real programs, and over a store filled by hand for
// the borrowing rules between rows (256 bytes, function boundaries, inline
// expansions, the top of the address space).

#include <cstring>
#include "proginfo/proginfo_store.h"
#include "proginfo_test_util.h"

using namespace pitest;

namespace {

std::string Text(const CSrcLoc& l) {
  return std::to_string(l.fileNo) + ":" + std::to_string(l.line) + ":" + std::to_string(l.column) + "/" +
         std::to_string(l.status);
}

// Addresses compared, and those with a location: a fixture that gives
// none would prove nothing.
U64 g_compared = 0, g_located = 0;

// The runs cover [start, end) without gaps, neighbours differ, and every
// address has the per-address answer. Returns the number of mismatches
// (the first few are reported).
int Compare(U64 start, U64 end) {
  const ELF_SRCLOC_RUNS runs = ELF_GetSrcLocRuns(start, end);
  if (start >= end) {
    EXPECT_TRUE(runs.empty());
    return runs.empty() ? 0 : 1;
  }
  int bad = 0;
  if (runs.empty() || runs.front().start != start || runs.back().end != end) {
    ADD_FAILURE() << std::hex << "runs do not cover 0x" << start << "-0x" << end;
    return 1;
  }
  for (size_t k = 0; k < runs.size(); k++) {
    const ELF_SRCLOC_RUN& r = runs[k];
    EXPECT_LT(r.start, r.end);
    if (k) {
      EXPECT_EQ(runs[k - 1].end, r.start) << std::hex << r.start;
      EXPECT_NE(runs[k - 1].loc, r.loc) << std::hex << r.start;
    }
    for (U64 a = r.start; a < r.end; a++) {
      const CSrcLoc want = ELF_GetSrcLocAtAddr(a);
      g_compared++;
      if (want.IsValid()) g_located++;
      if (want != r.loc && bad++ < 5)
        ADD_FAILURE() << std::hex << "0x" << a << ": run gives " << Text(r.loc) << ", address gives " << Text(want);
    }
  }
  return bad;
}

// --- real programs ------------------------------------------------------------------------------------

// The executable sections of a program: (address, size).
std::vector<std::pair<U64, U64>> CodeSections(const std::string& path) {
  std::vector<std::pair<U64, U64>> code;
  for (const std::string& l : Lines(Shell("readelf -SW " + path + " 2>/dev/null"))) {
    char name[64], type[32], flags[16];
    unsigned long long addr, off, size;
    unsigned es;
    const char* p = strchr(l.c_str(), ']');
    if (!p || sscanf(p + 1, " %63s %31s %llx %llx %llx %x %15s", name, type, &addr, &off, &size, &es, flags) != 7)
      continue;
    if (strchr(flags, 'X') && strchr(flags, 'A') && size > 0) code.push_back({addr, size});
  }
  return code;
}

struct SrcRangeFixture {
  const char* name;
  U32 alignment;
};

class SrcLocRunsOfProgram : public ::testing::TestWithParam<SrcRangeFixture> {};

TEST_P(SrcLocRunsOfProgram, EveryAddressAsTheSingleQuery) {
  const std::string path = Firmware(GetParam().name);
  PI_REQUIRE_FIRMWARE(path);
  CoreFake core(GetParam().alignment);
  ScopedProgram program(path);
  ASSERT_EQ(program.Result(), 0);
  const auto sections = CodeSections(path);
  ASSERT_FALSE(sections.empty());
  U64 bytes = 0;
  g_compared = g_located = 0;
  // Every executable section whole, with 300 bytes on either side, so
  // addresses before the first row and after the last one are met too.
  for (const auto& s : sections) {
    const U64 from = s.first >= 300 ? s.first - 300 : 0;
    EXPECT_EQ(Compare(from, s.first + s.second + 300), 0) << GetParam().name;
    bytes += s.second;
  }
  EXPECT_GT(bytes, 0u);
  // Every function's own range, which starts between rows as often as on
  // one, and odd pieces of it.
  ELF_SYM_HANDLES funcs;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    funcs = FuncList;
  }
  ASSERT_FALSE(funcs.isEmpty());
  int bad = 0;
  for (ELF_SYM_HANDLE f : funcs) {
    const CAddrRange r = ELF_GetSymAddrRange(f);
    if (r.start == ~0ull || r.size == 0) continue;
    bad += Compare(r.start, r.End());
    bad += Compare(r.start + 1, r.start + 1 + r.size / 2);
    bad += Compare(r.start + r.size / 3, r.start + r.size / 3);
  }
  EXPECT_EQ(bad, 0) << GetParam().name;
  EXPECT_GT(g_located, g_compared / 4) << GetParam().name << ": " << g_located << " of " << g_compared;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SrcLocRunsOfProgram,
                         ::testing::Values(SrcRangeFixture{"demo_cm3_O0_dw5", 2}, SrcRangeFixture{"demo_cm3_O2_dw4", 2},
                                           SrcRangeFixture{"cxx_cm3_O0_dw5", 2}, SrcRangeFixture{"inline_cm3_O2_dw5", 2},
                                           SrcRangeFixture{"demo_rv32_O0_dw5", 2}, SrcRangeFixture{"inline_rv64_O2_dw5", 2}),
                         [](const ::testing::TestParamInfo<SrcRangeFixture>& i) { return std::string(i.param.name); });

// --- a store filled by hand ---------------------------------------------------------------------------

const ELF_SYM_HANDLE kFunc = (0xB23ull << 52) | 0x40;
const ELF_SYM_HANDLE kOther = (0xB23ull << 52) | 0x80;
const ELF_SYM_HANDLE kInline = (0xB23ull << 52) | 0xC0;
const ELF_SYM_HANDLE kTop = (0xB23ull << 52) | 0x100;

class SrcLocRunsByHand : public ::testing::Test {
 protected:
  void SetUp() override {
    ELF_Close();
    ELF_AddSrcFile("/src/main.c");
    ELF_AddSrcFile("/src/inl.h");
    main = ELF_GetFileNoOfCStr("/src/main.c");
    inl = ELF_GetFileNoOfCStr("/src/inl.h");
  }
  void TearDown() override { ELF_Close(); }
  void Function(ELF_SYM_HANDLE h, U32 tag, U64 start, U64 last) {
    QMutexLocker lock(&ProgramInfoMutex);
    PI.symTagCache[h] = tag;
    SymAddrRangeCache[h] = CAddrRange(start, last - start + 1);
    PI.funcIntervals.push_back({start, last, h});
    CIntervalTree t(PI.funcIntervals, 16);
    FuncIntervalTree.Assign(t);
    PI.funcAtAddrCache.Clear();
  }
  CoreFake core{2};
  U32 main = 0, inl = 0;
};

TEST_F(SrcLocRunsByHand, EmptyMapAndEmptyRange) {
  EXPECT_TRUE(ELF_GetSrcLocRuns(0x100, 0x100).empty());
  EXPECT_TRUE(ELF_GetSrcLocRuns(0x200, 0x100).empty());
  const ELF_SRCLOC_RUNS none = ELF_GetSrcLocRuns(0, 0x1000);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_FALSE(none[0].loc.IsValid());
  EXPECT_EQ(Compare(0, 0x1000), 0);
}

TEST_F(SrcLocRunsByHand, BorrowingBetweenRows) {
  // Rows: two locations at 0x100 (the last one counts), a row at 0x180, a
  // long gap after 0x200 (more than 256 bytes), an inline expansion inside
  // the function from 0x240, the function ending inside the window after
  // 0x400, a second function right behind it, and rows near the top of the
  // address space.
  const U64 top = ~0ull - 0x40;
  std::vector<PI_LINE_ROW> rows = {
      {0x100, main, 10, 3, 1}, {0x100, inl, 4, 0, 1}, {0x180, main, 11, 0, 1}, {0x200, main, 12, 0, 1},
      {0x240, inl, 5, 0, 1},   {0x400, main, 13, 0, 1}, {0x480, main, 20, 0, 1}, {top, main, 30, 0, 1},
  };
  PI_SetLineMap(rows);
  Function(kFunc, 46, 0x100, 0x43F);
  Function(kInline, 29, 0x240, 0x27F);
  Function(kOther, 46, 0x440, 0x4FF);
  Function(kTop, 46, top, ~0ull - 1);
  // The single query's rules, shown where they bite.
  EXPECT_EQ(ELF_GetSrcLocAtAddr(0x17E), CSrcLoc(inl, 4));
  EXPECT_EQ(ELF_GetSrcLocAtAddr(0x23F), CSrcLoc(main, 12));
  EXPECT_EQ(ELF_GetSrcLocAtAddr(0x340), CSrcLoc(inl, 5));
  EXPECT_FALSE(ELF_GetSrcLocAtAddr(0x341).IsValid());
  EXPECT_FALSE(ELF_GetSrcLocAtAddr(0x440).IsValid());
  EXPECT_FALSE(ELF_GetSrcLocAtAddr(0x500).IsValid());
  // Every start and end around the rows and the boundaries.
  const U64 marks[] = {0, 0xFF, 0x100, 0x101, 0x17F, 0x180, 0x200, 0x23F, 0x240, 0x241, 0x27F, 0x280,
                       0x340, 0x341, 0x400, 0x43F, 0x440, 0x480, 0x4FF, 0x500, 0x580, 0x600};
  int bad = 0;
  for (U64 s : marks)
    for (U64 e : marks) bad += Compare(s, e);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(Compare(top - 0x100, ~0ull), 0);
  EXPECT_EQ(Compare(top + 1, ~0ull), 0);
  // One run per location change: 0x100-0x17F borrows the row at 0x100.
  const ELF_SRCLOC_RUNS runs = ELF_GetSrcLocRuns(0x100, 0x180);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].loc, CSrcLoc(inl, 4));
}

}  // namespace
