// tltime_test.cpp: the time base over the trace store and the time-reference
// list: origins, clock scaling, the inverse, toggling and searching.
#include <gtest/gtest.h>
#include <vector>

#include "foundation/app/appvars.h"
#include "trace/itrace.h"
#include "ui/windows/timeline/tltime.h"

namespace {

class TimeBase : public ::testing::Test {
 protected:
  void SetUp() override {
    ITRACE_Init();
    ITRACE_SetLimit(1000000);
    ITRACE_SetClock(1000000000);  // 1 GHz
    APPVAR_Set(PREF_TIMELINE_TIME_ORIGIN, 0);
    TL_SetRunTimeMs(0);
    TL_SetLatestSampledTimePs(0);
    TL_CreateTimeRefs(4, true);
  }
  void TearDown() override {
    TL_FreeTimeRefs();
    ITRACE_Clear();
    APPVAR_ResetAll();
    TL_SetRunTimeMs(0);
    TL_SetLatestSampledTimePs(0);
  }
  void Store(int n) {
    std::vector<U64> a(n);
    for (int i = 0; i < n; ++i) a[i] = 0x1000 + 2 * i;
    ITRACE_AddInsts(n, a.data(), 0, nullptr, true, false, 2, nullptr);
  }
  std::vector<I64> Refs() const { return std::vector<I64>(TL_TimeRefs.items, TL_TimeRefs.items + TL_TimeRefs.count); }
};

TEST_F(TimeBase, WithoutSamplesInstructionsAreOneClockApartBeforeTheHalt) {
  Store(10);
  EXPECT_EQ(TL_GetInstTimePs(nullptr, -1.0), 0);
  bool estimated = false;
  EXPECT_EQ(TL_GetInstTimePs(&estimated, 0.0), -1000);
  EXPECT_TRUE(estimated);
  EXPECT_EQ(TL_GetInstTimePs(nullptr, 4.0), -5000);
  EXPECT_DOUBLE_EQ(TL_GetInstAtTimePs(-5000), 4.0);
  EXPECT_DOUBLE_EQ(TL_GetInstAtTimePs(0), -1.0);
}

TEST_F(TimeBase, ProgramStartAddsSampledTimeElseRunTime) {
  Store(3);
  APPVAR_Set(PREF_TIMELINE_TIME_ORIGIN, 1);
  TL_SetRunTimeMs(2);
  EXPECT_EQ(TL_GetTimeBasePs(1), 2000000000);
  EXPECT_EQ(TL_GetInstTimePs(nullptr, 0.0), 2000000000 - 1000);
  TL_SetLatestSampledTimePs(5000000);
  EXPECT_EQ(TL_GetTimeBasePs(1), 5000000);
  EXPECT_EQ(TL_GetInstTimePs(nullptr, 0.0), 5000000 - 1000);
  EXPECT_DOUBLE_EQ(TL_GetInstAtTimePs(5000000 - 3000), 2.0);
  EXPECT_EQ(TL_GetTimeBasePs(0), 0);
  EXPECT_EQ(TL_GetTimeBasePs(7), 0);
}

// Timestamp samples at indexes 0, 40 and 80: 2 cycles per instruction
// between the first two, 3 between the last two and beyond them. Times of
// whole and half indexes convert back to the same index.
TEST_F(TimeBase, InterpolatedStampsConvertBothWays) {
  std::vector<U64> a(100);
  for (size_t i = 0; i < a.size(); ++i) a[i] = 0x1000 + 2 * i;
  std::vector<INST_TRACE_SAMPLE> s = {{10000, 0, 0}, {9920, 40, 0}, {9800, 80, 0}};
  ITRACE_AddInsts(a.size(), a.data(), s.size(), s.data(), true, false, 2, nullptr);
  ASSERT_EQ(ITRACE_TimestampCount(), 3u);
  struct Case {
    double index;
    I64 ps;
  } cases[] = {
      {-1.0, 0},
      {0.0, -2000},              // the newest instruction: 2 cycles before the end
      {20.0, -(2 + 40) * 1000},  // between the first samples
      {40.0, -82000},
      {60.0, -(82 + 60) * 1000},  // between the last samples
      {99.0, -(82 + 120 + 57) * 1000},  // beyond the oldest sample
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TL_GetInstTimePs(nullptr, c.index), c.ps) << c.index;
    EXPECT_NEAR(TL_GetInstAtTimePs(c.ps), c.index, 1e-9) << c.index;
  }
  for (double i = -1.0; i <= 99.0; i += 0.5)
    EXPECT_NEAR(TL_GetInstAtTimePs(TL_GetInstTimePs(nullptr, i)), i, 1e-9) << i;
  bool estimated = true;
  TL_GetInstTimePs(&estimated, 40.0);
  EXPECT_FALSE(estimated) << "a sampled instruction's time is measured";
  TL_GetInstTimePs(&estimated, 41.0);
  EXPECT_TRUE(estimated);
  // The origin "Program Start" moves every time by the base, both ways.
  APPVAR_Set(PREF_TIMELINE_TIME_ORIGIN, 1);
  TL_SetLatestSampledTimePs(5000000);
  EXPECT_EQ(TL_GetInstTimePs(nullptr, 60.0), 5000000 - 142000);
  EXPECT_NEAR(TL_GetInstAtTimePs(5000000 - 142000), 60.0, 1e-9);
}

