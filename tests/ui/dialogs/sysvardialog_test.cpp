// The System Variables dialog: the project-setting variables it lists, Save
// with a cell still in edit against a golden project file (CR LF on disk),
// and Save over a project file that cannot be written.
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>

#include "common/log_capture.h"
#include "common/readonly_file.h"
#include "common/services_guard.h"
#include "foundation/app/appvars.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "script/scrhost.h"
#include "script/vxapi.h"
#include "sysvar_testenv.h"
#include "ui/dialogs/sysvardialog.h"
#include "ui/dialogs/sysvareditor.h"
#include "ui/widgets/smallwidgets.h"

namespace {

const QString kSysVarsData = QStringLiteral(ZELTA_SOURCE_DIR "/tests/ui/dialogs/data/");

QByteArray _SysVarsReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList sysvarWarnings;
void _SysVarsWarn(const QString& title, const QString& text) { sysvarWarnings << title + "|" + text; }

int _SysVarsConstGroup(const QString& var) {
  const SYSVAR_INFO* row = SYSVAR_Find(var);
  return row ? (int)row->constGroup : -1;
}

class SysVarsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    SYSVARTEST_App();
    CProject::Instance()->Close();
    SCR_Release();
    SYSVAR_ResetAll();
    sysvarWarnings.clear();
    project->showWarning = _SysVarsWarn;
    path = dir.filePath("sysvars.vxdebug");
    ASSERT_TRUE(QFile::copy(kSysVarsData + "sysvars.vxdebug", path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_EQ(SCR_OpenProjectScript(path), 0) << SCR_GetLastError().toStdString();
  }
  void TearDown() override {
    TEST_SetUnwritable(path, false);
    CProject::Instance()->Close();
    SCR_Release();
    SYSVAR_ResetAll();
  }
  // The row of a variable in the dialog.
  static int RowOf(CSysVarsDialog& d, int id) { return d.tableWidget->GetVariables().indexOf(id); }
  // Picks an item from a selection variable's drop-down list by clicks.
  static void Pick(CSysVarsDialog& d, int id, const QString& item) {
    const int row = RowOf(d, id);
    SYSVARTEST_Click(d.tableWidget, row, SYSVAREDITOR_COL_VALUE);
    CComboBox* list = d.tableWidget->GetDropDown();
    ASSERT_TRUE(list->view()->isVisible());
    list->view()->setCurrentIndex(list->model()->index(list->findText(item), 0));
    QTest::keyClick(list->view(), Qt::Key_Return);
  }
  // The dialog's changes: reset mode picked, the vector table size typed
  // and left in its editor, the stepping option back to its default.
  void EditAndSave(CSysVarsDialog& d) {
    Pick(d, VAR_RESET_MODE, "Reset & Run");
    const int row = RowOf(d, VAR_VECTORTABLE_SIZE);
    d.tableWidget->setCurrentCell(row, SYSVAREDITOR_COL_VALUE);
    d.tableWidget->editItem(d.tableWidget->item(row, SYSVAREDITOR_COL_VALUE));
    QLineEdit* editor = d.tableWidget->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, " \"0x200\" ");
    QTest::mouseClick(d.buttonBox->button(QDialogButtonBox::Save), Qt::LeftButton);
  }

  QTemporaryDir dir;
  QString path;
  SYSVARTEST_Commands commands;
  TEST_ServicesGuard<PROJECT_SERVICES> project{PROJECT_SetServices, PROJECT_GetServices};
  // The echo names values by their script constants, as in the program.
  TEST_ServicesGuard<CMD_ECHO_SERVICES> echo{
      CMD_SetEchoServices, CMD_ECHO_SERVICES{VXAPI_EchoFindConst, VXAPI_EchoParseFrequency, &_SysVarsConstGroup}};
};

