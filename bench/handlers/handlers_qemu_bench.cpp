// handlers_qemu_bench.cpp: Target.ReadMemory and Target.SaveMemory of
// 256 KiB of flash on QEMU through the GDB back-end, beside gdb-multiarch's
// `dump binary memory` of the same range on a twin QEMU (gdb's own start-up
// and connection subtracted: the same script without the dump is timed too).
// The GUI thread is blocked for the whole command.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "commands/cmdrun.h"
#include "handlers_bench.h"
#include "commands/cmdtable.h"
#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "core/corehost.h"
#include "device/device.h"

namespace {

std::vector<std::string> _QemuArgs(const std::string& elf) {
  return {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor", "none",
          "-serial", "none", "-nodefaults", "-kernel", elf};
}

std::string _Elf() { return testcommon::FirmwareFile("demo_cm3_O0_dw5", ".elf"); }

// The main window's device on a QEMU of its own for one benchmark.
class QemuTarget {
 public:
  QemuTarget() {
    if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch")) return;
    CDevice* d = GetDevice();
    if (!COREHOST_IsPluginInitialized()) {
      COREHOST_SelectInputs()->Interactive = false;
      CORE_PLUGIN_CONFIG c{};
      if (COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c) != 0 || APP_InitCorePlugin(&c) != 0) return;
    }
    _Disconnect(d);
    m_hostIf = d->GetConfig().HostIF;
    m_hostName = d->GetConfig().GdbServerHostName;
    int port = -1;
    m_qemu = testcommon::SpawnQemuStub(_QemuArgs(_Elf()), &port);
    if (m_qemu <= 0) {
      m_qemu = -1;
      return;
    }
    d->SetConfigParam(DCP_GDB_SERVER_HOST_NAME, ("127.0.0.1:" + std::to_string(port)).c_str());
    d->SetConfigParam(DCP_HOST_IF, (I64)HOST_IF_GDB_SERVER);
    APP_SelectProbeBackend();
    DEVICE_JOB job{};
    job.JobType = JT_CONNECT;
    job.Param0 = CM_ATTACH_HALT;
    if (d->ScheduleJob(&job, 3) < 0) return;
    m_ready = QTest::qWaitFor([d] { return d->IsConnected() && d->IsHalted(); }, 20000);
  }
  ~QemuTarget() {
    CDevice* d = GetDevice();
    _Disconnect(d);
    d->SetConfigParam(DCP_GDB_SERVER_HOST_NAME, m_hostName.c_str());
    d->SetConfigParam(DCP_HOST_IF, (I64)m_hostIf);
    APP_SelectProbeBackend();
    if (m_qemu > 0) {
      kill(m_qemu, SIGKILL);
      waitpid(m_qemu, nullptr, 0);
    }
  }
  bool Ready() const { return m_ready; }

 private:
  static void _Disconnect(CDevice* d) {
    if (!d->IsConnected()) return;
    DEVICE_JOB job{};
    job.JobType = JT_DISCONNECT;
    d->ScheduleJob(&job, 3);
    (void)QTest::qWaitFor([d] { return !d->IsConnected(); }, 20000);
  }
  pid_t m_qemu = -1;
  int m_hostIf = 0;
  std::string m_hostName;
  bool m_ready = false;
};

void BM_ReadMemory256K_Qemu(benchmark::State& state) {
  QemuTarget target;
  if (!target.Ready()) {
    state.SkipWithError("no QEMU target");
    return;
  }
  const I32 id = CMD_FindByName(QStringLiteral("Target.ReadMemory"));
  for (auto _ : state) {
    BENCH_ForgetCache(state);
    CMD_Execute(id, {QStringLiteral("0"), QStringLiteral("0x40000")});
    if (CMD_GetResult(id) != 0x40000) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(state.iterations() * 0x40000);
}
BENCHMARK(BM_ReadMemory256K_Qemu)->Unit(benchmark::kMillisecond);

void BM_SaveMemory256K_Qemu(benchmark::State& state) {
  QemuTarget target;
  if (!target.Ready()) {
    state.SkipWithError("no QEMU target");
    return;
  }
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/flash.bin");
  const I32 id = CMD_FindByName(QStringLiteral("Target.SaveMemory"));
  for (auto _ : state) {
    BENCH_ForgetCache(state);
    CMD_Execute(id, {path, QStringLiteral("0"), QStringLiteral("0x40000")});
    if (!CMD_GetError(id).isEmpty()) state.SkipWithError(CMD_GetError(id).toUtf8().constData());
  }
  state.SetBytesProcessed(state.iterations() * 0x40000);
}
BENCHMARK(BM_SaveMemory256K_Qemu)->Unit(benchmark::kMillisecond);

// gdb's dump of the same range: a run with the dump less a run without it.
void BM_GdbDumpBinaryMemory256K_Qemu(benchmark::State& state) {
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch")) {
    state.SkipWithError("QEMU or gdb-multiarch missing");
    return;
  }
  QTemporaryDir dir;
  const std::string path = (dir.path() + QStringLiteral("/flash.bin")).toStdString();
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    testcommon::GdbOnQemu(_QemuArgs(_Elf()), _Elf(), "p 1\n", 60);
    const qint64 bare = t.nsecsElapsed();
    t.restart();
    testcommon::GdbOnQemu(_QemuArgs(_Elf()), _Elf(), "dump binary memory " + path + " 0 0x40000\n", 60);
    const qint64 dump = t.nsecsElapsed();
    state.SetIterationTime(dump > bare ? (dump - bare) / 1e9 : 0.0);
  }
  state.SetBytesProcessed(state.iterations() * 0x40000);
}
BENCHMARK(BM_GdbDumpBinaryMemory256K_Qemu)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
