// bpstore.cpp: the breakpoint store: following the device's lists and
// events, the source-line breakpoints with their derived address records,
// edits of their properties and look-ups.
#include <QHash>
#include <QMutexLocker>
#include <cstring>

#include "core/instwalk.h"
#include "device/devevt.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "proginfo/proginfo.h"
#include "script/vxconst.h"
#include "state/bpedit.h"
#include "state/bpops.h"
#include "state/bpservices.h"
#include "state/bpstore.h"
#include "state/bpuserfile.h"

// Keeps code breakpoints in two maps, by address and by source line, in step with copies of the
// device's lists. Most device events end in Update, whose Refresh copies the lists, rebuilds the
// address records and then derives each source line's state from the records at its addresses.
// Edits go into the maps, and an address edit also tells the device whether hits need a decision.
// Properties such as conditions live only in these records, so a rebuild carries them over from
// the old map or the source-line record. Connection, download and program-file events choose
// between sending again, reapplying, clearing and refreshing.
U64 BP_PairKey(U64 a, U64 b) { return (U64)(U32)(((U32)(23 * 31) + (U32)a) * 31u + (U32)b); }

QList<CBreakpoint> BP_FilterNonDerived(const QList<CBreakpoint>& list) {
  QList<CBreakpoint> out;
  for (const CBreakpoint& bp : list)
    if (!bp.IsDerived) out.append(bp);
  return out;
}

static void _WarnNoRecord() {
  char buf[256];
  LOG_GuiWarning(QString::fromUtf8(MSG_Format(148, buf, sizeof buf)));
}

CBreakpointState* CBreakpointState::Instance() {
  // The object is never deleted, so the listener registered in its constructor stays valid until
  // the process ends.
  static CBreakpointState* state = new CBreakpointState();
  return state;
}

CBreakpointState::CBreakpointState() {
  // An all-zero entry marks the end of a list for the look-ups, so the arrays must read as empty
  // before the first refresh.
  memset(m_devBps, 0, sizeof m_devBps);
  memset(m_devWps, 0, sizeof m_devWps);
  memset(m_devTps, 0, sizeof m_devTps);
  DEVEVT_AddListener(this);
}

// ---- Following the device -------------------------------------------------------------

void CBreakpointState::_ReadDevice() {
  if (CDevice* device = CDevice::Instance()) {
    device->CopyBreakpointList(m_devBps);
    device->CopyWatchpointList(m_devWps);
    device->CopyTracepointList(m_devTps);
  } else {
    // Without a device the lists become empty, so the sync steps that follow drop the address
    // records, data breakpoints and tracepoints while the source-line records stay.
    memset(m_devBps, 0, sizeof m_devBps);
    memset(m_devWps, 0, sizeof m_devWps);
    memset(m_devTps, 0, sizeof m_devTps);
  }
}

static bool _IsEmptyBP(const BP& bp) {
  static const char zero[sizeof(BP)] = {};
  // All bytes are compared, so an entry at address 0 still counts as present when another of its
  // fields is set.
  return memcmp(&bp, zero, sizeof zero) == 0;
}

int CBreakpointState::_FindDeviceEntry(U64 address) const {
  // The scan ends at the first all-zero entry and needs an exact address match; -1 tells the
  // callers to use their defaults.
  for (int i = 0; i < DEVICE_BP_MAX && !_IsEmptyBP(m_devBps[i]); i++)
    if (m_devBps[i].Addr == address) return i;
  return -1;
}

void CBreakpointState::Refresh() {
  emit AboutToChange();
  // The order matters: the address map is built from the fresh lists, and the source-line step
  // reads that map and marks records in it, so it has to come after. Listeners get Changed only
  // once all parts agree.
  _ReadDevice();
  _SyncAddressMap();
  _CacheInstructionTexts();
  _SyncSrcLocMap();
  _SyncWatchpoints();
  _SyncTracepoints();
  emit Changed();
}

void CBreakpointState::Update() {
  Refresh();
  _ReportDataBreakpointErrors();
  BP_RefreshSideBars();
}

