// cmd_run.cpp: the run-control command slots, and the timeline's reset,
// which asks first.
#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "state/cmdframe.h"
#include "state/runcmds.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/timeline/tlkeeper.h"

namespace {


}  // namespace

void CMainWindow::OnActionDebugStepIntoTriggered() { STATE_StepInto(); }
void CMainWindow::OnActionDebugStepOverTriggered() { STATE_StepOver(); }
void CMainWindow::OnActionDebugStepOutTriggered() { STATE_StepOut(); }
void CMainWindow::OnActionDebugSetNextPCTriggered() { STATE_SetNextPC(); }
void CMainWindow::OnActionDebugSetNextStmntTriggered() { STATE_SetNextStatement(); }
void CMainWindow::OnActionDebugRunToTriggered() { STATE_RunTo(); }
void CMainWindow::OnActionDebugReadIntoInstCacheTriggered() { STATE_ReadIntoInstCache(); }

void CMainWindow::OnActionTimelineResetTriggered() {
  const I32 cmd = CMD_TIMELINE_RESET;
  if (!CMDFRAME_CheckArgs(cmd)) return;
  // While another box is open the question is not asked: No.
  const int answer = CMessageBox::Show(QStringLiteral("Reset Data"), QStringLiteral("Reset all trace and sampling data?"),
                                       -1, QStringLiteral("question-48.png"),
                                       QDialogButtonBox::Yes | QDialogButtonBox::No, 0, nullptr);
  if (answer != 1) {
    CMD_Abort(cmd);
    return;
  }
  CTimelineKeeper::ResetAllData();
}
