// cmd_project.cpp: projects and files as the main window shows them: the
// project and file dialogs, the start-up options' core plug-in, the
// reactions once a project has been opened (around the user file the
// windows read; the load itself is the state library's, projectcmds.h) or
// closed, and the question when the program file changed on disk.
#include <QAction>
#include <memory>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgids.h"
#include "foundation/files/vxfile.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "state/progfilecmds.h"
#include "state/projectcmds.h"
#include "state/recentfiles.h"
#include "ui/dialogs/snapshotdialog.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/wincmds.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/toolbar.h"
#include "ui/windows/memory/memdialog.h"

namespace {

enum { _POPUP_PROGRAM_FILE_CHANGED = 0 };

}  // namespace

bool (*CMainWindow::BinLoadAddressHook)(QWidget*, const QString&, I64, U64*) = nullptr;
bool (*CMainWindow::FindSymbolHook)(U64, QString*, QString*) = nullptr;
void (*CMainWindow::SelectHeaderBarHook)(CWindow*, ELF_SYM_HANDLE) = nullptr;

// ---- opening and creating projects ------------------------------------------------------

void CMainWindow::ShowOpenProjectDialog() {
  const QString filter = VxFile::GetProjectFileFilter() + QStringLiteral(";;") + VxFile::GetAllFilesFilter();
  const QString path =
      GUI_GetOpenFileName(this, this, QStringLiteral("Open File"), STATE_OpenDialogDir(), filter);
  if (path.isEmpty()) return;
  STATE_NoteOpenDialogPick(path);
  CMD_SetArgsFromVariants(CMD_FILE_OPEN, {path});
  CMD_Trigger(CMD_FILE_OPEN);
}

void CMainWindow::OpenProjectAsync(QString path) { STATE_OpenProject(path); }

void CMainWindow::OpenProjectAfterStop(const QString& path) {
  if (CMessageBox::AskStopDebugging() != 1) return;
  CSessionState* session = STATE_Session();
  session->afterDisconnectAction = STATE_AFTER_DISCONNECT_OPEN_PROJECT;
  session->pendingProjectPath = path;
  OnActionDebugStopTriggered();
}

void CMainWindow::CreateProject(QString path, CORE_SCRIPT_FUNC_PARAS* paras, QStringList lines, bool interactive) {
  STATE_CreateProject(path, paras, lines, interactive);
}

namespace {

// The start-up options' device: its core value from the probe library and
// the core support plug-in for it; the core value (0 when unknown).
U64 _InitCoreForOptions(CMainWindow* w, const CMDLINE_OPTIONS& options) {
  U64 core = 0;
  const QByteArray device = options.device.toUtf8();
  if (!options.device.isEmpty()) CDevice::GetDeviceInfo(device.constData(), &core);
  w->InitCorePlugin((U32)core, false);
  return core;
}

}  // namespace

bool CMainWindow::CreateProjectFromCmdLine() {
  const CMDLINE_OPTIONS options = APP_CmdLineOptions;
  const U64 core = _InitCoreForOptions(this, options);
  QStringList lines;
  CORE_SCRIPT_FUNC_PARAS paras;
  if (!STATE_CmdLineProjectDefaults(options, core, &lines, &paras)) return false;
  CreateProject(options.projectFile, &paras, lines, true);
  return true;
}

bool CMainWindow::UpdateProjectFromCmdLine() {
  _InitCoreForOptions(this, APP_CmdLineOptions);
  return STATE_UpdateProjectFromCmdLine(APP_CmdLineOptions);
}

void CMainWindow::LoadDefaultCpuRegisterSetIfRequired() {
  if (registerWindows.isEmpty()) return;
  const PROJECT_SERVICES* s = PROJECT_GetServices();
  if (!s || !s->hasCpuRegisterSet || s->hasCpuRegisterSet()) return;
  if (!s->defaultCpuSvdFilePath) return;
  const QString path = s->defaultCpuSvdFilePath(GetDevice()->GetCoreId());
  if (path.isEmpty()) return;
  LOG_GuiWarning(CMDFRAME_MessageWith(MSG_DEFAULT_CPU_SVD, path));
  CMD_SetArgsFromVariants(CMD_PROJECT_ADD_SVD_FILE, {path});
  CMD_Trigger(CMD_PROJECT_ADD_SVD_FILE);
}

// The project's register descriptions follow the device's core: the
// previous core's default description is replaced in place; the files the
// user chose stay, and no window is cleared (that would drop breakpoints
// and unsaved documents without a question).
void CMainWindow::UpdateDefaultCpuSvdFile(U32 previousCore, U32 newCore) {
  STATE_UpdateDefaultCpuSvdFile(previousCore, newCore);
}

// The previous core's default file as its own plug-in named it: after a
// change of core family the loaded plug-in no longer knows that core.
void CMainWindow::UpdateDefaultCpuSvdFile(const QString& before, U32 newCore) {
  STATE_UpdateDefaultCpuSvdFile(before, newCore);
}

