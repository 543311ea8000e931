// graphseries_test.cpp: series statistics, 100-sample summaries and the
// summary pyramid over a scripted source: value ranges against a plain
// scan, also while the source drops its oldest samples, NaN samples,
// scaling and the defaults.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/shell.h"

#include "ui/windows/timeline/graphseries.h"
#include "ui/windows/timeline/stampsearch.h"

namespace {

// A ring source of values 10 us apart holding at most `cap` samples.
struct GraphFakeSource {
  std::vector<double> all;  // every value ever added
  U64 cap = 1000000;
  U64 Held() const { return std::min<U64>(all.size(), cap); }
  U64 First() const { return all.size() - Held(); }
};
GraphFakeSource g_src;

U64 FakeCount() { return g_src.Held(); }
U64 FakeCapacity() { return g_src.cap; }
I64 FakeTime(U64 i) { return (I64)i * 10000000; }
double FakeValue(I32, U64 i) { return i < g_src.Held() ? g_src.all[g_src.First() + i] : 0.0; }
I64 FakeFind(I64 t) {
  if (g_src.Held() == 0) return -1;
  const I64 i = t / 10000000;
  return std::min<I64>(std::max<I64>(i, 0), (I64)g_src.Held() - 1);
}

class GraphSeries : public ::testing::Test {
 protected:
  void SetUp() override {
    g_src = GraphFakeSource();
    for (I32 k : {0, 1}) SampleSourceTable[k] = {FakeCount, FakeCapacity, FakeTime, FakeValue, FakeFind, nullptr, nullptr, nullptr, nullptr, nullptr};
    GRAPH_InitSeries(series);
  }
  void TearDown() override {
    SampleSourceTable[0] = SampleSourceTable[1] = {};
  }
  // Adds values to the source and plays the timeline's tick.
  void Add(const std::vector<double>& v) {
    g_src.all.insert(g_src.all.end(), v.begin(), v.end());
    const I64 n = (I64)v.size();
    const I64 first = (I64)std::min<U64>(g_src.all.size(), g_src.cap) - n;
    GRAPH_AddSamples(series, first, n);
  }
  GRAPH_SERIES series;
};

TEST_F(GraphSeries, StatisticsFollowTheSamples) {
  Add({3, 3, 5});
  Add({1, 1, 9, 9, 2});
  EXPECT_EQ(series.MinValue, 1);
  EXPECT_EQ(series.MaxValue, 9);
  EXPECT_EQ(series.MinStep, -7);
  EXPECT_EQ(series.MaxStep, 8);
  EXPECT_EQ(series.ChangeCount, 4);
  EXPECT_DOUBLE_EQ(series.Average, 33.0 / 8);
  EXPECT_EQ(series.MaxGap, 10000000);
  // Power series keep their initial statistics but their blocks.
  GRAPH_SERIES power;
  power.SourceIndex = 1;
  GRAPH_AddSamples(power, 0, 8);
  EXPECT_EQ(power.MaxValue, -3.4028234663852886e38);
  ASSERT_EQ(power.Blocks.size(), 1);
  EXPECT_EQ(power.Blocks[0]->BlockMax, 9);
}

// The statistics the sampling tables show, against numpy over the same
// values: 20,000 samples in batches of random sizes, runs of repeats among
// them (changes, steps), negative and fractional values.
TEST_F(GraphSeries, StatisticsAgreeWithNumpy) {
  // The system's python3, where scripts/setup.sh installs numpy (a python3
  // earlier on PATH may lack it).
  ASSERT_NE(testcommon::Shell("/usr/bin/python3 -c 'import numpy' 2>/dev/null && echo yes").find("yes"), std::string::npos)
      << "/usr/bin/python3 with numpy (python3-numpy) missing";
  std::mt19937 rng(631);
  std::uniform_real_distribution<double> value(-500, 500);
  std::uniform_int_distribution<int> repeat(0, 3), batch(1, 900);
  std::vector<double> v;
  while (v.size() < 20000) {
    const double x = std::round(value(rng) * 8) / 8;
    for (int r = repeat(rng); r >= 0 && v.size() < 20000; --r) v.push_back(x);
  }
  for (size_t at = 0; at < v.size();) {
    const size_t n = std::min(v.size() - at, (size_t)batch(rng));
    Add(std::vector<double>(v.begin() + (std::ptrdiff_t)at, v.begin() + (std::ptrdiff_t)(at + n)));
    at += n;
  }
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/values.txt";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (double x : v) fprintf(f, "%.17g\n", x);
  fclose(f);
  const std::string out = testcommon::Shell(
      "/usr/bin/python3 -c 'import numpy as n, sys; v = n.loadtxt(sys.argv[1]); d = n.diff(v); "
      "print(repr(v.min()), repr(v.max()), repr(v.mean()), int(n.count_nonzero(d)), repr(d.min()), repr(d.max()))' " +
      path);
  double lo = 0, hi = 0, mean = 0, dmin = 0, dmax = 0;
  long changes = -1;
  ASSERT_EQ(sscanf(out.c_str(), "%lf %lf %lf %ld %lf %lf", &lo, &hi, &mean, &changes, &dmin, &dmax), 6) << out;
  const double count = (double)v.size(), last = (double)FakeTime(v.size() - 1);
  EXPECT_EQ(GRAPH_GetSeriesStat(series, 0, v.size(), last, v.back()), count);
  EXPECT_EQ(GRAPH_GetSeriesStat(series, 3, v.size(), last, v.back()), lo);
  EXPECT_EQ(GRAPH_GetSeriesStat(series, 4, v.size(), last, v.back()), hi);
  EXPECT_NEAR(GRAPH_GetSeriesStat(series, 5, v.size(), last, v.back()), mean, 1e-9 * std::max(1.0, std::fabs(mean)));
  EXPECT_EQ(GRAPH_GetSeriesStat(series, 6, v.size(), last, v.back()), (double)changes);
  EXPECT_EQ(GRAPH_GetSeriesStat(series, 7, v.size(), last, v.back()), dmin);
  EXPECT_EQ(GRAPH_GetSeriesStat(series, 8, v.size(), last, v.back()), dmax);
  EXPECT_EQ(series.MaxGap, 10000000);
}

TEST_F(GraphSeries, RangesEqualAScanOverRandomSpans) {
  std::mt19937 rng(118);
  std::normal_distribution<double> d(0, 100);
  std::vector<double> v(12345);
  for (double& x : v) x = d(rng);
  for (size_t at = 0; at < v.size(); at += 777)
    Add(std::vector<double>(v.begin() + at, v.begin() + std::min(v.size(), at + 777)));
  ASSERT_EQ(series.Blocks.size(), 124);
  std::uniform_int_distribution<I64> pick(0, (I64)v.size() - 1);
  for (int round = 0; round < 500; ++round) {
    I64 a = pick(rng), b = pick(rng);
    if (a > b) std::swap(a, b);
    double lo, hi;
    GRAPH_GetRangeMinMax(series, FakeTime(a), FakeTime(b), &lo, &hi);
    const auto mm = std::minmax_element(v.begin() + a, v.begin() + b + 1);
    ASSERT_EQ(lo, *mm.first) << a << ".." << b;
    ASSERT_EQ(hi, *mm.second) << a << ".." << b;
  }
}

TEST_F(GraphSeries, BlocksShiftWhenTheSourceDropsItsOldest) {
  g_src.cap = 1000;
  std::vector<double> v(2550);
  for (size_t i = 0; i < v.size(); ++i) v[i] = (double)((i * 37) % 1001);
  for (size_t at = 0; at < v.size(); at += 333)
    Add(std::vector<double>(v.begin() + at, v.begin() + std::min(v.size(), at + 333)));
  ASSERT_FALSE(series.Blocks.isEmpty());
  EXPECT_EQ(series.Blocks.first()->BlockFirst, 0);
  I64 covered = 0;
  for (int k = 0; k < series.Blocks.size(); ++k) {
    const SAMPLE_BLOCK* b = series.Blocks[k];
    if (k > 0) {
      EXPECT_EQ(b->BlockFirst, series.Blocks[k - 1]->BlockFirst + series.Blocks[k - 1]->BlockCount);
    }
    double lo = 1e300, hi = -1e300;
    for (I32 i = b->BlockFirst; i < b->BlockFirst + b->BlockCount; ++i) {
      lo = std::min(lo, FakeValue(0, i));
      hi = std::max(hi, FakeValue(0, i));
    }
    EXPECT_EQ(b->BlockMin, lo) << k;
    EXPECT_EQ(b->BlockMax, hi) << k;
    covered += b->BlockCount;
  }
  EXPECT_EQ(covered, 1000);
  double lo, hi;
  GRAPH_GetRangeMinMax(series, 0, FakeTime(999), &lo, &hi);
  const auto mm = std::minmax_element(v.end() - 1000, v.end());
  EXPECT_EQ(lo, *mm.first);
  EXPECT_EQ(hi, *mm.second);
}

// Series k of the source reads its values plus 1000 k; the range
// operations scan them, the one for many series counting its walks.
double FakeValueOf(I32 id, U64 i) { return FakeValue(0, i) + 1000.0 * id; }
void FakeMinMax(I32 id, U64 first, U64 count, double* lo, double* hi) {
  *lo = INFINITY;
  *hi = -INFINITY;
  for (U64 i = first; i < first + count; ++i) {
    *lo = std::min(*lo, FakeValueOf(id, i));
    *hi = std::max(*hi, FakeValueOf(id, i));
  }
}
int g_manyWalks = 0;
void FakeMinMaxMany(const I32* ids, I32 n, U64 first, U64 count, double* lo, double* hi) {
  ++g_manyWalks;
  for (I32 k = 0; k < n; ++k) FakeMinMax(ids[k], first, count, &lo[k], &hi[k]);
}

// The ranges of several series at once equal each series' own: walked
// together where their blocks lie alike, each on its own where a series
// added late has blocks laid from the oldest sample held.
TEST_F(GraphSeries, RangesOfManySeriesEqualEachSeriesOwn) {
  SampleSourceTable[0] = {FakeCount, FakeCapacity, FakeTime, FakeValueOf, FakeFind, nullptr, FakeMinMax, FakeMinMaxMany, nullptr, nullptr};
  g_src.cap = 1000;
  GRAPH_SERIES a, b, late;
  for (GRAPH_SERIES* s : {&a, &b, &late}) GRAPH_InitSeries(*s);
  b.SeriesId = 1;
  late.SeriesId = 2;
  std::mt19937 rng(5);
  for (int tick = 0; tick < 8; ++tick) {
    const I64 n = 170;
    for (I64 i = 0; i < n; ++i) g_src.all.push_back((double)(rng() % 500));
    const I64 first = (I64)g_src.Held() - n;
    GRAPH_AddSamples(a, first, n);
    GRAPH_AddSamples(b, first, n);
  }
  GRAPH_AppendSamples(late, 0, (I64)g_src.Held());
  ASSERT_NE(a.Blocks.first()->BlockCount, late.Blocks.first()->BlockCount);
  struct Case {
    std::vector<const GRAPH_SERIES*> list;
    bool together;
  } cases[] = {{{&a, &b}, true}, {{&a, &b, &late}, false}, {{&late}, false}};
  for (const Case& c : cases) {
    for (int r = 0; r < 300; ++r) {
      I64 e = (I64)(rng() % 1000), h = (I64)(rng() % 1000);
      if (e > h) std::swap(e, h);
      std::vector<double> lo(c.list.size()), hi(c.list.size());
      g_manyWalks = 0;
      GRAPH_GetIndexRangeMinMaxOf(c.list.data(), (I32)c.list.size(), e, h, lo.data(), hi.data());
      if (!c.together) {
        EXPECT_EQ(g_manyWalks, 0);
      }
      for (size_t k = 0; k < c.list.size(); ++k) {
        double elo, ehi;
        GRAPH_GetIndexRangeMinMax(*c.list[k], e, h, &elo, &ehi);
        ASSERT_EQ(lo[k], elo) << c.list.size() << " series, " << k << ": " << e << ".." << h;
        ASSERT_EQ(hi[k], ehi) << c.list.size() << " series, " << k << ": " << e << ".." << h;
      }
    }
  }
  // Spans within one block or across several of alike series take the walk.
  g_manyWalks = 0;
  const GRAPH_SERIES* const pair[2] = {&a, &b};
  double lo[2], hi[2];
  GRAPH_GetIndexRangeMinMaxOf(pair, 2, 5, 950, lo, hi);
  EXPECT_GT(g_manyWalks, 0);
}

// Ranges over the pyramid against a scan for values of several shapes:
// those whose extremes lie in the samples at a span's ends (ramps), those
// whose nodes bound their ends (a sawtooth, noise), zeros of both signs,
// NaN and infinite samples; one series and two read together, spans of
// every length.
TEST_F(GraphSeries, PyramidRangesEqualAScanForEveryShape) {
  SampleSourceTable[0] = {FakeCount, FakeCapacity, FakeTime, FakeValueOf, FakeFind, nullptr, FakeMinMax, FakeMinMaxMany, nullptr, nullptr};
  struct Case {
    const char* name;
    double (*value)(int i, std::mt19937& rng);
  } cases[] = {
      {"rising", [](int i, std::mt19937&) { return (double)i; }},
      {"falling", [](int i, std::mt19937&) { return -0.5 * i; }},
      {"sawtooth", [](int i, std::mt19937&) { return (double)(i % 100); }},
      {"noise", [](int, std::mt19937& r) { return (double)(r() % 1000) - 500; }},
      {"zeros of both signs", [](int i, std::mt19937& r) { return r() % 3 ? (i % 2 ? 0.0 : -0.0) : (double)(i % 5); }},
      {"NaN and infinities",
       [](int i, std::mt19937& r) {
         const U32 x = r() % 50;
         return x == 0 ? NAN : x == 1 ? INFINITY : x == 2 ? -INFINITY : (double)(i % 300);
       }},
  };
  const int kCount = 20000;
  auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_src = GraphFakeSource();
    std::mt19937 rng(3);
    GRAPH_SERIES a, b;
    GRAPH_InitSeries(a);
    GRAPH_InitSeries(b);
    b.SeriesId = 1;
    for (int i = 0; i < kCount;) {
      const int n = std::min(kCount - i, 1 + (int)(rng() % 3000));
      for (int k = 0; k < n; ++k, ++i) g_src.all.push_back(c.value(i, rng));
      GRAPH_AddSamples(a, (I64)g_src.Held() - n, n);
      GRAPH_AddSamples(b, (I64)g_src.Held() - n, n);
    }
    for (int r = 0; r < 2000; ++r) {
      const I64 e = (I64)(rng() % kCount);
      const I64 len = r % 4 == 0 ? (I64)(rng() % 40) : (I64)(rng() % (U64)(kCount - e));
      const I64 h = std::min<I64>(kCount - 1, e + len);
      double slo = FakeValueOf(0, (U64)e), shi = slo;
      for (I64 i = e; i <= h; ++i) {
        slo = std::min(slo, FakeValueOf(0, (U64)i));
        shi = std::max(shi, FakeValueOf(0, (U64)i));
      }
      double lo = 0, hi = 0, los[2] = {0, 0}, his[2] = {0, 0};
      GRAPH_GetIndexRangeMinMax(a, e, h, &lo, &hi);
      const GRAPH_SERIES* const both[2] = {&a, &b};
      GRAPH_GetIndexRangeMinMaxOf(both, 2, e, h, los, his);
      ASSERT_TRUE(same(lo, slo) && same(hi, shi)) << e << ".." << h << ": " << lo << " " << hi;
      ASSERT_TRUE(same(los[0], slo) && same(his[0], shi)) << e << ".." << h << ": " << los[0] << " " << his[0];
      ASSERT_TRUE(same(los[1], slo + 1000) && same(his[1], shi + 1000)) << e << ".." << h;
    }
  }
}

