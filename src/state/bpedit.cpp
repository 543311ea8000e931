// bpedit.cpp: the operations on code breakpoints, data breakpoints,
// tracepoints and the vector catch: each updates the store as far as it is
// its business and posts the device jobs; the hit decision, the extra
// actions and the queries.
#include "state/bpedit.h"

#include <QMutexLocker>
#include <cstring>

#include "core/corehost.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/data/ranges.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "state/bpops.h"
#include "state/bpservices.h"
#include "state/bpstore.h"

// Keeps two places in step: the store, which holds the source-line records, and the device, which
// is changed by posting jobs. An operation on a source line resolves it to code addresses, edits
// the store and posts one job, or one job per address when the state is mixed; an operation on a
// plain address only posts. The enable, disable and retype operations walk the store's lists and
// return the result of their last post, or 0 when nothing needed one. At a hit, BP_DecideHit
// answers whether the target stops, and BP_ExecuteExtraActions runs what the breakpoint at that
// address asks for.
static CBreakpointState* _Store() { return CBreakpointState::Instance(); }

static void _WarnTooManyAddrs() {
  char buf[256];
  LOG_GuiWarning(QString::fromUtf8(MSG_Format(147, buf, sizeof buf)));
}

// Returns 0 without posting when the location is invalid, has too many addresses or has no code;
// otherwise the result of the post, negative when it was refused.
int BP_SetBreakpointOnSrcLoc(const CSrcLoc& loc, BP_STATES state, BP_TYPES type) {
  if (!loc.IsValid()) return 0;
  const QList<U64> addrs = BP_GetSrcLocCodeAddrs(loc);
  // One line can need several device breakpoints, one per address. The limit is tested before the
  // store is touched, so a rejected line leaves no record behind.
  if (addrs.size() > DEVICE_BP_MAX) {
    _WarnTooManyAddrs();
    return 0;
  }
  _Store()->SetSrcLocState(loc, state, type);
  // A line without code keeps its record in the store but gets no job. No completion event will
  // follow to refresh the views, so that is done here.
  if (addrs.isEmpty()) {
    _Store()->Refresh();
    BP_RefreshSideBars();
    return 0;
  }
  if (state != BP_STATE_MIXED) {
    DEVICE_JOB job{};
    // The casts by way of I32 and I64 extend the sign: an enum value of -1 would travel as 64 one
    // bits, not as 0xFFFFFFFF.
    job.Param1 = (U64)(I64)(I32)state;
    job.Param2 = (U64)(I64)(I32)type;
    if (addrs.size() == 1) {
      job.JobType = JT_SET_BP;
      job.Param0 = addrs[0];
    } else {
      // With several addresses Param0 holds their count and buffer 0 the addresses themselves:
      // three addresses give a count of 3 and 24 bytes.
      job.JobType = JT_SET_BPS;
      job.Param0 = (U64)addrs.size();
      if (CDevice* device = BP_Device())
        if (device->AllocJobParam(&job, 0, (U32)(sizeof(U64) * (size_t)addrs.size())) == 0 && job.DynParam0)
          memcpy(job.DynParam0, addrs.constData(), sizeof(U64) * (size_t)addrs.size());
    }
    return BP_PostCounted(&job);
  }
  // Mixed: every address keeps its own state and takes the new type.
  BP entries[DEVICE_BP_MAX];
  // A copy of the device's list supplies the present state of the addresses. Used entries come
  // first, so the search ends at the first one not in use; the zeroed list ends it at once.
  if (CDevice* device = BP_Device()) device->CopyBreakpointList(entries);
  else memset(entries, 0, sizeof entries);
  int result = 0;
  for (U64 address : addrs) {
    // An address the device does not list is posted as off, still with the new type.
    U32 own = BP_STATE_OFF;
    for (int i = 0; i < DEVICE_BP_MAX && entries[i].InUse; i++)
      if (entries[i].Addr == address) {
        own = entries[i].State;
        break;
      }
    DEVICE_JOB job{};
    job.JobType = JT_SET_BP;
    job.Param0 = address;
    job.Param1 = (U64)(I64)(I32)own;
    job.Param2 = (U64)(I64)(I32)type;
    result = BP_PostCounted(&job);
  }
  return result;
}