void CBreakpointState::_ReportDataBreakpointErrors() const {
  for (const CWatchpoint& w : m_watchpoints) {
    const QString text = QString::fromLatin1(VXAPI::GetDataEventErrorText(w.ErrorCode));
    // An empty text means the data breakpoint carries no error to report.
    if (text.isEmpty()) continue;
    LOG_GuiError(QStringLiteral("Error setting data breakpoint @ 0x") + QString::number(w.Addr, 16).toUpper() +
                 QStringLiteral(": ") + text);
  }
}

void CBreakpointState::_ReadDeviceState(CBreakpoint* bp) const {
  if (bp->Address == ~0ull) return;
  const int i = _FindDeviceEntry(bp->Address);
  // An address the device does not list gets state, type and hit count 0 instead of keeping old
  // values.
  bp->State = i >= 0 ? m_devBps[i].State : 0;
  bp->ActualType = i >= 0 ? m_devBps[i].ImplType : 0;
  bp->HitCount = i >= 0 ? m_devBps[i].HitCnt : 0;
  bp->SourceText = INSTWALK_GetCachedText(bp->Address).simplified();
}

void CBreakpointState::_SyncAddressMap() {
  // Building a new map drops the records whose address the device no longer has in use.
  QMap<U64, CBreakpoint> fresh;
  // Code address -> source-line record, built only when an address without
  // a record of its own shows up.
  QHash<U64, BP_LINE_KEY> lineOf;
  bool lineOfBuilt = false;
  for (int i = 0; i < DEVICE_BP_MAX; i++) {
    if (!m_devBps[i].InUse) continue;
    const U64 address = m_devBps[i].Addr;
    // A known address keeps its condition, skip count and actions here; an unknown one yields a
    // default record without a location, which leads into the branch below.
    CBreakpoint bp = m_addrBreakpoints.value(address);
    if (!bp.HasLocation()) {
      const int k = _FindDeviceEntry(address);
      bp = CBreakpoint(address, k >= 0 ? (BP_STATES)m_devBps[k].State : BP_STATE_OFF,
                       k >= 0 ? (BP_TYPES)m_devBps[k].Type : BP_TYPE_ANY);
      // A source line's address the device takes only now (refused before,
      // or sent again on a new connection) carries the line's properties.
      if (!lineOfBuilt && !m_srcLocBreakpoints.isEmpty()) {
        for (auto s = m_srcLocBreakpoints.constBegin(); s != m_srcLocBreakpoints.constEnd(); ++s)
          for (U64 a : BP_GetSrcLocCodeAddrs(s->SrcLoc)) lineOf.insert(a, s.key());
        lineOfBuilt = true;
      }
      auto line = lineOf.constFind(address);
      if (line != lineOf.constEnd()) {
        // The type the device holds for this address is saved first, because the copy of the
        // line's record would overwrite it.
        const BP_TYPES type = (BP_TYPES)bp.PermittedType;
        bp = m_srcLocBreakpoints.value(*line);
        bp.Address = address;
        bp.SrcLoc = CSrcLoc();
        bp.IsDerived = 1;
        bp.PermittedType = type;
        // The condition came in with the copied record and not through UpdateByAddr, so the device
        // has to be told here to ask for a decision on hits.
        if (bp.HasCondition())
          if (CDevice* device = CDevice::Instance()) device->SetBreakpointEvalCond(address, 1);
      }
    }
    _ReadDeviceState(&bp);
    // Hidden entries get no record, though they remain in the copied device list.
    if (bp.State == BP_STATE_ON_HIDDEN) continue;
    fresh.insert(address, bp);
  }
  m_addrBreakpoints = fresh;
}

void CBreakpointState::_CacheInstructionTexts() {
  for (int i = 0; i < DEVICE_BP_MAX; i++) {
    if (!m_devBps[i].InUse) continue;
    const U64 address = m_devBps[i].Addr;
    if (!INSTWALK_GetCachedText(address).isEmpty()) continue;
    // The whole function is tried first, which can fill the cache for its other addresses too; the
    // single instruction is the fallback when that fails or leaves this address without text.
    if (INSTWALK_DisassembleFunction(address) != 0 || INSTWALK_GetCachedText(address).isEmpty())
      INSTWALK_DisassembleInst(address);
  }
}

