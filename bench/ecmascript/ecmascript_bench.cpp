// The script engine beside duktape on the same scripts. Warm cases compile
// and run in a fresh context or heap of this process (set-up not timed);
// cycle cases time a context's whole life (create, run, destroy) as a
// program that runs many small scripts sees it; cold cases run each script
// file once in a new process, es_run (also under the program's heap policy)
// beside the duk command, and report the wall time, the user time, the whole
// process's peak resident size and the part of it above the program's own
// floor; es_floor on the empty script is the time of a program on Qt Core
// that runs no script. With --heap-policy the warm and cycle cases run under
// the program's heap policy too.
#include "ecmascript/es.h"
#include "foundation/os/alloc.h"

#include <benchmark/benchmark.h>

#include "common/bench_quick.h"
#include <duktape.h>

#include <QFile>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* const kFib = "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } fib(25)";

const char* const kStrings =
    "var s = ''; for (var i = 0; i < 2000; i++) { s += 'item' + i + ';'; } "
    "var parts = []; for (var j = 0; j < 500; j++) parts.push('p' + j); s.length + parts.join(',').length";

const char* const kProperties =
    "var pts = []; for (var i = 0; i < 200; i++) pts[i] = {x: i, y: i * 2, z: 0, tag: 'p'}; "
    "var sum = 0; for (var k = 0; k < 50; k++) for (var i = 0; i < 200; i++) { var p = pts[i]; "
    "p.z = p.x + p.y; sum += p.z; p.x = p.y - k; } sum";

const char* const kSort =
    "var a = []; var seed = 1; for (var i = 0; i < 1000; i++) { seed = (seed * 16807) % 2147483647; "
    "a[i] = seed % 100000; } a.sort(function (x, y) { return x - y; }); a[0] + ',' + a[999]";

void Ours(benchmark::State& state, const char* script) {
  QString text = QString::fromLatin1(script);
  for (auto _ : state) {
    state.PauseTiming();
    ESContext* cx = ES_CreateContext();
    state.ResumeTiming();
    ESCompletion r = cx->Evaluate(QStringLiteral("bench.js"), text);
    if (r.type != 0) state.SkipWithError("script error");
    benchmark::DoNotOptimize(r.value);
    state.PauseTiming();
    delete cx;
    state.ResumeTiming();
  }
}

void Duktape(benchmark::State& state, const char* script) {
  for (auto _ : state) {
    state.PauseTiming();
    duk_context* ctx = duk_create_heap_default();
    state.ResumeTiming();
    if (duk_peval_string(ctx, script) != 0) state.SkipWithError("script error");
    state.PauseTiming();
    duk_destroy_heap(ctx);
    state.ResumeTiming();
  }
}

// A context's whole life, as a program running one small script after
// another pays for it.
void OursCycle(benchmark::State& state, const char* script) {
  QString text = QString::fromLatin1(script);
  for (auto _ : state) {
    ESContext* cx = ES_CreateContext();
    ESCompletion r = cx->Evaluate(QStringLiteral("bench.js"), text);
    if (r.type != 0) state.SkipWithError("script error");
    benchmark::DoNotOptimize(r.value);
    delete cx;
  }
}

void DuktapeCycle(benchmark::State& state, const char* script) {
  for (auto _ : state) {
    duk_context* ctx = duk_create_heap_default();
    if (duk_peval_string(ctx, script) != 0) state.SkipWithError("script error");
    duk_destroy_heap(ctx);
  }
}

QByteArray ColdScript(const char* name) {
  QFile f(QStringLiteral(ES_COLD_DIR "/%1.js").arg(QString::fromLatin1(name)));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void OursFile(benchmark::State& state, const char* name) {
  QByteArray text = ColdScript(name);
  Ours(state, text.constData());
}

void DuktapeFile(benchmark::State& state, const char* name) {
  QByteArray text = ColdScript(name);
  Duktape(state, text.constData());
}

// One run of a program on a script file in a new process, under /usr/bin/time:
// a child's peak resident size as wait4 reports it would include this
// process's own, which the warm cases make large. False when it did not run
// or the script failed; the wall time, the peak resident size and the user
// time otherwise.
bool SpawnTimed(const char* program, const char* option, const std::string& path, char* report, double* wall,
                long* kib, double* userSeconds) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[9] = {const_cast<char*>("/usr/bin/time"), const_cast<char*>("-f"), const_cast<char*>("%M %U"),
                   const_cast<char*>("-o"), report, const_cast<char*>(program)};
  int at = 6;
  if (option) argv[at++] = const_cast<char*>(option);
  argv[at++] = const_cast<char*>(path.c_str());
  argv[at] = nullptr;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, "/usr/bin/time", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  *wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  FILE* f = fopen(report, "r");
  if (!f) return false;
  const bool read = fscanf(f, "%ld %lf", kib, userSeconds) == 2;
  fclose(f);
  return read;
}

