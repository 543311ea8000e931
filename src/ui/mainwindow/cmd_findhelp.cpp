// cmd_findhelp.cpp: the Find commands that open the find dialogs with a
// search text, and the Help commands that open the local documents.
#include <QApplication>
#include <QFileInfo>
#include <QUrl>

#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "ui/mainwindow/cmd_util.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_windowcalls.h"

#ifndef ZELTA_MANUAL_ID
#define ZELTA_MANUAL_ID "UM08001"
#endif

namespace {

// Opens a document of the installation with the desktop's viewer; records
// "file not found: " and the name when it is not there.
void _OpenDocument(I32 id, const QString& name) {
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QString path = CFileFinder::Instance()->ResolvePath(name, true);
  if (!VxFile::IsVirtualFile(path) && !QFileInfo(path).isFile()) {
    CMD_SetError(id, QStringLiteral("file not found: ") + name);
    return;
  }
  CMDUTIL_OpenWithDesktop(id, QUrl::fromLocalFile(path), QStringLiteral("the document"));
}

void _FindDialog(CMainWindow* mw, I32 id, int dialog) {
  if (!CMD_CheckNumArgs(id, 0)) return;
  const QString text = mw->GetSearchTextArg(id);
  MW_ShowFindDialog(mw, dialog, text);
}

}  // namespace

QString CMainWindow::GetSearchTextArg(I32 id) {
  const QString given = CMD_GetArgs(id).value(0);
  if (!given.isEmpty()) return given;
  QString text;
  if (CWindow* window = GetFocusedWindow()) {
    text = window->GetSelectedText();
    if (text.isEmpty()) text = window->GetWordUnderCursor();
  }
  CMD_SetArgsFromVariants(id, {text});
  return text;
}

void CMainWindow::OnActionFindTextInFilesTriggered() { _FindDialog(this, CMD_FIND_TEXT_IN_FILES, MW_FIND_IN_FILES); }
void CMainWindow::OnActionFindTextInTraceTriggered() { _FindDialog(this, CMD_FIND_TEXT_IN_TRACE, MW_FIND_IN_TRACE); }

void CMainWindow::OnActionHelpUserGuideTriggered() {
  _OpenDocument(CMD_HELP_USER_GUIDE, QStringLiteral(ZELTA_MANUAL_ID "_Zelta.pdf"));
}

void CMainWindow::OnActionHelpReleaseNotesTriggered() {
  _OpenDocument(CMD_HELP_RELEASE_NOTES, QStringLiteral("ReleaseZelta.html"));
}