void CBreakpointState::_SyncSrcLocMap() {
  const QList<BP_LINE_KEY> keys = m_srcLocBreakpoints.keys();
  for (const BP_LINE_KEY& key : keys) m_srcLocBreakpoints[key] = _AggregateSrcLoc(m_srcLocBreakpoints.value(key));
}

CBreakpoint CBreakpointState::_AggregateSrcLoc(const CBreakpoint& bp) {
  if (!bp.SrcLoc.IsValid()) return bp;
  const QList<CBreakpoint> derived = GetDerivedBreakpoints(bp);
  // The list holds copies, so the mark is set in the map itself. The index operator adds nothing,
  // since these addresses were just found there.
  for (const CBreakpoint& d : derived) m_addrBreakpoints[d.Address].IsDerived = 1;
  CBreakpoint result = bp;
  // With no address record the line keeps its stored state and type, so a breakpoint without code
  // does not lose them.
  if (!derived.isEmpty()) {
    result.State = derived[0].State;
    result.ActualType = derived[0].ActualType;
    for (int i = 1; i < derived.size(); i++) {
      // Each later address is compared with the first: two addresses in different states give
      // BP_STATE_MIXED, two equal ones keep the common state. The type is judged separately, so
      // one can be mixed without the other.
      if (derived[i].State != derived[0].State) result.State = BP_STATE_MIXED;
      if (derived[i].ActualType != derived[0].ActualType) result.ActualType = BP_TYPE_MIXED;
    }
  }
  return result;
}

void CBreakpointState::_SyncWatchpoints() {
  m_watchpoints.clear();
  for (int i = 0; i < DEVICE_BP_MAX; i++) {
    const CWatchpoint w = CWatchpoint::FromWP(m_devWps[i]);
    // Empty slots are skipped and the scan goes on, whereas the tracepoint list below ends at its
    // first empty entry.
    if (!w.IsEmpty()) m_watchpoints.append(w);
  }
}

void CBreakpointState::_SyncTracepoints() {
  m_tracepoints.clear();
  for (int i = 0; i < DEVICE_BP_MAX && !TP_IsEmpty(m_devTps[i]); i++) m_tracepoints.append(m_devTps[i]);
}

void CBreakpointState::Clear() {
  // With the path forgotten, the next program file opened counts as the first one and only
  // refreshes.
  m_lastProgramFile.clear();
  ResendAfterDownload = false;
  emit AboutToChange();
  m_addrBreakpoints.clear();
  m_srcLocBreakpoints.clear();
  m_watchpoints.clear();
  m_tracepoints.clear();
  emit Changed();
}

// ---- Edits -----------------------------------------------------------------------------

void CBreakpointState::SetSrcLocState(const CSrcLoc& loc, BP_STATES state, BP_TYPES type) {
  const BP_LINE_KEY key = BP_LineKey(loc);
  // An existing record is taken as the base, so its condition, skip count and actions survive a
  // change of state or type. Only the map changes here; no job is posted and no signal sent.
  CBreakpoint bp = m_srcLocBreakpoints.value(key);
  bp.SrcLoc = loc;
  bp.State = state;
  bp.PermittedType = type;
  bp.UpdateSourceText();
  m_srcLocBreakpoints.insert(key, bp);
}

void CBreakpointState::PutSrcLocRecord(const CBreakpoint& bp) {
  if (!bp.SrcLoc.IsValid()) return;
  CBreakpoint copy = bp;
  // A source-line record carries no address of its own. Unlike UpdateBySrcLoc, this method also
  // adds a record that is not there yet.
  copy.Address = ~0ull;
  copy.UpdateSourceText();
  m_srcLocBreakpoints.insert(BP_LineKey(bp.SrcLoc), copy);
}

void CBreakpointState::RemoveSrcLoc(const CSrcLoc& loc) { m_srcLocBreakpoints.remove(BP_LineKey(loc)); }

void CBreakpointState::ClearSrcLocBreakpoints() {
  // The loop runs over a copied list, because RemoveSrcLoc changes the map. Derived address
  // records stay, as they hold no source location.
  for (const CBreakpoint& bp : GetBreakpoints())
    if (bp.SrcLoc.IsValid()) RemoveSrcLoc(bp.SrcLoc);
}

