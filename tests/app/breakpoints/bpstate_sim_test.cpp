// The session's breakpoint store on the simulated Cortex-M3 with no widget
// made: the commands set, list, hit and clear a breakpoint; the store
// follows the device's events (the finished jobs, the list changes, the
// conditional hits) on its own; the user file's lines are written from it
// and restored into it.
#include <QAction>
#include <QApplication>
#include <QHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "bp_target.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/devevt.h"
#include "foundation/app/cmdids.h"
#include "project/userfile.h"
#include "state/bpcmds.h"
#include "state/bpedit.h"
#include "state/bpstore.h"
#include "state/bpuserfile.h"

namespace {

class BreakpointStateSim : public bptarget::BpTarget {
 protected:
  void SetUp() override {
    BpTarget::SetUp();
    widgetsBefore = QApplication::allWidgets().size();
  }
  void TearDown() override {
    // Nothing of the store stays for the next test in the process (the
    // device goes with its lists).
    CBreakpointState::Instance()->Clear();
    BpTarget::TearDown();
  }
  // Runs a command as a console line or script runs it, through the command
  // layer, with the store's function bound to it in place of the main
  // window's slot; the command's error text ("" when none).
  static QString Run(I32 id, void (*work)(), const QStringList& args) {
    static QHash<I32, QAction*> bound;  // for the whole process: the layer keeps the pointers
    if (!bound.contains(id)) {
      QAction* action = new QAction(QCoreApplication::instance());
      QObject::connect(action, &QAction::triggered, action, [work] { work(); });
      CMD_BindAction(id, action);
      bound.insert(id, action);
    }
    CMD_SetEnabled(id, true);
    CMD_VALUES values;
    for (const QString& a : args) values.append(a);
    CMD_SetError(id, QString());
    CMD_Execute(id, values);
    const QString error = CMD_GetError(id);
    CMD_ClearArgs(id);
    return error;
  }
  bool SettleStore() { return RunUntil([] { return PendingBreakpointJobs == 0; }); }
  // No widget was made since the test began (the breakpoint window least of all).
  void ExpectNoWidgetMade() {
    EXPECT_EQ(CBreakpointWindow::Existing(), nullptr);
    QStringList made;
    for (QWidget* w : QApplication::topLevelWidgets()) made << QString::fromLatin1(w->metaObject()->className());
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore) << made.join(", ").toStdString();
  }
  qsizetype widgetsBefore = 0;
};

TEST_F(BreakpointStateSim, CommandsSetListHitAndClearABreakpointWithoutAWidget) {
  ConnectAndReset();
  if (HasFatalFailure()) return;
  ASSERT_EQ(CBreakpointWindow::Existing(), nullptr);
  CBreakpointState* store = CBreakpointState::Instance();
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  ASSERT_NE(step, 0u);
  const QString at = QStringLiteral("0x%1").arg(step, 0, 16);

  // Set: the job finishes and the store reads the device's list on its own.
  EXPECT_EQ(Run(CMD_BREAK_SET, STATE_BreakSet, {at}), QString());
  ASSERT_TRUE(SettleStore()) << PendingBreakpointJobs;
  ASSERT_TRUE(RunUntil([&] { return store->GetAddrBreakpoint(step).State == BP_STATE_ON; }));
  // List: the store's records and the breakpoint lines agree with the device.
  EXPECT_EQ(store->AddrBreakpoints().keys(), QList<U64>{step});
  EXPECT_EQ(device->BpListGet(step).State, (U32)BP_STATE_ON);
  ASSERT_EQ(BP_GetBreakpointLines().size(), 1);
  EXPECT_TRUE(BP_GetBreakpointLines()[0].startsWith(QStringLiteral("Breakpoint=") + BP_FormatAddr(step)))
      << BP_GetBreakpointLines()[0].toStdString();
  // A second set is refused as the store already holds it.
  EXPECT_FALSE(Run(CMD_BREAK_SET, STATE_BreakSet, {at}).isEmpty());

  // Hit: the target halts at the address.
  ASSERT_TRUE(RunToHalt());
  EXPECT_EQ(events.stops.back(), step);

  // Clear: the device's list and the store are empty again.
  EXPECT_EQ(Run(CMD_BREAK_CLEAR, STATE_BreakClear, {at}), QString());
  ASSERT_TRUE(SettleStore());
  ASSERT_TRUE(RunUntil([&] { return store->AddrBreakpoints().isEmpty(); }));
  EXPECT_NE(device->BpListGet(step).State, (U32)BP_STATE_ON);
  EXPECT_FALSE(Run(CMD_BREAK_CLEAR, STATE_BreakClear, {at}).isEmpty()) << "nothing left to clear";
  ExpectNoWidgetMade();
}