int BP_ClearBreakpointOnSrcLoc(const CSrcLoc& loc) {
  if (!loc.IsValid()) return 0;
  const QList<U64> addrs = BP_GetSrcLocCodeAddrs(loc);
  if (addrs.size() > DEVICE_BP_MAX) {
    _WarnTooManyAddrs();
    return 0;
  }
  // The line's record leaves the store at once, before the device has done its part.
  _Store()->RemoveSrcLoc(loc);
  DEVICE_JOB job{};
  if (addrs.isEmpty()) {
    // Nothing to clear in the device; the completion still refreshes.
    job.JobType = JT_CLEAR_BP;
    job.Param0 = 0xFFFFFFFFull;
  } else {
    job.JobType = JT_CLEAR_BPS;
    job.Param0 = (U64)addrs.size();
    if (CDevice* device = BP_Device())
      if (device->AllocJobParam(&job, 0, (U32)(sizeof(U64) * (size_t)addrs.size())) == 0 && job.DynParam0)
        memcpy(job.DynParam0, addrs.constData(), sizeof(U64) * (size_t)addrs.size());
  }
  return BP_PostCounted(&job);
}

int BP_ClearAllBreakpoints() {
  // Only the source-line records are dropped here. Breakpoints set by address depend on the device
  // job that follows.
  _Store()->ClearSrcLocBreakpoints();
  DEVICE_JOB job{};
  job.JobType = JT_CLEAR_ALL_BPS;
  return BP_PostCounted(&job);
}

// A record with a source line goes through the line function, so that all the line's addresses
// change together. The type is passed along because the job carries state and type in one.
static int _SetState(const CBreakpoint& bp, BP_STATES state, BP_TYPES type) {
  if (bp.SrcLoc.IsValid()) return BP_SetBreakpointOnSrcLoc(bp.SrcLoc, state, type);
  DEVICE_JOB job{};
  job.JobType = JT_SET_BP;
  job.Param0 = bp.Address;
  job.Param1 = (U64)(I64)(I32)state;
  job.Param2 = (U64)(I64)(I32)type;
  return BP_PostCounted(&job);
}

// Mixed records count as not fully enabled and are switched as well; those already on cost no job.
// BP_DisableAllBreakpoints mirrors this, so a mixed record becomes uniform either way.
int BP_EnableAllBreakpoints() {
  int result = 0;
  for (const CBreakpoint& bp : BP_FilterNonDerived(_Store()->GetBreakpoints()))
    if (bp.State == BP_STATE_DISABLED || bp.State == BP_STATE_MIXED)
      result = _SetState(bp, BP_STATE_ON, (BP_TYPES)bp.PermittedType);
  return result;
}

int BP_DisableAllBreakpoints() {
  int result = 0;
  for (const CBreakpoint& bp : BP_FilterNonDerived(_Store()->GetBreakpoints()))
    if (bp.State == BP_STATE_ON || bp.State == BP_STATE_MIXED)
      result = _SetState(bp, BP_STATE_DISABLED, (BP_TYPES)bp.PermittedType);
  return result;
}

// Posts the records again with their present state. With ownType set, each keeps its permitted
// type and the type argument is ignored; otherwise the argument replaces it. A mixed source line
// therefore reaches the per-address branch of BP_SetBreakpointOnSrcLoc.
static int _Resend(const QList<CBreakpoint>& list, bool ownType, BP_TYPES type) {
  int result = 0;
  for (const CBreakpoint& bp : list) {
    const BP_TYPES t = ownType ? (BP_TYPES)bp.PermittedType : type;
    result = bp.SrcLoc.IsValid() ? BP_SetBreakpointOnSrcLoc(bp.SrcLoc, (BP_STATES)bp.State, t)
                                 : BP_PostSetBP(bp.Address, (BP_STATES)bp.State, t);
  }
  return result;
}

int BP_SetAllBreakpointsType(BP_TYPES type) {
  return _Resend(BP_FilterNonDerived(_Store()->GetBreakpoints()), false, type);
}

int BP_ResendAllBreakpoints() {
  return _Resend(BP_FilterNonDerived(_Store()->GetBreakpoints()), true, BP_TYPE_ANY);
}

// The source line takes precedence as the key when a record has both. A record with neither a line
// nor an address is ignored, without a refresh.
void BP_UpdateBreakpoint(const CBreakpoint& bp) {
  if (bp.SrcLoc.IsValid()) _Store()->UpdateBySrcLoc(bp);
  else if (bp.Address != ~0ull) _Store()->UpdateByAddr(bp);
  else return;
  _Store()->Update();
}

// Works on copies, so the list passed in keeps its old state. Entries in a state other than `from`
// are left out, and the matching ones get one job apiece.
static int _SwitchWatchpoints(const QWatchpoints& list, I32 from, I32 to) {
  int result = 0;
  for (CWatchpoint w : list)
    if (w.State == from) {
      w.State = to;
      result = BP_PostSetWatchpoint(w);
    }
  return result;
}