void CBreakpointState::UpdateBySrcLoc(const CBreakpoint& bp) {
  if (!bp.SrcLoc.IsValid()) return;
  const BP_LINE_KEY key = BP_LineKey(bp.SrcLoc);
  if (!m_srcLocBreakpoints.contains(key)) {
    _WarnNoRecord();
    return;
  }
  CBreakpoint stored = bp;
  stored.UpdateSourceText();
  m_srcLocBreakpoints.insert(key, stored);
  // The edit is passed on to each code address of the line: with code at 0x100 and 0x200, two
  // derived copies are stored. An address without a record only brings the warning in
  // UpdateByAddr.
  for (U64 address : BP_GetSrcLocCodeAddrs(bp.SrcLoc)) {
    CBreakpoint copy = bp;
    copy.Address = address;
    copy.SrcLoc = CSrcLoc();
    copy.IsDerived = 1;
    UpdateByAddr(copy);
  }
}

void CBreakpointState::UpdateByAddr(const CBreakpoint& bp) {
  if (bp.Address == ~0ull) return;
  if (!m_addrBreakpoints.contains(bp.Address)) {
    _WarnNoRecord();
    return;
  }
  m_addrBreakpoints.insert(bp.Address, bp);
  if (CDevice* device = CDevice::Instance()) device->SetBreakpointEvalCond(bp.Address, bp.HasCondition() ? 1 : 0);
  const int i = _FindDeviceEntry(bp.Address);
  // The local copy follows at once, so readers of DeviceBreakpoints() see the new flag before the
  // next refresh.
  if (i >= 0) m_devBps[i].EvalCond = bp.HasCondition() ? 1 : 0;
}

void CBreakpointState::StoreLastValue(U64 address, U64 value) {
  auto it = m_addrBreakpoints.find(address);
  if (it == m_addrBreakpoints.end()) return;
  it->LastValue = value;
  // The source line whose derived record this is keeps it as well.
  for (auto s = m_srcLocBreakpoints.begin(); s != m_srcLocBreakpoints.end(); ++s)
    if (BP_GetSrcLocCodeAddrs(s->SrcLoc).contains(address)) s->LastValue = value;
}

// ---- Look-ups --------------------------------------------------------------------------

QList<CBreakpoint> CBreakpointState::GetBreakpoints() const {
  // A source-line breakpoint appears here next to its derived address records; BP_FilterNonDerived
  // removes the latter.
  QList<CBreakpoint> list = m_srcLocBreakpoints.values();
  list += m_addrBreakpoints.values();
  return list;
}

QList<CBreakpoint> CBreakpointState::GetDerivedBreakpoints(const CBreakpoint& bp) const {
  QList<CBreakpoint> list;
  if (!bp.SrcLoc.IsValid()) return list;
  for (U64 address : BP_GetSrcLocCodeAddrs(bp.SrcLoc)) {
    auto it = m_addrBreakpoints.find(address);
    // Addresses without a record are left out, so the list can be shorter than the line's address
    // list.
    if (it != m_addrBreakpoints.end()) list.append(*it);
  }
  return list;
}

CBreakpoint CBreakpointState::GetAddrBreakpoint(U64 address) const { return m_addrBreakpoints.value(address); }

CBreakpoint CBreakpointState::GetSrcLocBreakpoint(const CSrcLoc& loc) const {
  return m_srcLocBreakpoints.value(BP_LineKey(loc));
}

CBreakpoint CBreakpointState::FindBreakpoint(const QString& text) const {
  U64 address = 0;
  // Text that parses as hexadecimal is taken as an address, and a miss returns a default record
  // without trying it as a source location.
  if (BP_ParseHex(text, &address)) return m_addrBreakpoints.value(address);
  QString error;
  const CSrcLoc loc = BP_ParseSrcLocDescriptor(text, &error);
  if (!loc.IsValid()) return CBreakpoint();
  for (const CBreakpoint& bp : m_srcLocBreakpoints)
    if (bp.SrcLoc.SameLine(loc)) return bp;
  return CBreakpoint();
}

