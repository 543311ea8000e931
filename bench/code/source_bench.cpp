// source_bench.cpp: the source files window's Init over the reader's large
// generated program (56 units with -g3), with readelf's dump of the same
// line tables beside it for scale; the CSV export of a 20,000-row document
// (formatting and writing), with python3's csv.writer on the same rows; the
// source window's action states per cursor move, a variable's tool tip, a
// mouse move where nothing shows, and the header bar of a file of 1,000
// functions.
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMouseEvent>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <vector>

#include "elf/parser/elf_services.h"
#include "foundation/files/vxfile.h"
#include "foundation/app/msgcatalog.h"
#include "proginfo/proginfo.h"
#include "ui/framework/framework.h"
#include "ui/widgets/widgets_hooks.h"
#include "ui/windows/code/sourceexport.h"
#include "ui/windows/code/srcfileswindow.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/widgets/tooltip.h"

namespace {

const std::string kLarge = ZELTA_BINARY_DIR "/bench/elf/large/large.elf";

bool _OpenLarge() {
  static int state = 0;
  if (state) return state > 0;
  state = ELF_Open(QString::fromStdString(kLarge)) == 0 ? 1 : -1;
  return state > 0;
}

void BM_SourceFilesInitLarge(benchmark::State& state) {
  if (!_OpenLarge()) {
    state.SkipWithError("large fixture missing (build elf_bench_fixture)");
    return;
  }
  CSourceFilesWindow* w = CSourceFilesWindow::Instance(nullptr);
  for (auto _ : state) w->Init();
  state.counters["rows"] = w->GetModel()->rowCount();
}
BENCHMARK(BM_SourceFilesInitLarge)->Unit(benchmark::kMillisecond);

void BM_ReadelfLineTablesLarge(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(system(("readelf --debug-dump=line " + kLarge + " > /dev/null 2>&1").c_str()));
}
BENCHMARK(BM_ReadelfLineTablesLarge)->Iterations(benchquick::Iterations(3))->Unit(benchmark::kMillisecond);

// 20,000 rows: source lines with and without code, a quote now and then,
// and every tenth line expanded into two instruction rows.
std::vector<SRC_EXPORT_ROW> _Rows() {
  std::vector<SRC_EXPORT_ROW> rows;
  I32 line = 1;
  while (rows.size() < 20000) {
    SRC_EXPORT_ROW r;
    r.line = line;
    r.text = line % 7 ? QStringLiteral("    value_%1 = compute(value_%1, %1);").arg(line)
                      : QStringLiteral("    printf(\"%d, %s\", a, b);");
    r.addr = line % 3 ? 0x8000000ull + line * 4 : ~0ull;
    r.expansion = r.addr == ~0ull ? -1 : line % 10 == 0;
    rows.push_back(r);
    if (line % 10 == 0 && r.addr != ~0ull)
      for (int k = 0; k < 2; ++k) {
        SRC_EXPORT_ROW i;
        i.source = false;
        i.line = line;
        i.addr = r.addr + 2 * k;
        i.text = QStringLiteral("  %1  movs r0, #%2").arg(i.addr, 8, 16, QLatin1Char('0')).arg(k);
        rows.push_back(i);
      }
    ++line;
  }
  return rows;
}

void BM_SourceCsvExport20000(benchmark::State& state) {
  const std::vector<SRC_EXPORT_ROW> rows = _Rows();
  QTemporaryDir dir;
  const QString path = dir.filePath("doc.csv");
  for (auto _ : state) {
    QStringList lines;
    lines.reserve(static_cast<int>(rows.size()) + 1);
    lines << SRCWIN_ExportHeader();
    for (const SRC_EXPORT_ROW& r : rows) lines << SRCWIN_ExportLine(r, true, true);
    benchmark::DoNotOptimize(VxFile::WriteText(path, lines.join(QLatin1Char('\n'))));
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_SourceCsvExport20000)->Unit(benchmark::kMillisecond);

// The same rows' fields through python3's csv.writer (the interpreter's
// start-up included; its own timing printed beside).
void BM_PythonCsvWriter20000(benchmark::State& state) {
  const std::vector<SRC_EXPORT_ROW> rows = _Rows();
  QTemporaryDir dir;
  QFile in(dir.filePath("rows.txt"));
  if (!in.open(QIODevice::WriteOnly)) return;
  for (const SRC_EXPORT_ROW& r : rows) in.write((r.text + QLatin1Char('\n')).toUtf8());
  in.close();
  const QString script = dir.filePath("w.py");
  QFile py(script);
  if (!py.open(QIODevice::WriteOnly)) return;
  py.write("import csv,sys,time\n"
           "rows=open(sys.argv[1]).read().split('\\n')[:-1]\n"
           "t=time.perf_counter()\n"
           "with open(sys.argv[2],'w',newline='') as f:\n"
           "  w=csv.writer(f)\n"
           "  w.writerow(['LineNo','ExecIndicator','BreakPointIndicator','TracePointIndicator','LineExpansionIndicator','Address','SrcLine'])\n"
           "  for i,r in enumerate(rows): w.writerow([str(i+1),'  ',' ',' ','+','0x%08x'%(0x8000000+i*4),r])\n"
           "print('python csv.writer: %.1f ms' % ((time.perf_counter()-t)*1000), file=sys.stderr)\n");
  py.close();
  const std::string cmd = "python3 " + script.toStdString() + " " + in.fileName().toStdString() + " " +
                          dir.filePath("out.csv").toStdString();
  for (auto _ : state) benchmark::DoNotOptimize(system(cmd.c_str()));
}
BENCHMARK(BM_PythonCsvWriter20000)->Iterations(benchquick::Iterations(3))->Unit(benchmark::kMillisecond);

// ---- the source window: action states, tool tips and the header bar ---------------------

const std::string kDemo = ZELTA_BINARY_DIR "/firmware/demo_cm3_O0_dw5.elf";

// The source window showing demo's main.c (the demo program open).
CSourceWindow* _DemoWindow() {
  static int state = 0;
  if (state == 0) state = ELF_Open(QString::fromStdString(kDemo)) == 0 ? 1 : -1;
  if (state < 0) return nullptr;
  CSourceWindow* w = CSourceWindow::Instance();
  if (!w->isVisible()) {
    w->resize(900, 600);
    w->show();
  }
  for (const QString& p : ELF_GetFilePaths())
    if (p.endsWith("/demo/main.c") && w->GetActiveFile().path != p) w->Open(p);
  QApplication::processEvents();
  return w;
}

I32 _RowWith(CSourceEditor* e, const QString& text) {
  for (I32 r = 0; r < e->GetRowCount(); ++r)
    if (e->GetRow(r).Text().toString().contains(text)) return r;
  return -1;
}

void BM_SourceUpdateActionsPerCursorMove(benchmark::State& state) {
  CSourceWindow* w = _DemoWindow();
  if (!w) {
    state.SkipWithError("demo fixture missing (build firmware)");
    return;
  }
  CSourceEditor* e = w->GetTextEditor();
  const I32 rows = e->GetRowCount();
  I32 r = 0;
  for (auto _ : state) {
    e->SetCursor(QPoint(8, r));
    w->UpdateActions();
    r = (r + 1) % rows;
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_SourceUpdateActionsPerCursorMove)->Unit(benchmark::kMicrosecond);

// The evaluation part of a variable's tool tip (the delay excluded); without
// a target the value is unreadable, so the read itself is not in it.
void BM_SourceToolTipOfAVariable(benchmark::State& state) {
  CSourceWindow* w = _DemoWindow();
  if (!w) {
    state.SkipWithError("demo fixture missing (build firmware)");
    return;
  }
  CSourceEditor* e = w->GetTextEditor();
  const I32 row = _RowWith(e, "tick = g_loop_counter");
  e->EnsureTextLineVisible(row, 1);
  const int col = static_cast<int>(e->GetRow(row).Text().toString().indexOf("g_loop_counter"));
  const QPoint p = e->GetWindowPos(QPoint(col + 3, row)) + QPoint(1, e->GetLineHeight() / 2);
  for (auto _ : state) w->ShowToolTipAt(QString(), p, row);
  CToolTip::Instance()->HideText();
}
BENCHMARK(BM_SourceToolTipOfAVariable)->Unit(benchmark::kMillisecond);

// A mouse move over blank space: the tool-tip and header-bar timers restart,
// nothing is shown.
void BM_SourceMouseMoveNothingShown(benchmark::State& state) {
  CSourceWindow* w = _DemoWindow();
  if (!w) {
    state.SkipWithError("demo fixture missing (build firmware)");
    return;
  }
  QWidget* canvas = w->GetTextEditor()->Canvas();
  const QPoint p(canvas->width() - 20, canvas->height() - 20);
  QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(canvas->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  for (auto _ : state) w->OnMouseMoved(&move);
}
BENCHMARK(BM_SourceMouseMoveNothingShown)->Unit(benchmark::kMicrosecond);

// The header bar of one file with 1,000 member functions in 100 classes in
// 10 namespaces, compiled for the bench.
void BM_SourceHeaderBar1000Functions(benchmark::State& state) {
  static QTemporaryDir dir;
  const QString src = dir.filePath("generated.cpp");
  const QString elf = dir.filePath("generated.elf");
  if (!QFile::exists(elf)) {
    QFile f(src);
    if (!f.open(QIODevice::WriteOnly)) {
      state.SkipWithError("cannot write the generated source");
      return;
    }
    for (int n = 0; n < 10; n++) {
      f.write(QStringLiteral("namespace ns%1 {\n").arg(n).toUtf8());
      for (int c = 0; c < 10; c++) {
        QString decl = QStringLiteral("struct C%1 { int v;").arg(c);
        for (int m = 0; m < 10; m++) decl += QStringLiteral(" int m%1(int x);").arg(m);
        f.write((decl + " };\n").toUtf8());
        for (int m = 0; m < 10; m++)
          f.write(QStringLiteral("int C%1::m%2(int x) { return v + x * %3; }\n").arg(c).arg(m).arg(m + 1).toUtf8());
      }
      f.write("}\n");
    }
    f.write("extern \"C\" void _start() { for (;;) {} }\n");
    f.close();
    const QString cmd = "arm-none-eabi-g++ -mcpu=cortex-m3 -mthumb -g -O0 -nostdlib -fno-exceptions -fno-rtti "
                        "-Wl,-e,_start " + src + " -o " + elf + " 2>/dev/null";
    if (system(cmd.toUtf8().constData()) != 0 || !QFile::exists(elf)) {
      state.SkipWithError("arm-none-eabi-g++ failed");
      return;
    }
  }
  CSourceWindow* w = CSourceWindow::Instance();
  w->CloseAll();
  if (ELF_Open(elf) != 0) {
    state.SkipWithError("generated program does not open");
    return;
  }
  QString path;
  for (const QString& p : ELF_GetFilePaths())
    if (p.endsWith("generated.cpp")) path = p;
  w->Open(path);
  const U32 fileNo = CSourceWindow::GetFileNo(path);
  for (auto _ : state) w->InitHeaderBar(fileNo);
  state.counters["scopes"] = w->comboBoxScope->count();
  state.counters["functions"] = w->comboBoxSymbols->count();
  w->CloseAll();
}
BENCHMARK(BM_SourceHeaderBar1000Functions)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  MSG_Init();
  WIDGETS_SetServices(FRAMEWORK_WidgetsServices());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
