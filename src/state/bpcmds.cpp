// bpcmds.cpp: the commands on code breakpoints (by address and by source
// location), data breakpoints, breakpoint properties, tracepoints and the
// vector catch. Each compares the request with the session's store and
// posts the jobs or changes the store; no window takes part.
#include "state/bpcmds.h"

#include "commands/cmdrun.h"
#include "core/instwalk.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "foundation/text/numparse.h"
#include "project/sysvar.h"
#include "script/vxconst.h"
#include "state/bpedit.h"
#include "state/bpops.h"
#include "state/bprecord.h"
#include "state/bpstore.h"
#include "state/bptracepoint.h"
#include "state/bpwatchpoint.h"
#include "state/cmdframe.h"

namespace {


// A catalogue message as the command's error; the detail follows after ": "
// when the invocation carries two or more arguments.
void _BpError(I32 id, int msgId, const QString& detail = QString()) {
  char text[512];
  CMD_SetError(id, QString::fromUtf8(MSG_Format(msgId, text, int(sizeof text))), detail);
}

// A catalogue message without its final period, joined with a text.
void _BpFailJoined(I32 id, int msgId, const QString& detail) {
  char text[512];
  QString m = QString::fromUtf8(MSG_Format(msgId, text, int(sizeof text)));
  if (m.endsWith(QLatin1Char('.'))) m.chop(1);
  CMD_SetError(id, m + QStringLiteral(": ") + detail);
}

// A post the device refused: recorded, so that no caller takes the command
// for done; the breakpoint layer has already lowered its pending count.
bool _Posted(I32 id, int result) {
  if (result >= 0) return true;
  _BpError(id, MSG_SCHEDULING_FAILED);
  return false;
}

CBreakpointState* _Store() { return CBreakpointState::Instance(); }

// The address of an expression or location text; false (35 recorded with
// the text) when it stands for none.
bool _ResolveAddr(I32 id, const QString& text, U64* address) {
  *address = text.trimmed().isEmpty() ? ~0ull : BP_GetAddressOfText(text);
  if (*address != ~0ull) return true;
  _BpError(id, MSG_INVALID_PARAMETER, text);
  return false;
}

// A breakpoint type 0 to 6 as a number or constant name; -1 otherwise.
I32 _ParseType(const QString& text) {
  const I64 v = VXAPI::ParseValue(text);
  return (v >= BP_TYPE_ANY && v <= BP_TYPE_MIXED) ? (I32)v : -1;
}

// Fills the disassembly cache around a new breakpoint so that the windows
// can show its instruction at once.
void _WarmUp(U64 address) {
  if (INSTWALK_IsTextCached(address)) return;
  if (INSTWALK_DisassembleFunction(address) != 0) INSTWALK_DisassembleInst(address);
}

void _SetAtAddr(I32 id, U64 address, BP_TYPES type) {
  _WarmUp(address);
  // A breakpoint whose clear is still on its way is set again after it: a
  // script's clear and set in a row keep the breakpoint.
  if (BP_HasBreakpointAtAddr(address, BP_STATE_ON, type) && !BP_ClearPendingAt(address))
    return _BpError(id, MSG_BP_ALREADY_SET);
  _Posted(id, BP_PostSetBP(address, BP_STATE_ON, type));
}

// The location of a source command; a message of the parse is recorded as
// the command's error and the command goes on with what came back.
CSrcLoc _ParseSrcLoc(I32 id, const QString& text) {
  QString error;
  const CSrcLoc loc = BP_ParseSrcLocDescriptor(text, &error);
  if (!error.isEmpty()) CMD_SetError(id, error);
  return loc;
}

}  // namespace

// ---- code breakpoints by address ----------------------------------------------------

void STATE_BreakSet() {
  const I32 id = CMD_BREAK_SET;
  if (!CMD_CheckNumArgs(id, -1)) return;
  U64 address = 0;
  if (!_ResolveAddr(id, CMD_GetSingleArg(id), &address)) return;
  _SetAtAddr(id, address, (BP_TYPES)SYSVAR_GetValueByIndex(VAR_BREAKPOINT_TYPE));
}

void STATE_BreakSetEx() {
  const I32 id = CMD_BREAK_SET_EX;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QStringList args = CMD_GetArgs(id);
  U64 address = 0;
  if (!_ResolveAddr(id, args.value(0), &address)) return;
  const I32 type = _ParseType(args.value(1));
  if (type < 0) return _BpFailJoined(id, MSG_INVALID_PARAMETER, args.value(1));
  _SetAtAddr(id, address, (BP_TYPES)type);
}