void CMainWindow::OnProjectFileOpened(QString path) {
  CWindow::OnProjectFileOpened(path);
  UpdateActions();
  UpdateWindowTitle();
  STATE_DropProgramOpenDue();
  if (SCR_IsFailed()) {
    // The windows never took the user file's state: its lines stay.
    userFileUnread = CProject::GetUserFilePath(path);
    CMD_SetError(CMD_FILE_OPEN, CMDFRAME_MessageWith(MSG_SCRIPT_FAILURE, SCR_GetLastError()), QString());
    if (consoleWindow) ShowDebugWindow(consoleWindow, true);
    return;
  }
  STATE_ProjectLoadBegins();
  // The snapshot selections start again from the defaults; the user file
  // may name others.
  if (CSnapshotDialog* snapshot = CSnapshotDialog::Existing()) snapshot->ResetSelections();
  LoadUserFile(CProject::GetUserFilePath(path));
  STATE_ProjectLoadEnds();
}

// A closed project takes its plug-ins and custom buttons along.
void CMainWindow::OnProjectFileClosed(QString path) {
  CWindow::OnProjectFileClosed(path);
  UpdateActions();
  UnloadAllScriptPlugins();
  RemoveAllCustomButtons();
  if (ui.toolBarCustom) ui.toolBarCustom->hide();
  if (TestFlag(WF_CLEAR_ON_PROJECT_CLOSE)) Clear();
}

void CMainWindow::OnFilePathResolutionStatsChanged() { STATE_ReportPathResolution(); }

void CMainWindow::OnPopupClosed(int kind) {
  CWindow::OnPopupClosed(kind);
  if (kind == _POPUP_PROGRAM_FILE_CHANGED) CheckProgramFileModified();
  else if (kind == _POPUP_CONNECTION_LOST) OnDeviceConnectionLostSignalled();
}

// ---- opening files ---------------------------------------------------------------------------

// The old project closed, the new one's load begun or a program read: the
// window paints them as one change (SetOpeningFile).
static void _FileOpen() {
  CMainWindow::SetOpeningFile(true);
  STATE_FileOpen();
  CMainWindow::SetOpeningFile(false);
}

void CMainWindow::OnActionFileOpenTriggered() { _FileOpen(); }

void CMainWindow::OnActionFileOpenRecentProgramTriggered() { MWCMD_FileOpenRecentProgram(sender()); }

void CMainWindow::OnActionFileLoadTriggered() { STATE_FileLoad(); }

QString CMainWindow::AskOpenFile(const QString& caption, const QString& filter) {
  const QString path = GUI_GetOpenFileName(this, this, caption, STATE_OpenDialogDir(), filter);
  if (!path.isEmpty()) STATE_NoteOpenDialogPick(path);
  return path;
}

int CMainWindow::CheckProgramFileModified() { return STATE_CheckProgramFileModified(); }

bool CMainWindow::DeferProgramReloadQuestion() {
  if (!CMessageBox::BoxOpen) return false;
  CMessageBox::DeferNotification(this, _POPUP_PROGRAM_FILE_CHANGED);
  return true;
}

int CMainWindow::AskReloadProgramFile() {
  return CMessageBox::Show(
      QStringLiteral("Reload Program File"),
      QStringLiteral("The program file has been modified by another application.<br>Do you want to reload it?"), -1,
      QStringLiteral("question-48.png"), QDialogButtonBox::Yes | QDialogButtonBox::No, 1, nullptr);
}

// The memory load dialog: the file and its length shown, the start address
// asked for. Anything but OK (Cancel, Escape, closing) places nothing.
static bool _AskLoadAddress(QWidget* parent, const QString& path, I64 size, U64* address) {
  std::unique_ptr<CGenericMemoryDialog> dialog(new CGenericMemoryDialog(parent, Qt::WindowFlags()));
  dialog->SetMode(MDM_LOAD);
  dialog->SetGenericVal(dialog->GetLastLoadPath());
  dialog->SetGenericVal(path);
  dialog->SetStartAddr(0);
  dialog->SetNumBytes(size < 0 ? 0 : (U64)size);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->Run();
  if (dialog->GetResult() != 1) return false;
  *address = dialog->GetStartAddr();
  return true;
}

int CMainWindow::AskBinProgramLoadAddress(const QString& path, QWidget* parent, I64* address) {
  *address = -1;
  if (!BinLoadAddressHook && !CMemRangeDialog::ExecHook && !GUI_HasScreen()) return -1;
  U64 start = 0;
  bool (*ask)(QWidget*, const QString&, I64, U64*) = BinLoadAddressHook ? BinLoadAddressHook : _AskLoadAddress;
  if (!ask(parent, path, VxFile::GetFileSize(path), &start)) return 0;
  *address = (I64)start;
  return 1;
}