TP CBreakpointState::FindTracepoint(const QString& text) const {
  U64 address = 0;
  if (BP_ParseHex(text, &address)) {
    for (const TP& tp : m_tracepoints)
      if (tp.Addr == address) return tp;
    // As in FindBreakpoint, a hexadecimal text that matches nothing is not tried as a source
    // location.
    return TP_Cleared();
  }
  QString error;
  const CSrcLoc loc = BP_ParseSrcLocDescriptor(text, &error);
  if (loc.IsValid())
    for (const TP& tp : m_tracepoints)
      if (tp.File == loc.fileNo && tp.Line == loc.line) return tp;
  return TP_Cleared();
}

QWatchpoints BP_GetStoreItems(const QStringList& args) {
  QWatchpoints out;
  for (const CWatchpoint& w : CBreakpointState::Instance()->Watchpoints())
    if (w.MatchesArgList(args)) out.append(w);
  return out;
}

// ---- Device events ---------------------------------------------------------------------

// A job outside the counted ones that the device takes in its turn.
static void _PostUncounted(int type, U64 p0 = 0) {
  if (CDevice* device = BP_Device()) {
    // Value initialisation leaves the job fields not set below at zero.
    DEVICE_JOB job{};
    job.JobType = type;
    job.Param0 = p0;
    device->ScheduleJob(&job, 3);
  }
}

void CBreakpointState::OnDeviceJobProcessed(DEVICE_JOB* job) {
  CDeviceEventListener::OnDeviceJobProcessed(job);
  BP_OnJobFinished(job);
}

void CBreakpointState::OnDeviceConnectDone(CONNECT_MODES mode) {
  if (mode == CM_ATTACH || mode == CM_ATTACH_HALT) {
    BP_ResendAll();
  } else if (mode == CM_DOWNLOAD_RESET) {
    // When a program file is set, sending waits for OnProgramFileDownloaded; without one, the
    // lists go out at once. Other connect modes send nothing from here.
    if (BP_HasProgramFile()) ResendAfterDownload = true;
    else BP_ResendAll();
  }
}

void CBreakpointState::OnDeviceDisconnectDone() {
  _PostUncounted(JT_RESET_BPS);
  _PostUncounted(JT_RESET_TPS);
  Update();
}

void CBreakpointState::OnDeviceHaltDone(U64, HALT_REASONS) { Update(); }

void CBreakpointState::OnDeviceResetDone(U64, RESET_MODES) {
  _PostUncounted(JT_RESET_BPS);
  _PostUncounted(JT_RESET_TPS);
  _PostUncounted(JT_WRITE_VECTOR_CATCH, BP_GetVectorCatchMask());
}

void CBreakpointState::OnDeviceEvalBPCondition(U64 address) {
  const bool stop = BP_DecideHit(address);
  // The decision uses the address as reported, but the answer goes out with bit 0 cleared: 0x8001
  // is answered as 0x8000.
  if (CDevice* device = BP_Device()) device->NotifyBPCondition(address & ~1ull, stop);
}

void CBreakpointState::OnDeviceBPStateChanged() { Update(); }
void CBreakpointState::OnDeviceWPStateChanged() { Update(); }
void CBreakpointState::OnDeviceTPStateChanged() { Update(); }
void CBreakpointState::OnDeviceWriteAccess(bool) { Update(); }

// ---- The session's program -------------------------------------------------------------

void CBreakpointState::OnProgramFileOpened(const QString& path) {
  // The old path is read before it is replaced, since the choice below depends on both. Opening A,
  // A and then B refreshes, reapplies and then clears.
  const QString previous = m_lastProgramFile;
  m_lastProgramFile = path;
  if (!previous.isEmpty() && path == previous) BP_ReapplyAll();
  else if (!previous.isEmpty()) BP_ClearEverything();
  else Update();
}

void CBreakpointState::OnProgramFileDownloaded(const QString& path) {
  if (path.isEmpty() || !ResendAfterDownload) return;
  // The flag is used up before sending, so a later download on the same connection does not send
  // the lists again. An empty path returns earlier and leaves the flag waiting.
  ResendAfterDownload = false;
  BP_ResendAll();
}

void CBreakpointState::OnSysVarChanged(int id, I64 value) {
  if (id == VAR_BREAKPOINT_TYPE) BP_SetAllBreakpointsType((BP_TYPES)value);
}
