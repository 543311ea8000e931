// Program load benchmark: the reader's own open (ELFAPI_Open with its
// debugging information) and a whole ELF_Open (the reader and the program
// information store, as the debugger loads a program) of the generated
// program of 20,000 functions in a fresh process, beside gdb-multiarch
// reading all of its symbols (-batch -readnow) and opening it as usual,
// llvm-addr2line-14 answering one address and llvm-dwarfdump-14 dumping
// its units and line tables. The query rates beside gdb and llvm-addr2line-14 come from
// peer_queries.py. Each sample is one child process; its wall time and peak
// resident memory (wait4) are the figures.

#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "elf/parser/elf_api.h"
#include "elf/parser/elf_query.h"

namespace {

const char* kProgram = ELF_OPEN_FIXTURE;

bool Exists(const char* path) { return access(path, R_OK) == 0; }

// Bytes of the program's debugging sections.
double DwarfBytes() {
  static double bytes = -1;
  if (bytes >= 0) return bytes;
  bytes = 0;
  ELF_FILE* f = ELFAPI_Open(kProgram, 0);
  if (!f) return bytes;
  for (U32 i = 0; i < ELFAPI_GetSectionCount(f); i++) {
    const char* n = ELFAPI_GetSectionName(f, i);
    if (n && strncmp(n, ".debug_", 7) == 0) bytes += (double)ELFAPI_GetSectionFileSize(f, i);
  }
  ELFAPI_Close(f);
  return bytes;
}

// Runs argv with its output discarded; wall seconds, processor seconds
// (user and system: the machine may be busy) and peak KiB, or false.
bool RunChild(const std::vector<std::string>& args, double* secs, double* cpuSecs, long* peakKb) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage u;
  if (wait4(pid, &status, 0, &u) != pid) return false;
  *secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  *peakKb = u.ru_maxrss;
  *cpuSecs = (double)u.ru_utime.tv_sec + (double)u.ru_stime.tv_sec +
             ((double)u.ru_utime.tv_usec + (double)u.ru_stime.tv_usec) / 1e6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Measure(benchmark::State& state, const std::vector<std::string>& args) {
  if (!Exists(kProgram)) {
    state.SkipWithError("program missing: build the target elf_open_fixture");
    return;
  }
  long peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    double secs = 0, cpuSecs = 0;
    long kb = 0;
    if (!RunChild(args, &secs, &cpuSecs, &kb)) {
      state.SkipWithError(("failed: " + args[0]).c_str());
      return;
    }
    state.SetIterationTime(secs);
    cpu += cpuSecs;
    if (kb > peak) peak = kb;
  }
  state.counters["cpuMs"] = 1000.0 * cpu / (double)state.iterations();
  state.counters["peakMiB"] = peak / 1024.0;
  state.counters["dwarfMiB"] = DwarfBytes() / (1024.0 * 1024.0);
  if (DwarfBytes() > 0) state.counters["memPerDwarfByte"] = peak * 1024.0 / DwarfBytes();
}

void BM_ReaderOpenFreshProcess(benchmark::State& s) {
  Measure(s, {std::string(ZELTA_BINARY_DIR) + "/bench/open_once", "--reader", kProgram});
}
void BM_ElfOpenFreshProcess(benchmark::State& s) {
  Measure(s, {std::string(ZELTA_BINARY_DIR) + "/bench/open_once", kProgram});
}
void BM_GdbReadnow(benchmark::State& s) {
  Measure(s, {"gdb-multiarch", "-nx", "-batch", "-readnow", kProgram});
}
// gdb's usual open: its index of the names, the full symbols read on use.
void BM_GdbOpen(benchmark::State& s) { Measure(s, {"gdb-multiarch", "-nx", "-batch", kProgram}); }
// llvm-addr2line-14 opening the program for one query (address and line).
void BM_LlvmAddr2lineOneQuery(benchmark::State& s) {
  Measure(s, {"llvm-addr2line-14", "-f", "-e", kProgram, "0x8000"});
}
void BM_LlvmDwarfdump(benchmark::State& s) {
  Measure(s, {"llvm-dwarfdump-14", "--debug-info", "--debug-line", kProgram});
}

}  // namespace

BENCHMARK(BM_ReaderOpenFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(5));
BENCHMARK(BM_ElfOpenFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(5));
BENCHMARK(BM_GdbReadnow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(5));
BENCHMARK(BM_GdbOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(5));
BENCHMARK(BM_LlvmAddr2lineOneQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(5));
BENCHMARK(BM_LlvmDwarfdump)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(5));
BENCHMARK_MAIN();