// Ranges from the summary pyramid against a scan of the values held, while
// the source keeps dropping its oldest samples (the pyramid's numbers move
// on and its old nodes go): rings of several sizes fed in batches of
// several sizes, spans within one leaf, across levels and over all, for
// one series and for two read together.
TEST_F(GraphSeries, PyramidRangesEqualAScanAsTheRingWraps) {
  SampleSourceTable[0] = {FakeCount, FakeCapacity, FakeTime, FakeValueOf, FakeFind, nullptr, FakeMinMax, FakeMinMaxMany, nullptr, nullptr};
  struct Case {
    U64 cap;
    I64 batch, total;
  } cases[] = {{1000, 333, 9000}, {5000, 4096, 40000}, {300, 17, 2000}, {100000, 25000, 100000}};
  std::mt19937 rng(77);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    g_src = GraphFakeSource();
    g_src.cap = c.cap;
    GRAPH_SERIES a, b;
    GRAPH_InitSeries(a);
    GRAPH_InitSeries(b);
    b.SeriesId = 1;
    std::uniform_real_distribution<double> value(-1000, 1000);
    for (I64 fed = 0; fed < c.total;) {
      const I64 n = std::min(c.batch, c.total - fed);
      for (I64 i = 0; i < n; ++i) g_src.all.push_back(std::round(value(rng)));
      fed += n;
      const I64 first = (I64)g_src.Held() - n;
      GRAPH_AddSamples(a, first, n);
      GRAPH_AddSamples(b, first, n);
      const I64 held = (I64)g_src.Held();
      ASSERT_EQ(a.Summary.count, held);
      for (int r = 0; r < 40; ++r) {
        I64 e = (I64)(rng() % (U64)held), h = (I64)(rng() % (U64)held);
        if (e > h) std::swap(e, h);
        if (r == 0) e = 0, h = held - 1;
        if (r == 1) h = std::min(held - 1, e + (I64)(rng() % 16));
        double lo = 0, hi = 0, los[2], his[2];
        GRAPH_GetIndexRangeMinMax(a, e, h, &lo, &hi);
        const GRAPH_SERIES* const both[2] = {&a, &b};
        GRAPH_GetIndexRangeMinMaxOf(both, 2, e, h, los, his);
        double slo = FakeValueOf(0, (U64)e), shi = slo;
        for (I64 i = e; i <= h; ++i) {
          slo = std::min(slo, FakeValueOf(0, (U64)i));
          shi = std::max(shi, FakeValueOf(0, (U64)i));
        }
        ASSERT_EQ(lo, slo) << e << ".." << h;
        ASSERT_EQ(hi, shi) << e << ".." << h;
        ASSERT_EQ(los[0], slo) << e << ".." << h;
        ASSERT_EQ(his[1], shi + 1000) << e << ".." << h;
      }
    }
    // The levels keep no more than twice the nodes the ring needs.
    for (size_t L = 0; L < a.Summary.levels.size(); ++L)
      EXPECT_LE((U64)a.Summary.levels[L].size, 2 * (c.cap >> (GRAPH_PYRAMID_SHIFT * (L + 1))) + 2) << L;
  }
}

