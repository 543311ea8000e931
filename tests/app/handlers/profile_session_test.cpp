// The code profile window in the real main window on the simulated
// Cortex-M3 and RV32 running the profile fixture: the counts it collects
// between the labels prof_begin and prof_end, through live trace reads and
// through the probe's statistics, equal the PC histogram gdb-multiarch gets
// by single stepping the same program on QEMU (lm3s6965evb, and virt with no
// firmware for RV32); Export.CodeProfile writes what the window counted and
// reports write errors as the command's failure.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "common/shell.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "windows/breakpoints/bpops.h"
#include "ui/mainwindow/mainwindow.h"
#include "windows/profile/cprof.h"
#include "windows/profile/cpwindow.h"

namespace {

const char* const _profFuncs[] = {"leaf", "inner", "outer", "util_a", "util_b",
                                  "nop_tail", "nop_pool", "branches", "note"};

// A profile program, the core and device it runs on, its QEMU board and the
// nm that reads it.
struct ProfileProgram {
  const char* fixture;
  U32 core;
  const char* device;
  const char* qemu;
  std::vector<std::string> board;
  const char* nm;
};
void PrintTo(const ProfileProgram& p, std::ostream* os) { *os << p.fixture; }

const ProfileProgram _profPrograms[] = {
    {"profile_cm3", CORE_ID_CORTEX_M3, "VexoSim-CM3", "qemu-system-arm", {"-M", "lm3s6965evb"}, "arm-none-eabi-nm"},
    {"profile_rv32", CORE_ID_RV32, "VexoSim-RV32", "qemu-system-riscv32", {"-M", "virt", "-bios", "none"},
     "riscv64-unknown-elf-nm"},
};

class ProfileSession : public handlers::SimSession, public ::testing::WithParamInterface<ProfileProgram> {
 protected:
  ProfileSession() : SimSession(GetParam().fixture) {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    if (GetParam().core == CORE_ID_CORTEX_M3) return;
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(COREHOST_SelectPlugin(GetParam().core, &c), 0);
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
    handlers::Console(QStringLiteral("Project.SetDevice (\"%1\")").arg(QLatin1String(GetParam().device)));
    handlers::ConfigChanges();
  }
  U64 Nm(const char* name) const { return testcommon::NmSymbol(elf, name, GetParam().nm); }
  bool HaveTwin() const {
    return testcommon::HaveTool(GetParam().qemu) && testcommon::HaveTool("gdb-multiarch");
  }
  std::vector<std::string> TwinArgs() const {
    std::vector<std::string> a{GetParam().qemu};
    a.insert(a.end(), GetParam().board.begin(), GetParam().board.end());
    for (const char* o : {"-S", "-nographic", "-monitor", "none", "-serial", "none", "-nodefaults", "-kernel"})
      a.push_back(o);
    a.push_back(elf);
    return a;
  }
  void TearDown() override {
    handlers::Console(QStringLiteral("Edit.SysVar (VAR_TRACE_SOURCE, TRACE_SOURCE_NONE)"));
    SimSession::TearDown();
  }

  // A breakpoint at the label, a continue and the halt there.
  void RunToLabel(const char* label) {
    const U64 at = Nm(label) & ~1ull;
    ASSERT_NE(at, 0u) << label;
    const QString hex = QStringLiteral("0x%1").arg(at, 0, 16);
    ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (%1)").arg(hex)).result, 0);
    ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
    handlers::Console(QStringLiteral("Debug.Continue ()"));
    ASSERT_TRUE(handlers::WaitFor([&] {
      return GetDevice()->IsHalted() && !GetDevice()->IsResumePending() && (GetDevice()->GetCurrentPC() & ~1ull) == at;
    })) << label << ": pc 0x" << std::hex << GetDevice()->GetCurrentPC();
    handlers::Console(QStringLiteral("Break.Clear (%1)").arg(hex));
    ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  }

