// startupcmds.cpp: the device side of the reset and start-up sequence.
#include "state/startupcmds.h"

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
#include "foundation/app/msgids.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "script/screvents.h"
#include "script/scrhost.h"
#include "state/bpops.h"
#include "state/cmdframe.h"
#include "state/programcmds.h"
#include "state/sessioncmds.h"
#include "state/sessionstate.h"
#include "state/statecmds.h"

namespace {

enum { _EVENT_ON_STARTUP_COMPLETE = 1, _EVENT_AFTER_TARGET_RESET = 4, _EVENT_BEFORE_TARGET_RESUME = 15 };
enum { _EVENT_PASS = 10, _EVENT_WAIT_MS = 5000 };
const U64 _NONE = ~0ull;

// Where the start-up enters main when the compiler copied main's body into
// its caller, -1 when it did not. main is called once, by the start-up
// code: the start-up then runs the copy and never main's own code, so both
// start-up points that name main go where the copy begins (the first copy
// by address, as gdb lists the places of a function).
U64 _MainCopyStart() {
  U64 start = _NONE;
  for (ELF_SYM_HANDLE copy : ELF_GetInlineCopies(ELF_GetMainFunc())) {
    const CAddrRange r = ELF_GetSymAddrRange(copy);
    if (r.size && r.start != _NONE) start = qMin(start, r.start);
  }
  return start;
}

// The address a start-up point text names, -1 when none.
U64 _Resolve(const QString& text, bool mainFirst) {
  if (text.isEmpty()) return _NONE;
  QMutexLocker lock(&ProgramInfoMutex);
  const bool main = text == QLatin1String("main");
  U64 addr = main ? _MainCopyStart() : _NONE;
  if (addr == _NONE && mainFirst && main)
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

void _Post(int type) {
  DEVICE_JOB job{};
  job.JobType = type;
  GetDevice()->ScheduleJob(&job, 3);
}

}  // namespace

void STATE_StartupSetBreakAtSymbol(const QString& text) {
  if (!ProgramInfoReady) return;
  const U64 addr = _Resolve(text, true);
  if (addr == _NONE && !text.isEmpty()) _Warn(MSG_CANNOT_BREAK_AT_SYMBOL, text);
  APPVAR_Set(VAR_BREAK_AT_THIS_PC, (I64)addr);
}

void STATE_StartupSetCompletionPoint(const QString& text) {
  if (!ProgramInfoReady) return;
  const U64 addr = _Resolve(text, false);
  if (addr == _NONE && !text.isEmpty()) _Warn(MSG_BAD_COMPLETION_POINT, text);
  APPVAR_Set(VAR_STARTUP_COMPLETION_PC, (I64)addr);
}

bool STATE_StartupRefreshExecState() {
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

void STATE_StartupResetJobs() {
  STATE_StartupRefreshExecState();
  _Post(JT_FLUSH_STRACE_BUFFER);
}

void STATE_StartupEnsureHaltedAt(U64 pc) {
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
  _Post(JT_HALT);
}

bool STATE_StartupUpdateComplete(U64 pc, HALT_REASONS reason) {
  if (APPVAR_Get(VAR_FLAG_ATTACHED) && reason != HALT_REASON_RESET) {
    APPVAR_Set(VAR_FLAG_ATTACHED, 0);
    APPVAR_Set(VAR_STARTUP_COMPLETE, 1);
    APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
    return true;
  }
  if (APPVAR_Get(VAR_STARTUP_COMPLETE)) return false;
  const U64 point = (U64)APPVAR_Get(VAR_STARTUP_COMPLETION_PC);
  if (point != _NONE && point != pc) return false;
  APPVAR_Set(VAR_STARTUP_COMPLETE, 1);
  return true;
}

void STATE_StartupRunToSymbolOwed() {
  APPVAR_Set(VAR_RUN_TO_SYMBOL_DONE, 0);
  STATE_Session()->runToSymbolOwed = true;
}


bool STATE_StartupBreakAtSymbolHalt(U64 pc, HALT_REASONS reason) {
  if (STATE_Session()->runToSymbolOwed) return false;
  const bool attached = APPVAR_Get(VAR_FLAG_ATTACHED) != 0;
  const U64 breakPc = (U64)APPVAR_Get(VAR_BREAK_AT_THIS_PC);
  const bool breakMode = APPVAR_Get(VAR_RESET_MODE) == RM_BREAK_AT_SYMBOL;
  if (reason == HALT_REASON_RESET || !breakMode || attached || pc != breakPc || breakPc == _NONE) return false;
  APPVAR_Set(VAR_RUN_TO_SYMBOL_DONE, 1);
  LOG_GuiFileOnly(QStringLiteral("debugger has breaked at symbol 0x") + QString::number(pc, 16));
  return true;
}

bool STATE_StartupResumeAfterCompletionHalt(U64 pc, HALT_REASONS reason) {
  const U64 breakPc = (U64)APPVAR_Get(VAR_BREAK_AT_THIS_PC);
  const bool breakMode = APPVAR_Get(VAR_RESET_MODE) == RM_BREAK_AT_SYMBOL;
  const U64 point = (U64)APPVAR_Get(VAR_STARTUP_COMPLETION_PC);
  if (reason != HALT_REASON_HIDDEN_BP || pc != point || point == _NONE || (breakMode && point == breakPc))
    return false;
  DEVEVT_NotifyAboutToResume(0);
  _Post(JT_CONTINUE);
  return true;
}

void STATE_StartupCompleted(U64 pc) {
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
}

// ---- the session's reactions ----------------------------------------------------------

void STATE_StartupResetDone(RESET_MODES mode) {
  if (mode > 3) {
    LOG_GuiFileOnly(QStringLiteral("In function OnDeviceResetDone: unknown reset mode"));
    return;
  }
  STATE_RunScriptEvent(_EVENT_AFTER_TARGET_RESET);
  STATE_StartupResetJobs();
  if (mode == RM_MAIN_WINDOW_ONLY) return;
  // The reset form of the start-up rule: a reset never ends an attach.
  STATE_StartupCheckComplete(GetDevice()->GetCurrentPC(), HALT_REASON_RESET);
}

void STATE_StartupAfterResetDone(RESET_MODES mode) {
  if (mode <= RM_RESET_AND_RUN) {
    STATE_StartupInitialOperation(mode);
    emit STATE_Session()->Changed();
  } else if (mode == RM_MAIN_WINDOW_ONLY) {
    STATE_DownloadProgram(CProject::Instance()->GetProgramFile(), QString(), (DOWNLOAD_MODES)0);
  } else {
    LOG_GuiFileOnly(QStringLiteral("In function AfterDeviceResetDone: unknown reset mode"));
  }
}

void STATE_StartupInitialOperation(int mode) {
  APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
  CDevice* device = GetDevice();
  const U64 pc = device->GetCurrentPC();
  const STATECMD_SERVICES* s = STATECMD_GetServices();
  switch (mode) {
    case RM_RESET_HALT:
      CMDFRAME_SetStatusText(MSG_DEVICE_WAS_RESET);
      STATE_StartupHaltedAt(pc);
      break;
    case RM_BREAK_AT_SYMBOL: {
      if (!device->IsConnected()) {
        STATE_StartupHaltedAt(pc);
        break;
      }
      const U64 point = (U64)APPVAR_Get(VAR_BREAK_AT_THIS_PC);
      if (point == _NONE) {
        if (s->inform)
          s->inform(QStringLiteral("Break at Symbol"), QStringLiteral("Symbol ") +
                                                           APPVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL) +
                                                           QStringLiteral(" is unknown. Program halts at first instruction."));
        STATE_StartupHaltedAt(pc);
        break;
      }
      // An alignment below 1 counts as 1; 2 when the core does not say.
      const U64 align = (U64)qMax(1, s->instructionAlignment ? s->instructionAlignment() : 2);
      if (pc == point / align * align)
        STATE_StartupHaltedAt(pc);
      else
        STATE_SessionResume();
      break;
    }
    case RM_RESET_AND_RUN: STATE_SessionResume(); break;
    default:
      LOG_GuiFileOnly(QStringLiteral("PerformInitialProgramOperation: unimplemented reset mode: ") +
                      QString::number(APPVAR_Get(VAR_RESET_MODE)));
      break;
  }
}

void STATE_StartupHaltedAt(U64 pc) {
  STATE_Session()->startupUnderWay = false;
  STATE_StartupEnsureHaltedAt(pc);
}

void STATE_StartupCheckComplete(U64 pc, HALT_REASONS reason) {
  if (STATE_StartupUpdateComplete(pc, reason)) emit STATE_Session()->StartupComplete(pc);
}

bool STATE_StartupHaltDone(U64 pc, HALT_REASONS reason) {
  CSessionState* session = STATE_Session();
  // Any halt but a reset's ends a start-up, completed or not.
  if (reason != HALT_REASON_RESET) session->startupUnderWay = false;
  if (STATE_StartupBreakAtSymbolHalt(pc, reason)) {
    emit session->RunToSymbolDone(pc);
    STATE_StartupHaltedAt(pc);
  }
  STATE_StartupCheckComplete(pc, reason);
  if (const auto show = STATECMD_GetServices()->showTargetException) show();
  if (STATE_StartupResumeAfterCompletionHalt(pc, reason)) return true;
  // The after-halt notifications follow once the halts have settled; a
  // hidden-breakpoint stop is none of the user's business.
  if (reason != HALT_REASON_HIDDEN_BP) emit session->HaltToSettle();
  return false;
}

void STATE_StartupStepped(U64 pc) {
  STATE_Session()->startupUnderWay = false;
  STATE_StartupCheckComplete(pc, HALT_REASON_STEP_INST);
  if (const auto show = STATECMD_GetServices()->showTargetException) show();
  emit STATE_Session()->HaltToSettle();
}

void STATE_StartupAboutToResume(RESUME_MODES mode) {
  if (mode != 0) return;
  STATE_RunScriptEvent(_EVENT_BEFORE_TARGET_RESUME);
  // The run that starts now is the one a restart owed.
  STATE_Session()->runToSymbolOwed = false;
  STATE_StartupSetBreakpoints();
}

void STATE_StartupSetBreakpoints() {
  const bool attached = APPVAR_Get(VAR_FLAG_ATTACHED) != 0;
  const BP_TYPES type = (BP_TYPES)APPVAR_Get(VAR_BREAKPOINT_TYPE);
  const U64 breakAt = (U64)APPVAR_Get(VAR_BREAK_AT_THIS_PC);
  if (APPVAR_Get(VAR_RESET_MODE) == RM_BREAK_AT_SYMBOL && APPVAR_Get(VAR_RUN_TO_SYMBOL_DONE) == 0 &&
      breakAt != _NONE && !attached)
    BP_PostSetBP(breakAt, BP_STATE_ON_HIDDEN, type);
  const U64 completion = (U64)APPVAR_Get(VAR_STARTUP_COMPLETION_PC);
  if (APPVAR_Get(VAR_STARTUP_COMPLETE) == 0 && completion != _NONE && !attached)
    BP_PostSetBP(completion, BP_STATE_ON_HIDDEN, type);
}

void STATE_ApplyInstTraceState(bool forceStop) {
  CDevice* device = GetDevice();
  const I64 source = APPVAR_Get(VAR_TRACE_SOURCE);
  DEVICE_JOB job{};
  job.JobType = ((source == 1 || source == 2) && device->IsConnected() && !forceStop) ? JT_START_SIMPLE_TRACE
                                                                                      : JT_STOP_SIMPLE_TRACE;
  device->ScheduleJob(&job, 3);
}
