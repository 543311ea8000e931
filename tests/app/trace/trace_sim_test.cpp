// The instruction trace window of the real main window on the simulated
// probe running the demo firmware: trace on at the reset handler, a run to
// demo_loop_step, three more hits and two steps. Once reading ended, the
// rows from the oldest to the halt row are the PCs gdb-multiarch records
// with stepi on QEMU over the same run; the sections carry the functions
// addr2line names; the later halts' short reads continue the first read's
// block under its one header;
// Find All of the whole word "BL" in the assembly code lists every bl of
// the run (objdump); the exported CSV's Address column is the run newest
// first. The trace settings dialog runs the timing dialog modally and
// applies its delays through the console; a cancelled choice is not applied.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/services_guard.h"
#include "common/firmware.h"
#include "common/objdump.h"
#include "common/qemu_gdb.h"
#include "common/shell.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "trace/itrace.h"
#include "ui/mainwindow/mainwindow.h"
#include "state/bpops.h"
#include "ui/windows/trace/itview.h"
#include "ui/windows/trace/tfind.h"
#include "ui/windows/trace/trace_hooks.h"
#include "ui/windows/trace/tracefind.h"
#include "ui/windows/trace/tracesettings.h"
#include "ui/windows/trace/tracewindow.h"

namespace {

// The PCs of `stepi` on QEMU from the reset: the first and then one after
// each of n steps.
std::vector<U64> GdbStepPcs(const std::string& elf, size_t n) {
  const std::string body = "set pagination off\nprintf \"PC %x\\n\", $pc\nset $i = 0\nwhile $i < " +
                           std::to_string(n) + "\nstepi\nprintf \"PC %x\\n\", $pc\nset $i = $i + 1\nend\n";
  std::vector<U64> pcs;
  for (const std::string& l : testcommon::GdbOnQemu(handlers::QemuArgs(elf), elf, body, 600))
    if (l.rfind("PC ", 0) == 0) pcs.push_back(strtoull(l.c_str() + 3, nullptr, 16));
  return pcs;
}

// addr2line's function of each address ("" where it knows no source line:
// there the symbol table alone answers, see NmFunctionsAt).
std::map<U64, std::string> Addr2lineFunctions(const std::string& elf, const std::set<U64>& addrs) {
  std::map<U64, std::string> out;
  std::string args;
  for (U64 a : addrs) {
    char b[24];
    snprintf(b, sizeof b, " 0x%llx", (unsigned long long)a);
    args += b;
  }
  const std::vector<std::string> lines =
      testcommon::Lines(testcommon::Shell("arm-none-eabi-addr2line -f -e " + elf + args));
  auto it = addrs.begin();
  for (size_t i = 0; i + 1 < lines.size() && it != addrs.end(); i += 2, ++it)
    out[*it] = lines[i + 1].rfind("??", 0) == 0 ? std::string() : lines[i];
  return out;
}

// The function symbols (nm -S) whose range holds an address: the run library
// has aliases and overlapping entry points of one body.
std::set<std::string> NmFunctionsAt(const std::vector<std::string>& nm, U64 a) {
  std::set<std::string> out;
  for (const std::string& l : nm) {
    unsigned long long start = 0, size = 0;
    char type = 0;
    char name[256];
    if (sscanf(l.c_str(), "%llx %llx %c %255s", &start, &size, &type, name) == 4 && (type == 'T' || type == 't') &&
        a >= start && a < start + size)
      out.insert(name);
  }
  return out;
}

// The find results window's slots, counting the rows Find All lists.
int g_instResults = 0, g_headerResults = 0;
void _CountResult(const QString&, I32, I32, I32, I32, const QString&, I32, I32) { ++g_instResults; }
void _CountHeaderResult(const QString&, I32, I32, I32, I32, I32, I32) { ++g_headerResults; }

class TraceSession : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    w = CInstTraceWindow::Instance();
    ASSERT_NE(w, nullptr) << "the main window makes the trace window";
    ASSERT_EQ(static_cast<CWindow*>(w), handlers::Window()->instTraceWindow);
    QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget());
    ASSERT_NE(dock, nullptr);
    dock->setFloating(true);
    dock->resize(900, 700);
    dock->show();
    handlers::WaitFor([this] { return w->isVisible(); });
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    handlers::Console("Project.SetTraceSource (\"None\")");
    SimSession::TearDown();
  }
  // Runs a run-control line and waits for the halt it ends with (a new
  // execution, handled, at the given PC or else away from where it started)
  // and for the trace window's reading after it.
  void RunAndRead(const QString& line, U64 at = ~0ull) {
    CDevice* d = GetDevice();
    const U64 from = d->GetCurrentPC();
    ASSERT_TRUE(handlers::RunToReportedHalt(line, [d, from, at] {
      const U64 pc = d->GetCurrentPC() & ~1ull;
      return d->IsHalted() && (at != ~0ull ? pc == at : pc != (from & ~1ull));
    })) << line.toStdString() << std::hex << " pc 0x" << d->GetCurrentPC() << " halted " << d->IsHalted()
        << " handled " << d->IsHaltHandled();
    ASSERT_TRUE(handlers::WaitFor([this] { return !w->IsUpdating(); }, 60000)) << "reading after " << line.toStdString();
  }
  CInstTraceWindow* w = nullptr;
};

