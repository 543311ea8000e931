// cmdstate_wiring.cpp: fills the service tables of the command library
// below the windows with the main window's and the windows' calls.
#include "app/cmdstate_wiring.h"

#include "project/project.h"
#include "state/cmdframe.h"
#include "state/statecmds.h"
#include "ui/mainwindow/cmd_hosts.h"
#include "ui/mainwindow/cmd_trust.h"
#include "ui/mainwindow/cmd_util.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/code/sourcewindow.h"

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

// The clock a test may replace.
I64 _NowMs() { return CMDUTIL_NowMs(); }
bool _ShuttingDown() { return GUI_ShuttingDown; }

int _SaveProjectFile(const QString& path) {
  CMainWindow* w = qobject_cast<CMainWindow*>(GUI_GetMainWindow());
  return w ? w->SaveProjectFile(path) : CProject::Instance()->Save(path);
}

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
QString _OpenProgramFile(const QString& path) {
  CMainWindow* w = _Main();
  return w ? w->OpenProgramFile(path) : QString();
}
void _SetProgramLoadAddress(I64 address) {
  if (CMainWindow* w = _Main()) w->binaryLoadAddress = address;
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
QString _RecentProgram(int index) {
  const CMainWindow* w = _Main();
  return w ? w->recentPrograms.value(index) : QString();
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

const STATECMD_SERVICES _stateCmdServices = {
    _RefreshResolvedFiles,
    _SetConsoleLogFile,
    _SetTerminalLogFile,
    MWTRUST_MayRun,
    _NowMs,
    _ShuttingDown,
    _SaveProjectFile,
    _OpenProjectAfterStop,
    _QuerySaveProjectChanges,
    _StopSessionOnRequest,
    _ProjectChanged,
    _AskOpenFile,
    _OpenProgramFile,
    _SetProgramLoadAddress,
    _OpenDocument,
    _AskSourceOrBinary,
    _RecentProgram,
    _AskDownloadProgramFile,
    _DeferProgramReloadQuestion,
    _AskReloadProgramFile,
};

}  // namespace

const CMDFRAME_SERVICES* APP_CmdFrameServices() { return &_cmdFrameServices; }
const STATECMD_SERVICES* APP_StateCommandServices() { return &_stateCmdServices; }
