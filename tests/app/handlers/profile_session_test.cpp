// The code profile window in the real main window on the simulated
// Cortex-M3 and RV32 running the profile fixture: the counts it collects
// between the labels prof_begin and prof_end, through live trace reads and
// through the probe's statistics, equal the PC histogram gdb-multiarch gets
// by single stepping the same program on QEMU (lm3s6965evb, and virt with no
// firmware for RV32); the probe's skip counts are the ones counted by hand;
// each measured function's coverage is what profile_coverage.py computes
// from that stepped run; Coverage.ExcludeNOPs, the Load bar and a debug
// snapshot round trip keep to the same counts; Export.CodeProfile writes
// what the window counted and reports write errors as the command's failure.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "common/firmware.h"
#include "common/log_capture.h"
#include "common/qemu_gdb.h"
#include "common/shell.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "state/bpops.h"
#include "state/profilefilters.h"
#include "foundation/text/numformat.h"
#include "project/sysvar.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/dockwindow.h"
#include "ui/windows/profile/cprof.h"
#include "ui/windows/profile/cpwindow.h"
#include "app/profile/load_bar.h"
#include "ui/widgets/style.h"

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
    UseCore(GetParam().core, GetParam().device);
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
  // until the window's total stops growing. A shown window builds its tree
  // of the program at once (a hidden one when it is shown, which clears it).
  void RunMeasured(const char* source, bool shown = false) {
    StartAndReset();
    if (HasFatalFailure()) return;
    if (shown) {
      handlers::Console(QStringLiteral("Window.Show (\"Code Profile\")"));
      ASSERT_TRUE(handlers::WaitFor([] { return CCodeProfileWindow::Existing()->IsVisible(); }));
    }
    // The session opened its program past the main window: its trailing
    // NOPs leave the coverage as the program's opening leaves them.
    CP_RunCoverageExcludeNops();
    RunToLabel("prof_begin");
    if (HasFatalFailure()) return;
    handlers::Console(QStringLiteral("Edit.SysVar (VAR_TRACE_SOURCE, %1)").arg(QLatin1String(source)));
    ASSERT_TRUE(handlers::WaitFor([&] { return GetDevice()->IsTraceStarted(); })) << "trace start";
    if (CCodeProfileWindow* w = CCodeProfileWindow::Existing()) {
      // The session opened its program past the main window: the window
      // takes the program's functions for the ranges it profiles as it does
      // when File.Open tells it (another program may have been open before).
      w->OnProgramFileOpened(QString::fromStdString(elf));
      w->OnActionProfileResetTriggered();
    } else {
      // Not shown, the window is not made: the counting goes on without it,
      // from nothing as the window's reset starts it.
      ASSERT_NE(CCodeProfileAcquirer::Instance(), nullptr);
      CCodeProfileDataModel::ProgramModel()->ResetProfileData();
      CCodeProfileWindow::ResetAcquisition();
    }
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

  // The lines "PC <pc> <psr>" of single steps from prof_begin to prof_end
  // on QEMU (psr: the ARM status before the step, 0 on RISC-V). One run per
  // program and test process.
  const std::vector<std::string>& GdbLog() {
    static std::map<std::string, std::vector<std::string>> logs;
    std::vector<std::string>& log = logs[GetParam().fixture];
    if (!log.empty()) return log;
    const std::string psr = GetParam().core == CORE_ID_CORTEX_M3 ? "$xpsr" : "0";
    const std::string body =
        "break prof_begin\ncontinue\ndelete\n"
        "while $pc != prof_end\nprintf \"PC %x %x\\n\", $pc, " + psr + "\nstepi\nend\n";
    for (const std::string& l : testcommon::GdbOnQemu(TwinArgs(), elf, body, 240))
      if (l.rfind("PC ", 0) == 0) log.push_back(l);
    return log;
  }
  // PC histogram of those steps.
  std::map<U64, U64> GdbHistogram() {
    std::map<U64, U64> h;
    for (const std::string& l : GdbLog()) h[strtoull(l.c_str() + 3, nullptr, 16)]++;
    return h;
  }
  // Start and size of a function (nm -S).
  std::pair<U64, U64> FuncRange(const char* f) const {
    std::istringstream nm(testcommon::Shell(std::string(GetParam().nm) + " -S " + elf + " | grep ' " + f + "$'"));
    unsigned long long a = 0, size = 0;
    nm >> std::hex >> a >> size;
    return {a & ~1ull, size};
  }

  // The window's count at every halfword of the measured functions.
  std::map<U64, U64> MeasuredCounts() {
    std::map<U64, U64> counts;
    for (const char* f : _profFuncs) {
      const auto [start, size] = FuncRange(f);
      EXPECT_NE(start, 0u) << f;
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

  // objdump of the program's toolchain.
  std::string Objdump() const {
    const std::string nm = GetParam().nm;
    return nm.substr(0, nm.size() - 2) + "objdump";
  }

  // What python3 computes from the stepped run, objdump -d and the line
  // table (profile_coverage.py) for every function of the program; without
  // outcomes no skip is known.
  QJsonObject Oracle(bool outcomes) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("steps.log"));
    QFile f(log);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    for (const std::string& l : GdbLog()) f.write(QByteArray::fromStdString(l + "\n"));
    f.close();
    std::string cmd = "python3 " ZELTA_SOURCE_DIR "/tests/app/handlers/profile_coverage.py --objdump " + Objdump() +
                      " --elf " + elf + " --log " + log.toStdString() + " --end " +
                      QString::number(Nm("prof_end") & ~1ull, 16).toStdString();
    std::istringstream nm(testcommon::Shell(std::string(GetParam().nm) + " -S --defined-only " + elf));
    std::string line;
    while (std::getline(nm, line)) {
      std::istringstream row(line);
      std::string a, size, type, name;
      if (row >> a >> size >> type >> name && (type == "T" || type == "t")) cmd += " --func " + name + ":" + a + ":" + size;
    }
    if (GetParam().core == CORE_ID_CORTEX_M3) cmd += " --arm";
    if (!outcomes) cmd += " --no-skips";
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(testcommon::Shell(cmd))).object();
    EXPECT_FALSE(o.isEmpty()) << cmd;
    return o;
  }

  // The model's index of a function (at the top, or below its file).
  static QModelIndex FuncIndex(CCodeProfileDataModel* m, const char* f) {
    for (int r = 0; r < m->rowCount(); r++) {
      const QModelIndex i = m->index(r, 0);
      if (m->ItemAt(i).GetFilterName() == QLatin1String(f)) return i;
      for (int c = 0; m->ItemAt(i).kind == CP_ITEM_FILE && c < m->rowCount(i); c++)
        if (m->ItemAt(m->index(c, 0, i)).GetFilterName() == QLatin1String(f)) return m->index(c, 0, i);
    }
    return QModelIndex();
  }

  // Per measured function, the window's "Source Coverage" and "Inst.
  // Coverage" cells against the oracle's covered and counted lines and
  // instructions.
  void CompareCoverage(const QJsonObject& oracle) {
    CCodeProfileWindow* w = CCodeProfileWindow::Existing();
    ASSERT_NE(w, nullptr);
    CCodeProfileDataModel* m = w->GetModel();
    for (const char* f : _profFuncs) {
      const QModelIndex i = FuncIndex(m, f);
      ASSERT_TRUE(i.isValid()) << f;
      ASSERT_EQ(m->ItemAt(i).addr, FuncRange(f).first) << f << ": the tree is the program's";
      m->PopulateItem(i, true);
    }
    m->RecalcStats();
    const QRegularExpression cell(QStringLiteral("^\\s*([0-9.]+)%\\s*\\((\\d+)/(\\d+)\\)$"));
    for (const char* f : _profFuncs) {
      const QJsonArray want = oracle[QStringLiteral("functions")].toObject()[QLatin1String(f)].toArray();
      ASSERT_EQ(want.size(), 4) << f;
      const QModelIndex i = FuncIndex(m, f);
      // Column 1: lines (want 3 of 2), column 2: instructions (want 1 of 0).
      for (int col : {1, 2}) {
        const int covered = want[col == 1 ? 3 : 1].toInt(), count = want[col == 1 ? 2 : 0].toInt();
        const QString text = m->data(m->index(i.row(), col, i.parent())).toString();
        const QRegularExpressionMatch match = cell.match(text);
        ASSERT_TRUE(match.hasMatch()) << f << " column " << col << ": " << text.toStdString();
        EXPECT_EQ(match.captured(2).toInt(), covered) << f << " column " << col << ": " << text.toStdString();
        EXPECT_EQ(match.captured(3).toInt(), count) << f << " column " << col << ": " << text.toStdString();
        EXPECT_NEAR(match.captured(1).toDouble(), covered * 100.0 / count, 0.051) << f << " column " << col;
      }
    }
  }

  // The window's skip count at every halfword of the measured functions
  // and of the loop in main.
  std::map<U64, U64> MeasuredSkips() {
    std::map<U64, U64> skips;
    for (const auto& [x, count] : MeasuredCounts()) skips[x] = CPROF_GetSkipCount(x);
    for (U64 x = Nm("prof_begin") & ~1ull; x < (Nm("prof_end") & ~1ull); x += 2) skips[x] = CPROF_GetSkipCount(x);
    return skips;
  }

  // The address of the first instruction of a function with this mnemonic
  // (a ".n" or ".w" suffix aside), from objdump.
  U64 FindInst(const char* func, const char* mnemonic) {
    const auto [start, size] = FuncRange(func);
    std::istringstream dis(testcommon::Shell(Objdump() + " -d " + elf));
    std::string line;
    while (std::getline(dis, line)) {
      unsigned long long a = 0;
      char colon = 0;
      if (sscanf(line.c_str(), " %llx%c", &a, &colon) != 2 || colon != ':' || a < start || a >= start + size) continue;
      const size_t tab = line.find('\t', line.find('\t') + 1);
      if (tab == std::string::npos) continue;
      std::string m = line.substr(tab + 1, line.find_first_of("\t ", tab + 1) - tab - 1);
      if (m.size() > 2 && (m.compare(m.size() - 2, 2, ".n") == 0 || m.compare(m.size() - 2, 2, ".w") == 0))
        m.resize(m.size() - 2);
      if (m == mnemonic) return a;
    }
    ADD_FAILURE() << "no " << mnemonic << " in " << func;
    return 0;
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
  // Whoever listens takes the statistics: the window once an earlier test
  // of this process made it, else the acquisition without it.
  CDeviceEventListener* listener = CCodeProfileWindow::Existing();
  if (!listener) listener = CCodeProfileAcquirer::Instance();
  ASSERT_NE(listener, nullptr);
  listener->OnDeviceReadInstStatsDone(1, reinterpret_cast<U32*>(const_cast<U64*>(ranges)), 32,
                                      CPROF_GetTotalFetchCount() + 1000, 0, fetch.data(), skip.data());
  for (const auto& [x, count] : MeasuredCounts()) EXPECT_EQ(count, traced.at(x)) << "@0x" << std::hex << x;
}

