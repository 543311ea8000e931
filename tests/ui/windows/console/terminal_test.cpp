// terminal_test.cpp: the terminal window on a device that is not started
// (posted jobs stay queued, where the tests read them): line assembly,
// colours, control characters, the data limit, the reset marker, input to
// the target and its echo, the keys, the log file and the export; then the
// capture control: polling, the SWO and QVT filters after a reset, and the
// SWO and QVT switches.
#include <optional>
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "common/services_guard.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "ui/windows/console/ansi.h"
#include "ui/windows/console/terminalwindow.h"

namespace {

// Each test calls the window's methods and its device callbacks directly, in the order a session
// would, then looks at three results: the lines in the window's store, the messages in _logged and
// the jobs left in the device's rings. TakeJobs empties the rings as it reads them, so a test
// calls it once before the step of interest to discard earlier jobs and again afterwards to see
// what that step queued. Preferences and capture state live in global application variables, which
// the fixture resets before and after each test.
QStringList _logged;
void _RecordLog(const QString& text, int) { _logged.append(text); }
const LOG_SERVICES _logServices = {_RecordLog, nullptr};

// A snapshot of one job together with its data bytes, usable after the slot has been purged.
struct Queued {
  DEVICE_JOB job;
  QByteArray data;
};

// The queued jobs, in queue order within each ring; the device forgets them.
QList<Queued> TakeJobs(CDevice* d) {
  QList<Queued> out;
  // The result follows ring numbers first, so jobs from different rings do not appear in the order
  // they were queued.
  for (int ring = 0; ring < DEVICE_RINGS; ring++)
    for (int i = 0; i < DEVICE_RING_SIZE; i++) {
      const DEVICE_JOB* s = d->GetSlot(ring, i);
      // A slot with job type 0 is empty, and one without the pending flag is not waiting to run;
      // neither counts as queued.
      if (s->JobType == 0 || !(JOB_LoadFlags(s) & JF_PENDING)) continue;
      // QByteArray copies the bytes here. The copy has to be made before PurgeAllJobs, because the
      // slot holds only a pointer to the data.
      Queued q{*s, s->DynParam0 ? QByteArray((const char*)s->DynParam0, (int)s->DynParamSize0) : QByteArray()};
      out.append(q);
    }
  d->PurgeAllJobs();
  return out;
}

QList<int> Types(const QList<Queued>& jobs) {
  QList<int> out;
  for (const Queued& q : jobs) out.append(q.job.JobType);
  return out;
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    APPVAR_ResetAll();
    _logged.clear();
    log.emplace(LOG_SetServices, LOG_GetServices, _logServices);
    device = new CDevice(false);
    device->SetConnectedForTest(true);
    w = new CTerminalWindow();
  }
  void TearDown() override {
    // The window goes before the device, the reverse of SetUp, so it never outlives the device it
    // was created with.
    delete w;
    delete device;
    log.reset();
    APPVAR_ResetAll();
  }
  QStringList Lines() const {
    QStringList out;
    for (const CFormattedTextLine* l : w->GetStore().lines) out.append(l->text);
    return out;
  }
  // An index past the end gives a null pointer, so tests check Lines() first where the number of
  // lines is in doubt.
  const CFormattedTextLine* Line(int n) const { return w->GetStore().lines.value(n); }
  // Counts messages that contain the part, not occurrences within a message.
  int LoggedCount(const QString& part) const {
    int n = 0;
    for (const QString& s : _logged) n += s.contains(part) ? 1 : 0;
    return n;
  }
  CDevice* device = nullptr;
  CTerminalWindow* w = nullptr;
  std::optional<TEST_ServicesGuard<LOG_SERVICES>> log;
};

}  // namespace

// ---- text ---------------------------------------------------------------------------------

TEST_F(Terminal, LinesAssembleFromPartsAndCarriageReturnsGo) {
  // The parts are separate AddText calls. A carriage return disappears even when it comes alone
  // between parts, a tab becomes one blank here, and text without a line end already shows as a
  // line, like the final "d".
  struct Case {
    QStringList parts;
    QStringList lines;
  };
  const Case cases[] = {
      {{"abc"}, {"abc"}},
      {{"abc", "def\n"}, {"abcdef"}},
      {{"one\ntwo\n"}, {"one", "two"}},
      {{"dos\r\n"}, {"dos"}},
      {{"a", "b", "\r", "c\nd"}, {"abc", "d"}},
      {{"tab\there\n"}, {"tab here"}},
  };
  for (const Case& c : cases) {
    // Clear must also forget the unfinished line; otherwise the open "abc" of the first case would
    // run into the second.
    w->Clear();
    for (const QString& p : c.parts) w->AddText(p);
    EXPECT_EQ(Lines(), c.lines) << c.parts.join("|").toStdString();
  }
}

