// The breakpoint window through a whole session on the simulated Cortex-M3:
// the input dialog's answer goes through the Break commands (test handlers
// that call the window's operations as the command handlers do), a hit runs
// the breakpoint's extra actions (console, message box, a project-script
// function), the vector-catch mask lands in DEMCR, a disconnect keeps the
// list and an attach sends it again, and the user-file lines restore into a
// fresh window that hits again.
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "bp_target.h"
#include "device/devevt.h"
#include "commands/cmdparse.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "script/scrhost.h"
#include "script/scrinterp.h"
#include "ui/widgets/inputdialog.h"
#include "state/bpservices.h"

namespace {

constexpr U64 kDemcr = 0xE000EDFC;

// Break.Set, Break.Clear, Break.SetOnSrc and Break.ClearOnSrc as the
// command handlers carry them out: the text is an address or a location.
struct BreakHandlers {
  QObject context;
  QList<QAction*> owned;
  QList<I32> runs;
  explicit BreakHandlers(CBreakpointWindow* w) {
    const I32 ids[] = {CMD_BREAK_SET, CMD_BREAK_CLEAR, CMD_BREAK_SET_ON_SRC, CMD_BREAK_CLEAR_ON_SRC};
    for (I32 id : ids) {
      if (!CMD_GetAction(id)) {
        QAction* a = new QAction(&context);
        CMD_BindAction(id, a);
        owned.append(a);
      }
      CMD_SetEnabled(id, true);
      CMD_ConnectSlot(id, &context, [this, w, id] {
        runs << id;
        const QString text = CMD_GetArgs(id).value(0);
        if (id == CMD_BREAK_SET || id == CMD_BREAK_CLEAR) {
          const U64 a = BP_GetAddressOfText(text);
          BP_PostSetBP(a, id == CMD_BREAK_SET ? BP_STATE_ON : BP_STATE_OFF, BP_TYPE_ANY);
          return;
        }
        QString error;
        const CSrcLoc loc = BP_ParseSrcLocDescriptor(text, &error);
        if (!loc.IsValid()) return;
        if (id == CMD_BREAK_SET_ON_SRC) w->SetBreakpointOnSrcLoc(loc, BP_STATE_ON, BP_TYPE_ANY);
        else w->ClearBreakpointOnSrcLoc(loc);
      }, false);
    }
  }
};

QString _dialogAnswer;
int _AnswerDialog(CInputDialog* dialog) {
  dialog->lineEdit->setText(_dialogAnswer);
  dialog->SetResult(1);
  return 1;
}

QStringList _console;
void _Print(int cls, const QString& text) { _console << QString::number(cls) + QLatin1Char(':') + text; }
const CMD_PRINT_SERVICES _printServices = {_Print};

class BreakpointsSession : public bptarget::BpTarget {
 protected:
  void SetUp() override {
    BpTarget::SetUp();
    step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
    counter = simtarget::Symbol(elf, "g_loop_counter");
    ASSERT_NE(step, 0u);
    ASSERT_NE(counter, 0u);
  }
  void TearDown() override {
    CInputDialog::RunHook = nullptr;
    CMD_SetPrintServices(nullptr);
    BpTarget::TearDown();
  }
  // Continue to the next halt, then run the window's after-halt actions
  // with the stop address, as the main window does.
  bool RunToHaltWithActions(CBreakpointWindow& w) {
    if (!RunToHalt()) return false;
    w.ExecuteExtraActions(events.stops.back());
    return true;
  }
  U64 step = 0, counter = 0;
};

TEST_F(BreakpointsSession, InputDialogSetsABreakpointThatHalts) {
  ConnectAndReset();
  if (HasFatalFailure()) return;
  CBreakpointWindow window(nullptr);
  BreakHandlers handlers(&window);
  CInputDialog::RunHook = _AnswerDialog;
  _dialogAnswer = QStringLiteral("demo_loop_step");
  window.OnActionSetDialogTriggeredBP();
  ASSERT_EQ(handlers.runs, QList<I32>{CMD_BREAK_SET_ON_SRC});
  ASSERT_TRUE(Settle(window));
  ASSERT_EQ(window.BreakpointsModel->rowCount(), 1);
  const QModelIndex row = window.BreakpointsModel->index(0, 0);
  ASSERT_EQ(window.BreakpointsModel->rowCount(row), 1) << "the derived address";
  ASSERT_TRUE(RunToHalt());
  EXPECT_EQ(events.stops.back(), step) << "gdb's breakpoint address of demo_loop_step";

  // The same text again clears it.
  window.OnActionSetDialogTriggeredBP();
  ASSERT_EQ(handlers.runs.size(), 2);
  EXPECT_EQ(handlers.runs.last(), (I32)CMD_BREAK_CLEAR_ON_SRC);
  ASSERT_TRUE(Settle(window));
  EXPECT_FALSE(window.HasBreakpoints());
  EXPECT_EQ(device->BpListFind(step), -1);
}

TEST_F(BreakpointsSession, ExtraActionsReachConsoleBoxAndScript) {
  ConnectAndReset();
  if (HasFatalFailure()) return;
  ASSERT_EQ(SCR_LoadScript("int hits;\nvoid OnStepHit() { hits = hits + 1; }\n"), 0)
      << SCR_GetLastError().toStdString();
  CMD_SetPrintServices(&_printServices);
  _console.clear();
  CBreakpointWindow window(nullptr);
  BP_PostSetBP(step, BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(Settle(window));
  CBreakpoint bp = window.GetBreakpointAtAddr(step);
  ASSERT_EQ(bp.State, (U32)BP_STATE_ON);
  bp.ConsoleMsg = QStringLiteral("step, again");
  bp.PopupMsg = QStringLiteral("stopped in the step");
  bp.ScriptCallback = QStringLiteral("OnStepHit");
  window.UpdateBreakpoint(bp);

  // The information box is modal: answer it when it shows.
  QStringList boxes;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      boxes << modal->windowTitle().trimmed();
      modal->close();
    }
  });
  closer.start(20);
  for (int pass = 0; pass < 2; pass++) ASSERT_TRUE(RunToHaltWithActions(window));
  closer.stop();
  EXPECT_EQ(events.stops.back(), step);
  EXPECT_EQ(_console, QStringList({QStringLiteral("15:step, again"), QStringLiteral("15:step, again")}));
  EXPECT_EQ(boxes, QStringList({QStringLiteral("Breakpoint"), QStringLiteral("Breakpoint")}));
  SCR_CONTEXT* ctx = SCR_GetContext();
  SCR_IDENT* hits = ctx ? SCR_Lookup(ctx, "hits", 4) : nullptr;
  ASSERT_NE(hits, nullptr);
  EXPECT_EQ(SCR_LoadValue(ctx, hits), 2);
  SCR_Release();
}

