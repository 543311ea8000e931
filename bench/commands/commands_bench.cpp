// commands_bench.cpp: console-line parsing over a mixed corpus and the scan
// for command calls in a project script of 2,000 lines.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <cstdlib>

#include "commands/cmdparse.h"
#include "commands/cmdtable.h"

namespace {

// Spellings differ on purpose: a space before the parenthesis or none, arguments with no
// parentheses at all, escaped quotes and a comma inside a string, empty string arguments.
const char* const _Corpus[] = {
    "File.Open (\"C:/work/app.elf\")", "Target.ReadU32 0x20000000", "view.source (\"main.c\")",
    "Util.Log (\"a \\\"quoted\\\" text, with a comma\")", "Debug.Continue()", "Edit.SysVar (VAR_X, \"text\")",
    "Break.Edit (\"main.c:12\", \"i > 3\", 0, 2, \"\", \"hit\", \"\")", "Trace (x)", "Window.Add (Watch, counter)",
    "Nothing.Here 1 2 3",
};

// Built on the first call and kept for the life of the process. QApplication must exist before any
// QWidget, and it holds on to argc and argv, hence the statics. The final 0 of setenv keeps a
// platform already set in the environment.
QWidget* _BoundForm() {
  static int argc = 1;
  static char name[] = "commands_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  static QWidget* form = [] {
    QWidget* w = new QWidget;
    // Ids without a name get no action; the rest must exist before CMD_BindActions receives the
    // form.
    for (I32 id = 0; id <= CMD_LAST_ID; id++)
      if (!CMD_GetName(id).isEmpty()) (new QAction(w))->setObjectName(CMD_FindInfo(id).ActionName);
    CMD_BindActions(w);
    return w;
  }();
  return form;
}

void BM_ParseConsoleLine(benchmark::State& state) {
  // Called ahead of the timed loop, so the one-time set-up is not measured.
  _BoundForm();
  QStringList lines;
  for (const char* l : _Corpus) lines << QString::fromLatin1(l);
  for (auto _ : state) {
    for (const QString& line : lines) {
      QString error;
      bool ok;
      benchmark::DoNotOptimize(CMD_ParseConsoleLine(line, &error, &ok));
    }
  }
  // Counts lines, not passes: ten per iteration.
  state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_ParseConsoleLine);

void BM_FindCommandsInLines(benchmark::State& state) {
  QStringList script;
  for (int i = 0; i < 2000; i++) {
    // Each kind makes up 400 of the 2,000 lines; i = 6 gives a Break.SetOnSrc call with main.c:6,
    // i = 7 a blank line.
    switch (i % 5) {
      case 0: script << QStringLiteral("  Project.AddSvdFile (\"dev%1.svd\");").arg(i); break;
      case 1: script << QStringLiteral("  Break.SetOnSrc (\"main.c:%1\");").arg(i); break;
      case 2: script << QString(); break;
      case 3: script << QStringLiteral("  // Util.Log (\"line %1\");").arg(i); break;
      default: script << QStringLiteral("  x = x + %1;").arg(i); break;
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(CMD_FindCommandsInLines(script));
  state.SetItemsProcessed(state.iterations() * script.size());
}
BENCHMARK(BM_FindCommandsInLines);

}  // namespace

BENCHMARK_MAIN();