void STATE_BreakClear() {
  const I32 id = CMD_BREAK_CLEAR;
  U64 address = 0;
  if (!_ResolveAddr(id, CMD_GetSingleArg(id), &address)) return;
  const CBreakpoint bp = _Store()->GetAddrBreakpoint(address);
  if (bp.IsDerived) return _BpError(id, MSG_DERIVED_BP_NOT_CLEARED);
  if (bp.State == BP_STATE_OFF) return _BpError(id, MSG_BP_NOT_SET);
  DEVICE_JOB job{};
  job.JobType = JT_CLEAR_BP;
  job.Param0 = address;
  _Posted(id, BP_PostCounted(&job));
}

namespace {

void _EnableOrDisable(I32 id, bool enable) {
  if (!CMD_CheckNumArgs(id, -1)) return;
  U64 address = 0;
  if (!_ResolveAddr(id, CMD_GetSingleArg(id), &address)) return;
  const CBreakpoint bp = _Store()->GetAddrBreakpoint(address);
  if (enable && bp.State != BP_STATE_DISABLED) return _BpError(id, MSG_BP_NOT_DISABLED);
  if (!enable && bp.State != BP_STATE_ON) return _BpError(id, MSG_BP_NOT_SET);
  _Posted(id, BP_PostSetBP(address, enable ? BP_STATE_ON : BP_STATE_DISABLED, (BP_TYPES)bp.PermittedType));
}

}  // namespace

void STATE_BreakEnable() { _EnableOrDisable(CMD_BREAK_ENABLE, true); }
void STATE_BreakDisable() { _EnableOrDisable(CMD_BREAK_DISABLE, false); }

// ---- code breakpoints by source location -------------------------------------------

void STATE_BreakSetOnSrc() {
  const I32 id = CMD_BREAK_SET_ON_SRC;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const CSrcLoc loc = _ParseSrcLoc(id, CMD_GetSingleArg(id));
  // A location without file or line sets nothing: the parse's message
  // stays and the run fails.
  if (!loc.IsValid()) {
    if (CMD_GetError(id).isEmpty()) _BpError(id, MSG_INVALID_PARAMETER);
    CMD_SetResult(id, -1);
    return;
  }
  const BP_TYPES type = (BP_TYPES)SYSVAR_GetValueByIndex(VAR_BREAKPOINT_TYPE);
  if (BP_HasBreakpointAtSrcLoc(loc, BP_STATE_ON, type)) return _BpError(id, MSG_BP_ALREADY_SET);
  if (!_Posted(id, BP_SetBreakpointOnSrcLoc(loc, BP_STATE_ON, type))) return;
  CMD_SetResult(id, 0);
}

void STATE_BreakSetOnSrcEx() {
  const I32 id = CMD_BREAK_SET_ON_SRC_EX;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QStringList args = CMD_GetArgs(id);
  const CSrcLoc loc = _ParseSrcLoc(id, args.value(0));
  const I32 type = _ParseType(args.value(1));
  if (type < 0) return _BpFailJoined(id, MSG_INVALID_PARAMETER, args.value(1));
  if (!loc.IsValid()) {
    if (CMD_GetError(id).isEmpty()) _BpError(id, MSG_INVALID_PARAMETER, args.value(0));
    return;
  }
  if (BP_HasBreakpointAtSrcLoc(loc, BP_STATE_ON, (BP_TYPES)type)) return _BpError(id, MSG_BP_ALREADY_SET);
  _Posted(id, BP_SetBreakpointOnSrcLoc(loc, BP_STATE_ON, (BP_TYPES)type));
}

namespace {

enum _SRC_OPS { _SRC_ENABLE, _SRC_DISABLE, _SRC_CLEAR };

void _SrcLocOp(I32 id, _SRC_OPS op) {
  if (!CMD_CheckNumArgs(id, -1)) return;
  const CSrcLoc loc = _ParseSrcLoc(id, CMD_GetSingleArg(id));
  const CBreakpoint bp = loc.IsValid() ? _Store()->GetSrcLocBreakpoint(loc) : CBreakpoint();
  switch (op) {
    case _SRC_ENABLE:
      if (bp.State != BP_STATE_DISABLED) return _BpError(id, MSG_BP_NOT_DISABLED);
      _Posted(id, BP_SetBreakpointOnSrcLoc(loc, BP_STATE_ON, (BP_TYPES)bp.PermittedType));
      return;
    case _SRC_DISABLE:
      if (bp.State != BP_STATE_ON) return _BpError(id, MSG_BP_NOT_SET);
      _Posted(id, BP_SetBreakpointOnSrcLoc(loc, BP_STATE_DISABLED, (BP_TYPES)bp.PermittedType));
      return;
    case _SRC_CLEAR:
      if (bp.State == BP_STATE_OFF) return _BpError(id, MSG_BP_NOT_SET);
      _Posted(id, BP_ClearBreakpointOnSrcLoc(loc));
      return;
  }
}

}  // namespace

