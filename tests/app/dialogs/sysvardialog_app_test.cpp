// Tools.SysVars in the real program: the dialog over the main window, its
// edits echoed by the console as Edit.SysVar, Save writing the project
// file, and Save over a project file that cannot be written telling the
// user once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "common/readonly_file.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "project/sysvar.h"
#include "script/scrhost.h"
#include "ui/dialogs/sysvardialog.h"
#include "ui/dialogs/sysvareditor.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/smallwidgets.h"

namespace {

QByteArray _SysVarsAppRead(const QString& path) {
  // Opened without text translation, so the "\r\n" line ends that the tests look for arrive
  // unchanged. A file that cannot be opened reads as empty.
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList _sysvarsAppBoxes;  // "title: text" of each box shown
void _SysVarsAppRecord(CMessageBox* box) {
  _sysvarsAppBoxes << box->windowTitle() + QStringLiteral(": ") + box->labelMessage->text();
  box->reject();
}

// Each test works on its own fresh copy of the project file, but the system variables belong to
// the whole program, so TearDown has to put back the ones the tests change.
class SysVarsApp : public ::testing::Test {
 protected:
  void SetUp() override {
    path = handlers::TempDir() + QStringLiteral("/sysvars_app.vxdebug");
    // QFile::copy does not overwrite, so a copy left by an earlier test has to go first.
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELTA_SOURCE_DIR "/tests/ui/dialogs/data/sysvars.vxdebug"), path));
    // The copy takes over the permissions of its source; a read-only source would otherwise make
    // Save fail in the test that expects it to write.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_EQ(SCR_OpenProjectScript(path), 0) << SCR_GetLastError().toStdString();
    // Emptied only after the project is open, so that the list holds just the boxes of the test
    // body.
    _sysvarsAppBoxes.clear();
    CMessageBox::ExecHook = _SysVarsAppRecord;
    handlers::TakePrinted();
  }
  void TearDown() override {
    // Write access comes back first, also after a failed or skipped test, so that the next SetUp
    // can replace the file.
    TEST_SetUnwritable(path, false);
    // Both tests leave the reset mode at 2, and the first one sets the table size to 32.
    handlers::Console(QStringLiteral("Edit.SysVar (VAR_RESET_MODE, 1)"));
    handlers::Console(QStringLiteral("Edit.SysVar (VAR_VECTORTABLE_SIZE, 0)"));
  }
  // Runs Tools.SysVars from the console with the user's work done inside
  // the modal dialog; true when the dialog was there.
  static bool RunDialog(const std::function<void(CSysVarsDialog*)>& work) {
    bool seen = false;
    // Queued before the command, because Console returns only when the modal dialog has closed.
    // The references to seen and work stay valid since the shot runs inside that call. If another
    // widget or none is modal by then, seen stays false.
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<CSysVarsDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      seen = true;
      EXPECT_EQ(d->parentWidget(), (QWidget*)handlers::Window());
      work(d);
      // Save has already closed the dialog; after other work it is closed here, or the command
      // would never return.
      if (d->isVisible()) d->close();
    });
    handlers::Console(QStringLiteral("Tools.SysVars ()"));
    return seen;
  }
  // The row of a variable is its place in the editor's list; an id that is not listed gives -1,
  // for which the table has no item.
  static int RowOf(CSysVarsDialog* d, int id) { return d->tableWidget->GetVariables().indexOf(id); }
  static void Pick(CSysVarsDialog* d, int id, const QString& text) {
    CSysVarsEditor* e = d->tableWidget;
    const QRect r = e->visualItemRect(e->item(RowOf(d, id), SYSVAREDITOR_COL_VALUE));
    // The click goes to the viewport because visualItemRect is in viewport coordinates and item
    // views take their mouse events there.
    QTest::mouseClick(e->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    CComboBox* list = e->GetDropDown();
    ASSERT_TRUE(list->view()->isVisible());
    // Setting the current index only moves the highlight; the Return key makes the choice. A text
    // that is not in the list gives row -1, an invalid index, so the highlight lands on no entry.
    list->view()->setCurrentIndex(list->model()->index(list->findText(text), 0));
    QTest::keyClick(list->view(), Qt::Key_Return);
  }
  // Replaces the whole text of the cell, as selectAll lets the first key overwrite the old value.
  // With commit false the text stays in the open editor.
  static void Type(CSysVarsDialog* d, int id, const QString& text, bool commit) {
    CSysVarsEditor* e = d->tableWidget;
    QTableWidgetItem* item = e->item(RowOf(d, id), SYSVAREDITOR_COL_VALUE);
    e->setCurrentItem(item);
    e->editItem(item);
    // The editor of this cell (a closed one waits for its deletion).
    QLineEdit* editor = qobject_cast<QLineEdit*>(e->indexWidget(e->model()->index(item->row(), item->column())));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    if (commit) {
      QTest::keyClick(editor, Qt::Key_Return);
      QCoreApplication::processEvents();  // the delegate commits from a queued call
    }
  }
  static void Save(CSysVarsDialog* d) {
    QTest::mouseClick(d->buttonBox->button(QDialogButtonBox::Save), Qt::LeftButton);
  }
  QString path;
};