TEST_F(Terminal, AnsiColoursApplyAndCarryOver) {
  w->AddText(QStringLiteral("\x1b[31mred\x1b[0mplain\n"));
  ASSERT_EQ(Lines(), QStringList{"redplain"});
  const FORMAT_RANGES& r = Line(0)->ranges;
  ASSERT_GE(r.size(), 2);
  // The text starts with an escape sequence, so the run before it is empty and the red run for
  // "red" is the second one.
  EXPECT_EQ(r[0].length, 0);
  EXPECT_EQ(r[1].foreground, QColor(128, 0, 0));
  EXPECT_EQ(r[1].length, 3);
  EXPECT_FALSE(r.last().foreground.isValid());
  // An unterminated line's colour goes on in the next call.
  w->AddText(QStringLiteral("\x1b[32mgreen "));
  w->AddText(QStringLiteral("still\n"));
  EXPECT_EQ(Line(1)->text, QStringLiteral("green still"));
  EXPECT_EQ(Line(1)->ranges.last().foreground, ANSI_Palette16[2]);
  // The colour outlasts the line end as well: without a reset sequence, "next" is still green.
  w->AddText(QStringLiteral("next\n"));
  EXPECT_EQ(Line(2)->ranges.last().foreground, ANSI_Palette16[2]);
}

TEST_F(Terminal, ExplicitColoursShowAtOnceAndTheLaterCallDecides) {
  w->AddErrorText(QStringLiteral("err"));
  ASSERT_EQ(Lines(), QStringList{"err"});
  EXPECT_TRUE(Line(0)->ranges[0].foreground.isValid());
  w->AddText(QStringLiteral(" done\n"), QColor(0, 0, 255));
  EXPECT_EQ(Line(0)->text, QStringLiteral("err done"));
  EXPECT_EQ(Line(0)->ranges[0].foreground, QColor(0, 0, 255));
  // The later colour takes over the whole line: 3 characters of "err" and 5 of " done" make one
  // run of 8.
  EXPECT_EQ(Line(0)->ranges[0].length, 8);
  // A colour passed as an argument ends with its line, unlike one set by an escape sequence.
  w->AddText(QStringLiteral("plain\n"));
  EXPECT_FALSE(Line(1)->ranges[0].foreground.isValid());
}

// A line sent in small pieces ends as the same line sent whole.
TEST_F(Terminal, PiecewiseLineEqualsWholeLine) {
  // The literal is split after \x07 because the compiler would otherwise read "\x07c" as one hex
  // escape. Sent character by character, the colour sequences arrive in fragments, so the window
  // has to hold an incomplete one until its last character comes.
  const QString text = QStringLiteral("a\tb\x07" "c\r d\x1b[31me\x1b[0mf");
  for (int noControl : {0, 1}) {
    APPVAR_Set(PREF_TERMINAL_NO_CONTROL_CHARS, noControl);
    w->Clear();
    w->AddText(text + QLatin1Char('\n'));
    // Text and runs are copied, because the Clear below empties the store before the second pass.
    const QString whole = Line(0)->text;
    const FORMAT_RANGES wholeRuns = Line(0)->ranges;
    w->Clear();
    for (QChar c : text) w->AddText(QString(c));
    w->AddText(QStringLiteral("\n"));
    ASSERT_EQ(Lines(), QStringList{whole});
    ASSERT_EQ(Line(0)->ranges.size(), wholeRuns.size());
    for (int i = 0; i < wholeRuns.size(); i++) {
      EXPECT_EQ(Line(0)->ranges[i].length, wholeRuns[i].length);
      EXPECT_EQ(Line(0)->ranges[i].foreground, wholeRuns[i].foreground);
    }
    // The 19 characters count as 18 in both modes, so the figure does not depend on whether the
    // bell shows as four characters or is removed.
    EXPECT_EQ(w->GetStoredCharCount(), (U64)text.size() - 1);  // the carriage return is not stored
  }
}

