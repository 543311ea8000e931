// plugins_bench.cpp: script plug-ins in the real program on the simulated
// Cortex-M3.
// - The RTOS script zkernel.js updating the task list of rtos_cm3_O2 (or
//   rtos64_cm3_O2, 64 tasks) halted at its checkpoint, beside the same
//   target reads issued straight through VXAPI (the floor: what the script
//   cannot avoid).
// - 10,000 instruction texts from a disassembly script's printInstAsm,
//   beside duktape evaluating the same call texts over the same script.
// - 10,000 update cycles with a task activation: the script context's heap
//   per cycle and the process's resident memory at the end (counters);
//   100 cycles in the quick form (bench_quick.h).
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"
#include <duktape.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/bench_app.h"
#include "common/qemu_gdb.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "plugins/jsmanager.h"
#include "plugins/jsplugin.h"
#include "plugins/rtoswindow.h"
#include "script/vxapi.h"
#include "ui/widgets/treeview.h"

namespace {

const char* const kZkernel = ZELTA_SOURCE_DIR "/platform/plugins/zkernel.js";

// ZELTA_RTOS_FIXTURE=rtos64_cm3_O2 runs the RTOS cases over 64 tasks.
std::string _RtosElf() {
  const char* name = getenv("ZELTA_RTOS_FIXTURE");
  return testcommon::FirmwareFile(name && *name ? name : "rtos_cm3_O2", ".elf");
}
U64 _Sym(const char* name) { return testcommon::NmSymbol(_RtosElf(), name); }

// rtos_cm3_O2 halted at its checkpoint with the RTOS script loaded; once.
bool _RtosAtCheckpoint() {
  static int state = 0;  // 0 not tried, 1 ready, -1 failed
  if (state) return state > 0;
  state = -1;
  if (!benchapp::PrepareSimSession(CORE_ID_CORTEX_M3, _RtosElf(), "VexoSim-CM3", false)) return false;
  CMainWindow* w = GetMainWindow();
  QSignalSpy complete(w, &CMainWindow::StartupComplete);
  benchapp::Run("Debug.Start");
  CDevice* d = GetDevice();
  if (!QTest::qWaitFor([&] { return complete.count() >= 1 && d->IsHalted(); }, 60000)) return false;
  const U64 checkpoint = _Sym("app_checkpoint") & ~1ull;
  benchapp::Run("Break.Set", {QStringLiteral("app_checkpoint")});
  benchapp::Run("Debug.Continue");
  (void)QTest::qWaitFor([&] { return !d->IsHalted(); }, 3000);
  if (!QTest::qWaitFor([&] { return d->IsHalted() && d->GetCurrentPC() == checkpoint; }, 60000)) return false;
  benchapp::Run("Break.ClearAll");
  APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 5000);
  benchapp::Run("Project.SetOSPlugin", {QString::fromLatin1(kZkernel)});
  if (!CJavaScriptManager::Instance()->GetRTOSPlugin() || !CRTOSWindow::Instance()) return false;
  CRTOSWindow::Instance()->Refresh(true);
  if (CRTOSWindow::Instance()->GetRowCount() < 5) return false;
  state = 1;
  return true;
}

// The task list through the script: its update fills the window.
void BM_RtosUpdateScript(benchmark::State& state) {
  if (!_RtosAtCheckpoint()) {
    state.SkipWithError("rtos_cm3_O2 did not halt at its checkpoint with the script loaded");
    return;
  }
  CRTOSWindow* w = CRTOSWindow::Instance();
  for (auto _ : state) w->Refresh(true);
  state.counters["tasks"] = w->GetRowCount();
}
BENCHMARK(BM_RtosUpdateScript)->Unit(benchmark::kMillisecond);

// The reads update makes, issued straight: the task count, the table, the
// running task; per task its pointer for each of the three fields asked,
// priority, state, the name's pointer and text.
void BM_RtosUpdateDirectReads(benchmark::State& state) {
  if (!_RtosAtCheckpoint()) {
    state.SkipWithError("rtos_cm3_O2 did not halt at its checkpoint with the script loaded");
    return;
  }
  const U64 count = _Sym("s_task_count"), table = _Sym("s_tasks"), current = _Sym("g_current");
  for (auto _ : state) {
    U32 n = 0, cur = 0, tasks[64] = {};
    VXAPI::ReadTargetMemory((I64)count, 4, &n, true);
    VXAPI::ReadTargetMemory((I64)table, 4 * std::min(n, 64u), tasks, true);
    VXAPI::ReadTargetMemory((I64)current, 4, &cur, true);
    for (U32 i = 0; i < n && i < 64; i++) {
      U32 task = 0, name = 0;
      U8 prio = 0, st = 0;
      char text[32];
      for (int k = 0; k < 3; k++) VXAPI::ReadTargetMemory((I64)(table + 4 * i), 4, &task, true);
      VXAPI::ReadTargetMemory((I64)task + 8, 1, &prio, true);
      VXAPI::ReadTargetMemory((I64)task + 9, 1, &st, true);
      VXAPI::ReadTargetMemory((I64)task + 4, 4, &name, true);
      VXAPI::ReadTargetMemory((I64)name, sizeof text, text, true);
      benchmark::DoNotOptimize(prio + st);
    }
    benchmark::DoNotOptimize(cur);
  }
}
BENCHMARK(BM_RtosUpdateDirectReads)->Unit(benchmark::kMillisecond);

