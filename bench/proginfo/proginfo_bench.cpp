// proginfo_bench.cpp: time of ELF_Open and of the store's main queries.

#include <benchmark/benchmark.h>
#include <QFile>
#include <vector>
#include "proginfo/proginfo.h"
#include "foundation/records.h"

namespace {

// The generated program of 20,000 functions when it was built (target
// elf_open_fixture), else the reader benchmark's large one.
QString _Program() {
  if (QFile::exists(PROGINFO_OPEN_ELF)) return PROGINFO_OPEN_ELF;
  if (QFile::exists(PROGINFO_LARGE_ELF)) return PROGINFO_LARGE_ELF;
  return QString(ZELTA_FIRMWARE_DIR) + "/demo_cm3_clang_O2_dw5.elf";
}

// The program is read as the core host configures a Cortex-M: Thumb bits off.
void _ConfigureThumb() {
  static const ELF_SERVICES thumb = {[]() -> U32 { return 2; }, nullptr, nullptr};
  ELF_SetServices(&thumb);
}

struct Loaded {
  std::vector<U64> addrs;       // function starts and points inside
  std::vector<CSrcLoc> lines;   // locations of those addresses
  QStringList names;            // function and global names
  Loaded() {
    _ConfigureThumb();
    if (ELF_Open(_Program()) != 0) return;
    for (ELF_SYM_HANDLE f : ELF_GetFuncList()) {
      CAddrRange r = ELF_GetSymAddrRange(f);
      addrs.push_back(r.start);
      addrs.push_back(r.start + (r.size / 2 & ~1ull));
      names.append(ELF_GetSymName(f));
    }
    for (ELF_SYM_HANDLE g : GlobalVarList) names.append(ELF_GetSymName(g));
    for (U64 a : addrs) {
      CSrcLoc l = ELF_GetSrcLocAtAddr(a);
      if (l.IsValid()) lines.push_back(l);
    }
  }
};

Loaded& _Data() {
  static Loaded d;
  return d;
}

void BM_Open(benchmark::State& state) {
  _ConfigureThumb();
  for (auto _ : state) benchmark::DoNotOptimize(ELF_Open(_Program()));
  state.counters["functions"] = FuncList.size();
  _Data() = Loaded();
}

void BM_AddrToFunction(benchmark::State& state) {
  Loaded& d = _Data();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ELF_GetFuncAtAddr(d.addrs[i] + 2 * (state.iterations() & 1)));
    if (++i == d.addrs.size()) i = 0;
  }
}

void BM_AddrToLine(benchmark::State& state) {
  Loaded& d = _Data();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ELF_GetSrcLocAtAddr(d.addrs[i]));
    if (++i == d.addrs.size()) i = 0;
  }
}

void BM_LineToAddr(benchmark::State& state) {
  Loaded& d = _Data();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ELF_GetSrcLineAddr(d.lines[i]));
    if (++i == d.lines.size()) i = 0;
  }
}

// Warm look-ups: every name looked up once before the timing.
void BM_NameToSymbol(benchmark::State& state) {
  Loaded& d = _Data();
  for (const QString& n : d.names) ELF_FindSymbolsByName(n, true, false, false, true, true);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ELF_FindSymbolsByName(d.names[i], true, false, false, true, true));
    if (++i == d.names.size()) i = 0;
  }
}

BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AddrToFunction);
BENCHMARK(BM_AddrToLine);
BENCHMARK(BM_LineToAddr);
BENCHMARK(BM_NameToSymbol);

}  // namespace

BENCHMARK_MAIN();
