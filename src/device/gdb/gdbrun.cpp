// gdbrun.cpp: halt, step, resume and reset over GDB, the halt poll, the
// out-of-band handler, and halted access for servers that take no packet
// while the target runs.
#include "device/gdb/gdbrun.h"

#include <cstring>
#include <string>

#include "device/gdb/gdbbp.h"
#include "device/gdb/gdbpacket.h"
#include "device/gdb/gdbregs.h"
#include "device/gdb/gdbsession.h"
#include "device/gdb/gdbwatch.h"

U8 GDB_Running = 0;
U8 GDB_AwaitingStop = 0;
U8 GDB_StopSeen = 0;
U8 GDB_HaltRequested = 0;

namespace {

struct HaltedAccess {
  int depth = 0;          // nesting of GDB_EnterHalted
  int result = 0;         // result of the outermost enter
  bool stoppedHere = false;  // the outermost enter sent the halt byte
  I32 signal = 0;         // signal of the stop reply it received
};
HaltedAccess _access;

std::string _resetCommand;  // the monitor reset that worked on this connection

// The last stop reply reported a data watchpoint. Servers stop before the
// watched access completes; the halt is reported after stepping over it.
bool _stopAtWatchpoint = false;

bool _IsStopPayload(const U8* p, I32 n) {
  return n >= 3 && (p[0] == 'S' || p[0] == 'T') && p[1] >= '0' && p[1] <= '9' && p[2] >= '0' && p[2] <= '9';
}

// Sends the halt byte; false (connection marked lost) when it cannot go out.
bool _SendHaltByte(void) {
  const U8 b = 0x03;
  int n = GDB_SendRaw(&b, 1);
  GDB_Log("> 'Ctrl-C'");
  if (n == 1) return true;
  GDB_MarkConnectionLost();
  return false;
}

// Notes whether a stop reply names a watchpoint ("watch", "rwatch" or
// "awatch" among its key:value pairs).
void _NoteStopReply(const std::string& reply) {
  std::string text;
  if (GDB_ParseStopReply(reply, nullptr, &text) != 0) return;
  bool watch = false;
  size_t at = 0;
  while (at < text.size() && !watch) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const size_t colon = text.find(':', at);
    if (colon != std::string::npos && colon < end) {
      const std::string key = text.substr(at, colon - at);
      watch = key == "watch" || key == "rwatch" || key == "awatch";
    }
    at = end + 1;
  }
  _stopAtWatchpoint = watch;
}

// Waits for the stop reply of a halt request; other packets are dropped.
// 0 with its signal, -1 when none came within the receive time-out.
int _WaitStopReply(I32* signal) {
  const U8 savedAwait = GDB_AwaitingStop;
  GDB_AwaitingStop = 1;
  int result = -1;
  for (int i = 0; i < 64 && !GDB_ConnectionLost; i++) {
    std::string reply;
    if (GDB_ReceiveReply(&reply) < 0) break;
    if (GDB_ParseStopReply(reply, signal, nullptr) == 0) {
      _NoteStopReply(reply);
      result = 0;
      break;
    }
  }
  GDB_AwaitingStop = savedAwait;
  return result;
}

bool _NeedsHaltForPackets(void) { return GDB_Running && GDB_Feature("VexoGdbServer") != 1; }

// The PC read from the target, the cache left alone (the target may run on).
bool _ReadPcUncached(U64* pc) {
  const GDB_SERVICES* s = GDB_GetServices();
  const I32 pcIndex = s->pcRegIndex ? s->pcRegIndex() : -1;
  auto it = GDB_RegNumByIndex.find(pcIndex);
  if (pcIndex < 0 || it == GDB_RegNumByIndex.end() || it->second < 0) return false;
  U8 valid = 0;
  return GDB_ReadRegByNum(it->second, pc, &valid) == 0 && valid;
}

// One step with the stop reply noted; the reply's signal, or -1 without a
// stop reply.
I32 _StepForStop(void) {
  const U8 savedAwait = GDB_AwaitingStop;
  GDB_AwaitingStop = 1;
  std::string reply;
  const int r = GDB_Exchange(GDB_Feature("vConts") == 1 ? "vCont;s:0" : "s", &reply);
  GDB_AwaitingStop = savedAwait;
  I32 signal = 0;
  if (r != 0 || GDB_ParseStopReply(reply, &signal, nullptr) != 0) return -1;
  _NoteStopReply(reply);
  return signal;
}

