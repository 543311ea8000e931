// The memory window of the real main window on the simulated probe, halted
// at the fifth call of demo_loop_step in the demo firmware: the bytes it shows
// equal gdb's on a twin QEMU halted at the same call; an expression in the
// address box follows every halt and step; typed bytes reach the target;
// the view refreshes while the target runs, and without the probe's
// background access the periodic refresh is switched off and the window is
// disabled while the target runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/qemu_gdb.h"
#include "common/shell.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "project/sysvar.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "ui/mainwindow/mainwindow.h"
#include "state/bpops.h"
#include "ui/windows/memory/hexeditor.h"
#include "ui/windows/memory/memwindow.h"

namespace {

// A section's address and size from readelf -S.
bool Section(const std::string& elf, const char* name, U64* addr, U64* size) {
  for (const std::string& l : testcommon::Lines(testcommon::Shell("arm-none-eabi-readelf -SW " + elf))) {
    // The spaces on both sides make this a whole-name match: ".data" does not match ".rel.data" or
    // ".data.rel".
    const size_t at = l.find(std::string(" ") + name + " ");
    if (at == std::string::npos) continue;
    char sect[64], type[64];
    unsigned long long a = 0, off = 0, sz = 0;
    // Scanning starts at the name, so the bracketed index before it needs no parsing. The fields
    // are name, type, address, file offset and size; the offset is read only to get to the size. A
    // line that yields fewer than five fields is passed over.
    if (sscanf(l.c_str() + at, " %63s %63s %llx %llx %llx", sect, type, &a, &off, &sz) == 5) {
      *addr = a;
      *size = sz;
      return true;
    }
  }
  // On failure the outputs keep the caller's values, so the result has to be checked before they
  // are used.
  return false;
}

// gdb's bytes of ranges at the n-th stop at an address, on QEMU.
std::vector<QByteArray> GdbBytes(const std::string& elf, U64 bp, int hits, const std::vector<QPair<U64, U64>>& ranges) {
  char b[32];
  snprintf(b, sizeof b, "%llx", (unsigned long long)bp);
  std::string body = std::string("break *0x") + b + "\n";
  // Each continue runs to the next stop at the breakpoint, so hits = 5 leaves the twin at the
  // fifth call when the reads below are made.
  for (int i = 0; i < hits; i++) body += "continue\n";
  for (const auto& r : ranges) {
    char x[96];
    // In each echo the escaped \n is printed by gdb, while the real newline ends the command.
    // BYTES and END therefore come out on lines of their own, which the exact comparisons below
    // depend on.
    snprintf(x, sizeof x, "echo BYTES\\n\nx/%lluxb 0x%llx\necho END\\n\n", (unsigned long long)r.second,
             (unsigned long long)r.first);
    body += x;
  }
  std::vector<QByteArray> out;
  bool in = false;
  for (const std::string& l : testcommon::GdbOnQemu(handlers::QemuArgs(elf), elf, body, 120)) {
    if (l == "BYTES") {
      in = true;
      out.push_back(QByteArray());
    } else if (l == "END") {
      in = false;
    } else if (in && l.rfind("0x", 0) == 0 && l.find(':') != std::string::npos) {
      // A dump line has an address, perhaps a symbol, a colon and then the values, such as
      // "0x20000000: 0x01 0x02", which appends the bytes 01 and 02. Base 16 accepts the 0x prefix.
      for (const QString& t : QString::fromStdString(l.substr(l.find(':') + 1)).split(QRegularExpression("\\s+"),
                                                                                     Qt::SkipEmptyParts))
        out.back().append((char)t.toUInt(nullptr, 16));
    }
  }
  // One array per range, in the order given. If gdb printed no markers the list is shorter, so
  // callers check its size before indexing.
  return out;
}

// Fixture that floats the main window's first memory window at a known size and gives the tests
// the window and its editor.
class MemorySession : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    // A failed ASSERT in the base only returns from the base's SetUp, so the failure has to be
    // asked for here before the main window is used.
    if (HasFatalFailure()) return;
    w = qobject_cast<CMemoryWindow*>(handlers::Window()->memoryWindows.value(0));
    ASSERT_NE(w, nullptr) << "the main window's memory window is the real one";
    e = w->GetEditor();
    QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget());
    ASSERT_NE(dock, nullptr);
    dock->setFloating(true);
    // Room for about 40 text lines, so that the wait below can count on 30 rows of 16 bytes, 480
    // in all, being visible.
    dock->resize(1000, 40 * e->lineHeight + 80);
    dock->show();
    ASSERT_TRUE(handlers::WaitFor([this] { return w->IsOpen() && e->GetVisibleBytes() >= 30 * 16; }));
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    // The editor is still null when SetUp ended early.
    if (e) e->SelectRefreshRate(QStringLiteral("off"));
    SimSession::TearDown();
  }
  static void Continue() {
    // The halt only counts when the PC is at an address in the breakpoint list. A failure here
    // returns from this helper alone, so callers test HasFatalFailure afterwards.
    ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.Continue ()"), [] {
      CDevice* d = GetDevice();
      return d->BpListFind(d->GetCurrentPC()) >= 0;
    })) << std::hex << "pc 0x" << GetDevice()->GetCurrentPC();
  }
  // The editor's buffer holds n read bytes from a.
  bool Holds(U64 a, U64 n) const {
    // The range check comes first because the offsets below index the buffer. Status 0 marks a
    // byte that was read; a single other value makes the whole range count as not held.
    if (a < e->buffer.start || a + n > e->buffer.start + e->buffer.size) return false;
    for (U64 i = 0; i < n; i++)
      if (e->buffer.status[(int)(a - e->buffer.start + i)] != 0) return false;
    return true;
  }
  // Valid only for a range that Holds accepts; the offset is not checked here.
  QByteArray Shown(U64 a, U64 n) const { return e->buffer.data.mid((int)(a - e->buffer.start), (int)n); }
  // Asks the device instead of the editor's buffer, which shows whether a typed byte got further
  // than the view.
  static U8 ReadDirect(U64 addr) {
    U8 data = 0, state = 0;
    GetDevice()->ReadMem(addr, 1, 1, 0, MA_ALLOW_TARGET, nullptr, &data, &state);
    return data;
  }
  void BreakAtLoopStep(int hits) {
    // Bit 0 of a Thumb function's symbol is a state flag and not part of the address: 0x101
    // becomes 0x100.
    const U64 step = Nm("demo_loop_step") & ~1ull;
    ASSERT_NE(step, 0u);
    ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(step, 0, 16)).result, 0);
    // Setting a breakpoint goes through a job; resuming before it is done could miss the first
    // call.
    ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
    for (int i = 0; i < hits; i++) {
      Continue();
      ASSERT_FALSE(HasFatalFailure());
    }
  }
  void EnterAddress(const QString& text) {
    e->addressBox->setEditText(text);
    // Changing the text from code does not finish the edit, so the handler is called directly.
    e->OnAddrBoxEditingFinished();
  }

  CMemoryWindow* w = nullptr;
  CHexEditor* e = nullptr;
};

