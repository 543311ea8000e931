// mainwindow_cmds_file.cpp: the slots of the main window's File, Edit,
// Find, Tools, Help and Window commands, whose work on the windows and
// dialogs is in wincmds_*.cpp (wincmds.h), with the close-all family, the
// four quick-find commands and the Tools dialogs, and the project file's
// save as the main window does it.
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "foundation/text/str.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "state/recentfiles.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/dialogs/sysvardialog.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_peers.h"
#include "ui/mainwindow/wincmds.h"
#include "ui/windows/code/sourcewindow.h"

// ---- File ----------------------------------------------------------------------------------

void CMainWindow::OnActionFileOpenRecentProjectTriggered() { MWCMD_FileOpenRecentProject(sender()); }
void CMainWindow::OnActionFileOpenProjectInEditorTriggered() { MWCMD_FileOpenProjectInEditor(this); }

// Both close-all commands run through this helper, and butThis picks which of the source window's
// two questions is asked. The argument count is checked first, so a call with a wrong count
// returns before any document is touched.
static void _CloseAll(CMainWindow* w, I32 id, bool butThis) {
  if (!CMD_CheckNumArgs(id)) return;
  // The cast gives null both for a missing source window and for a window of another class. The
  // command then ends without an error, as there is no document to close.
  CSourceWindow* source = qobject_cast<CSourceWindow*>(w->sourceWindow);
  if (!source) return;
  // Result 2 means the user cancelled, the same value on which OnWindowClosed refuses to close the
  // main window. Only then is the command marked as aborted; with another result it ends normally.
  if ((butThis ? source->NotifyUserCloseAllButThis() : source->NotifyUserCloseAll()) == 2) CMD_Abort(id);
}

void CMainWindow::OnActionFileCloseAllTriggered() { _CloseAll(this, CMD_FILE_CLOSE_ALL, false); }
void CMainWindow::OnActionFileCloseAllButThisTriggered() { _CloseAll(this, CMD_FILE_CLOSE_ALL_BUT_THIS, true); }
void CMainWindow::OnActionFileCloseAllUneditedTriggered() { MWCMD_FileCloseAllUnedited(this); }
void CMainWindow::OnActionFileOpenProjectFolderTriggered() { MWCMD_FileOpenProjectFolder(); }
void CMainWindow::OnActionFileOpenProgramFolderTriggered() { MWCMD_FileOpenProgramFolder(); }
void CMainWindow::OnActionFileOpenSrcFolderTriggered() { MWCMD_FileOpenSrcFolder(this); }
void CMainWindow::OnActionFileOpenZeltaFolderTriggered() { MWCMD_FileOpenZeltaFolder(); }
void CMainWindow::OnActionFileSaveAllTriggered() { MWCMD_FileSaveAll(this); }

// Saves the project under the given path and passes on the result of CProject::Save, where a
// negative value is a failure. The recent-projects entry and the window title follow only after a
// successful save.
int CMainWindow::SaveProjectFile(QString path) {
  // Read before the save, so that it still names the file the project had until now.
  // STATE_RenameRecentProject needs both the old and the new path to find the entry it changes.
  const QString old = SCR_GetProjectFilePath();
  const int rc = CProject::Instance()->Save(path);
  // On failure the function leaves here, so the recent list and the title go on naming the old
  // file.
  if (rc < 0) return rc;
  STATE_RenameRecentProject(old, path);
  UpdateWindowTitle();
  return rc;
}

// ---- Edit and Find ------------------------------------------------------------------------------

void CMainWindow::OnActionEditSelectAllTriggered() { MWCMD_EditSelectAll(); }

// The search text: the command's argument, else the focused window's
// selection, else its word under the cursor.
static QString _FindText(CMainWindow* w, I32 id) {
  const QStringList args = CMD_GetStoredArgs(id);
  // An empty first argument counts as none and falls through to the focused window. Only a typed
  // argument is unquoted; a selection is taken as it stands, with any quotes it contains.
  if (!args.isEmpty() && !args.first().isEmpty()) return STR_UnquoteString(args.first());
  CWindow* focused = w->GetFocusedWindow();
  // Without a focused window the text is empty, and _QuickFind still opens with it.
  if (!focused) return QString();
  const QString selected = focused->GetSelectedText();
  return selected.isEmpty() ? focused->GetWordUnderCursor() : selected;
}

// The order of the steps matters. The text is worked out first, because it depends on the focused
// window and on the stored arguments, and the two calls after it can change both.
static void _QuickFind(CMainWindow* w, I32 id, int mode) {
  const QString text = _FindText(w, id);
  MW_ShowQuickFind(mode, text);
  // Stores the text that was really used, so that the command carries it as its argument even when
  // it came from the selection or the word under the cursor.
  CMD_SetArgsFromVariants(id, {text});
}

// The mode numbers do not follow the order of these slots: 0 is functions, 1 global data, 2 source
// files and 3 text. A wrong number would open the quick find on another kind of item.
void CMainWindow::OnActionFindTextTriggered() { _QuickFind(this, CMD_FIND_TEXT, 3); }
void CMainWindow::OnActionFindSrcFileTriggered() { _QuickFind(this, CMD_FIND_SOURCE_FILE, 2); }
void CMainWindow::OnActionFindFuncTriggered() { _QuickFind(this, CMD_FIND_FUNCTION, 0); }
void CMainWindow::OnActionFindGlobalDataTriggered() { _QuickFind(this, CMD_FIND_GLOBAL_DATA, 1); }

// ---- Tools ----------------------------------------------------------------------------------

static void _RunDialog(CMainWindow* w, I32 id, int (*run)(QWidget*)) {
  // With a wrong argument count the dialog does not open. The dialog's own result is dropped, so a
  // cancelled dialog does not make the command fail.
  if (CMD_CheckNumArgs(id)) run(w);
}

// The semihosting handler keeps its one dialog over the main window.
static int _RunSemihostSettings(QWidget*) { return MW_RunSemihostSettings(); }

void CMainWindow::OnActionToolsDebugSettingsTriggered() { MWCMD_ToolsDebugSettings(this); }
void CMainWindow::OnActionToolsTraceSettingsTriggered() {
  _RunDialog(this, CMD_TOOLS_TRACE_SETTINGS, MW_RunTraceSettings);
}
void CMainWindow::OnActionToolsSemihostSettingsTriggered() {
  _RunDialog(this, CMD_TOOLS_SEMIHOSTING_SETTINGS, _RunSemihostSettings);
}
void CMainWindow::OnActionToolsPreferencesTriggered() { _RunDialog(this, CMD_TOOLS_PREFERENCES, CPreferencesDialog::Run); }
void CMainWindow::OnActionToolsSysVarsTriggered() { _RunDialog(this, CMD_TOOLS_SYS_VARS, CSysVarsDialog::Run); }

// ---- Help -----------------------------------------------------------------------------------

void CMainWindow::OnActionHelpAboutTriggered() { MWCMD_HelpAbout(this); }
void CMainWindow::OnActionHelpCommandsTriggered() { MWCMD_HelpCommands(this); }

// ---- Window ---------------------------------------------------------------------------------

void CMainWindow::OnActionWindowCloseAllTriggered() { MWCMD_WindowCloseAll(this); }
void CMainWindow::OnActionWindowUndockTriggered() { MWCMD_WindowUndock(this); }
void CMainWindow::OnActionWindowDockTriggered() { MWCMD_WindowDock(this); }
