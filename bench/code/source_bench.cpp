// source_bench.cpp: the source files window's Init over the reader's large
// generated program (56 units with -g3), with readelf's dump of the same
// line tables beside it for scale; the CSV export of a 20,000-row document
// (formatting and writing), with python3's csv.writer on the same rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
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
#include "windows/code/sourceexport.h"
#include "windows/code/srcfileswindow.h"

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
BENCHMARK(BM_ReadelfLineTablesLarge)->Iterations(3)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_PythonCsvWriter20000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  MSG_Init();
  FRAMEWORK_Init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