int BP_EnableAllWatchpoints() {
  return _SwitchWatchpoints(_Store()->Watchpoints(), BP_STATE_DISABLED, BP_STATE_ON);
}

int BP_DisableAllWatchpoints() {
  return _SwitchWatchpoints(_Store()->Watchpoints(), BP_STATE_ON, BP_STATE_DISABLED);
}

// The whole list travels in one job; an empty list posts nothing and gives 0.
int BP_ResendAllWatchpoints() { return BP_PostSetWatchpoints(_Store()->Watchpoints()); }

static int _SwitchTracepoints(const QTracepoints& list, U8 from, U8 to) {
  int result = 0;
  for (TP tp : list)
    if (tp.State == from) {
      tp.State = to;
      result = BP_PostSetTracepoint(tp);
    }
  return result;
}

int BP_EnableAllTracepoints() {
  return _SwitchTracepoints(_Store()->Tracepoints(), BP_STATE_DISABLED, BP_STATE_ON);
}

int BP_DisableAllTracepoints() {
  return _SwitchTracepoints(_Store()->Tracepoints(), BP_STATE_ON, BP_STATE_DISABLED);
}

int BP_ResendAllTracepoints() { return BP_ScheduleSetTracepoints(_Store()->Tracepoints()); }


// Moves the source-line breakpoints at and below a line of a file by a
// number of lines (an edit of the document inserted or removed them).
void BP_ShiftBreakpointLines(const CSrcLoc& at, I32 delta) {
  // The records are gathered before anything is changed, since clearing and setting edit the store
  // being walked.
  QList<CBreakpoint> moved;
  for (const CBreakpoint& bp : _Store()->GetBreakpoints())
    if (bp.SrcLoc.IsValid() && bp.SrcLoc.fileNo == at.fileNo && bp.SrcLoc.line >= at.line) moved.append(bp);
  for (const CBreakpoint& bp : moved) BP_ClearBreakpointOnSrcLoc(bp.SrcLoc);
  for (const CBreakpoint& bp : moved) {
    CSrcLoc loc = bp.SrcLoc;
    loc.line = (U32)((I64)loc.line + delta);
    BP_SetBreakpointOnSrcLoc(loc, (BP_STATES)bp.State, (BP_TYPES)bp.PermittedType);
  }
}

// ---- Everything ------------------------------------------------------------------------

void BP_ResendAll() {
  BP_ResendAllBreakpoints();
  BP_ResendAllWatchpoints();
  BP_ResendAllTracepoints();
  BP_ResendVectorCatch();
}

// Three separate jobs, one per kind. The vector catch keeps its mask.
void BP_ClearEverything() {
  BP_ClearAllBreakpoints();
  DEVICE_JOB wps{};
  wps.JobType = JT_CLEAR_ALL_WPS;
  BP_PostCounted(&wps);
  DEVICE_JOB tps{};
  tps.JobType = JT_CLEAR_ALL_TPS;
  BP_PostCounted(&tps);
}

bool BP_HasProgramFile() { return !CProject::Instance()->GetProgramFile().isEmpty(); }

// ---- Vector catch ----------------------------------------------------------------------

I32 BP_QueryVectorCatch(U32 index, CORE_VECTOR_CATCH_INFO* info) {
  // A missing core API or a core without this query gives -1, so callers need to test only for a
  // negative result before they read the record.
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!api || !api->GetVectorCatchInfo) return -1;
  return api->GetVectorCatchInfo(index, info);
}

U32 BP_GetVectorCatchMask() {
  CORE_VECTOR_CATCH_INFO info = {};
  // The mask is read from the entry at index 0; without vector catch support it is 0.
  if (BP_QueryVectorCatch(0, &info) < 0) return 0;
  return info.EnabledMask;
}

int BP_PostWriteVectorCatch(U32 mask) {
  int result = -1;
  if (CDevice* device = CDevice::Instance()) {
    DEVICE_JOB job{};
    job.JobType = JT_WRITE_VECTOR_CATCH;
    job.Param0 = mask;
    // Bypasses BP_PostCounted, so this job type has to stay outside the ranges of BP_IsCountedJob;
    // otherwise its completion would lower a count it had not raised.
    result = device->ScheduleJob(&job, 3);
  }
  // Listeners are told even when there is no device and the result is -1.
  emit _Store()->VectorCatchChanged();
  return result;
}

int BP_ResendVectorCatch() { return BP_PostWriteVectorCatch(BP_GetVectorCatchMask()); }

// ---- Hits ------------------------------------------------------------------------------

