// devwp.cpp: the watchpoint (data breakpoint) and tracepoint lists,
// mirrored into the probe's data events and trace events while connected.
// Thread rule: device thread; FindTracepointByAddr from any thread (the
// tracepoint list is written under a small mutex).
#include <QMutexLocker>
#include <QString>
#include <cstdio>
#include <cstring>

#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/log.h"

namespace {

// Runs one probe library call under ProbeApiMutex and yields its result. The lock is dropped as
// soon as the call returns, so a sequence such as find, then clear, takes it once per step.
#define PROBE_CALL(expr)                             \
  [&] {                                              \
    QMutexLocker<QMutex> _probeLock(&ProbeApiMutex); \
    return PROBEAPI_Backend()->expr;                 \
  }()

// The command decides what the second argument of VxDebug_STRACE_Control points to: a TraceEvent
// for set, an I32 handle for clear, null for clear all.
enum { STRACE_CMD_SET_EVENT = 0, STRACE_CMD_CLR_EVENT = 1, STRACE_CMD_CLR_ALL_EVENTS = 2 };

bool _IsFree(const WP& w) { return w.InUse == 0; }

// The match condition alone identifies a watchpoint. State and ErrorCode are left out, so enabling
// or disabling one finds its existing entry.
bool _Same(const WP& a, const WP& b) {
  return a.Addr == b.Addr && a.AddrMask == b.AddrMask && a.Value == b.Value && a.ValueMask == b.ValueMask &&
         a.AccessType == b.AccessType && a.AccessSize == b.AccessSize;
}

// Bit 0 marks a write, bits 1 and 2 carry the size. A write-only word watchpoint gives 1 | 4 = 5.
U8 _Access(const WP& w) {
  U8 a = w.AccessType == AT_WRITE_ONLY ? 1 : 0;
  if (w.AccessSize == AW_HALF_WORD) a |= 2;
  if (w.AccessSize == AW_WORD) a |= 4;
  return a;
}

// A set bit makes the probe ignore the matching bit of _Access: bit 0 for read/write, bits 1 and 2
// (value 6) for any size. Read/write at any size gives 1 | 6 | 0x10 = 0x17.
U8 _AccessMask(const WP& w) {
  U8 m = w.AccessType == AT_READ_WRITE ? 1 : 0;
  if (w.AccessSize == AW_ANY) m |= 6;
  return (U8)(m | 0x10);
}

// Drops the upper half before extending, so a 32-bit mask 0xFFFFFFFF and its 64-bit form of all
// ones compare equal.
U64 _SignExtend32(U64 v) { return (U64)(I64)(I32)(U32)v; }

// The 40-byte trace event record of the probe library.
struct TraceEvent {
  U32 Size;
  U8 Type;
  U8 Op;
  U16 Zero;
  U64 Addr;
  U8 Reserved[24];
};
// 4 + 1 + 1 + 2 + 8 + 24 = 40 with Addr at offset 8, so no padding is needed. The size is also
// sent in the record itself.
static_assert(sizeof(TraceEvent) == 40, "trace event record");

}  // namespace

// ---- Watchpoint list -------------------------------------------------------------------

int CDevice::WpListGetInsertPos() const {
  for (int i = 0; i < DEVICE_BP_MAX; i++)
    if (_IsFree(m_wps[i])) return i;
  return -1;
}

// Scans every slot, because removing a watchpoint leaves a hole and used entries may follow free
// ones.
int CDevice::WpListFind(const WP& wp) const {
  for (int i = 0; i < DEVICE_BP_MAX; i++)
    if (!_IsFree(m_wps[i]) && _Same(m_wps[i], wp)) return i;
  return -1;
}

bool CDevice::WpListOccupied(int index) const { return index >= 0 && index < DEVICE_BP_MAX && !_IsFree(m_wps[index]); }

// An equal entry is overwritten in its own slot and the count stays; only a new condition takes
// the first free slot. Returns the slot index, or -1 when full. Takes m_bpListMu, so the caller
// must not hold it.
int CDevice::WpListInsert(const WP& wp) {
  int i = WpListFind(wp);
  if (i < 0) {
    i = WpListGetInsertPos();
    if (i < 0) {
      LogWarnMsg("data breakpoint list full");
      return -1;
    }
    m_wpCount = std::min(m_wpCount + 1, (I32)DEVICE_BP_MAX);
  }
  std::lock_guard<std::mutex> g(m_bpListMu);
  m_wps[i] = wp;
  m_wps[i].InUse = 1;
  return i;
}

// Frees the slot without moving the others, so indexes of the remaining watchpoints stay valid.
int CDevice::WpListRemove(int index) {
  if (!WpListOccupied(index)) return -1;
  std::lock_guard<std::mutex> g(m_bpListMu);
  m_wps[index] = WP{};
  if (m_wpCount > 0) m_wpCount--;
  return 0;
}

