// The File, Edit, Tools and Window commands of the main window: the folder
// commands through a recording file manager, the close-all family with a
// cancel, Tools.DebugSettings answered in its dialog, the recorded data a
// closing project drops, Window.Dock and Undock, a new-window entry and
// Edit.SelectAll outside any debug window.
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/log_capture.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "state_env.h"
#include "ui/dialogs/debugsettingsdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/timeline/tltime.h"
#include "ui/windows/code/sourceeditor.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

// A file manager that records the folders it was asked to open.
class RecordingFileManager {
 public:
  RecordingFileManager() {
    m_oldPath = qgetenv("PATH");
    const QString script = m_dir.path() + "/xdg-open";
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write(QString("#!/bin/sh\necho \"$1\" >> %1/calls\n").arg(m_dir.path()).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", (m_dir.path() + ":" + m_oldPath).toUtf8());
  }
  ~RecordingFileManager() { qputenv("PATH", m_oldPath); }
  QStringList Calls() const {
    QFile f(m_dir.path() + "/calls");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  bool WaitForCalls(int n) const {
    return STATE_WaitFor([&] { return Calls().size() >= n; }, 10000);
  }

 private:
  QTemporaryDir m_dir;
  QByteArray m_oldPath;
};

// Answers the next modal dialog of class D once its modal loop runs (the
// timer ticks inside that loop); a dialog that never comes goes unanswered.
template <class D>
class AnswerNextModal {
 public:
  explicit AnswerNextModal(std::function<void(D*)> answer) : m_answer(std::move(answer)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      D* d = qobject_cast<D*>(QApplication::activeModalWidget());
      if (!d) return;
      m_timer.stop();
      answered++;
      m_answer(d);
    });
    m_timer.start(5);
  }
  int answered = 0;

 private:
  std::function<void(D*)> m_answer;
  QTimer m_timer;
};

}  // namespace

TEST(MainWindowFileCommands, FolderCommands) {
  CMainWindow* w = STATE_MainWindow();
  RecordingFileManager fm;
  // Without a project or program path the folder commands do nothing but
  // say so, before they would start the opener.
  SCR_SetProjectFilePath(QString());
  CProject::Instance()->SetProgramFile(QString());
  {
    TEST_LogCapture log;
    w->OnActionFileOpenProjectFolderTriggered();
    w->OnActionFileOpenProgramFolderTriggered();
    EXPECT_EQ(log.Count("There is no project folder to open"), 1) << log.Text();
    EXPECT_EQ(log.Count("There is no program folder to open"), 1) << log.Text();
  }
  w->OnActionFileOpenSrcFolderTriggered();
  // The program's own folder always opens.
  w->OnActionFileOpenZeltaFolderTriggered();
  ASSERT_TRUE(fm.WaitForCalls(1));
  ASSERT_EQ(fm.Calls().size(), 1);
  EXPECT_EQ(fm.Calls().at(0), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
  // With a project path its folder opens.
  QTemporaryDir project;
  const QString path = project.path() + "/demo.vxdebug";
  QFile(path).open(QIODevice::WriteOnly);
  SCR_SetProjectFilePath(path);
  w->OnActionFileOpenProjectFolderTriggered();
  ASSERT_TRUE(fm.WaitForCalls(2));
  EXPECT_EQ(QDir(fm.Calls().at(1)).canonicalPath(), QDir(project.path()).canonicalPath());
  SCR_SetProjectFilePath(QString());
}

// An edited document makes File.CloseAll ask: Cancel keeps it open and
// aborts the command, No closes it unsaved.
TEST(MainWindowFileCommands, CloseAllCancelledIsAborted) {
  CMainWindow* w = STATE_MainWindow();
  CSourceWindow* source = qobject_cast<CSourceWindow*>(w->sourceWindow);
  ASSERT_NE(source, nullptr);
  QTemporaryDir dir;
  const QString path = dir.filePath("edited.c");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("int x;\n");
  }
  source->Open(path, DOC_OPEN_SHOW);
  QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("z"));
  source->GetTextEditor()->OnKeyPressed(&key);
  ASSERT_TRUE(source->GetFile(path).unsavedEdits);
  static QDialogButtonBox::StandardButton answer;
  static int asked;
  CMessageBox::ExecHook = [](CMessageBox* box) {
    asked++;
    if (QPushButton* b = box->buttonBox->button(answer)) box->OnButtonClicked(b);
  };
  const I32 id = CMD_FindByName("File.CloseAll");
  struct {
    QDialogButtonBox::StandardButton answer;
    bool aborted, open;
  } cases[] = {{QDialogButtonBox::Cancel, true, true}, {QDialogButtonBox::No, false, false}};
  for (const auto& c : cases) {
    answer = c.answer;
    asked = 0;
    CMD_ClearInvocation(id);
    STATE_RunLine("File.CloseAll()");
    EXPECT_EQ(asked, 1) << c.answer;
    EXPECT_EQ(CMD_IsAborted(id), c.aborted) << c.answer;
    EXPECT_EQ(source->GetFile(path).tabIndex != -1, c.open) << c.answer;
  }
  CMessageBox::ExecHook = nullptr;
  source->CloseAll();
}