TEST_F(Terminal, ControlCharactersShowAsOctalOrGo) {
  APPVAR_Set(PREF_TERMINAL_NO_CONTROL_CHARS, 0);
  // The escape character is followed by a blank, so it starts no colour sequence and shows as a
  // control character. The code 233 is octal 351.
  w->AddText(QStringLiteral("bell\x07 esc\x1b z") + QChar(233) + QStringLiteral("\n"));
  EXPECT_EQ(Line(0)->text, QStringLiteral("bell\\007 esc\\033 z\\351"));
  APPVAR_Set(PREF_TERMINAL_NO_CONTROL_CHARS, 1);
  w->AddText(QStringLiteral("bell\x07!\n"));
  EXPECT_EQ(Line(1)->text, QStringLiteral("bell!"));
}

TEST_F(Terminal, DataLimitDropsAfterThePassingTextAndWarnsOnce) {
  // The limit is in units of 1000 characters, line ends not counted. Ten lines of 100 reach
  // exactly 1000, which is not over the limit; "passes" brings the count to 1006 and is still
  // shown whole, and what follows is dropped with a single warning.
  APPVAR_Set(PREF_TERMINAL_DATA_LIMIT, 1);
  const QString line = QString(100, QLatin1Char('x')) + QLatin1Char('\n');
  for (int i = 0; i < 10; i++) w->AddText(line);
  EXPECT_EQ(LoggedCount(QStringLiteral("data limit reached")), 0);
  w->AddText(QStringLiteral("passes\n"));
  w->AddText(QStringLiteral("dropped\n"));
  w->AddText(QStringLiteral("dropped too\n"));
  EXPECT_EQ(Lines().size(), 11);
  EXPECT_EQ(Lines().last(), QStringLiteral("passes"));
  EXPECT_EQ(LoggedCount(QStringLiteral("Terminal output dropped: data limit reached")), 1);
  // Clearing starts the count again, so output is accepted once more.
  w->Clear();
  w->AddText(QStringLiteral("after clear\n"));
  EXPECT_EQ(Lines(), QStringList{"after clear"});
}

// 4,294,968 KB and more: 1000 times the limit does not fit in 32 bits.
TEST_F(Terminal, LargeDataLimitDoesNotWrap) {
  // 4294968 is the smallest limit whose product with 1000 exceeds 32 bits (4294967 gives
  // 4294967000, just below 4294967296); the second value is the largest 32-bit number.
  for (I64 limit : {4294968LL, 0xFFFFFFFFLL}) {
    APPVAR_Set(PREF_TERMINAL_DATA_LIMIT, limit);
    w->Clear();
    w->AddText(QStringLiteral("kept\n"));
    w->AddText(QStringLiteral("also kept\n"));
    EXPECT_EQ(Lines(), QStringList({"kept", "also kept"}));
  }
  EXPECT_EQ(LoggedCount(QStringLiteral("data limit")), 0);
}

TEST_F(Terminal, ResetMarkerOrClear) {
  EXPECT_EQ(CTerminalWindow::ResetMarker().size(), 80);
  // The line is left open on purpose: the marker must start a line of its own and not continue
  // "before".
  w->AddText(QStringLiteral("before"));
  w->OnDeviceResetDone(0x1234, RM_RESET_HALT);
  EXPECT_EQ(Lines(), QStringList({"before", CTerminalWindow::ResetMarker()}));
  EXPECT_EQ(w->GetResetPC(), 0x1234u);
  w->OnDeviceResetDone(0x1234, (RESET_MODES)1);  // other modes print nothing here
  EXPECT_EQ(Lines().size(), 2);
  w->OnRunToSymbolDone(0x2000);
  EXPECT_EQ(Lines().last(), CTerminalWindow::ResetMarker());
  EXPECT_EQ(w->GetResetPC(), 0x2000u);

  // With the option on, both a reset and a run to a symbol empty the window, and no marker is
  // printed.
  w->actionTerminalClearOnReset->setChecked(true);
  w->OnDeviceResetDone(0x1234, RM_RESET_HALT);
  EXPECT_TRUE(Lines().isEmpty());
  w->AddText(QStringLiteral("x\n"));
  w->OnRunToSymbolDone(0x2000);
  EXPECT_TRUE(Lines().isEmpty());
}

// ---- input ------------------------------------------------------------------------------

