// The memory, register and breakpoint commands on QEMU through the GDB
// back-end, beside gdb-multiarch doing the same on a twin QEMU: the same
// program started the same way, so both must read, write and halt alike.
// The main window's device leaves the simulated probe for the test and goes
// back to it afterwards.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QMutexLocker>
#include <QTimer>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/devlistener.h"
#include "foundation/app/appvars.h"
#include "foundation/files/vxfile.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "step_reports.h"
#include "proginfo/proginfo.h"
#include "ui/windows/breakpoints/bpmodel.h"
#include "state/bpops.h"
#include "ui/windows/breakpoints/bpwindow.h"

extern char** environ;

namespace {

// The bytes of gdb's `x/Nxb` lines ("0x20000000:\t0x34\t0x12 ...").
QByteArray GdbBytes(const std::vector<std::string>& lines) {
  QByteArray out;
  for (const std::string& l : lines) {
    const size_t colon = l.find(":\t");
    if (l.rfind("0x", 0) != 0 || colon == std::string::npos) continue;
    const QStringList words = QString::fromStdString(l.substr(colon + 2)).split(QLatin1Char('\t'), Qt::SkipEmptyParts);
    for (const QString& w : words) out.append((char)w.toUInt(nullptr, 16));
  }
  return out;
}

QString Temp(const char* name) { return handlers::TempDir() + QLatin1Char('/') + QLatin1String(name); }

class QemuTwin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    elf = handlers::Fixture("demo_cm3_O0_dw5", ".elf");
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_Open(QString::fromStdString(elf));
  }
  static void TearDownTestSuite() {
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_Close();
  }
  void SetUp() override {
    if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch"))
      GTEST_SKIP() << "QEMU or gdb-multiarch missing";
    handlers::ConnectTarget();  // the core plug-in
    handlers::DisconnectTarget();
    CDevice* d = GetDevice();
    hostIf = d->GetConfig().HostIF;
    hostName = QByteArray(d->GetConfig().GdbServerHostName);
    qemu = testcommon::SpawnQemuStub(handlers::QemuArgs(elf), &port);
    ASSERT_GT(qemu, 0) << "QEMU starts";
    d->SetConfigParam(DCP_GDB_SERVER_HOST_NAME, ("127.0.0.1:" + std::to_string(port)).c_str());
    d->SetConfigParam(DCP_HOST_IF, (I64)HOST_IF_GDB_SERVER);
    APP_SelectProbeBackend();
    DEVICE_JOB job{};
    job.JobType = JT_CONNECT;
    job.Param0 = CM_ATTACH_HALT;
    ASSERT_GE(d->ScheduleJob(&job, 3), 0);
    ASSERT_TRUE(handlers::WaitFor([d] { return d->IsConnected() && d->IsHalted(); })) << "connect to QEMU's stub";
    // The main window answers the connect with a halt job of its own: the
    // test's first continue comes after it, not stopped by it.
    ASSERT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 1; }));
    ASSERT_GT(d->WaitForJobCompletionOrTO(JT_HALT, true, 20000), 0);
    PendingBreakpointJobs = 0;
  }
  void TearDown() override {
    CBreakpointWindow::Instance()->ClearAllBreakpoints();
    BP_PostClearAllWatchpoints();
    handlers::WaitFor([] { return PendingBreakpointJobs == 0; });
    handlers::DisconnectTarget();
    CDevice* d = GetDevice();
    d->SetConfigParam(DCP_GDB_SERVER_HOST_NAME, hostName.constData());
    d->SetConfigParam(DCP_HOST_IF, (I64)hostIf);
    APP_SelectProbeBackend();
    if (qemu > 0) {
      kill(qemu, SIGKILL);
      waitpid(qemu, nullptr, 0);
    }
  }
  // gdb on a twin QEMU started for the one script.
  static std::vector<std::string> Gdb(const std::string& body) {
    return testcommon::GdbOnQemu(handlers::QemuArgs(elf), elf, body, 120);
  }
  static U64 Nm(const char* name) { return testcommon::NmSymbol(elf, name); }
  static QByteArray ResultData(const char* command) { return CMD_GetResultData(CMD_FindByName(command)); }

  static std::string elf;
  int port = -1;
  pid_t qemu = -1;
  int hostIf = 0;
  QByteArray hostName;
};
std::string QemuTwin::elf;

