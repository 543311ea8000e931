// cmd_startup.cpp: the main window's part of the reset and start-up
// sequence: whether a start-up is under way, its signals and the dialogs;
// the device side is in the state library (startupcmds.h).
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "project/project.h"
#include "state/startupcmds.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "foundation/os/ctimer.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/messagebox.h"

namespace {

enum { _MSG_DEVICE_WAS_RESET = 207 };
enum { _EVENT_AFTER_TARGET_RESET = 4, _EVENT_BEFORE_TARGET_RESUME = 15 };
const U64 _NONE = ~0ull;

}  // namespace

int (*CMainWindow::InstructionAlignmentHook)() = nullptr;

void CMainWindow::SetBreakAtSymbol(const QString& text) { STATE_StartupSetBreakAtSymbol(text); }

void CMainWindow::SetStartupCompletionPoint(const QString& text) { STATE_StartupSetCompletionPoint(text); }

bool CMainWindow::RefreshExecState() { return STATE_StartupRefreshExecState(); }

void CMainWindow::SessionResetDone(U64, RESET_MODES mode) {
  if (mode > 3) {
    LOG_GuiFileOnly(QStringLiteral("In function OnDeviceResetDone: unknown reset mode"));
    return;
  }
  RunScriptEventFunction(_EVENT_AFTER_TARGET_RESET);
  STATE_StartupResetJobs();
  if (mode == RM_MAIN_WINDOW_ONLY) return;
  // The reset form of the start-up rule: a reset never ends an attach.
  UpdateStartupComplete(GetDevice()->GetCurrentPC(), HALT_REASON_RESET);
}

void CMainWindow::SessionAfterResetDone(U64, RESET_MODES mode) {
  if (mode <= RM_RESET_AND_RUN) {
    PerformInitialProgramOperation(mode);
    UpdateActions();
  } else if (mode == RM_MAIN_WINDOW_ONLY) {
    DownloadProgram(CProject::Instance()->GetProgramFile(), QString(), (DOWNLOAD_MODES)0);
  } else {
    LOG_GuiFileOnly(QStringLiteral("In function AfterDeviceResetDone: unknown reset mode"));
  }
}

void CMainWindow::PerformInitialProgramOperation(int mode) {
  APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
  CDevice* device = GetDevice();
  const U64 pc = device->GetCurrentPC();
  switch (mode) {
    case RM_RESET_HALT:
      if (CStatusBar* bar = CStatusBar::Existing()) bar->SetStatusMessage(CMDFRAME_Message(_MSG_DEVICE_WAS_RESET));
      EnsureHaltedAt(pc);
      break;
    case RM_BREAK_AT_SYMBOL: {
      if (!device->IsConnected()) {
        EnsureHaltedAt(pc);
        break;
      }
      const U64 point = (U64)APPVAR_Get(VAR_BREAK_AT_THIS_PC);
      if (point == _NONE) {
        CMessageBox::Show(QStringLiteral("Break at Symbol"),
                          QStringLiteral("Symbol ") + APPVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL) +
                              QStringLiteral(" is unknown. Program halts at first instruction."),
                          -1, QStringLiteral("info-48.png"), QDialogButtonBox::Ok, 0, nullptr);
        EnsureHaltedAt(pc);
        break;
      }
      // An alignment below 1 counts as 1; 2 when the core does not say.
      const U64 align = (U64)qMax(1, InstructionAlignmentHook ? InstructionAlignmentHook() : 2);
      if (pc == point / align * align)
        EnsureHaltedAt(pc);
      else
        RequestResume();
      break;
    }
    case RM_RESET_AND_RUN: RequestResume(); break;
    default:
      LOG_GuiFileOnly(QStringLiteral("PerformInitialProgramOperation: unimplemented reset mode: ") +
                      QString::number(APPVAR_Get(VAR_RESET_MODE)));
      break;
  }
}

void CMainWindow::EnsureHaltedAt(U64 pc) {
  // The start-up ends here, halted.
  STATE_Session()->startupUnderWay = false;
  STATE_StartupEnsureHaltedAt(pc);
}

void CMainWindow::UpdateStartupComplete(U64 pc, HALT_REASONS reason) {
  if (STATE_StartupUpdateComplete(pc, reason)) emit StartupComplete(pc);
}

// The break-at-symbol stop and the start-up rule of a halt; true when the
// halt only served to complete start-up and the target runs on.
bool CMainWindow::SessionHaltDone(U64 pc, HALT_REASONS reason) {
  // Any halt but a reset's ends a start-up, completed or not.
  if (reason != HALT_REASON_RESET) STATE_Session()->startupUnderWay = false;
  if (STATE_StartupBreakAtSymbolHalt(pc, reason)) {
    emit RunToSymbolDone(pc);
    EnsureHaltedAt(pc);
  }
  UpdateStartupComplete(pc, reason);
  ShowTargetExceptionDialogIfRequired();
  if (STATE_StartupResumeAfterCompletionHalt(pc, reason)) return true;
  // The after-halt notifications follow once the halts have settled; a
  // hidden-breakpoint stop is none of the user's business.
  if (reason != HALT_REASON_HIDDEN_BP && targetHaltedTimer) targetHaltedTimer->start();
  return false;
}

void CMainWindow::OnStartupComplete(U64 pc) {
  CWindow::OnStartupComplete(pc);
  STATE_StartupCompleted(pc);
  // A trace source the project chose before the session starts recording now.
  ApplyInstTraceState(false);
}

void CMainWindow::SessionStepped(U64 pc) {
  STATE_Session()->startupUnderWay = false;
  UpdateStartupComplete(pc, HALT_REASON_STEP_INST);
  ShowTargetExceptionDialogIfRequired();
  if (targetHaltedTimer) targetHaltedTimer->start();
}

void CMainWindow::SessionAboutToResume(RESUME_MODES mode) {
  if (mode != 0) return;
  RunScriptEventFunction(_EVENT_BEFORE_TARGET_RESUME);
  SetStartupBreakpointsIfRequired();
}