TEST_F(SysVarsDialog, ListsTheProjectSettingVariablesInIdOrder) {
  CSysVarsDialog d;
  EXPECT_EQ(d.windowTitle(), "System Variables");
  EXPECT_EQ(d.buttonBox->button(QDialogButtonBox::Save)->text(), "  Save to Project  ");
  EXPECT_NE(d.buttonBox->button(QDialogButtonBox::Close), nullptr);
  const QStringList names = {
      "VAR_ACCESS_WIDTH",           "VAR_BREAK_AT_THIS_SYMBOL", "VAR_STARTUP_COMPLETION_POINT",
      "VAR_MEM_ZONE_RUNNING",       "VAR_BREAKPOINT_TYPE",      "VAR_RESET_MODE",
      "VAR_TARGET_POWER_ON",        "VAR_VERIFY_DOWNLOAD",      "VAR_DOWNLOAD_ADDR",
      "VAR_CONTEXT_AWARE_STEPPING", "VAR_CALLSTACK_UNWIND_INFO_SRC", "VAR_VECTORTABLE_ADDR",
      "VAR_VECTORTABLE_SIZE",       "VAR_GDB_SERVER_TYPE"};
  QStringList shown;
  for (int r = 0; r < d.tableWidget->rowCount(); r++)
    shown << d.tableWidget->item(r, SYSVAREDITOR_COL_NAME)->text().trimmed();
  EXPECT_EQ(shown, names);
  EXPECT_TRUE(d.tableWidget->horizontalHeader()->isSectionHidden(SYSVAREDITOR_COL_RANGE));
  EXPECT_TRUE(d.tableWidget->isColumnHidden(SYSVAREDITOR_COL_DISPLAY));
  EXPECT_FALSE(d.tableWidget->isColumnHidden(SYSVAREDITOR_COL_NAME));
  // As wide as the table's columns.
  EXPECT_EQ(d.width(), d.tableWidget->horizontalHeader()->length());
}

// Save applies the edit still open in its cell, then writes the changed
// variables into the project file and closes; the stepping line goes (the
// variable is at its default), the access width's bound command too.
TEST_F(SysVarsDialog, SaveAppliesTheOpenEditAndWritesTheProjectFile) {
  CSysVarsDialog d;
  d.show();
  EditAndSave(d);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 2);
  EXPECT_EQ(APPVAR_Get(VAR_VECTORTABLE_SIZE), 0x200);
  EXPECT_EQ(commands.runs, QStringList({"Edit.SysVar(VAR_RESET_MODE, Reset & Run)",
                                        "Edit.SysVar(VAR_VECTORTABLE_SIZE, 0x00000200)"}));
  const QByteArray got = _SysVarsReadBytes(path);
  const QByteArray want = _SysVarsReadBytes(kSysVarsData + "sysvars.saved.vxdebug");
  if (got != want || want.isEmpty()) {
    const QString actual = QDir::temp().filePath("sysvars.saved.vxdebug.actual");
    QFile f(actual);
    if (f.open(QIODevice::WriteOnly)) f.write(got);
    ADD_FAILURE() << "sysvars.saved.vxdebug differs; the file written is " << actual.toStdString();
  }
  EXPECT_TRUE(sysvarWarnings.isEmpty()) << sysvarWarnings.join("|").toStdString();
}

// A project file that cannot be written: the user is told once (a warning
// naming the file, message 83 in the log), the file keeps every byte, the
// values stay set and the dialog closes all the same.
TEST_F(SysVarsDialog, SaveOverAnUnwritableFileTellsItOnce) {
  const QByteArray before = _SysVarsReadBytes(path);
  if (!TEST_SetUnwritable(path, true)) GTEST_SKIP() << "the file system cannot protect " << path.toStdString();
  TEST_LogCapture log;
  CSysVarsDialog d;
  d.show();
  EditAndSave(d);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(_SysVarsReadBytes(path), before);
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 2);
  EXPECT_EQ(sysvarWarnings, QStringList("Project Warning|Project settings could not be saved: could not write the project file \"" +
                                  path + "\"."));
  EXPECT_EQ(log.Count("Error writing project settings"), 1) << log.Text();
  EXPECT_EQ(log.Count("System settings were written"), 0) << log.Text();
}

TEST_F(SysVarsDialog, CloseWritesNothing) {
  const QByteArray before = _SysVarsReadBytes(path);
  CSysVarsDialog d;
  d.show();
  Pick(d, VAR_RESET_MODE, "Reset & Halt");
  QTest::mouseClick(d.buttonBox->button(QDialogButtonBox::Close), Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 0);
  EXPECT_EQ(_SysVarsReadBytes(path), before);
}

}  // namespace
