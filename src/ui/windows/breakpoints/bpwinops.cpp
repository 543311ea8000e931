// bpwinops.cpp: the breakpoint window's operations on code breakpoints,
// data breakpoints, tracepoints and the vector catch: each updates the
// store as far as it is its business and posts the device jobs.
#include <cstring>

#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "state/bpservices.h"
#include "ui/windows/breakpoints/bpwindow.h"

// Requests on breakpoints become changes to BreakpointsModel and jobs for the device. A breakpoint
// with a valid source location runs through SetBreakpointOnSrcLoc, which records it in the model
// first and then posts work for the line's code addresses; one known only by address skips the
// model here and becomes a single job. The enable, disable and resend loops walk the model's lists
// and send each entry down one of these two paths or to a BP_Post helper. Such a loop returns the
// result of its last post, or 0 when nothing was posted.
static void _Warn147() {
  char buf[256];
  LOG_GuiWarning(QString::fromUtf8(MSG_Format(147, buf, sizeof buf)));
}

int CBreakpointWindow::SetBreakpointOnSrcLoc(const CSrcLoc& loc, BP_STATES state, BP_TYPES type) {
  if (!loc.IsValid()) return 0;
  const QList<U64> addrs = BP_GetSrcLocCodeAddrs(loc);
  // Checked before the model is touched, so a refused line leaves no trace there. The limit also
  // matches the fixed size of the entries array used for the mixed state.
  if (addrs.size() > DEVICE_BP_MAX) {
    _Warn147();
    return 0;
  }
  BreakpointsModel->SetSrcLocState(loc, state, type);
  // A line without code addresses keeps its breakpoint in the model but posts no job, so the
  // refresh of the window and the side bars has to be started here.
  if (addrs.isEmpty()) {
    BreakpointsModel->Refresh();
    BP_RefreshSideBars();
    return 0;
  }
  if (state != BP_STATE_MIXED) {
    DEVICE_JOB job{};
    // The casts through I32 and I64 sign-extend: a value of -1 would fill all 64 bits instead of
    // arriving as 0xFFFFFFFF.
    job.Param1 = (U64)(I64)(I32)state;
    job.Param2 = (U64)(I64)(I32)type;
    // A single address travels in Param0 itself. For more, Param0 is the count and the addresses
    // go into the job's own block: three addresses give Param0 = 3 and 24 bytes copied to
    // DynParam0.
    if (addrs.size() == 1) {
      job.JobType = JT_SET_BP;
      job.Param0 = addrs[0];
    } else {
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
  // The list is copied once, before the first post, so every address is looked up in the same
  // snapshot. Zeroing it when there is no device makes the search below stop at its first entry
  // instead of reading uninitialised memory.
  if (CDevice* device = BP_Device()) device->CopyBreakpointList(entries);
  else memset(entries, 0, sizeof entries);
  int result = 0;
  for (U64 address : addrs) {
    // An address that the device list does not hold is sent as off. If a line has addresses A and
    // B and the list holds only A as disabled, A goes out disabled and B off, both with the new
    // type.
    U32 own = BP_STATE_OFF;
    // The entries in use are read as a block from the front; the first one not in use ends the
    // search.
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

int CBreakpointWindow::ClearBreakpointOnSrcLoc(const CSrcLoc& loc) {
  if (!loc.IsValid()) return 0;
  const QList<U64> addrs = BP_GetSrcLocCodeAddrs(loc);
  if (addrs.size() > DEVICE_BP_MAX) {
    _Warn147();
    return 0;
  }
  BreakpointsModel->RemoveSrcLoc(loc);
  DEVICE_JOB job{};
  if (addrs.isEmpty()) {
    // Nothing to clear in the device; the completion still refreshes.
    job.JobType = JT_CLEAR_BP;
    job.Param0 = 0xFFFFFFFFull;
  } else {
    // Same layout as for JT_SET_BPS, but even a single address goes through the block here, with
    // Param0 = 1.
    job.JobType = JT_CLEAR_BPS;
    job.Param0 = (U64)addrs.size();
    if (CDevice* device = BP_Device())
      if (device->AllocJobParam(&job, 0, (U32)(sizeof(U64) * (size_t)addrs.size())) == 0 && job.DynParam0)
        memcpy(job.DynParam0, addrs.constData(), sizeof(U64) * (size_t)addrs.size());
  }
  return BP_PostCounted(&job);
}

int CBreakpointWindow::ClearAllBreakpoints() {
  // Only the source-location breakpoints are dropped from the model at this point; the one job
  // covers the device as a whole.
  BreakpointsModel->ClearSrcLocBreakpoints();
  DEVICE_JOB job{};
  job.JobType = JT_CLEAR_ALL_BPS;
  return BP_PostCounted(&job);
}

// Sets one breakpoint by whichever key it has. The source location wins over the address, so that
// the model and all addresses of the line change together.
static int _SetState(CBreakpointWindow* w, const CBreakpoint& bp, BP_STATES state, BP_TYPES type) {
  if (bp.SrcLoc.IsValid()) return w->SetBreakpointOnSrcLoc(bp.SrcLoc, state, type);
  DEVICE_JOB job{};
  job.JobType = JT_SET_BP;
  job.Param0 = bp.Address;
  job.Param1 = (U64)(I64)(I32)state;
  job.Param2 = (U64)(I64)(I32)type;
  return BP_PostCounted(&job);
}

int CBreakpointWindow::EnableAllBreakpoints() {
  int result = 0;
  // Entries already on are skipped and cost no job. A mixed one is included because some of its
  // addresses may be disabled; after this all of them are requested as on. The permitted type is
  // passed along unchanged.
  for (const CBreakpoint& bp : BP_FilterNonDerived(BreakpointsModel->GetBreakpoints()))
    if (bp.State == BP_STATE_DISABLED || bp.State == BP_STATE_MIXED)
      result = _SetState(this, bp, BP_STATE_ON, (BP_TYPES)bp.PermittedType);
  return result;
}

int CBreakpointWindow::DisableAllBreakpoints() {
  int result = 0;
  // Mirror of the enabling loop: off and disabled entries are left alone, and a mixed one becomes
  // disabled at all its addresses.
  for (const CBreakpoint& bp : BP_FilterNonDerived(BreakpointsModel->GetBreakpoints()))
    if (bp.State == BP_STATE_ON || bp.State == BP_STATE_MIXED)
      result = _SetState(this, bp, BP_STATE_DISABLED, (BP_TYPES)bp.PermittedType);
  return result;
}

// Posts each breakpoint again in its present state. With ownType set, the type argument is ignored
// and each entry keeps its own; otherwise all entries take the given type.
static int _Resend(CBreakpointWindow* w, const QList<CBreakpoint>& list, bool ownType, BP_TYPES type) {
  int result = 0;
  for (const CBreakpoint& bp : list) {
    const BP_TYPES t = ownType ? (BP_TYPES)bp.PermittedType : type;
    // A mixed state is passed on as it is, which makes SetBreakpointOnSrcLoc keep the separate
    // state of each address rather than level them.
    result = bp.SrcLoc.IsValid() ? w->SetBreakpointOnSrcLoc(bp.SrcLoc, (BP_STATES)bp.State, t)
                                 : BP_PostSetBP(bp.Address, (BP_STATES)bp.State, t);
  }
  return result;
}

int CBreakpointWindow::SetAllBreakpointsType(BP_TYPES type) {
  return _Resend(this, BP_FilterNonDerived(BreakpointsModel->GetBreakpoints()), false, type);
}

int CBreakpointWindow::ResendAllBreakpoints() {
  return _Resend(this, BP_FilterNonDerived(BreakpointsModel->GetBreakpoints()), true, BP_TYPE_ANY);
}

void CBreakpointWindow::UpdateBreakpoint(const CBreakpoint& bp) {
  // The source location is the preferred key, and an address of ~0 means there is none. With
  // neither key nothing is updated, and the refresh is skipped too.
  if (bp.SrcLoc.IsValid()) BreakpointsModel->UpdateBySrcLoc(bp);
  else if (bp.Address != ~0ull) BreakpointsModel->UpdateByAddr(bp);
  else return;
  Refresh();
}

static int _SwitchWatchpoints(const QWatchpoints& list, I32 from, I32 to) {
  int result = 0;
  // The loop variable is a copy, so the new state goes into the posted job and not into the list.
  // Switching disabled to on over the states on, disabled, off posts one job, for the second
  // entry.
  for (CWatchpoint w : list)
    if (w.State == from) {
      w.State = to;
      result = BP_PostSetWatchpoint(w);
    }
  return result;
}

int CBreakpointWindow::EnableAllWatchpoints() {
  return _SwitchWatchpoints(BreakpointsModel->Watchpoints(), BP_STATE_DISABLED, BP_STATE_ON);
}

int CBreakpointWindow::DisableAllWatchpoints() {
  return _SwitchWatchpoints(BreakpointsModel->Watchpoints(), BP_STATE_ON, BP_STATE_DISABLED);
}

int CBreakpointWindow::ResendAllWatchpoints() { return BP_PostSetWatchpoints(BreakpointsModel->Watchpoints()); }

static int _SwitchTracepoints(const QTracepoints& list, U8 from, U8 to) {
  int result = 0;
  // Works on copies as well; only tracepoints exactly in the from state are posted.
  for (TP tp : list)
    if (tp.State == from) {
      tp.State = to;
      result = BP_PostSetTracepoint(tp);
    }
  return result;
}

int CBreakpointWindow::EnableAllTracepoints() {
  return _SwitchTracepoints(BreakpointsModel->Tracepoints(), BP_STATE_DISABLED, BP_STATE_ON);
}

int CBreakpointWindow::DisableAllTracepoints() {
  return _SwitchTracepoints(BreakpointsModel->Tracepoints(), BP_STATE_ON, BP_STATE_DISABLED);
}

int CBreakpointWindow::ResendAllTracepoints() { return BP_ScheduleSetTracepoints(BreakpointsModel->Tracepoints()); }

int CBreakpointWindow::ResendVectorCatch() { return BP_PostWriteVectorCatch(VectorCatchModel, BP_GetVectorCatchMask()); }