// Takes the debug event a deferred watchpoint hit leaves pending in QEMU,
// which would otherwise stop the next resume at once, as if at a
// breakpoint. A breakpoint at the PC keeps the step from executing
// anything when nothing is pending.
void _TakePendingDebugEvent(U64 pc) {
  GDB_BREAKPOINT guard{};
  guard.addr = pc;
  guard.zType = GDB_Z_HARDWARE;
  const GDB_SERVICES* s = GDB_GetServices();
  guard.kind = s->instLen ? (I32)s->instLen(pc) : 0;
  guard.serverNum = -1;
  const bool own = GDB_BreakpointsByAddr.find(pc) == GDB_BreakpointsByAddr.end();
  if (own && GDB_InsertBreakpoint(&guard) < 0) return;
  const bool watch = _stopAtWatchpoint;
  _StepForStop();
  _stopAtWatchpoint = watch;
  U64 now = 0;
  if (_ReadPcUncached(&now) && now != pc) GDB_Log("The step that takes a pending debug event moved the PC");
  if (own) GDB_RemoveBreakpoint(&guard);
}

// Resumes a target the halt byte stopped while watchpoints are set. QEMU
// does not lose a hit the halt byte overtakes but defers it: it reports
// the interrupt, and on resume lets the target complete the access and run
// on to the end of its translated block before it names the watchpoint, so
// the halt would land instructions past the access. One step first
// completes such an access and brings its report right after it (the
// access done: nothing to step over). A step that names a watchpoint
// without moving the PC met an access still to be done, and one that stops
// on a breakpoint's address met the breakpoint: both are halts. Any other
// step (a branch to itself included) runs on.
void _ResumeThroughPendingWatch(void) {
  U64 before = 0, after = 0;
  const bool havePc = _ReadPcUncached(&before);
  const I32 signal = _StepForStop();
  if (signal < 0) {
    GDB_StopSeen = 1;  // the poll reports the halt, or the loss
    return;
  }
  const bool moved = havePc && _ReadPcUncached(&after) && after != before;
  if (_stopAtWatchpoint) {
    if (moved) {
      GDB_Log("Watched access completed by the step after a halted access");
      _stopAtWatchpoint = false;
      _TakePendingDebugEvent(after);
    }
    GDB_StopSeen = 1;
    return;
  }
  const bool atBreakpoint = havePc && !moved && GDB_BreakpointsByAddr.count(before) != 0;
  if (signal == 5 && !atBreakpoint) {
    if (GDB_ResumePacket() == 0) GDB_StopSeen = 0;
    return;
  }
  GDB_StopSeen = 1;
}

}  // namespace

void GDB_ResetRunState(void) {
  GDB_Running = 0;
  GDB_AwaitingStop = 0;
  GDB_StopSeen = 0;
  GDB_HaltRequested = 0;
  GDB_PcCache.valid = 0;
  _access = HaltedAccess{};
  _resetCommand.clear();
  _stopAtWatchpoint = false;
}

// --- halted access --------------------------------------------------------------------

int GDB_EnterHalted(void) {
  if (_access.depth++ > 0) return _access.result;
  _access.stoppedHere = false;
  _access.signal = 0;
  _access.result = 0;
  if (!_NeedsHaltForPackets() || GDB_StopSeen) return 0;
  if (!GDB_HaltRequested) {
    if (!_SendHaltByte()) {
      _access.result = -1;
      return -1;
    }
    _access.stoppedHere = true;
  }
  I32 sig = 0;
  if (_WaitStopReply(&sig) < 0) {
    _access.stoppedHere = false;
    _access.result = -1;
    return -1;
  }
  GDB_HaltRequested = 0;
  GDB_StopSeen = 1;  // the next poll reports the halt unless this resumes
  GDB_Log("Stop-reply for halted access, signal %d", sig);
  _access.signal = sig;
  return 0;
}

void GDB_LeaveHalted(bool mayResume) {
  if (_access.depth == 0 || --_access.depth > 0) return;
  // Resume only a target this access stopped, and only when it stopped for
  // the halt byte: a breakpoint hit meanwhile is left for the poll.
  if (mayResume && _access.stoppedHere && _access.signal == 2 && !GDB_ConnectionLost) {
    if (GDB_Watchpoints.empty()) {
      if (GDB_ResumePacket() == 0) GDB_StopSeen = 0;
    } else {
      _ResumeThroughPendingWatch();
    }
  }
  _access.stoppedHere = false;
  // A stop left for the poll came in the access's own exchange: the watcher
  // may never have seen it.
  if (GDB_Running && GDB_StopSeen) GDB_NotifyStop();
}

void GDB_StopForGood(void) {
  GDB_EnterHalted();
  GDB_LeaveHalted(false);
}

// --- halt and step ------------------------------------------------------------------------

