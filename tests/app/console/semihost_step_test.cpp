// semihost_step_test.cpp: steps that meet the termio firmware's inlined
// semihosting traps (BKPT 0xAB on the Cortex-M3, the slli/ebreak/srai
// sequence on RV32) on the simulated probe: the host serves each trap as it
// would for a run and the step goes on past it. Line steps advance the line
// every time, instruction steps end where gdb's stepi ends on QEMU with
// semihosting on, and a step into a trap serves it too.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>

#include "app/wiring.h"
#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "core/corehost.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/devlistener.h"
#include "expr/datamgr.h"
#include "handlers_env.h"
#include "step_reports.h"
#include "proginfo/proginfo.h"
#include "state/bpops.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/console/semicfg.h"
#include "ui/windows/console/terminalwindow.h"

using handlers::WaitFor;

namespace {

enum { TERMIO_STANDARD = 0x20, TERMIO_REQUESTS = 0x40 };

U32 LineAt(U64 pc) {
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  return ELF_GetSrcLocAtAddr(pc).line;
}

class SemihostSteps : public handlers::SimSession, public ::testing::WithParamInterface<const char*> {
 protected:
  SemihostSteps() : SimSession(GetParam()) {}
  bool Rv() const { return QByteArray(fixture_).contains("_rv"); }
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    if (Rv()) UseCore(CORE_ID_RV32, "VexoSim-RV32");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(dir_.isValid());
    WriteInput(dir_.path());
    QDir::setCurrent(dir_.path());
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    SimSession::TearDown();
    handlers::Console("Project.ConfigSemihosting (\"\")");
    if (CTerminalWindow::Existing()) CTerminalWindow::Existing()->Clear();
    QDir::setCurrent(oldDir_);
  }
  static void WriteInput(const QString& dir) {
    QFile f(QDir(dir).filePath("termio_in.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("input for the crc\n");
  }
  // gdb's PC after each of its commands (stepi, next, step) on QEMU with
  // semihosting on, from a break at `at` in the standard sequence.
  std::vector<U64> GdbStopsOnQemu(U64 at, const std::vector<std::string>& commands, int timeoutS) {
    QTemporaryDir qemuDir;
    WriteInput(qemuDir.path());
    QDir::setCurrent(qemuDir.path());
    std::vector<std::string> args = handlers::QemuArgs(elf);
    args.insert(args.end(), {"-semihosting-config", "enable=on,target=native"});
    std::string script = "break main\ncontinue\nset var g_termio_mode = " + std::to_string(TERMIO_STANDARD) +
                         "\nbreak *" + std::to_string(at) + "\ncontinue\ndelete\n";
    for (const std::string& c : commands) script += c + "\np/x $pc\n";
    const std::vector<U64> theirs = testcommon::GdbValues(testcommon::GdbOnQemu(args, elf, script, timeoutS));
    QDir::setCurrent(dir_.path());
    return theirs;
  }
  U64 Sym(const char* name) const {
    return testcommon::NmSymbol(elf, name, Rv() ? "riscv64-unknown-elf-nm" : "arm-none-eabi-nm");
  }
  // The session halted at the first statement of the standard semihosting
  // sequence (gdb's breakpoint on its line), the terminal shown and empty;
  // or at another address in another mode (the request mode's operation
  // given).
  void StartAtSequence(U64 at, U32 mode = TERMIO_STANDARD, U32 request = 0) {
    FailOnMessageBoxes();
    handlers::Console(
        "Project.ConfigSemihosting (\"AllowOpenRead=1,AllowOpenWrite=1,AllowRename=1,AllowRemove=1,ExitMode=1\")");
    BreakAtMain();
    Start(1);
    if (HasFatalFailure()) return;
    ASSERT_EQ(CDeviceDataManager::Instance()->WriteMemValue(Sym("g_termio_mode"), 4, &mode, 0), 0);
    ASSERT_EQ(CDeviceDataManager::Instance()->WriteMemValue(Sym("g_req_op"), 4, &request, 0), 0);
    handlers::Console("Window.Show (\"Terminal\")");
    ASSERT_NE(CTerminalWindow::Existing(), nullptr);
    CTerminalWindow::Existing()->Clear();
    ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(at, 0, 16)).result, 0);
    ASSERT_TRUE(WaitFor([] { return PendingBreakpointJobs == 0; }));
    ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.Continue ()"),
                                            [at] { return GetDevice()->GetCurrentPC() == at; }))
        << std::hex << "0x" << GetDevice()->GetCurrentPC() << " " << Shown().toStdString();
    handlers::Console("Break.ClearAll ()");
    ASSERT_TRUE(WaitFor([] { return PendingBreakpointJobs == 0; }));
  }
  U32 Var(const char* name) const {
    U32 v = ~0u;
    CDeviceDataManager::Instance()->ReadMemValue(Sym(name), 4, DATAMGR_FLAG_BYPASS_CACHE, &v);
    return v;
  }
  QString Shown() const { return CTerminalWindow::Existing()->GetText(); }

  QTemporaryDir dir_;
  QString oldDir_ = QDir::currentPath();
};