// The series records of the program's table, as a graph keeps them: each
// ranges against a scan of its own values, alone and all read together,
// while the ring drops its oldest samples and the graph is rebuilt with a
// series fewer or more (the records re-added from the samples held, as a
// graph adds them), and with a record added
// to the running ones without a rebuild (its samples numbered from another
// sample than theirs), after the store was emptied and every series reset.
// The records of a source share one store; what the store holds stays
// bounded by the ring.
TEST_F(GraphSeries, TableSeriesShareAStoreAndKeepTheirRangesAsSeriesComeAndGo) {
  SampleSourceTable[0] = {FakeCount, FakeCapacity, FakeTime, FakeValueOf, FakeFind, nullptr, FakeMinMax, FakeMinMaxMany, nullptr, nullptr};
  g_src.cap = 3000;
  std::mt19937 rng(41);
  auto feed = [&](I64 n) {
    for (I64 i = 0; i < n; ++i) g_src.all.push_back((double)(rng() % 2000) - 1000);
    const I64 first = (I64)g_src.Held() - n;
    for (I32 k = 0; k < GraphSeriesCount[0]; ++k) GRAPH_AddSamples(GRAPH_GetSeries(0, k), first, n);
  };
  // A graph's rebuild: its records filled anew, each from the samples held.
  auto rebuild = [&](I32 count) {
    GraphSeriesCount[0] = 0;
    for (I32 k = 0; k < count; ++k) {
      GRAPH_SERIES s;
      GRAPH_InitSeries(s);
      s.SeriesId = k;
      GRAPH_AppendSamples(s, 0, (I64)g_src.Held());
      ++GraphSeriesCount[0];
      GRAPH_CopySeries(GRAPH_GetSeries(0, k), s);
    }
  };
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    const I64 held = (I64)g_src.Held();
    std::vector<const GRAPH_SERIES*> all;
    for (I32 k = 0; k < GraphSeriesCount[0]; ++k) all.push_back(&GRAPH_GetSeries(0, k));
    std::vector<double> los(all.size()), his(all.size());
    for (int r = 0; r < 60; ++r) {
      I64 e = (I64)(rng() % (U64)held), h = (I64)(rng() % (U64)held);
      if (e > h) std::swap(e, h);
      if (r == 0) e = 0, h = held - 1;
      GRAPH_GetIndexRangeMinMaxOf(all.data(), (I32)all.size(), e, h, los.data(), his.data());
      for (size_t k = 0; k < all.size(); ++k) {
        double slo = FakeValueOf((I32)k, (U64)e), shi = slo;
        for (I64 i = e; i <= h; ++i) {
          slo = std::min(slo, FakeValueOf((I32)k, (U64)i));
          shi = std::max(shi, FakeValueOf((I32)k, (U64)i));
        }
        double lo = 0, hi = 0;
        GRAPH_GetIndexRangeMinMax(*all[k], e, h, &lo, &hi);
        ASSERT_EQ(lo, slo) << "series " << k << " " << e << ".." << h;
        ASSERT_EQ(hi, shi) << "series " << k << " " << e << ".." << h;
        ASSERT_EQ(los[k], slo) << "series " << k << " " << e << ".." << h;
        ASSERT_EQ(his[k], shi) << "series " << k << " " << e << ".." << h;
      }
    }
  };
  auto rows = [] {
    const GRAPH_SERIES& s = GRAPH_GetSeries(0, 0);
    return s.Summary.store && !s.Summary.store->levels.empty() ? s.Summary.store->levels[0].rows : 0;
  };
  rebuild(3);
  for (int t = 0; t < 12; ++t) feed(700);
  check("three series, the ring wrapped");
  const GRAPH_SUMMARY* store = GRAPH_GetSeries(0, 0).Summary.store;
  for (I32 k = 1; k < 3; ++k) EXPECT_EQ(GRAPH_GetSeries(0, k).Summary.store, store);
  rebuild(2);
  for (int t = 0; t < 12; ++t) feed(450);
  check("a series removed");
  rebuild(4);
  for (int t = 0; t < 12; ++t) feed(333);
  check("a series added");
  for (I32 k = 0; k < 4; ++k) EXPECT_EQ(GRAPH_GetSeries(0, k).Summary.store, store);
  // The store emptied: the graph resets its series and takes the new samples.
  g_src.all.clear();
  for (I32 k = 0; k < 4; ++k) GRAPH_ResetStatistics(GRAPH_GetSeries(0, k));
  for (int t = 0; t < 3; ++t) feed(1200);
  check("all reset, then fed");
  // One more record beside the running ones, from the samples held.
  ++GraphSeriesCount[0];
  GRAPH_GetSeries(0, 4).SeriesId = 4;
  GRAPH_AppendSamples(GRAPH_GetSeries(0, 4), 0, (I64)g_src.Held());
  for (int t = 0; t < 12; ++t) feed(500);
  check("a record added without a rebuild");
  // The shared rows stay bounded by the ring (its leaves lie beside theirs,
  // a few dozen before them).
  EXPECT_LE(rows(), (I64)(3 * (g_src.cap >> GRAPH_PYRAMID_SHIFT)));
  rebuild(1);
  for (int t = 0; t < 12; ++t) feed(600);
  check("back to one series");
  // Twice what the ring needs at most, as a series' own levels.
  EXPECT_LE(rows(), (I64)(2 * (g_src.cap >> GRAPH_PYRAMID_SHIFT) + 2));
  for (I32 k = 0; k < 5; ++k) GRAPH_InitSeries(GRAPH_GetSeries(0, k));
  GraphSeriesCount[0] = 0;
}

