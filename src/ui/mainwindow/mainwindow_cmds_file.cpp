// mainwindow_cmds_file.cpp: the main window's File, Edit, Find, Tools, Help
// and Window commands: the recent-project entry, the project-file and folder
// commands, the close-all family, File.SaveAll, Edit.SelectAll, the four
// quick-find commands, the Tools dialogs, Help.About and Help.Commands,
// Window.CloseAll, Window.Dock and Window.Undock.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "state/recentfiles.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/widgets/dockwindow.h"
#include "ui/mainwindow/cmd_util.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "ui/widgets/aboutdialog.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/console/consolewindow.h"

namespace {


// Shows the folder of a path (or the folder itself) in the desktop's file
// manager; says why when there is none to show or nothing to show it with.
void _ShowFolder(const QString& path, const char* what) {
  const QString folderName = QString::fromLatin1(what) + QStringLiteral(" folder");
  if (path.isEmpty()) {
    LOG_GuiWarning(QStringLiteral("There is no %1 to open").arg(folderName));
    return;
  }
  const QFileInfo info(path);
  const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  CMDUTIL_OpenWithDesktop(-1, QUrl::fromLocalFile(folder), QStringLiteral("the ") + folderName);
}

}  // namespace

// ---- File ----------------------------------------------------------------------------------

void CMainWindow::OnActionFileOpenRecentProjectTriggered() {
  const QAction* action = qobject_cast<const QAction*>(sender());
  if (!action) return;
  CMD_Execute(CMD_FILE_OPEN, {action->data().toString()});
}

void CMainWindow::OnActionFileOpenProjectInEditorTriggered() {
  const QString path = SCR_GetProjectFilePath();
  CSourceWindow* source = qobject_cast<CSourceWindow*>(sourceWindow);
  if (source && !path.isEmpty()) source->Open(path, DOC_OPEN_SHOW);
}

static void _CloseAll(CMainWindow* w, I32 id, bool butThis) {
  if (!CMD_CheckNumArgs(id)) return;
  CSourceWindow* source = qobject_cast<CSourceWindow*>(w->sourceWindow);
  if (!source) return;
  if ((butThis ? source->NotifyUserCloseAllButThis() : source->NotifyUserCloseAll()) == 2) CMD_Abort(id);
}

void CMainWindow::OnActionFileCloseAllTriggered() { _CloseAll(this, CMD_FILE_CLOSE_ALL, false); }
void CMainWindow::OnActionFileCloseAllButThisTriggered() { _CloseAll(this, CMD_FILE_CLOSE_ALL_BUT_THIS, true); }

void CMainWindow::OnActionFileCloseAllUneditedTriggered() {
  if (!CMD_CheckNumArgs(CMD_FILE_CLOSE_ALL_UNEDITED)) return;
  if (CSourceWindow* source = qobject_cast<CSourceWindow*>(sourceWindow)) source->CloseAllUneditedDocuments();
}

void CMainWindow::OnActionFileOpenProjectFolderTriggered() { _ShowFolder(SCR_GetProjectFilePath(), "project"); }

void CMainWindow::OnActionFileOpenProgramFolderTriggered() {
  _ShowFolder(CProject::Instance()->GetProgramFile(), "program");
}

void CMainWindow::OnActionFileOpenSrcFolderTriggered() {
  MW_SOURCE_STATE src;
  if (!MW_ReadSourceState(sourceWindow, &src)) return;
  _ShowFolder(src.currentPath, "source file");
}

// The program's own folder always opens.
void CMainWindow::OnActionFileOpenZeltaFolderTriggered() {
  _ShowFolder(QDir(QCoreApplication::applicationDirPath()).canonicalPath(), "Zelta");
}

// The documents are saved also when the project's path question was
// cancelled.
void CMainWindow::OnActionFileSaveAllTriggered() {
  if (!CMD_CheckNumArgs(CMD_FILE_SAVE_ALL)) return;
  const QString path = SCR_GetProjectFilePath();
  if (!VxFile::FileExists(path)) OnActionFileSaveProjAsTriggered();
  else if (SaveProjectFile(path) == -1)
    CMD_SetError(CMD_FILE_SAVE_ALL, QStringLiteral("Could not write the project file %1: %2")
                                        .arg(STR_QuoteString(path), VxFile::LastWriteError()));
  if (CSourceWindow* source = qobject_cast<CSourceWindow*>(sourceWindow)) source->SaveAll();
}

int CMainWindow::SaveProjectFile(QString path) {
  const QString old = SCR_GetProjectFilePath();
  const int rc = CProject::Instance()->Save(path);
  if (rc < 0) return rc;
  STATE_RenameRecentProject(old, path);
  UpdateWindowTitle();
  return rc;
}

// ---- Edit and Find ------------------------------------------------------------------------------

// The debug window that holds the focus selects everything; a plain
// top-level widget selects nothing.
void CMainWindow::OnActionEditSelectAllTriggered() {
  for (QWidget* w = QApplication::focusWidget(); w && !w->isWindow(); w = w->parentWidget()) {
    if (CWindow* window = qobject_cast<CWindow*>(w)) {
      window->SelectAll();
      return;
    }
  }
}