// Update cycles as after a halt, each with a task activated and the CPU's
// context back: the heap the script's context holds afterwards, per cycle,
// and the resident memory at the end.
void BM_RtosUpdateCyclesHeap(benchmark::State& state) {
  if (!_RtosAtCheckpoint()) {
    state.SkipWithError("rtos_cm3_O2 did not halt at its checkpoint with the script loaded");
    return;
  }
  CRTOSWindow* w = CRTOSWindow::Instance();
  CJavaScript* p = CJavaScriptManager::Instance()->GetRTOSPlugin();
  CTreeView* list = w->GetTaskListView();
  auto* proxy = qobject_cast<QSortFilterProxyModel*>(list->model());
  const I64 before = p->GetContext()->HeapBytes();
  int cycles = 0;
  const int rounds = benchquick::Pick(10000, 100);
  for (auto _ : state) {
    for (int i = 0; i < rounds; i++) {
      w->Refresh(true);
      w->OnItemActivated(list, proxy->mapFromSource(w->GetModel(list->objectName())->index(1, 0)));
      w->ActivateTask(-1);
      if (i % 256 == 0) QCoreApplication::processEvents();
    }
    cycles += rounds;
  }
  QCoreApplication::processEvents();
  const I64 after = p->GetContext()->HeapBytes();
  long pages = 0, resident = 0;
  if (FILE* f = fopen("/proc/self/statm", "r")) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  state.counters["heap_bytes_per_cycle"] = cycles ? double(after - before) / cycles : 0;
  state.counters["heap_MiB_end"] = double(after) / (1024 * 1024);
  state.counters["rss_MiB_end"] = double(resident) * 4096 / (1024 * 1024);
  state.counters["stopped_calls"] = p->GetContext()->m_stopReason;
}
BENCHMARK(BM_RtosUpdateCyclesHeap)->Unit(benchmark::kMillisecond)->Iterations(1);

const char* const kDasmScript =
    "function init() {}\n"
    "function printInstAsm(address, aInst, mode) {\n"
    "  var w = aInst[0] + 256 * aInst[1] + 65536 * aInst[2] + 16777216 * aInst[3];\n"
    "  if ((aInst[0] & 0x7F) != 0x0B) return undefined;\n"
    "  return 'custom0 ' + w + ' @' + address;\n"
    "}\n"
    "function getInstInfo(address, aInst, mode) { return undefined; }\n";

// 10,000 instruction texts through the plug-in's printInstAsm.
void BM_PrintInstAsm10000(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("custom.js"));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return state.SkipWithError("temporary file");
  f.write(kDasmScript);
  f.close();
  if (CJavaScriptManager::Instance()->Load(PLUGINCMD_SCRIPT_DASM, path) != 0) return state.SkipWithError("script load");
  auto* p = static_cast<CJavaScriptDasm*>(CJavaScriptManager::Instance()->GetPlugin(path));
  QByteArray bytes("\x0B\x10\x20\x30", 4);
  QString text;
  for (auto _ : state)
    for (int i = 0; i < 10000; i++) {
      bytes[1] = (char)i;
      if (p->PrintInstAsm(0x80000000u + 4u * (U32)i, bytes, QString(), 0, &text) != 0) state.SkipWithError("no text");
    }
  CJavaScriptManager::Instance()->Unload(p);
}
BENCHMARK(BM_PrintInstAsm10000)->Unit(benchmark::kMillisecond);

// duktape evaluating the same call texts over the same script, the bytes put
// into the same global array first.
void BM_PrintInstAsm10000Duktape(benchmark::State& state) {
  duk_context* ctx = duk_create_heap_default();
  if (duk_peval_string(ctx, kDasmScript) != 0 || duk_peval_string(ctx, "var aInst = [0x0B, 0x10, 0x20, 0x30];") != 0)
    return state.SkipWithError("script error");
  duk_pop(ctx);
  char call[96];
  for (auto _ : state)
    for (int i = 0; i < 10000; i++) {
      duk_get_global_string(ctx, "aInst");
      duk_push_int(ctx, i & 0xFF);
      duk_put_prop_index(ctx, -2, 1);
      duk_pop(ctx);
      snprintf(call, sizeof call, "printInstAsm(0x%X, aInst, 0)\n", 0x80000000u + 4u * (unsigned)i);
      if (duk_peval_string(ctx, call) != 0) state.SkipWithError("call error");
      benchmark::DoNotOptimize(duk_get_string(ctx, -1));
      duk_pop(ctx);
    }
  duk_destroy_heap(ctx);
}
BENCHMARK(BM_PrintInstAsm10000Duktape)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchapp::RunWithMainWindow(argc, argv, ZELTA_BIN_DIR); }