// A paint's reader of many columns gives the one call's answers to the
// bit, and each series' scaled value at an index as read alone: for the
// table's series side by side in their store (the one walk), in their
// order or not, and for a list that holds a series of its own (each call
// then), over a wrapped ring with NaN, infinite and signed-zero
// samples, a scaled series, and ranges that run backwards, start before
// the first sample or end past the newest.
TEST_F(GraphSeries, AReaderOfManyColumnsGivesTheOneCallsAnswers) {
  SampleSourceTable[0] = {FakeCount, FakeCapacity, FakeTime, FakeValueOf, FakeFind, nullptr, FakeMinMax, FakeMinMaxMany, nullptr, nullptr};
  g_src.cap = 5000;
  std::mt19937 rng(23);
  GraphSeriesCount[0] = 0;
  for (I32 k = 0; k < 11; ++k) {
    GRAPH_SERIES s;
    GRAPH_InitSeries(s);
    s.SeriesId = k;
    ++GraphSeriesCount[0];
    GRAPH_CopySeries(GRAPH_GetSeries(0, k), s);
  }
  GRAPH_GetSeries(0, 3).Scale = -2.5;
  for (int t = 0; t < 9; ++t) {
    const I64 n = 1300;
    for (I64 i = 0; i < n; ++i) {
      const U32 x = rng() % 400;
      g_src.all.push_back(x == 0 ? NAN : x == 1 ? INFINITY : x == 2 ? -0.0 : x == 3 ? 0.0 : (double)(rng() % 700) - 350);
    }
    for (I32 k = 0; k < GraphSeriesCount[0]; ++k) GRAPH_AddSamples(GRAPH_GetSeries(0, k), (I64)g_src.Held() - n, n);
  }
  GRAPH_SERIES own;
  GRAPH_InitSeries(own);
  own.SeriesId = 4;
  GRAPH_AppendSamples(own, 0, (I64)g_src.Held());
  std::vector<const GRAPH_SERIES*> table, reversed, mixed;
  for (I32 k = 0; k < GraphSeriesCount[0]; ++k) table.push_back(&GRAPH_GetSeries(0, k));
  reversed.assign(table.rbegin(), table.rend());
  mixed = {table[2], table[3], &own, table[5]};
  auto bits = [](double v) {
    U64 b;
    memcpy(&b, &v, 8);
    return b;
  };
  struct Case {
    const char* name;
    const std::vector<const GRAPH_SERIES*>* list;
    bool sideBySide, inOrder;
  } cases[] = {{"the table's series", &table, true, true},
               {"lanes reversed", &reversed, true, false},
               {"a series of its own", &mixed, false, false}};
  const I64 held = (I64)g_src.Held();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<const GRAPH_SERIES*>& list = *c.list;
    const size_t n = list.size();
    GRAPH_RANGE_READER reader;
    GRAPH_BeginRanges(reader, list.data(), (I32)n);
    EXPECT_EQ(reader.sideBySide, c.sideBySide);
    EXPECT_EQ(reader.sideBySide && reader.inOrder, c.inOrder);
    std::vector<double> lo(n), hi(n), elo(n), ehi(n);
    for (int r = 0; r < 3000; ++r) {
      I64 e = (I64)(rng() % (U64)held), h = e + (I64)(rng() % 700);
      if (r % 7 == 0) h = (I64)(rng() % (U64)held);  // backwards at times
      if (r % 11 == 0) e = -1 - (I64)(rng() % 3);
      if (r % 13 == 0) h = held + (I64)(rng() % 40);
      if (r % 17 == 0) e = held;
      GRAPH_PrefetchIndexRange(list.data(), (I32)n, e, h);
      GRAPH_ReadRanges(reader, e, h, lo.data(), hi.data());
      GRAPH_GetIndexRangeMinMaxOf(list.data(), (I32)n, e, h, elo.data(), ehi.data());
      for (size_t k = 0; k < n; ++k) {
        ASSERT_EQ(bits(lo[k]), bits(elo[k])) << "series " << k << " " << e << ".." << h;
        ASSERT_EQ(bits(hi[k]), bits(ehi[k])) << "series " << k << " " << e << ".." << h;
      }
    }
    for (U64 i = 0; i < (U64)held; i += 1 + rng() % 5) {
      GRAPH_ReadScaledValues(reader, i, lo.data());
      for (size_t k = 0; k < n; ++k) ASSERT_EQ(bits(lo[k]), bits(GRAPH_GetScaledValue(*list[k], i))) << k << " at " << i;
    }
  }
  for (I32 k = 0; k < 11; ++k) GRAPH_InitSeries(GRAPH_GetSeries(0, k));
  GraphSeriesCount[0] = 0;
}

