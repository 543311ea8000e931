// fmt_bench: the printf engine against the C library's snprintf on the same
// formats. Run by hand: compare each BM_Fmt/N with BM_Snprintf/N.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "foundation/text/fmt.h"

namespace {

// The kinds of texts the program formats most: log prefixes, hex
// addresses, decimal counts, short strings and value texts.
enum Kind { kLogPrefix, kHexAddress, kDecimals, kStrings, kMixed, kFloat, kKinds };

template <class F>
void Run(benchmark::State& state, F print) {
  char buf[256];
  unsigned i = 0;
  for (auto _ : state) {
    i++;
    switch (state.range(0)) {
    case kLogPrefix: print(buf, sizeof(buf), "%s  %s  %.04llu:%.03llu  ", "[W]", "GUI", (unsigned long long)(i % 10000), (unsigned long long)(i % 1000)); break;
    case kHexAddress: print(buf, sizeof(buf), "0x%08X: %08x %08x", i * 4u, i * 2654435761u, ~i); break;
    case kDecimals: print(buf, sizeof(buf), "%d %5u %-8d|%lld", (int)i - 50000, i, -(int)i, (long long)i * 100003LL); break;
    case kStrings: print(buf, sizeof(buf), "%s: %-20s %.5s", "Breakpoint", "main.c", "function_name"); break;
    case kMixed: print(buf, sizeof(buf), "Could not open file %s: corrupt record at line %d", "firmware.hex", (int)(i & 1023)); break;
    case kFloat: print(buf, sizeof(buf), "%.*g %.3f", 9, i * 0.001, i * 1.5); break;
    }
    benchmark::DoNotOptimize(buf);
    benchmark::ClobberMemory();
  }
}

template <class... A>
void Ours(char* b, int n, const char* f, A... a) { FMT_Print(b, n, f, a...); }
template <class... A>
void Libc(char* b, int n, const char* f, A... a) { snprintf(b, (size_t)n, f, a...); }

void BM_Fmt(benchmark::State& state) {
  Run(state, [](char* b, int n, const char* f, auto... a) { Ours(b, n, f, a...); });
}
void BM_Snprintf(benchmark::State& state) {
  Run(state, [](char* b, int n, const char* f, auto... a) { Libc(b, n, f, a...); });
}

BENCHMARK(BM_Fmt)->DenseRange(0, kKinds - 1);
BENCHMARK(BM_Snprintf)->DenseRange(0, kKinds - 1);

}  // namespace

BENCHMARK_MAIN();
