// plotworkers_test.cpp: the paint's helper threads: every piece of a run
// runs once, on a slot of its own thread, and is done when the run
// returns; runs follow each other without a piece of one reaching the
// next; the threads end with the object.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "ui/windows/timeline/plotworkers.h"

namespace {

TEST(PlotWorkers, EveryPieceRunsOnceAndIsDoneWhenTheRunReturns) {
  struct Case {
    int pieces, runs;
  };
  const Case cases[] = {{0, 3}, {1, 50}, {2, 200}, {7, 200}, {1000, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pieces);
    // A new object for each case: the threads start with its first run
    // and end with it.
    CPlotWorkers workers;
    ASSERT_GE(workers.Slots(), 1);
    for (int run = 0; run < c.runs; ++run) {
      // Plain counters: each piece writes only its own, and the run's end
      // makes every write seen here.
      std::vector<int> times((size_t)c.pieces, 0), slot((size_t)c.pieces, -1);
      auto piece = [&](int k, int s) {
        ++times[(size_t)k];
        slot[(size_t)k] = s;
      };
      workers.Run(c.pieces, piece);
      for (int k = 0; k < c.pieces; ++k) {
        ASSERT_EQ(times[(size_t)k], 1) << "run " << run << ", piece " << k;
        ASSERT_GE(slot[(size_t)k], 0);
        ASSERT_LT(slot[(size_t)k], workers.Slots());
      }
    }
  }
}

// Pieces that wait for each other run at once: with more than one slot,
// two pieces that each go on only once both have started end the run
// (taken by one thread in turn, they would wait for ever).
TEST(PlotWorkers, PiecesRunAtOnceWhereThereAreThreads) {
  if (CPlotWorkers().Slots() < 2) GTEST_SKIP() << "one processor: the caller runs every piece";
  for (int run = 0; run < 20; ++run) {
    // The first run of new threads (a run that kept the caller waiting
    // would leave the next few to the caller alone).
    CPlotWorkers workers;
    std::atomic<int> started{0};
    std::atomic<int> took{0};
    auto piece = [&](int, int s) {
      took.fetch_or(1 << s);
      started.fetch_add(1);
      while (started.load() < 2) {
      }
    };
    workers.Run(2, piece);
    EXPECT_EQ(started.load(), 2);
    EXPECT_NE(took.load() & ~1, 0) << "a thread beside the caller took a piece";
  }
}

}  // namespace
