// Query benchmark: lookups per second of what the windows ask on every
// step (function at an address, source line at an address, symbol by name)
// over 100,000 addresses and names drawn from the program itself, on the
// large generated Cortex-M program and on the host debugger binary. The
// side-by-side figure is addr2line over the same addresses.

#include "bench_host.h"
#include "elf/parser/elf_query.h"
#include "proginfo/proginfo.h"

#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kLookups = 100000;

enum Which { kLarge, kHost };

// One row of the address-sorted line table the address-to-line lookup
// searches (the reader hands out its merged rows in unit order).
struct LineRow {
  U64 address;
  U32 line;
  U32 endSequence;
  const char* path;
};

// The program file opened with its debug model, with the addresses and
// names the lookups use. One is open at a time: the reader's program file
// and current file are process-wide.
struct Subject {
  Which which = kLarge;
  std::string path;
  bool arm = true;
  ELF_FILE* file = nullptr;
  std::vector<U64> addrs;
  std::vector<std::string> names;
  std::vector<LineRow> rows;
  double openMs = 0;
  double rowIndexMs = 0;
  double nameIndexMs = 0;
  std::string error;
};

double MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void Close(Subject* s) {
  if (!s->file) return;
  ELFAPI_ReleaseDebugModel(s->file);
  ELFAPI_Close(s->file);
  s->file = nullptr;
}

// Code addresses inside sized function symbols, at instruction alignment.
void PickAddresses(Subject* s) {
  std::vector<const ELF_SYM*> funcs;
  U32 n = ELFAPI_GetFuncSymCount(s->file);
  for (U32 i = 0; i < n; i++) {
    const ELF_SYM* sym = ELFAPI_GetSymTabEntry(s->file, ELFAPI_GetFuncSymIndex(s->file, i));
    if (sym && sym->size) funcs.push_back(sym);
  }
  if (funcs.empty()) return;
  std::mt19937_64 rng(20261214);
  U64 align = s->arm ? 2 : 1;
  s->addrs.reserve(kLookups);
  for (size_t i = 0; i < kLookups; i++) {
    const ELF_SYM* sym = funcs[rng() % funcs.size()];
    s->addrs.push_back((ELFAPI_GetSymValueAligned(sym) + rng() % sym->size) & ~(align - 1));
  }
}

// Names of function and object symbols as the by-name lookup keys them
// (demangled, without parameter lists).
void PickNames(Subject* s) {
  std::vector<U32> named;
  U32 n = ELFAPI_GetSymTabEntryCount(s->file);
  for (U32 i = 0; i < n; i++) {
    const ELF_SYM* sym = ELFAPI_GetSymTabEntry(s->file, i);
    const char* name = ELFAPI_GetElfSymName(s->file, i);
    U8 type = sym ? (sym->info & 15) : 0;
    if ((type == 1 || type == 2) && name && *name) named.push_back(i);
  }
  if (named.empty()) return;
  std::mt19937_64 rng(1214);
  s->names.reserve(kLookups);
  for (size_t i = 0; i < kLookups; i++) {
    const char* d = ELFAPI_GetSymDemangledName(ELFAPI_GetElfSymHandle(s->file, named[rng() % named.size()]));
    s->names.push_back(d ? d : "");
  }
}

// The merged rows sorted by address; where one sequence ends at the
// address another starts, the end comes first so that the start wins.
void IndexRows(Subject* s) {
  auto t0 = std::chrono::steady_clock::now();
  U32 n = ELFAPI_GetSrcLineCount();
  s->rows.reserve(n);
  for (U32 i = 0; i < n; i++) {
    ELF_SRC_LINE r;
    memset(&r, 0, sizeof r);
    if (ELFAPI_GetSrcLine(s->file, i, &r) == 0)
      s->rows.push_back({r.address, r.line, (r.flags & 4) ? 1U : 0U, r.path});
  }
  std::stable_sort(s->rows.begin(), s->rows.end(), [](const LineRow& a, const LineRow& b) {
    return a.address != b.address ? a.address < b.address : a.endSequence > b.endSequence;
  });
  s->rowIndexMs = MsSince(t0);
}

