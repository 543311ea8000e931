// gdbbp.cpp: breakpoint and watchpoint records with their handles, and
// their insertion and removal with Z/z packets or monitor commands.
#include "device/gdb/gdbbp.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "device/gdb/gdbpacket.h"
#include "device/gdb/gdbrun.h"
#include "device/gdb/gdbsession.h"

// Keeps the breakpoints and watchpoints that the debugger asked for and carries them to the GDB
// server. Each kind has a map of records by handle and an index from address to handle, and both
// must change together. Adding or deleting always updates the records, but talks to the server
// only while GDB_Running is set, inside a GDB_EnterHalted and GDB_LeaveHalted pair. Insertion and
// removal then use either monitor commands or Z/z packets, as the server's features decide. The
// answer to the latest insertion is kept in shared variables, from which the warning about a
// refusal is built.
std::map<I32, GDB_BREAKPOINT> GDB_Breakpoints;
std::map<U64, I32> GDB_BreakpointsByAddr;
std::map<I32, GDB_WATCHPOINT> GDB_Watchpoints;
std::map<U64, I32> GDB_WatchpointsByAddr;
// Breakpoints and watchpoints draw from this one counter.
I32 GDB_NextHandle = 1;

namespace {

I32 _TakeHandle(void) {
  I32 h = GDB_NextHandle;
  // The counter wraps from 0x7FFFFFFE back to 1, so a handle is never 0 or negative. Op_FindBP
  // relies on this for its "none" answer, and the clear calls for 0xFFFFFFFF, which is -1 as an
  // I32.
  GDB_NextHandle = GDB_NextHandle >= 0x7FFFFFFE ? 1 : GDB_NextHandle + 1;
  return h;
}

// Reads the server's number from a monitor reply: 0 with a positive number,
// -2 reply "OK" or not hexadecimal text, -3 no positive decimal number.
int _ServerNumber(const std::string& reply, I32* number) {
  std::string text;
  // "OK" is tested first because it confirms the command but carries no number, and without the
  // number the entry could not be removed by monitor command later.
  if (reply == "OK" || GDB_DecodeHexText(reply, &text, true) < 0) return -2;
  GDB_LogExchange(1, text.c_str());
  char* end = nullptr;
  long v = strtol(text.c_str(), &end, 10);
  // Only the start of the text has to be a number, so a line end after it does no harm: the reply
  // "330A" decodes to "3" and a newline, and gives 3.
  if (end == text.c_str() || v <= 0 || v > 0x7FFFFFFF) return -3;
  *number = (I32)v;
  return 0;
}

// "OK" plain or as hexadecimal text.
bool _MonitorOk(const std::string& reply, bool* empty) {
  // The caller is told about an empty reply separately, as that is how a GDB server answers a
  // command it does not know.
  if (empty) *empty = reply.empty();
  if (reply == "OK") return true;
  std::string text;
  if (GDB_DecodeHexText(reply, &text, true) < 0) return false;
  GDB_LogExchange(1, text.c_str());
  return text == "OK";
}

// The server's answer to the last insertion, for the refusal warning.
std::string _lastInsertReply;
bool _lastInsertAnswered = false;

int _ExchangeOk(const std::string& cmd) {
  std::string reply;
  const bool answered = GDB_Exchange(cmd.c_str(), &reply) == 0;
  // The reply is saved on failure too, since that is when _ReportRefusal needs it. Removals also
  // pass through here and overwrite it, which is why each insertion clears both variables first.
  _lastInsertReply = reply;
  _lastInsertAnswered = answered;
  return (answered && reply == "OK") ? 0 : -1;
}

// One warning per refused insertion: what, where and the server's answer.
int _ReportRefusal(int result, const char* what, U64 addr) {
  if (result >= 0) return result;
  std::string text = std::string(what) + " @ 0x" + GDB_Hex(addr) + " could not be inserted: ";
  // No answer, an empty answer and an error text are three different causes, and the warning names
  // the one that applies. The server's text is cut to 64 characters to keep the message short.
  if (!_lastInsertAnswered) text += "no answer from the GDB server";
  else if (_lastInsertReply.empty()) text += "the GDB server does not support it";
  else text += "the GDB server answered \"" + _lastInsertReply.substr(0, 64) + "\"";
  GDB_WarnOut(text.c_str());
  return result;
}

// A Z/z length for a watchpoint: "any size" goes out as 1, which servers
// accept (QEMU refuses 0 with E22).
I32 _WireLength(const GDB_WATCHPOINT& wp) { return wp.length > 0 ? wp.length : 1; }

}  // namespace

