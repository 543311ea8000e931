// The code profile analysis on the profile fixture with the Cortex-M core
// support loaded: instruction starts, conditional instructions of an IT
// block, line coverage states, covered and partly covered lines, the
// coverage filter, and the code windows' counts through the wiring.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <vector>

#include "app/wiring.h"
#include "profile_env.h"
#include "common/firmware.h"
#include "core/corehost.h"
#include "core/instcache.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"
#include "trace/execcnt.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/profile/cprof.h"

namespace {

class ProfileAnalysis : public ::testing::Test {
 protected:
  void SetUp() override {
    PROFILETEST_OpenFixtureWithStores(&elf);
    if (HasFatalFailure()) return;
  }
  void TearDown() override {
    CPROF_State.isCoverageExcluded = nullptr;
    APPVAR_Set(PREF_EXEC_PROFILE_RESPECTS_FILTERS, 0);
    CPROF_Reset();
    ELF_Close();
    APP_DeinitCorePlugin();
  }
  U64 Sym(const char* name) { return testcommon::NmSymbol(elf, name); }
  static void Count(U64 addr, U64 fetched, U64 skipped) {
    EXECCNT_Ops.set(CPROF_State.liveFetch, addr, fetched);
    EXECCNT_Ops.set(CPROF_State.liveSkip, addr, skipped);
  }
  std::string elf;
};

// The stores sit where snapshots look for them, ahead of every other store.
TEST_F(ProfileAnalysis, StoresAreTheProgramsFirst) {
  EXPECT_EQ(EXECCNT_Registry[0].store, CPROF_State.liveFetch);
  EXPECT_EQ(EXECCNT_Registry[1].store, CPROF_State.liveSkip);
  EXPECT_EQ(EXECCNT_Registry[2].store, CPROF_State.loadedFetch);
  EXPECT_EQ(EXECCNT_Registry[3].store, CPROF_State.loadedSkip);
}

// branches: ... tst.w r0, #1 (+0xC), ite ne (+0x10), addne (+0x12), subeq
// (+0x14), bx lr (+0x16); one instruction per source line.
TEST_F(ProfileAnalysis, ConditionalInstructionsOfAnItBlock) {
  const U64 b = Sym("branches");
  ASSERT_NE(b, 0u);
  const U64 addne = b + 0x12, tst = b + 0xC;
  ASSERT_TRUE(CPROF_IsInstStart(addne));
  ASSERT_TRUE(CPROF_IsInstStart(tst));
  EXPECT_FALSE(CPROF_IsInstStart(tst + 2));  // inside the 32-bit tst.w
  EXPECT_NE(CPROF_InstFlags(addne) & INST_FLAG_COND, 0u);
  EXPECT_EQ(CPROF_InstFlags(tst) & INST_FLAG_COND, 0u);
  // The IT instruction itself always runs: it is no conditional instruction.
  EXPECT_EQ(CPROF_InstFlags(b + 0x10) & INST_FLAG_COND, 0u);
  // The branches in front of it: conditional ones.
  EXPECT_NE(CPROF_InstFlags(b + 0x2) & INST_FLAG_COND, 0u);
  EXPECT_NE(CPROF_InstFlags(b + 0x8) & INST_FLAG_COND, 0u);

  struct Case {
    U64 fetched, skipped;
    bool covered;
    CPROF_LINE_COVERAGE line;
  } cases[] = {
      {10, 5, true, CPROF_LINE_COVERED},
      {10, 0, false, CPROF_LINE_COND_ALWAYS_TAKEN},
      {10, 10, false, CPROF_LINE_COND_NEVER_TAKEN},
      {0, 0, false, CPROF_LINE_NOT_EXECUTED},
  };
  for (const Case& c : cases) {
    CPROF_Reset();
    Count(addne, c.fetched, c.skipped);
    EXPECT_EQ(CPROF_IsInstCovered(addne), c.covered) << c.fetched << "/" << c.skipped;
    EXPECT_EQ(CPROF_GetLineCoverage(addne, addne + 2), c.line) << c.fetched << "/" << c.skipped;
  }
  // The same counts on an unconditional instruction: covered.
  CPROF_Reset();
  Count(tst, 10, 0);
  EXPECT_TRUE(CPROF_IsInstCovered(tst));
  EXPECT_EQ(CPROF_GetLineCoverage(tst, tst + 4), CPROF_LINE_COVERED);

  // Marks: a conditional instruction always executed is split good/bad.
  CPROF_Reset();
  Count(addne, 10, 0);
  const QColor good = GUI_GetColor(COLOR_EXEC_PROFILE_GOOD_INSTR), bad = GUI_GetColor(COLOR_EXEC_PROFILE_BAD_INSTR);
  QImage img = CPROF_GetInstCoveragePixmap(addne, 10, 10).toImage();
  EXPECT_EQ(img.pixelColor(0, 0), good);
  EXPECT_EQ(img.pixelColor(9, 9), bad);
  img = CPROF_GetLineCoveragePixmap(addne, addne + 2, 10, 10).toImage();
  EXPECT_EQ(img.pixelColor(0, 0), good);
  EXPECT_EQ(img.pixelColor(9, 9), bad);
  Count(addne, 10, 10);
  CPROF_ClearCaches();
  img = CPROF_GetInstCoveragePixmap(addne, 10, 10).toImage();
  EXPECT_EQ(img.pixelColor(0, 0), bad);
  EXPECT_EQ(img.pixelColor(9, 9), good);
}

// leaf is written on one line: every instruction of it belongs to that line.
TEST_F(ProfileAnalysis, ALineWithAnInstructionNeverFetchedIsPartial) {
  const U64 leaf = Sym("leaf");
  ASSERT_NE(leaf, 0u);
  const CAddrRange fn = ELF_GetSymAddrRange(ELF_GetFuncAtAddr(leaf));
  ASSERT_EQ(fn.start, leaf);
  const U64 end = fn.End();
  std::vector<U64> starts;
  for (U64 a = leaf; a < end; a += 2)
    if (CPROF_IsInstStart(a)) starts.push_back(a);
  ASSERT_GE(starts.size(), 3u);
  Count(leaf, 10, 0);
  EXPECT_EQ(CPROF_GetLineCoverage(leaf, end), CPROF_LINE_PARTIAL);
  EXPECT_EQ(CPROF_CountCoveredLines(leaf, end), 0u);
  EXPECT_EQ(CPROF_CountPartiallyCoveredLines(leaf, end), 1u);
  EXPECT_EQ(CPROF_CountCoveredInsts(leaf, end), 1u);
  QImage img = CPROF_GetLineCoveragePixmap(leaf, end, 6, 6).toImage();
  EXPECT_EQ(img.pixelColor(0, 0), GUI_GetColor(COLOR_EXEC_PROFILE_BAD_INSTR));
  // Excluded instructions do not make the line partial while the
  // preference asks to respect the filters.
  APPVAR_Set(PREF_EXEC_PROFILE_RESPECTS_FILTERS, 1);
  static U64 kept;
  kept = leaf;
  CPROF_State.isCoverageExcluded = [](U64 a) { return a != kept; };
  CPROF_ClearCaches();
  EXPECT_EQ(CPROF_GetLineCoverage(leaf, end), CPROF_LINE_COVERED);
  APPVAR_Set(PREF_EXEC_PROFILE_RESPECTS_FILTERS, 0);
  CPROF_ClearCaches();
  EXPECT_EQ(CPROF_GetLineCoverage(leaf, end), CPROF_LINE_PARTIAL);
  // All fetched: covered, one covered line.
  for (U64 a : starts) Count(a, 10, 0);
  CPROF_ClearCaches();
  EXPECT_EQ(CPROF_GetLineCoverage(leaf, end), CPROF_LINE_COVERED);
  EXPECT_EQ(CPROF_CountCoveredLines(leaf, end), 1u);
  EXPECT_EQ(CPROF_CountPartiallyCoveredLines(leaf, end), 0u);
  EXPECT_EQ(CPROF_CountCoveredInsts(leaf, end), (U64)starts.size());
  EXPECT_EQ(CPROF_CountFetchedLines(QAddrRanges{fn}), 1u);
  EXPECT_EQ(CPROF_CountFetchedAddrs(leaf, 0), 1u);  // the start has a line
  EXPECT_EQ(CPROF_CountFetchedAddrs(fn.start, fn.size), (U64)starts.size());
}

// The code windows read the counts through the installed services.
TEST_F(ProfileAnalysis, CodeWindowsReadTheCountsThroughTheWiring) {
  APP_InstallServices();
  const U64 leaf = Sym("leaf");
  Count(leaf, 3, 1);
  Count(leaf + 2, 3, 0);
  EXECCNT_SetTotal(CPROF_State.liveFetch, 6);
  EXPECT_EQ(CODE_FetchCount(leaf), 3u);
  EXPECT_EQ(CODE_SkipCount(leaf), 1u);
  EXPECT_EQ(CODE_TotalFetchCount(), 6u);
  EXPECT_EQ(CODE_RangeFetchCount(leaf, leaf + 4), 6u);
  EXPECT_EQ(CODE_RangeSkipCount(leaf, leaf + 4), 1u);
  EXPECT_FALSE(CODE_InstCoverageBar(leaf, 4, 4).isNull());
  EXPECT_FALSE(CODE_RangeCoverageBar(leaf, leaf + 4, 4, 4).isNull());
}

}  // namespace
