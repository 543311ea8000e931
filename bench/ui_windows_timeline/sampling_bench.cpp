// Sampling store figures. A data sampling read is the probe's largest,
// 200,000 bytes, of one or ten 4-byte globals of the demo program; it must
// be converted well inside the 20 ms read period. Beside it a bare loop
// that turns the same bytes into doubles. A power batch of 10,000 samples
// with a moving average over 1,000; value ranges over 10 million samples
// beside std::minmax_element over the same values; the column ranges of a
// whole-span paint of 16 series of a million samples, warm and with the
// caches emptied (all of them, the summaries only, the records only).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "expr/datamgr.h"
#include "expr/expr_services.h"
#include "proginfo/proginfo.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/graphseries.h"
#include "ui/windows/timeline/powermodel.h"

static int _BenchQueryDataType(U32, U32 code, EXPR_DATATYPE_INFO* out) {
  static const U32 sizes[] = {0, 1, 1, 2, 2, 4, 4, 4, 4, 8, 8, 4, 8, 8, 1, 4, 4};
  if (code == 0 || code >= sizeof sizes / sizeof *sizes) return -1;
  out->size = sizes[code];
  out->isSigned = code == 3 || code == 5 || code == 7 || code == 9 || code == 11 || code == 12;
  return 0;
}

