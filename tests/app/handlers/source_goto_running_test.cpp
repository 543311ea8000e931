// The source window's edge cases against the real handlers on the simulated
// probe: Go To Line with texts that are no line number refuses them and
// leaves the cursor where it was; resting on a variable while the program
// runs reads it on the GUI thread only through the probe's background
// memory access (memory reads, nothing that halts or touches registers), and
// without that access makes no probe-library call there at all.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <atomic>
#include <string>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "device/probelib.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "handlers_env.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/code/sourcemouse.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

class SourceEdgeSession : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(SCR_LoadScript("int unused;\n"), 0);
    StartAndReset();
    if (HasFatalFailure()) return;
    window = CSourceWindow::Instance();
    window->show();
  }
  void TearDown() override {
    PROBELIB_CallObserver.store(nullptr);
    handlers::Console("Break.ClearAll ()");
    SimSession::TearDown();
    handlers::Console("Debug.SetResetMode (1)");
  }
  QString MainC() const {
    for (const QString& p : ELF_GetFilePaths())
      if (p.endsWith("/demo/main.c")) return p;
    return QString();
  }
  CSourceWindow* window = nullptr;
};

// The Go To Line dialog answered with a text: the source window runs
// Show.Line with it.
void GoToLine(CSourceWindow* w, const QString& answer) {
  static QString text;
  text = answer;
  auto old = CInputDialog::RunHook;
  CInputDialog::RunHook = [](CInputDialog* d) {
    d->lineEdit->setText(text);
    d->setResult(1);
    return 1;
  };
  w->OnActionGotoLineTriggered();
  CInputDialog::RunHook = old;
}

TEST_F(SourceEdgeSession, GoToLineRefusesWhatIsNoLineNumber) {
  const QString mainC = MainC();
  ASSERT_FALSE(mainC.isEmpty());
  window->Open(mainC);
  CSourceEditor* e = window->GetTextEditor();
  e->SetCursor(QPoint(0, 4));
  ASSERT_EQ(window->GetCursorSrcLoc().line, 5u);
  const QString notANumber = QString::fromUtf8(MSG_Format(33, nullptr, 0));

  // From the console and the socket: a text where the prototype has a
  // number the parser refuses itself (the command does not run, so its
  // stored result says nothing); numbers out of range the command refuses
  // with the message; nothing shown.
  for (const char* text : {"abc", ""}) {
    const QString line = QStringLiteral("Show.Line (\"%1\")").arg(QLatin1String(text));
    EXPECT_EQ(handlers::Both(line).lines, QStringList({line + ": wrong argument type: " + text}));
  }
  handlers::RunRows(
      {
          {"Show.Line (1000000000000)", {"Show.Line (1000000000000);", notANumber}, -1},
          {"Show.Line (4294967296)", {"Show.Line (4294967296);", notANumber}, -1},
          {"Show.Line (-1)", {"Show.Line (-1);", notANumber}, -1},
      },
      "not a line number");
  EXPECT_EQ(window->GetActiveFile().path, mainC);
  EXPECT_EQ(window->GetCursorSrcLoc().line, 5u);

  // From the dialog: each refusal records the message and leaves the
  // cursor on its line; a good line moves it there.
  for (const char* answer : {"abc", "1000000000000", "-1", "", "4294967296", "12abc"}) {
    handlers::TakePrinted();
    GoToLine(window, QString::fromLatin1(answer));
    const QStringList printed = handlers::TakePrinted();
    EXPECT_TRUE(printed.contains(notANumber)) << answer << ": " << printed.join(" | ").toStdString();
    EXPECT_EQ(CMD_GetResult(CMD_SHOW_LINE), -1) << answer;
    EXPECT_EQ(window->GetActiveFile().path, mainC) << answer;
    EXPECT_EQ(window->GetCursorSrcLoc().line, 5u) << answer;
    EXPECT_EQ(e->GetCursor().y(), 4) << answer;
  }
  handlers::TakePrinted();
  GoToLine(window, "12");
  EXPECT_EQ(CMD_GetResult(CMD_SHOW_LINE), 0);
  EXPECT_FALSE(handlers::TakePrinted().contains(notANumber));
  EXPECT_EQ(window->GetCursorSrcLoc().line, 12u);
  // A line beyond the end shows the last one (the editor's empty line after
  // the file's final line end), 0 the first.
  const U32 last = static_cast<U32>(window->GetDocText(mainC).split('\n').size());
  for (const char* beyond : {"100000", "2147483648", "4294967295"}) {
    GoToLine(window, QString::fromLatin1(beyond));
    EXPECT_EQ(CMD_GetResult(CMD_SHOW_LINE), 0) << beyond;
    EXPECT_EQ(window->GetCursorSrcLoc().line, last) << beyond;
  }
  GoToLine(window, "0");
  EXPECT_EQ(window->GetCursorSrcLoc().line, 1u);
}

