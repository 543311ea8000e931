// dialogs_test.cpp: the breakpoint, data-breakpoint and tracepoint dialogs:
// loading and reading back records, and their settings written to the
// settings file and read from it again.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "foundation/app/cfg.h"
#include "state/bpservices.h"
#include "ui/windows/breakpoints/bpdialogs.h"
#include "common/services_guard.h"

namespace {

// The rows that _Tasks hands out. A test fills them before it builds a dialog.
QList<BP_RTOS_TASK> _tasks;
// Stands in for the RTOS window's task list and reports row 0 as the current one.
bool _Tasks(QList<BP_RTOS_TASK>* tasks, int* current) {
  *tasks = _tasks;
  *current = 0;
  return true;
}

TEST(BreakpointDialog, LoadsAndReturnsRecords) {
  // Built before the services are installed, so its task filter holds just the entry for no task.
  CBreakpointDialog plain(nullptr);
  EXPECT_EQ(plain.comboBoxTaskFilter->count(), 1) << "without an RTOS window only none";
  EXPECT_EQ(plain.comboBoxType->count(), 3);

  _tasks = {{0x400, QStringLiteral("Idle")}, {0x20, QStringLiteral("Main")}};
  BP_SERVICES services{};
  services.rtosTasks = _Tasks;
  // Must come before the next dialog is built, because the task filter is filled during
  // construction: the entry for no task plus the two tasks gives 3.
  TEST_ServicesGuard<BP_SERVICES> guard(BP_SetServices, BP_Services, services);
  CBreakpointDialog d(nullptr);
  ASSERT_EQ(d.comboBoxTaskFilter->count(), 3);
  EXPECT_EQ(d.comboBoxTaskFilter->itemText(1), QStringLiteral("Idle (0x00000400)"));
  // State and type do not come back as they went in. The record enters as off and Flash, the
  // dialog shows a checked box and "Any", and GetBreakpoint returns on and BP_TYPE_ANY.
  CBreakpoint bp(0x100, BP_STATE_OFF, BP_TYPE_FLASH);
  bp.SkipCount = 1500;
  bp.ConsoleMsg = QStringLiteral("hello");
  // The item has to be in the list before SetBreakpoint, which then selects it at index 0 for the
  // equal condition text.
  d.comboBoxExpression->addItem(QStringLiteral("x > 1"));
  bp.Condition = QStringLiteral("x > 1");
  d.SetBreakpoint(bp);
  EXPECT_EQ(d.comboBoxType->currentText(), QStringLiteral("Any"));
  EXPECT_TRUE(d.checkBoxEnabled->isChecked());
  EXPECT_EQ(d.lineEditSkipCount->text(), QStringLiteral("1500"));
  EXPECT_EQ(d.comboBoxExpression->currentIndex(), 0) << "an equal item is selected";
  EXPECT_TRUE(d.groupBoxExtraActions->isChecked());
  CBreakpoint back = d.GetBreakpoint();
  EXPECT_EQ(back.PermittedType, (U32)BP_TYPE_ANY);
  EXPECT_EQ(back.State, (U32)BP_STATE_ON);
  EXPECT_EQ(back.SkipCount, 1500u);
  EXPECT_EQ(back.Address, 0x100u);
  EXPECT_EQ(back.ConsoleMsg, QStringLiteral("hello"));
  // Task filter: a chosen entry gives the bare name, typed text stays, none is empty.
  d.comboBoxTaskFilter->setCurrentIndex(1);
  EXPECT_EQ(d.GetBreakpoint().TaskName, QStringLiteral("Idle"));
  d.comboBoxTaskFilter->setEditText(QStringLiteral("7"));
  EXPECT_EQ(d.GetBreakpoint().TaskName, QStringLiteral("7"));
  d.comboBoxTaskFilter->setCurrentIndex(0);
  EXPECT_EQ(d.GetBreakpoint().TaskName, QString());
  // Unchecked extra actions return nothing, though the fields keep their texts.
  d.groupBoxExtraActions->setChecked(false);
  back = d.GetBreakpoint();
  EXPECT_TRUE(back.ConsoleMsg.isEmpty());
  EXPECT_EQ(d.lineEditConsoleText->text(), QStringLiteral("hello"));
}

TEST(BreakpointDialog, AcceptWritesItsSettings) {
  // Starts from empty settings, so nothing left by another test can fill the fields.
  CFG_Clear();
  CBreakpointDialog d(nullptr);
  d.comboBoxExpression->setEditText(QStringLiteral("a == 1"));
  d.radioButtonTriggerWhenChanged->setChecked(true);
  d.lineEditSkipCount->setText(QStringLiteral("3"));
  d.lineEditMsgBoxText->setText(QStringLiteral("popup"));
  d.accept();
  ASSERT_TRUE(CFG_Save());
  // Emptying the settings in memory before loading proves that the values below come from the
  // saved file.
  CFG_Clear();
  CFG_Load();
  const CFG_GROUP_PATH g{QStringLiteral("AppData"), QStringLiteral("BreakpointDialog")};
  EXPECT_EQ(CFG_GetValue(g, QStringLiteral("RecentExpressionsList")).toStringList().value(0), QStringLiteral("a == 1"));
  EXPECT_TRUE(CFG_GetValue(g, QStringLiteral("DoTriggerOnChange")).toBool());
  EXPECT_EQ(CFG_GetValue(g, QStringLiteral("SkipCount")).toString(), QStringLiteral("3"));
  EXPECT_EQ(CFG_GetValue(g, QStringLiteral("ExtraActionMsgBoxText")).toString(), QStringLiteral("popup"));
  // No task was chosen, so the stored filter is empty.
  EXPECT_EQ(CFG_GetValue(g, QStringLiteral("FilterTaskID")).toString(), QString());
}

TEST(WatchpointDialog, ManualRecordsAndSettings) {
  CFG_Clear();
  {
    // The inner scope destroys this dialog before the settings are saved. accept() is never called
    // here, so the fields must reach the settings without it.
    CWatchpointDialog d(nullptr);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Set Data Beakpoint"));
    d.SetMode(1);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit Data Breakpoint"));
    EXPECT_FALSE(d.groupBoxDataLocation->isEnabled());
    EXPECT_TRUE(d.checkBoxIgnoreValue->isChecked());
    // The dialog is never shown, so isVisible() would be false for any child. isVisibleTo(&d)
    // tells whether the frame would appear once the dialog does.
    EXPECT_FALSE(d.frameValue->isVisibleTo(&d));
    d.radioButtonManual->setChecked(true);
    // Address and mask are read as hexadecimal without a prefix: "20000100" gives 0x20000100 and
    // "000000FF" gives 0xFF.
    d.editBoxAddress->setText(QStringLiteral("20000100"));
    d.comboBoxAddrMask->setEditText(QStringLiteral("000000FF"));
    d.comboBoxAccessType->setCurrentIndex(2);
    CWatchpoint w;
    d.GetWatchpoint(&w);
    EXPECT_EQ(w.Addr, 0x20000100u);
    EXPECT_EQ(w.AddrMask, 0xFFu);
    EXPECT_EQ(w.AccessType, (I32)AT_READ_WRITE);
    EXPECT_EQ(w.State, (I32)BP_STATE_ON);
    EXPECT_TRUE(d.buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
    // click() acts like the user and also emits clicked(), which setChecked() would not.
    // Unchecking the box brings up the value frame, and from then on the value text decides
    // whether OK is enabled.
    d.checkBoxIgnoreValue->click();
    EXPECT_TRUE(d.frameValue->isVisibleTo(&d));
    d.editBoxValue->setText(QStringLiteral("zz"));
    EXPECT_FALSE(d.buttonBox->button(QDialogButtonBox::Ok)->isEnabled()) << "a value that does not read";
    // This last text is the one expected in the settings file below.
    d.editBoxValue->setText(QStringLiteral("12"));
  }
  ASSERT_TRUE(CFG_Save());
  CFG_Clear();
  CFG_Load();
  const CFG_GROUP_PATH g{QStringLiteral("AppData"), QStringLiteral("DataBreakpointDialog")};
  EXPECT_TRUE(CFG_GetValue(g, QStringLiteral("Manual Data Location")).toBool());
  EXPECT_FALSE(CFG_GetValue(g, QStringLiteral("Ingnore Value Conditon")).toBool());
  EXPECT_EQ(CFG_GetValue(g, QStringLiteral("Address")).toString(), QStringLiteral("20000100"));
  EXPECT_EQ(CFG_GetValue(g, QStringLiteral("Value")).toString(), QStringLiteral("12"));
  EXPECT_EQ(CFG_GetValue(g, QStringLiteral("Access Condition")).toString(), QStringLiteral("Read/Write"));
  // The next dialog starts from them.
  CWatchpointDialog again(nullptr);
  EXPECT_TRUE(again.radioButtonManual->isChecked());
  EXPECT_EQ(again.editBoxAddress->text(), QStringLiteral("20000100"));
  EXPECT_EQ(again.comboBoxAccessType->currentText(), QStringLiteral("Read/Write"));
}

// Runs the dialog modally once per button and compares the result of exec() with the button
// pressed.
TEST(TracepointDialog, OkAcceptsCancelRejects) {
  for (QDialogButtonBox::StandardButton which : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
    CTracepointDialog d(nullptr);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Set Tracepoint"));
    EXPECT_TRUE(d.radioButtonStart->isChecked());
    // The click has to be queued before exec(), which blocks in its own event loop until the
    // dialog closes. The zero timer fires inside that loop. With &d as context, the call is
    // dropped if the dialog is already gone.
    QTimer::singleShot(0, &d, [&d, which]() { d.buttonBox->button(which)->click(); });
    const int result = d.exec();
    EXPECT_EQ(result, which == QDialogButtonBox::Ok ? (int)QDialog::Accepted : (int)QDialog::Rejected);
  }
}

}  // namespace