WP CDevice::WpListGet(int index) const { return WpListOccupied(index) ? m_wps[index] : WP{}; }

// Looks the watchpoint up by content, since no probe handle is kept for it in this list. Returns
// the handle of the first event whose address, data, masks and access all match, or -1.
int CDevice::FindProbeWPHandle(const WP& wp) {
  VEXO_WP_INFO info;
  // Index -1 with a null record asks for the number of events; the loop then reads them by index.
  const int n = PROBE_CALL(VxDebug_GetWPInfoEx(-1, nullptr));
  if (n <= 0) return -1;
  U64 addrMask = wp.AddrMask;
  // The size is folded into the address mask before comparing: a word watchpoint with mask 0 is
  // looked for with mask 3, a half word with mask 1.
  if (wp.AccessSize == AW_HALF_WORD) addrMask |= 1;
  if (wp.AccessSize == AW_WORD) addrMask |= 3;
  const U32 access = _Access(wp), accessMask = _AccessMask(wp);
  for (int i = 0; i < n; i++) {
    // Cleared for each entry so that nothing from the previous one can take part in the match.
    memset(&info, 0, sizeof info);
    info.SizeOfStruct = sizeof info;
    if (PROBE_CALL(VxDebug_GetWPInfoEx(i, &info)) < 0) continue;
    if ((U64)info.Addr != wp.Addr || (U64)info.Data != wp.Value) continue;
    if (_SignExtend32(info.AddrMask) != _SignExtend32(addrMask)) continue;
    if (_SignExtend32(info.DataMask) != _SignExtend32(wp.ValueMask)) continue;
    if (info.Access != access || info.AccessMask != accessMask) continue;
    return (int)info.Handle;
  }
  return -1;
}

// Brings the probe in line with wp.State, then stores the record. Off removes it; disabled keeps
// it listed but takes its event from the probe. wp is changed in place, so the caller sees
// ErrorCode and a State that may have been turned to disabled.
int CDevice::SetWatchpoint(WP& wp) {
  if (wp.State == BP_STATE_OFF) return ClearWatchpoint(wp);
  // A full list refuses the record before the probe hears of it.
  if (WpListFind(wp) < 0 && WpListGetInsertPos() < 0) {
    LogWarnMsg("data breakpoint list full");
    wp.ErrorCode = -1;
    return -1;
  }
  if (IsConnected()) {
    const int handle = FindProbeWPHandle(wp);
    // An event is created only if the probe has no matching one, so setting the same watchpoint
    // twice does not use up a second event.
    if (handle < 0) {
      if (wp.State == BP_STATE_ON || wp.State == BP_STATE_ON_HIDDEN) {
        VEXO_DATA_EVENT e;
        memset(&e, 0, sizeof e);
        e.SizeOfStruct = sizeof e;
        e.Type = VEXO_DATA_EVENT_TYPE_BP;
        e.Addr = (U32)wp.Addr;
        e.AddrMask = (U32)wp.AddrMask;
        e.Data = (U32)wp.Value;
        e.DataMask = (U32)wp.ValueMask;
        e.Access = _Access(wp);
        e.AccessMask = _AccessMask(wp);
        U32 h = 0;
        const int r = PROBE_CALL(VxDebug_SetDataEvent(&e, &h));
        if (r < 0) {
          wp.ErrorCode = r;
          // The refused watchpoint still goes into the list below, but as disabled, so the list
          // does not show it as active.
          wp.State = BP_STATE_DISABLED;
          _Warn("SetWatchpoint: VEXO API call failed with error code %d", r);
        } else {
          wp.ErrorCode = 0;
        }
      }
    } else if (wp.State == BP_STATE_DISABLED) {
      const int r = PROBE_CALL(VxDebug_ClrDataEvent((U32)handle));
      if (r != 0) {
        wp.ErrorCode = r;
        LogWarnMsg("SetWatchpoint: VEXO API call failed");
      }
    }
  }
  WpListInsert(wp);
  return wp.ErrorCode;
}

// Returns how many calls gave 0, looking at no more than DEVICE_BP_MAX records. A null array or
// zero count gives 0.
int CDevice::SetWatchpoints(U32 count, WP* wps) {
  if (!wps || !count) return 0;
  int n = 0;
  for (U32 i = 0; i < count && i < DEVICE_BP_MAX; i++)
    if (SetWatchpoint(wps[i]) == 0) n++;
  return n;
}

