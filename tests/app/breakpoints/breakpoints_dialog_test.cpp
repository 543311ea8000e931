// A write data breakpoint set through the breakpoint window's data-breakpoint
// dialog on the simulated Cortex-M3: the dialog's answer goes through
// Break.SetOnSymbol (a test handler that does what the command handler
// does), and every halt comes right after the store of the watched counter.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "bp_target.h"
#include "common/objdump.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "ui/windows/breakpoints/bpdialogs.h"

namespace {

class BreakpointsDialog : public bptarget::BpTarget {};

TEST_F(BreakpointsDialog, WriteDataBreakpointFromTheDialogHaltsRightAfterTheStore) {
  ConnectAndReset();
  if (HasFatalFailure()) return;
  const U64 counter = simtarget::Symbol(elf, "g_loop_counter");
  ASSERT_NE(counter, 0u);
  CBreakpointWindow window(nullptr);

  // Break.SetOnSymbol: the arguments read as a data breakpoint, set on.
  QObject context;
  QList<QStringList> runs;
  if (!CMD_GetAction(CMD_BREAK_SET_ON_SYMBOL)) CMD_BindAction(CMD_BREAK_SET_ON_SYMBOL, new QAction(&context));
  CMD_SetEnabled(CMD_BREAK_SET_ON_SYMBOL, true);
  CMD_ConnectSlot(CMD_BREAK_SET_ON_SYMBOL, &context, [&runs] {
    const QStringList args = CMD_GetArgs(CMD_BREAK_SET_ON_SYMBOL);
    runs << args;
    CWatchpoint w;
    if (CWatchpoint::FromArgList(args, &w) < 0) return;
    w.State = BP_STATE_ON;
    BP_PostSetWatchpoint(w);
  }, false);

  // The modal dialog answered as a user would: the counter, written.
  bool answered = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    CWatchpointDialog* d = qobject_cast<CWatchpointDialog*>(QApplication::activeModalWidget());
    if (!d || answered) return;
    answered = true;
    d->radioButtonExpression->setChecked(true);
    d->comboBoxExpression->setEditText(QStringLiteral("g_loop_counter"));
    d->comboBoxAccessType->setCurrentIndex(d->comboBoxAccessType->findText(QStringLiteral("Write")));
    d->buttonBox->button(QDialogButtonBox::Ok)->click();
  });
  answer.start(10);
  window.OnActionSetDialogTriggeredWP();
  answer.stop();
  ASSERT_TRUE(answered);
  ASSERT_EQ(runs.size(), 1);
  EXPECT_EQ(runs[0].value(0), QStringLiteral("g_loop_counter"));
  EXPECT_EQ(runs[0].value(1), QStringLiteral("AT_WRITE_ONLY"));
  ASSERT_TRUE(Settle(window));
  ASSERT_EQ(window.BreakpointsModel->Watchpoints().size(), 1);
  EXPECT_EQ(window.BreakpointsModel->Watchpoints()[0].Addr, counter);

  // The start-up's own writes (clearing and initialising the counter) halt
  // first; then each continue stops once the counter holds its next value:
  // right after the store, none skipped.
  U64 last = ReadDirect(counter, 4);
  for (int i = 0; i < 10 && last == 0; i++) {
    ASSERT_TRUE(RunToHalt());
    last = ReadDirect(counter, 4);
  }
  ASSERT_EQ(last, 1u) << "the first pass's store";
  // objdump's listing: the instruction that ends where the target halted.
  const std::map<uint64_t, testcommon::OBJDUMP_LINE> listing = testcommon::ObjdumpLines("arm-none-eabi-objdump", elf);
  ASSERT_FALSE(listing.empty());
  auto before = [&](U64 pc) -> std::string {
    for (const auto& [addr, line] : listing)
      if (addr + line.length == pc) return line.mnemonic;
    return std::string();
  };
  for (int pass = 0; pass < 3; pass++) {
    ASSERT_TRUE(RunToHalt()) << "pass " << pass;
    const U64 now = ReadDirect(counter, 4);
    EXPECT_EQ(now, last + 1) << "pass " << pass;
    EXPECT_EQ(before(events.stops.back()).rfind("str", 0), 0u)
        << "pass " << pass << ": halted at 0x" << std::hex << events.stops.back() << " after '"
        << before(events.stops.back()) << "'";
    last = now;
  }
  BP_PostClearAllWatchpoints();
  ASSERT_TRUE(Settle(window));
}

}  // namespace