TEST_F(MemorySession, ShowsWhatGdbReadsAndFollowsAnExpression) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  BreakAtLoopStep(5);
  ASSERT_FALSE(HasFatalFailure());
  U64 data = 0, dataSize = 0, bss = 0, bssSize = 0;
  ASSERT_TRUE(Section(elf, ".data", &data, &dataSize));
  ASSERT_TRUE(Section(elf, ".bss", &bss, &bssSize));
  // Covers both sections and any gap between them: .data at 0x20000000 and a .bss of 0x100 bytes
  // at 0x20000020 give 0x120. This relies on .bss lying above .data.
  const U64 span = bss + bssSize - data;
  ASSERT_LE(span, e->GetVisibleBytes());
  const U64 table = Nm("g_table");
  ASSERT_NE(table, 0u);

  e->GotoAddress(data, true, true);
  ASSERT_TRUE(handlers::WaitFor([&] { return Holds(data, span); }));
  // The two window titles expected below spell out this address.
  ASSERT_EQ(data, 0x20000000u);
  const I64 grouping = APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR);
  APP_EditPreference(PREF_HEX_BLOCK_SEPARATOR, 0, false, false);
  EXPECT_EQ(w->GetDisplayName(), QStringLiteral("Memory 1 @ 20000000"));
  APP_EditPreference(PREF_HEX_BLOCK_SEPARATOR, 1, false, false);
  EXPECT_EQ(w->GetDisplayName(), QStringLiteral("Memory 1 @ 2000 0000"));
  // The checks in between are EXPECTs, so the saved preference is restored even if one fails.
  APP_EditPreference(PREF_HEX_BLOCK_SEPARATOR, grouping, false, false);
  // Copied now, because moving the view to the table changes what the buffer holds.
  const QByteArray ours = Shown(data, span);
  e->GotoAddress(table, true, true);
  ASSERT_TRUE(handlers::WaitFor([&] { return Holds(table, 8); }));
  const QByteArray ourTable = Shown(table, 8);
  EXPECT_EQ(ourTable, QByteArray("\x01\x02\x04\x08\x10\x20\x40\x80", 8));

  // An expression in the address box: each halt and step brings the view
  // back to the variable and selects its four bytes.
  const U64 counter = Nm("g_loop_counter");
  EnterAddress(QStringLiteral("&g_loop_counter"));
  EXPECT_EQ(e->buffer.start, counter);
  EXPECT_EQ(e->selLength, 4u);
  // Moves the view away and drops the selection, so the checks after the halt pass only if the
  // expression was applied again.
  e->GotoAddress(data, true, false);
  e->ClearDataRange();
  Continue();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(e->buffer.start, counter);
  EXPECT_EQ(e->selLength, 4u);
  // The selection may run in either direction; the lower end is its start.
  EXPECT_EQ(qMin(e->selAnchor, e->selEnd), counter);
  e->GotoAddress(data, true, false);
  handlers::Console("Debug.StepInto ()");
  ASSERT_TRUE(handlers::WaitFor([&] { return e->buffer.start == counter; }));
  EXPECT_EQ(e->selLength, 4u);

  if (!SimSession::HaveQemu()) GTEST_SKIP() << "no QEMU or gdb-multiarch";
  // The bytes above were taken at the fifth call, before the later continue and step, so gdb also
  // stops at hit 5.
  const std::vector<QByteArray> gdb =
      GdbBytes(elf, Nm("demo_loop_step") & ~1ull, 5, {{data, span}, {table, 8}});
  ASSERT_EQ(gdb.size(), 2u);
  EXPECT_EQ(ours.toHex(' ').toStdString(), gdb[0].toHex(' ').toStdString());
  EXPECT_EQ(ourTable, gdb[1]);
}