// The window is made when first shown: the counts of a run measured before
// (the acquisition without the window) are the ones it shows, untouched by
// its making, with the font and the preference set before it as a window
// made at start has them (the functions window).
TEST_P(ProfileSession, WindowMadeOnFirstShowShowsTheCountsGatheredWithoutIt) {
  CMainWindow* mw = handlers::Window();
  if (CCodeProfileWindow::Existing()) GTEST_SKIP() << "an earlier test of this process made the code profile window";
  CDockWindow* dock = mw->findChild<CDockWindow*>(QStringLiteral("Code Profile"));
  ASSERT_NE(dock, nullptr) << "the dock stands in its place";
  EXPECT_TRUE(dock->isHidden());
  const handlers::FONT_AND_PREFERENCE_CHANGE change;
  ASSERT_TRUE(change.fontSet);
  const I64 resize = change.resize;
  RunMeasured("TRACE_SOURCE_ETB");
  if (HasFatalFailure()) return;
  EXPECT_EQ(CCodeProfileWindow::Existing(), nullptr) << "a measured run makes no window";
  const std::map<U64, U64> counted = MeasuredCounts();
  const U64 total = CPROF_GetTotalFetchCount();
  ASSERT_GT(total, 100u);

  ASSERT_EQ(handlers::Console("Window.Show (\"Code Profile\")").result, 0);
  CCodeProfileWindow* w = CCodeProfileWindow::Existing();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(mw->codeProfileWindow, w);
  EXPECT_EQ(CWindow::FindDockWindow(w), dock);
  EXPECT_EQ(mw->viewActions.value(mw->ui.actionWindowShowCodeProfile), w);
  EXPECT_EQ(w->GetModel(), CCodeProfileDataModel::ProgramModel()) << "the program's model, which holds the counts";
  ASSERT_TRUE(handlers::WaitFor([w] { return w->IsVisible(); }));
  EXPECT_EQ(CPROF_GetTotalFetchCount(), total) << "the window's making resets nothing";
  for (const auto& [x, count] : MeasuredCounts()) EXPECT_EQ(count, counted.at(x)) << "@0x" << std::hex << x;
  EXPECT_TRUE(w->GetStatusText().contains(STR_FormatUInt64(total, true))) << w->GetStatusText().toStdString();
  // The measured functions are rows of its tree, with their counts.
  w->Init();
  EXPECT_TRUE(FuncIndex(w->GetModel(), "leaf").isValid());
  const CDockWindow* functionsDock = CWindow::FindDockWindow(mw->functionsWindow);
  ASSERT_NE(functionsDock, nullptr);
  EXPECT_EQ(dock->font().family(), functionsDock->font().family());
  EXPECT_EQ(dock->font().pointSizeF(), functionsDock->font().pointSizeF());
  EXPECT_EQ(w->TestFlag(WF_RESIZE_ON_EXPAND), resize == 0);
  EXPECT_EQ(w->TestFlag(WF_RESIZE_ON_EXPAND), mw->functionsWindow->TestFlag(WF_RESIZE_ON_EXPAND));
  dock->hide();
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


// The loop runs PROFILE_LOOPS (10) times with x = 0 .. 9. Skips, counted by
// hand: the branch always taken never skips, the one never taken skips each
// time, the IT block's two instructions each fail on five of the ten x, and
// the loop's branch back falls through once, at the end.
struct HandSkip {
  const char* func;
  const char* mnemonic;
  U64 skips;
};
const HandSkip _armSkips[] = {{"branches", "bge", 0},  {"branches", "blt", 10}, {"branches", "addne", 5},
                              {"branches", "subeq", 5}, {"main", "ble", 1}};
const HandSkip _rvSkips[] = {{"branches", "bgez", 0}, {"branches", "bltz", 10}, {"main", "bge", 1}};

// Through the probe's statistics: the skip counts are the hand count; the
// coverage of every measured function is the stepped run's; a debug
// snapshot keeps the counts through a reset and gives the same coverage.
TEST_P(ProfileSession, ProbeStatisticsSkipsAndCoverageEqualTheSteppedRun) {
  if (!HaveTwin()) GTEST_SKIP() << "no QEMU";
  if (!GetDevice()->GetHWCapability(HW_CAP_STREAMING_TRACE)) GTEST_SKIP() << "no probe statistics";
  RunMeasured("TRACE_SOURCE_ETM", true);
  if (HasFatalFailure()) return;
  const QJsonObject oracle = Oracle(true);
  ASSERT_FALSE(oracle.isEmpty());
  std::map<U64, U64> want;
  for (const auto& [x, count] : MeasuredSkips()) want[x] = 0;
  const bool arm = GetParam().core == CORE_ID_CORTEX_M3;
  for (const HandSkip& h : arm ? std::vector<HandSkip>(std::begin(_armSkips), std::end(_armSkips))
                               : std::vector<HandSkip>(std::begin(_rvSkips), std::end(_rvSkips))) {
    const U64 at = FindInst(h.func, h.mnemonic);
    want[at] = h.skips;
    EXPECT_EQ(CPROF_GetFetchCount(at), h.func == std::string("main") ? 11u : 10u) << h.mnemonic;
    // The oracle's outcomes agree with the hand count.
    EXPECT_EQ((U64)oracle[QStringLiteral("skip")].toObject()[QString::number(at)].toInt(), h.skips) << h.mnemonic;
  }
  const std::map<U64, U64> skips = MeasuredSkips();
  for (const auto& [x, count] : skips) EXPECT_EQ(count, want[x]) << "@0x" << std::hex << x;
  CompareCoverage(oracle);
  if (HasFatalFailure()) return;

  // The snapshot: saved, the counters reset, loaded.
  const std::map<U64, U64> fetched = MeasuredCounts();
  const U64 total = CPROF_GetTotalFetchCount();
  handlers::Console(QStringLiteral("Edit.SysVar (VAR_TRACE_SOURCE, TRACE_SOURCE_NONE)"));
  ASSERT_TRUE(handlers::WaitFor([&] { return !GetDevice()->IsTraceStarted(); }));
  const QString path = handlers::TempDir() + QStringLiteral("/profile.vxsnap");
  // Everything but the trace and its counters left out.
  const handlers::RUN saved = handlers::Console(QStringLiteral("Debug.SaveSnapshot (\"%1\", 0x7B)").arg(path));
  ASSERT_EQ(saved.result, 1) << saved.lines.join('|').toStdString();
  handlers::Console(QStringLiteral("Profile.Reset ()"));
  // Statistics answered before the stop come in no more.
  int zero = 0;
  ASSERT_TRUE(handlers::WaitFor([&] { return (zero = CPROF_GetTotalFetchCount() == 0 ? zero + 1 : 0) >= 10; }));
  EXPECT_EQ(CPROF_GetFetchCount(FindInst("branches", arm ? "blt" : "bltz")), 0u);
  const handlers::RUN loaded = handlers::Console(QStringLiteral("Debug.LoadSnapshot \"%1\"").arg(path));
  ASSERT_EQ(loaded.result, 1) << loaded.lines.join('|').toStdString();
  EXPECT_EQ(CPROF_GetTotalFetchCount(), total);
  EXPECT_EQ(MeasuredCounts(), fetched);
  EXPECT_EQ(MeasuredSkips(), skips);
  CompareCoverage(oracle);
}

// Through trace reads, which carry addresses and no outcome: no skips, and
// the coverage of the stepped run without outcomes (a conditional
// instruction is never covered). Coverage.ExcludeNOPs logs the trailing
// NOPs objdump shows, and the Load bar fills its share of the fetches.
TEST_P(ProfileSession, TraceReadCoverageNopsAndLoadBarEqualTheSteppedRun) {
  if (!HaveTwin()) GTEST_SKIP() << "no QEMU";
  RunMeasured("TRACE_SOURCE_ETB", true);
  if (HasFatalFailure()) return;
  const QJsonObject oracle = Oracle(false);
  ASSERT_FALSE(oracle.isEmpty());
  for (const auto& [x, count] : MeasuredSkips()) EXPECT_EQ(count, 0u) << "@0x" << std::hex << x;
  CompareCoverage(oracle);
  if (HasFatalFailure()) return;

  // The exclusions of the program's opening go with the history: the
  // command adds each address again, once.
  CProfileFilterState::Instance()->Clear();
  TEST_LogCapture log;
  handlers::Console(QStringLiteral("Coverage.ExcludeNOPs ()"));
  std::set<U64> want, logged;
  for (const QJsonValue& v : oracle[QStringLiteral("nops")].toArray()) want.insert((U64)v.toDouble());
  ASSERT_FALSE(want.empty());
  for (const QString& h : CCodeProfileWindow::FilterHistory()) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("0x([0-9A-Fa-f]+)")).match(h);
    if (m.hasMatch()) logged.insert(m.captured(1).toULongLong(nullptr, 16));
  }
  EXPECT_EQ(logged, want);
  EXPECT_EQ(log.Count("Coverage.ExcludeNOPs(): filtered " + std::to_string(want.size()) +
                      " NOP instructions from the code coverage statistic"),
            1)
      << log.Text();
  for (U64 x : want) EXPECT_TRUE(CP_IsAddrExcludedFromCoverage(x)) << std::hex << x;

  // leaf's Load bar on the grabbed view.
  CCodeProfileWindow* w = CCodeProfileWindow::Existing();
  const QColor progress(0x60, 0x90, 0xC0);
  GUI_SetColor(COLOR_PROGRESS_BAR_PROGRESS, progress, false);
  CTreeView* view = w->GetView();
  view->resize(900, 600);
  view->show();
  w->RefreshView();
  view->setCurrentIndex(QModelIndex());  // the current row draws no bar
  const QModelIndex leaf = FuncIndex(w->GetModel(), "leaf");
  ASSERT_TRUE(leaf.isValid());
  U64 leafFetches = 0;
  const auto [start, size] = FuncRange("leaf");
  for (U64 x = start; x < start + size; x += 2) leafFetches += CPROF_GetFetchCount(x);
  const PROFILETEST_BAR bar =
      PROFILETEST_GrabBar(view, w->MapFromSource(w->GetModel()->index(leaf.row(), 5, leaf.parent())), progress);
  GUI_ResetColor(COLOR_PROGRESS_BAR_PROGRESS);
  ASSERT_GT(bar.cell.width(), 40);
  ASSERT_GE(bar.start, 0) << "no bar";
  EXPECT_NEAR(bar.filled, bar.span * double(leafFetches) / double(CPROF_GetTotalFetchCount()), 1.0)
      << "span " << bar.span;
}

INSTANTIATE_TEST_SUITE_P(Cores, ProfileSession, ::testing::ValuesIn(_profPrograms),
                         [](const ::testing::TestParamInfo<ProfileProgram>& i) { return std::string(i.param.fixture); });

}  // namespace
