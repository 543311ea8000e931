// cmd_startup.cpp: the reset and start-up sequence: the start-up points,
// the reactions to a finished reset, the initial program operation, the
// halt at a known PC and the main window's part of start-up completion.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>

#include "core/instcache.h"
#include "device/devevt.h"
#include "device/device.h"
#include "expr/expression.h"
#include "expr/symbol.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "project/project.h"
#include "proginfo/proginfo.h"
#include "script/screvents.h"
#include "script/scrhost.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "foundation/os/ctimer.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/messagebox.h"

namespace {

enum { _MSG_CANNOT_BREAK_AT_SYMBOL = 150, _MSG_DEVICE_WAS_RESET = 207 };
enum { _EVENT_ON_STARTUP_COMPLETE = 1, _EVENT_AFTER_TARGET_RESET = 4, _EVENT_BEFORE_TARGET_RESUME = 15 };
enum { _EVENT_PASS = 10, _EVENT_WAIT_MS = 5000 };
const U64 _NONE = ~0ull;

// The address a start-up point text names, -1 when none.
U64 _Resolve(const QString& text, bool mainFirst) {
  if (text.isEmpty()) return _NONE;
  QMutexLocker lock(&ProgramInfoMutex);
  U64 addr = _NONE;
  if (mainFirst && text == QLatin1String("main"))
    if (ELF_SYM_HANDLE f = ELF_GetMainFunc()) addr = ELF_GetNamedFuncBreakAddr(text, ELF_GetSymAddr(f));
  if (!mainFirst && addr == _NONE) addr = ELF_GetNamedFuncBreakAddr(text, ELF_GetLocationTextAddr(text));
  if (addr == _NONE) {
    CExpression expression(text);
    expression.Evaluate(CSrcLoc());
    addr = expression.GetResult().GetAddress();
    // A function named stands for where its body begins, as a breakpoint
    // on it does.
    addr = ELF_GetNamedFuncBreakAddr(text, addr);
  }
  return addr;
}

void _Warn(int msgId, const QString& text) {
  char buffer[512];
  const QByteArray t = text.toUtf8();
  LOG_GuiWarning(QString::fromUtf8(MSG_Format(msgId, buffer, int(sizeof buffer), t.constData())));
}

QString _HexPc(U64 pc) {
  const int digits = pc > 0xFFFFFFFFull ? 16 : 8;
  return QStringLiteral("0x") + QString::number(pc, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

}  // namespace

int (*CMainWindow::InstructionAlignmentHook)() = nullptr;

void CMainWindow::SetBreakAtSymbol(const QString& text) {
  if (!ProgramInfoReady) return;
  const U64 addr = _Resolve(text, true);
  if (addr == _NONE && !text.isEmpty()) _Warn(_MSG_CANNOT_BREAK_AT_SYMBOL, text);
  APPVAR_Set(VAR_BREAK_AT_THIS_PC, (I64)addr);
}

void CMainWindow::SetStartupCompletionPoint(const QString& text) {
  if (!ProgramInfoReady) return;
  const U64 addr = _Resolve(text, false);
  if (addr == _NONE && !text.isEmpty()) _Warn(_MSG_BAD_COMPLETION_POINT, text);
  APPVAR_Set(VAR_STARTUP_COMPLETION_PC, (I64)addr);
}

bool CMainWindow::RefreshExecState() {
  U64 pc = 0, sp = 0;
  U8 pcStatus = 1, spStatus = 1;
  DEVICE_JOB job{};
  job.JobType = JT_SET_EXEC_STATE;
  job.Param0 = pc;
  job.Param1 = pcStatus;
  job.Param2 = sp;
  job.Param3 = spStatus;
  return GetDevice()->ScheduleJob(&job, 3) >= 0;
}

void CMainWindow::SessionResetDone(U64, RESET_MODES mode) {
  if (mode > 3) {
    LOG_GuiFileOnly(QStringLiteral("In function OnDeviceResetDone: unknown reset mode"));
    return;
  }
  RunScriptEventFunction(_EVENT_AFTER_TARGET_RESET);
  RefreshExecState();
  DEVICE_JOB flush{};
  flush.JobType = JT_FLUSH_STRACE_BUFFER;
  GetDevice()->ScheduleJob(&flush, 3);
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
  startupUnderWay = false;
  CDevice* device = GetDevice();
  if (device->IsHalted()) {
    DEVICE_JOB job{};
    job.JobType = JT_HALT;
    job.Result = (I64)pc;
    job.Result1 = HALT_REASON_RESET;
    job.State = JOB_STATE_DONE;
    // Straight to the listeners: the channel would refuse a record that is
    // not the queue's, and drops reset halts as redundant.
    DEVEVT_DeliverJob(&job);
    return;
  }
  DEVICE_JOB job{};
  job.JobType = JT_HALT;
  device->ScheduleJob(&job, 3);
}

// The start-up rule: after an attach the first halt other than a reset (a
// step and a download count as such) completes start-up where it stopped;
// otherwise start-up completes when the completion point is reached, or at
// once when there is none. Emitted once per start-up.
void CMainWindow::UpdateStartupComplete(U64 pc, HALT_REASONS reason) {
  if (APPVAR_Get(VAR_FLAG_ATTACHED) && reason != HALT_REASON_RESET) {
    APPVAR_Set(VAR_FLAG_ATTACHED, 0);
    APPVAR_Set(VAR_STARTUP_COMPLETE, 1);
    APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
    emit StartupComplete(pc);
    return;
  }
  if (APPVAR_Get(VAR_STARTUP_COMPLETE)) return;
  const U64 point = (U64)APPVAR_Get(VAR_STARTUP_COMPLETION_PC);
  if (point != _NONE && point != pc) return;
  APPVAR_Set(VAR_STARTUP_COMPLETE, 1);
  emit StartupComplete(pc);
}

// The break-at-symbol stop and the start-up rule of a halt; true when the
// halt only served to complete start-up and the target runs on.
bool CMainWindow::SessionHaltDone(U64 pc, HALT_REASONS reason) {
  // Any halt but a reset's ends a start-up, completed or not.
  if (reason != HALT_REASON_RESET) startupUnderWay = false;
  const bool attached = APPVAR_Get(VAR_FLAG_ATTACHED) != 0;
  const U64 breakPc = (U64)APPVAR_Get(VAR_BREAK_AT_THIS_PC);
  const bool breakMode = APPVAR_Get(VAR_RESET_MODE) == RM_BREAK_AT_SYMBOL;
  if (reason != HALT_REASON_RESET && breakMode && !attached && pc == breakPc && breakPc != _NONE) {
    APPVAR_Set(VAR_RUN_TO_SYMBOL_DONE, 1);
    LOG_GuiFileOnly(QStringLiteral("debugger has breaked at symbol 0x") + QString::number(pc, 16));
    emit RunToSymbolDone(pc);
    EnsureHaltedAt(pc);
  }
  UpdateStartupComplete(pc, reason);
  ShowTargetExceptionDialogIfRequired();
  const U64 point = (U64)APPVAR_Get(VAR_STARTUP_COMPLETION_PC);
  if (reason == HALT_REASON_HIDDEN_BP && pc == point && point != _NONE && !(breakMode && point == breakPc)) {
    DEVEVT_NotifyAboutToResume(0);
    DEVICE_JOB job{};
    job.JobType = JT_CONTINUE;
    GetDevice()->ScheduleJob(&job, 3);
    return true;
  }
  // The after-halt notifications follow once the halts have settled; a
  // hidden-breakpoint stop is none of the user's business.
  if (reason != HALT_REASON_HIDDEN_BP && targetHaltedTimer) targetHaltedTimer->start();
  return false;
}

void CMainWindow::OnStartupComplete(U64 pc) {
  CWindow::OnStartupComplete(pc);
  LOG_GuiInfo(QStringLiteral("Startup complete (PC=") + _HexPc(pc) + QLatin1Char(')'));
  QElapsedTimer clock;
  clock.start();
  bool more = true;
  while (more && clock.elapsed() < _EVENT_WAIT_MS) {
    more = false;
    for (int i = 0; i < _EVENT_PASS; i++) {
      DEVEVT_EVENT e;
      DEVEVT_PopEvent(&e);
      if (!e.code) break;
      DEVEVT_DispatchEvent(&e);
      more = true;
    }
  }
  INSTCACHE_Update(1);
  if (SCR_HasEventFunction(_EVENT_ON_STARTUP_COMPLETE)) {
    SCR_CallEventFunction(_EVENT_ON_STARTUP_COMPLETE);
    if (SCR_IsInErrorState()) CProject::Instance()->ReportScriptError();
  }
  // A trace source the project chose before the session starts recording now.
  ApplyInstTraceState(false);
}

void CMainWindow::SessionStepped(U64 pc) {
  startupUnderWay = false;
  UpdateStartupComplete(pc, HALT_REASON_STEP_INST);
  ShowTargetExceptionDialogIfRequired();
  if (targetHaltedTimer) targetHaltedTimer->start();
}

void CMainWindow::SessionAboutToResume(RESUME_MODES mode) {
  if (mode != 0) return;
  RunScriptEventFunction(_EVENT_BEFORE_TARGET_RESUME);
  SetStartupBreakpointsIfRequired();
}
