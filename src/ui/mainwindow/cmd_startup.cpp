// cmd_startup.cpp: the main window's part of the reset and start-up
// sequence, whose work is the state library's (startupcmds.h).
#include "state/startupcmds.h"
#include "ui/mainwindow/mainwindow.h"

int (*CMainWindow::InstructionAlignmentHook)() = nullptr;

void CMainWindow::SetBreakAtSymbol(const QString& text) { STATE_StartupSetBreakAtSymbol(text); }
void CMainWindow::SetStartupCompletionPoint(const QString& text) { STATE_StartupSetCompletionPoint(text); }
void CMainWindow::EnsureHaltedAt(U64 pc) { STATE_StartupHaltedAt(pc); }
void CMainWindow::UpdateStartupComplete(U64 pc, HALT_REASONS reason) { STATE_StartupCheckComplete(pc, reason); }

void CMainWindow::OnStartupComplete(U64 pc) {
  CWindow::OnStartupComplete(pc);
  STATE_StartupCompleted(pc);
  // A trace source the project chose before the session starts recording now.
  STATE_ApplyInstTraceState(false);
}