// Returns -1 only when the probe refuses to clear. Being disconnected or finding no matching event
// counts as success, as there is nothing to undo.
int CDevice::_ClearProbeWP(const WP& wp) {
  if (!IsConnected()) return 0;
  const int handle = FindProbeWPHandle(wp);
  if (handle >= 0 && PROBE_CALL(VxDebug_ClrDataEvent((U32)handle)) != 0) {
    LogWarnMsg("ClearWatchpoint: VEXO API call failed");
    return -1;
  }
  return 0;
}

// The probe goes first: if it refuses, the entry stays listed and still mirrors the event.
// Clearing a watchpoint that is not listed returns 0.
int CDevice::ClearWatchpoint(const WP& wp) {
  if (_ClearProbeWP(wp) != 0) return -1;
  const int i = WpListFind(wp);
  if (i >= 0) WpListRemove(i);
  return 0;
}

int CDevice::ClearWatchpoints(U32 count, const WP* wps) {
  if (!wps || !count) return 0;
  int n = 0;
  for (U32 i = 0; i < count; i++)
    if (ClearWatchpoint(wps[i]) == 0) n++;
  return n;
}

int CDevice::ClearAllWatchpoints() {
  // A handle of all ones clears every data event in one call. On failure the list is left as it
  // was.
  if (IsConnected() && PROBE_CALL(VxDebug_ClrDataEvent(~0u)) != 0) {
    LogWarnMsg("ClearAllWatchpoints: VEXO API call failed");
    return -1;
  }
  std::lock_guard<std::mutex> g(m_bpListMu);
  for (WP& w : m_wps) w = WP{};
  m_wpCount = 0;
  return 0;
}

// Removes the entries in the given state and returns their number; one the probe refuses to clear
// is kept and skipped. Removing inside the forward loop works because watchpoint slots do not
// shift.
int CDevice::ClearAllWatchpoints(BP_STATES state) {
  int n = 0;
  for (int i = 0; i < DEVICE_BP_MAX; i++) {
    if (_IsFree(m_wps[i]) || m_wps[i].State != (U32)state) continue;
    if (_ClearProbeWP(m_wps[i]) != 0) continue;
    WpListRemove(i);
    n++;
  }
  return n;
}

// ---- Tracepoint list --------------------------------------------------------------------

int CDevice::TpListGetInsertPos() const {
  for (int i = 0; i < DEVICE_BP_MAX; i++)
    if (!m_tps[i].InUse) return i;
  return -1;
}

// The address alone is the key, and the search stops at the first free slot, so used entries must
// stay packed from index 0. Takes no lock itself, because TpListInsert calls it with m_tpMu
// already held.
int CDevice::TpListFind(const TP& tp) const {
  for (int i = 0; i < DEVICE_BP_MAX && m_tps[i].InUse; i++)
    if (m_tps[i].Addr == tp.Addr) return i;
  return -1;
}

bool CDevice::TpListOccupied(int index) const { return index >= 0 && index < DEVICE_BP_MAX && m_tps[index].InUse; }

int CDevice::TpListInsert(const TP& tp) {
  std::lock_guard<std::mutex> g(m_tpMu);
  int i = TpListFind(tp);
  if (i < 0) {
    i = TpListGetInsertPos();
    if (i < 0) {
      LogWarnMsg("tracepoint list full");
      return -1;
    }
    m_tpCount = std::min(m_tpCount + 1, (I32)DEVICE_BP_MAX);
  }
  m_tps[i] = tp;
  m_tps[i].InUse = 1;
  return i;
}

int CDevice::TpListRemove(int index) {
  std::lock_guard<std::mutex> g(m_tpMu);
  if (!TpListOccupied(index)) return -1;
  // Closes the gap to keep the list packed: removing index 0 from A, B, C leaves B, C. Any index
  // held from before the call may now name another entry.
  for (int i = index; i < DEVICE_BP_MAX - 1; i++) m_tps[i] = m_tps[i + 1];
  m_tps[DEVICE_BP_MAX - 1] = TP{};
  if (m_tpCount > 0) m_tpCount--;
  return 0;
}

// Returns a copy made under the lock, since a slot can shift or be rewritten once the mutex is
// released. No match gives a default TP.
TP CDevice::FindTracepointByAddr(U64 address) const {
  std::lock_guard<std::mutex> g(m_tpMu);
  for (int i = 0; i < DEVICE_BP_MAX && m_tps[i].InUse; i++)
    if (m_tps[i].Addr == address) return m_tps[i];
  return TP{};
}