// --- breakpoints ------------------------------------------------------------------------

int GDB_AddBreakpoint(U64 addr, U32 typeFlags, I32* handle) {
  GDB_BREAKPOINT* bp = nullptr;
  auto a = GDB_BreakpointsByAddr.find(addr);
  // There is one record per address. Adding a breakpoint where one exists keeps its handle and
  // overwrites its type, so handles given out earlier stay valid.
  if (a != GDB_BreakpointsByAddr.end() && a->second >= 0) {
    auto it = GDB_Breakpoints.find(a->second);
    if (it == GDB_Breakpoints.end()) return 0;
    bp = &it->second;
  } else {
    I32 h = _TakeHandle();
    bp = &GDB_Breakpoints[h];
    bp->handle = h;
  }
  if (handle) *handle = bp->handle;
  bp->addr = addr;
  bp->typeFlags = typeFlags;
  // No server number is known until a monitor insertion returns one; with Z packets it stays -1.
  bp->serverNum = -1;
  // Everything that is not explicitly a software breakpoint, once the mode bits are masked out, is
  // requested as a hardware one.
  bp->zType = (typeFlags & ~VEXO_BP_MODE_MASK) == VEXO_BP_TYPE_SW ? GDB_Z_SOFTWARE : GDB_Z_HARDWARE;
  U32 mode = typeFlags & VEXO_BP_MODE_MASK;
  if (mode == GDB_BP_MODE_ARM) bp->kind = GDB_BP_KIND_ARM;
  else if (mode == GDB_BP_MODE_THUMB) bp->kind = GDB_BP_KIND_THUMB;
  else {
    const GDB_SERVICES* s = GDB_GetServices();
    // Without an explicit mode the instruction length at the address serves as the kind. If the
    // instLen service is not set, the kind is 0.
    bp->kind = s->instLen ? (I32)s->instLen(addr) : 0;
  }
  GDB_BreakpointsByAddr[addr] = bp->handle;
  if (GDB_Running) {
    GDB_EnterHalted();
    // The result is not used: the record stays and the function returns 0 even if the server
    // refuses. The user learns of it from the warning.
    GDB_InsertBreakpoint(bp);
    GDB_LeaveHalted(true);
  }
  return 0;
}

int GDB_DeleteBreakpoint(I32 handle) {
  auto it = GDB_Breakpoints.find(handle);
  if (it == GDB_Breakpoints.end()) return -1;
  // A copy is needed because the record is erased before the removal is sent, and the removal
  // still reads its address, type and server number.
  GDB_BREAKPOINT bp = it->second;
  GDB_Breakpoints.erase(it);
  auto a = GDB_BreakpointsByAddr.find(bp.addr);
  if (a != GDB_BreakpointsByAddr.end() && a->second == handle) GDB_BreakpointsByAddr.erase(a);
  int r = 0;
  if (GDB_Running) {
    GDB_EnterHalted();
    // A failure here is returned although the record is already gone, so calling again with the
    // same handle only gives the -1 of an unknown handle.
    r = GDB_RemoveBreakpoint(&bp);
    GDB_LeaveHalted(true);
  }
  return r;
}

int GDB_InsertBreakpoint(GDB_BREAKPOINT* bp) {
  // Without this reset, an insertion that fails before any reply arrives would be reported with
  // the answer to an earlier one.
  _lastInsertReply.clear();
  _lastInsertAnswered = false;
  const int r = GDB_Feature("qRcmdBreakpoint") == 1 ? GDB_InsertBreakpointMonitor(bp) : GDB_InsertBreakpointZ(bp);
  return _ReportRefusal(r, "Breakpoint", bp->addr);
}