// A NaN among the samples is left out of a range, as a scan leaves it out;
// a range starting on it is NaN.
TEST_F(GraphSeries, NanSamplesInRanges) {
  std::vector<double> v(3000);
  for (size_t i = 0; i < v.size(); ++i) v[i] = (double)(i % 97);
  v[1600] = NAN;  // the first sample of a leaf and of a block
  v[1650] = -5;  // in the leaf and block the NaN starts
  Add(v);
  double lo, hi;
  GRAPH_GetIndexRangeMinMax(series, 10, 2990, &lo, &hi);
  EXPECT_EQ(lo, -5);
  EXPECT_EQ(hi, 96);
  GRAPH_GetIndexRangeMinMax(series, 1600, 2000, &lo, &hi);
  EXPECT_TRUE(std::isnan(lo));
  EXPECT_TRUE(std::isnan(hi));
}

// The stamp search from a guess gives the halving search's answer over
// rising stamps with runs of equal ones, whatever the guess (at the answer,
// near it on either side, anywhere, past the end): targets below, between,
// on and past the stamps.
TEST(StampSearch, SearchFromAGuessEqualsTheHalvingSearch) {
  std::mt19937 rng(9);
  for (U64 n : {1ull, 2ull, 3ull, 17ull, 1000ull, 4097ull}) {
    std::vector<I64> st(n);
    I64 t = 5;
    for (U64 i = 0; i < n; ++i) st[i] = t += (I64)(rng() % 4);  // steps of 0 to 3
    auto stamp = [&](U64 i) { return st[i]; };
    for (int r = 0; r < 3000; ++r) {
      const I64 target = (I64)(rng() % (U64)(st.back() + 10));
      const U64 want = SAMPLE_FindStamp<I64>(n, target, stamp);
      const U64 near = (U64)std::max<I64>(0, (I64)want + (I64)(rng() % 7) - 3);
      const U64 guesses[] = {want, near, rng() % n, n + 5};
      for (U64 guess : guesses) {
        ASSERT_EQ(SAMPLE_FindStampNear<I64>(n, target, guess, stamp), want) << n << " target " << target << " guess " << guess;
      }
    }
  }
}