  // Runs from prof_begin to prof_end with the trace source given and waits
  // until the window's total stops growing.
  void RunMeasured(const char* source) {
    StartAndReset();
    if (HasFatalFailure()) return;
    RunToLabel("prof_begin");
    if (HasFatalFailure()) return;
    handlers::Console(QStringLiteral("Edit.SysVar (VAR_TRACE_SOURCE, %1)").arg(QLatin1String(source)));
    ASSERT_TRUE(handlers::WaitFor([&] { return GetDevice()->IsTraceStarted(); })) << "trace start";
    CCodeProfileWindow* w = CCodeProfileWindow::Existing();
    ASSERT_NE(w, nullptr);
    // The session opened its program past the main window: the window takes
    // the program's functions for the ranges it profiles as it does when
    // File.Open tells it (another program may have been open before).
    w->OnProgramFileOpened(QString::fromStdString(elf));
    w->OnActionProfileResetTriggered();
    RunToLabel("prof_end");
    if (HasFatalFailure()) return;
    // The reads and statistics after the halt come in over a few ticks.
    U64 last = ~0ull;
    int stable = 0;
    handlers::WaitFor(
        [&] {
          const U64 now = CPROF_GetTotalFetchCount();
          stable = now == last && now > 0 ? stable + 1 : 0;
          last = now;
          return stable >= 10;
        },
        20000);
  }

  // PC histogram of single steps from prof_begin to prof_end on QEMU.
  std::map<U64, U64> GdbHistogram() {
    const std::string body =
        "break prof_begin\ncontinue\ndelete\n"
        "while $pc != prof_end\nprintf \"PC %x\\n\", $pc\nstepi\nend\n";
    std::map<U64, U64> h;
    for (const std::string& l : testcommon::GdbOnQemu(TwinArgs(), elf, body, 240))
      if (l.rfind("PC ", 0) == 0) h[strtoull(l.c_str() + 3, nullptr, 16)]++;
    return h;
  }

  // The window's count at every halfword of the measured functions.
  std::map<U64, U64> MeasuredCounts() {
    std::map<U64, U64> counts;
    for (const char* f : _profFuncs) {
      const U64 start = Nm(f) & ~1ull;
      EXPECT_NE(start, 0u) << f;
      std::istringstream nm(testcommon::Shell(std::string(GetParam().nm) + " -S " + elf + " | grep ' " + f + "$'"));
      unsigned long long a = 0, size = 0;
      nm >> std::hex >> a >> size;
      EXPECT_GT(size, 0u) << f;
      for (U64 x = start; start && x < start + size; x += 2) counts[x] = CPROF_GetFetchCount(x);
    }
    return counts;
  }

