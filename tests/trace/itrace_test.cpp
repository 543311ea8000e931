// Tests of the instruction-trace store: blocks, the limit and the read in
// progress, timestamp samples and time conversions, the snapshot section.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "trace/itrace.h"
#include "trace_testutil.h"

using namespace tracetest;

namespace {

std::vector<std::pair<std::string, int>> g_reports;
void Report(const char* text, int level) { g_reports.emplace_back(text, level); }

class ITraceStore : public testing::Test {
 protected:
  void SetUp() override {
    ITRACE_Init();
    ITRACE_SetLimit(10000000);
    ITRACE_SetReportCallback(Report);
    g_reports.clear();
    // The timestamp warning is given once a run: each case starts as a run
    // that has not given it, and the process gets its own state back.
    reported_ = ITRACE_Store.timestampErrorReported;
    ITRACE_Store.timestampErrorReported = false;
    dir_ = TempDir();
  }
  void TearDown() override {
    ITRACE_Store.timestampErrorReported = reported_;
    ITRACE_Clear();
    ITRACE_SetReportCallback(nullptr);
    testcommon::Shell("rm -rf '" + dir_ + "'");
  }
  // One trace read of n addresses first, first + 1, ...
  U64 Add(U64 n, U64 first, bool fresh, bool shortRead = false, U32 tag = 7, std::vector<INST_TRACE_SAMPLE> s = {},
          U64* dropped = nullptr) {
    std::vector<U64> a(n);
    for (U64 i = 0; i < n; i++) a[i] = first + i;
    return ITRACE_AddInsts(n, a.data(), s.size(), s.empty() ? nullptr : s.data(), fresh, shortRead, tag, dropped);
  }
  std::vector<U64> Ends() {
    std::vector<U64> e;
    for (U64 i = 0; i < ITRACE_BlockCount(); i++) e.push_back(ITRACE_GetBlockEnd(i));
    return e;
  }
  // The store's invariants: ends ascending within the count, samples
  // ascending in position below the count with descending timestamps.
  void ExpectConsistent() {
    U64 prev = 0;
    for (U64 e : Ends()) {
      EXPECT_GE(e, prev);
      EXPECT_LE(e, ITRACE_InstCount());
      prev = e;
    }
    for (U64 i = 0; i < ITRACE_TimestampCount(); i++) {
      INST_TRACE_SAMPLE s = ITRACE_GetSample(i);
      EXPECT_LT(ITRACE_SamplePos(s), ITRACE_InstCount());
      if (i) {
        INST_TRACE_SAMPLE p = ITRACE_GetSample(i - 1);
        EXPECT_GT(ITRACE_SamplePos(s), ITRACE_SamplePos(p));
        EXPECT_LT(s.timestamp, p.timestamp);
      }
    }
  }
  std::string Path(const char* n) { return dir_ + "/" + n; }
  std::string dir_;
  bool reported_ = false;
};

}  // namespace

TEST_F(ITraceStore, ReadsFormBlocksNewestFirst) {
  EXPECT_EQ(Add(5, 100, true, false, 1), 5u);   // fresh: block 0
  EXPECT_EQ(Add(3, 200, false), 3u);            // second part of the same read goes behind the first
  EXPECT_EQ(Add(2, 300, true, false, 3), 2u);   // fresh: a new block in front
  EXPECT_EQ(Add(1, 400, true, true, 4), 1u);    // fresh but short: joins the newest block
  std::vector<U64> want = {400, 300, 301, 100, 101, 102, 103, 104, 200, 201, 202};
  ASSERT_EQ(ITRACE_InstCount(), want.size());
  for (U64 i = 0; i < want.size(); i++) EXPECT_EQ(ITRACE_GetInst(i), want[i]) << i;
  EXPECT_EQ(Ends(), (std::vector<U64>{3, 11}));
  struct Case {
    U64 index, toEnd;
  } cases[] = {{0, 3}, {1, 2}, {3, 8}, {10, 1}, {11, 0}, {50, 0}};
  for (const Case& c : cases) EXPECT_EQ(ITRACE_GetInstCountToBlockEnd(c.index), c.toEnd) << c.index;
  EXPECT_EQ(ITRACE_GetBlockTag(0), 3u);
  EXPECT_EQ(ITRACE_GetBlockTag(1), 1u);
  EXPECT_EQ(ITRACE_GetBlockTag(2), 0xFFFFFFFFu);
  ITRACE_Clear();
  EXPECT_EQ(ITRACE_GetInstCountToBlockEnd(0), 0u);
  EXPECT_EQ(ITRACE_InstCount(), 0u);
}