TEST_F(MemorySession, TypedBytesReachTheTargetAndARunningTargetRefreshes) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  BreakAtLoopStep(2);
  ASSERT_FALSE(HasFatalFailure());
  const U64 byte = Nm("g_byte");
  ASSERT_NE(byte, 0u);
  e->GotoAddress(byte, true, true);
  ASSERT_TRUE(handlers::WaitFor([&] { return Holds(byte, 1); }));
  e->activateWindow();
  e->pTextEditor->setFocus();
  // Starts at the first hex digit of the byte: '5' typed in the editor opens the overlay, which
  // takes 'A', together 0x5A.
  e->SetCursor(byte, 0);
  e->textColumn = false;
  QTest::keyClick(e->pTextEditor, '5');
  ASSERT_TRUE(handlers::WaitFor([&] { return e->overlay->isVisible(); }, 2000));
  QTest::keyClick(e->overlay, 'A');
  QTest::keyClick(e->overlay, Qt::Key_Return);
  // Written on its own, about 500 ms after the key: nothing else is done.
  ASSERT_TRUE(handlers::WaitFor([&] { return ReadDirect(byte) == 0x5A; }));
  EXPECT_EQ((U8)Shown(byte, 1)[0], 0x5A);
  EXPECT_EQ(e->changeMarks.value(byte), 1) << "shown as changed";

  // Running with background access at " 100 ms": the counter changes on screen.
  handlers::Console("Break.ClearAll ()");
  // A breakpoint left in the loop would halt the target again at once.
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  ASSERT_EQ(GetDevice()->GetHWCapability(HW_CAP_BMA), 1);
  const U64 counter = Nm("g_loop_counter");
  e->GotoAddress(counter, true, true);
  e->SelectRefreshRate(QStringLiteral(" 100 ms"));
  ASSERT_TRUE(handlers::WaitFor([&] { return Holds(counter, 4); }));
  // Taken while halted, so a different value later must come from a read made after the resume.
  const QByteArray before = Shown(counter, 4);
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsHalted(); }));
  EXPECT_TRUE(handlers::WaitFor([&] { return e->autoUpdateTimer->isActive(); }));
  EXPECT_TRUE(e->windowTitle().contains(QStringLiteral("100 ms refresh"))) << e->windowTitle().toStdString();
  EXPECT_TRUE(handlers::WaitFor([&] { return Holds(counter, 4) && Shown(counter, 4) != before; }));
  handlers::Console("Debug.Halt ()");
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHaltHandled(); }));
  EXPECT_TRUE(handlers::WaitFor([&] { return !e->autoUpdateTimer->isActive(); }));
}