void STATE_BreakEnableOnSrc() { _SrcLocOp(CMD_BREAK_ENABLE_ON_SRC, _SRC_ENABLE); }
void STATE_BreakDisableOnSrc() { _SrcLocOp(CMD_BREAK_DISABLE_ON_SRC, _SRC_DISABLE); }
void STATE_BreakClearOnSrc() { _SrcLocOp(CMD_BREAK_CLEAR_ON_SRC, _SRC_CLEAR); }

void STATE_BreakSetType() {
  const I32 id = CMD_BREAK_SET_TYPE;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QStringList args = CMD_GetArgs(id);
  const CBreakpoint bp = _Store()->FindBreakpoint(args.value(0));
  if (!bp.HasLocation()) return _BpError(id, MSG_BP_NOT_SET, args.value(0));
  const I32 type = _ParseType(args.value(1));
  if (type < 0) return _BpError(id, MSG_INVALID_PARAMETER, args.value(1));
  if (bp.SrcLoc.IsValid())
    _Posted(id, BP_SetBreakpointOnSrcLoc(bp.SrcLoc, (BP_STATES)bp.State, (BP_TYPES)type));
  else
    _Posted(id, BP_PostSetBP(bp.Address, (BP_STATES)bp.State, (BP_TYPES)type));
}

void STATE_BreakSetVectorCatch() {
  const I32 id = CMD_BREAK_SET_VECTOR_CATCH;
  QString error;
  const QString arg = CMD_GetSingleArg(id, &error);
  if (!error.isEmpty()) return;
  U32 mask = 0;
  if (!CMDFRAME_U32(arg, &mask)) {
    CMD_SetError(id, CMDFRAME_Message(MSG_INVALID_PARAMETER));
    return;
  }
  BP_PostWriteVectorCatch(mask);
}

// ---- data breakpoints ------------------------------------------------------------------

namespace {

// The data-breakpoint record of an argument list; false when an argument is
// refused (recorded for the command).
bool _ParseDataArgs(I32 id, const QStringList& args, CWatchpoint* wp) {
  if (args.isEmpty()) {
    _BpError(id, MSG_WRONG_PARAM_COUNT);
    return false;
  }
  const int parsed = CWatchpoint::FromArgList(args, wp);
  if (parsed < 0) {
    _BpError(id, MSG_INVALID_PARAMETER, args.value(parsed == -1 ? 0 : -parsed - 1));
    return false;
  }
  // Access type and size must be values the device knows: the address form
  // gives them as arguments 2 and 3, the others as 1 and 2.
  const int typeAt = parsed == 0 ? 2 : 1;
  if ((U32)wp->AccessType > AT_NO_ACCESS) {
    _BpError(id, MSG_INVALID_PARAMETER, args.value(typeAt));
    return false;
  }
  const U32 size = (U32)wp->AccessSize;
  if (size != AW_ANY && size != AW_BYTE && size != AW_HALF_WORD && size != AW_WORD) {
    _BpError(id, MSG_INVALID_PARAMETER, args.value(typeAt + 1));
    return false;
  }
  return true;
}

}  // namespace