TEST_F(Terminal, SendQVTBytesFollowTheLineEndAndZeroPreferences) {
  struct Case {
    int eol;
    int zero;
    QByteArray bytes;
  };
  // Line end formats 0 to 3 append CR LF, LF, CR and nothing. The zero byte comes after the line
  // end: "go" + CR LF + zero is 5 bytes, and the size is given because the array would otherwise
  // stop at the zero.
  const Case cases[] = {
      {1, 0, QByteArray("go\n")},
      {0, 1, QByteArray("go\r\n\0", 5)},
      {2, 0, QByteArray("go\r")},
      {3, 0, QByteArray("go")},
  };
  TakeJobs(device);
  for (const Case& c : cases) {
    APPVAR_Set(PREF_TERMINAL_EOL_FORMAT, c.eol);
    APPVAR_Set(PREF_TERMINAL_ZERO_TERM_INPUT, c.zero);
    w->SendQVT(QStringLiteral("go"));
    const QList<Queued> jobs = TakeJobs(device);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].job.JobType, JT_WRITE_QVT);
    EXPECT_EQ(jobs[0].job.Param0, 0u);
    EXPECT_EQ(jobs[0].job.Param1, (U64)c.bytes.size());
    EXPECT_EQ(jobs[0].data.left((int)jobs[0].job.Param1), c.bytes);
  }
}

TEST_F(Terminal, EchoAndWriteFailures) {
  // The 19 bytes include the zero and "junk" after it. The echo stops at the zero, and blanks
  // before and after the line break are kept.
  QByteArray data("hello  \n there\0junk", 19);
  w->OnDeviceWriteQVTDone(0, (U32)data.size(), (U8*)data.data(), (U8*)data.data());
  EXPECT_TRUE(Lines().isEmpty());  // no echo by default
  APPVAR_Set(PREF_TERMINAL_ECHO_INPUT, 1);
  w->OnDeviceWriteQVTDone(0, (U32)data.size(), (U8*)data.data(), (U8*)data.data());
  EXPECT_EQ(Lines(), QStringList({"hello  ", " there"}));
  w->Clear();
  QByteArray ten("0123456789");
  // Of 10 bytes, 4 were written: those are echoed, and the other 10 - 4 = 6 are reported as lost.
  w->OnDeviceWriteQVTFailed(0, 10, 4, (U8*)ten.data());
  EXPECT_EQ(Lines(), QStringList{"0123"});
  EXPECT_EQ(LoggedCount(QStringLiteral("6 trailing bytes of \"0123456789\" could not be written to target's QVT buffer")), 1);
}

TEST_F(Terminal, ReturnSendsAndKeepsHistory) {
  w->show();
  TakeJobs(device);
  for (int i = 0; i < 14; i++) {
    w->lineEdit->setText(QStringLiteral("line %1").arg(i % 12));
    QTest::keyClick(w->lineEdit, Qt::Key_Return);
  }
  EXPECT_TRUE(w->lineEdit->text().isEmpty());
  EXPECT_EQ(TakeJobs(device).size(), 14);
  const QStringList h = w->GetHistory();
  EXPECT_EQ(h.size(), TERMINAL_HISTORY_MAX);
  EXPECT_EQ(h.first(), QStringLiteral("line 1"));
  EXPECT_EQ(QStringList(h).removeDuplicates(), 0);
  // From the empty input, Down shows the newest entry, and Up from there wraps round to the
  // oldest.
  QTest::keyClick(w->lineEdit, Qt::Key_Down);
  EXPECT_EQ(w->lineEdit->text(), h[0]);
  QTest::keyClick(w->lineEdit, Qt::Key_Up);
  EXPECT_EQ(w->lineEdit->text(), h.last());
  // Escape without a read waiting and without a selection: the viewer takes the focus.
  w->lineEdit->setFocus();
  QTest::keyClick(w->lineEdit, Qt::Key_Escape);
  EXPECT_FALSE(w->lineEdit->hasFocus());
}