TEST_F(QemuTwin, MemoryAsGdb) {
  // A fill of half words is gdb's array assignment; both read back bytewise.
  handlers::RunRows({{"Target.FillMemoryEx (20000000, 8, 2, 0x1234)", {"Target.FillMemoryEx (20000000, 8, 2, 0x1234);"}, 0}},
                    "fill");
  handlers::DrainWrites();
  EXPECT_EQ(handlers::Both("Target.ReadMemory (20000000, 8)").result, 8);
  const QByteArray ours = ResultData("Target.ReadMemory");
  const QByteArray theirs = GdbBytes(Gdb("set {unsigned short[4]}0x20000000 = {0x1234, 0x1234, 0x1234, 0x1234}\n"
                                         "x/8xb 0x20000000\n"));
  EXPECT_EQ(ours, QByteArray::fromHex("3412341234123412"));
  EXPECT_EQ(ours, theirs);

  // The flash as a file: gdb's `dump binary memory` of the same range.
  const QString mine = Temp("qemu_flash_ours.bin");
  const QString gdbs = Temp("qemu_flash_gdb.bin");
  QFile::remove(mine);
  QFile::remove(gdbs);
  EXPECT_EQ(handlers::Console(QStringLiteral("Target.SaveMemory (\"%1\", 0, 0x40000)").arg(mine)).lines.size(), 1);
  Gdb("dump binary memory " + gdbs.toStdString() + " 0 0x40000\n");
  const QByteArray flash = VxFile::ReadData(mine);
  EXPECT_EQ(flash.size(), 0x40000);
  EXPECT_EQ(flash, VxFile::ReadData(gdbs));

  // A 4 KiB file loaded at 20001000 reads back as the file, as after gdb's
  // `restore`.
  QByteArray data(4096, '\0');
  for (int i = 0; i < data.size(); i++) data[i] = (char)(i * 13 + 5);
  const QString file = Temp("qemu_load.bin");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
  EXPECT_EQ(handlers::Console(QStringLiteral("Target.LoadMemory (\"%1\", 20001000)").arg(file)).result, 0);
  GetDevice()->WaitForJobCompletionOrTO(JT_END_DOWNLOAD, true, 60000);
  ASSERT_TRUE(handlers::WaitFor([&] {
    handlers::Console("Target.ReadMemory (20001000, 4096)");
    return ResultData("Target.ReadMemory") == data;
  }));
  const QString back = Temp("qemu_load_gdb.bin");
  QFile::remove(back);
  Gdb("restore " + file.toStdString() + " binary 0x20001000\ndump binary memory " + back.toStdString() +
      " 0x20001000 0x20002000\n");
  EXPECT_EQ(VxFile::ReadData(back), data);
}

TEST_F(QemuTwin, RegistersAsGdb) {
  // Both twins wait at the reset vector.
  handlers::RunRows({{"Target.SetReg (\"R0\", 0x12345678)", {"Target.SetReg (\"R0\", 0x12345678);"}, 0}}, "set");
  handlers::DrainWrites();
  const I64 r0 = handlers::Both("Target.GetReg (\"R0\")").result;
  const I64 pc = handlers::Both("Target.GetReg (\"PC\")").result;
  const std::vector<U64> theirs = testcommon::GdbValues(Gdb("set $r0 = 0x12345678\np/x $r0\np/x $pc\n"));
  ASSERT_EQ(theirs.size(), 2u) << "gdb on the twin";
  EXPECT_EQ((U64)r0, theirs[0]);
  EXPECT_EQ((U64)pc, theirs[1]);
  EXPECT_EQ(r0, 0x12345678);
  // Unknown names and values that are no number change nothing.
  handlers::RunRows(
      {
          {"Target.GetReg (\"NOREG\")", {"Target.GetReg (\"NOREG\"); // returns -1", "Invalid parameter."}, -1},
          {"Target.SetReg (\"R0\", zz)", {"Target.SetReg (\"R0\", zz);", "Not a number: zz"}, -1},
      },
      "refused");
  EXPECT_EQ(handlers::Console("Target.GetReg (\"R0\")").result, 0x12345678);
}