// Tools.DebugSettings runs the debug settings dialog modally over the main
// window: Cancel aborts the command, OK completes it.
TEST(MainWindowFileCommands, DebugSettingsCancelledIsAborted) {
  CMainWindow* w = STATE_MainWindow();
  const I32 id = CMD_FindByName("Tools.DebugSettings");
  const struct Case {
    QDialogButtonBox::StandardButton button;
    bool aborted;
  } cases[] = {{QDialogButtonBox::Cancel, true}, {QDialogButtonBox::Ok, false}};
  for (const Case& c : cases) {
    QWidget* parent = nullptr;
    AnswerNextModal<CDebugSettingsDialog> answer([&](CDebugSettingsDialog* d) {
      parent = d->parentWidget();
      d->buttonBox->button(c.button)->click();
    });
    CMD_ClearInvocation(id);
    STATE_RunLine("Tools.DebugSettings()");
    EXPECT_EQ(answer.answered, 1) << c.button;
    EXPECT_EQ(parent, w) << c.button;
    EXPECT_EQ(CMD_IsAborted(id), c.aborted) << c.button;
  }
}

// A project closing drops the recorded trace data: the time references the
// trace and the timeline share go with it.
TEST(MainWindowFileCommands, ProjectClosingDropsTheTimeReferences) {
  CMainWindow* w = STATE_MainWindow();
  ASSERT_NE(TL_TimeRefs.items, nullptr) << "the wiring made the list";
  TL_ClearTimeRefs();
  ASSERT_EQ(TL_ToggleTimeRef(1000000, 0), 0);
  ASSERT_EQ(TL_TimeRefs.count, 1u);
  QTemporaryDir dir;
  w->OnProjectAboutToClose(dir.filePath("closing.vxdebug"));
  EXPECT_EQ(TL_TimeRefs.count, 0u);
}

TEST(MainWindowFileCommands, DockAndUndockTheFocusedWindow) {
  CMainWindow* w = STATE_MainWindow();
  CWindow* target = w->functionsWindow;
  ASSERT_NE(target, nullptr);
  w->ShowDebugWindow(target, true);
  CDockWindow* dock = CWindow::FindDockWindow(target);
  ASSERT_NE(dock, nullptr);
  QApplication::setActiveWindow(w);  // an earlier test may have left another window active
  target->setFocus();
  ASSERT_TRUE(STATE_WaitFor([&] { return w->GetFocusedWindow() == target; }, 5000));
  w->OnActionWindowUndockTriggered();
  EXPECT_TRUE(dock->isFloating());
  // The floating dock is a window of its own: the user clicks into it.
  QApplication::setActiveWindow(dock);
  target->setFocus();
  ASSERT_TRUE(STATE_WaitFor([&] { return w->GetFocusedWindow() == target; }, 5000));
  w->OnActionWindowDockTriggered();
  EXPECT_FALSE(dock->isFloating());
  // With no window floating Dock does nothing.
  w->OnActionWindowDockTriggered();
  EXPECT_FALSE(dock->isFloating());
}

TEST(MainWindowFileCommands, NewWindowEntryShowsAClosedWindowFirst) {
  CMainWindow* w = STATE_MainWindow();
  while (w->memoryWindows.size() < 2) w->AddMemoryWindow();
  while (w->memoryWindows.size() > 2) w->RemoveMemoryWindow(w->memoryWindows.last());
  w->ShowDebugWindow(w->memoryWindows.at(0), false);
  w->CloseDebugWindow(w->memoryWindows.at(1), false);
  ASSERT_FALSE(w->memoryWindows.at(1)->IsOpen());
  w->OnActionNewMemoryWindowTriggered();
  EXPECT_EQ(w->memoryWindows.size(), 2);
  EXPECT_TRUE(w->memoryWindows.at(1)->IsOpen());
  w->OnActionNewMemoryWindowTriggered();
  EXPECT_EQ(w->memoryWindows.size(), 3);
  while (w->memoryWindows.size() > 1) w->RemoveMemoryWindow(w->memoryWindows.last());
}

TEST(MainWindowFileCommands, SelectAllOutsideAnyDebugWindow) {
  STATE_MainWindow();
  QLineEdit top;
  top.setText("text");
  top.show();
  top.activateWindow();
  top.setFocus();
  STATE_WaitFor([&] { return QApplication::focusWidget() == &top; }, 5000);
  top.deselect();
  STATE_MainWindow()->OnActionEditSelectAllTriggered();
  EXPECT_FALSE(top.hasSelectedText());
}