Subject* Open(Which which) {
  static Subject s;
  if (s.file && s.which == which) return &s;
  Close(&s);
  s = Subject();
  s.which = which;
  s.arm = which == kLarge;
  s.path = which == kLarge ? std::string(ELF_BENCH_FIXTURE) : elfbench::HostCopy("zelta_host_query.elf");
  if (s.path.empty()) {
    s.error = "host binary missing (set ZELTA_BENCH_HOST)";
    return &s;
  }
  // The ARM program is read as the core host configures it: Thumb bits off.
  static const ELF_SERVICES kThumb = {[]() -> U32 { return 2; }, nullptr, nullptr};
  ELF_SetServices(s.arm ? &kThumb : nullptr);
  auto t0 = std::chrono::steady_clock::now();
  s.file = ELFAPI_Open(s.path.c_str(), 1);
  s.openMs = MsSince(t0);
  if (!s.file) {
    s.error = "cannot open " + s.path;
    return &s;
  }
  ELFAPI_SetProgramFile(s.file);
  ELFAPI_SetCurrentFile(s.file);
  PickAddresses(&s);
  PickNames(&s);
  IndexRows(&s);
  // The first by-name lookup demangles the whole symbol table once.
  t0 = std::chrono::steady_clock::now();
  ELFAPI_FindElfSymByName("");
  s.nameIndexMs = MsSince(t0);
  if (s.addrs.empty() || s.names.empty()) s.error = "no function symbols or names in " + s.path;
  return &s;
}

const LineRow* LineAt(const Subject& s, U64 addr) {
  auto up = std::upper_bound(s.rows.begin(), s.rows.end(), addr,
                             [](U64 a, const LineRow& r) { return a < r.address; });
  if (up == s.rows.begin() || (up - 1)->endSequence) return nullptr;
  return &*(up - 1);
}

bool Ready(benchmark::State& state, Subject* s) {
  if (!s->error.empty()) {
    state.SkipWithError(s->error.c_str());
    return false;
  }
  return true;
}

void Finish(benchmark::State& state, const Subject& s, size_t hits) {
  state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)kLookups);
  state.counters["hit%"] = 100.0 * (double)hits / (double)kLookups;
  state.counters["openMs"] = s.openMs;
}

void BM_FuncAtAddr(benchmark::State& state, Which which) {
  Subject* s = Open(which);
  if (!Ready(state, s)) return;
  for (auto _ : state) {
    for (U64 a : s->addrs) {
      U32 idx = ELFAPI_FindFuncSymAtAddr(s->file, a, false);
      const char* name = idx == ~0U ? nullptr : ELFAPI_GetElfSymName(s->file, idx);
      benchmark::DoNotOptimize(name);
    }
  }
  // Hits: the symbol found covers the address.
  size_t hits = 0;
  for (U64 a : s->addrs) {
    U32 idx = ELFAPI_FindFuncSymAtAddr(s->file, a, false);
    const ELF_SYM* sym = idx == ~0U ? nullptr : ELFAPI_GetSymTabEntry(s->file, idx);
    if (sym && a >= ELFAPI_GetSymValueAligned(sym) && a < ELFAPI_GetSymValueAligned(sym) + sym->size) hits++;
  }
  Finish(state, *s, hits);
}

// The project's own look-up (the program information model's line table,
// ELF_GetSrcLocAtAddr), on the same program opened as the debugger opens it;
// hits agree with the reader's rows (lineAgree%).
void BM_LineAtAddr(benchmark::State& state, Which which) {
  Subject* s = Open(which);
  if (!Ready(state, s)) return;
  auto t0 = std::chrono::steady_clock::now();
  if (ELF_Open(QString::fromStdString(s->path)) != 0) {
    state.SkipWithError(("the program model cannot open " + s->path).c_str());
    return;
  }
  const double modelMs = MsSince(t0);
  size_t hits = 0, agree = 0;
  for (auto _ : state) {
    hits = 0;
    for (U64 a : s->addrs) {
      const CSrcLoc loc = ELF_GetSrcLocAtAddr(a);
      benchmark::DoNotOptimize(loc);
      if (loc.line) hits++;
    }
  }
  for (U64 a : s->addrs) {
    const LineRow* r = LineAt(*s, a);
    if (r && r->line && ELF_GetSrcLocAtAddr(a).line == r->line) agree++;
  }
  ELF_Close();
  // The model's close leaves no program file: the other benchmarks go on
  // with the reader's own.
  ELFAPI_SetProgramFile(s->file);
  ELFAPI_SetCurrentFile(s->file);
  Finish(state, *s, hits);
  state.counters["lineAgree%"] = hits ? 100.0 * (double)agree / (double)hits : 0;
  state.counters["modelOpenMs"] = modelMs;
}