TEST_F(Terminal, LogFileAndExport) {
  QTemporaryDir dir;
  // Within this test the name hides the fixture's log guard.
  const QString log = dir.filePath("term.log");
  w->SetLogFile(log);
  w->AddText(QStringLiteral("\x1b[31mraw\x1b[0m\n"));
  w->AddText(QStringLiteral("a,\"b\"\n"));
  // An empty name ends the logging, and the file is read back only after that. It holds the text
  // as it was sent, escape sequences included, while the export below writes the displayed text.
  w->SetLogFile(QString());
  EXPECT_EQ(LoggedCount(QStringLiteral("Logging terminal content to ") + log), 1);
  EXPECT_EQ(LoggedCount(QStringLiteral("Logging disabled")), 1);
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("\x1b[31mraw\x1b[0m\na,\"b\"\n"));
  w->SetLogFile(QString());
  EXPECT_EQ(LoggedCount(QStringLiteral("Logging disabled")), 2);

  QString error;
  const QString csv = dir.filePath("t.csv");
  ASSERT_TRUE(w->Export(csv, error));
  QFile c(csv);
  ASSERT_TRUE(c.open(QIODevice::ReadOnly));
  // Rows are numbered from 1, quotes inside the text are doubled, and CR LF stands between rows
  // but not after the last one.
  EXPECT_EQ(c.readAll(), QByteArray("LineNo,Text\r\n1,\"raw\"\r\n2,\"a,\"\"b\"\"\""));
  w->Clear();
  ASSERT_TRUE(w->Export(csv, error));
  // QFile refuses to open a file object that is already open, so it is closed before the second
  // read.
  c.close();
  ASSERT_TRUE(c.open(QIODevice::ReadOnly));
  EXPECT_EQ(c.readAll(), QByteArray("LineNo,Text"));
}

// ---- capture control ---------------------------------------------------------------------

TEST_F(Terminal, PollingRunsWhileRunningAndStopsAfterFiveEmptyPollsWhenHalted) {
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  APPVAR_Set(VAR_TRACE_SOURCE, 3);
  APPVAR_Set(VAR_QVT_ENABLED, 1);
  w->UpdateActions();
  ASSERT_TRUE(w->IsOpen());
  device->SetPcForTest(0x100, true, true, true);
  TakeJobs(device);
  w->OnDeviceHaltDone(0x100, (HALT_REASONS)0);
  ASSERT_TRUE(w->GetUpdateTimer()->isActive());
  int ticks = 0;
  // The bound of 20 turns a timer that would never stop into a failed count instead of an endless
  // loop. No read is ever completed here, so every poll counts as empty.
  while (w->GetUpdateTimer()->isActive() && ticks < 20) {
    w->GetUpdateTimer()->stop();
    w->GetUpdateTimer()->start();  // keeps the state the timer's own time-out sees
    w->OnUpdateTimerTimeout();
    ticks++;
  }
  // The halt's own poll, then five empty ones, then the timer stops.
  EXPECT_EQ(ticks, 6);
  const QList<int> types = Types(TakeJobs(device));
  // The six time-outs leave only five reads of each kind in the queue.
  EXPECT_EQ(types.count(JT_READ_SWO_TRACE), 5);
  EXPECT_EQ(types.count(JT_READ_QVT), 5);

  device->SetPcForTest(0x100, true, false, false);
  w->OnDeviceResumeDone((RESUME_MODES)0);
  // Ten empty polls are twice what stops the timer when halted; while the target runs they do not
  // stop it.
  for (int i = 0; i < 10; i++) w->OnUpdateTimerTimeout();
  EXPECT_TRUE(w->GetUpdateTimer()->isActive());
}

// Clear On Reset off: SWO and QVT data are shown whatever the PC (a running
// target's SWO output is not dropped). On: what is read while halted at the
// reset PC came before the reset, for both.
TEST_F(Terminal, CaptureFiltersAfterReset) {
  struct Case {
    bool clearOnReset;
    bool halted;
    U64 pc;
    bool shown;
  };
  // Data is hidden only when the option is on, the target is halted and its PC is still the reset
  // PC 0x400; changing one of the three shows it again. A PC of ~0 is passed as not known.
  const Case cases[] = {
      {false, false, 0x500, true}, {false, true, 0x400, true}, {false, false, ~0ull, true},
      {true, true, 0x400, false},  {true, false, 0x400, true}, {true, true, 0x500, true},
  };
  for (const Case& c : cases) {
    // The option is off during the reset, and mode 1 prints no marker, so the call just records
    // 0x400 as the reset PC. The option under test is set afterwards.
    w->actionTerminalClearOnReset->setChecked(false);
    w->OnDeviceResetDone(0x400, (RESET_MODES)1);
    w->actionTerminalClearOnReset->setChecked(c.clearOnReset);
    w->Clear();
    device->SetPcForTest(c.pc, c.pc != ~0ull, c.halted, c.halted);
    QByteArray swo("swo\n");
    QByteArray qvt("qvt\n\0", 6);
    w->OnDeviceReadSWOTraceDone(0, 4000, (U32)swo.size(), (U8*)swo.data());
    w->OnDeviceReadQVTDone(0, 200000, 4, (U8*)qvt.data());
    const QStringList expected = c.shown ? QStringList({"swo", "qvt"}) : QStringList();
    EXPECT_EQ(Lines(), expected) << c.clearOnReset << c.halted << std::hex << c.pc;
  }
}

