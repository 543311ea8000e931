// The code profile window in the real main window on the simulated
// Cortex-M3 running the profile fixture: the counts it collects between the
// labels prof_begin and prof_end, through live trace reads and through the
// probe's statistics, equal the PC histogram gdb-multiarch gets by single
// stepping the same program on QEMU; Export.CodeProfile writes what the
// window counted and reports write errors as the command's failure.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <sstream>

#include "common/qemu_gdb.h"
#include "common/shell.h"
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

class ProfileSession : public handlers::SimSession {
 protected:
  ProfileSession() : SimSession("profile_cm3") {}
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
    for (const std::string& l : testcommon::GdbOnQemu(handlers::QemuArgs(elf), elf, body, 240))
      if (l.rfind("PC ", 0) == 0) h[strtoull(l.c_str() + 3, nullptr, 16)]++;
    return h;
  }

  // Every halfword of the measured functions: the window's count against
  // gdb's.
  void Compare(const std::map<U64, U64>& gdb) {
    ASSERT_FALSE(gdb.empty());
    U64 compared = 0;
    for (const char* f : _profFuncs) {
      const U64 start = Nm(f) & ~1ull;
      ASSERT_NE(start, 0u) << f;
      std::istringstream nm(testcommon::Shell("arm-none-eabi-nm -S " + elf + " | grep ' " + f + "$'"));
      unsigned long long a = 0, size = 0;
      nm >> std::hex >> a >> size;
      ASSERT_GT(size, 0u) << f;
      for (U64 x = start; x < start + size; x += 2) {
        const auto it = gdb.find(x);
        const U64 want = it == gdb.end() ? 0 : it->second;
        EXPECT_EQ(CPROF_GetFetchCount(x), want) << f << " @0x" << std::hex << x;
        compared += want;
      }
    }
    EXPECT_GT(compared, 100u);
  }
};

TEST_F(ProfileSession, TraceReadCountsEqualGdbSteppingOnQemu) {
  if (!HaveQemu()) GTEST_SKIP() << "no QEMU";
  RunMeasured("TRACE_SOURCE_ETB");
  if (HasFatalFailure()) return;
  Compare(GdbHistogram());
}

TEST_F(ProfileSession, ProbeStatisticsEqualGdbSteppingOnQemu) {
  if (!HaveQemu()) GTEST_SKIP() << "no QEMU";
  if (!GetDevice()->GetHWCapability(HW_CAP_STREAMING_TRACE)) GTEST_SKIP() << "no probe statistics";
  RunMeasured("TRACE_SOURCE_ETM");
  if (HasFatalFailure()) return;
  Compare(GdbHistogram());
}

TEST_F(ProfileSession, ExportCommandWritesTheCountsAndReportsWriteErrors) {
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

}  // namespace
