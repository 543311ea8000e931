// cmd_run.cpp: the run-control command slots, and the timeline's reset,
// whose work is the state library's (runcmds.h, recordingcmds.h).
#include "state/recordingcmds.h"
#include "state/runcmds.h"
#include "ui/mainwindow/mainwindow.h"

void CMainWindow::OnActionDebugStepIntoTriggered() { STATE_StepInto(); }
void CMainWindow::OnActionDebugStepOverTriggered() { STATE_StepOver(); }
void CMainWindow::OnActionDebugStepOutTriggered() { STATE_StepOut(); }
void CMainWindow::OnActionDebugSetNextPCTriggered() { STATE_SetNextPC(); }
void CMainWindow::OnActionDebugSetNextStmntTriggered() { STATE_SetNextStatement(); }
void CMainWindow::OnActionDebugRunToTriggered() { STATE_RunTo(); }
void CMainWindow::OnActionDebugReadIntoInstCacheTriggered() { STATE_ReadIntoInstCache(); }

void CMainWindow::OnActionTimelineResetTriggered() { STATE_TimelineReset(); }