// The peak resident size is the whole process's: the program's floor (the
// shared libraries it maps, the runtime's start-up) and the script's own
// memory. The floor is the same program's peak on the empty script, so
// above_floor_KiB is what the script itself cost.
void ColdRun(benchmark::State& state, const char* program, const char* option, const char* name) {
  std::string path = std::string(ES_COLD_DIR "/") + name + ".js";
  char report[] = "/tmp/es_cold_XXXXXX";
  int fd = mkstemp(report);
  if (fd < 0 || access("/usr/bin/time", X_OK) != 0) {
    state.SkipWithError("needs /usr/bin/time and a temporary file");
    return;
  }
  close(fd);
  double wall = 0, seconds = 0;
  long floor = 0;
  if (!SpawnTimed(program, option, ES_COLD_DIR "/empty.js", report, &wall, &floor, &seconds)) {
    unlink(report);
    state.SkipWithError("the program does not run the empty script");
    return;
  }
  long peak = 0;
  double user = 0;
  for (auto _ : state) {
    long kib = 0;
    if (!SpawnTimed(program, option, path, report, &wall, &kib, &seconds)) {
      state.SkipWithError("the script failed");
      break;
    }
    state.SetIterationTime(wall);
    peak = std::max(peak, kib);
    user += seconds * 1e3;
  }
  unlink(report);
  state.counters["peak_KiB"] = static_cast<double>(peak);
  state.counters["floor_KiB"] = static_cast<double>(floor);
  state.counters["above_floor_KiB"] = static_cast<double>(std::max(0L, peak - floor));
  state.counters["user_ms"] = benchmark::Counter(user, benchmark::Counter::kAvgIterations);
}

void ColdOurs(benchmark::State& state, const char* name) { ColdRun(state, ES_RUN_PATH, nullptr, name); }
void ColdOursPolicy(benchmark::State& state, const char* name) {
  ColdRun(state, ES_RUN_PATH, "--heap-policy", name);
}
void ColdDuk(benchmark::State& state, const char* name) { ColdRun(state, "duk", nullptr, name); }
void ColdFloor(benchmark::State& state, const char* name) { ColdRun(state, ES_FLOOR_PATH, nullptr, name); }

void OursCycleFile(benchmark::State& state, const char* name) {
  QByteArray text = ColdScript(name);
  OursCycle(state, text.constData());
}

void DuktapeCycleFile(benchmark::State& state, const char* name) {
  QByteArray text = ColdScript(name);
  DuktapeCycle(state, text.constData());
}

#define ES_COLD_CASE(name)                                                                              \
  BENCHMARK_CAPTURE(ColdOurs, name, #name)->UseManualTime()->Iterations(benchquick::Iterations(5))->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(ColdOursPolicy, name, #name)->UseManualTime()->Iterations(benchquick::Iterations(5))->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(ColdDuk, name, #name)->UseManualTime()->Iterations(benchquick::Iterations(5))->Unit(benchmark::kMillisecond);  \
  BENCHMARK_CAPTURE(OursCycleFile, name, #name)->Unit(benchmark::kMillisecond);                         \
  BENCHMARK_CAPTURE(DuktapeCycleFile, name, #name)->Unit(benchmark::kMillisecond);                      \
  BENCHMARK_CAPTURE(OursFile, name, #name)->Unit(benchmark::kMillisecond);                              \
  BENCHMARK_CAPTURE(DuktapeFile, name, #name)->Unit(benchmark::kMillisecond)

ES_COLD_CASE(empty);
BENCHMARK_CAPTURE(ColdFloor, empty, "empty")->UseManualTime()->Iterations(benchquick::Iterations(5))->Unit(benchmark::kMillisecond);
ES_COLD_CASE(objects);
ES_COLD_CASE(strings);
ES_COLD_CASE(arrays);
ES_COLD_CASE(closures);

BENCHMARK_CAPTURE(Ours, fib25, kFib)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Duktape, fib25, kFib)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, strings, kStrings)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Duktape, strings, kStrings)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, properties, kProperties)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Duktape, properties, kProperties)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, sort1000, kSort)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Duktape, sort1000, kSort)->Unit(benchmark::kMillisecond);

// Small scripts, each in a context of its own from creation to destruction.
const char* const kTiny[] = {
    "1 + 2",
    "var o = {a: 1, b: 2}; o.a + o.b",
    "'abc'.toUpperCase() + 'def'.length",
    "[3, 1, 2].sort().join(',')",
    "function f(x) { return x * x; } f(12)",
    "var s = 0; for (var i = 0; i < 100; i++) s += i; s",
    "Math.max(1, 5, 3) + Math.floor(2.5)",
    "var a = []; for (var i = 0; i < 50; i++) a.push(i); a.length",
};
BENCHMARK_CAPTURE(OursCycle, tiny0, kTiny[0]);
BENCHMARK_CAPTURE(DuktapeCycle, tiny0, kTiny[0]);
BENCHMARK_CAPTURE(OursCycle, tiny1, kTiny[1]);
BENCHMARK_CAPTURE(DuktapeCycle, tiny1, kTiny[1]);
BENCHMARK_CAPTURE(OursCycle, tiny2, kTiny[2]);
BENCHMARK_CAPTURE(DuktapeCycle, tiny2, kTiny[2]);
BENCHMARK_CAPTURE(OursCycle, tiny3, kTiny[3]);
BENCHMARK_CAPTURE(DuktapeCycle, tiny3, kTiny[3]);
BENCHMARK_CAPTURE(OursCycle, tiny4, kTiny[4]);
BENCHMARK_CAPTURE(DuktapeCycle, tiny4, kTiny[4]);
BENCHMARK_CAPTURE(OursCycle, tiny5, kTiny[5]);
BENCHMARK_CAPTURE(DuktapeCycle, tiny5, kTiny[5]);
BENCHMARK_CAPTURE(OursCycle, tiny6, kTiny[6]);
BENCHMARK_CAPTURE(DuktapeCycle, tiny6, kTiny[6]);
BENCHMARK_CAPTURE(OursCycle, tiny7, kTiny[7]);
BENCHMARK_CAPTURE(DuktapeCycle, tiny7, kTiny[7]);
BENCHMARK_CAPTURE(OursCycle, fib25, kFib)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DuktapeCycle, fib25, kFib)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--heap-policy") == 0) {
      SYS_MEM_SetHeapPolicy();
      for (int j = i; j + 1 < argc; j++) argv[j] = argv[j + 1];
      argc--;
      break;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