TEST_F(ITraceStore, LimitDropsOldestButNeverTheReadInProgress) {
  struct Step {
    bool fresh;
    U64 n, stored, dropped, count;
  };
  struct Case {
    const char* name;
    U64 limit;
    std::vector<Step> steps;
  } cases[] = {
      {"far below the limit", 1000, {{true, 10, 10, 0, 10}, {true, 5, 5, 0, 15}}},
      {"fresh read reaching the limit drops the oldest", 10, {{true, 8, 8, 0, 8}, {true, 5, 5, 3, 10}}},
      {"read in progress keeps its earlier part", 10,
       {{true, 6, 6, 0, 6}, {false, 6, 4, 0, 10}, {false, 3, 0, 0, 10}}},
      {"limit 0 stores and drops nothing", 0, {{true, 5, 0, 0, 0}, {false, 5, 0, 0, 0}}},
      {"read larger than the limit", 4, {{true, 3, 3, 0, 3}, {true, 9, 4, 3, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ITRACE_Clear();
    ITRACE_SetLimit(c.limit);
    for (const Step& s : c.steps) {
      U64 dropped = 99;
      EXPECT_EQ(Add(s.n, 0x1000, s.fresh, false, 1, {}, &dropped), s.stored);
      EXPECT_EQ(dropped, s.dropped);
      EXPECT_EQ(ITRACE_InstCount(), s.count);
      ExpectConsistent();
    }
  }
}

TEST_F(ITraceStore, LoweredLimitCatchesUpOverLaterReads) {
  Add(10, 0, true);
  Add(10, 100, true);
  ITRACE_SetLimit(5);   // nothing is trimmed at the change itself
  EXPECT_EQ(ITRACE_InstCount(), 20u);
  U64 stored = 0;
  int reads = 0;
  while (stored == 0 && reads < 10) {
    U64 dropped = 0, before = ITRACE_InstCount();
    stored = Add(3, 1000, true, false, 1, {}, &dropped);
    EXPECT_LE(dropped, 5u);
    EXPECT_EQ(ITRACE_InstCount(), before - dropped + stored);
    ExpectConsistent();
    reads++;
  }
  EXPECT_EQ(stored, 3u);
  EXPECT_LE(ITRACE_InstCount(), 5u);
  EXPECT_EQ(ITRACE_GetInst(0), 1000u);
}

TEST_F(ITraceStore, SamplesKeepOrderAndWarnOnce) {
  std::vector<INST_TRACE_SAMPLE> s = {{1000, 0, 0}, {900, 3, 0}, {900, 5, 0}, {950, 6, 0}, {800, 2, 0},
                                      {700, 8, 0},  {600, 12, 0}};
  Add(10, 0, true, false, 1, s);
  // Equal timestamp, rising timestamp, falling position and an instruction
  // the read does not hold are each dropped.
  ASSERT_EQ(ITRACE_TimestampCount(), 3u);
  EXPECT_EQ(ITRACE_GetSample(0).timestamp, 1000u);
  EXPECT_EQ(ITRACE_GetSample(1).timestamp, 900u);
  EXPECT_EQ(ITRACE_GetSample(2).timestamp, 700u);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].first, "Invalid trace timestamp detected at cycle 900, buffer index 5");
  EXPECT_EQ(g_reports[0].second, 1);
  // The second part of the read: its samples follow the first part's.
  Add(5, 100, false, false, 1, {{650, 0, 0}, {640, 4, 0}});
  ASSERT_EQ(ITRACE_TimestampCount(), 5u);
  EXPECT_EQ(ITRACE_SamplePos(ITRACE_GetSample(3)), 10u);
  EXPECT_EQ(ITRACE_SamplePos(ITRACE_GetSample(4)), 14u);
  // A fresh read in front moves the older samples back.
  Add(4, 200, true, false, 2, {{5000, 1, 0}});
  EXPECT_EQ(ITRACE_SamplePos(ITRACE_GetSample(0)), 1u);
  EXPECT_EQ(ITRACE_SamplePos(ITRACE_GetSample(1)), 4u);
  EXPECT_EQ(ITRACE_SamplePos(ITRACE_GetSample(5)), 18u);
  ExpectConsistent();
  EXPECT_EQ(g_reports.size(), 1u);
}

TEST_F(ITraceStore, SamplesOfDroppedInstructionsGo) {
  ITRACE_SetLimit(12);
  Add(8, 0, true, false, 1, {{100, 0, 0}, {90, 6, 0}});
  Add(8, 100, true, false, 1, {{500, 0, 0}, {400, 7, 0}});
  // The oldest four went, the sample at position 14 with them.
  EXPECT_EQ(ITRACE_InstCount(), 12u);
  EXPECT_EQ(ITRACE_TimestampCount(), 3u);
  ExpectConsistent();
}

TEST_F(ITraceStore, SamplesPastTheLimitGoWithoutAWarning) {
  // A read longer than the store holds: its samples of instructions past
  // the limit have sound timestamps, and only their instructions are not kept.
  ITRACE_SetLimit(10);
  EXPECT_EQ(Add(15, 0, true, false, 1, {{900, 0, 0}, {850, 5, 0}, {800, 9, 0}, {700, 12, 0}, {650, 14, 0}}), 10u);
  EXPECT_EQ(ITRACE_TimestampCount(), 3u);
  EXPECT_EQ(ITRACE_SamplePos(ITRACE_GetSample(2)), 9u);
  EXPECT_TRUE(g_reports.empty());
  // Out of order is still reported, past the limit or not.
  Add(15, 100, true, false, 1, {{900, 0, 0}, {950, 3, 0}, {700, 11, 0}});
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].first, "Invalid trace timestamp detected at cycle 950, buffer index 3");
  ExpectConsistent();
}