static bool _BenchOpenDemo() {
  static EXPR_SERVICES services = {};
  services.queryDataType = _BenchQueryDataType;
  services.addrWidth = [] { return 4u; };
  EXPR_SetServices(&services);
  if (ELFAPI_GetProgramFile()) return true;
  return ELF_Open(QString::fromStdString(std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O0_dw5.elf")) == 0;
}

static const QStringList& _BenchExpressions(int n) {
  static const QStringList one = {"g_initialised"};
  static const QStringList ten = {"g_initialised", "g_loop_counter", "g_accumulator", "g_checksum", "g_ratio",
                                  "g_zeroed[0]",   "g_zeroed[3]",    "g_zeroed[7]",   "g_zeroed[11]", "g_zeroed[15]"};
  return n == 1 ? one : ten;
}

static std::vector<U8> _BenchRead() {
  const U32 stride = DSAMP_GetBytesPerSample() + 4;
  std::vector<U8> raw(200000 / stride * stride);
  std::mt19937 rng(1);
  for (U8& b : raw) b = (U8)rng();
  for (size_t i = 0, t = 0; i + stride <= raw.size(); i += stride, t += 100) {
    const U32 stamp = (U32)t;
    memcpy(&raw[i], &stamp, 4);
  }
  return raw;
}

// args: expressions, direct read on (1) or every value evaluated (0)
static void BM_StoreHSSData(benchmark::State& state) {
  if (!_BenchOpenDemo()) {
    state.SkipWithError("demo firmware not built");
    return;
  }
  DSAMP_SetFastPath(state.range(1) != 0);
  DSAMP_SetExpressions(_BenchExpressions((int)state.range(0)));
  DSAMP_SetDataLimit(16000);
  const std::vector<U8> raw = _BenchRead();
  for (auto _ : state) benchmark::DoNotOptimize(DSAMP_StoreHSSData(raw.data(), raw.size()));
  state.counters["samples"] = (double)(raw.size() / (DSAMP_GetBytesPerSample() + 4));
  DSAMP_SetFastPath(true);
}
BENCHMARK(BM_StoreHSSData)->Args({1, 1})->Args({10, 1})->Args({1, 0})->Args({10, 0})->Unit(benchmark::kMillisecond);

// The bare conversion: stamp plus 4-byte words into doubles.
static void BM_PlainConvertLoop(benchmark::State& state) {
  const int n = (int)state.range(0);
  const U32 stride = 4 * n + 4;
  std::vector<U8> raw(200000 / stride * stride);
  std::mt19937 rng(1);
  for (U8& b : raw) b = (U8)rng();
  std::vector<double> out(raw.size() / stride * (n + 1));
  for (auto _ : state) {
    double* o = out.data();
    for (size_t i = 0; i + stride <= raw.size(); i += stride) {
      U32 w;
      memcpy(&w, &raw[i], 4);
      *o++ = (double)w;
      for (int k = 0; k < n; ++k) {
        I32 v;
        memcpy(&v, &raw[i + 4 + 4 * k], 4);
        *o++ = (double)v;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainConvertLoop)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

static void BM_PowerAppendAveraged(benchmark::State& state) {
  static CPowerSamplingModel model;
  POWER_SetMaxSamples(1000000);
  model.SetAvgFilterLen(1000);
  std::vector<U64> batch(10000);
  std::mt19937 rng(2);
  U32 t = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (U64& r : batch) r = (U64)(rng() % 20000) << 32 | (t += 10);
    state.ResumeTiming();
    benchmark::DoNotOptimize(CPowerSamplingModel::AppendSamples(batch.data(), (U32)batch.size()));
  }
  model.SetAvgFilterLen(0);
  POWER_SetMaxSamples(0);
}
BENCHMARK(BM_PowerAppendAveraged)->Unit(benchmark::kMicrosecond);

static std::vector<double>& _BenchValues() {
  static std::vector<double> v;
  if (v.empty()) {
    v.resize(10000000);
    std::mt19937 rng(3);
    std::normal_distribution<double> d(0, 1000);
    for (double& x : v) x = d(rng);
  }
  return v;
}

static void BM_RangeMinMax10M(benchmark::State& state) {
  std::vector<double>& v = _BenchValues();
  SampleSourceTable[2] = {[] { return (U64)_BenchValues().size(); }, [] { return (U64)_BenchValues().size(); },
                          [](U64 i) { return (I64)i * 1000000; },
                          [](I32, U64 i) { return i < _BenchValues().size() ? _BenchValues()[i] : 0.0; },
                          [](I64 t) { return std::min<I64>(std::max<I64>(t / 1000000, 0), (I64)_BenchValues().size() - 1); },
                          nullptr, nullptr, nullptr, nullptr, nullptr};
  static GRAPH_SERIES s;
  s.SourceIndex = 2;
  if (s.Blocks.isEmpty()) GRAPH_AppendSamples(s, 0, (I64)v.size());
  for (auto _ : state) {
    double lo, hi;
    GRAPH_GetRangeMinMax(s, 7 * 1000000, (I64)(v.size() - 3) * 1000000, &lo, &hi);
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
  }
}
BENCHMARK(BM_RangeMinMax10M)->Unit(benchmark::kMicrosecond);

static void BM_MinMaxElement10M(benchmark::State& state) {
  std::vector<double>& v = _BenchValues();
  for (auto _ : state) benchmark::DoNotOptimize(std::minmax_element(v.begin() + 7, v.end() - 2));
}
BENCHMARK(BM_MinMaxElement10M)->Unit(benchmark::kMicrosecond);

// Records of 16 values side by side, as the data sampling store keeps
// them (a stamp, then the values): a million of them, a sawtooth per
// series.
namespace {
const int kColSeries = 16;
const U64 kColRecords = 1000000;
const U64 kColStride = 1 + kColSeries;  // doubles a record
std::vector<double>& _ColRecords() {
  static std::vector<double> r;
  if (r.empty()) {
    r.resize(kColRecords * kColStride);
    for (U64 i = 0; i < kColRecords; ++i)
      for (int k = 0; k < kColSeries; ++k) r[i * kColStride + 1 + (U64)k] = (double)((i + (U64)k * 7) % 100);
  }
  return r;
}
double _ColValue(I32 k, U64 i) { return _ColRecords()[i * kColStride + 1 + (U64)k]; }
void _ColMinMax(I32 k, U64 first, U64 count, double* lo, double* hi) {
  double a = INFINITY, z = -INFINITY;
  for (U64 i = first; i < first + count; ++i) {
    const double v = _ColValue(k, i);
    a = v < a ? v : a;
    z = z < v ? v : z;
  }
  *lo = a;
  *hi = z;
}
void _ColMinMaxOf(const I32* ks, I32 n, U64 first, U64 count, double* lo, double* hi) {
  for (I32 m = 0; m < n; ++m) lo[m] = INFINITY, hi[m] = -INFINITY;
  for (U64 i = first; i < first + count; ++i)
    for (I32 m = 0; m < n; ++m) {
      const double v = _ColValue(ks[m], i);
      lo[m] = v < lo[m] ? v : lo[m];
      hi[m] = hi[m] < v ? v : hi[m];
    }
}
}  // namespace

// Takes the lines of n bytes out of every cache.
static void _Evict(const void* p, size_t n) {
#if defined(__x86_64__) || defined(__i386__)
  for (size_t i = 0; i < n; i += 64) __builtin_ia32_clflush((const char*)p + i);
  __builtin_ia32_mfence();
#else
  (void)p;
  (void)n;
#endif
}

// The value ranges of a whole-span paint of 16 series of a million
// samples: 1,900 columns, each series' range of each found together. Arg 0:
// warm; 1: every cache emptied before each paint's ranges (a 96 MiB buffer
// walked, not timed), as after the other panes' paints; 2: only the
// series' summary pyramids out of the caches, 3: only the records (these
// two on x86; elsewhere as warm).
static void BM_ColumnRanges16(benchmark::State& state) {
  _ColRecords();
  SampleSourceTable[2] = {[] { return kColRecords; }, [] { return kColRecords; }, [](U64 i) { return (I64)i; },
                          _ColValue, [](I64 t) { return std::min<I64>(std::max<I64>(t, 0), (I64)kColRecords - 1); },
                          nullptr, _ColMinMax, _ColMinMaxOf, nullptr, nullptr};
  // The series are records of the program's table, as a graph's are.
  const I32 countWas = GraphSeriesCount[2];
  GraphSeriesCount[2] = kColSeries;
  std::vector<const GRAPH_SERIES*> list;
  for (int k = 0; k < kColSeries; ++k) {
    GRAPH_SERIES& s = GRAPH_GetSeries(2, k);
    s.SourceIndex = 2;
    s.SeriesId = k;
    if (s.Blocks.isEmpty()) GRAPH_AppendSamples(s, 0, (I64)kColRecords);
    list.push_back(&s);
  }
  const int columns = 1900;
  const int cold = (int)state.range(0);
  std::vector<U8> flush(cold == 1 ? 96u << 20 : 0);
  double lo[kColSeries], hi[kColSeries], sum = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      for (size_t i = 0; i < flush.size(); i += 64) flush[i]++;
      if (cold == 2) {
        std::vector<const GRAPH_SUMMARY*> stores;
        for (const GRAPH_SERIES* s : list)
          if (std::find(stores.begin(), stores.end(), s->Summary.store) == stores.end()) stores.push_back(s->Summary.store);
        for (const GRAPH_SUMMARY* st : stores)
          for (const GRAPH_SUMMARY_LEVEL& l : st->levels) _Evict(l.cells.data(), l.cells.size() * sizeof(GRAPH_MINMAX));
      }
      if (cold == 3) _Evict(_ColRecords().data(), _ColRecords().size() * sizeof(double));
      state.ResumeTiming();
    }
    for (int c = 0; c < columns; ++c) {
      // A column ends on the sample the next starts on, as a painter finds them.
      const I64 first = (I64)(kColRecords * (U64)c / columns);
      const I64 last = std::min<I64>((I64)(kColRecords * (U64)(c + 1) / columns), (I64)kColRecords - 1);
      GRAPH_GetIndexRangeMinMaxOf(list.data(), kColSeries, first, last, lo, hi);
      sum += lo[c % kColSeries] + hi[0];
    }
  }
  benchmark::DoNotOptimize(sum);
  GraphSeriesCount[2] = countWas;
  SampleSourceTable[2] = {};
}
BENCHMARK(BM_ColumnRanges16)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
