// registers_bench.cpp: a generated device description of about 5 MB (6,000
// registers, 40,000 fields, "derivedFrom" chains, arrays, clusters and
// enumerated values) loaded with the Cortex-M4F register set; look-ups by
// name on the loaded model; "derivedFrom" chains of 20,000 links in each
// form a text takes. Peak memory is reported as a counter.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>
#include <sys/resource.h>

#include "common/bench_quick.h"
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

// A chain of count links, each source before its copy, in one of the forms
// of a "derivedFrom" text: 0 registers of K by a sibling's name (R<i-1>),
// 1 by a dotted path (K.R<i-1>), 2 fields of K.R by a dotted path
// (K.R.F<i-1>), 3 the register R of peripheral P<i> from that of P<i-1>
// (P<i-1>.R), 4 the field F of register K.R<i> from that of K.R<i-1>.
QByteArray _Chain(int form, int count) {
  const QByteArray field = "<field><name>F</name><bitOffset>3</bitOffset><bitWidth>2</bitWidth></field>";
  QByteArray x = "<?xml version=\"1.0\"?>\n<device><name>CHAIN</name><size>32</size><peripherals>\n";
  if (form != 3) x += "<peripheral><name>K</name><registers>" + QByteArray(form == 2 ? "<register><name>R</name><fields>" : "");
  for (int i = 0; i < count; ++i) {
    const QByteArray n = QByteArray::number(i), b = QByteArray::number(i - 1);
    const QByteArray at = "<addressOffset>" + QByteArray::number(4 * i) + "</addressOffset>";
    switch (form) {
      case 0:
      case 1:
        x += i == 0 ? "<register><name>R0</name><fields>" + field + "</fields></register>"
                    : "<register derivedFrom=\"" + QByteArray(form == 1 ? "K." : "") + "R" + b + "\"><name>R" + n +
                          "</name>" + at + "</register>";
        break;
      case 2:
        x += i == 0 ? "<field><name>F0</name><bitOffset>3</bitOffset><bitWidth>2</bitWidth></field>"
                    : "<field derivedFrom=\"K.R.F" + b + "\"><name>F" + n + "</name></field>";
        break;
      case 3:
        x += "<peripheral><name>P" + n + "</name><baseAddress>" + QByteArray::number(0x40000000 + 0x400 * i) +
             "</baseAddress><registers>" +
             (i == 0 ? "<register><name>R</name><fields>" + field + "</fields></register>"
                     : "<register derivedFrom=\"P" + b + ".R\"><name>R</name></register>") +
             "</registers></peripheral>\n";
        break;
      default:
        x += "<register><name>R" + n + "</name>" + at + "<fields>" +
             (i == 0 ? field : "<field derivedFrom=\"K.R" + b + ".F\"><name>F</name></field>") + "</fields></register>";
        break;
    }
  }
  if (form == 2) x += "</fields></register>";
  if (form != 3) x += "</registers></peripheral>";
  return x + "</peripherals></device>\n";
}

void BM_LoadDerivedChain(benchmark::State& state) {
  const int form = int(state.range(0));
  const QString name = QStringLiteral("bench_chain%1.svd").arg(form);
  VxFile::GetVirtualFileData(name) = _Chain(form, benchquick::Pick(20000, 2000));
  for (auto _ : state) {
    QTreeView view;
    CRegistersDataModel model(&view);
    model.LoadSvdFiles({name});
    benchmark::DoNotOptimize(model.TopLevelGroups().size());
  }
  state.counters["bytes"] = double(VxFile::GetVirtualFileData(name).size());
  VxFile::GetVirtualFileData(name).clear();
}
BENCHMARK(BM_LoadDerivedChain)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(3));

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