// The first address of the line that writes "standard hello".
U64 SequenceStart(const std::string& elf) {
  return testcommon::GdbBreakAddress(elf, ("termio.c:" + std::to_string(handlers::DemoSourceLine("../sim/termio.c", "\"standard hello\\n\""))).c_str());
}

}  // namespace

// Line steps over the sequence's first statements, most with an inlined
// trap (text, a file opened, its length, read and closed): each is reported
// as a step on a new line and the traps' answers reach the program (its
// checks pass, the text is in the terminal).
TEST_P(SemihostSteps, LineStepsServeInlinedTrapsAndAdvance) {
  const U64 at = SequenceStart(elf);
  ASSERT_NE(at, 0u);
  StartAtSequence(at);
  if (HasFatalFailure()) return;
  handlers::StepReports reports;
  U32 line = LineAt(at);
  for (int i = 0; i < 40 && Var("g_semihost_step") < 5; i++) {
    ASSERT_TRUE(reports.Step(JT_STEP_OVER)) << "step " << i << " at 0x" << std::hex << GetDevice()->GetCurrentPC();
    ASSERT_EQ(reports.halts, 0) << "a step is reported as a step";
    const U32 now = LineAt(reports.steps.back());
    EXPECT_NE(now, line) << "step " << i << " stays on its line at 0x" << std::hex << reports.steps.back();
    line = now;
  }
  EXPECT_EQ(Var("g_semihost_step"), 5u) << "the file was opened, its length read, it was read and closed";
  EXPECT_EQ(Var("g_semihost_fail"), 0u) << "every answer the program checked was right";
  EXPECT_TRUE(Shown().startsWith(QStringLiteral("standard hello\n"))) << Shown().toStdString();
}

// Instruction steps through the sequence's first two traps end where gdb's
// stepi ends on QEMU with semihosting on (the Cortex-M3): the step on a trap
// ends on the instruction after it (after the whole sequence on RV32). A
// step into from the next trap serves it too and moves on.
TEST_P(SemihostSteps, InstructionStepAndStepIntoServeTheTrap) {
  const U64 at = SequenceStart(elf);
  ASSERT_NE(at, 0u);
  StartAtSequence(at);
  if (HasFatalFailure()) return;
  handlers::StepReports reports;
  auto isTrap = [this](U64 pc) {
    U32 v = 0;
    CDeviceDataManager::Instance()->ReadMemValue(pc, Rv() ? 4 : 2, DATAMGR_FLAG_BYPASS_CACHE, &v);
    return Rv() ? v == 0x00100073u : (v & 0xFFFF) == 0xBEABu;
  };
  int traps = 0;
  for (int i = 0; i < 400 && traps < 2; i++) {
    const U64 pc = GetDevice()->GetCurrentPC();
    ASSERT_TRUE(reports.Step(JT_STEP_INST)) << i;
    if (isTrap(pc)) {
      traps++;
      EXPECT_EQ(reports.steps.back(), pc + (Rv() ? 8 : 2)) << "the step on the trap at 0x" << std::hex << pc;
    }
  }
  ASSERT_EQ(traps, 2);
  const size_t count = reports.steps.size();
  EXPECT_TRUE(Shown().startsWith(QStringLiteral("standard hello\n"))) << Shown().toStdString();

  for (int i = 0; i < 400 && !isTrap(GetDevice()->GetCurrentPC()); i++) ASSERT_TRUE(reports.Step(JT_STEP_INST)) << i;
  const U64 trap = GetDevice()->GetCurrentPC();
  ASSERT_TRUE(isTrap(trap));
  const U32 before = Var("g_semihost_step");
  ASSERT_TRUE(reports.Step(JT_STEP_INTO));
  EXPECT_NE(reports.steps.back(), trap);
  EXPECT_NE(LineAt(reports.steps.back()), LineAt(trap));
  // Over the rest of the inlined call (on RV32 the step into stops on its
  // last line) and the line that checks its answer.
  for (int i = 0; i < 3 && Var("g_semihost_step") <= before; i++) ASSERT_TRUE(reports.Step(JT_STEP_OVER)) << i;
  EXPECT_GT(Var("g_semihost_step"), before) << "the program checked the trap's answer";
  EXPECT_EQ(Var("g_semihost_fail"), 0u) << "every answer the program checked was right";
  EXPECT_EQ(reports.halts, 0);

  if (Rv() || !HaveQemu()) return;
  const std::vector<U64> theirs = GdbStopsOnQemu(at, std::vector<std::string>(count, "stepi"), 120);
  ASSERT_EQ(theirs.size(), count) << "gdb on QEMU";
  EXPECT_EQ(std::vector<U64>(reports.steps.begin(), reports.steps.begin() + count), theirs);
}

