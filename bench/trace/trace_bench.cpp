// Benchmarks of the shared data stores, each beside the plain memory
// operation it should stay close to.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "trace/execcnt.h"
#include "trace/itrace.h"
#include "trace/memcache.h"

namespace {

// Times the instruction trace, the execution counters and the memory cache, pairing each with raw
// array or memory work of the same size. Each benchmark prepares its data before the loop and
// reaches the stores through their own calls or tables of operations. The random generators have
// fixed seeds, so a store and its plain counterpart see the same sequence of addresses. Results go
// through DoNotOptimize or ClobberMemory, which keeps the compiler from dropping the work.
const U64 kStore = 10000000, kRead = 200000;

// A fresh 200,000-instruction read into a full store of 10 million: the
// oldest 200,000 go and everything moves back by the read.
void BM_TraceFreshReadIntoFullStore(benchmark::State& state) {
  ITRACE_Init();
  ITRACE_SetLimit(kStore);
  std::vector<U64> read(kRead);
  // The read cycles through 5,000 even addresses, 0x8000 to 0xA70E, 40 times over.
  for (U64 i = 0; i < kRead; i++) read[i] = 0x8000 + 2 * (i % 5000);
  // 10,000,000 / 200,000 gives 50 reads, which bring the store to its limit before timing starts.
  for (U64 i = 0; i < kStore / kRead; i++)
    ITRACE_AddInsts(kRead, read.data(), 0, nullptr, true, false, 1, nullptr);
  for (auto _ : state) {
    U64 dropped = 0;
    benchmark::DoNotOptimize(ITRACE_AddInsts(kRead, read.data(), 0, nullptr, true, false, 1, &dropped));
  }
  ITRACE_Clear();
}
BENCHMARK(BM_TraceFreshReadIntoFullStore)->Unit(benchmark::kMillisecond);

void BM_MemmoveOfTheSameBytes(benchmark::State& state) {
  std::vector<U64> a(kStore);
  std::vector<U64> read(kRead, 7);
  for (auto _ : state) {
    // The ranges overlap, so this must be memmove: 9,800,000 entries (78.4 MB) shift up by
    // 200,000. It has to run before the copy below, which overwrites the front.
    memmove(a.data() + kRead, a.data(), (kStore - kRead) * 8);
    memcpy(a.data(), read.data(), kRead * 8);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemmoveOfTheSameBytes)->Unit(benchmark::kMillisecond);

std::vector<U64> CodeAddresses() {
  std::mt19937_64 rng(1);
  std::vector<U64> a(1 << 20);
  // Gives even addresses from 0x08000000 to 0x080FFFFE. With 1,048,576 draws from 524,288 possible
  // values, many addresses repeat.
  for (U64& x : a) x = 0x08000000 + (rng() % 0x80000) * 2;   // 1 MiB of code
  return a;
}

void BM_FlatCounterIncrement(benchmark::State& state) {
  std::vector<U64> addrs = CodeAddresses();
  EXECCNT_STORE s = EXECCNT_CreateStore(4);
  // Each address is counted once up front, so the cost of its first hit stays out of the loop.
  for (U64 a : addrs) EXECCNT_Ops.increment(s, a);
  size_t i = 0;
  for (auto _ : state) {
    EXECCNT_Ops.increment(s, addrs[i]);
    // The mask wraps the index only because the size is a power of two: 0xFFFFF + 1 becomes 0.
    i = (i + 1) & (addrs.size() - 1);
  }
  benchmark::DoNotOptimize(EXECCNT_Ops.get(s, addrs[0]));
  EXECCNT_DestroyStore(s);
}
BENCHMARK(BM_FlatCounterIncrement);

void BM_PlainArrayAdd(benchmark::State& state) {
  std::vector<U64> addrs = CodeAddresses();
  // Allocated as the store allocates its pages, so both pay the same for memory.
  U64* counters = static_cast<U64*>(calloc(0x80000, 8));
  size_t i = 0;
  for (auto _ : state) {
    counters[(addrs[i] - 0x08000000) >> 1]++;
    i = (i + 1) & (addrs.size() - 1);
  }
  benchmark::DoNotOptimize(counters);
  free(counters);
}
BENCHMARK(BM_PlainArrayAdd);

// The same add behind one call, as every counter operation is reached through
// the table of operations.
__attribute__((noinline)) void _AddThroughACall(U64* counters, U64 address) { counters[(address - 0x08000000) >> 1]++; }

void BM_PlainArrayAddThroughACall(benchmark::State& state) {
  std::vector<U64> addrs = CodeAddresses();
  U64* counters = static_cast<U64*>(calloc(0x80000, 8));
  size_t i = 0;
  for (auto _ : state) {
    _AddThroughACall(counters, addrs[i]);
    i = (i + 1) & (addrs.size() - 1);
  }
  benchmark::DoNotOptimize(counters);
  free(counters);
}
BENCHMARK(BM_PlainArrayAddThroughACall);

// Runs the same load on either cache through its operations table: start, fill 1 MiB, read random
// aligned 4 KB blocks, end. The highest block starts at base + 255 * 4096, so each read stays
// within the bytes written.
void MemCacheRead(benchmark::State& state, const MEMCACHE_OPS& o, U64 base) {
  o.start(0);
  std::vector<U8> data(1 << 20, 0x5A);
  o.write(nullptr, base, (U32)data.size(), data.data(), nullptr);
  U8 out[4096], st[4096];
  std::mt19937_64 rng(2);
  for (auto _ : state) {
    U64 at = base + (rng() % 256) * 4096;
    benchmark::DoNotOptimize(o.read(nullptr, at, 4096, out, st));
  }
  o.end();
}

void BM_MemCacheFlatRead4K(benchmark::State& state) { MemCacheRead(state, MEMCACHE_FlatOps, 0x20000000); }
BENCHMARK(BM_MemCacheFlatRead4K);
void BM_MemCacheRadixRead4K(benchmark::State& state) { MemCacheRead(state, MEMCACHE_RadixOps, 0xFFFF800020000000ull); }
BENCHMARK(BM_MemCacheRadixRead4K);

// Two copies per pass, because a cache read fills both a data and a state buffer. Seed 2 matches
// MemCacheRead, so the blocks come in the same order.
void BM_MemcpyOfDataAndStates(benchmark::State& state) {
  std::vector<U8> data(1 << 20, 0x5A), states(1 << 20, 0);
  U8 out[4096], st[4096];
  std::mt19937_64 rng(2);
  for (auto _ : state) {
    U64 at = (rng() % 256) * 4096;
    memcpy(out, data.data() + at, 4096);
    memcpy(st, states.data() + at, 4096);
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(st);
  }
}
BENCHMARK(BM_MemcpyOfDataAndStates);

}  // namespace

BENCHMARK_MAIN();