TEST_F(ITraceStore, TimeConversionsWithoutSamplesCountInstructions) {
  Add(50, 0, true, false, 1, {{77, 3, 0}});
  struct Case {
    double x;
  } cases[] = {{0}, {3}, {12.5}, {-1}, {60}};
  for (const Case& c : cases) {
    double t = -1, back = -1;
    bool est = false;
    ITRACE_GetTimestampAtInst(&t, &est, c.x);
    EXPECT_DOUBLE_EQ(t, 50 - c.x);
    EXPECT_TRUE(est);
    ITRACE_GetInstAtTimestamp(&back, c.x);
    EXPECT_DOUBLE_EQ(back, 50 - c.x);
  }
}

TEST_F(ITraceStore, TimeConversionsInterpolateAndExtrapolate) {
  Add(100, 0, true, false, 1, {{1000, 0, 0}, {900, 10, 0}, {500, 50, 0}, {10, 99, 0}});
  struct Case {
    double x, t;
    bool estimated;
  } cases[] = {
      {0, 1000, false}, {10, 900, false}, {50, 500, false}, {99, 10, false},   // at samples: measured
      {5, 950, true},   {30, 700, true},  {-1, 1010, true}, {150, 0, true},    // never below 0
      {99.5, 5, true},
  };
  for (const Case& c : cases) {
    double t = -1;
    bool est = !c.estimated;
    ITRACE_GetTimestampAtInst(&t, &est, c.x);
    EXPECT_NEAR(t, c.t, 1e-9) << c.x;
    EXPECT_EQ(est, c.estimated) << c.x;
  }
  struct Back {
    double t, x;
  } backs[] = {{950, 5}, {900, 10}, {2000, -100}, {5, 99.5}, {10, 99}, {1000, 0}};
  for (const Back& b : backs) {
    double x = -1;
    ITRACE_GetInstAtTimestamp(&x, b.t);
    EXPECT_NEAR(x, b.x, 1e-9) << b.t;
  }
  // Slopes that differ from segment to segment.
  ITRACE_Clear();
  Add(100, 0, true, false, 1, {{1000, 0, 0}, {900, 10, 0}, {300, 50, 0}, {10, 99, 0}});
  for (double x = 0; x <= 99; x += 0.37) {
    double t = 0, back = 0;
    ITRACE_GetTimestampAtInst(&t, nullptr, x);
    ITRACE_GetInstAtTimestamp(&back, t);
    EXPECT_NEAR(back, x, 1e-9) << x;
  }
}

