// powermodel_test.cpp: the power sampling store and model: rebasing onto
// one time line, values and their scale, the moving average (numpy as the
// oracle), uniform spacing, lookups, overflow and the 64-bit time lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/shell.h"
#include "ui/windows/timeline/powermodel.h"

namespace {

U64 Rec(U32 stamp, U32 value) { return (U64)value << 32 | stamp; }

class PowerStore : public ::testing::Test {
 protected:
  void SetUp() override {
    PowerAvgLen = 0;
    PowerUniformSpacing = false;
    PowerTimeOffset = 0;
    PowerValueScale = 1000000;
    PowerTimeBasePending = true;
    model = new CPowerSamplingModel;
    POWER_SetMaxSamples(100000);
  }
  void TearDown() override {
    model->SetAvgFilterLen(0);
    delete model;
    POWER_SetMaxSamples(0);
  }
  // A batch as the window hands it over: pending only for the first.
  U64 Append(const std::vector<U64>& r) {
    const U64 n = CPowerSamplingModel::AppendSamples(r.data(), (U32)r.size());
    PowerTimeBasePending = false;
    return n;
  }
  static std::vector<I64> TimesUs() {
    std::vector<I64> v;
    for (U64 i = 0; i < CPowerSamplingModel::SampleCount(); ++i)
      v.push_back(CPowerSamplingModel::GetSampleTime(i) / 1000000);
    return v;
  }
  CPowerSamplingModel* model = nullptr;
};

TEST_F(PowerStore, AnEmptyStoreHasNoRowsAndTimeZero) {
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_EQ(model->columnCount(), 3);
  EXPECT_EQ(CPowerSamplingModel::GetSampleTime(0), 0);
  EXPECT_EQ(CPowerSamplingModel::GetValue(0, 0), 0.0);
  EXPECT_EQ(CPowerSamplingModel::FindSampleAtTime(1000000), 0u);
  PowerUniformSpacing = true;
  EXPECT_EQ(CPowerSamplingModel::GetSampleTime(~0ull), -1000000000000ll);
}

TEST_F(PowerStore, TheFirstBatchStartsAtZeroAndARestartContinuesTheLine) {
  EXPECT_EQ(Append({Rec(500, 1), Rec(510, 2), Rec(520, 3)}), 24u);
  EXPECT_EQ(TimesUs(), (std::vector<I64>{0, 10, 20}));
  PowerTimeBasePending = true;
  EXPECT_EQ(Append({Rec(9000, 4), Rec(9010, 5)}), 8u);  // the restart's first sample only joins the line
  EXPECT_EQ(TimesUs(), (std::vector<I64>{0, 10, 20, 30}));
  EXPECT_EQ(CPowerSamplingModel::GetValue(0, 3), 0.005);
  // A probe stamp that wraps keeps counting on.
  Append({Rec(0xFFFFFFFFu - 8970, 6), Rec(0xFFFFFFFFu - 8960, 7), Rec(5 - 8960 + 0xFFFFFFFFu + 1 + 5, 8)});
  ASSERT_EQ(CPowerSamplingModel::SampleCount(), 7u);
  EXPECT_GT(CPowerSamplingModel::GetSampleTime(6), CPowerSamplingModel::GetSampleTime(5));
}

TEST_F(PowerStore, ValuesFollowTheProbeScale) {
  Append({Rec(0, 12345)});
  struct Case { U32 scale; const char* unit; const char* plain; double value; } cases[] = {
      {1000000, "12.345 mA ", "12.345", 12.345}, {1000, "12345.000 mA ", "12345.000", 12345.0}};
  for (const Case& c : cases) {
    PowerValueScale = c.scale;
    EXPECT_EQ(CPowerSamplingModel::GetValue(0, 0), c.value);
    EXPECT_EQ(model->data(model->index(0, 2), Qt::DisplayRole).toString(), QString::fromLatin1(c.unit));
    EXPECT_EQ(model->data(model->index(0, 2), 51).toString(), QString::fromLatin1(c.plain));
  }
}

TEST_F(PowerStore, TheAverageTakesTheLastSamplesAndFollowsItsLength) {
  model->SetAvgFilterLen(10);
  EXPECT_EQ(model->columnCount(), 4);
  std::vector<U64> r;
  for (U32 i = 0; i < 10; ++i) r.push_back(Rec(100 * i, 5));
  Append(r);
  Append({Rec(1000, 16)});
  EXPECT_NEAR(CPowerSamplingModel::GetValue(1, 10) * 1000, 6.1, 1e-5);
  model->SetAvgFilterLen(0);
  EXPECT_EQ(model->columnCount(), 3);
  EXPECT_EQ(PowerAverageRing.block, nullptr);
  EXPECT_EQ(PowerAverageRing.capacity, 0u);
  model->SetAvgFilterLen(100);
  EXPECT_EQ(model->columnCount(), 4);
  EXPECT_NEAR(CPowerSamplingModel::GetValue(1, 10) * 1000, 66.0 / 11, 1e-5);
  EXPECT_NEAR(CPowerSamplingModel::GetValue(1, 0) * 1000, 5.0, 1e-6);
}

// numpy's mean over the last min(n, i + 1) samples.
std::vector<double> NumpyMovingAverage(const std::vector<U32>& x, int n) {
  const std::string path = ::testing::TempDir() + "power_avg_in.txt";
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return {};
  for (U32 v : x) fprintf(f, "%u\n", v);
  fclose(f);
  const std::string script =
      "import numpy as np, sys; x = np.loadtxt(sys.argv[1]); n = int(sys.argv[2]); "
      "c = np.concatenate(([0.0], np.cumsum(x))); i = np.arange(len(x)); lo = np.maximum(0, i + 1 - n); "
      "print(\"\\n\".join(repr(v) for v in (c[i + 1] - c[lo]) / (i + 1 - lo)))";
  const std::string out =
      testcommon::Shell("/usr/bin/python3 -c '" + script + "' " + path + " " + std::to_string(n) + " 2>/dev/null");
  std::vector<double> v;
  std::istringstream in(out);
  double d;
  while (in >> d) v.push_back(d);
  return v;
}

TEST_F(PowerStore, MovingAveragesEqualNumpys) {
  if (testcommon::Shell("/usr/bin/python3 -c 'import numpy; print(1)' 2>/dev/null").empty())
    GTEST_SKIP() << "python3-numpy is missing (scripts/setup.sh installs it)";
  std::mt19937 rng(63);
  std::uniform_int_distribution<U32> value(1000, 30000);
  std::uniform_int_distribution<int> batch(1, 700);
  std::vector<U32> x(5000);
  for (U32& v : x) v = value(rng);
  for (int n : {10, 100, 1000}) {
    POWER_Clear();
    PowerTimeBasePending = true;
    model->SetAvgFilterLen(n);
    // Half arrives in batches of random sizes, the rest is rebuilt by a
    // change of the length and then appended.
    size_t at = 0;
    while (at < x.size() / 2) {
      std::vector<U64> r;
      for (int k = batch(rng); k > 0 && at < x.size() / 2; --k, ++at) r.push_back(Rec((U32)at * 10, x[at]));
      Append(r);
    }
    model->SetAvgFilterLen(n);
    while (at < x.size()) {
      std::vector<U64> r;
      for (int k = batch(rng); k > 0 && at < x.size(); --k, ++at) r.push_back(Rec((U32)at * 10, x[at]));
      Append(r);
    }
    const std::vector<double> want = NumpyMovingAverage(x, n);
    ASSERT_EQ(want.size(), x.size());
    ASSERT_EQ(CPowerSamplingModel::SampleCount(), x.size());
    for (size_t i = 0; i < x.size(); ++i)
      ASSERT_NEAR(CPowerSamplingModel::GetValue(1, i) * 1000, want[i], want[i] * 2e-4) << "length " << n << " sample " << i;
  }
}

TEST_F(PowerStore, UniformSpacingAndLookups) {
  std::vector<U64> r;
  for (U32 i = 0; i < 100; ++i) r.push_back(Rec(1000 + 10 * i, i));
  Append(r);
  PowerUniformSpacing = true;
  EXPECT_EQ(CPowerSamplingModel::GetSampleTime(1), 10000000);  // 100 kHz
  EXPECT_EQ(CPowerSamplingModel::FindSampleAtTime(25000000), 2u);
  PowerUniformSpacing = false;
  struct Case { I64 ps; U64 row; } cases[] = {{0, 0}, {9999999, 0}, {10000000, 1}, {555000000, 55},
                                              {990000000, 99}, {5000000000000ll, 99}};
  for (const Case& c : cases) EXPECT_EQ(CPowerSamplingModel::FindSampleAtTime(c.ps), c.row) << c.ps;
}

TEST_F(PowerStore, RowAtTimeTakesTimesBeyondTheIntRange) {
  // Two samples an hour apart: the second lies past 2,147 s.
  Append({Rec(0, 1), Rec(10, 2), Rec(3600000000u, 3), Rec(3600000010u, 4)});
  PowerTimeOffset = 1000000;  // 1 us
  struct Case { quint64 us; qulonglong row; } cases[] = {
      {1, 0}, {11, 1}, {2147483648ull, 1}, {3600000001ull, 2}, {3600000011ull, 3}, {9000000000ull, 3}};
  for (const Case& c : cases) {
    QModelIndex idx;
    ASSERT_TRUE(QMetaObject::invokeMethod(model, "TimeLookupIndex", Qt::DirectConnection, Q_RETURN_ARG(QModelIndex, idx),
                                          Q_ARG(quint64, c.us)));
    EXPECT_EQ(model->data(idx, 50).toULongLong(), c.row) << c.us;
  }
  EXPECT_EQ(model->data(model->index(11, 50), 50).toULongLong(), 1u);
  EXPECT_EQ(model->data(model->index(2, 1), 33).toULongLong(), 3600000001000000ull);
  EXPECT_EQ(model->data(model->index(2, 1), 51).toString(), QString::fromLatin1("3600.000001"));
}

TEST_F(PowerStore, AFullRingKeepsTheNewestAndItsAverages) {
  POWER_SetMaxSamples(1000);
  model->SetAvgFilterLen(10);
  PowerTimeBasePending = true;
  U32 t = 0;
  for (int round = 0; round < 25; ++round) {
    std::vector<U64> r;
    for (int k = 0; k < 333; ++k, ++t) r.push_back(Rec(t * 100, t % 50));
    Append(r);
  }
  ASSERT_EQ(CPowerSamplingModel::SampleCount(), 1000u);
  EXPECT_EQ(model->rowCount(), 1000);
  EXPECT_EQ(CPowerSamplingModel::GetValue(0, 0) * 1000, (double)((t - 1000) % 50));
  EXPECT_EQ(CPowerSamplingModel::GetValue(0, 999) * 1000, (double)((t - 1) % 50));
  // Times count from the recording's first sample, dropped or not.
  EXPECT_EQ(CPowerSamplingModel::GetSampleTime(999), (I64)(t - 1) * 100000000ll);
  EXPECT_EQ(CPowerSamplingModel::DroppedCount(), t - 1000u);
  // The newest average is the mean of the newest ten.
  double sum = 0;
  for (U32 i = t - 10; i < t; ++i) sum += i % 50;
  EXPECT_NEAR(CPowerSamplingModel::GetValue(1, 999) * 1000, sum / 10, 1e-3);
  // One batch larger than the whole ring (a read that lagged) keeps its
  // newest ring-length part, on after what the ring held before: the held
  // samples stay one unbroken line.
  POWER_Clear();
  std::vector<U64> big(12000);
  for (U32 i = 0; i < big.size(); ++i) big[i] = Rec(i * 100, i % 1000);
  PowerTimeBasePending = true;
  EXPECT_EQ(Append({Rec(0, 0)}), 8u);
  for (U32 i = 0; i < big.size(); ++i) big[i] = Rec((i + 1) * 100, i % 1000);
  EXPECT_EQ(Append(big), 12000u * 8);
  ASSERT_EQ(CPowerSamplingModel::SampleCount(), 1000u);
  EXPECT_EQ(CPowerSamplingModel::GetValue(0, 0) * 1000, 0.0) << "the batch's record 11000";
  EXPECT_EQ(CPowerSamplingModel::GetValue(0, 999) * 1000, 999.0);
  for (U64 i = 1; i < 1000; ++i)
    ASSERT_EQ(CPowerSamplingModel::GetSampleTime(i) - CPowerSamplingModel::GetSampleTime(i - 1), 100000000ll) << i;
}

// The one-walk range of a series over the ring equals a scan of its values,
// to the bit: the samples and their averages, at both scales, over spans
// of a wrapped ring (crossing its end) and spans reaching past the newest
// sample (read as single values are). Asking for samples to be brought in
// reads nothing, whatever the span.
TEST_F(PowerStore, ValueRangesOfTheRingEqualAScanOfItsValues) {
  POWER_SetMaxSamples(500);
  model->SetAvgFilterLen(7);
  PowerTimeBasePending = true;
  std::mt19937 rng(9);
  U32 t = 0;
  for (int round = 0; round < 6; ++round) {
    std::vector<U64> r;
    for (int k = 0; k < 170; ++k, ++t) r.push_back(Rec(t * 100, rng() % 100000));
    Append(r);
  }
  const U64 held = CPowerSamplingModel::SampleCount();
  ASSERT_EQ(held, 500u);
  auto bits = [](double v) {
    U64 b;
    memcpy(&b, &v, 8);
    return b;
  };
  for (U32 scale : {1000u, 1000000u}) {
    PowerValueScale = scale;
    for (I32 series : {0, 1})
      for (int r = 0; r < 1500; ++r) {
        const U64 first = r % 50 == 0 ? held - 1 - rng() % 3 : rng() % held;
        const U64 count = 1 + (r % 9 == 0 ? held : rng() % 120);
        double lo = 0, hi = 0;
        CPowerSamplingModel::GetValueMinMax(series, first, count, &lo, &hi);
        double elo = INFINITY, ehi = -INFINITY;
        for (U64 i = first; i < first + count; ++i) {
          elo = std::min(elo, CPowerSamplingModel::GetValue(series, i));
          ehi = std::max(ehi, CPowerSamplingModel::GetValue(series, i));
        }
        ASSERT_EQ(bits(lo), bits(elo)) << scale << " " << series << " " << first << " " << count;
        ASSERT_EQ(bits(hi), bits(ehi)) << scale << " " << series << " " << first << " " << count;
      }
  }
  for (U64 first : {0ull, 499ull, 500ull, ~0ull})
    for (U64 count : {0ull, 1ull, 600ull, ~0ull}) CPowerSamplingModel::PrefetchSamples(first, count);
}

// A ring wrapping many times, across a wrap of the probe's 32-bit stamps:
// times, uniform times and lookups keep advancing with the recording, and
// the held samples keep their own distances.
TEST_F(PowerStore, TimesKeepAdvancingWhileTheRingWrapsManyTimes) {
  POWER_SetMaxSamples(1000);
  const U32 start = 0xFFF00000u;
  const U64 batches = 3000, per = 500, step = 10;  // 100 kHz: 10 us apart
  U64 n = 0;
  I64 lastEnd = -1;
  for (U64 b = 0; b < batches; ++b) {
    std::vector<U64> r;
    for (U64 k = 0; k < per; ++k, ++n) r.push_back(Rec((U32)(start + n * step), (U32)(n % 97)));
    Append(r);
    const I64 end = CPowerSamplingModel::GetSampleTime(CPowerSamplingModel::SampleCount() - 1);
    ASSERT_GT(end, lastEnd) << "batch " << b;
    lastEnd = end;
  }
  ASSERT_EQ(CPowerSamplingModel::SampleCount(), 1000u);
  EXPECT_EQ(CPowerSamplingModel::DroppedCount(), n - 1000);
  EXPECT_EQ(lastEnd, (I64)((n - 1) * step) * 1000000);
  EXPECT_EQ(CPowerSamplingModel::GetSampleTime(0), (I64)((n - 1000) * step) * 1000000);
  for (U64 i = 1; i < 1000; ++i)
    ASSERT_EQ(CPowerSamplingModel::GetSampleTime(i) - CPowerSamplingModel::GetSampleTime(i - 1), (I64)step * 1000000);
  EXPECT_EQ(CPowerSamplingModel::GetValue(0, 999) * 1000, (double)((n - 1) % 97));
  for (U64 i : {0ull, 1ull, 500ull, 999ull})
    EXPECT_EQ(CPowerSamplingModel::FindSampleAtTime(CPowerSamplingModel::GetSampleTime(i)), i) << i;
  EXPECT_EQ(CPowerSamplingModel::FindSampleAtTime(0), 0u) << "a time before the held samples finds the oldest";
  PowerUniformSpacing = true;
  EXPECT_EQ(CPowerSamplingModel::GetSampleTime(999), (I64)((n - 1) * step) * 1000000);
  EXPECT_EQ(CPowerSamplingModel::FindSampleAtTime(CPowerSamplingModel::GetSampleTime(500)), 500u);
  EXPECT_EQ(CPowerSamplingModel::FindSampleAtTime(0), 0u);
  // An emptied ring starts again at zero.
  PowerUniformSpacing = false;
  POWER_Clear();
  PowerTimeBasePending = true;
  Append({Rec(7, 1), Rec(17, 2)});
  EXPECT_EQ(CPowerSamplingModel::DroppedCount(), 0u);
  EXPECT_EQ(CPowerSamplingModel::GetSampleTime(0), 0);
  EXPECT_EQ(CPowerSamplingModel::GetSampleTime(1), 10 * 1000000);
}

TEST_F(PowerStore, HeadersAndFlags) {
  EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromLatin1("Ch 0"));
  EXPECT_EQ(model->headerData(3, Qt::Horizontal, 51).toString(), QString::fromLatin1("Ch 0 Avg [mA]"));
  EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 129);
  EXPECT_FALSE(model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
  Append({Rec(0, 1)});
  EXPECT_EQ(model->flags(model->index(0, 1)), Qt::ItemIsEnabled);
  EXPECT_FALSE(model->data(model->index(0, 0), 33).isValid());
}

}  // namespace

namespace {

double ResidentMiB() {
  long pages = 0, resident = 0;
  if (FILE* f = fopen("/proc/self/statm", "r")) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  return (double)resident * 4096.0 / (1 << 20);
}

}  // namespace

// The default maximum is ten million samples (80 MB): emptying a ring that
// was never written, as every start-up and reset does, leaves its pages
// alone; emptying after a batch zeroes what the batch wrote.
TEST_F(PowerStore, EmptyingTouchesOnlyWhatWasWritten) {
  POWER_SetMaxSamples(10000000);
  const double before = ResidentMiB();
  POWER_Clear();
  POWER_Clear();
  EXPECT_LT(ResidentMiB() - before, 20.0);
  std::vector<U64> batch(1000, (U64)5000 << 32);
  CPowerSamplingModel::AppendSamples(batch.data(), (U32)batch.size());
  EXPECT_EQ(POWER_GetSampleCount(), 1000u);
  POWER_Clear();
  EXPECT_EQ(POWER_GetSampleCount(), 0u);
  CPowerSamplingModel::AppendSamples(batch.data(), 1);
  EXPECT_EQ(POWER_GetSampleCount(), 1u);
  EXPECT_LT(ResidentMiB() - before, 20.0);
}