TEST_F(QemuTwin, BreakpointsHaltWhereGdbHalts) {
  // Where gdb's `break demo_loop_step` goes: past the prologue.
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  ASSERT_NE(step, 0u);
  EXPECT_EQ(handlers::Console("Break.Set (demo_loop_step)").lines, QStringList({"Break.Set (demo_loop_step);"}));
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  CDevice* d = GetDevice();
  EXPECT_GE(d->BpListFind(step), 0) << "the probe's list holds the breakpoint";
  EXPECT_EQ(handlers::Console("Debug.Continue ()").lines, QStringList({"Debug.Continue();"}));
  ASSERT_TRUE(handlers::WaitFor([d] { return d->IsHalted() && d->GetCurrentPC() != ~0ull; }));
  ASSERT_TRUE(handlers::WaitFor([d, step] { return d->GetCurrentPC() == step; })) << std::hex << d->GetCurrentPC();
  EXPECT_EQ(handlers::Console("Break.Set (demo_loop_step)").lines,
            QStringList({"Break.Set (demo_loop_step);", "Breakpoint already set."}));

  // A source line: the address gdb's `info line` gives.
  EXPECT_EQ(handlers::Console("Break.SetOnSrc (\"main.c:117\")").result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  U64 lineAddr = ~0ull;
  for (const std::string& l : Gdb("info line main.c:117\n")) {
    const size_t at = l.find("starts at address ");
    if (at != std::string::npos) lineAddr = strtoull(l.c_str() + at + 18, nullptr, 16);
  }
  ASSERT_NE(lineAddr, ~0ull) << "gdb's info line";
  const CBreakpoint bp = CBreakpointWindow::Instance()->BreakpointsModel->GetAddrBreakpoint(lineAddr);
  EXPECT_EQ(bp.State, (U32)BP_STATE_ON);
  EXPECT_GE(d->BpListFind(lineAddr), 0);
  // Halts there next, as gdb's continue does.
  EXPECT_EQ(handlers::Console("Debug.Continue ()").result, 0);
  ASSERT_TRUE(handlers::WaitFor([d, lineAddr] { return d->IsHalted() && d->GetCurrentPC() == lineAddr; }));
}

TEST_F(QemuTwin, DataBreakpointHaltsWhereGdbsWatchHalts) {
  // Past the start-up code on both twins, which clears the counter.
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  const U64 counter = Nm("g_loop_counter");
  ASSERT_NE(counter, 0u);
  handlers::Console("Break.Set (demo_loop_step)");
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  CDevice* d = GetDevice();
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([d, step] { return d->IsHalted() && d->GetCurrentPC() == step; }));
  handlers::Console("Break.Clear (demo_loop_step)");
  EXPECT_EQ(handlers::Console("Break.SetOnSymbol (\"g_loop_counter\")").result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  EXPECT_EQ(d->GetWPCount(), 1) << "the probe's data-event list";
  EXPECT_EQ(d->GetBPCount(), 0);
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([d, step] { return d->IsHalted() && d->GetCurrentPC() != step; }));
  const U64 pc = d->GetCurrentPC();
  const I64 value = handlers::Console(QStringLiteral("Target.ReadU32 (%1)").arg(counter, 0, 16)).result == 4
                        ? (I64)*(const U32*)CMD_GetResultData(CMD_FindByName("Target.ReadU32")).constData()
                        : -1;
  const std::vector<U64> theirs = testcommon::GdbValues(Gdb("break *" + std::to_string(step) +
                                                "\ncontinue\ndelete\nwatch g_loop_counter\ncontinue\np/x $pc\np "
                                                "g_loop_counter\n"));
  ASSERT_EQ(theirs.size(), 2u) << "gdb on the twin";
  handlers::Console("Break.ClearOnSymbol (\"g_loop_counter\")");
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  EXPECT_EQ(d->GetWPCount(), 0);
  // Both report the halt after the watched store: the PC past the storing
  // instruction and the new value.
  EXPECT_EQ(pc, theirs[0]);
  EXPECT_EQ((U64)value, theirs[1]);
}

