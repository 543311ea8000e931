// registers_bench.cpp: a generated device description of about 5 MB (6,000
// registers, 40,000 fields, "derivedFrom" chains, arrays, clusters and
// enumerated values) loaded with the Cortex-M4F register set; look-ups by
// name on the loaded model. Peak memory is reported as a counter.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>
#include <sys/resource.h>

#include "foundation/files/vxfile.h"
#include "ui/windows/registers/regmodel.h"

namespace {

// 150 peripherals of 40 registers with 7 fields each (6,000 registers,
// 42,000 fields); every tenth peripheral derives from the one before it,
// every fifth register array holds 2 elements, enumerated values on one
// field in three.
QByteArray _Generated() {
  QByteArray x = "<?xml version=\"1.0\"?>\n<device><name>BIG</name><size>32</size><peripherals>\n";
  for (int p = 0; p < 150; ++p) {
    const QByteArray name = "PER" + QByteArray::number(p);
    if (p % 10 == 9) {
      x += "<peripheral derivedFrom=\"PER" + QByteArray::number(p - 1) + "\"><name>" + name +
           "</name><baseAddress>0x" + QByteArray::number(0x40000000 + p * 0x1000, 16) + "</baseAddress></peripheral>\n";
      continue;
    }
    x += "<peripheral><name>" + name + "</name><groupName>G" + QByteArray::number(p % 7) +
         "</groupName><description>Peripheral number " + QByteArray::number(p) +
         " of the generated device</description><baseAddress>0x" + QByteArray::number(0x40000000 + p * 0x1000, 16) +
         "</baseAddress><registers>\n";
    for (int r = 0; r < 40; ++r) {
      const bool array = r % 5 == 4;
      x += "<register><name>R" + QByteArray::number(r) + (array ? "_%s" : "") + "</name>";
      if (array) x += "<dim>2</dim><dimIncrement>4</dimIncrement>";
      x += "<description>Register " + QByteArray::number(r) + " with its fields</description><addressOffset>0x" +
           QByteArray::number(r * 8, 16) + "</addressOffset><size>32</size><fields>";
      for (int f = 0; f < 7; ++f) {
        x += "<field><name>F" + QByteArray::number(f) + "</name><description>Field " + QByteArray::number(f) +
             " of the register</description><bitOffset>" + QByteArray::number(f * 4) +
             "</bitOffset><bitWidth>4</bitWidth>";
        if (f % 3 == 0)
          x += "<enumeratedValues><enumeratedValue><name>OFF</name><description>Off</description><value>0</value>"
               "</enumeratedValue><enumeratedValue><name>ON</name><description>On</description><value>1</value>"
               "</enumeratedValue></enumeratedValues>";
        x += "</field>";
      }
      x += "</fields></register>\n";
    }
    x += "<cluster><name>CL</name><addressOffset>0x800</addressOffset><register><name>CR</name></register></cluster>";
    x += "</registers></peripheral>\n";
  }
  x += "</peripherals></device>\n";
  return x;
}

const QString& _BigFile() {
  static const QString name = [] {
    const QString n = QStringLiteral("bench_big.svd");
    VxFile::GetVirtualFileData(n) = _Generated();
    return n;
  }();
  return name;
}

double _PeakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

void BM_LoadLargeSvd(benchmark::State& state) {
  const QString big = _BigFile();
  const QString cpu = QStringLiteral(ZELTA_SOURCE_DIR "/platform/coreplugins/cpu/Cortex-M4F.svd");
  for (auto _ : state) {
    QTreeView view;
    CRegistersDataModel model(&view);
    model.LoadSvdFiles({cpu, big});
    benchmark::DoNotOptimize(model.TopLevelGroups().size());
  }
  state.counters["bytes"] = double(VxFile::GetVirtualFileData(big).size());
  state.counters["peak_MB"] = _PeakMb();
}
BENCHMARK(BM_LoadLargeSvd)->Unit(benchmark::kMillisecond)->Iterations(3);

// The independent reader of the tests (python3 and xml.etree) on the same
// two files: the model is to load them faster.
void BM_LoadLargeSvdPythonOracle(benchmark::State& state) {
  QTemporaryDir dir;
  const QString big = dir.filePath(QStringLiteral("big.svd"));
  QFile f(big);
  if (!f.open(QIODevice::WriteOnly) || f.write(VxFile::GetVirtualFileData(_BigFile())) < 0) {
    state.SkipWithError("cannot write the generated file");
    return;
  }
  f.close();
  for (auto _ : state) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("python3"), {QStringLiteral(ZELTA_SOURCE_DIR "/tests/ui/windows/registers/svd_oracle.py"),
                                        QStringLiteral(ZELTA_SOURCE_DIR "/platform/coreplugins/cpu/Cortex-M4F.svd"), big});
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
      state.SkipWithError("python3 or the oracle failed");
      return;
    }
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_LoadLargeSvdPythonOracle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FindRegister(benchmark::State& state) {
  QTreeView view;
  CRegistersDataModel model(&view);
  model.LoadSvdFiles({QStringLiteral(ZELTA_SOURCE_DIR "/platform/coreplugins/cpu/Cortex-M4F.svd"), _BigFile()});
  const QStringList names = {QStringLiteral("R0"), QStringLiteral("sp"), QStringLiteral("Peripherals.G1.PER8.R3.F2"),
                             QStringLiteral("Peripherals.PER9.R7"), QStringLiteral("xPSR"), QStringLiteral("nothing")};
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(model.FindRegister(names[i], Qt::CaseInsensitive));
    i = (i + 1) % names.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindRegister);

}  // namespace