// A skip count is decided by the store: the device hands the hits over and
// the store answers each, so the fourth pass stops.
TEST_F(BreakpointStateSim, TheStoreDecidesConditionalHitsWithoutAWidget) {
  ConnectAndReset();
  if (HasFatalFailure()) return;
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  const U64 counter = simtarget::Symbol(elf, "g_loop_counter");
  ASSERT_NE(step, 0u);
  ASSERT_NE(counter, 0u);
  const QString at = QStringLiteral("0x%1").arg(step, 0, 16);
  ASSERT_EQ(Run(CMD_BREAK_SET, STATE_BreakSet, {at}), QString());
  ASSERT_TRUE(SettleStore());
  ASSERT_TRUE(RunToHalt());
  ASSERT_EQ(events.stops.back(), step);
  const U64 first = ReadDirect(counter, 4);
  // Break.Edit (Addr, Condition, TriggerOnChange, SkipCount, Task, Console, Popup)
  ASSERT_EQ(Run(CMD_BREAK_EDIT, STATE_BreakEdit, {at, "", "0", "3", "", "", ""}), QString());
  EXPECT_EQ(device->BpListGet(step).EvalCond, 1);
  Post(JT_RESET_BPS);
  ASSERT_TRUE(RunToHalt());
  EXPECT_EQ(events.stops.back(), step);
  EXPECT_EQ(ReadDirect(counter, 4), first + 4);
  ExpectNoWidgetMade();
}

// The breakpoint lines of the user file come from the store and go back
// into it: an address breakpoint with its condition survives a clear.
TEST_F(BreakpointStateSim, TheUserFileLinesAreWrittenAndRestoredWithoutAWidget) {
  ConnectAndReset();
  if (HasFatalFailure()) return;
  CBreakpointState* store = CBreakpointState::Instance();
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  ASSERT_NE(step, 0u);
  const QString at = QStringLiteral("0x%1").arg(step, 0, 16);
  ASSERT_EQ(Run(CMD_BREAK_SET, STATE_BreakSet, {at}), QString());
  ASSERT_TRUE(SettleStore());
  ASSERT_EQ(Run(CMD_BREAK_EDIT, STATE_BreakEdit, {at, "g_loop_counter > 2", "0", "0", "", "", ""}), QString());
  const QStringList lines = BP_GetBreakpointLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("g_loop_counter > 2"))) << lines[0].toStdString();

  ASSERT_EQ(Run(CMD_BREAK_CLEAR_ALL, STATE_BreakClearAll, {}), QString());
  ASSERT_TRUE(SettleStore());
  store->Update();
  ASSERT_TRUE(store->GetBreakpoints().isEmpty());

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("demo.user"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
  f.close();
  // A fresh session as the program runs it: a device with its own thread
  // (a restored line waits for its job), the events delivered here.
  StartThreadedSession();
  if (HasFatalFailure()) return;
  BP_RestoreUserFile(CUserFile(path));
  ASSERT_TRUE(DeliverUntil([] { return PendingBreakpointJobs == 0; }));
  store->Update();
  const CBreakpoint back = store->GetAddrBreakpoint(step);
  EXPECT_EQ(back.State, (U32)BP_STATE_ON);
  EXPECT_EQ(back.Condition, QStringLiteral("g_loop_counter > 2"));
  EXPECT_EQ(BP_GetBreakpointLines(), lines);
  ExpectNoWidgetMade();
}

}  // namespace
