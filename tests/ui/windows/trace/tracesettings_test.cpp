// tracesettings_test.cpp: the trace settings and timing dialogs turn their
// widgets into command lines per generation mode; OK without changes runs
// none; the timing summaries and delay texts; counts and clocks that do
// not parse give no line.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>

#include <QAction>

#include "commands/cmdtable.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "ui/windows/trace/tracesettings.h"

namespace {

// The commands echo their invocation through a bound action, as the main
// window binds them.
void _BindCommands() {
  // SetUp calls this before each test, so the flag keeps the five actions to one set per process.
  // Without it each test would create another five and bind the same ids again.
  static bool done = false;
  if (done) return;
  done = true;
  for (int id : {(int)CMD_EDIT_SYSVAR, (int)CMD_PROJECT_SET_TRACE_SOURCE, (int)CMD_PROJECT_SET_TRACE_PORT_WIDTH,
                 (int)CMD_PROJECT_SET_TRACE_TIMING, (int)CMD_PROJECT_CONFIG_SWO})
    CMD_BindAction(id, new QAction(QStringLiteral("command %1").arg(id)));
}

class TraceSettings : public ::testing::Test {
 protected:
  void SetUp() override { _BindCommands(); }
  // The variables are global to the process. A trace source left at 3 by one test would break
  // CommandLinesPerMode, which expects no lines in CMDGEN_NON_DEFAULT mode.
  void TearDown() override { APPVAR_ResetAll(); }
  // Each call starts from an empty list, so the filter counts in the tests refer to a single
  // collection and not to lines from an earlier one.
  QStringList Lines(CTraceSettingsDialog& d, int mode) {
    QStringList lines;
    d.CollectCommands(mode, &lines);
    return lines;
  }
};

TEST(TraceTiming, DelayTextsAndDefaults) {
  // Delays are whole picoseconds shown in ns with two decimals: -150 gives "-0.15". Positive
  // values carry a plus sign, zero carries none, and blank decides whether a space stands before
  // the unit.
  struct Case {
    I32 ps;
    bool blank;
    const char* text;
  } cases[] = {{2000, true, "+2.00 ns"}, {-150, true, "-0.15 ns"}, {0, true, "0.00 ns"}, {1500, false, "+1.50ns"}};
  for (const Case& c : cases) EXPECT_EQ(TRTIMING_FormatDelay(c.ps, c.blank), QString::fromLatin1(c.text)) << c.ps;
  // The default is 2000 ps on each line. d1 differs only at index 1, so the same array is default
  // at width 1 and not at width 2.
  const I32 same[4] = {2000, 2000, 2000, 2000}, d1[4] = {2000, 1500, 2000, 2000};
  EXPECT_TRUE(TRTIMING_IsDefault(4, same));
  EXPECT_TRUE(TRTIMING_IsDefault(1, d1));   // only D0 counts at width 1
  EXPECT_FALSE(TRTIMING_IsDefault(2, d1));
  QComboBox box;
  // The fill also selects the default entry: +2.00 ns is current although the test picks no index.
  TRTIMING_FillDelayCombo(&box);
  EXPECT_EQ(box.count(), 201);
  EXPECT_EQ(box.itemText(0), QStringLiteral("-5.00 ns"));
  EXPECT_EQ(box.currentText(), QStringLiteral("+2.00 ns"));
}

TEST_F(TraceSettings, TimingSummaryAndCommands) {
  APPVAR_Set(VAR_TRACE_PORT_WIDTH, 2);
  APPVAR_Set(VAR_TRACE_OVERRIDE_TIMINGS, 1);
  APPVAR_Set(VAR_TRACE_PORT_DELAY_0, 1000);
  APPVAR_Set(VAR_TRACE_PORT_DELAY_1, 1500);
  // The variables are set before the dialog is built, and no load call follows. IsChanged can only
  // be false if the dialog already agrees with them here.
  CTraceTimingDialog t(nullptr);
  t.portWidth = 2;
  EXPECT_EQ(t.GetSummaryText(), QStringLiteral("D0 +1.00ns, D1 +1.50ns"));
  EXPECT_FALSE(t.IsChanged());
  QStringList lines;
  t.CollectCommands(CMDGEN_CHANGED, &lines);
  EXPECT_TRUE(lines.isEmpty());
  // Unchecking the override sends the default on every line.
  t.checkBoxOverrideTimings->setChecked(false);
  // The list was just checked to be empty, so a size of 1 counts this call alone. The command
  // carries four delays even though the port width is 2.
  t.CollectCommands(CMDGEN_CHANGED, &lines);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Project.SetTraceTiming"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("2000, 2000, 2000, 2000"))) << lines[0].toStdString();
  // The summary follows the variable and not the check box. The box stays unchecked from here on,
  // yet setting the variable back to 1 brings the delay text back.
  APPVAR_Set(VAR_TRACE_OVERRIDE_TIMINGS, 0);
  EXPECT_EQ(t.GetSummaryText(), QStringLiteral("Default"));
  APPVAR_Set(VAR_TRACE_OVERRIDE_TIMINGS, 1);
  // A width of 1 drops the line name and puts a blank before the unit: "Delay +1.00 ns" instead of
  // "D0 +1.00ns".
  t.portWidth = 1;
  EXPECT_EQ(t.GetSummaryText(), QStringLiteral("Delay +1.00 ns"));
}

TEST_F(TraceSettings, OkWithoutChangesRunsNothing) {
  for (int source : {0, 1, 2, 3}) {
    APPVAR_Set(VAR_TRACE_SOURCE, source);
    CTraceSettingsDialog d(nullptr);
    d.LoadFromSysVars();
    EXPECT_EQ(Lines(d, CMDGEN_CHANGED), QStringList()) << "source " << source;
  }
}

TEST_F(TraceSettings, CommandLinesPerMode) {
  APPVAR_Set(VAR_TRACE_SOURCE, 0);
  CTraceSettingsDialog d(nullptr);
  d.LoadFromSysVars();
  // With the source None and every variable at its default nothing differs.
  EXPECT_EQ(Lines(d, CMDGEN_NON_DEFAULT), QStringList());
  // Only the widget changes, while VAR_TRACE_SOURCE stays 0. CMDGEN_CHANGED reports that
  // difference, and the source line has to come first.
  d.comboBoxTraceSource->setCurrentIndex(1);
  EXPECT_EQ(d.stack->currentIndex(), 1);
  QStringList changed = Lines(d, CMDGEN_CHANGED);
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_TRUE(changed[0].startsWith(QStringLiteral("Project.SetTraceSource"))) << changed[0].toStdString();
  EXPECT_TRUE(changed[0].contains(QStringLiteral("\"Trace Pins\""))) << changed[0].toStdString();
  // A typed count and clock: one Edit.SysVar line each.
  d.editBoxMaxInstCnt->setText(QStringLiteral("4,000,000"));
  d.editBoxCpuClock->setText(QStringLiteral("200MHz"));
  changed = Lines(d, CMDGEN_CHANGED);
  EXPECT_EQ(changed.filter(QStringLiteral("VAR_TRACE_MAX_INST_CNT")).size(), 1) << changed.join("|").toStdString();
  // The command carries plain digits, so the commas typed in "4,000,000" must be gone. value(0)
  // yields an empty string for an empty list, which fails the check without an index out of range.
  EXPECT_TRUE(changed.filter(QStringLiteral("VAR_TRACE_MAX_INST_CNT")).value(0).contains(QStringLiteral("4000000")));
  EXPECT_EQ(changed.filter(QStringLiteral("VAR_TRACE_CORE_CLOCK")).size(), 1);
  // Texts that do not parse give no line rather than a limit of 0.
  d.editBoxMaxInstCnt->setText(QStringLiteral("abc"));
  d.editBoxCpuClock->setText(QStringLiteral("fast"));
  changed = Lines(d, CMDGEN_CHANGED);
  EXPECT_TRUE(changed.filter(QStringLiteral("VAR_TRACE_MAX_INST_CNT")).isEmpty());
  EXPECT_TRUE(changed.filter(QStringLiteral("VAR_TRACE_CORE_CLOCK")).isEmpty());
  // Every value in CMDGEN_ALL.
  const QStringList all = Lines(d, CMDGEN_ALL);
  // These settings were not touched in the dialog, so their lines show that CMDGEN_ALL does not
  // depend on a difference.
  EXPECT_FALSE(all.filter(QStringLiteral("Project.SetTracePortWidth")).isEmpty());
  EXPECT_FALSE(all.filter(QStringLiteral("Project.SetTraceTiming")).isEmpty());
  EXPECT_FALSE(all.filter(QStringLiteral("VAR_TRACE_TIMESTAMPS_ENABLED")).isEmpty());
}

TEST_F(TraceSettings, CountsShowWithUnits) {
  struct Case {
    I64 count;
    const char* text;
  } cases[] = {{1200000, "1.2M"}, {99999, "99999"}};
  for (const Case& c : cases) {
    APPVAR_Set(VAR_TRACE_MAX_INST_CNT, c.count);
    CTraceSettingsDialog d(nullptr);
    d.LoadFromSysVars();
    EXPECT_EQ(d.editBoxMaxInstCnt->text(), QString::fromLatin1(c.text));
    // The shortened text must still stand for the exact count: "1.2M" reads back as 1200000.
    EXPECT_EQ(d.GetMaxInstCount(), (U64)c.count);
  }
}

TEST_F(TraceSettings, SwoSpeedIsZeroWithAuto) {
  APPVAR_Set(VAR_TRACE_SOURCE, 3);
  CTraceSettingsDialog d(nullptr);
  d.LoadFromSysVars();
  d.FillSWOSpeeds({6000000, 3000000});
  d.checkBoxAutoSelectSWOClock->setChecked(true);
  // Auto wins over the speeds in the combo box: the result is 0 although two speeds were filled
  // in.
  EXPECT_EQ(d.GetSWOSpeed(), 0);
  d.checkBoxAutoSelectSWOClock->setChecked(false);
  d.comboBoxSWOClock->setEditText(QStringLiteral("3000000"));
  EXPECT_EQ(d.GetSWOSpeed(), 3000000);
  // Bits 0 and 31 are the two ends of the mask, so a port lost at either end would show.
  d.SetSWOPortMask(0x80000001u);
  EXPECT_EQ(d.GetSWOPortMask(), 0x80000001u);
}

}  // namespace
