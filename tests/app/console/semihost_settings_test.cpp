// semihost_settings_test.cpp: the semihosting settings dialog of the real
// program, opened by Tools.SemihostingSettings: it shows the settings list,
// OK applies the edits through Project.ConfigSemihosting, Cancel keeps the
// list, Save writes the project file's line (and removes it when nothing is
// set), the advanced group grows and shrinks the dialog, and the trap label
// follows the connected core. A dialog used once never puts its old state
// back over settings changed since.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <functional>

#include "app/wiring.h"
#include "core/core_plugin_api.h"
#include "core/corehost.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "handlers_env.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/console/consolewindow.h"
#include "ui/windows/console/semicfg.h"
#include "ui/windows/console/semidialog.h"
#include "ui/windows/console/semihost.h"

using handlers::WaitFor;

namespace {

std::function<void(CSemihostSettingsDialog*)> _onShow;
int _shown = 0;

// The dialog is shown (not run modally) and handed to the test's steps.
int _RunDialog(QDialog* dialog) {
  _shown++;
  auto* d = qobject_cast<CSemihostSettingsDialog*>(dialog);
  dialog->show();
  if (d && _onShow) _onShow(d);
  dialog->hide();
  return 0;
}

class SemihostSettings : public handlers::SimSession {
 protected:
  SemihostSettings() : SimSession("termio_cm3") {}
  void SetUp() override {
    SimSession::SetUp();
    CSemiHost::SettingsExecHook = _RunDialog;
    _shown = 0;
    handlers::Console("Project.ConfigSemihosting (\"\")");
  }
  void TearDown() override {
    CSemiHost::SettingsExecHook = nullptr;
    _onShow = nullptr;
    SimSession::TearDown();
    handlers::Console("Project.ConfigSemihosting (\"\")");
  }
  // Runs Tools.SemihostingSettings with the steps done on the shown dialog.
  static void Open(const std::function<void(CSemihostSettingsDialog*)>& steps) {
    _onShow = steps;
    const int before = _shown;
    handlers::Console("Tools.SemihostingSettings ()");
    EXPECT_EQ(_shown, before + 1) << "the command shows the dialog";
  }
  static QString Settings() { return SEMICFG_ToString(); }
};

}  // namespace

TEST_F(SemihostSettings, ShowsTheListAppliesOkAndKeepsItOnCancel) {
  handlers::Console(
      "Project.ConfigSemihosting (\"AllowRemove=2,AllowOpenRead=1,ModeBKPT=2,BPAddress=0x20001000,InputViaTerminal=1\")");
  Open([](CSemihostSettingsDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Semihosting Settings"));
    const struct {
      QComboBox* combo;
      const char* text;
    } shown[] = {{d->comboBoxAllowFileRead, "Yes"},
                 {d->comboBoxAllowFileWrite, "Ask"},
                 {d->comboBoxAllowFileRename, "Ask"},
                 {d->comboBoxAllowFileRemove, "No"},  // 2 is not 1: "No"
                 {d->comboBoxModeSVC, "Yes, ask on non-semihosting SVC"},
                 {d->comboBoxModeBKPT, "No and halt"},
                 {d->comboBoxModeBP, "Yes"},
                 {d->comboBoxInputMode, "User input via terminal window"}};
    for (const auto& s : shown) EXPECT_EQ(s.combo->currentText(), QLatin1String(s.text)) << s.combo->objectName().toStdString();
    EXPECT_TRUE(d->groupBoxAdvanced->isChecked());
    EXPECT_EQ(d->lineEditBPAddr->text(), QStringLiteral("0x20001000"));
    EXPECT_EQ(d->lineEditBKPTNumber->text(), QString());
    // Not connected: the label names both trap instructions.
    EXPECT_EQ(d->labelModeBKPT->text(), QStringLiteral("Semihosting on BKPT/EBREAK"));

    d->comboBoxAllowFileWrite->setCurrentIndex(2);
    d->comboBoxAllowFileRename->setCurrentIndex(1);
    d->lineEditBPAddr->setText(QStringLiteral("536875008"));
    d->lineEditBKPTNumber->setText(QStringLiteral("10"));
    QTest::mouseClick(d->buttonOk, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
  });
  const QString applied = QStringLiteral(
      "AllowRemove=0,AllowOpenRead=1,ModeBKPT=2,BPAddress=0x20001000,InputViaTerminal=1,AllowOpenWrite=0,"
      "AllowRename=1,BKPTNumber=0xA");
  EXPECT_EQ(Settings(), applied);
  // OK ran the command, as the console shows.
  EXPECT_TRUE(CConsoleWindow::Existing()->GetText().contains(QStringLiteral("Project.ConfigSemihosting (\"%1\")").arg(applied)))
      << CConsoleWindow::Existing()->GetText().toStdString();

  // Cancel: everything changed in the dialog, the list stays.
  Open([](CSemihostSettingsDialog* d) {
    EXPECT_EQ(d->comboBoxAllowFileRename->currentText(), QStringLiteral("Yes"));
    EXPECT_EQ(d->lineEditBKPTNumber->text(), QStringLiteral("0xA"));
    for (QComboBox* c : d->findChildren<QComboBox*>()) c->setCurrentIndex(c->count() - 1);
    for (QLineEdit* e : d->findChildren<QLineEdit*>()) e->setText(QStringLiteral("7"));
    QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
  });
  EXPECT_EQ(Settings(), applied);

  // The advanced group: unchecking shrinks the dialog, checking grows it.
  Open([](CSemihostSettingsDialog* d) {
    const int open = d->height();
    d->groupBoxAdvanced->setChecked(false);
    const int closed = d->height();
    EXPECT_LT(closed, open);
    d->groupBoxAdvanced->setChecked(true);
    EXPECT_GT(d->height(), closed);
    QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
  });
}

// The trap label by the connected core; a setting changed while the dialog
// is closed is not undone by the dialog's old state when the list is applied
// (as the handler does after a trap it cannot serve).
TEST_F(SemihostSettings, TrapLabelFollowsTheCoreAndAClosedDialogKeepsNewerSettings) {
  BreakAtMain();
  Start(1);
  if (HasFatalFailure()) return;
  Open([](CSemihostSettingsDialog* d) {
    EXPECT_EQ(d->labelModeBKPT->text(), QStringLiteral("Semihosting on BKPT"));
    QTest::mouseClick(d->buttonOk, Qt::LeftButton);
  });
  EXPECT_EQ(Settings(), QString());

  // A BKPT 0xAB trap whose R0 holds no operation (the program's request
  // mode makes the call): the user chooses to disable semihosting, which
  // sets the three trap choices.
  CDeviceDataManager* data = CDeviceDataManager::Instance();
  const U32 requests = 0x40, noOperation = 0x777;
  ASSERT_EQ(data->WriteMemValue(Nm("g_termio_mode"), 4, &requests, 0), 0);
  ASSERT_EQ(data->WriteMemValue(Nm("g_req_op"), 4, &noOperation, 0), 0);
  static QStringList asked;
  asked.clear();
  CMessageBox::ExecHook = [](CMessageBox* box) {
    asked.append(box->labelMessage->text());
    box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::Yes));
  };
  handlers::Console("Debug.Continue ()");
  EXPECT_TRUE(WaitFor([] { return !asked.isEmpty(); })) << CConsoleWindow::Existing()->GetText().toStdString();
  CMessageBox::ExecHook = nullptr;
  EXPECT_TRUE(asked.value(0).contains(QStringLiteral("R0 holds no semihosting operation"))) << asked.join('|').toStdString();
  EXPECT_EQ(Settings(), QStringLiteral("ModeBKPT=2,ModeBP=1,ModeSVC=2"));
  Open([](CSemihostSettingsDialog* d) {
    EXPECT_EQ(d->comboBoxModeBKPT->currentText(), QStringLiteral("No and halt"));
    EXPECT_EQ(d->comboBoxModeSVC->currentText(), QStringLiteral("No"));
    QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
  });
}

