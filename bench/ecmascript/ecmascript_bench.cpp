// The script engine beside the duktape library on the same scripts: compile
// and run, a fresh context or heap for every run (set-up not timed).
#include "ecmascript/es.h"

#include <benchmark/benchmark.h>
#include <duktape.h>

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

BENCHMARK_CAPTURE(Ours, fib25, kFib)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Duktape, fib25, kFib)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, strings, kStrings)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Duktape, strings, kStrings)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, properties, kProperties)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Duktape, properties, kProperties)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, sort1000, kSort)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Duktape, sort1000, kSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