void STATE_BreakOnData(int id) {
  BP_STATES state = BP_STATE_UNKNOWN;
  switch (id) {
    case CMD_BREAK_SET_ON_SRC:
    case CMD_BREAK_SET_ON_DATA:
    case CMD_BREAK_SET_ON_SYMBOL:
    case CMD_BREAK_SET:
    case CMD_BREAK_ENABLE_ON_SRC:
    case CMD_BREAK_ENABLE_ON_DATA:
    case CMD_BREAK_ENABLE_ON_SYMBOL:
    case CMD_BREAK_ENABLE:
      state = BP_STATE_ON;
      break;
    case CMD_BREAK_DISABLE_ON_SRC:
    case CMD_BREAK_DISABLE_ON_DATA:
    case CMD_BREAK_DISABLE_ON_SYMBOL:
    case CMD_BREAK_DISABLE:
      state = BP_STATE_DISABLED;
      break;
    case CMD_BREAK_CLEAR_ON_SRC:
    case CMD_BREAK_CLEAR_ON_DATA:
    case CMD_BREAK_CLEAR_ON_SYMBOL:
    case CMD_BREAK_CLEAR:
      state = BP_STATE_OFF;
      break;
    default: break;
  }
  const QStringList args = CMD_GetArgs(id);
  CWatchpoint wp;
  if (!_ParseDataArgs(id, args, &wp)) return;
  QWatchpoints records;
  if (state == BP_STATE_ON) {
    wp.State = BP_STATE_ON;
    records.append(wp);
  } else {
    records = BP_GetStoreItems(args);
    for (CWatchpoint& r : records) r.State = state;
  }
  if (records.isEmpty() || state == BP_STATE_UNKNOWN) return _BpError(id, MSG_NO_BREAKPOINT_MATCH);
  _Posted(id, state == BP_STATE_OFF ? BP_PostClearWatchpoints(records) : BP_PostSetWatchpoints(records));
}

namespace {

// Clears, then sets: the two commands run with their own argument lists,
// which are emptied again afterwards so that no later run inherits them.
// Clears the data breakpoints of the location, then sets the new one. A list
// the set step would refuse is refused before anything is cleared, and a
// failing set step is the edit's own failure: the two inner commands are not
// echoed, so their errors would otherwise go unseen.
void _Edit(I32 id, I32 clearId, I32 setId, const QStringList& clearArgs) {
  const QStringList args = CMD_GetArgs(id);
  CWatchpoint wp;
  if (!_ParseDataArgs(id, args, &wp)) return;
  CMD_SetArgs(clearId, clearArgs);
  CMD_SetArgs(setId, args);
  CMD_SetError(setId, QString());
  STATE_BreakOnData(clearId);
  STATE_BreakOnData(setId);
  const QString error = CMD_GetError(setId);
  CMD_ClearArgs(clearId);
  CMD_ClearArgs(setId);
  if (!error.isEmpty()) CMD_SetError(id, error);
}

}  // namespace

void STATE_BreakEditOnData() {
  const QStringList args = CMD_GetArgs(CMD_BREAK_EDIT_ON_DATA);
  _Edit(CMD_BREAK_EDIT_ON_DATA, CMD_BREAK_CLEAR_ON_DATA, CMD_BREAK_SET_ON_DATA, args.mid(0, 2));
}

void STATE_BreakEditOnSymbol() {
  const QStringList args = CMD_GetArgs(CMD_BREAK_EDIT_ON_SYMBOL);
  _Edit(CMD_BREAK_EDIT_ON_SYMBOL, CMD_BREAK_CLEAR_ON_SYMBOL, CMD_BREAK_SET_ON_SYMBOL, args.mid(0, 1));
}

// ---- breakpoint properties -----------------------------------------------------------

void STATE_BreakEdit() {
  const I32 id = CMD_BREAK_EDIT;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QStringList args = CMD_GetArgs(id);
  CBreakpoint bp = _Store()->FindBreakpoint(args.value(0));
  if (!bp.HasLocation()) return _BpError(id, MSG_BP_NOT_SET, args.value(0));
  bp.Condition = args.value(1);
  bool recognised = false;
  const bool on = STR_ParseBool(args.value(2), &recognised);
  bp.TriggerOnChange = recognised ? (on ? 1 : 0) : (args.value(2).trimmed().toULongLong(nullptr, 0) != 0 ? 1 : 0);
  bp.SkipCount = (U32)args.value(3).trimmed().toULongLong(nullptr, 0);
  bp.ReloadSkip = 0;
  bp.TaskName = args.value(4);
  bp.ConsoleMsg = args.value(5);
  bp.PopupMsg = args.value(6);
  BP_UpdateBreakpoint(bp);
}

void STATE_BreakSetCommand() {
  const I32 id = CMD_BREAK_SET_COMMAND;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QStringList args = CMD_GetArgs(id);
  CBreakpoint bp = _Store()->FindBreakpoint(args.value(0));
  if (!bp.HasLocation()) return _BpError(id, MSG_BP_NOT_SET, args.value(0));
  bp.ScriptCallback = args.value(1);
  BP_UpdateBreakpoint(bp);
}