int GDB_RemoveBreakpoint(GDB_BREAKPOINT* bp) {
  // The choice must follow the same feature as the insertion: clrbp needs the number that setbp
  // returned, while a z packet needs the type, address and kind.
  return GDB_Feature("qRcmdBreakpoint") == 1 ? GDB_RemoveBreakpointMonitor(bp) : GDB_RemoveZ(bp->zType, bp->addr, bp->kind);
}

int GDB_InsertBreakpointMonitor(GDB_BREAKPOINT* bp) {
  // Thumb breakpoints carry the extra argument 0x01; any other kind sends the address alone.
  std::string cmd = "setbp 0x" + GDB_Hex(bp->addr) + (bp->kind == GDB_BP_KIND_THUMB ? " 0x01" : "");
  std::string reply;
  if (GDB_MonitorCommand(cmd, &reply) != 0) return -1;
  _lastInsertReply = reply;
  _lastInsertAnswered = true;
  I32 n = -1;
  int r = _ServerNumber(reply, &n);
  if (r == 0) bp->serverNum = n;
  return r;
}

int GDB_InsertBreakpointZ(GDB_BREAKPOINT* bp) {
  // The kind passes through U32 so that a negative value would not be widened to 64 bits of
  // leading ones in the packet.
  return _ExchangeOk("Z" + GDB_Hex((U64)bp->zType) + "," + GDB_Hex(bp->addr) + "," + GDB_Hex((U64)(U32)bp->kind));
}

int GDB_RemoveBreakpointMonitor(GDB_BREAKPOINT* bp) {
  std::string reply;
  if (GDB_MonitorCommand("clrbp " + std::to_string(bp->serverNum), &reply) != 0 || reply != "OK") return -1;
  bp->serverNum = -1;
  return 0;
}

int GDB_RemoveZ(I32 zType, U64 addr, I32 kindOrLength) {
  // The server finds the entry by these three values, so they must equal those of the Z packet.
  // Watchpoints use this too, with their length in place of the kind.
  return _ExchangeOk("z" + GDB_Hex((U64)zType) + "," + GDB_Hex(addr) + "," + GDB_Hex((U64)(U32)kindOrLength));
}

int GDB_GetBreakpointInfo(I32 index, VEXO_BP_INFO* info) {
  const int count = (int)GDB_Breakpoints.size();
  if (!info) return count;
  const GDB_BREAKPOINT* bp = nullptr;
  // An index from 1 to count - 1 selects by position in handle order, counted from 0: with three
  // records, index 1 gives the second. Index 0 and indexes out of range fall through to a search
  // by the handle that the caller put into info.
  if (index >= 1 && index < count) {
    auto it = GDB_Breakpoints.begin();
    std::advance(it, index);
    bp = &it->second;
  }
  if (!bp) {
    auto it = GDB_Breakpoints.find((I32)info->Handle);
    if (it != GDB_Breakpoints.end()) bp = &it->second;
  }
  // If nothing matched, info stays unchanged and only the count is returned.
  if (bp) {
    info->Handle = (U32)bp->handle;
    // This field holds just the low 32 bits; the full address is in Addr64.
    info->Addr = (U32)bp->addr;
    info->Type = bp->typeFlags;
    info->ImpFlags = (U32)bp->zType;
    info->UseCnt = 1;
    info->Disabled = 0;
    info->Addr64 = bp->addr;
  }
  return count;
}

void GDB_DeleteAllBreakpoints(void) {
  // Only the records go; nothing is sent to the server.
  GDB_Breakpoints.clear();
  GDB_BreakpointsByAddr.clear();
}

// --- watchpoints ---------------------------------------------------------------------------