TEST_F(MemorySession, WithoutBackgroundAccessRefreshIsOffAndTheWindowWaitsForTheHalt) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  CDevice* d = GetDevice();
  ASSERT_GE(d->ScheduleExecVexoCmd("EnableBMA=0", 1), 0);
  d->WaitForJobCompletionOrTO(JT_EXEC_VEXO_CMD, true, 20000);
  // The session is ended and started again below, and the capability is checked in the new one.
  Stop();
  // Chosen before the restart so that there is an active rate to switch off.
  e->SelectRefreshRate(QStringLiteral(" 500 ms"));
  ASSERT_EQ(e->autoUpdateTimer->interval(), 500);
  {
    // Capturing begins before the start, during which the message is logged.
    TEST_LogCapture log;
    StartAndReset();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(log.Text().find("Memory auto-refresh switched off: hardware does not support background memory access"),
              std::string::npos)
        << log.Text();
  }
  EXPECT_EQ(d->GetHWCapability(HW_CAP_BMA), 0);
  EXPECT_EQ(e->refreshBox->currentText(), QStringLiteral(" off"));
  EXPECT_TRUE(w->TestFlag(WF_FOLLOW_RUN_STATE));
  // The flag alone does not disable the editor; while halted it stays usable.
  EXPECT_TRUE(e->pTextEditor->isEnabled());
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([d] { return !d->IsHalted(); }));
  EXPECT_TRUE(handlers::WaitFor([&] { return !e->pTextEditor->isEnabled(); }, 3000)) << "disabled while running";
  EXPECT_FALSE(e->pScrollBar->isEnabled());
  handlers::Console("Debug.Halt ()");
  ASSERT_TRUE(handlers::WaitFor([d] { return d->IsHaltHandled(); }));
  EXPECT_TRUE(handlers::WaitFor([&] { return e->pTextEditor->isEnabled() && e->pScrollBar->isEnabled(); }));
  // Undoes the EnableBMA=0 from the start of the test.
  ASSERT_GE(d->ScheduleExecVexoCmd("EnableBMA=1", 1), 0);
  d->WaitForJobCompletionOrTO(JT_EXEC_VEXO_CMD, true, 20000);
}

}  // namespace
