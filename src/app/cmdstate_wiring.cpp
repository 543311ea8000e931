// cmdstate_wiring.cpp: fills the service tables of the command library
// below the windows with the main window's, the windows' and the dialogs'
// calls. Each call finds the main window when it runs; without one it does
// nothing (or finds nothing).
#include "app/cmdstate_wiring.h"

#include <QAction>
#include <QApplication>
#include <vector>

#include "commands/cmdtable.h"
#include "device/device.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "project/project.h"
#include "state/cmdframe.h"
#include "state/programcmds.h"
#include "state/recordingcmds.h"
#include "state/statecmds.h"
#include "state/trust.h"
#include "ui/dialogs/debugsettingsdialog.h"
#include "ui/dialogs/deviceselectdialog.h"
#include "ui/mainwindow/cmd_hosts.h"
#include "ui/mainwindow/cmd_snapshot.h"
#include "ui/mainwindow/cmd_util.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/mainwindow/mainwindow_peers.h"
#include "ui/mainwindow/mainwindow_windowcalls.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/timeline/tlkeeper.h"

namespace {

void _SetStatusText(const QString& text) {
  if (CStatusBar* bar = CStatusBar::Existing()) bar->SetStatusMessage(text);
}

const CMDFRAME_SERVICES _cmdFrameServices = {_SetStatusText};

void _RefreshResolvedFiles() {
  const MW_WINDOW_CALLS& calls = MW_GetWindowCalls();
  if (calls.refreshSourceFiles) calls.refreshSourceFiles();
  if (CSourceWindow* source = CSourceWindow::Existing()) source->ReopenResolvedDocuments();
}

// The console and terminal windows take their log files through the hosts'
// table, which a test may replace.
void _SetConsoleLogFile(const QString& path) {
  if (const auto set = CMDHOST_GetServices()->setConsoleLogFile) set(path);
}

void _SetTerminalLogFile(const QString& path) {
  if (const auto set = CMDHOST_GetServices()->setTerminalLogFile) set(path);
}

bool _ShuttingDown() { return GUI_ShuttingDown; }

int _SaveProjectFile(const QString& path) {
  CMainWindow* w = qobject_cast<CMainWindow*>(GUI_GetMainWindow());
  return w ? w->SaveProjectFile(path) : CProject::Instance()->Save(path);
}


// The download without project-script hooks.
enum { _DOWNLOAD_MODE_BUILTIN = 2 };

// The first register window; the register commands by name need one.
CWindow* _Registers() {
  const CMainWindow* w = FindMainWindow();
  return w ? w->registerWindows.value(0) : nullptr;
}

bool _HasRegister(const QString& name) {
  CWindow* registers = _Registers();
  return registers && MW_HasRegister(name);
}
int _ReadRegister(const QString& name, U64* value) {
  CWindow* registers = _Registers();
  return registers ? MW_ReadRegister(name, value) : 0;
}
int _WriteRegister(const QString& name, U64 value) {
  CWindow* registers = _Registers();
  return registers ? MW_WriteRegister(name, value) : 0;
}
// The ranges are the session register tree's, window or not.
QList<STATECMD_ADDR_RANGE> _RegisterAddrRanges(const QString& name) {
  QList<STATECMD_ADDR_RANGE> out;
  for (const CAddrRange& r : MW_RegisterAddrRanges(name)) out.append({r.start, r.size});
  return out;
}
// The snapshot's register items: the register window's identifiers, or
// the core registers' names without a window.
I64 _RegisterId(const QString& name) {
  const MWSNAP_SERVICES* s = MWSNAP_GetServices();
  return s->registerId ? s->registerId(_Registers(), name) : -1;
}
bool _WriteRegisterById(U32 id, U64 value) {
  const MWSNAP_SERVICES* s = MWSNAP_GetServices();
  return s->writeRegisterById && s->writeRegisterById(_Registers(), id, value);
}

void _MemoryMapChanged() {
  const CMainWindow* w = FindMainWindow();
  if (w) MW_UpdateMemoryUsage(w->memoryUsageWindow);
}

// Without a window too: the download needs only the device.
void _DownloadBinary(const QString& path, const QString& zone, U64 addr) {
  STATE_Session()->binaryLoadAddress = (I64)addr;
  STATE_DownloadProgram(path, zone, (DOWNLOAD_MODES)_DOWNLOAD_MODE_BUILTIN);
  // The download reads the file and clears the address; a path it never
  // reached must not move the next program file.
  STATE_Session()->binaryLoadAddress = -1;
}

bool _RunSnapshotDialog(bool save, QString* path, U32* excludeFlags) {
  const MWSNAP_SERVICES* s = MWSNAP_GetServices();
  return s->runDialog && s->runDialog(FindMainWindow(), save, path, excludeFlags);
}
void _SnapshotDiagnostic(const QString& text) {
  if (const auto add = MWSNAP_GetServices()->addDiagnostic) add(text);
}
void _SnapshotLoading(const QString& path) {
  if (const auto loading = MWSNAP_GetServices()->loading) loading(path);
}

void _SysVarEdited(int id, I64 value) {
  if (CMainWindow* w = FindMainWindow()) emit w->SysVarEdited(id, value);
}
void _PreferenceEdited(int id, I64 value) {
  if (CMainWindow* w = FindMainWindow()) emit w->UserPreferenceEdited(id, value);
}

// The device selection dialog over the supported devices, preset to the
// configured byte order.
QString _SelectDevice() {
  std::vector<DEVICE_ENTRY> entries(CDebugSettingsDialog::GetDeviceCount());
  const U32 count = CDebugSettingsDialog::GetSupportedDevices(entries.data(), U32(entries.size()));
  QString settings;
  const DEVICE_SELECTION choice = CDeviceSelectionDialog::SelectTargetDevice(
      FindMainWindow(), entries.data(), count, &settings, GetDevice()->GetConfig().Endian == ENDIAN_BIG, QString());
  return choice.accepted ? choice.deviceName : QString();
}

void _SemihostEnable(bool on) {
  if (const auto f = CMDHOST_GetServices()->semihostEnable) f(on);
}
void _SemihostSetSettings(const QString& settings) {
  if (const auto f = CMDHOST_GetServices()->semihostSetSettings) f(settings);
}
void _RestartSemihosting() {
  if (const auto f = CMDHOST_GetServices()->restartSemihosting) f();
}
void _RestartSWO() {
  if (const auto f = CMDHOST_GetServices()->restartSWO) f();
}
void _SetCaptureQVT(bool on) {
  if (const CMainWindow* w = FindMainWindow()) MW_SetCaptureQVT(w->terminalWindow, on);
}

void _EnsureSessionWindows() {
  if (CMainWindow* w = FindMainWindow()) w->EnsureSessionWindows();
}

int _ShowUtilError(const QString& message, int stop) { return CMessageBox::ShowUtilError(message, stop); }

CMainWindow* _Main() { return qobject_cast<CMainWindow*>(GUI_GetMainWindow()); }

void _OpenProjectAfterStop(const QString& path) {
  if (CMainWindow* w = _Main()) w->OpenProjectAfterStop(path);
}
int _QuerySaveProjectChanges() {
  CMainWindow* w = _Main();
  return w ? w->QuerySaveProjectChanges() : 0;
}
bool _StopSessionOnRequest() {
  CMainWindow* w = _Main();
  return w && w->StopSessionOnRequest();
}
void _ProjectChanged() {
  if (CMainWindow* w = _Main()) {
    w->UpdateWindowTitle();
    w->UpdateActions();
  }
}

QString _AskOpenFile(const QString& caption, const QString& filter) {
  CMainWindow* w = _Main();
  return w ? w->AskOpenFile(caption, filter) : QString();
}
QString _OpenProgramFile(const QString& path) { return STATE_OpenProgramFile(path); }
void _SetProgramLoadAddress(I64 address) {
  STATE_Session()->binaryLoadAddress = address;
}
void _OpenDocument(const QString& path) {
  if (CSourceWindow* source = CSourceWindow::Existing()) source->Open(path, DOC_OPEN_SHOW);
}
// 1 source, 0 binary, -1 nobody to ask, anything else cancelled.
int _AskSourceOrBinary(const QString& question) {
  if (!CMessageBox::CanAsk() && !CMessageBox::LoadChoiceForText(question)) return -1;
  const int answer = CMessageBox::AskYesNoDontShowAgain(
      QStringLiteral("File type unknown"), question, 0, QStringLiteral("question-48.png"),
      QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel, QStringLiteral(" Source File "),
      QStringLiteral(" Binary File "));
  return answer == 0 || answer == 1 ? answer : 2;
}
bool _AskDownloadProgramFile() {
  CMainWindow* w = _Main();
  return w && w->AskDownloadProgramFile();
}

bool _DeferProgramReloadQuestion() {
  CMainWindow* w = _Main();
  return w && w->DeferProgramReloadQuestion();
}
int _AskReloadProgramFile() {
  CMainWindow* w = _Main();
  return w ? w->AskReloadProgramFile() : 0;
}

// Edited sources may not be what the program was built from: the source
// window marks whether its documents match, and asks about edited ones.
bool _ConfirmStartWithSources() {
  CMainWindow* w = _Main();
  CSourceWindow* source = w ? qobject_cast<CSourceWindow*>(w->sourceWindow) : nullptr;
  if (!source) return true;
  const bool modified = source->HasModifiedDocument() || source->HasDocumentWithUnsavedChanges();
  source->documentsMatch = !modified;
  return !modified ||
         CMessageBox::AskYesNoDontShowAgain(APP_GetTitle(false, false, true),
                                            QStringLiteral("Source files have been modified and might not match the "
                                                           "files used to build the application.\nStart debugging?"),
                                            0, QStringLiteral("question-48.png"),
                                            QDialogButtonBox::Yes | QDialogButtonBox::No, QString(), QString()) == 1;
}
void _ShowConnectMenu() {
  if (CMainWindow* w = _Main()) w->ui.menuConnect->menuAction()->trigger();
}
void _SetConnectionInfo(const QString& text) {
  if (CStatusBar* bar = CStatusBar::Existing()) bar->SetConnectionInfo(text);
}
void _EndProgress() {
  if (CStatusBar* bar = CStatusBar::Existing()) bar->EndProgress();
}
void _UpdateTabBars() {
  if (CMainWindow* w = _Main()) w->UpdateTabBars();
}
void _DebugEnding() {
  if (const auto end = MW_GetPeerCalls().osPluginCallOnDebugEnd) end();
}
void _CloseMainWindow() {
  if (CMainWindow* w = _Main()) QMetaObject::invokeMethod(w, [w] { w->close(); }, Qt::QueuedConnection);
}
void _ShowTargetException() {
  if (CMainWindow* w = _Main()) w->ShowTargetExceptionDialogIfRequired();
}
void _Inform(const QString& title, const QString& text) {
  CMessageBox::Show(title, text, -1, QStringLiteral("info-48.png"), QDialogButtonBox::Ok, 0, nullptr);
}
int _InstructionAlignment() {
  return CMainWindow::InstructionAlignmentHook ? CMainWindow::InstructionAlignmentHook() : 2;
}
void _ShowDownloadFailed(int error) {
  if (CMainWindow* w = _Main()) w->ShowDownloadFailedDialog(w, error);
}
void _DownloadFinished() {
  if (const auto clear = MW_GetPeerCalls().osPluginClearSessionStarted) clear();
}
int _AskBinaryLoadAddress(const QString& path, I64* address) {
  CMainWindow* w = _Main();
  if (!w) {
    *address = -1;
    return -1;
  }
  return w->AskBinProgramLoadAddress(path, w, address);
}

// The download-and-reset entry waits for the file; the action state
// brings it back.
void _ReadingProgram(bool reading) {
  CMainWindow::SetReadingProgram(reading);
  if (!reading) {
    QApplication::restoreOverrideCursor();
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CMainWindow* w = _Main();
  if (QAction* a = w ? w->ui.actionDebugDownloadReset : nullptr) {
    const I32 id = CMD_GetActionId(a);
    if (id >= 0) CMD_SetEnabled(id, false);
    a->setEnabled(false);
  }
}

void _Busy(bool on) {
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}
void _ModesChanged() {
  if (CMainWindow* w = _Main()) {
    w->OnSysVarConnectModeChanged((int)APPVAR_Get(VAR_CONNECT_MODE));
    w->OnSysVarResetModeChanged((int)APPVAR_Get(VAR_RESET_MODE));
  }
}
void _LoadDefaultCpuRegisterSet() {
  if (CMainWindow* w = _Main()) w->LoadDefaultCpuRegisterSetIfRequired();
}

// Timeline.Reset's question; while another box is open it is not asked: No.
int _AskResetRecordedData() {
  return CMessageBox::Show(QStringLiteral("Reset Data"), QStringLiteral("Reset all trace and sampling data?"), -1,
                           QStringLiteral("question-48.png"), QDialogButtonBox::Yes | QDialogButtonBox::No, 0,
                           nullptr);
}
void _ResetInstTrace() {
  if (CMainWindow* w = _Main()) w->ResetInstTrace();
  else STATE_ClearInstTrace();
}

const STATECMD_SERVICES _stateCmdServices = {
    _ShuttingDown,          // shuttingDown: the main window's close
    _RefreshResolvedFiles,  // refreshResolvedFiles: the source files list and window
    _SetConsoleLogFile,     // setConsoleLogFile: the console window
    _SetTerminalLogFile,    // setTerminalLogFile: the terminal window
    STATE_TrustMayRun,      // mayRun: the trust check
    _SaveProjectFile,       // saveProjectFile: the main window's save
    _HasRegister,           // hasRegister: the first register window
    _ReadRegister,          // readRegister
    _WriteRegister,         // writeRegister
    _RegisterAddrRanges,    // registerAddrRanges
    _RegisterId,            // registerId: the snapshot's register identifiers
    _WriteRegisterById,     // writeRegisterById
    _MemoryMapChanged,      // memoryMapChanged: the memory usage window
    _DownloadBinary,        // downloadBinary: the main window's download
    _RunSnapshotDialog,     // runSnapshotDialog: the snapshot dialog
    _SnapshotDiagnostic,    // snapshotDiagnostic
    _SnapshotLoading,       // snapshotLoading
    _SysVarEdited,          // sysVarEdited: the main window's signal
    _PreferenceEdited,      // preferenceEdited: the main window's signal
    _SelectDevice,          // selectDevice: the device selection dialog
    _SemihostEnable,        // semihostEnable: the semihosting handler
    _SemihostSetSettings,   // semihostSetSettings
    _RestartSemihosting,    // restartSemihosting: the terminal window
    _RestartSWO,            // restartSWO
    _SetCaptureQVT,         // setCaptureQVT: the terminal window
    _EnsureSessionWindows,  // ensureSessionWindows: the main window
    _ShowUtilError,         // showUtilError: the message box
    _OpenProjectAfterStop,
    _QuerySaveProjectChanges,
    _StopSessionOnRequest,
    _ProjectChanged,
    _AskOpenFile,
    _OpenProgramFile,
    _SetProgramLoadAddress,
    _OpenDocument,
    _AskSourceOrBinary,
    _AskDownloadProgramFile,
    _DeferProgramReloadQuestion,
    _AskReloadProgramFile,
    CMessageBox::CanAsk,
    CMessageBox::AskTrustProject,
    _ConfirmStartWithSources,  // confirmStartWithSources: the source window
    _ShowConnectMenu,          // showConnectMenu: the Connect menu
    _SetConnectionInfo,        // setConnectionInfo: the status bar
    _EndProgress,              // endProgress
    _UpdateTabBars,            // updateTabBars: the main window
    _DebugEnding,              // debugEnding: the OS plug-in
    _CloseMainWindow,          // closeMainWindow
    _ShowTargetException,      // showTargetException: the exception dialog
    _Inform,                   // inform: the message box
    _InstructionAlignment,     // instructionAlignment: the core's (a test may set it)
    _ShowDownloadFailed,       // showDownloadFailed: the download-failed dialog
    _DownloadFinished,         // downloadFinished: the OS plug-in
    _AskBinaryLoadAddress,     // askBinaryLoadAddress: the memory load dialog
    _ReadingProgram,           // readingProgram: the cursor and the download entry
    _Busy,                     // busy: the wait cursor
    _ModesChanged,             // modesChanged: the connect and reset panels
    _LoadDefaultCpuRegisterSet,  // loadDefaultCpuRegisterSet: the register window
    _AskResetRecordedData,       // askResetRecordedData: the message box
    CTimelineKeeper::ResetAllData,  // resetRecordedData: the timeline window or its keeper
    _ResetInstTrace,             // resetInstTrace: the main window
};

}  // namespace

const CMDFRAME_SERVICES* APP_CmdFrameServices() { return &_cmdFrameServices; }
const STATECMD_SERVICES* APP_StateCommandServices() { return &_stateCmdServices; }