int GDB_Halt(void) {
  // A target that run control did not resume is halted already: the halt
  // byte would only draw a stop reply that later reads as a new halt.
  if (!GDB_Running) return GDB_PollHalted() == -1 ? 1 : 0;
  if (GDB_HaltRequested || GDB_StopSeen) return GDB_PollHalted() == -1 ? 1 : 0;
  if (_SendHaltByte()) GDB_HaltRequested = 1;
  return GDB_PollHalted() == -1 ? 1 : 0;
}

int GDB_StepPlain(void) {
  const U8 saved = GDB_AwaitingStop;
  GDB_AwaitingStop = 1;
  std::string reply;
  int r = GDB_Exchange("s", &reply);
  GDB_AwaitingStop = saved;
  return (r == 0 && GDB_ParseStopReply(reply, nullptr, nullptr) == 0) ? 0 : -1;
}

int GDB_StepVCont(void) {
  const U8 saved = GDB_AwaitingStop;
  GDB_AwaitingStop = 1;
  std::string reply;
  int r = GDB_Exchange("vCont;s:0", &reply);
  GDB_AwaitingStop = saved;
  return (r == 0 && GDB_ParseStopReply(reply, nullptr, nullptr) == 0) ? 0 : -1;
}

int GDB_Step(void) {
  int r = GDB_Feature("vConts") == 1 ? GDB_StepVCont() : GDB_StepPlain();
  GDB_PcCache.valid = 0;
  GDB_ReadPC();
  return r == 0 ? 0 : -1;
}

// --- resume ---------------------------------------------------------------------------------

int GDB_ResumePacket(void) {
  if (GDB_SendCommand(GDB_Feature("vContc") == 1 ? "vCont;c:0" : "c") != 0) return -1;
  // The stop reply ends the device thread's wait when it arrives.
  GDB_WatchSocket(GDB_Socket, true);
  return 0;
}

int GDB_Resume(void) {
  GDB_StopSeen = 0;
  _stopAtWatchpoint = false;
  GDB_HaltRequested = 0;
  bool failed = false;
  for (auto& kv : GDB_Breakpoints) {
    if (GDB_InsertBreakpoint(&kv.second) < 0) failed = true;
  }
  if (!failed) {
    for (auto& kv : GDB_Watchpoints) {
      if (GDB_InsertWatchpoint(&kv.second) < 0) failed = true;
    }
  }
  if (failed) {
    // Nothing stays on a target that counts as halted.
    for (auto& kv : GDB_Breakpoints) GDB_RemoveBreakpoint(&kv.second);
    GDB_RemoveAllWatchpoints();
    return -1;
  }
  int r = GDB_ResumePacket();
  if (!GDB_Running) {
    GDB_Running = 1;
    GDB_PcCache.valid = 0;
  }
  return r == 0 ? 0 : -1;
}

void GDB_Go(U32 maxInsts, U32 flags) {
  if (maxInsts != 0xFFFFFFFFu) return;
  // A stop that a halted access received but no poll has taken yet (the
  // halt asked for around a memory access): the target is halted. It is
  // taken here as the poll would, so that the PC is known and the
  // breakpoints are out before going on.
  if (GDB_Running && GDB_StopSeen) {
    GDB_StopSeen = 0;
    GDB_OnHalted();
  }
  if (GDB_PcCache.valid != 1) return;
  auto it = GDB_BreakpointsByAddr.find(GDB_PcCache.value);
  if (it == GDB_BreakpointsByAddr.end() || it->second <= 0) {
    GDB_Resume();
    return;
  }
  if (!(flags & 1)) return;
  if (GDB_Step() != 0 || GDB_PcCache.valid != 1) return;
  it = GDB_BreakpointsByAddr.find(GDB_PcCache.value);
  if (it != GDB_BreakpointsByAddr.end() && it->second > 0) return;
  GDB_Resume();
}

// --- halt poll ---------------------------------------------------------------------------------

