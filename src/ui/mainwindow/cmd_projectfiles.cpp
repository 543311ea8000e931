// cmd_projectfiles.cpp: the File commands that make a new project, run the
// new project wizard or save the project under a name, and the main
// window's part in them: stopping the session when the user agrees.
#include "state/projectcmds.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

void CMainWindow::OnActionFileNewProjectTriggered() { STATE_FileNewProject(); }

void CMainWindow::OnActionFileNewProjectWizardTriggered() { STATE_FileNewProjectWizard(); }

void CMainWindow::OnActionFileSaveProjAsTriggered() { STATE_FileSaveProjectAs(); }

bool CMainWindow::StopSessionOnRequest() {
  if (CMessageBox::AskStopDebugging() != 1) return false;
  OnActionDebugStopTriggered();
  return true;
}