// Save writes the settings line into the project file, which brings them
// back when the project is opened again; Save with nothing set removes it.
TEST_F(SemihostSettings, SaveWritesAndRemovesTheProjectLine) {
  QTemporaryDir dir;
  const QString project = QDir(dir.path()).filePath("semi.vxdebug");
  {
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("void OnProjectLoad (void) {\n"
            "  Project.SetDevice (\"VexoSim-CM3\");\n"
            "  File.Open (\"" + QByteArray::fromStdString(elf) + "\");\n"
            "}\n");
  }
  const QString oldProject = SCR_GetProjectFilePath();
  const auto open = [&project] {
    QSignalSpy opened(CProject::Instance(), &CProject::Opened);
    handlers::Console("File.Open (\"" + project + "\")");
    return WaitFor([&] { return opened.count() >= 1; });
  };
  ASSERT_TRUE(open());
  ASSERT_EQ(SCR_GetProjectFilePath(), project);
  const auto fileText = [&project] {
    QFile f(project);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };

  Open([](CSemihostSettingsDialog* d) {
    d->comboBoxAllowFileRead->setCurrentIndex(1);
    d->comboBoxInputMode->setCurrentIndex(1);
    QTest::mouseClick(d->buttonSave, Qt::LeftButton);
  });
  EXPECT_EQ(Settings(), QStringLiteral("AllowOpenRead=1,InputViaTerminal=1"));
  EXPECT_TRUE(fileText().contains(QStringLiteral("Project.ConfigSemihosting (\"AllowOpenRead=1,InputViaTerminal=1\");")))
      << fileText().toStdString();
  EXPECT_TRUE(CConsoleWindow::Existing()->GetText().contains(
      QStringLiteral("Project settings were written to the project file")));

  // Opened again: the project's line restores the settings.
  handlers::Console("Project.ConfigSemihosting (\"\")");
  ASSERT_TRUE(open());
  EXPECT_EQ(Settings(), QStringLiteral("AllowOpenRead=1,InputViaTerminal=1"));

  Open([](CSemihostSettingsDialog* d) {
    for (QComboBox* c : d->findChildren<QComboBox*>()) c->setCurrentIndex(0);
    for (QLineEdit* e : d->findChildren<QLineEdit*>()) e->clear();
    QTest::mouseClick(d->buttonSave, Qt::LeftButton);
  });
  EXPECT_EQ(Settings(), QString());
  EXPECT_FALSE(fileText().contains(QStringLiteral("Project.ConfigSemihosting"))) << fileText().toStdString();
  SCR_SetProjectFilePath(oldProject);
}

namespace {

class SemihostSettingsRiscV : public SemihostSettings {
 protected:
  SemihostSettingsRiscV() { fixture_ = "termio_rv32"; }
  void SetUp() override {
    SemihostSettings::SetUp();
    if (HasFatalFailure()) return;
    UseCore(CORE_ID_RV32, "VexoSim-RV32");
  }
};

}  // namespace

TEST_F(SemihostSettingsRiscV, TrapLabelNamesEbreak) {
  BreakAtMain();
  Start(1);
  if (HasFatalFailure()) return;
  Open([](CSemihostSettingsDialog* d) {
    EXPECT_EQ(d->labelModeBKPT->text(), QStringLiteral("Semihosting on EBREAK"));
    QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
  });
}
