// The project-script interpreter: loading a generated project with 200
// settings lines (registration of every constant and command, and the
// parse; every settings write reloads the script), running its
// OnProjectLoad against natives that do nothing, and a 1,000,000-iteration
// arithmetic loop beside duktape running the same loop.
#include <benchmark/benchmark.h>

#include <QStringList>

#include "commands/cmdtable.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/appvars.h"
#include "script/screvents.h"
#include "script/scrhost.h"
#include "script/scrservices.h"

#ifdef ZELTA_HAVE_DUKTAPE
#include <duktape.h>
#endif

namespace {

// Times the interpreter with command functions that do no work, so the cost measured is that of
// loading and running script text. The benchmarks follow one order over module-wide state: install
// the services, load a script, call into it, release it. What lies outside the timed loop decides
// what is measured: the first benchmark loads inside it, the others load once before it. The
// duktape comparison uses a heap of its own and shares nothing with these services.
U64 _Noop(const U64*) { return 0; }
// Every command that has a script API gets the same no-op, and the rest get null. The cast goes
// through a plain function pointer because the two signatures differ.
CMD_API_FUNC _NoopApi(I32 id) {
  return CMD_FindInfo(id).HasScriptApi ? reinterpret_cast<CMD_API_FUNC>(reinterpret_cast<void (*)()>(&_Noop))
                                       : nullptr;
}
const CMD_SERVICES _cmd = {_NoopApi, nullptr};
// Ids outside 0 to APPVAR_COUNT - 1 give null instead of reading past the table.
const char* _VarName(int id) { return id >= 0 && id < APPVAR_COUNT ? APPVAR_Rows[id].name : nullptr; }
const SCR_SYSVAR_SERVICES _vars = {_VarName, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

QString _Project() {
  static const char* const lines[] = {
      "Project.SetDevice (\"STM32F407IG\");", "Project.SetHostIF (\"USB\", \"123456\");",
      "Project.SetTargetIF (\"SWD\");",       "Project.SetTIFSpeed (\"4 MHz\");",
      "Edit.SysVar (VAR_ACCESS_WIDTH, AW_WORD);", "Project.AddSearchPath (\"$(ProjectDir)/src\");",
      "Break.SetOnSrc (\"main.c:42\");",      "Window.Add (\"Watched Data\", \"counter\");",
  };
  QStringList settings;
  // 199 is 24 * 8 + 7, so the first seven templates appear 25 times and Window.Add 24 times;
  // File.Open below makes the 200th line.
  for (int i = 0; i < 199; i++) settings << QString::fromLatin1(lines[i % 8]);
  settings << "File.Open (\"$(ProjectDir)/app.elf\");";
  return SCR_GenerateProjectScript("/p/demo.vxdebug", nullptr, settings);
}

void BM_LoadGeneratedProject(benchmark::State& state) {
  MSG_Init();
  CMD_SetServices(&_cmd);
  SCR_SetSysVarServices(&_vars);
  const QString text = _Project();
  for (auto _ : state)
    if (SCR_LoadScript(text) != 0) state.SkipWithError("load failed");
  SCR_Release();
}
BENCHMARK(BM_LoadGeneratedProject)->Unit(benchmark::kMillisecond);

void BM_RunOnProjectLoad(benchmark::State& state) {
  MSG_Init();
  CMD_SetServices(&_cmd);
  SCR_SetSysVarServices(&_vars);
  // Loaded once before the loop, so parsing is not part of the measured time.
  if (SCR_LoadScript(_Project()) != 0) state.SkipWithError("load failed");
  for (auto _ : state)
    if (SCR_CallEventFunction(SCR_EVENT_ON_PROJECT_LOAD) != 0) state.SkipWithError("run failed");
  SCR_Release();
}
BENCHMARK(BM_RunOnProjectLoad)->Unit(benchmark::kMillisecond);

void BM_ArithmeticLoop(benchmark::State& state) {
  CMD_SetServices(&_cmd);
  // The sum of 3i - (i >> 2) for i below 1,000,000 is 1,374,999,000,000, which needs the I64. It
  // is still exact in the double that duktape computes with.
  if (SCR_LoadScript("I64 F() { I64 i; I64 s; i = 0; s = 0;\n"
                     "  while (i < 1000000) { s = s + (i * 3) - (i >> 2); i = i + 1; }\n"
                     "  return s; }\n") != 0)
    state.SkipWithError("load failed");
  I64 r = 0;
  for (auto _ : state) {
    SCR_CallFunction("F", 0, {}, &r);
    benchmark::DoNotOptimize(r);
  }
  SCR_Release();
}
BENCHMARK(BM_ArithmeticLoop)->Unit(benchmark::kMillisecond);

#ifdef ZELTA_HAVE_DUKTAPE
void BM_ArithmeticLoopDuktape(benchmark::State& state) {
  duk_context* ctx = duk_create_heap_default();
  for (auto _ : state) {
    duk_eval_string(ctx, "(function () { var i = 0, s = 0;\n"
                         "  while (i < 1000000) { s = s + (i * 3) - (i >> 2); i = i + 1; }\n"
                         "  return s; })()");
    benchmark::DoNotOptimize(duk_get_number(ctx, -1));
    // The evaluation leaves its result on the value stack; without the pop the stack would grow by
    // one entry per iteration.
    duk_pop(ctx);
  }
  duk_destroy_heap(ctx);
}
BENCHMARK(BM_ArithmeticLoopDuktape)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