TEST_F(BreakpointsSession, VectorCatchAndResendAfterAttach) {
  CBreakpointWindow window(nullptr);
  ConnectAndReset();
  if (HasFatalFailure()) return;
  ASSERT_GT(window.VectorCatchModel->rowCount(), 0);
  // Reset and hard fault: DEMCR bits 0 and 10.
  EXPECT_TRUE(window.SetUserSetting(QStringLiteral("VectorCatchIndexMask"), QStringLiteral("129")));
  ASSERT_TRUE(RunUntil([&] { return (ReadDirect(kDemcr, 4) & 0x7F1) == 0x401; }))
      << std::hex << ReadDirect(kDemcr, 4);
  EXPECT_EQ(window.GetUserSettingValueStr(BP_USER_SETTING_VECTOR_CATCH), QStringLiteral("129"));

  QString error;
  const CSrcLoc loc = BP_ParseSrcLocDescriptor(QStringLiteral("demo_loop_step"), &error);
  ASSERT_TRUE(loc.IsValid());
  window.SetBreakpointOnSrcLoc(loc, BP_STATE_ON, BP_TYPE_ANY);
  const U64 main = simtarget::Symbol(elf, "main");
  BP_PostSetBP(main + 0x100, BP_STATE_DISABLED, BP_TYPE_ANY);
  ASSERT_TRUE(Settle(window));
  const QStringList before = window.GetBreakpointLines();
  ASSERT_EQ(before.size(), 2);

  // A disconnect keeps the list.
  const int disconnects = events.disconnects;
  Post(JT_DISCONNECT);
  ASSERT_TRUE(RunUntil([&] { return events.disconnects == disconnects + 1; }));
  window.Refresh();
  EXPECT_EQ(window.GetBreakpointLines(), before);

  // An attach sends breakpoints and the vector catch again.
  const int connects = events.connects;
  Post(JT_CONNECT, CM_ATTACH);
  ASSERT_TRUE(RunUntil([&] { return events.connects == connects + 1; }));
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(window.GetBreakpointLines(), before);
  EXPECT_GE(device->BpListFind(step), 0);
  EXPECT_EQ(device->BpListGet(main + 0x100).State, (U8)BP_STATE_DISABLED);
  ASSERT_TRUE(RunUntil([&] { return (ReadDirect(kDemcr, 4) & 0x7F1) == 0x401; }))
      << std::hex << ReadDirect(kDemcr, 4);
  const int halts = events.halts;
  Post(JT_HALT);
  RunUntil([&] { return events.halts > halts || device->IsHaltHandled(); });
  ASSERT_TRUE(RunToHalt());
  EXPECT_EQ(events.stops.back(), step);

  EXPECT_TRUE(window.SetUserSetting(QStringLiteral("VectorCatchIndexMask"), QStringLiteral("0")));
  EXPECT_TRUE(RunUntil([&] { return (ReadDirect(kDemcr, 4) & 0x7F1) == 0; }));
}

