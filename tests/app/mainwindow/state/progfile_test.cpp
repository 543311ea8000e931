// The question whether to reload a program file that another application
// changed: asked once per change when the main window gains the focus,
// deferred behind another message box and asked when that box closes, and
// a Yes opens the file again marked as a reload.
#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "project/project.h"
#include "state/progfilecmds.h"
#include "state_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

int asked = 0;
QString lastTitle, lastText;
QDialogButtonBox::StandardButton answer = QDialogButtonBox::No;

void Answer(CMessageBox* box) {
  asked++;
  lastTitle = box->windowTitle();
  lastText = box->labelMessage->text();
  box->OnButtonClicked(box->buttonBox->button(answer));
}

// Moves the file's modification time by seconds from its present one.
void Touch(const QString& path, int seconds) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const QDateTime t = f.fileTime(QFileDevice::FileModificationTime).addSecs(seconds);
  ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

}  // namespace

TEST(MainWindowProgramFile, ReloadQuestion) {
  CMainWindow* w = STATE_MainWindow();
  CProject* project = CProject::Instance();
  const I32 open = CMD_FindByName("File.Open");
  QTemporaryDir dir;
  const QString elf = dir.path() + "/fw.elf";
  {
    QFile f(elf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x7f" "ELF", 4);
  }
  CMessageBox::ExecHook = Answer;
  asked = 0;

  // No program file, or one that nobody changed: nothing is asked.
  project->SetProgramFile(QString());
  EXPECT_EQ(w->CheckProgramFileModified(), -1);
  project->SetProgramFile(elf);
  EXPECT_EQ(w->CheckProgramFileModified(), -1);
  EXPECT_EQ(asked, 0);

  // Changed on disk: asked when the window gains the focus, once per change.
  Touch(elf, 10);
  answer = QDialogButtonBox::No;
  STATE_ProgramOpen().flags = 0;
  CMD_ClearInvocation(open);
  w->OnFocusChanged(true);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(lastTitle.contains("Reload Program File")) << lastTitle.toStdString();
  EXPECT_EQ(lastText, "The program file has been modified by another application.<br>Do you want to reload it?");
  EXPECT_EQ(w->CheckProgramFileModified(), -1);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(STATE_ProgramOpen().flags, 0u);
  EXPECT_TRUE(CMD_GetStoredArgs(open).isEmpty());

  // Changed again while another box is open: asked when that box closes;
  // Yes opens the same file again as a reload.
  // File.Open is watched in its slot's place: the open consumes the flags.
  Touch(elf, 10);
  answer = QDialogButtonBox::Yes;
  QAction* openAction = CMD_GetAction(open);
  QObject::disconnect(openAction, &QAction::triggered, w, nullptr);
  U32 flagsAtOpen = 0;
  QStringList argsAtOpen;
  QObject::connect(openAction, &QAction::triggered, w, [&] {
    flagsAtOpen = STATE_ProgramOpen().flags;
    argsAtOpen = CMD_GetStoredArgs(open);
  });
  CMessageBox::BoxOpen = true;
  w->OnFocusChanged(true);
  CMessageBox::BoxOpen = false;
  EXPECT_EQ(asked, 1);
  CMessageBox::RunDeferredNotifications();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(flagsAtOpen & 2u, 2u);
  EXPECT_EQ(argsAtOpen, QStringList({elf}));
  QObject::disconnect(openAction, &QAction::triggered, w, nullptr);
  QObject::connect(openAction, SIGNAL(triggered()), w, SLOT(OnActionFileOpenTriggered()));

  // A file that disappeared counts as changed once.
  QFile::remove(elf);
  answer = QDialogButtonBox::No;
  EXPECT_EQ(w->CheckProgramFileModified(), 0);
  EXPECT_EQ(w->CheckProgramFileModified(), -1);
  EXPECT_EQ(asked, 3);

  CMessageBox::ExecHook = nullptr;
  project->SetProgramFile(QString());
  STATE_ProgramOpen().flags = 0;
  CMD_ClearInvocation(open);
}
