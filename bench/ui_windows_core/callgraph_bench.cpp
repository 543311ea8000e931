// The call graph window on 20,000 generated functions with the Cortex-M3
// core plug-in: its Init up to the first painted tree, grouped by root
// functions and not, beside the core's build alone and objdump on the same
// file; expanding 100 callees; a rebuild that keeps 500 expanded paths; and
// sorting the 20,000 top-level rows by Stack Total.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <string>

#include "core/callgraph.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "elf/parser/elf_query.h"
#include "elf/parser/elf_services.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/core/callgraphwindow.h"

namespace {

const ELF_SERVICES kCgElf = {Core::GetInstAlign, Core::GetSPIndex, Core::GetPCIndex};
const std::string kCgProgram = std::string(ZELTA_BINARY_DIR) + "/bench/windows_core/gen_20000.elf";

void _BeginReset() {
  if (CCallGraphWindow* w = CCallGraphWindow::Existing()) w->GetModel()->BeginResetModel();
}
void _EndReset() {
  if (CCallGraphWindow* w = CCallGraphWindow::Existing()) w->GetModel()->EndResetModel();
}
const CallGraph::HOOKS kCgHooks = {_BeginReset, _EndReset, nullptr, nullptr};

// The program open, its code analysed, the window shown; null on failure.
CCallGraphWindow* Window() {
  static CCallGraphWindow* w = nullptr;
  if (w) return w;
  ELF_SetServices(&kCgElf);
  if (ELF_Open(QString::fromStdString(kCgProgram)) != 0) return nullptr;
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  COREHOST_SelectInputs()->Interactive = false;
  CORE_PLUGIN_CONFIG c;
  if (COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c) != 0 || COREHOST_InitPlugin(&c) != 0) return nullptr;
  const ELF_SECTION_SPAN* r = ELFAPI_GetCodeRanges();
  for (U32 i = 0; i < ELFAPI_GetCodeRangeCount(); i++) Core::AnalyzeAdd(r[i].address, r[i].address + r[i].size);
  CallGraph::SetHooks(&kCgHooks);
  w = CCallGraphWindow::Instance(nullptr);
  w->resize(900, 700);
  w->show();
  QApplication::processEvents();
  w->OnProgramFileOpened(QString::fromStdString(kCgProgram));
  return w;
}

void Paint(CCallGraphWindow* w) {
  w->GetView()->viewport()->repaint();
  QApplication::processEvents();
}

// Paint, then let the deferred work of a reset (the header's relayout and
// totals passes, on a 10 ms timer) finish, so that it is not counted in the
// step measured next.
void Settle(CCallGraphWindow* w) {
  Paint(w);
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(200)) QApplication::processEvents();
}

void Grouping(CCallGraphWindow* w, bool byRoot) {
  APPVAR_Set(PREF_CG_GROUP_BY_ROOT_FUNCS, byRoot ? 1 : 0);
  w->SetPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, byRoot ? 1 : 0);
}

void BM_CallGraphCoreInit(benchmark::State& state) {
  CCallGraphWindow* w = Window();
  if (!w) return state.SkipWithError("program or plug-in missing");
  Grouping(w, state.range(0) != 0);
  // The core's build alone: the model is not told.
  CallGraph::SetHooks(nullptr);
  w->GetModel()->BeginResetModel();
  for (auto _ : state) CallGraph::Init();
  w->GetModel()->EndResetModel();
  CallGraph::SetHooks(&kCgHooks);
  state.counters["functions"] = (double)ELFAPI_CallGraph.nodeCount;
  state.counters["top_level"] = (double)CallGraph::TopLevel().size();
}
BENCHMARK(BM_CallGraphCoreInit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CallGraphWindowInitPainted(benchmark::State& state) {
  CCallGraphWindow* w = Window();
  if (!w) return state.SkipWithError("program or plug-in missing");
  Grouping(w, state.range(0) != 0);
  for (auto _ : state) {
    w->Init();
    Paint(w);
  }
  state.counters["top_level"] = (double)w->GetModel()->rowCount();
}
BENCHMARK(BM_CallGraphWindowInitPainted)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CallGraphObjdump(benchmark::State& state) {
  const std::string cmd = "arm-none-eabi-objdump -d " + kCgProgram + " >/dev/null";
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (system(cmd.c_str()) != 0) return state.SkipWithError("objdump failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
BENCHMARK(BM_CallGraphObjdump)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first top-level rows with callees, expanded one after the other.
void BM_CallGraphExpand100(benchmark::State& state) {
  CCallGraphWindow* w = Window();
  if (!w) return state.SkipWithError("program or plug-in missing");
  Grouping(w, false);
  QAbstractItemModel* m = w->GetView()->model();
  for (auto _ : state) {
    state.PauseTiming();
    w->Init();
    Settle(w);
    state.ResumeTiming();
    int expanded = 0;
    for (int r = 0; r < m->rowCount() && expanded < 100; r++) {
      const QModelIndex i = m->index(r, 0);
      if (!m->hasChildren(i)) continue;
      w->GetView()->expand(i);
      expanded++;
    }
    Paint(w);
  }
}
BENCHMARK(BM_CallGraphExpand100)->Unit(benchmark::kMillisecond);

void BM_CallGraphRebuild500Paths(benchmark::State& state) {
  CCallGraphWindow* w = Window();
  if (!w) return state.SkipWithError("program or plug-in missing");
  Grouping(w, false);
  w->Init();
  QAbstractItemModel* m = w->GetView()->model();
  int expanded = 0;
  for (int r = 0; r < m->rowCount() && expanded < 500; r++) {
    const QModelIndex i = m->index(r, 0);
    if (!m->hasChildren(i)) continue;
    w->GetView()->expand(i);
    expanded++;
  }
  for (auto _ : state) {
    w->OnInstCacheUpdated();
    Paint(w);
  }
  state.counters["paths"] = (double)w->SavedPaths().size();
}
BENCHMARK(BM_CallGraphRebuild500Paths)->Unit(benchmark::kMillisecond);

void BM_CallGraphSortByStackTotal(benchmark::State& state) {
  CCallGraphWindow* w = Window();
  if (!w) return state.SkipWithError("program or plug-in missing");
  Grouping(w, false);
  w->Init();
  bool descending = true;
  for (auto _ : state) {
    w->GetView()->sortByColumn(CALLGRAPH_COL_STACK_TOTAL, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    descending = !descending;
  }
  state.counters["rows"] = (double)w->GetModel()->rowCount();
}
BENCHMARK(BM_CallGraphSortByStackTotal)->Unit(benchmark::kMillisecond);

}  // namespace