TEST_F(Terminal, QvtTextEndsAtZeroAndCountsAreCapped) {
  QByteArray data("abc\0def", 8);
  // The callback reports 100 bytes for a request of 7. The smaller number has to win, because the
  // array holds 8 bytes and a longer read would run past it.
  w->OnDeviceReadQVTDone(0, 7, 100, (U8*)data.data());
  EXPECT_EQ(Lines(), QStringList{"abc"});
  QByteArray swo("xyz");
  // Of the 3 reported bytes only the 2 requested are used. They continue the line the QVT text
  // left open, as both sources write to the same store.
  w->OnDeviceReadSWOTraceDone(0, 2, 3, (U8*)swo.data());
  EXPECT_EQ(Lines(), QStringList{"abcxy"});
}

TEST_F(Terminal, SwoSwitchLogsChangesAndStopsInstructionTraceEachTime) {
  APPVAR_Set(VAR_STARTUP_COMPLETE, 1);
  APPVAR_Set(VAR_SWO_CPU_SPEED, 72000000);
  device->SetPcForTest(0x100, true, false, false);
  TakeJobs(device);
  // The second call changes nothing, so it logs nothing, but it still stops the instruction trace
  // and starts SWO again; hence one message and two jobs of each type.
  w->SetCaptureSWO(true);
  w->SetCaptureSWO(true);
  EXPECT_EQ(LoggedCount(QStringLiteral("SWO active")), 1);
  EXPECT_TRUE(w->IsCapturingSWO());
  EXPECT_TRUE(w->actionTerminalEnableSWO->isChecked());
  QList<int> types = Types(TakeJobs(device));
  EXPECT_EQ(types.count(JT_STOP_SIMPLE_TRACE), 2);
  EXPECT_EQ(types.count(JT_START_SWO_TRACE), 2);

  // Halted with an unknown core clock: it is measured first; its completion restarts SWO.
  APPVAR_Set(VAR_SWO_CPU_SPEED, 0);
  device->SetPcForTest(0x100, true, true, true);
  w->OnStartupComplete(0x100);
  types = Types(TakeJobs(device));
  EXPECT_TRUE(types.contains(JT_MEASURE_CORE_SPEED));
  EXPECT_FALSE(types.contains(JT_START_SWO_TRACE));
  w->OnDeviceMeasureCoreSpeedDone(72000000);
  // The running capture is stopped before it is started with the measured speed, and the order of
  // the two jobs is part of the check.
  EXPECT_EQ(Types(TakeJobs(device)), QList<int>({JT_STOP_SWO_TRACE, JT_START_SWO_TRACE}));

  w->SetCaptureSWO(false);
  EXPECT_EQ(LoggedCount(QStringLiteral("SWO inactive")), 1);
  EXPECT_EQ(Types(TakeJobs(device)), QList<int>{JT_STOP_SWO_TRACE});
}

TEST_F(Terminal, QvtSwitchStartsWithTheControlBlockAndFailureSwitchesOff) {
  APPVAR_Set(VAR_STARTUP_COMPLETE, 1);
  TakeJobs(device);
  w->SetCaptureQVT(true);
  EXPECT_EQ(LoggedCount(QStringLiteral("QVT active")), 1);
  EXPECT_TRUE(w->IsBackgrMemAccRequired());
  QList<Queued> jobs = TakeJobs(device);
  // The control block address must be queued before the start job, so that it is already set when
  // QVT starts.
  ASSERT_EQ(Types(jobs), QList<int>({JT_SET_CONFIG_PARAM, JT_START_QVT}));
  EXPECT_EQ(jobs[0].job.Param0, (U64)DCP_QVT_CB_ADDR);
  EXPECT_EQ(jobs[0].job.Param1, ~0ull);  // no program: no control block

  // A failed start takes the same way as switching off by hand: the capture flag and the action
  // are cleared, "QVT inactive" is logged and a stop job is queued.
  w->OnDeviceStartQVTFailed();
  EXPECT_EQ(LoggedCount(QStringLiteral("Failed to activate QVT")), 1);
  EXPECT_EQ(LoggedCount(QStringLiteral("QVT inactive")), 1);
  EXPECT_FALSE(w->IsCapturingQVT());
  EXPECT_FALSE(w->actionTerminalEnableQVT->isChecked());
  EXPECT_EQ(Types(TakeJobs(device)), QList<int>{JT_STOP_QVT});
}