TEST_F(TraceSession, RowsAreTheRunGdbStepsThrough) {
  if (!HaveQemu()) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  const U64 reset = Nm("Reset_Handler") & ~1ull;
  EXPECT_EQ(handlers::Console("Project.SetTraceSource (\"Trace Buffer\")").result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsTraceStarted(); })) << "the probe's trace runs";
  const U64 step = Nm("demo_loop_step") & ~1ull;
  ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(step, 0, 16)).result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  for (int i = 0; i < 4; i++) {
    RunAndRead("Debug.Continue ()", step);
    ASSERT_FALSE(HasFatalFailure()) << "hit " << i;
  }
  for (int i = 0; i < 2; i++) {
    RunAndRead("Debug.StepInto ()");
    ASSERT_FALSE(HasFatalFailure());
  }
  const U64 halt = GetDevice()->GetCurrentPC() & ~1ull;

  // Oldest row to the halt row.
  std::vector<U64> rows;
  for (I64 k = ITVIEW_GetInstCount() - 1; k >= 0; --k) rows.push_back(ITVIEW_GetInstAddr(k));
  ASSERT_GT(rows.size(), 100u);
  EXPECT_EQ(rows.front(), reset) << "the trace starts at the reset handler";
  EXPECT_EQ(rows.back(), halt) << "the halt row is the PC";
  EXPECT_EQ((U64)ITVIEW_GetInstCount(), ITRACE_InstCount() + 1) << "every stored instruction has a row";
  const std::vector<U64> gdb = GdbStepPcs(elf, rows.size() - 1);
  ASSERT_EQ(gdb.size(), rows.size()) << "gdb's steps";
  size_t same = 0;
  while (same < rows.size() && rows[same] == gdb[same]) same++;
  EXPECT_EQ(same, rows.size()) << "first difference at step " << same << std::hex << ": ours 0x"
                               << (same < rows.size() ? rows[same] : 0) << ", gdb 0x"
                               << (same < gdb.size() ? gdb[same] : 0);

  // Sections: the function addr2line names for each of their rows.
  std::set<U64> firsts;
  for (I32 s = 0; s < ITVIEW_GetSectionCount(); ++s)
    firsts.insert(ITVIEW_GetInstAddr(ITVIEW_GetSectionFirstInst(s)));
  const std::map<U64, std::string> names = Addr2lineFunctions(elf, firsts);
  ASSERT_EQ(names.size(), firsts.size());
  const std::vector<std::string> nm = testcommon::Lines(testcommon::Shell("arm-none-eabi-nm -S " + elf));
  int withLines = 0;
  for (I32 s = 0; s < ITVIEW_GetSectionCount(); ++s) {
    const U64 a = ITVIEW_GetInstAddr(ITVIEW_GetSectionFirstInst(s));
    QString name = ITVIEW_GetSectionName(s);  // the display name: with the parameter list
    name = name.left(name.indexOf(QLatin1Char('(')));
    if (names.at(a).empty()) {
      EXPECT_TRUE(NmFunctionsAt(nm, a).count(name.toStdString())) << name.toStdString() << std::hex << " at 0x" << a;
      continue;
    }
    withLines++;
    // Where entry points of the run library share a body, any symbol holding
    // the address names it.
    const std::set<std::string> holders = NmFunctionsAt(nm, a);
    if (name.toStdString() != names.at(a) && holders.count(names.at(a)) && holders.count(name.toStdString())) continue;
    EXPECT_EQ(name.toStdString(), names.at(a)) << "section " << s << std::hex << " at 0x" << a;
  }

  EXPECT_GT(withLines, 20);

  // Block headers: every read after a halt here is shorter than asked, and a
  // short read continues the newest block without a header of its own; so
  // the first read's block (a breakpoint halt) heads the whole run, the
  // reads after it are continuation blocks.
  QStringList headers;
  int continuations = 0;
  for (I32 b = 0; b < ITVIEW_GetBlockCount(); ++b) {
    if (ITVIEW_GetBlock(b)->kind == ITVIEW_KIND_CONTINUATION) continuations++;
    else headers << ITVIEW_GetBlockHeaderText(b);
  }
  EXPECT_EQ(headers, QStringList({"CPU halt at breakpoint, Resuming"}));
  EXPECT_GE(continuations, 4) << "the later halts' reads";
  EXPECT_NE(ITVIEW_GetBlock(ITVIEW_GetBlockCount() - 1)->kind, ITVIEW_KIND_CONTINUATION);

  // Find All of the whole word "BL" in the assembly code: one result per bl
  // of the run (the halt row has not run).
  const std::map<uint64_t, testcommon::OBJDUMP_LINE> dump = testcommon::ObjdumpLines("arm-none-eabi-objdump", elf);
  ASSERT_FALSE(dump.empty());
  int bls = 0;
  for (size_t i = 0; i + 1 < rows.size(); i++) {
    auto it = dump.find(rows[i]);
    if (it != dump.end() && it->second.mnemonic == "bl") bls++;
  }
  ASSERT_GT(bls, 4);
  w->ExpandAll();
  TRACEWIN_SERVICES services = *TRACEWIN_GetServices();
  services.addTraceResult = _CountResult;
  services.addTraceResultNoLabel = _CountHeaderResult;
  TEST_ServicesGuard<TRACEWIN_SERVICES> savedGuard(TRACEWIN_SetServices, TRACEWIN_GetServices, services);
  g_instResults = g_headerResults = 0;
  CFindInTraceDialog* find = CFindInTraceDialog::Instance();
  find->SetSearchText(QStringLiteral("BL"));
  find->SetLookInMask(TFIND_LOOK_ASM);
  find->checkBoxUseRegexp->setChecked(false);
  find->checkBoxUseWildcards->setChecked(false);
  find->checkBoxMatchCase->setChecked(false);
  find->checkBoxMatchWholeWord->setChecked(true);
  find->FindAll();
  savedGuard.Restore();
  const int halted = dump.count(rows.back()) && dump.at(rows.back()).mnemonic == "bl" ? 1 : 0;
  EXPECT_EQ(g_instResults, bls + halted) << "the halt row is listed too when it is a bl";
  EXPECT_EQ(g_headerResults, 0);

  // The CSV: the Address column, read by python3's csv, is the run newest
  // first.
  const QString csvPath = handlers::TempDir() + QStringLiteral("/trace_run.csv");
  QFile::remove(csvPath);
  EXPECT_EQ(handlers::Console(QStringLiteral("Export.Trace (\"%1\", 0)").arg(csvPath)).result, 0);
  const std::vector<std::string> csvAddrs = testcommon::Lines(testcommon::Shell(
      "python3 -c \"import csv,sys\nr = csv.reader(open(sys.argv[1], newline=''))\nh = next(r)\n"
      "i = h.index('Address')\nfor row in r:\n  print(row[i]) if row else None\" " +
      csvPath.toStdString()));
  std::vector<U64> exported;
  for (const std::string& a : csvAddrs) exported.push_back(strtoull(a.c_str(), nullptr, 16));
  const std::vector<U64> newestFirst(rows.rbegin(), rows.rend());
  EXPECT_EQ(exported, newestFirst);
}