int GDB_AddWatchpoint(const VEXO_DATA_EVENT* event, I32* handle) {
  if (!event || event->Type != VEXO_DATA_EVENT_TYPE_BP) return -1;
  GDB_WATCHPOINT* wp = nullptr;
  auto a = GDB_WatchpointsByAddr.find(event->Addr);
  if (a != GDB_WatchpointsByAddr.end() && a->second >= 0) {
    auto it = GDB_Watchpoints.find(a->second);
    if (it == GDB_Watchpoints.end()) return -1;
    wp = &it->second;
  } else {
    I32 h = _TakeHandle();
    wp = &GDB_Watchpoints[h];
    wp->handle = h;
  }
  if (handle) *handle = wp->handle;
  wp->serverNum = -1;
  wp->addr = event->Addr;
  wp->addrMask = event->AddrMask;
  wp->data = event->Data;
  wp->dataMask = event->DataMask;
  wp->access = event->Access;
  wp->accessMask = event->AccessMask;
  // Access mask bit 0: reads and writes alike.
  if (event->AccessMask & 1) wp->zType = GDB_Z_ACCESS;
  else wp->zType = (event->Access & VEXO_DE_ACC_WRITE) ? GDB_Z_WRITE : GDB_Z_READ;
  // Bits 1 and 2 of Access give the size, and setting both in the mask means that any size
  // matches. Otherwise 0, 2 and 4 stand for 1, 2 and 4 bytes, so an Access with bit 2 set and bit
  // 1 clear watches a word. Length 0 means any size.
  if ((event->AccessMask & 6) == 6) {
    wp->length = 0;
  } else {
    switch (event->Access & 6) {
      case 0: wp->length = 1; break;
      case 2: wp->length = 2; break;
      case 4: wp->length = 4; break;
      default: wp->length = 0; break;
    }
  }
  GDB_WatchpointsByAddr[wp->addr] = wp->handle;
  if (GDB_Running) {
    GDB_EnterHalted();
    GDB_InsertWatchpoint(wp);
    GDB_LeaveHalted(true);
  }
  return 0;
}

int GDB_DeleteWatchpoint(I32 handle) {
  auto it = GDB_Watchpoints.find(handle);
  if (it == GDB_Watchpoints.end()) return -1;
  GDB_WATCHPOINT wp = it->second;
  GDB_Watchpoints.erase(it);
  auto a = GDB_WatchpointsByAddr.find(wp.addr);
  if (a != GDB_WatchpointsByAddr.end() && a->second == handle) GDB_WatchpointsByAddr.erase(a);
  if (GDB_Running) {
    GDB_EnterHalted();
    // The outcome of the removal is not passed on: 0 says only that the handle was known.
    GDB_RemoveWatchpoint(&wp);
    GDB_LeaveHalted(true);
  }
  return 0;
}

int GDB_DeleteAllWatchpointsOnTarget(void) {
  int r = 0;
  if (GDB_Running) {
    GDB_EnterHalted();
    // The target has to be served before the records are cleared, since with z packets the removal
    // walks through them. The records go even if it fails, and the result is then 1.
    r = GDB_RemoveAllWatchpoints();
    GDB_LeaveHalted(true);
  }
  GDB_DeleteAllWatchpoints();
  return r == 0 ? 0 : 1;
}

int GDB_InsertWatchpoint(GDB_WATCHPOINT* wp) {
  _lastInsertReply.clear();
  _lastInsertAnswered = false;
  const int r = GDB_Feature("qRcmdWatchpoint") == 1 ? GDB_InsertWatchpointMonitor(wp) : GDB_InsertWatchpointZ(wp);
  return _ReportRefusal(r, "Data breakpoint", wp->addr);
}

int GDB_InsertWatchpointZ(GDB_WATCHPOINT* wp) {
  // A mask of all ones means that the data value is ignored. A Z packet has no field for a value,
  // so any other mask is reported as unsupported, and the watchpoint is still inserted without the
  // condition.
  if (wp->dataMask != 0xFFFFFFFFu) {
    std::string text = "Feature not supported by GDB server: Setting data break point with value condition (address=0x" +
                       GDB_Hex(wp->addr) + ").";
    GDB_ReportUnsupported(text.c_str());
  }
  return _ExchangeOk("Z" + GDB_Hex((U64)wp->zType) + "," + GDB_Hex(wp->addr) + "," + GDB_Hex((U64)_WireLength(*wp)));
}