TEST_F(GraphSeries, EdgesScalingAndDefaults) {
  double lo = 1, hi = 1;
  GRAPH_GetRangeMinMax(series, 0, 100, &lo, &hi);  // nothing held
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  Add({-4, 2});
  series.Scale = 0;
  EXPECT_EQ(GRAPH_GetScaledValue(series, 0), -4);
  EXPECT_EQ(GRAPH_GetScaledPeak(series, 0, FakeTime(1)), -4);
  series.Scale = -3;
  EXPECT_EQ(GRAPH_GetScaledValue(series, 1), -6);
  EXPECT_EQ(GRAPH_GetScaledPeak(series, 0, FakeTime(1)), 12);
  EXPECT_EQ(GRAPH_GetDefaultColor(21), QColor(53, 121, 43));
  EXPECT_EQ(GRAPH_FindBlock(series.Blocks, -1), -1);
  EXPECT_EQ(GRAPH_FindBlock(series.Blocks, 5000), 0);
  GRAPH_SERIES copy(series);
  ASSERT_EQ(copy.Blocks.size(), 1);
  EXPECT_NE(copy.Blocks[0], series.Blocks[0]);
  GRAPH_ResetStatistics(series);
  EXPECT_TRUE(series.Blocks.isEmpty());
  EXPECT_EQ(copy.Blocks[0]->BlockMin, -4);
  EXPECT_EQ(&GRAPH_GetSeries(0, 0), &GRAPH_GetSeries(2, 100));  // both the spare record
}

}  // namespace