void BM_SymByName(benchmark::State& state, Which which) {
  Subject* s = Open(which);
  if (!Ready(state, s)) return;
  size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const std::string& name : s->names) {
      I32 idx = ELFAPI_FindElfSymByName(name.c_str());
      benchmark::DoNotOptimize(idx);
      if (idx >= 0) hits++;
    }
  }
  Finish(state, *s, hits);
  state.counters["indexMs"] = s->nameIndexMs;
}

// Milliseconds of one addr2line -f run over the addresses in input, output
// discarded; -1 when it fails.
double RunAddr2line(const std::string& tool, const std::string& file, const std::string& input) {
  std::string cmd = tool + " -f -e '" + file + "' < '" + input + "' > /dev/null 2>&1";
  auto t0 = std::chrono::steady_clock::now();
  int rc = system(cmd.c_str());
  return rc == 0 ? MsSince(t0) : -1;
}

std::string WriteAddrs(const std::vector<U64>& addrs, size_t count, const char* name) {
  std::string path = std::string(ZELTA_BINARY_DIR) + "/bench/" + name;
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return "";
  for (size_t i = 0; i < count && i < addrs.size(); i++) fprintf(f, "0x%llx\n", (unsigned long long)addrs[i]);
  fclose(f);
  return path;
}

// Share of the addresses where addr2line names a line and our lookup finds
// the same line number (-1 when its output cannot be read): the figures
// compare like with like.
double LineAgreement(const Subject& s, const std::string& tool, const std::string& input) {
  std::string out = input + ".out";
  std::string cmd = tool + " -f -e '" + s.path + "' < '" + input + "' > '" + out + "' 2>/dev/null";
  if (system(cmd.c_str()) != 0) return -1;
  FILE* f = fopen(out.c_str(), "r");
  if (!f) return -1;
  char func[4096];
  char where[4096];
  size_t compared = 0;
  size_t agreed = 0;
  for (size_t i = 0; i < s.addrs.size() && fgets(func, sizeof func, f) && fgets(where, sizeof where, f); i++) {
    const char* colon = strrchr(where, ':');
    U32 line = colon ? (U32)strtoul(colon + 1, nullptr, 10) : 0;
    if (!line) continue;
    compared++;
    const LineRow* r = LineAt(s, s.addrs[i]);
    if (r && r->line == line) agreed++;
  }
  fclose(f);
  remove(out.c_str());
  return compared ? 100.0 * (double)agreed / (double)compared : -1;
}

void BM_Addr2line(benchmark::State& state, Which which) {
  Subject* s = Open(which);
  if (!Ready(state, s)) return;
  std::string tool = s->arm ? "arm-none-eabi-addr2line" : "addr2line";
  bool large = which == kLarge;
  std::string all = WriteAddrs(s->addrs, kLookups, large ? "query_addrs_large.txt" : "query_addrs_host.txt");
  std::string one = WriteAddrs(s->addrs, 1, large ? "query_addr1_large.txt" : "query_addr1_host.txt");
  // A run for a single address: the time it takes to read the file.
  double startMs = one.empty() ? -1 : RunAddr2line(tool, s->path, one);
  if (all.empty() || startMs < 0) {
    state.SkipWithError((tool + " failed").c_str());
    return;
  }
  double totalMs = 0;
  for (auto _ : state) {
    double ms = RunAddr2line(tool, s->path, all);
    if (ms < 0) {
      state.SkipWithError((tool + " failed").c_str());
      return;
    }
    totalMs += ms;
  }
  state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)kLookups);
  state.counters["lineAgree%"] = LineAgreement(*s, tool, all);
  double runMs = totalMs / (double)state.iterations();
  state.counters["startMs"] = startMs;
  // Its rate once the file is read, the fairer figure beside ours.
  state.counters["lookups/s after start"] = runMs > startMs ? kLookups / ((runMs - startMs) / 1000.0) : 0;
}

}  // namespace

BENCHMARK_CAPTURE(BM_FuncAtAddr, large, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LineAtAddr, large, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SymByName, large, kLarge)->Unit(benchmark::kMillisecond);
// addr2line runs in a child process: only wall time means anything.
BENCHMARK_CAPTURE(BM_Addr2line, large, kLarge)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchquick::Iterations(2));
BENCHMARK_CAPTURE(BM_FuncAtAddr, host, kHost)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LineAtAddr, host, kHost)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SymByName, host, kHost)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Addr2line, host, kHost)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchquick::Iterations(2));
BENCHMARK_MAIN();
