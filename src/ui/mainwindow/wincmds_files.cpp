// wincmds_files.cpp: the File commands on the main window's menus and the
// source window: the recent-list entries, the project file in the editor,
// the unedited documents closed, the folders shown in the desktop's file
// manager, and File.SaveAll.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "state/progfilecmds.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/cmd_util.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "ui/mainwindow/wincmds.h"
#include "ui/windows/code/sourcewindow.h"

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

CSourceWindow* _Source(const CMainWindow* w) { return qobject_cast<CSourceWindow*>(w->sourceWindow); }

}  // namespace

void MWCMD_FileOpenRecentProject(QObject* sender) {
  const QAction* action = qobject_cast<const QAction*>(sender);
  if (!action) return;
  CMD_Execute(CMD_FILE_OPEN, {action->data().toString()});
}

void MWCMD_FileOpenRecentProgram(QObject* sender) {
  const QAction* action = qobject_cast<const QAction*>(sender);
  const bool fromMenu = action && action != CMD_GetAction(CMD_FILE_OPEN_RECENT);
  STATE_FileOpenRecent(fromMenu, fromMenu ? action->data().toString() : QString());
}

void MWCMD_FileOpenProjectInEditor(CMainWindow* w) {
  const QString path = SCR_GetProjectFilePath();
  CSourceWindow* source = _Source(w);
  if (source && !path.isEmpty()) source->Open(path, DOC_OPEN_SHOW);
}

void MWCMD_FileCloseAllUnedited(CMainWindow* w) {
  if (!CMD_CheckNumArgs(CMD_FILE_CLOSE_ALL_UNEDITED)) return;
  if (CSourceWindow* source = _Source(w)) source->CloseAllUneditedDocuments();
}

void MWCMD_FileOpenProjectFolder() { _ShowFolder(SCR_GetProjectFilePath(), "project"); }

void MWCMD_FileOpenProgramFolder() { _ShowFolder(CProject::Instance()->GetProgramFile(), "program"); }

void MWCMD_FileOpenSrcFolder(CMainWindow* w) {
  MW_SOURCE_STATE src;
  if (!MW_ReadSourceState(w->sourceWindow, &src)) return;
  _ShowFolder(src.currentPath, "source file");
}

// The program's own folder always opens.
void MWCMD_FileOpenZeltaFolder() {
  _ShowFolder(QDir(QCoreApplication::applicationDirPath()).canonicalPath(), "Zelta");
}

void MWCMD_FileSaveAll(CMainWindow* w) {
  if (!CMD_CheckNumArgs(CMD_FILE_SAVE_ALL)) return;
  const QString path = SCR_GetProjectFilePath();
  if (!VxFile::FileExists(path)) w->OnActionFileSaveProjAsTriggered();
  else if (w->SaveProjectFile(path) == -1)
    CMD_SetError(CMD_FILE_SAVE_ALL, QStringLiteral("Could not write the project file %1: %2")
                                        .arg(STR_QuoteString(path), VxFile::LastWriteError()));
  if (CSourceWindow* source = _Source(w)) source->SaveAll();
}