  // Every halfword of the measured functions: the window's count against
  // gdb's.
  void Compare(const std::map<U64, U64>& gdb) {
    ASSERT_FALSE(gdb.empty());
    U64 compared = 0;
    for (const auto& [x, count] : MeasuredCounts()) {
      const auto it = gdb.find(x);
      const U64 want = it == gdb.end() ? 0 : it->second;
      EXPECT_EQ(count, want) << "@0x" << std::hex << x;
      compared += want;
    }
    EXPECT_GT(compared, 100u);
  }
};

TEST_P(ProfileSession, TraceReadCountsEqualGdbSteppingOnQemu) {
  if (!HaveTwin()) GTEST_SKIP() << "no QEMU";
  RunMeasured("TRACE_SOURCE_ETB");
  if (HasFatalFailure()) return;
  Compare(GdbHistogram());
}

TEST_P(ProfileSession, ProbeStatisticsEqualGdbSteppingOnQemu) {
  if (!HaveTwin()) GTEST_SKIP() << "no QEMU";
  if (!GetDevice()->GetHWCapability(HW_CAP_STREAMING_TRACE)) GTEST_SKIP() << "no probe statistics";
  RunMeasured("TRACE_SOURCE_ETM");
  if (HasFatalFailure()) return;
  Compare(GdbHistogram());
}

// A trace-read session that ended with the target halted and its polls
// without news used up, then the probe's statistics of the same run: they
// count what the trace reads counted.
TEST_P(ProfileSession, ProbeStatisticsAfterATraceReadSessionCountTheSameRun) {
  if (!GetDevice()->GetHWCapability(HW_CAP_STREAMING_TRACE)) GTEST_SKIP() << "no probe statistics";
  RunMeasured("TRACE_SOURCE_ETB");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(handlers::WaitFor([] { return CCodeProfileWindow::Acquisition().haltedPolls > 2; }));
  const std::map<U64, U64> traced = MeasuredCounts();
  // The session ends as a test's does; the next one starts in this process.
  handlers::Console(QStringLiteral("Edit.SysVar (VAR_TRACE_SOURCE, TRACE_SOURCE_NONE)"));
  Stop();
  RunMeasured("TRACE_SOURCE_ETM");
  if (HasFatalFailure()) return;
  U64 total = 0;
  for (const auto& [x, count] : MeasuredCounts()) {
    EXPECT_EQ(count, traced.at(x)) << "@0x" << std::hex << x;
    total += count;
  }
  EXPECT_GT(total, 100u);
}

// With the trace buffer as the source the trace reads are the counts: the
// probe's statistics of the same run, whenever they arrive, change nothing
// (taken as well, a read arriving after them counted the run twice).
TEST_P(ProfileSession, TraceBufferCountsIgnoreProbeStatistics) {
  if (!GetDevice()->GetHWCapability(HW_CAP_STREAMING_TRACE)) GTEST_SKIP() << "no probe statistics";
  RunMeasured("TRACE_SOURCE_ETB");
  if (HasFatalFailure()) return;
  const std::map<U64, U64> traced = MeasuredCounts();
  const U64 start = Nm("leaf") & ~1ull;
  const U64 ranges[] = {start, start + 64};
  std::vector<U64> fetch(32, 7), skip(32, 0);
  CCodeProfileWindow* w = CCodeProfileWindow::Existing();
  ASSERT_NE(w, nullptr);
  w->OnDeviceReadInstStatsDone(1, reinterpret_cast<U32*>(const_cast<U64*>(ranges)), 32,
                               CPROF_GetTotalFetchCount() + 1000, 0, fetch.data(), skip.data());
  for (const auto& [x, count] : MeasuredCounts()) EXPECT_EQ(count, traced.at(x)) << "@0x" << std::hex << x;
}

TEST_P(ProfileSession, ExportCommandWritesTheCountsAndReportsWriteErrors) {
  RunMeasured("TRACE_SOURCE_ETB");
  if (HasFatalFailure()) return;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("cp.csv"));
  handlers::RUN ok = handlers::Console(QStringLiteral("Export.CodeProfile (\"%1\", 0x12, \"\")").arg(path));
  ASSERT_TRUE(QFile::exists(path)) << ok.lines.join('\n').toStdString();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  U64 fetched = 0;
  const QList<QByteArray> lines = f.readAll().split('\n');
  for (int i = 1; i < lines.size(); i++) {
    const QList<QByteArray> cells = lines[i].split(',');
    if (cells.size() >= 9) fetched += cells[cells.size() - 4].toULongLong();
  }
  EXPECT_GT(fetched, 0u);
  for (const QString& bad : {QStringLiteral("/dev/full"), dir.path()}) {
    const handlers::RUN r = handlers::Console(QStringLiteral("Export.CodeProfile (\"%1\", 0x12, \"\")").arg(bad));
    EXPECT_TRUE(r.lines.join('\n').contains(QStringLiteral("Failed to export window contents")))
        << r.lines.join('\n').toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, ProfileSession, ::testing::ValuesIn(_profPrograms),
                         [](const ::testing::TestParamInfo<ProfileProgram>& i) { return std::string(i.param.fixture); });

}  // namespace