// The probe-library calls made on the GUI thread, by entry point name, and
// the calls made on any thread.
QMutex guiCallsMutex;
QStringList guiCalls;
std::atomic<int> anyCalls{0};
void RecordCall(const char* name) {
  anyCalls++;
  if (QThread::currentThread() != qApp->thread()) return;
  QMutexLocker lock(&guiCallsMutex);
  guiCalls << QString::fromLatin1(name);
}
QStringList TakeGuiCalls() {
  QMutexLocker lock(&guiCallsMutex);
  const QStringList calls = guiCalls;
  guiCalls.clear();
  return calls;
}

// Switches the simulated probe's background memory access and reads the
// capability again, as a connection does.
void SetGotoBackgroundAccess(bool on) {
  CDevice* d = GetDevice();
  ASSERT_GE(d->ScheduleExecVexoCmd(on ? "EnableBMA=1" : "EnableBMA=0", 1), 0);
  d->WaitForJobCompletionOrTO(JT_EXEC_VEXO_CMD, true, 20000);
  d->UpdateHWCapabilityFlags();
  ASSERT_EQ(d->GetHWCapability(HW_CAP_BMA) == 1, on);
}

// The demo program running, the mouse resting on g_loop_counter in
// demo_loop_step's "tick = g_loop_counter".
class RunningToolTip : public SourceEdgeSession {
 protected:
  void SetUp() override {
    SourceEdgeSession::SetUp();
    if (HasFatalFailure()) return;
    counter = Nm("g_loop_counter");
    ASSERT_NE(counter, 0u);
    window->Open(MainC());
    CSourceEditor* e = window->GetTextEditor();
    int col = -1;
    for (I32 r = 0; r < e->GetRowCount() && row < 0; ++r) {
      col = static_cast<int>(e->GetRow(r).Text().toString().indexOf("tick = g_loop_counter"));
      if (col >= 0) row = r;
    }
    ASSERT_GE(row, 0);
    col += static_cast<int>(QStringLiteral("tick = ").size());
    e->SetCursor(QPoint(col, row));
    e->EnsureTextLineVisible(row, 1);
    at = e->GetWindowPos(QPoint(col + 2, row)) + QPoint(1, e->GetLineHeight() / 2);
    saved = SRCWIN_Input;
    cursor = e->Canvas()->mapToGlobal(at);
    SRCWIN_Input.cursorPos = [] { return cursor; };
    handlers::Console("Debug.Continue ()");
    ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsHalted(); }));
    // Past the start-up code, which clears the counter a previous run left
    // in RAM, and counting: two reads in a row see it grow.
    U32 last = ReadCounter();
    ASSERT_TRUE(handlers::WaitFor([&] {
      const U32 now = ReadCounter();
      const bool counting = now > last;
      last = now;
      return counting;
    }));
    anyCalls = 0;
    PROBELIB_CallObserver.store(&RecordCall);
  }
  void TearDown() override {
    PROBELIB_CallObserver.store(nullptr);
    SRCWIN_Input = saved;
    CToolTip::Instance()->HideText();
    if (GetDevice()->GetHWCapability(HW_CAP_BMA) != 1) SetGotoBackgroundAccess(true);
    if (!GetDevice()->IsHalted()) {
      GetDevice()->Halt();
      EXPECT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHalted(); }));
    }
    SourceEdgeSession::TearDown();
  }
  // One rest of the mouse: the tip asked for; the probe-library calls the
  // GUI thread made meanwhile, which show whether it waited for the target
  // (a halt, a read of a halted target) or only read in the background.
  QStringList Hover() {
    TakeGuiCalls();
    CToolTip::Instance()->HideText();
    window->ShowToolTipAt(QString(), at, row);
    return TakeGuiCalls();
  }
  // A word read straight through the probe back-end, as the session's
  // background access reads it.
  U32 ReadCounter() const {
    U32 v = 0;
    QMutexLocker lock(&ProbeApiMutex);
    EXPECT_GE(PROBEAPI_Backend()->VxDebug_ReadMemEx(static_cast<U32>(counter), 4, &v, 0), 0);
    return v;
  }
  // Why a rest of the mouse may show no tip, for a failure's message.
  std::string TipState() const {
    const CToolTip* tip = CToolTip::Instance();
    const QPoint shown = tip->shownPosition;
    return " (tips " + std::to_string(APPVAR_Get(PREF_SHOW_TOOLTIPS)) + ", suppressed for " +
           std::to_string(tip->suppressUntil - QDateTime::currentMSecsSinceEpoch()) + " ms, popup " +
           std::to_string(QApplication::activePopupWidget() != nullptr) + ", last shown at " + std::to_string(shown.x()) +
           "," + std::to_string(shown.y()) + ", rest at " + std::to_string(cursor.x()) + "," +
           std::to_string(cursor.y()) + ")";
  }
  U64 counter = 0;
  I32 row = -1;
  QPoint at;
  SRCWIN_INPUT saved;
  static QPoint cursor;
};
QPoint RunningToolTip::cursor;