int CDevice::SetTracepoint(TP& tp) {
  if (tp.State == BP_STATE_OFF) return ClearTracepoint(tp);
  const int existing = TpListFind(tp);
  if (existing < 0 && TpListGetInsertPos() < 0) {
    LogWarnMsg("tracepoint list full");
    return -1;
  }
  int result = 0;
  if (IsConnected() && tp.State == BP_STATE_DISABLED) {
    // ClearTracepoint overwrites its argument with the listed record, so a copy is passed to keep
    // the caller's new settings for the insert below.
    TP copy = tp;
    if (ClearTracepoint(copy) == -1) LogErrorMsg("SetTracepoint: VEXO API call failed");
    tp.Handle = -1;
  } else if (IsConnected() && tp.State == BP_STATE_ON) {
    // Set again: the event the probe holds for this address goes first, so
    // one address keeps one trace event.
    if (existing >= 0 && m_tps[existing].Handle != -1) {
      I32 h = m_tps[existing].Handle;
      PROBE_CALL(VxDebug_STRACE_Control(STRACE_CMD_CLR_EVENT, &h));
      // Locked only after the probe call and released with this block; TpListRemove and
      // TpListInsert below take the same mutex.
      std::lock_guard<std::mutex> g(m_tpMu);
      m_tps[existing].Handle = -1;
    }
    TraceEvent e;
    memset(&e, 0, sizeof e);
    e.Size = sizeof e;
    e.Op = tp.Op ? 1 : 0;
    e.Addr = tp.Addr;
    const int r = PROBE_CALL(VxDebug_STRACE_Control(STRACE_CMD_SET_EVENT, &e));
    if (r < 0) {
      // The old event is already gone, so the old entry is dropped too. The insert below then
      // lists the tracepoint again, at the end, as disabled and without a handle, while the result
      // is -1.
      const int i = TpListFind(tp);
      if (i >= 0) TpListRemove(i);
      tp.State = BP_STATE_DISABLED;
      tp.Handle = -1;
      char text[96];
      snprintf(text, sizeof text, "Vexo API call failed: set tracepoint at %X", (unsigned)tp.Addr);
      LOG_GuiError(QString::fromLatin1(text));
      result = -1;
    } else {
      // A non-negative result is the event handle, needed later to clear this one event.
      tp.Handle = r;
    }
  }
  TpListInsert(tp);
  return result;
}

int CDevice::SetTracepoints(U32 count, TP* tps) {
  if (!tps || !count) return 0;
  int n = 0;
  for (U32 i = 0; i < count && i < DEVICE_BP_MAX; i++)
    if (SetTracepoint(tps[i]) >= 0) n++;
  return n;
}

int CDevice::ClearTracepoint(TP& tp) {
  if (m_tpCount <= 1) return ClearAllTracepoints();
  const int i = TpListFind(tp);
  if (i >= 0) {
    // Fetches the stored handle, which the caller's record may lack. The entry leaves the list
    // before the probe is asked, and a refusal does not put it back.
    tp = m_tps[i];
    TpListRemove(i);
  }
  if (IsConnected() && tp.Handle != -1) {
    I32 h = tp.Handle;
    if (PROBE_CALL(VxDebug_STRACE_Control(STRACE_CMD_CLR_EVENT, &h)) < 0) {
      char text[96];
      snprintf(text, sizeof text, "Vexo API call failed: clear tracepoint at %llX", (unsigned long long)tp.Addr);
      LOG_GuiError(QString::fromLatin1(text));
      return -1;
    }
  }
  return 0;
}

int CDevice::ClearTracepoints(U32 count, TP* tps) {
  if (!tps) return 0;
  int n = 0;
  for (U32 i = 0; i < count; i++)
    if (ClearTracepoint(tps[i]) == 0) n++;
  return n;
}

int CDevice::ClearAllTracepoints() {
  if (IsConnected()) {
    const int r = PROBE_CALL(VxDebug_STRACE_Control(STRACE_CMD_CLR_ALL_EVENTS, nullptr));
    if (r != 0) {
      LogWarnMsg("ClearAllTracepoints: VEXO API call failed");
      return r;
    }
  }
  std::lock_guard<std::mutex> g(m_tpMu);
  for (TP& t : m_tps) t = TP{};
  m_tpCount = 0;
  return 0;
}

// Forgets the probe handles but keeps the tracepoints, without calling the probe. With Handle at
// -1, the next SetTracepoint creates a new event and does not try to clear an old one.
int CDevice::ResetTracepoints() {
  std::lock_guard<std::mutex> g(m_tpMu);
  for (int i = 0; i < m_tpCount && i < DEVICE_BP_MAX; i++) m_tps[i].Handle = -1;
  return 0;
}

// ---- The lists as the GUI reads them ----------------------------------------------------

void CDevice::CopyWatchpointList(WP* out) const {
  std::lock_guard<std::mutex> g(m_bpListMu);
  memcpy(out, m_wps, sizeof m_wps);
}

void CDevice::CopyTracepointList(TP* out) const {
  std::lock_guard<std::mutex> g(m_tpMu);
  memcpy(out, m_tps, sizeof m_tps);
}
