// cmdstate_wiring.cpp: fills the service tables of the command library
// below the windows with the main window's and the windows' calls.
#include "app/cmdstate_wiring.h"

#include "project/project.h"
#include "state/cmdframe.h"
#include "state/statecmds.h"
#include "ui/mainwindow/cmd_hosts.h"
#include "state/trust.h"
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

const STATECMD_SERVICES _stateCmdServices = {
    _RefreshResolvedFiles,
    _SetConsoleLogFile,
    _SetTerminalLogFile,
    STATE_TrustMayRun,
    _NowMs,
    _ShuttingDown,
    _SaveProjectFile,
    CMessageBox::CanAsk,
    CMessageBox::AskTrustProject,
};

}  // namespace

const CMDFRAME_SERVICES* APP_CmdFrameServices() { return &_cmdFrameServices; }
const STATECMD_SERVICES* APP_StateCmdServices() { return &_stateCmdServices; }