TEST_F(TimeBase, ToggleInsertsInOrderAndRemovesWithinTheTolerance) {
  struct Step {
    I64 time, tolerance;
    std::vector<I64> after;
  } steps[] = {
      {50, 0, {50}},          {10, 0, {10, 50}},         {30, 0, {10, 30, 50}}, {70, 0, {10, 30, 50, 70}},
      {90, 0, {10, 30, 50, 70, 90}},  // grows by one place when full
      {31, 1, {10, 50, 70, 90}},      // within the tolerance: removed, nothing inserted
      {-5, 0, {-5, 10, 50, 70, 90}},  // smaller than all: at the front
  };
  for (const Step& s : steps) {
    EXPECT_EQ(TL_ToggleTimeRef(s.time, s.tolerance), 0);
    EXPECT_EQ(Refs(), s.after) << "after toggling " << s.time;
  }
}

TEST_F(TimeBase, SearchFindsTheReferenceAtOrBefore) {
  for (I64 t : {100, 200, 300}) TL_ToggleTimeRef(t, 0);
  struct Case {
    I64 time;
    I32 index;
  } cases[] = {{350, 2}, {300, 2}, {250, 1}, {100, 0}, {99, -1}, {-1000, -1}};
  for (const Case& c : cases) EXPECT_EQ(TL_FindTimeRefAtOrBefore(c.time), c.index) << c.time;
  // A stale remembered element never answers a search below every reference.
  EXPECT_EQ(TL_FindTimeRefAtOrBefore(1000), 2);
  EXPECT_EQ(TL_FindTimeRefAtOrBefore(50), -1);
  // Unsigned comparison: negative times sort above every positive one.
  EXPECT_EQ(TL_FindTimeRef(-1, TL_CompareTimeRefsUnsigned), 2);
}

TEST_F(TimeBase, RemovingKeepsOrderAndShrinksOnlyAtAQuarter) {
  EXPECT_EQ(TL_RemoveTimeRef(0), 0);  // empty list
  TL_ToggleTimeRef(7, 0);
  const U64 capacity = TL_TimeRefs.capacity;
  EXPECT_EQ(TL_RemoveTimeRef(0), 7);
  EXPECT_EQ(TL_TimeRefs.count, 0u);
  EXPECT_EQ(TL_TimeRefs.capacity, capacity);
  for (I64 t = 1; t <= 8; ++t) TL_ToggleTimeRef(t, 0);
  EXPECT_EQ(TL_TimeRefs.capacity, 8u);
  for (int i = 0; i < 6; ++i) TL_RemoveTimeRef(0);
  EXPECT_EQ(Refs(), (std::vector<I64>{7, 8}));
  EXPECT_EQ(TL_TimeRefs.capacity, 4u);
  EXPECT_EQ(TL_RemoveTimeRef(5), 0);
}

}  // namespace
