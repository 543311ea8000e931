// cmd_profile.cpp: the code profile, coverage, data sampling and trace
// commands that windows once held: the filter commands and the reset over
// the session's filter state and the program's profile model, DataGraph.Add
// over the session's sampled expressions, and the trace's sync with the
// code windows. Each works whether or not its window was ever shown.
#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/profile/cpwindow.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/trace/tracewindow.h"

void CMainWindow::OnActionProfileExcludeTriggered() { CP_RunProfileExclude(); }
void CMainWindow::OnActionProfileIncludeTriggered() { CP_RunProfileInclude(); }
void CMainWindow::OnActionProfileResetTriggered() { CP_RunProfileReset(); }
void CMainWindow::OnActionCoverageExcludeTriggered() { CP_RunCoverageExclude(); }
void CMainWindow::OnActionCoverageIncludeTriggered() { CP_RunCoverageInclude(); }
void CMainWindow::OnActionCoverageExcludeNOPsTriggered() { CP_RunCoverageExcludeNops(); }

void CMainWindow::OnActionDataGraphAddTriggered() { DSAMP_RunDataGraphAdd(); }

void CMainWindow::OnActionTraceSetSyncWithCodeTriggered() { TRACEWIN_SetSyncWithCode(ui.actionITraceSetSyncWithCode); }