int GDB_PollHalted(void) {
  int result;
  if (!GDB_ConnectionLost && GDB_Socket >= 0 && GDB_PeerClosed()) GDB_MarkConnectionLost();
  if (GDB_ConnectionLost) {
    result = -1;
  } else if (!GDB_Running || GDB_StopSeen) {
    result = 1;
  } else {
    const I32 savedTimeout = GDB_RecvTimeoutMs;
    const U8 savedAwait = GDB_AwaitingStop;
    GDB_RecvTimeoutMs = 0;
    GDB_AwaitingStop = 1;
    const U8* p = nullptr;
    I32 n = 0;
    int r = GDB_ReceivePacket(&p, &n);
    GDB_RecvTimeoutMs = savedTimeout;
    GDB_AwaitingStop = savedAwait;
    std::string reply = r > 0 ? std::string((const char*)p, (size_t)n) : std::string();
    result = (r > 0 && GDB_ParseStopReply(reply, nullptr, nullptr) == 0) ? 1 : 0;
    if (result == 1) _NoteStopReply(reply);
    if (GDB_ConnectionLost) result = -1;
  }
  GDB_StopSeen = 0;
  if (result == 1) {
    GDB_HaltRequested = 0;
    GDB_OnHalted();
  }
  // Input that was no stop reply (console output) used up the watch.
  if (result == 0) GDB_WatchSocket(GDB_Socket, true);
  return result;
}

int GDB_OnHalted(void) {
  GDB_WatchSocket(GDB_Socket, false);
  if (GDB_Running) {
    GDB_Running = 0;
    for (auto& kv : GDB_Breakpoints) GDB_RemoveBreakpoint(&kv.second);
    GDB_RemoveAllWatchpoints();
    // A watchpoint halts the target before the access it watches is done:
    // with the watchpoints out, one step completes the access, so the halt
    // shows the new value and the PC after the accessing instruction.
    if (_stopAtWatchpoint && !GDB_ConnectionLost) {
      GDB_Log("Stepping over the watched access");
      GDB_Step();
    }
  }
  _stopAtWatchpoint = false;
  return GDB_ReadPC();
}

// --- reset ----------------------------------------------------------------------------------------

// Result: 0 accepted, -1 refused, -2 the server does not know the command.
int GDB_MonitorReset(const char* command) {
  GDB_TakeConsoleOutput();
  std::string reply;
  if (GDB_MonitorCommand(command, &reply) != 0) return -1;
  // Console output of this exchange that calls the command unknown means
  // nothing was reset, whatever the final reply says.
  std::string console = GDB_TakeConsoleOutput();
  if (console.find("unknown command") != std::string::npos) {
    GDB_LogExchange(1, console.c_str());
    return -2;
  }
  std::string text = reply;
  if (reply != "OK" && GDB_DecodeHexText(reply, &text, true) < 0) return -1;
  GDB_LogExchange(1, text.c_str());
  if (text.find("unknown command") != std::string::npos) return -2;
  if (text == "OK" || text == "Resetting target" || text == "STM32 Successfully completed reset operation (System reset)")
    return 0;
  return -1;
}

int GDB_ResetTarget(void) {
  const I32 q = GDB_Feature("qRcmdReset");
  if (q == -1 || q == 1) {
    if (!_resetCommand.empty()) {
      if (GDB_MonitorReset(_resetCommand.c_str()) == 0) return 0;
    } else {
      for (const char* cmd : {"reset", "system_reset"}) {
        int r = GDB_MonitorReset(cmd);
        if (r == 0) {
          _resetCommand = cmd;
          GDB_Features["qRcmdReset"] = 1;
          return 0;
        }
        if (r != -2) break;
      }
    }
    GDB_Features["qRcmdReset"] = 0;
  }
  if (GDB_SendCommand("R42") != 0) return -1;
  // R has no reply in the protocol, but a server without it answers with
  // an empty packet, which must not become the next command's reply.
  std::string reply;
  if (GDB_ReceiveReplyQuiet(&reply, 100) < 0) return 0;
  return reply == "OK" ? 0 : -1;
}

int GDB_Reset(void) {
  GDB_StopForGood();
  int r = GDB_ResetTarget();
  _stopAtWatchpoint = false;
  GDB_PcCache.valid = 0;
  GDB_OnHalted();
  return r == 0 ? 0 : -1;
}

// --- unasked packets ---------------------------------------------------------------------------

void GDB_HandleOutOfBand(const U8* payload, I32 len, U8* taken) {
  if (_IsStopPayload(payload, len)) {
    if (GDB_AwaitingStop) {
      *taken = 0;
      return;
    }
    const std::string reply((const char*)payload, (size_t)len);
    GDB_LogExchange(1, ("Stop-reply \"" + reply + "\"").c_str());
    _NoteStopReply(reply);
    GDB_StopSeen = 1;
    *taken = 1;
    return;
  }
  if (len >= 3 && (len % 2) == 1 && payload[0] == 'O') {
    std::string decoded;
    if (GDB_DecodeHexText(std::string((const char*)payload, (size_t)len), &decoded, true) == 0) {
      GDB_LogExchange(1, ("OpenOCD hex-string \"" + decoded + "\"").c_str());
      GDB_AddConsoleOutput(decoded);
      *taken = 1;
    }
  }
}
