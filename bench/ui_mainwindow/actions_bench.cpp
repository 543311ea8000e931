// actions_bench.cpp: UpdateActions runs at every halt, step and focus change;
// beside it the least any such run does: a loop that writes the enabled
// state and the marker of the same actions and nothing else.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QHash>
#include <QVector>

#include "commands/cmdtable.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_actions.h"

namespace {

// The commands of every rule that has an action.
QVector<I32> RuleCommands() {
  QHash<QString, I32> ids;
  for (I32 id = 0; id < CMD_NUM_COMMANDS; id++) ids.insert(CMD_FindInfo(id).ActionName, id);
  QVector<I32> out;
  for (int g = 0; g < MWR_GROUPS; g++) {
    int n = 0;
    const MW_ACTION_RULE* rules = MW_GetActionRules(g, &n);
    for (int i = 0; i < n; i++) {
      const I32 id = ids.value(QString::fromLatin1(rules[i].action), -1);
      if (id >= 0 && CMD_GetAction(id)) out.append(id);
    }
  }
  return out;
}

void BM_UpdateActions(benchmark::State& state) {
  CMainWindow* w = GetMainWindow();
  for (auto _ : state) w->UpdateActions();
}
BENCHMARK(BM_UpdateActions)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_PlainEnabledLoop(benchmark::State& state) {
  const QVector<I32> ids = RuleCommands();
  for (auto _ : state)
    for (I32 id : ids) CMD_SetEnabled(id, CMD_IsEnabled(id));
  state.counters["actions"] = ids.size();
}
BENCHMARK(BM_PlainEnabledLoop)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
