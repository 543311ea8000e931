// dsampstore_test.cpp: the data sampling store: record layout and capacity,
// stamp extension, the ring after wrapping, time lookups and uniform
// spacing, and values read from raw samples of the demo program's globals.
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <vector>

#include "expr/demo_target.h"
#include "foundation/app/appvars.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/units.h"
#include "state/dsampexprs.h"
#include "ui/windows/timeline/dsampmodels.h"
#include "ui/windows/timeline/dsampstore.h"

namespace {

// Raw samples with no memory ranges: just the stamps.
std::vector<U8> Stamps(const std::vector<U32>& stamps) {
  std::vector<U8> raw(stamps.size() * 4);
  memcpy(raw.data(), stamps.data(), raw.size());
  return raw;
}

// Puts one converted record (the ring's record size) into the store's ring,
// as the store writes one; the oldest record goes when the ring is full.
void PutRecord(const std::vector<U8>& rec) {
  FIFO_BUFFER& ring = DSAMP_Store;
  const U32 size = (U32)rec.size();
  memcpy(ring.block + ring.writePos, rec.data(), size);
  ring.writePos = (ring.writePos + size) % ring.capacity;
  ring.available = std::min<U64>(ring.available + size, ring.capacity);
  ring.total += size;
}

class DataStore : public ::testing::Test {
 protected:
  void SetUp() override {
    DSAMP_UniformSampleSpacing = false;
    DSAMP_TimeOffset = 0;
    DSAMP_SetExpressions({});
    DSAMP_SetDataLimit(16);
    DSAMP_Reset();
  }
  void TearDown() override {
    DSAMP_SetExpressions({});
    DSAMP_UniformSampleSpacing = false;
  }
  // Stamps relative to the first held sample.
  static std::vector<I64> Held() {
    std::vector<I64> v;
    for (U64 i = 0; i < DSAMP_GetSampleCount(); ++i) v.push_back(DSAMP_GetTimestamp(i) - DSAMP_GetTimestamp(0));
    return v;
  }
};

TEST_F(DataStore, RecordSizeFollowsTheExpressionsAndTheLimitGivesTheCapacity) {
  DSAMP_SetExpressions({"a", "b", "c"});
  EXPECT_EQ(DSAMP_Store.recordSize, 32u);
  ASSERT_EQ(DSAMP_SetDataLimit(16000), 0);
  EXPECT_EQ(DSAMP_Store.capacity, 16000000u);
  EXPECT_EQ(DSAMP_GetCapacity(), 500000u);
  // A limit that is no whole number of records rounds up.
  DSAMP_SetExpressions({"a", "b"});
  ASSERT_EQ(DSAMP_SetDataLimit(1), 0);
  EXPECT_EQ(DSAMP_Store.capacity, 1008u);
  EXPECT_EQ(DSAMP_GetCapacity(), 42u);
}

TEST_F(DataStore, AStampThatGoesBackContinuesTheTimeLine) {
  const std::vector<U8> raw = Stamps({100, 200, 50});
  const I64 base = [] {
    const std::vector<U8> r = Stamps({0});
    DSAMP_StoreHSSData(r.data(), r.size());
    const I64 b = DSAMP_GetTimestamp(0);
    DSAMP_Reset();
    return b;
  }();
  EXPECT_EQ(DSAMP_StoreHSSData(raw.data(), raw.size()), 24u);
  ASSERT_EQ(DSAMP_GetSampleCount(), 3u);
  EXPECT_EQ(DSAMP_GetTimestamp(0) - base, 100);
  EXPECT_EQ(DSAMP_GetTimestamp(1) - base, 200);
  EXPECT_EQ(DSAMP_GetTimestamp(2) - base, 250);
  EXPECT_EQ(DSAMP_GetSampleTime(2), 150000000);
  EXPECT_EQ(DSAMP_GetDuration(), 150000000);
  // A wrap of the probe's 32-bit stamp keeps the line growing too.
  const std::vector<U8> wrap = Stamps({0xFFFFFFF0u, 0x10});
  DSAMP_StoreHSSData(wrap.data(), wrap.size());
  EXPECT_GT(DSAMP_GetTimestamp(4), DSAMP_GetTimestamp(3));
}

TEST_F(DataStore, AfterWrappingIndexZeroIsTheOldestHeldSample) {
  DSAMP_SetDataLimit(0);
  FIFO_Resize(&DSAMP_Store, 80);  // ten records of 8 bytes
  std::vector<U32> s;
  for (U32 i = 0; i < 37; ++i) s.push_back(1000 + 10 * i);
  const std::vector<U8> raw = Stamps(s);
  for (int i = 0; i < 37; i += 5) DSAMP_StoreHSSData(raw.data() + 4 * i, 4 * std::min(5, 37 - i));
  EXPECT_EQ(DSAMP_GetSampleCount(), 10u);
  EXPECT_EQ(DSAMP_Store.total, 37u * 8);
  EXPECT_EQ(Held(), (std::vector<I64>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
  EXPECT_EQ(DSAMP_GetTimestamp(9) - DSAMP_GetTimestamp(0), 90);
  // The record of index 0 is the one at the write position.
  I64 atWrite;
  memcpy(&atWrite, DSAMP_Store.block + DSAMP_Store.writePos, 8);
  EXPECT_EQ(atWrite, DSAMP_GetTimestamp(0));
  // One read larger than the whole store keeps its newest samples in order;
  // their times still count from the read's first sample.
  DSAMP_Reset();
  EXPECT_EQ(DSAMP_StoreHSSData(raw.data(), raw.size()), 80u);
  EXPECT_EQ(DSAMP_GetSampleCount(), 10u);
  EXPECT_EQ(DSAMP_GetDroppedCount(), 27u);
  EXPECT_EQ(Held(), (std::vector<I64>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
  EXPECT_EQ(DSAMP_GetSampleTime(0), 270000000);
  EXPECT_EQ(DSAMP_GetSampleTime(9), 360000000);
}

// Once the ring wraps, times keep counting from the recording's first
// sample over any number of rounds (the ring's oldest sample is no origin),
// the plot times from the oldest held one, and times find their samples;
// with uniform spacing the dropped samples keep their places too. An
// emptied store starts a recording of its own.
TEST_F(DataStore, TimesKeepAdvancingOnceTheRingWraps) {
  DSAMP_SetDataLimit(0);
  FIFO_Resize(&DSAMP_Store, 80);  // ten records
  const U32 firstStamp = 5000;
  U32 stamp = firstStamp;
  I64 previousNewest = -1;
  for (int round = 0; round < 30; ++round) {
    // Batches of 7 samples 10 us apart: never a whole ring, rarely aligned.
    std::vector<U32> s;
    for (int i = 0; i < 7; ++i, stamp += 10) s.push_back(stamp);
    const std::vector<U8> raw = Stamps(s);
    DSAMP_StoreHSSData(raw.data(), raw.size());
    const U64 n = DSAMP_GetSampleCount(), total = DSAMP_Store.total / 8;
    ASSERT_EQ(n, std::min<U64>(total, 10)) << "round " << round;
    EXPECT_EQ(DSAMP_GetDroppedCount(), total - n) << "round " << round;
    const I64 newest = DSAMP_GetSampleTime(n - 1);
    EXPECT_EQ(newest, (I64)(stamp - 10 - firstStamp) * 1000000) << "round " << round;
    EXPECT_GT(newest, previousNewest) << "round " << round;
    previousNewest = newest;
    EXPECT_EQ(DSAMP_GetDuration(), newest);
    EXPECT_EQ(DSAMP_GetSampleTime(0), (I64)(total - n) * 10 * 1000000) << "round " << round;
    EXPECT_EQ(DSAMP_GetPlotTime(0), 0);
    EXPECT_EQ(DSAMP_GetPlotTime(n - 1), (I64)(n - 1) * 10 * 1000000);
    for (U64 i = 0; i < n; ++i) {
      ASSERT_EQ(DSAMP_FindSampleAtTime(DSAMP_GetSampleTime(i)), i) << "round " << round << " sample " << i;
      ASSERT_EQ(DSAMP_FindSampleAtPlotTime(DSAMP_GetPlotTime(i) + 5000000), i) << "round " << round;
    }
  }
  EXPECT_EQ(DSAMP_FindSampleAtTime(0), 0u) << "a dropped sample's time finds the oldest held";
  DSAMP_UniformSampleSpacing = true;
  const I64 sp = DSAMP_GetUniformSpacing();
  const U64 dropped = DSAMP_GetDroppedCount();
  EXPECT_EQ(DSAMP_GetSampleTime(4), (I64)(dropped + 4) * sp);
  EXPECT_EQ(DSAMP_FindSampleAtTime(DSAMP_GetSampleTime(4)), 4u);
  DSAMP_UniformSampleSpacing = false;
  DSAMP_Reset();
  EXPECT_EQ(DSAMP_GetDroppedCount(), 0u);
  const std::vector<U8> again = Stamps({stamp + 100, stamp + 150});
  DSAMP_StoreHSSData(again.data(), again.size());
  EXPECT_EQ(DSAMP_GetSampleTime(0), 0);
  EXPECT_EQ(DSAMP_GetSampleTime(1), 50000000);
}

// The one-walk minimum and maximum of a series equal a scan of its values
// over every span of a wrapped ring, for every slot and one past the last.
TEST_F(DataStore, ValueMinMaxOfASpanEqualsAScanOfItsValues) {
  DSAMP_SetExpressions({"a", "b"});
  DSAMP_SetDataLimit(0);
  const U32 size = DSAMP_Store.recordSize;
  ASSERT_EQ(size, 24u);
  FIFO_Resize(&DSAMP_Store, 7 * size);
  // 19 records through a ring of 7, each with its own values.
  for (U32 i = 0; i < 19; ++i) {
    std::vector<U8> rec(size, 0);
    const I64 stamp = 1000 + i;
    const double a = std::sin(i * 1.7) * 100, c = -3.0 * i;
    memcpy(rec.data(), &stamp, 8);
    memcpy(rec.data() + 8, &a, 8);
    memcpy(rec.data() + 16, &c, 8);
    PutRecord(rec);
  }
  ASSERT_EQ(DSAMP_GetSampleCount(), 7u);
  for (I32 k : {0, 1, 2, -1})
    for (U64 first = 0; first < 7; ++first)
      for (U64 count = 1; first + count <= 7; ++count) {
        double lo = 0, hi = 0;
        DSAMP_GetValueMinMax(k, first, count, &lo, &hi);
        double elo = INFINITY, ehi = -INFINITY;
        for (U64 i = first; i < first + count; ++i) {
          elo = std::min(elo, DSAMP_GetValue(k, i));
          ehi = std::max(ehi, DSAMP_GetValue(k, i));
        }
        EXPECT_EQ(lo, elo) << k << " " << first << " " << count;
        EXPECT_EQ(hi, ehi) << k << " " << first << " " << count;
      }
  // Several rows in one walk give each row's own range, a row outside the
  // records among them too.
  for (const std::vector<I32>& ks : {std::vector<I32>{1, 0}, std::vector<I32>{0, 2, 1}, std::vector<I32>{-1, 0}})
    for (U64 first = 0; first < 7; ++first)
      for (U64 count = 1; first + count <= 7; ++count) {
        std::vector<double> lo(ks.size()), hi(ks.size());
        DSAMP_GetValuesMinMax(ks.data(), (I32)ks.size(), first, count, lo.data(), hi.data());
        for (size_t m = 0; m < ks.size(); ++m) {
          double elo = 0, ehi = 0;
          DSAMP_GetValueMinMax(ks[m], first, count, &elo, &ehi);
          EXPECT_EQ(lo[m], elo) << "row " << ks[m] << " " << first << " " << count;
          EXPECT_EQ(hi[m], ehi) << "row " << ks[m] << " " << first << " " << count;
        }
      }
}

// Rows that follow each other in the records are walked side by side: each
// row's range is its own walk's to the bit, for runs of rows longer and
// shorter than the eight read at once, over every span of a wrapped ring
// whose values hold NaN, infinities and zeros of both signs. Asking for
// records to be brought in reads nothing, whatever the span.
TEST_F(DataStore, AdjacentRowsInOneWalkGiveEachRowsOwnRange) {
  QStringList names;
  for (int k = 0; k < 11; ++k) names << QStringLiteral("v%1").arg(k);
  DSAMP_SetExpressions(names);
  DSAMP_SetDataLimit(0);
  const U32 size = DSAMP_Store.recordSize;
  ASSERT_EQ(size, 8u + 8u * 11u);
  FIFO_Resize(&DSAMP_Store, 13 * size);
  for (U32 i = 0; i < 40; ++i) {
    std::vector<U8> rec(size, 0);
    const I64 stamp = 1000 + i;
    memcpy(rec.data(), &stamp, 8);
    for (U32 k = 0; k < 11; ++k) {
      const U32 x = (i * 7 + k * 3) % 23;
      const double v = x == 0 ? NAN : x == 1 ? INFINITY : x == 2 ? -INFINITY : x == 3 ? -0.0 : x == 4 ? 0.0
                                                                                          : std::cos(i * 0.9 + k) * 50;
      memcpy(rec.data() + 8 + 8 * k, &v, 8);
    }
    PutRecord(rec);
  }
  ASSERT_EQ(DSAMP_GetSampleCount(), 13u);
  auto bits = [](double v) {
    U64 b;
    memcpy(&b, &v, 8);
    return b;
  };
  struct Case {
    I32 from, n;
  } cases[] = {{0, 11}, {1, 9}, {2, 3}, {0, 8}, {3, 8}, {10, 1}};
  for (const Case& c : cases)
    for (U64 first = 0; first < 13; ++first)
      for (U64 count = 1; first + count <= 13; ++count) {
        std::vector<I32> ks;
        for (I32 m = 0; m < c.n; ++m) ks.push_back(c.from + m);
        std::vector<double> lo(ks.size()), hi(ks.size());
        DSAMP_GetValuesMinMax(ks.data(), (I32)ks.size(), first, count, lo.data(), hi.data());
        for (size_t m = 0; m < ks.size(); ++m) {
          double elo = 0, ehi = 0;
          DSAMP_GetValueMinMax(ks[m], first, count, &elo, &ehi);
          ASSERT_EQ(bits(lo[m]), bits(elo)) << "row " << ks[m] << " " << first << " " << count;
          ASSERT_EQ(bits(hi[m]), bits(ehi)) << "row " << ks[m] << " " << first << " " << count;
        }
      }
  for (U64 first : {0ull, 5ull, 12ull, 13ull, ~0ull})
    for (U64 count : {0ull, 1ull, 13ull, 1000ull, ~0ull}) DSAMP_PrefetchRecords(first, count);
}

TEST_F(DataStore, PartialSamplesAndOutsideReadsGiveNothing) {
  std::vector<U8> raw = Stamps({5, 6});
  raw.push_back(1);  // a partial third sample
  EXPECT_EQ(DSAMP_StoreHSSData(raw.data(), raw.size()), 16u);
  EXPECT_EQ(DSAMP_GetValue(-1, 0), 0.0);
  EXPECT_EQ(DSAMP_GetValue(0, 0), 0.0);  // no expression column
  DSAMP_Reset();
  EXPECT_EQ(DSAMP_GetTimestamp(0), 0);
  EXPECT_EQ(DSAMP_GetSampleTime(0), 0);
  EXPECT_EQ(DSAMP_FindSampleAtTime(5000000), 0u);
  EXPECT_EQ(DSAMP_GetDuration(), 0);
}

TEST_F(DataStore, FindsTheLastSampleBelowATimeOrTheExactOne) {
  std::vector<U32> s;
  for (U32 i = 0; i < 50; ++i) s.push_back(7 + 20 * i);
  const std::vector<U8> raw = Stamps(s);
  DSAMP_StoreHSSData(raw.data(), raw.size());
  struct Case { I64 ps; U64 row; } cases[] = {
      {0, 0}, {19999999, 0}, {20000000, 1}, {30000000, 1}, {980000000, 49}, {999999999999, 49}, {-5, 0}};
  for (const Case& c : cases) EXPECT_EQ(DSAMP_FindSampleAtTime(c.ps), c.row) << c.ps;
  for (U64 i = 0; i < 50; ++i) EXPECT_EQ(DSAMP_FindSampleAtTime(DSAMP_GetSampleTime(i)), i);
}

TEST_F(DataStore, UniformSpacingPicksTheNearestSamplingRate) {
  DSAMP_UniformSampleSpacing = true;
  EXPECT_EQ(DSAMP_GetUniformSpacing(), 1000000000000ll);
  std::vector<U32> s;
  for (U32 i = 0; i < 10; ++i) s.push_back(110 * i);  // 0 .. 990 us: mean 99 us
  const std::vector<U8> raw = Stamps(s);
  DSAMP_StoreHSSData(raw.data(), raw.size());
  EXPECT_EQ(DSAMP_GetUniformSpacing(), 100000000);
  EXPECT_EQ(DSAMP_GetSampleTime(3), 300000000);
  EXPECT_EQ(DSAMP_FindSampleAtTime(350000000), 3u);
  // The time line asks for index -1 before the first sample.
  EXPECT_EQ(DSAMP_GetSampleTime(~0ull), -100000000);
  // Samples 1 ms apart come to 1 kHz once the store changed.
  DSAMP_Reset();
  s.clear();
  for (U32 i = 0; i < 10; ++i) s.push_back(5000 + 1000 * i);
  const std::vector<U8> slow = Stamps(s);
  DSAMP_StoreHSSData(slow.data(), slow.size());
  EXPECT_EQ(DSAMP_GetUniformSpacing(), 1000000000);
}

TEST_F(DataStore, TimeTextsCarryTheOffsetAndTheSign) {
  const std::vector<U8> raw = Stamps({10, 1234577});
  DSAMP_StoreHSSData(raw.data(), raw.size());
  EXPECT_EQ(DSAMP_FormatSampleTime(1), QString::fromUtf8("1.234 567 s"));
  DSAMP_TimeOffset = -2000000000000ll;
  EXPECT_EQ(DSAMP_FormatSampleTime(0), QString::fromUtf8("\u22122.000 000 s"));
  DSAMP_TimeOffset = 0;
}

/* ---- values from raw samples of the demo program ---- */

class DataStoreOnDemo : public DemoTarget {
 protected:
  void SetUp() override {
    DemoTarget::SetUp();
    DSAMP_UniformSampleSpacing = false;
  }
  void TearDown() override {
    DSAMP_SetExpressions({});
    DSAMP_SetFastPath(true);
    DemoTarget::TearDown();
  }
  // One raw sample of the current layout cut from the target's memory.
  std::vector<U8> Sample(U32 stamp) {
    std::vector<U8> raw(4);
    memcpy(raw.data(), &stamp, 4);
    for (const CAddrRange& r : DSAMP_RANGE_LIST)
      for (U64 a = r.start; a < r.End(); ++a) raw.push_back(dev.mem.count(a) ? dev.mem[a] : 0);
    return raw;
  }
  double Target(const char* text) {
    CExpression e{QString::fromLatin1(text)};
    e.Evaluate(CSrcLoc());
    const CSymbol& r = e.GetResult();
    bool ok = false;
    if (r.type.baseType == 11 || r.type.baseType == 12) return r.GetValueDouble(ok);
    if (r.type.isSigned) return (double)r.GetValueI64(ok);
    return (double)r.GetValueU64(ok);
  }
};

TEST_F(DataStoreOnDemo, EveryBaseTypeGlobalReadsAsTheTargetHoldsIt) {
  const char* globals[] = {"g_initialised", "g_byte", "g_big", "g_ratio", "g_scale", "g_status",
                           "g_loop_counter", "g_accumulator", "g_checksum", "g_pointer",
                           "g_matrix[2][3]", "g_table[5]", "g_constants[1]", "g_zeroed[3]",
                           "g_initialised + g_byte", "g_matrix[1][1] * 2", "(char)g_initialised"};
  QStringList texts;
  for (const char* g : globals) texts << QString::fromLatin1(g);
  for (bool fast : {true, false}) {
    DSAMP_SetFastPath(fast);
    DSAMP_SetExpressions(texts);
    DSAMP_SetDataLimit(64);
    ASSERT_GT(DSAMP_GetBytesPerSample(), 0u);
    std::vector<U8> raw;
    for (U32 i = 0; i < 3; ++i) {
      const std::vector<U8> s = Sample(100 * i);
      raw.insert(raw.end(), s.begin(), s.end());
    }
    ASSERT_EQ(DSAMP_StoreHSSData(raw.data(), raw.size()), 3u * DSAMP_Store.recordSize);
    for (int k = 0; k < texts.size(); ++k)
      for (U64 i = 0; i < 3; ++i)
        EXPECT_EQ(DSAMP_GetValue(k, i), Target(globals[k])) << globals[k] << (fast ? " fast" : " evaluated");
  }
  EXPECT_EQ(DSAMP_GetValue(2, 0), -1234567890123.0);
  EXPECT_EQ(DSAMP_GetValue(3, 0), 0.75);
  EXPECT_EQ(DSAMP_GetValue(1, 0), 165.0);
}

TEST_F(DataStoreOnDemo, ValuesComeFromTheSampleNotFromTheTarget) {
  DSAMP_SetExpressions({"g_initialised", "g_byte", "g_ratio"});
  DSAMP_SetDataLimit(64);
  std::vector<U8> raw = Sample(1);
  // Change the sampled bytes: the first sample keeps 42, the second says 7.
  std::vector<U8> second = Sample(2);
  CSymbol g = Global("g_initialised");
  const U64 at = g.location.pieces[0].address;
  U64 offset = 0;
  for (const CAddrRange& r : DSAMP_RANGE_LIST) {
    if (at >= r.start && at < r.End()) {
      offset += at - r.start;
      break;
    }
    offset += r.size;
  }
  const U32 seven = 7;
  memcpy(second.data() + 4 + offset, &seven, 4);
  raw.insert(raw.end(), second.begin(), second.end());
  DSAMP_StoreHSSData(raw.data(), raw.size());
  EXPECT_EQ(DSAMP_GetValue(0, 0), 42.0);
  EXPECT_EQ(DSAMP_GetValue(0, 1), 7.0);
  EXPECT_EQ(DSAMP_GetValue(1, 1), 165.0);
  EXPECT_EQ(DSAMP_GetValue(2, 1), 0.75);
  EXPECT_EQ(DSAMP_EvalSampleValue(const_cast<CExpression&>(DSAMP_GetExpressions()[0]), second.data() + 4), 7.0);
}

// 64-bit integers are kept whole: values a double cannot hold read back as
// sampled, and the setup table's value, extremes and changes (signed 64-bit
// differences, wrapping as the variable does) show every digit, for a plain
// variable (read straight from the sample), a cast and computed expressions,
// each row with its C type's name.
TEST_F(DataStoreOnDemo, SixtyFourBitIntegersKeepEveryBit) {
  const U64 values[] = {0xFFFFFFFFFFFFFFFFull, 0, 0x8000000000000001ull, 0x0020000000000001ull};
  // The setup model of a window an earlier test made is the store's again
  // after; the session's rows this test adds go.
  struct Keep {
    CDataSamplingSetupModel* saved = DSAMP_SetupModel;
    ~Keep() {
      DSAMP_SetupModel = saved;
      CDataSamplingExpressions::Instance()->Clear();
    }
  } keep;
  CDataSamplingSetupModel setup(nullptr);
  for (const char* text : {"g_big", "(unsigned long long)g_big", "g_big + 1ULL", "g_big == 0"})
    setup.AppendExpression(QString::fromLatin1(text));
  DSAMP_RebuildSampleLayout();
  DSAMP_SetDataLimit(64);
  const U64 at = Global("g_big").location.pieces[0].address;
  U64 offset = 0;
  for (const CAddrRange& r : DSAMP_RANGE_LIST) {
    if (at >= r.start && at < r.End()) {
      offset += at - r.start;
      break;
    }
    offset += r.size;
  }
  std::vector<U8> raw;
  for (U32 i = 0; i < 4; ++i) {
    std::vector<U8> one = Sample(10 * i);
    memcpy(one.data() + 4 + offset, &values[i], 8);
    raw.insert(raw.end(), one.begin(), one.end());
  }
  ASSERT_EQ(DSAMP_StoreHSSData(raw.data(), raw.size()), 4u * DSAMP_Store.recordSize);
  for (int k = 0; k < 3; ++k)
    for (U64 i = 0; i < 4; ++i) {
      U64 v = 0;
      bool isSigned = true;
      ASSERT_TRUE(DSAMP_GetExactValue(k, i, &v, &isSigned)) << k;
      EXPECT_EQ(v, values[i] + (k == 2)) << k << " " << i;
      EXPECT_EQ(isSigned, k == 0);
    }
  auto cell = [&](int row, int column) { return setup.data(setup.index(row, column), Qt::DisplayRole).toString(); };
  const QString sep(STR_DecBlockSeparator);
  auto grouped = [&](const char* digits) { return QString::fromLatin1(digits).replace(QLatin1Char(','), sep); };
  // Signed: -1, 0, -9223372036854775807, 9007199254740993.
  EXPECT_EQ(cell(0, 2), grouped("9,007,199,254,740,993"));
  EXPECT_EQ(cell(0, 3), grouped("-9,223,372,036,854,775,807"));
  EXPECT_EQ(cell(0, 4), grouped("9,007,199,254,740,993"));
  // Unsigned: the greatest value whole; the changes +1, then two below 0.
  EXPECT_EQ(cell(1, 2), grouped("9,007,199,254,740,993"));
  EXPECT_EQ(cell(1, 3), QStringLiteral("0"));
  EXPECT_EQ(cell(1, 4), grouped("18,446,744,073,709,551,615"));
  EXPECT_EQ(cell(1, 7), grouped("-9,223,372,036,854,775,807"));
  EXPECT_EQ(cell(1, 8), QStringLiteral("1"));
  // Computed: the sum in unsigned long long, one above each value (the
  // greatest wraps to 0); the comparison an int, 1 for the sample of 0 (its
  // extremes are the graph's, which this store-only test has not).
  const char* types[] = {"long long", "unsigned long long", "unsigned long long", "int"};
  for (int row = 0; row < 4; row++) EXPECT_EQ(cell(row, 1), QString::fromLatin1(types[row])) << row;
  EXPECT_EQ(cell(2, 2), grouped("9,007,199,254,740,994"));
  EXPECT_EQ(cell(2, 3), QStringLiteral("0"));
  EXPECT_EQ(cell(2, 4), grouped("9,223,372,036,854,775,810"));
  EXPECT_EQ(cell(2, 7), grouped("-9,223,372,036,854,775,807"));
  EXPECT_EQ(cell(2, 8), QStringLiteral("1"));
  EXPECT_EQ(cell(3, 2), QStringLiteral("0"));
  for (U64 i = 0; i < 4; ++i) EXPECT_EQ(DSAMP_GetValue(3, i), i == 1 ? 1.0 : 0.0) << i;
  // The sample table shows each value whole too.
  CDataSamplingModel samples;
  EXPECT_EQ(samples.data(samples.index(3, 3), Qt::DisplayRole).toString(), grouped("9,007,199,254,740,993"));
  EXPECT_EQ(samples.data(samples.index(0, 3), 51).toString(), QStringLiteral("18446744073709551615"));
}

TEST_F(DataStoreOnDemo, ExpressionsThatCannotBeSampledAreRefusedWithTheirMessage) {
  MSG_Init();
  struct Case { const char* text; bool ok; const char* message; } cases[] = {
      {"g_initialised", true, ""},
      {"g_matrix[1][2] + 1", true, ""},
      {"", false, "Invalid parameter"},
      {"g_matrix", false, "cannot be graphed: the expression does not evaluate to a base type of size <= 8 bytes"},
      {"g_message", false, "does not evaluate to a base type"},
      {"main", false, "does not evaluate to a base type"},
  };
  for (const Case& c : cases) {
    QString msg;
    EXPECT_EQ(DSAMP_CheckExpression(QString::fromLatin1(c.text), &msg), c.ok) << c.text;
    EXPECT_TRUE(msg.contains(QString::fromLatin1(c.message))) << c.text << ": " << msg.toStdString();
    if (!c.ok && *c.text) {
      EXPECT_TRUE(msg.contains(QString::fromLatin1(c.text))) << msg.toStdString();
    }
  }
}

}  // namespace