// A trace source chosen while no session runs (as a project's OnProjectLoad
// does) records from the session's start-up on, and after a download.
TEST_F(TraceSession, TraceChosenBeforeTheSessionStartsWithIt) {
  ASSERT_FALSE(GetDevice()->IsConnected());
  EXPECT_EQ(handlers::Console("Project.SetTraceSource (\"Trace Buffer\")").result, 0);
  Start(0);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(handlers::WaitFor([] { return GetDevice()->IsTraceStarted(); })) << "started with the session";
  handlers::Window()->ApplyInstTraceState(true);
  ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsTraceStarted(); }));
  handlers::Console("Debug.Download ()");
  EXPECT_TRUE(handlers::WaitFor([] { return GetDevice()->IsTraceStarted(); })) << "started after the download";
}

TEST_F(TraceSession, SettingsRunTheTimingDialogAndApplyItsDelays) {
  Start(0);
  ASSERT_FALSE(HasFatalFailure());
  handlers::Console("Project.SetTraceSource (\"Trace Pins\")");
  handlers::Console("Project.SetTracePortWidth (4)");
  handlers::TakePrinted();
  QString summary;
  bool sawTiming = false;
  // The settings dialog, then the timing dialog it runs from its button.
  QTimer::singleShot(100, [&] {
    auto* settings = qobject_cast<CTraceSettingsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(settings, nullptr) << "the settings dialog runs modally";
    QTimer::singleShot(100, [&] {
      auto* timing = qobject_cast<CTraceTimingDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(timing, nullptr) << "the timing dialog runs modally over it";
      sawTiming = true;
      timing->checkBoxOverrideTimings->click();
      EXPECT_TRUE(timing->checkBoxIdenticalDelays->isChecked());
      timing->comboBoxDelay[0]->setCurrentIndex(timing->comboBoxDelay[0]->findText(QStringLiteral("+1.00 ns")));
      EXPECT_EQ(timing->comboBoxDelay[3]->currentText(), QStringLiteral("+1.00 ns")) << "identical delays follow D0";
      timing->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    settings->buttonTraceTiming->click();
    summary = settings->editBoxTraceTiming->text();
    settings->buttonBox->button(QDialogButtonBox::Ok)->click();
  });
  handlers::Console("Tools.TraceSettings ()");
  EXPECT_TRUE(sawTiming);
  EXPECT_EQ(summary, QStringLiteral("Delay +1.00 ns"));
  // The line ran through the console: its handler stored every delay.
  for (int i = 0; i < 4; i++) EXPECT_EQ(APPVAR_Get(VAR_TRACE_PORT_DELAY_0 + i), 1000) << "D" << i;
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_OVERRIDE_TIMINGS), 1);
  // Cancel in the timing dialog keeps the stored delays.
  QTimer::singleShot(100, [&] {
    auto* settings = qobject_cast<CTraceSettingsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(settings, nullptr);
    QTimer::singleShot(100, [&] {
      auto* timing = qobject_cast<CTraceTimingDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(timing, nullptr);
      EXPECT_TRUE(timing->checkBoxOverrideTimings->isChecked()) << "it opens from the stored values";
      EXPECT_EQ(timing->comboBoxDelay[0]->currentText(), QStringLiteral("+1.00 ns"));
      timing->comboBoxDelay[0]->setCurrentIndex(0);
      timing->buttonBox->button(QDialogButtonBox::Cancel)->click();
    });
    settings->buttonTraceTiming->click();
    summary = settings->editBoxTraceTiming->text();
    settings->buttonBox->button(QDialogButtonBox::Ok)->click();
  });
  handlers::Console("Tools.TraceSettings ()");
  EXPECT_EQ(summary, QStringLiteral("Delay +1.00 ns"));
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_PORT_DELAY_0), 1000);
}

}  // namespace