TEST_F(ITraceStore, FailedInsertClearsAndReportsAnError) {
  ITRACE_SetLimit(~0ull);
  Add(10, 0, true, false, 1, {{10, 0, 0}});
  U64 one = 5;
  INST_TRACE_SAMPLE s{5, 0, 0};
  // Far more instructions than the list can index: the insert fails before
  // it reads any of them.
  EXPECT_EQ(ITRACE_AddInsts(1ull << 50, &one, 1, &s, true, false, 1, nullptr), 0u);
  EXPECT_EQ(ITRACE_InstCount(), 0u);
  EXPECT_EQ(ITRACE_BlockCount(), 0u);
  EXPECT_EQ(ITRACE_TimestampCount(), 0u);
  ASSERT_FALSE(g_reports.empty());
  EXPECT_EQ(g_reports.back().second, 0);
}

TEST_F(ITraceStore, SectionRoundTripsAndLeavesOtherSectionsAlone) {
  Add(300000, 0x8000, true, false, 5, {{9000, 0, 0}, {8000, 200000, 0}});
  Add(7, 0x100, true, false, 6, {{9500, 2, 0}});
  std::vector<U64> insts;
  for (U64 i = 0; i < ITRACE_InstCount(); i++) insts.push_back(ITRACE_GetInst(i));
  std::vector<U64> ends = Ends();
  ASSERT_TRUE(WriteStream(Path("t"), [](SYS_FILE_HANDLE h) {
    U64 other = 0x1122334455667788ull;
    LZF_Write(h, &other, 8);
    EXPECT_EQ(ITRACE_Save(h), 0);
  }));
  ITRACE_Clear();
  Add(3, 1, true);
  EXPECT_EQ(ReadStream(Path("t"), [](SYS_FILE_HANDLE h) {
              EXPECT_EQ(ITRACE_Load(h), -2);   // another section first: nothing consumed, store kept
              EXPECT_EQ(ITRACE_InstCount(), 3u);
              U64 other = 0;
              LZF_Read(h, &other, 8);
              return ITRACE_Load(h);
            }),
            0);
  EXPECT_EQ(Ends(), ends);
  ASSERT_EQ(ITRACE_InstCount(), insts.size());
  for (U64 i = 0; i < insts.size(); i += 997) EXPECT_EQ(ITRACE_GetInst(i), insts[i]);
  EXPECT_EQ(ITRACE_GetBlockTag(0), 6u);
  EXPECT_EQ(ITRACE_GetBlockTag(1), 5u);
  ASSERT_EQ(ITRACE_TimestampCount(), 3u);
  EXPECT_EQ(ITRACE_SamplePos(ITRACE_GetSample(2)), 200007u);
  ExpectConsistent();
  // After a load the next read behaves as after a clear.
  EXPECT_EQ(Add(2, 9, true), 2u);
  EXPECT_EQ(ITRACE_GetInst(0), 9u);
}