TEST_F(SysVarsApp, EditsAreEchoedAndSaveWritesTheProjectFile) {
  handlers::LogFileTail log;
  QStringList printed;
  QString sizeCell;
  ASSERT_TRUE(RunDialog([&](CSysVarsDialog* d) {
    handlers::TakePrinted();  // the command's own echo
    Pick(d, VAR_RESET_MODE, QStringLiteral("Reset & Run"));
    // Blanks and quotes around the number are dropped and the value is normalised: the typed text
    // is echoed as 0x00000020, shown in the cell with a leading space and stored as 32.
    Type(d, VAR_VECTORTABLE_SIZE, QStringLiteral(" \"0x20\" "), true);
    sizeCell = d->tableWidget->item(RowOf(d, VAR_VECTORTABLE_SIZE), SYSVAREDITOR_COL_VALUE)->text();
    // Taken before the refused edit, so that printed holds exactly the two accepted commands.
    printed = handlers::TakePrinted();
    // A text the variable refuses stays, the command reports it, and the
    // reset button offers the way back.
    Type(d, VAR_VECTORTABLE_ADDR, QStringLiteral("soon"), true);
    const int row = RowOf(d, VAR_VECTORTABLE_ADDR);
    EXPECT_EQ(d->tableWidget->item(row, SYSVAREDITOR_COL_VALUE)->text(), "soon");
    EXPECT_TRUE(d->tableWidget->GetResetButton(row)->isEnabled());
    const QStringList refused = handlers::TakePrinted();
    // The refused command is echoed first with the text as typed; at least one more line has to
    // report the error.
    EXPECT_EQ(refused.value(0), "Edit.SysVar (VAR_VECTORTABLE_ADDR, soon);") << refused.join('|').toStdString();
    EXPECT_GE(refused.size(), 2) << refused.join('|').toStdString();
    // Reset before Save, so that the refused text is not the last edit of this variable when the
    // file is written.
    QTest::mouseClick(d->tableWidget->GetResetButton(row), Qt::LeftButton);
    EXPECT_FALSE(d->tableWidget->GetResetButton(row)->isEnabled());
    Save(d);
    EXPECT_FALSE(d->isVisible());
  }));
  EXPECT_EQ(printed, QStringList({"Edit.SysVar (VAR_RESET_MODE, RM_RESET_AND_RUN);",
                                  "Edit.SysVar (VAR_VECTORTABLE_SIZE, 0x00000020);"}));
  EXPECT_EQ(sizeCell, " 0x00000020");
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 2);
  EXPECT_EQ(APPVAR_Get(VAR_VECTORTABLE_SIZE), 32);
  const QByteArray file = _SysVarsAppRead(path);
  // The reset mode by its bound command, in the dialog's block.
  EXPECT_TRUE(file.contains("  Debug.SetResetMode (RM_RESET_AND_RUN);\r\n")) << file.constData();
  EXPECT_TRUE(file.contains("  Edit.SysVar (VAR_VECTORTABLE_SIZE, 0x00000020);\r\n")) << file.constData();
  // This test does not edit that variable, so it must not turn up in the saved file.
  EXPECT_FALSE(file.contains("VAR_CONTEXT_AWARE_STEPPING")) << file.constData();
  EXPECT_TRUE(log.Text().contains("System settings were written to the project file")) << log.Text().toStdString();
  EXPECT_TRUE(_sysvarsAppBoxes.isEmpty()) << _sysvarsAppBoxes.join('|').toStdString();
}

TEST_F(SysVarsApp, SaveOverAnUnwritableFileTellsItOnce) {
  const QByteArray before = _SysVarsAppRead(path);
  if (!TEST_SetUnwritable(path, true)) GTEST_SKIP() << "the file system cannot protect the project file";
  handlers::LogFileTail log;
  ASSERT_TRUE(RunDialog([&](CSysVarsDialog* d) {
    Pick(d, VAR_RESET_MODE, QStringLiteral("Reset & Run"));
    Save(d);
    EXPECT_FALSE(d->isVisible());
  }));
  // The file keeps its bytes while the variable already has the new value: a pick takes effect at
  // once and does not depend on Save succeeding.
  EXPECT_EQ(_SysVarsAppRead(path), before);
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 2);
  // An ASSERT, because the next line reads the first entry and must not run on an empty list.
  ASSERT_EQ(_sysvarsAppBoxes.size(), 1) << _sysvarsAppBoxes.join('|').toStdString();
  EXPECT_TRUE(_sysvarsAppBoxes[0].contains(path)) << _sysvarsAppBoxes[0].toStdString();
  // The failure is told once in each place, one message box naming the file and one log line, and
  // the success line must be absent.
  EXPECT_EQ(log.Text().count(QStringLiteral("Error writing project settings")), 1) << log.Text().toStdString();
  EXPECT_FALSE(log.Text().contains("System settings were written")) << log.Text().toStdString();
}

}  // namespace