// With background access the value is read synchronously through it (the
// data manager's rule for a running target), so the GUI thread talks to the
// library only to read memory: nothing halts, steps, resumes or reads a
// register on it, the target keeps running, and the tip shows a value
// between the reads before and after it.
TEST_F(RunningToolTip, OnlyReadsMemoryInTheBackground) {
  CToolTip* tip = CToolTip::Instance();
  int counted = 0;
  for (int i = 0; i < 5; i++) {
    const U32 before = ReadCounter();
    const QStringList calls = Hover();
    const U32 after = ReadCounter();
    ASSERT_TRUE(tip->request.show) << i << TipState();
    // The decimal value among the tip's texts, within the reads around it.
    bool inRange = false;
    for (const QString& v : tip->values)
      for (const QString& word : v.split(QRegularExpression("[^0-9A-Fa-fx]+"), Qt::SkipEmptyParts)) {
        bool ok = false;
        const U32 n = word.toUInt(&ok, 0);
        if (ok && n >= before && n <= after) inRange = true;
      }
    EXPECT_TRUE(inRange) << before << ".." << after << ": " << tip->values.join(" | ").toStdString();
    EXPECT_FALSE(calls.isEmpty()) << "a running target is read, not answered from the cache";
    for (const QString& c : calls) EXPECT_TRUE(c.startsWith(QLatin1String("VEXO_ReadMem"))) << c.toStdString();
    if (after > before) counted++;
    EXPECT_FALSE(GetDevice()->IsHalted());
    // The next rest of the mouse sees the program counted on.
    EXPECT_TRUE(handlers::WaitFor([&] { return ReadCounter() > after; }));
  }
  // The program went on counting, and the device thread kept talking to the
  // library (the observer sees the calls of every thread).
  EXPECT_GT(counted, 0);
  EXPECT_TRUE(handlers::WaitFor([] { return anyCalls.load() > 0; }, 5000));
}

// Without background access nothing may be read while the program runs:
// the tip makes no probe call at all on the GUI thread, does not halt the
// target for the read, and shows the symbol without a value.
TEST_F(RunningToolTip, WithoutBackgroundAccessMakesNoProbeCall) {
  PROBELIB_CallObserver.store(nullptr);
  SetGotoBackgroundAccess(false);
  ASSERT_FALSE(GetDevice()->IsHalted());
  PROBELIB_CallObserver.store(&RecordCall);
  CToolTip* tip = CToolTip::Instance();
  for (int i = 0; i < 3; i++) {
    const QStringList calls = Hover();
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
    EXPECT_FALSE(GetDevice()->IsHalted());
    // The symbol with its place and type, without value rows: the first
    // text is the address.
    ASSERT_TRUE(tip->request.show) << i << TipState();
    bool ok = false;
    EXPECT_EQ(QString(tip->values.value(0)).remove(' ').toULongLong(&ok, 16), counter)
        << tip->values.join(" | ").toStdString();
    handlers::WaitFor([] { return false; }, 50);  // kept: nothing may halt the target between the rests
  }
}

}  // namespace