// A line whose code is split (a loop's call and its back jump) stops once
// per pass: over ten continues the same stops, in the same order, as gdb's
// `break main.c:N` on the twin.
TEST_F(QemuTwin, ALineBreakpointStopsAsGdbsOverTenContinues) {
  const U32 line = handlers::DemoSourceLine("main.c", "demo_loop_step();");
  ASSERT_GT(line, 0u);
  const QString where = QStringLiteral("main.c:%1").arg(line);
  EXPECT_EQ(handlers::Console(QStringLiteral("Break.SetOnSrc (\"%1\")").arg(where)).result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  // The halts as the device reports them.
  struct Halts : CDeviceEventListener {
    std::vector<U64> pcs;
    void OnDeviceHaltDone(U64 pc, HALT_REASONS) override { pcs.push_back(pc); }
  } halts;
  DEVEVT_AddListener(&halts);
  for (int i = 0; i < 10; i++) {
    const size_t before = halts.pcs.size();
    EXPECT_EQ(handlers::Console("Debug.Continue ()").result, 0);
    if (!handlers::WaitFor([&] { return halts.pcs.size() > before && GetDevice()->IsHaltHandled(); })) break;
  }
  DEVEVT_RemoveListener(&halts);
  const std::vector<U64> ours = halts.pcs;
  std::string script = "break " + where.toStdString() + "\n";
  for (int i = 0; i < 10; i++) script += "continue\np/x $pc\n";
  const std::vector<U64> theirs = testcommon::GdbValues(Gdb(script));
  ASSERT_EQ(theirs.size(), 10u) << "gdb on the twin";
  EXPECT_EQ(ours, theirs);
}

// Line steps as the source window posts them for F10, one after another's
// report, from gdb's `break demo_loop_step` through several passes of the
// main loop (runs to a hidden breakpoint over calls, a return into main,
// the loop's call stepped over): each step is reported once, as a step, with
// the device halted and no source step left in progress, at the PC where
// gdb's `next` stops on the twin.
TEST_F(QemuTwin, LineStepsReportOnceEachWhereGdbsNextStops) {
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  ASSERT_NE(step, 0u);
  // Each report is taken as soon as the device posts it, as the idle GUI
  // takes it.
  handlers::StepReports reports;
  handlers::Console("Break.Set (demo_loop_step)");
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  CDevice* d = GetDevice();
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([&] { return reports.halts == 1 && d->GetCurrentPC() == step; }));
  handlers::Console("Break.Clear (demo_loop_step)");
  ASSERT_TRUE(handlers::WaitFor([d, step] { return PendingBreakpointJobs == 0 && d->BpListFind(step) < 0; }));
  reports.halts = 0;
  const int count = 60;
  for (int i = 0; i < count; i++) {
    if (!reports.StepOver()) {
      ADD_FAILURE() << "no report of step " << i << std::hex << ", PC 0x" << d->GetLastKnownPC()
                    << (d->IsHalted() ? ", halted" : ", running")
                    << (d->IsSrcStepInProgress() ? ", source step in progress" : "");
      break;
    }
    ASSERT_EQ((int)reports.steps.size(), i + 1) << "one report per step";
    EXPECT_EQ(reports.stepped, i + 1);
    EXPECT_EQ(reports.halts, 0) << "a step is reported as a step";
    EXPECT_TRUE(d->IsHalted() && d->IsHaltHandled() && !d->IsSrcStepInProgress()) << i;
    EXPECT_EQ(d->GetCurrentPC(), reports.steps.back()) << i;
  }
  std::string script = "break *" + std::to_string(step) + "\ncontinue\ndelete\n";
  for (int i = 0; i < count; i++) script += "next\np/x $pc\n";
  const std::vector<U64> theirs = testcommon::GdbValues(Gdb(script));
  ASSERT_EQ(theirs.size(), (size_t)count) << "gdb on the twin";
  EXPECT_EQ(reports.steps, theirs);
}

}  // namespace
