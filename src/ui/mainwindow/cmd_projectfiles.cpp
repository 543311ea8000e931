// cmd_projectfiles.cpp: the File commands that make a new project or run
// the new project wizard, and the slot of saving the project under a name.
#include "commands/cmdrun.h"
#include "device/device.h"
#include "foundation/app/cmdids.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "project/project.h"
#include "state/documentcmds.h"
#include "state/documents.h"
#include "state/projectcmds.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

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
  const DOCCMD_SERVICES* docs = DOCCMD_GetServices();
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
  if (const auto run = DOCCMD_GetServices()->runProjectWizard) run();
}

void CMainWindow::OnActionFileSaveProjAsTriggered() { STATE_FileSaveProjectAs(); }