// The search text: the command's argument, else the focused window's
// selection, else its word under the cursor.
static QString _FindText(CMainWindow* w, I32 id) {
  const QStringList args = CMD_GetStoredArgs(id);
  if (!args.isEmpty() && !args.first().isEmpty()) return STR_UnquoteString(args.first());
  CWindow* focused = w->GetFocusedWindow();
  if (!focused) return QString();
  const QString selected = focused->GetSelectedText();
  return selected.isEmpty() ? focused->GetWordUnderCursor() : selected;
}

static void _QuickFind(CMainWindow* w, I32 id, int mode) {
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  const QString text = _FindText(w, id);
  if (!calls.showQuickFind) {
    CMDUTIL_PeerMissing(id, QStringLiteral("The quick find bar"));
    return;
  }
  if (!calls.showQuickFind(w, mode, text)) return;
  CMD_SetArgsFromVariants(id, {text});
}

void CMainWindow::OnActionFindTextTriggered() { _QuickFind(this, CMD_FIND_TEXT, 3); }
void CMainWindow::OnActionFindSrcFileTriggered() { _QuickFind(this, CMD_FIND_SOURCE_FILE, 2); }
void CMainWindow::OnActionFindFuncTriggered() { _QuickFind(this, CMD_FIND_FUNCTION, 0); }
void CMainWindow::OnActionFindGlobalDataTriggered() { _QuickFind(this, CMD_FIND_GLOBAL_DATA, 1); }

// ---- Tools ----------------------------------------------------------------------------------

static void _RunDialog(CMainWindow* w, I32 id, int (*run)(QWidget*), const char* dialog) {
  if (!CMD_CheckNumArgs(id)) return;
  if (!run) {
    CMDUTIL_PeerMissing(id, QString::fromLatin1(dialog));
    return;
  }
  run(w);
}

// A result of 0 marks the command aborted.
void CMainWindow::OnActionToolsDebugSettingsTriggered() {
  const I32 id = CMD_TOOLS_DEBUG_SETTINGS;
  if (!CMD_CheckNumArgs(id)) return;
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  if (!calls.runDebugSettings) {
    CMDUTIL_PeerMissing(id, QStringLiteral("The debug settings dialog"));
    return;
  }
  if (calls.runDebugSettings(this) == 0) CMD_Abort(id);
}

void CMainWindow::OnActionToolsTraceSettingsTriggered() {
  _RunDialog(this, CMD_TOOLS_TRACE_SETTINGS, MW_GetPeerCalls().runTraceSettings, "The trace settings dialog");
}
void CMainWindow::OnActionToolsSemihostSettingsTriggered() {
  _RunDialog(this, CMD_TOOLS_SEMIHOSTING_SETTINGS, MW_GetPeerCalls().runSemihostSettings, "The semihosting settings dialog");
}
void CMainWindow::OnActionToolsPreferencesTriggered() {
  _RunDialog(this, CMD_TOOLS_PREFERENCES, MW_GetPeerCalls().runPreferences, "The preferences dialog");
}
void CMainWindow::OnActionToolsSysVarsTriggered() {
  _RunDialog(this, CMD_TOOLS_SYS_VARS, MW_GetPeerCalls().runSysVars, "The system variables dialog");
}

// ---- Help -----------------------------------------------------------------------------------

void CMainWindow::OnActionHelpAboutTriggered() {
  // The constructor builds the form; a second build would add a second
  // button outside the layout.
  CAboutDialog* dialog = new CAboutDialog(this);
  if (dialog->buttonClose) connect(dialog->buttonClose, &QAbstractButton::released, dialog, [dialog] { dialog->close(); });
  dialog->exec();
  delete dialog;
}

void CMainWindow::OnActionHelpCommandsTriggered() {
  if (!consoleWindow) return;
  ShowDebugWindow(consoleWindow, true);
  if (CConsoleWindow* console = qobject_cast<CConsoleWindow*>(consoleWindow)) console->PrintCommandHelp();
}

// ---- Window ---------------------------------------------------------------------------------

void CMainWindow::OnActionWindowCloseAllTriggered() {
  if (!CMD_CheckNumArgs(CMD_WINDOW_CLOSE_ALL, 0)) return;
  CloseAllDebugWindows();
}

void CMainWindow::OnActionWindowUndockTriggered() {
  if (!CMD_CheckNumArgs(CMD_WINDOW_UNDOCK, 0)) return;
  CWindow* focused = GetFocusedWindow();
  if (CDockWindow* dock = focused ? CWindow::FindDockWindow(focused) : nullptr) dock->setFloating(true);
}

// The focused window's dock is docked again when some window floats.
void CMainWindow::OnActionWindowDockTriggered() {
  if (!CMD_CheckNumArgs(CMD_WINDOW_DOCK, 0)) return;
  CWindow* focused = GetFocusedWindow();
  for (CWindow* w : windows) {
    if (!w || !w->IsFloating()) continue;
    if (CDockWindow* dock = focused ? CWindow::FindDockWindow(focused) : nullptr) {
      dock->setFloating(false);
      return;
    }
  }
}