int GDB_InsertWatchpointMonitor(GDB_WATCHPOINT* wp) {
  // The command carries the size, with bd serving both 4 bytes and any size. The direction is left
  // empty when reads and writes both count. Unlike the Z packet, this form sends the data value
  // and its mask.
  const char* cmd = wp->length == 1 ? "bdb" : wp->length == 2 ? "bdh" : "bd";
  const char* dir = wp->zType == GDB_Z_WRITE ? "w" : wp->zType == GDB_Z_READ ? "r" : "";
  std::string text = std::string(cmd) + " " + dir + " 0x" + GDB_Hex(wp->addr) + ",0x" + GDB_Hex(wp->data) + ",0x" +
                     GDB_Hex(wp->dataMask);
  std::string reply;
  if (GDB_MonitorCommand(text, &reply) != 0) return -1;
  _lastInsertReply = reply;
  _lastInsertAnswered = true;
  I32 n = -1;
  int r = _ServerNumber(reply, &n);
  if (r == 0) wp->serverNum = n;
  return r;
}

int GDB_RemoveWatchpoint(GDB_WATCHPOINT* wp) {
  if (GDB_Feature("qRcmdWatchpoint") == 1) return GDB_RemoveWatchpointMonitor(wp);
  return GDB_RemoveZ(wp->zType, wp->addr, _WireLength(*wp));
}

int GDB_RemoveWatchpointMonitor(GDB_WATCHPOINT* wp) {
  std::string reply;
  if (GDB_MonitorCommand("clrwp " + std::to_string(wp->serverNum), &reply) != 0) return -1;
  if (!_MonitorOk(reply, nullptr)) return -1;
  wp->serverNum = -1;
  return 0;
}

int GDB_RemoveAllWatchpointsMonitor(void) {
  std::string reply;
  if (GDB_MonitorCommand("clrwp", &reply) != 0) return -1;
  bool empty = false;
  // An empty reply gives -2 and any other refusal -1, although GDB_RemoveAllWatchpoints reduces
  // both to -1.
  if (!_MonitorOk(reply, &empty)) return empty ? -2 : -1;
  // The single command removed every entry on the server, so none of the stored numbers may be
  // used again.
  for (auto& kv : GDB_Watchpoints) kv.second.serverNum = -1;
  return 0;
}

int GDB_RemoveAllWatchpoints(void) {
  if (GDB_Feature("qRcmdWatchpoint") == 1) return GDB_RemoveAllWatchpointsMonitor() == 0 ? 0 : -1;
  int result = 0;
  for (auto& kv : GDB_Watchpoints) {
    // A failed removal is remembered but does not end the loop, so that as few watchpoints as
    // possible stay on the target.
    if (GDB_RemoveZ(kv.second.zType, kv.second.addr, _WireLength(kv.second)) != 0) result = -1;
  }
  return result;
}

int GDB_GetWatchpointInfo(I32 position, VEXO_WP_INFO* info) {
  const int count = (int)GDB_Watchpoints.size();
  // The position counts from 0, and there is no search by handle as for breakpoints. A null info
  // or a position out of range is a plain query for the count.
  if (!info || position < 0 || position >= count) return count;
  auto it = GDB_Watchpoints.begin();
  std::advance(it, position);
  const GDB_WATCHPOINT& wp = it->second;
  info->SizeOfStruct = 48;
  info->Handle = (U32)wp.handle;
  info->Addr = (U32)wp.addr;
  info->AddrMask = wp.addrMask;
  info->Data = wp.data;
  info->DataMask = wp.dataMask;
  info->Access = wp.access;
  info->AccessMask = wp.accessMask;
  info->HitCnt = 0;
  return count;
}

void GDB_DeleteAllWatchpoints(void) {
  GDB_Watchpoints.clear();
  GDB_WatchpointsByAddr.clear();
}
