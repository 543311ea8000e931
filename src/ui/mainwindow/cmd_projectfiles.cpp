// cmd_projectfiles.cpp: the File commands that make a new project, run the
// new project wizard or save the project file under a name.
#include "commands/cmdrun.h"
#include "device/device.h"
#include "foundation/app/cmdids.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "project/project.h"
#include "state/documentcmds.h"
#include "state/documents.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

enum { _MSG_INVALID_PROJECT_FILENAME = 40 };
// File.SaveProjectAs results besides -1: saved, not saved by the user's choice.
enum { _SAVED = 1, _NOT_SAVED = 2 };

bool _SessionRuns() {
  const CDevice* device = CDevice::Instance();
  return device && device->IsConnected();
}

}  // namespace

// A running session is stopped on request; the disconnect completes later
// while the command goes on. False when the user declined (aborted).
static bool _StopSessionOnRequest(CMainWindow* w, I32 cmd) {
  if (!_SessionRuns()) return true;
  if (CMessageBox::AskStopDebugging() != 1) {
    CMD_Abort(cmd);
    return false;
  }
  w->OnActionDebugStopTriggered();
  return true;
}

void CMainWindow::OnActionFileNewProjectTriggered() {
  const I32 cmd = CMD_FILE_NEW_PROJECT;
  if (!CMDFRAME_CheckArgs(cmd) || !_StopSessionOnRequest(this, cmd)) return;
  if (QuerySaveProjectChanges() == 2) return CMD_Abort(cmd);
  const MWDOC_SERVICES* docs = MWDOC_GetServices();
  if (sourceWindow && CDocumentList::Instance()->HasUnsavedChanges() && docs->notifyUserCloseAll &&
      docs->notifyUserCloseAll() == 2)
    return CMD_Abort(cmd);
  // Unlike a created project, the settings and system variables stay and
  // no OnProjectLoad runs.
  CProject* project = CProject::Instance();
  project->Close();
  project->New(nullptr, QStringList());
  OpenProgramFile(QString());
  UpdateWindowTitle();
  UpdateActions();
}

void CMainWindow::OnActionFileNewProjectWizardTriggered() {
  const I32 cmd = CMD_FILE_NEW_PROJECT_WIZARD;
  if (!CMDFRAME_CheckArgs(cmd) || !_StopSessionOnRequest(this, cmd)) return;
  if (const auto run = MWDOC_GetServices()->runProjectWizard) run();
}

void CMainWindow::OnActionFileSaveProjAsTriggered() {
  const I32 cmd = CMD_FILE_SAVE_PROJECT_AS;
  QString path;
  if (!CMDFRAME_CheckArgs(cmd, 0) || !CMDFRAME_SingleArg(cmd, &path)) return;
  path = CFileFinder::ExpandMacros(path);
  if (path.isEmpty()) {
    path = CProject::Instance()->GetSaveAsFilePath();
    if (path.isEmpty()) {
      CMD_SetResult(cmd, _NOT_SAVED);
      return CMD_Abort(cmd);
    }
  }
  if (VxFile::GetExtension(path).isEmpty()) path += QStringLiteral(".vxdebug");
  if (VxFile::MatchesFilter(path, QStringLiteral("*.vxdebug")) && VxFile::IsValidFilePath(path)) {
    if (SaveProjectFile(path) < 0) {
      // A path that was fine but could not be written says why (a full
      // disk); the old file is kept as it was.
      const QString why = VxFile::LastWriteError();
      if (why.isEmpty()) CMDFRAME_Error(cmd, _MSG_INVALID_PATH);
      else CMD_SetError(cmd, QStringLiteral("Could not write the project file: %1").arg(why));
    } else
      CMD_SetResult(cmd, _SAVED);
    CMD_SetArgsFromVariants(cmd, {path});
    return;
  }
  CMD_SetResult(cmd, _NOT_SAVED);
  CMDFRAME_Error(cmd, _MSG_INVALID_PROJECT_FILENAME, STR_QuoteIfSpaces(path));
}