TEST_F(BreakpointsSession, UserFileLinesRestoreIntoAFreshWindowAndHitAgain) {
  ConnectAndReset();
  if (HasFatalFailure()) return;
  QStringList lines;
  {
    CBreakpointWindow window(nullptr);
    QString error;
    const CSrcLoc loc = BP_ParseSrcLocDescriptor(QStringLiteral("demo_loop_step"), &error);
    ASSERT_TRUE(loc.IsValid());
    window.SetBreakpointOnSrcLoc(loc, BP_STATE_ON, BP_TYPE_ANY);
    ASSERT_TRUE(Settle(window));
    CBreakpoint bp = window.GetBreakpointAtSrcLoc(loc);
    bp.Condition = QStringLiteral("g_loop_counter % 5 == 0");
    bp.ConsoleMsg = QStringLiteral("fifth, pass");
    window.UpdateBreakpoint(bp);
    lines = window.GetBreakpointLines();
    ASSERT_EQ(lines.size(), 1);
  }
  // A fresh session as the program runs it: a new device with its own
  // thread (the events delivered here on the GUI thread), the lines read
  // into a new window before the connection, then an attach.
  StartThreadedSession();
  if (HasFatalFailure()) return;
  {
    CBreakpointWindow window(nullptr);
    for (const QString& line : lines) window.RestoreBreakpointLine(line);
    ASSERT_TRUE(DeliverUntil([] { return PendingBreakpointJobs == 0; }));
    window.Refresh();
    EXPECT_EQ(window.GetBreakpointLines(), lines) << "read and written again identically";
    EXPECT_EQ(window.GetBreakpointAtAddr(step).Condition, QStringLiteral("g_loop_counter % 5 == 0"))
        << "the derived address carries the line's properties";
    const int connects = events.connects;
    Post(JT_CONNECT, CM_ATTACH);
    ASSERT_TRUE(DeliverUntil([&] { return events.connects == connects + 1; }));
    ASSERT_TRUE(DeliverUntil([] { return PendingBreakpointJobs == 0; }));
    window.Refresh();
    EXPECT_EQ(device->BpListGet(step).EvalCond, 1);
    if (!device->IsHalted()) {
      const int halts = events.halts;
      Post(JT_HALT);
      DeliverUntil([&] { return events.halts > halts; });
    }
    CMD_SetPrintServices(&_printServices);
    _console.clear();
    for (int pass = 0; pass < 2; pass++) {
      const int halts = events.halts;
      Post(JT_CONTINUE, 0);
      ASSERT_TRUE(DeliverUntil([&] { return events.halts == halts + 1; }));
      window.ExecuteExtraActions(events.stops.back());
      EXPECT_EQ(events.stops.back(), step);
      EXPECT_EQ(ReadDirect(counter, 4) % 5, 0u);
    }
    EXPECT_EQ(_console, QStringList({QStringLiteral("15:fifth, pass"), QStringLiteral("15:fifth, pass")}));
  }
  const int disconnects = events.disconnects;
  Post(JT_DISCONNECT);
  DeliverUntil([&] { return events.disconnects > disconnects; });
  device.reset();
}

}  // namespace