void STATE_BreakSetCommandOnAddr() {
  const I32 id = CMD_BREAK_SET_CMD_ON_ADDR;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QStringList args = CMD_GetArgs(id);
  // Only a number names an address here; a symbol name is not read as 0.
  U64 address = 0;
  if (!BP_ParseHex(args.value(0), &address)) return _BpError(id, MSG_INVALID_PARAMETER, args.value(0));
  CBreakpoint bp = _Store()->GetAddrBreakpoint(address);
  if (!bp.HasLocation()) return _BpError(id, MSG_BP_NOT_SET, args.value(0));
  bp.ScriptCallback = args.value(1);
  BP_UpdateBreakpoint(bp);
}

// ---- tracepoints -----------------------------------------------------------------------

void STATE_TraceSetPoint() {
  const I32 id = CMD_TRACE_SET_POINT;
  if (!CMD_CheckNumArgs(id, -1)) return;
  CMD_SetError(id, QString());
  const QStringList args = CMD_GetArgs(id);
  const I64 op = VXAPI::ParseValue(args.value(0));
  if (op != TP_OP_START_TRACE && op != TP_OP_STOP_TRACE) return _BpError(id, MSG_INVALID_PARAMETER, args.value(0));
  TP tp = TP_Make((TP_OPS)op, args.value(1));
  if (!TP_IsValid(tp)) return _BpError(id, MSG_INVALID_PARAMETER, args.value(1));
  tp.State = BP_STATE_ON;
  if (TP_IsValid(BP_GetTracepointAtAddr(tp.Addr))) return _BpError(id, MSG_TP_ALREADY_SET);
  _Posted(id, BP_ScheduleSetTracepoints(QTracepoints{tp}));
}

namespace {

void _TracepointOp(I32 id, BP_STATES required, BP_STATES next, int failure) {
  if (!CMD_CheckNumArgs(id, -1)) return;
  TP tp = _Store()->FindTracepoint(CMD_GetSingleArg(id));
  const bool matches = required == BP_STATE_OFF ? tp.State != BP_STATE_OFF : tp.State == (U8)required;
  if (!matches) return _BpError(id, failure);
  tp.State = (U8)next;
  const QTracepoints list{tp};
  _Posted(id, next == BP_STATE_OFF ? BP_PostClearTracepoints(list) : BP_ScheduleSetTracepoints(list));
}

}  // namespace

// Clearing takes any state but off; the required state of off stands for that.
void STATE_TraceClearPoint() {
  _TracepointOp(CMD_TRACE_CLEAR_POINT, BP_STATE_OFF, BP_STATE_OFF, MSG_TP_NOT_SET);
}
void STATE_TraceEnablePoint() {
  _TracepointOp(CMD_TRACE_ENABLE_POINT, BP_STATE_DISABLED, BP_STATE_ON, MSG_TP_ALREADY_SET);
}
void STATE_TraceDisablePoint() {
  _TracepointOp(CMD_TRACE_DISABLE_POINT, BP_STATE_ON, BP_STATE_DISABLED, MSG_TP_NOT_SET);
}

// ---- all at once, vector catch ---------------------------------------------------------

void STATE_BreakClearAll() {
  if (!CMD_CheckNumArgs(CMD_BREAK_CLEAR_ALL)) return;
  BP_ClearAllBreakpoints();
}

void STATE_BreakClearAllOnData() {
  if (!CMD_CheckNumArgs(CMD_BREAK_CLEAR_ALL_ON_DATA)) return;
  BP_PostClearAllWatchpoints();
}

void STATE_BreakEnableAll() {
  if (!CMD_CheckNumArgs(CMD_BREAK_ENABLE_ALL)) return;
  BP_EnableAllBreakpoints();
  BP_EnableAllWatchpoints();
  BP_EnableAllTracepoints();
}

void STATE_BreakDisableAll() {
  if (!CMD_CheckNumArgs(CMD_BREAK_DISABLE_ALL)) return;
  BP_DisableAllBreakpoints();
  BP_DisableAllWatchpoints();
  BP_DisableAllTracepoints();
}

void STATE_TraceClearAllPoints() {
  const I32 id = CMD_TRACE_CLEAR_ALL_POINTS;
  if (!CMD_CheckNumArgs(id)) return;
  CMD_SetError(id, QString(), QString());
  BP_PostClearAllTracepoints();
}