bool BP_DecideHit(U64 address) {
  CBreakpoint bp = _Store()->GetAddrBreakpoint(address);
  // Without an enabled record there is no skip count, task or condition to apply, so the target
  // stops.
  if (!bp.HasLocation() || bp.State != BP_STATE_ON) return true;
  ELF_SetLocalScopeAddr(address);
  BP entries[DEVICE_BP_MAX];
  if (CDevice* device = BP_Device()) device->CopyBreakpointList(entries);
  else memset(entries, 0, sizeof entries);
  // The hit count comes from the device's list, not from the store. If the address is not listed
  // it stays 0, which passes the skip test in ShouldHalt.
  bp.HitCount = 0;
  for (int i = 0; i < DEVICE_BP_MAX && entries[i].InUse; i++)
    if (entries[i].Addr == address) {
      bp.HitCount = entries[i].HitCnt;
      break;
    }
  const U64 before = bp.LastValue;
  const bool stop = bp.ShouldHalt();
  // ShouldHalt changed only this copy of the record. Without writing LastValue back, a
  // trigger-on-change condition would compare the next hit with an outdated reference.
  if (bp.LastValue != before) _Store()->StoreLastValue(address, bp.LastValue);
  return stop;
}

void BP_ExecuteExtraActions(U64 address) {
  _Store()->Update();
  const CBreakpoint bp = _Store()->GetAddrBreakpoint(address);
  if (!bp.HasLocation() || bp.State != BP_STATE_ON) return;
  if (!bp.ScriptCallback.isEmpty()) {
    // Closing the project suppresses only the script call; the console text and the popup below
    // still appear.
    if (BP_IsAppClosing()) {
      LOG_GuiWarning(QStringLiteral("Not executing script function: ") + bp.ScriptCallback +
                     QStringLiteral(". Project is about to close"));
    } else {
      LOG_GuiFileOnly(QStringLiteral("Executing script function: ") + bp.ScriptCallback);
      SCR_CallFunction(bp.ScriptCallback, (I32)UTIL_HashString(bp.ScriptCallback));
      if (SCR_IsFailed()) CProject::Instance()->ReportScriptError();
    }
  }
  if (!bp.ConsoleMsg.isEmpty()) BP_ConsolePrint(bp.ConsoleMsg, 15);
  if (!bp.PopupMsg.isEmpty()) BP_ShowMessage(QStringLiteral("Breakpoint"), bp.PopupMsg);
}

// ---- Queries ---------------------------------------------------------------------------

CBreakpoint BP_GetAddrBreakpointInLine(const CSrcLoc& loc) {
  // The lock covers the program information lookups for the whole walk. One address can belong to
  // several source locations, so any of them on the asked line is a match; with no match the
  // result is a default record.
  QMutexLocker lock(&ProgramInfoMutex);
  for (const CBreakpoint& bp : _Store()->GetBreakpoints()) {
    if (bp.Address == ~0ull || bp.IsDerived) continue;
    for (const CSrcLoc& at : ELF_GetSrcLocsAtAddr(bp.Address))
      if (at.SameLine(loc)) return bp;
  }
  return CBreakpoint();
}

bool BP_HasBreakpointAtSrcLoc(const CSrcLoc& loc, BP_STATES state, BP_TYPES type) {
  const CBreakpoint bp = _Store()->GetSrcLocBreakpoint(loc);
  // BP_TYPE_ANY matches whatever type is in use. Other types are compared with the actual type,
  // not with the permitted one.
  return bp.State == (U32)state && (type == BP_TYPE_ANY || bp.ActualType == (U32)type);
}

bool BP_HasBreakpointAtAddr(U64 address, BP_STATES state, BP_TYPES type) {
  const CBreakpoint bp = _Store()->GetAddrBreakpoint(address);
  return bp.State == (U32)state && (type == BP_TYPE_ANY || bp.ActualType == (U32)type);
}

QWatchpoints BP_GetWatchpointsAtAddr(U64 address) {
  // All ones stands for "no address" and must not be looked up as a location.
  if (address == ~0ull) return QWatchpoints();
  return BP_GetStoreItems({BP_FormatAddr(address)});
}

CWatchpoint BP_FirstWatchpoint(const QWatchpoints& list) { return list.isEmpty() ? CWatchpoint() : list.first(); }

TP BP_GetTracepointAtAddr(U64 address) {
  for (const TP& tp : _Store()->Tracepoints())
    if (tp.Addr == address) return tp;
  // No match gives a cleared tracepoint, so the caller has to inspect the result.
  return TP_Cleared();
}