// Source steps through the sequence, whose traps are inlined calls inside
// the inlined sequence, stop where gdb's next and step stop on QEMU with
// semihosting on (the Cortex-M3): step over runs through an inlined call
// and stops at its call site where that begins a new line, a return from an
// inlined call goes on to the sequence's next line, and step into at a call
// site goes into the inlined call without running.
// gdb on QEMU runs the Cortex-M3 program, whose core support gives the
// warning of a trap without an operation.
class SemihostStepsCm3 : public SemihostSteps {};

TEST_P(SemihostStepsCm3, LineStepsStopWhereGdbStops) {
  if (!HaveQemu()) GTEST_SKIP() << "no qemu-system-arm";
  const U64 at = SequenceStart(elf);
  ASSERT_NE(at, 0u);
  StartAtSequence(at);
  if (HasFatalFailure()) return;
  // Over from the first line, into an inlined call where a step over stood
  // before it, through it and the call after it, over again (a step out of
  // a called function into the middle of a line would stop there, where gdb
  // steps on).
  std::vector<int> kinds(23, JT_STEP_OVER);
  kinds.insert(kinds.end(), 7, JT_STEP_INTO);
  kinds.insert(kinds.end(), 12, JT_STEP_OVER);
  handlers::StepReports reports;
  for (size_t i = 0; i < kinds.size(); i++)
    ASSERT_TRUE(reports.Step(kinds[i])) << "step " << i << " at 0x" << std::hex << GetDevice()->GetCurrentPC();
  EXPECT_EQ(reports.halts, 0);
  EXPECT_EQ(Var("g_semihost_fail"), 0u) << "every answer the program checked was right";

  std::vector<std::string> commands;
  for (int kind : kinds) commands.push_back(kind == JT_STEP_OVER ? "next" : "step");
  const std::vector<U64> theirs = GdbStopsOnQemu(at, commands, 180);
  ASSERT_EQ(theirs.size(), kinds.size()) << "gdb on QEMU";
  for (size_t i = 0; i < kinds.size(); i++)
    EXPECT_EQ(reports.steps[i], theirs[i]) << std::hex << "step " << std::dec << i
                                           << (kinds[i] == JT_STEP_OVER ? " over" : " into") << ": ours 0x" << std::hex
                                           << reports.steps[i] << ", gdb's 0x" << theirs[i];
}

// A trap whose operation register holds no operation (the program's
// request mode makes the call) ends a step over and a step into there, each
// reported as a step, with the warning a run gives at such a trap; the
// user's choice there to disable semihosting is taken as after a run.
TEST_P(SemihostStepsCm3, StepsAtATrapWithoutAnOperationWarnAsARunDoes) {
  const U64 at = testcommon::GdbBreakAddress(
      elf, ("termio.c:" + std::to_string(handlers::DemoSourceLine("../sim/termio.c", "g_req_result = semihost_call")))
               .c_str());
  ASSERT_NE(at, 0u);
  StartAtSequence(at, TERMIO_REQUESTS, 0x777);
  if (HasFatalFailure()) return;
  static QStringList asked;
  CMessageBox::ExecHook = [](CMessageBox* box) {
    asked.append(box->labelMessage->text());
    box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::Yes));
  };
  handlers::StepReports reports;
  for (const int kind : {JT_STEP_OVER, JT_STEP_INTO}) {
    SCOPED_TRACE(kind == JT_STEP_OVER ? "over" : "into");
    asked.clear();
    handlers::Console(
        "Project.ConfigSemihosting (\"AllowOpenRead=1,AllowOpenWrite=1,AllowRename=1,AllowRemove=1,ExitMode=1\")");
    ASSERT_TRUE(reports.Step(kind)) << std::hex << "0x" << GetDevice()->GetCurrentPC();
    EXPECT_EQ(reports.halts, 0) << "the step is reported as a step";
    U32 insn = 0;
    CDeviceDataManager::Instance()->ReadMemValue(reports.steps.back(), 2, DATAMGR_FLAG_BYPASS_CACHE, &insn);
    EXPECT_EQ(insn & 0xFFFF, 0xBEABu) << std::hex << "the step ends at the trap, not at 0x" << reports.steps.back();
    EXPECT_TRUE(WaitFor([] { return !asked.isEmpty(); }));
    EXPECT_TRUE(asked.value(0).contains(QStringLiteral("R0 holds no semihosting operation")))
        << asked.join('|').toStdString();
    EXPECT_TRUE(WaitFor([] { return SEMICFG_ToString().contains(QStringLiteral("ModeBKPT=2")); }))
        << SEMICFG_ToString().toStdString();
  }
  EXPECT_EQ(asked.size(), 1) << asked.join('|').toStdString();
  FailOnMessageBoxes();
}

INSTANTIATE_TEST_SUITE_P(Cores, SemihostSteps, ::testing::Values("termio_cm3", "termio_rv32"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Cores, SemihostStepsCm3, ::testing::Values("termio_cm3"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
