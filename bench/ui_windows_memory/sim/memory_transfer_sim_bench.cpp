// memory_transfer_sim_bench.cpp: the memory window's Save and Load of 1 MiB
// of target RAM (the hex editor's SaveMemory and LoadMemory, from the first
// read to the file committed, from the file opened to the last write done)
// in a debug session on the simulated RV32 target halted at main, the save
// reading the target anew each time (the cache emptied as by a halt), the
// load's writes waited for. Beside
// them, gdb-multiarch's `dump binary memory` and `restore` of the same range
// on QEMU's virt board (timed by gdb's own clock, without its start-up and
// connection). Also the reference of the hex
// editor's paint after a step: gdb's `stepi` plus a 64 KiB dump.
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "common/bench_app.h"
#include "common/gdb_timed.h"
#include "common/qemu_gdb.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "ui/windows/memory/hexeditor.h"
#include "ui/windows/memory/memwindow.h"

namespace {

const U64 kBase = 0x80100000;  // RAM past the program on both
const U64 kSize = 1024 * 1024;

std::string _Rv32Elf() { return testcommon::FirmwareFile("demo_rv32_O0_dw5", ".elf"); }

// The RV32 demo as the project's program, started and halted at main; the
// first memory window shown. Null when that fails.
CHexEditor* _HaltedEditor() {
  static CHexEditor* editor = nullptr;
  if (editor) return editor;
  if (!benchapp::PrepareSimSession(CORE_ID_RV32, _Rv32Elf(), "VexoSim-RV32")) return nullptr;
  CMainWindow* w = GetMainWindow();
  QSignalSpy complete(w, &CMainWindow::StartupComplete);
  benchapp::Run("Debug.Start");
  if (!QTest::qWaitFor([&] { return complete.count() >= 1 && GetDevice()->IsHalted(); }, 60000)) return nullptr;
  auto* mem = qobject_cast<CMemoryWindow*>(w->memoryWindows.value(0));
  if (!mem) return nullptr;
  if (auto* dock = qobject_cast<QDockWidget*>(mem->parentWidget())) {
    dock->setFloating(true);
    dock->resize(1000, 600);
    dock->show();
  }
  CHexEditor* e = mem->GetEditor();
  if (!QTest::qWaitFor([mem, e] { return mem->IsOpen() && e->GetVisibleBytes() >= 16; }, 20000)) return nullptr;
  editor = e;
  return editor;
}

// A file of 1 MiB of changing bytes.
bool _WritePattern(const QString& path) {
  QByteArray data((int)kSize, 0);
  for (int i = 0; i < data.size(); i++) data[i] = (char)(i * 13 + (i >> 10));
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

void BM_MemoryWindowSave1MiB_Sim(benchmark::State& state) {
  CHexEditor* e = _HaltedEditor();
  QTemporaryDir dir;
  if (!e || !dir.isValid()) {
    state.SkipWithError("no halted session on the simulated RV32");
    return;
  }
  const QString path = dir.path() + QStringLiteral("/save.bin");
  for (auto _ : state) {
    // As after a halt: nothing of the range is cached.
    state.PauseTiming();
    CDeviceDataManager::Instance()->InvalidateAll();
    state.ResumeTiming();
    e->SaveMemory(kBase, kSize, path);
  }
  if (QFile(path).size() != (qint64)kSize) state.SkipWithError("the save wrote no 1 MiB file");
  state.SetBytesProcessed((int64_t)(state.iterations() * kSize));
}
BENCHMARK(BM_MemoryWindowSave1MiB_Sim)->Unit(benchmark::kMillisecond);

void BM_MemoryWindowLoad1MiB_Sim(benchmark::State& state) {
  CHexEditor* e = _HaltedEditor();
  QTemporaryDir dir;
  if (!e || !dir.isValid() || !_WritePattern(dir.path() + QStringLiteral("/load.bin"))) {
    state.SkipWithError("no halted session on the simulated RV32");
    return;
  }
  const QString path = dir.path() + QStringLiteral("/load.bin");
  for (auto _ : state) {
    e->LoadMemory(kBase, kSize, path);
    // The writes are posted to the device thread: a read past the cache
    // waits for them.
    U8 byte = 0, byteState = 3;
    CDeviceDataManager::Instance()->ReadMem(kBase + kSize - 1, nullptr, 1, 0, 0, DATAMGR_FLAG_BYPASS_CACHE, &byte,
                                            &byteState);
  }
  // What the target holds afterwards is the file.
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  const QByteArray want = f.readAll();
  QByteArray got((int)kSize, 0);
  std::vector<U8> status(kSize, 3);
  GetDevice()->ReadMem(kBase, (U32)kSize, 0, 0, MA_ALLOW_TARGET, nullptr, (U8*)got.data(), status.data());
  if (got != want) state.SkipWithError("the target does not hold the loaded file");
  state.SetBytesProcessed((int64_t)(state.iterations() * kSize));
}
BENCHMARK(BM_MemoryWindowLoad1MiB_Sim)->Unit(benchmark::kMillisecond);

// 64 KiB on screen (64 bytes per line, 1024 lines) of the program's RAM in
// the memory window: from the step command until the window holds the bytes
// read after the halt, marked, and has painted the lines that changed. The first and last bytes shown
// carry a status the answer overwrites.
void BM_MemoryWindowStep64K_Sim(benchmark::State& state) {
  CHexEditor* e = _HaltedEditor();
  auto* mem = qobject_cast<CMemoryWindow*>(GetMainWindow()->memoryWindows.value(0));
  if (!e || !mem) {
    state.SkipWithError("no halted session on the simulated RV32");
    return;
  }
  e->pTextEditor->setFixedSize(300 * e->charWidth, 1023 * e->lineHeight);
  if (auto* dock = qobject_cast<QDockWidget*>(mem->parentWidget()))
    dock->resize(300 * e->charWidth + 300, 1023 * e->lineHeight + 200);
  e->GotoAddress(0x80000000, true, false);  // the program, its data and stack
  if (!QTest::qWaitFor([e] { return e->GetVisibleBytes() >= 0x10000 && e->buffer.size >= 0x10000; }, 20000)) {
    state.SkipWithError("64 KiB are not on screen");
    return;
  }
  CDevice* d = GetDevice();
  std::vector<double> steps;
  int missed = 0;
  double composed = 0;
  for (auto _ : state) {
    e->composedLineCount = 0;
    const int last = (int)e->buffer.size - 1;
    e->buffer.status[0] = e->buffer.status[last] = (char)0x55;
    const U64 generation = d->GetExecGeneration();
    QElapsedTimer t;
    t.start();
    benchapp::Run("Debug.StepInto");
    while (!(d->IsHaltHandled() && d->GetExecGeneration() != generation && e->buffer.status[0] != (char)0x55 &&
             e->buffer.status[last] != (char)0x55) &&
           t.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (t.elapsed() >= 10000) missed++;
    // What the answer changed is painted as the program paints it: the
    // lines it marked dirty, at the window's next update.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    composed += e->composedLineCount;
    steps.push_back(t.nsecsElapsed() / 1e6);
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
  }
  std::sort(steps.begin(), steps.end());
  state.counters["step_median_ms"] = steps.empty() ? 0.0 : steps[steps.size() / 2];
  state.counters["visible_bytes"] = (double)e->GetVisibleBytes();
  state.counters["lines_painted_per_step"] = steps.empty() ? 0.0 : composed / (double)steps.size();
  state.counters["missed"] = missed;
}
BENCHMARK(BM_MemoryWindowStep64K_Sim)->UseManualTime()->Iterations(benchquick::Iterations(30))->Unit(benchmark::kMillisecond);

// gdb-multiarch on QEMU's virt board: one transfer per script, by gdb's
// clock.
void _GdbTransfer(benchmark::State& state, bool restore) {
  if (!testcommon::HaveTool("qemu-system-riscv32") || !testcommon::HaveTool("gdb-multiarch")) {
    state.SkipWithError("QEMU or gdb-multiarch missing");
    return;
  }
  QTemporaryDir dir;
  const std::string file = (dir.path() + QStringLiteral("/gdb.bin")).toStdString();
  if (!dir.isValid() || !_WritePattern(QString::fromStdString(file))) {
    state.SkipWithError("no temporary file");
    return;
  }
  const std::string elf = _Rv32Elf();
  const std::vector<std::string> qemu = {"qemu-system-riscv32", "-M", "virt", "-bios", "none", "-S", "-nographic",
                                         "-monitor", "none", "-serial", "none", "-nodefaults", "-kernel", elf};
  char range[64];
  snprintf(range, sizeof range, "0x%llx 0x%llx", (unsigned long long)kBase, (unsigned long long)(kBase + kSize));
  const std::string script = restore ? "restore " + file + " binary " + std::to_string(kBase) + "\n"
                                     : "dump binary memory " + file + " " + range + "\n";
  if (!restore) QFile::remove(QString::fromStdString(file));
  for (auto _ : state) {
    const double seconds = benchcommon::GdbTimedOnQemu(qemu, elf, "", script, 120);
    if (seconds < 0) {
      state.SkipWithError("gdb-multiarch did not move the range");
      break;
    }
    state.SetIterationTime(seconds);
  }
  if (QFile(QString::fromStdString(file)).size() != (qint64)kSize) state.SkipWithError("gdb moved no 1 MiB");
  state.SetBytesProcessed((int64_t)(state.iterations() * kSize));
}

void BM_GdbDumpBinaryMemory1MiB_Qemu(benchmark::State& state) { _GdbTransfer(state, false); }
BENCHMARK(BM_GdbDumpBinaryMemory1MiB_Qemu)->UseManualTime()->Iterations(benchquick::Iterations(3))->Unit(benchmark::kMillisecond);

void BM_GdbRestore1MiB_Qemu(benchmark::State& state) { _GdbTransfer(state, true); }
BENCHMARK(BM_GdbRestore1MiB_Qemu)->UseManualTime()->Iterations(benchquick::Iterations(3))->Unit(benchmark::kMillisecond);

// The reference of the hex editor's step benchmark (BM_AnswerMarkPaint64K in
// windows_memory_bench: 64 KiB on screen read, marked and painted): gdb's
// `stepi` plus `dump binary memory` of the 64 KiB of the Cortex-M3 board's
// SRAM on QEMU, per step.
void BM_GdbStepiDump64K_Qemu(benchmark::State& state) {
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch")) {
    state.SkipWithError("QEMU or gdb-multiarch missing");
    return;
  }
  QTemporaryDir dir;
  const std::string file = (dir.path() + QStringLiteral("/step.bin")).toStdString();
  const std::string elf = benchapp::DemoElf();
  const std::vector<std::string> qemu = {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor",
                                         "none", "-serial", "none", "-nodefaults", "-kernel", elf};
  const int steps = 20;
  std::string script;
  for (int i = 0; i < steps; i++) script += "stepi\ndump binary memory " + file + " 0x20000000 0x20010000\n";
  for (auto _ : state) {
    const double seconds = benchcommon::GdbTimedOnQemu(qemu, elf, "", script, 120);
    if (seconds < 0) {
      state.SkipWithError("gdb-multiarch did not step");
      break;
    }
    state.SetIterationTime(seconds / steps);
  }
  if (QFile(QString::fromStdString(file)).size() != 0x10000) state.SkipWithError("gdb dumped no 64 KiB");
}
BENCHMARK(BM_GdbStepiDump64K_Qemu)->UseManualTime()->Iterations(benchquick::Iterations(3))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchapp::RunWithMainWindow(argc, argv, ZELTA_BIN_DIR); }
