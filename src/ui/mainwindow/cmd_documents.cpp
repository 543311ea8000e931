// cmd_documents.cpp: the slots of the File commands on source documents and
// file locations.
#include "state/documentcmds.h"
#include "ui/mainwindow/mainwindow.h"

void CMainWindow::OnActionFileCloseTriggered() { STATE_FileClose(); }
void CMainWindow::OnActionFileSaveTriggered() { STATE_FileSave(); }
void CMainWindow::OnActionFileSaveAsTriggered() { STATE_FileSaveAs(); }
void CMainWindow::OnActionFileSaveCopyAsTriggered() { STATE_FileSaveCopyAs(); }
void CMainWindow::OnActionFileReloadTriggered() { STATE_FileReload(); }
void CMainWindow::OnActionFileSelectInExplorerTriggered() { STATE_FileSelectInExplorer(); }
void CMainWindow::OnActionFileLocateOnDiskTriggered() { STATE_FileLocate(); }
