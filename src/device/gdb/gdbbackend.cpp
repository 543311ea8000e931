// gdbbackend.cpp: the GDB backend table. Each entry keeps the result
// conventions of the probe library entry of the same position, so the
// device cannot tell which back-end serves it.
#include "device/gdb/gdbbackend.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "device/gdb/gdbbp.h"
#include "device/gdb/gdbext.h"
#include "device/gdb/gdbmem.h"
#include "device/gdb/gdbpacket.h"
#include "device/gdb/gdbregs.h"
#include "device/gdb/gdbrun.h"
#include "device/gdb/gdbsession.h"
#include "device/gdb/gdbwatch.h"
#include "device/device.h"

// Serves the device's probe calls from a connection to a GDB server. The Op_ functions turn the
// GDB client's results into the codes the table promises, and GDB_BackendOps gathers them; some
// answer with a fixed value and a few pass the call on to VexoProbeBackend. Memory and register
// accesses run inside a HaltedScope, and between GDB_BeginDownload and GDB_EndDownload memory
// writes may be queued, to be erased and programmed in one go at the end. The QVT channel is
// separate from that connection: it has its own loopback socket, kept in GDB_QvtSocket.
int GDB_QvtSocket = -1;

namespace {

U16 _qvtPort = 19021;
// Last path accepted by GDB_SetLogFile. It is compared with a new path while connected, to decide
// whether the log may still change.
std::string _logPath;

const char kTraceUnsupported[] = "Feature not supported by GDB server: Instruction trace.";

// Memory and registers of a server that takes no packet while the target
// runs are reached with the target halted for the access.
struct HaltedScope {
  // Callers test this before touching the target: a negative value means that it could not be
  // brought to a halt. The destructor runs on every return path, so an early return after a failed
  // halt still makes the GDB_LeaveHalted call.
  int result;
  HaltedScope() : result(GDB_EnterHalted()) {}
  ~HaltedScope() { GDB_LeaveHalted(true); }
};

// Count is in items of itemSize bytes, so the U32 entry with a count of 4 asks for 16 bytes.
// Status may be null, as the byte-block entries pass it. Every negative client error becomes -1;
// other results go through as they are.
int _Read(U64 addr, U32 itemSize, U32 count, void* data, U8* status) {
  HaltedScope h;
  if (h.result < 0) return -1;
  int r = GDB_ReadMemory(addr, itemSize, count, (U8*)data, status);
  return r < 0 ? -1 : r;
}

int _Write(U64 addr, U32 itemSize, U32 count, const void* data) {
  HaltedScope h;
  if (h.result < 0) return -1;
  // During an active download the write is only queued, so success here does not mean that the
  // target holds the data. A failure can then still show up in GDB_EndDownload.
  int r = GDB_DownloadActive ? GDB_QueueDownloadWrite(addr, itemSize, count, (const U8*)data)
                             : GDB_WriteMemory(addr, itemSize, count, (const U8*)data);
  return r < 0 ? -1 : r;
}

template <typename T>
int _WriteValue(U64 addr, T value) {
  // The bytes are taken out by shifting, lowest first, so the target sees little-endian data
  // whatever the host's byte order. A U16 of 0x1234 becomes 34 12. It goes out as one item of
  // sizeof(T) bytes, not as single bytes, so the access width is passed on.
  U8 bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); i++) bytes[i] = (U8)((U64)value >> (8 * i));
  return _Write(addr, sizeof(T), 1, bytes);
}

// A GDB server offers one memory space, the default zone: no zone name,
// an empty one or "Default" (in any letter case) reach it; other zones are
// not offered.
bool _DefaultZone(const char* zone) { return !zone || !*zone || strcasecmp(zone, "Default") == 0; }

// Shared by trace start and stop, which differ only in the client function passed in. The value
// that function stores becomes the result, so callers must read 0 and above as an answer and -1 as
// failure.
int _Strace(int (*op)(U32*)) {
  if (GDB_Feature("Strace") != 1) {
    GDB_ReportUnsupported(kTraceUnsupported);
    return -1;
  }
  U32 v = 0;
  return op(&v) == 0 ? (int)v : -1;
}

void _CloseQvt(void) {
  // Resetting the descriptor to -1 matters as much as closing it: the number can be reused by the
  // system, and -1 is what lets GDB_QvtControl open a new connection later.
  if (GDB_QvtSocket >= 0) close(GDB_QvtSocket);
  GDB_QvtSocket = -1;
}

// --- the entries ------------------------------------------------------------------------

int Op_BeginDownload(U32) {
  GDB_BeginDownload();
  return 0;
}
int Op_GetBMACapability(void) { return 1; }
void Op_Close(void) { GDB_Disconnect(); }
int Op_ClrBPEx(U32 handle) {
  // The handle 0xFFFFFFFF means all breakpoints. It cannot clash with a real one, as handles run
  // from 1 to 0x7FFFFFFE.
  if (handle != 0xFFFFFFFFu) return GDB_DeleteBreakpoint((I32)handle) == 0 ? 0 : -1;
  int r = 0;
  // The loop ends even if the server refuses removals, because GDB_DeleteBreakpoint erases the
  // record before it talks to the server. One failure makes the result -1 but does not stop the
  // others from being deleted.
  while (!GDB_Breakpoints.empty()) {
    if (GDB_DeleteBreakpoint(GDB_Breakpoints.begin()->first) != 0) r = -1;
  }
  return r;
}
int Op_ClrDataEvent(U32 handle) {
  if (handle == 0xFFFFFFFFu) return GDB_DeleteAllWatchpointsOnTarget();
  // Failure is 1 here, not -1 as for breakpoints; the delete-all branch above uses the same 0 and
  // 1.
  return GDB_DeleteWatchpoint((I32)handle) == 0 ? 0 : 1;
}
int Op_ConfigJTAG(U32, U32) { return 0; }
// There is nothing left to do at this point, since Op_Open has already made the connection to the
// server.
int Op_Connect(void) { return 0; }
void Op_Core2CoreName(U32 core, char* buf, U32 size) { VexoProbeBackend.VxDebug_Core2CoreName(core, buf, size); }
int Op_CP15_ReadEx(U8, U8, U8, U8, U32*) { return -1; }
int Op_CP15_WriteEx(U8, U8, U8, U8, U32) { return -1; }
int Op_DEVICE_GetIndex(const char* name) { return VexoProbeBackend.VxDebug_DEVICE_GetIndex(name); }
int Op_DEVICE_GetInfo(I32 index, VEXOARM_DEVICE_INFO* info) { return VexoProbeBackend.VxDebug_DEVICE_GetInfo(index, info); }
const char* Op_DEVICE_GetLoaderName(I32 a, U32 b, I32 c) { return VexoProbeBackend.VxDebug_DEVICE_GetLoaderName(a, b, c); }
int Op_EMU_HasCapEx(U32 cap) { return (cap == 23 && GDB_Feature("Swo") == 1) ? 1 : 0; }
void Op_EnableSoftBPs(U8) {}
void Op_EnableLog(VEXO_LOG_FUNC*) {}
int Op_EndDownload(void) { return GDB_EndDownload(); }
int Op_EraseChip(void) { return -1; }
int Op_ExecCommand(const char* command, char*, U32) {
  if (GDB_Feature("qRcmdExec") != 1) return -1;
  return GDB_ExecCommand(command) == 0 ? 0 : -1;
}
int Op_FindBP(U32 addr) {
  auto it = GDB_BreakpointsByAddr.find(addr);
  // 0 can stand for "no breakpoint here" because handles start at 1.
  return it == GDB_BreakpointsByAddr.end() ? 0 : it->second;
}
int Op_GetBPInfoEx(I32 index, VEXO_BP_INFO* info) {
  int n = GDB_GetBreakpointInfo(index, info);
  // The result is the number of breakpoints, not a success code, so an error is turned into 0.
  return n < 0 ? 0 : n;
}
int Op_GetWebServerInfo(void*) { return -1; }
int Op_GetEndian(void) { return 0; }
int Op_GetDebugInfo(U32, U32*) { return -1; }
U32 Op_GetDLLVersion(void) { return VexoProbeBackend.VxDebug_GetDLLVersion(); }
void Op_GetFirmwareString(char* buf, U32 size) { GDB_GetFirmwareString(buf, size); }
U32 Op_GetHardwareVersion(void) { return GDB_GetHardwareVersion(); }
int Op_GetMemZones(VEXO_MEM_ZONE_INFO*, U32) { return 0; }
int Op_GetSN(void) { return GDB_GetSN(); }
U16 Op_GetSpeed(void) { return 0; }
int Op_GetMaxTraceReadCnt(void) { return 200000; }
int Op_GetWPInfoEx(I32 index, VEXO_WP_INFO* info) {
  int n = GDB_GetWatchpointInfo(index, info);
  return n < 0 ? 0 : n;
}
void Op_GoEx(U32 maxInsts, U32 flags) { GDB_Go(maxInsts, flags); }
I8 Op_Halt(void) { return (I8)GDB_Halt(); }
int Op_HSS_Read(void*, U32) { return -1; }
int Op_HSS_Start(VEXO_HSS_MEM_BLOCK_DESC*, U32, U32, U32) { return -4; }
int Op_HSS_Stop(void) { return -1; }
// Open and connected are the same state for this back-end: both entries look only at the client's
// socket.
I8 Op_IsConnected(void) { return GDB_Socket != -1 ? 1 : 0; }
I8 Op_IsHalted(void) { return (I8)GDB_PollHalted(); }
I8 Op_IsOpen(void) { return GDB_Socket != -1 ? 1 : 0; }
// Measuring is not possible here, so the user is told through the warning handler, if one is set,
// and the result is 0.
int Op_MeasureCPUSpeedEx(U32, U32, U32) {
  if (GDB_WarnOutHandler)
    GDB_WarnOutHandler(
        "CPU frequency measurement not possible when connected to GDB server. Please enter correct frequency in "
        "trace settings dialog.");
  return 0;
}
const char* Op_Open(void) {
  // The device hears of a stop reply (or of the server closing the
  // connection) from the socket watcher instead of its next halt poll.
  DEVICE_SetHaltNotifySource(&GDB_BackendOps, &GDB_SetStopNotify);
  return GDB_Connect();
}
int Op_POWERTRACE_Control(U32, void*, void*) { return -1; }
int Op_POWERTRACE_Read(void*, U32) { return -1; }
int Op_RAWTRACE_Control(U32 cmd, void* out) {
  if (!out) return -1;
  // Command 4 is the one query answered. For others the output is still set to 0, so a caller that
  // ignores the -1 does not read an uninitialised value.
  if (cmd != 4) {
    *(U32*)out = 0;
    return -1;
  }
  *(U32*)out = GDB_Feature("StraceInstStats") == 1 ? 32u : 0u;
  return 0;
}
int Op_ExtFunc37(U32, void*, U32) { return -1; }
U32 Op_ReadICEReg(U32) { return 0xFFFFFFFFu; }
int Op_ReadMemEx(U32 a, U32 n, void* d, U32) { return _Read(a, 1, n, d, nullptr); }
int Op_ReadMemU8(U32 a, U32 n, U8* d, U8* s) { return _Read(a, 1, n, d, s); }
int Op_ReadMemU16(U32 a, U32 n, U16* d, U8* s) { return _Read(a, 2, n, d, s); }
int Op_ReadMemU32(U32 a, U32 n, U32* d, U8* s) { return _Read(a, 4, n, d, s); }
int Op_ReadMemU64(U32 a, U32 n, U64* d, U8* s) { return _Read(a, 8, n, d, s); }
int Op_ReadMemEx_64(U64 a, U32 n, void* d, U32) { return _Read(a, 1, n, d, nullptr); }
int Op_ReadMemU8_64(U64 a, U32 n, U8* d, U8* s) { return _Read(a, 1, n, d, s); }
int Op_ReadMemU16_64(U64 a, U32 n, U16* d, U8* s) { return _Read(a, 2, n, d, s); }
int Op_ReadMemU32_64(U64 a, U32 n, U32* d, U8* s) { return _Read(a, 4, n, d, s); }
int Op_ReadMemU64_64(U64 a, U32 n, U64* d, U8* s) { return _Read(a, 8, n, d, s); }
// An unknown zone gives -5 without any packet being sent, which keeps it apart from the -1 of a
// failed access. The block writes further down do the same.
int Op_ReadMemZonedEx(U32 a, U32 n, void* d, U32, const char* z) { return _DefaultZone(z) ? _Read(a, 1, n, d, nullptr) : -5; }
int Op_ReadMemZonedU16(U32 a, U32 n, U16* d, U8* s, const char* z) { return _DefaultZone(z) ? _Read(a, 2, n, d, s) : -5; }
int Op_ReadMemZonedU32(U32 a, U32 n, U32* d, U8* s, const char* z) { return _DefaultZone(z) ? _Read(a, 4, n, d, s) : -5; }
int Op_ReadMemZonedEx_64(U64 a, U32 n, void* d, U32, const char* z) {
  return _DefaultZone(z) ? _Read(a, 1, n, d, nullptr) : -5;
}
int Op_ReadMemZonedU16_64(U64 a, U32 n, U16* d, U8* s, const char* z) { return _DefaultZone(z) ? _Read(a, 2, n, d, s) : -5; }
int Op_ReadMemZonedU32_64(U64 a, U32 n, U32* d, U8* s, const char* z) { return _DefaultZone(z) ? _Read(a, 4, n, d, s) : -5; }
U32 Op_ReadReg(U32 index) {
  HaltedScope h;
  // The value is fetched as 64 bits and cut to the low 32. Failure is reported in-band as
  // 0xFFFFFFFF, and a register the server marks as not valid counts as failure too. Op_ReadRegs
  // has a separate result code for callers that need to tell the cases apart.
  U64 v = 0;
  U8 valid = 0;
  if (h.result < 0 || GDB_ReadReg((I32)index, &v, &valid) != 0 || !valid) return 0xFFFFFFFFu;
  return (U32)v;
}
int Op_ReadRegs(const U32* idx, U32* v, U8* s, U32 n) {
  HaltedScope h;
  if (h.result < 0) return -1;
  return GDB_ReadRegs32(idx, v, s, n) == 0 ? 0 : -1;
}
int Op_ReadRegs_64(const U32* idx, U64* v, U8* s, U32 n) {
  HaltedScope h;
  if (h.result < 0) return -1;
  return GDB_ReadRegs64(idx, v, s, n) == 0 ? 0 : -1;
}
int Op_ReadSystemReg(U32, U64*) { return -1; }
int Op_Reset(void) { return GDB_Reset(); }
int Op_QVTERMINAL_Control(U32 cmd, void* arg) { return GDB_QvtControl(cmd, arg); }
int Op_QVTERMINAL_Read(U32 ch, char* buf, U32 size) { return GDB_QvtRead(ch, buf, size); }
int Op_QVTERMINAL_Write(U32 ch, const char* data, U32 size) { return GDB_QvtWrite(ch, data, size); }
int Op_SetBPEx_64(U64 addr, U32 type) {
  I32 handle = 0;
  // A server's refusal to insert does not show here: GDB_AddBreakpoint keeps the record and the
  // refusal comes out as a warning. A positive result is the handle to pass to Op_ClrBPEx.
  if (GDB_AddBreakpoint(addr, type, &handle) != 0) return -1;
  return handle;
}
void Op_SetCoreIndex(U32) {}
int Op_SetDataEvent(VEXO_DATA_EVENT* event, U32* handle) {
  I32 h = 0;
  if (GDB_AddWatchpoint(event, &h) != 0) return -1;
  // The handle is optional for the caller. It is written only after success, so on -1 the caller's
  // variable keeps its old content.
  if (handle) *handle = (U32)h;
  return 0;
}
int Op_SetEndian(U32) { return -1; }
void Op_SetErrorOutHandler(VEXO_LOG_FUNC*) {}
void Op_SetLogFile(const char* path) { GDB_SetLogFile(path); }
void Op_SetSpeed(U32) {}
void Op_SetWarnOutHandler(VEXO_LOG_FUNC* handler) { GDB_WarnOutHandler = handler; }
// The result is 0 for a completed step and 1 for any failure, whatever code GDB_Step gave.
I8 Op_Step(void) { return GDB_Step() == 0 ? 0 : 1; }
int Op_STRACE_Config(const char* config) {
  if (GDB_Feature("Strace") != 1) {
    GDB_ReportUnsupported(kTraceUnsupported);
    return -1;
  }
  U32 v = 0;
  return GDB_StraceConfig(config, &v) == 0 ? (int)v : -1;
}
int Op_STRACE_Control(U32, void*) { return -1; }
int Op_STRACE_GetInstStats(U64* buf, U32 start, U32 count, U32 size, U32 kind) {
  return GDB_StraceGetInstStats(buf, start, count, size, (I32)kind);
}
int Op_STRACE_Read(U32* pcs, U32 count) {
  if (GDB_Feature("Strace") != 1) {
    GDB_ReportUnsupported(kTraceUnsupported);
    return -1;
  }
  I32 n = 0;
  // The result is the number of entries that GDB_StraceRead stored in n, so 0 is a valid answer
  // and -1 is the only failure.
  return GDB_StraceRead(pcs, count, &n) == 0 ? n : -1;
}
int Op_STRACE_ReadEx(U32*, U32, VEXO_STRACE_TIMESTAMP_INFO*, int* tsCount, U32) {
  GDB_ReportUnsupported("Tracing with timestamp not yet supported. Plese untick \"Timestamps\" in trace settings dialog.");
  // The call succeeds with no data: the count of timestamps is cleared, so a caller that loops
  // over them does nothing.
  if (tsCount) *tsCount = 0;
  return 0;
}
int Op_STRACE_Start(void) { return _Strace(GDB_StraceStart); }
int Op_STRACE_Stop(void) { return _Strace(GDB_StraceStop); }
int Op_SWO_Control(U32 cmd, void* arg) { return GDB_SwoControl((I32)cmd, arg); }
int Op_SWO_DisableTarget(U32 mask) { return GDB_SwoDisableTarget(mask); }
int Op_SWO_EnableTarget(U32 cpu, U32 swo, U32 mode, U32 mask) { return GDB_SwoEnableTarget(cpu, swo, (I32)mode, mask); }
int Op_SWO_GetCompatibleSpeeds(U32, U32, U32*, U32) { return -1; }
int Op_SWO_ReadStimulus(U32, U8* buf, U32 size) { return GDB_SwoRead(buf, size); }
int Op_TIF_Select(U32) { return -1; }
int Op_ExtFunc38(U32, void*, U32) { return -1; }
void Op_WriteICEReg(U32, U32, U32) {}
int Op_WriteMemEx(U32 a, U32 n, const void* d, U32) { return _Write(a, 1, n, d); }
int Op_WriteMemEx_64(U64 a, U32 n, const void* d, U32) { return _Write(a, 1, n, d); }
int Op_WriteMemZonedEx(U32 a, U32 n, const void* d, U32, const char* z) { return _DefaultZone(z) ? _Write(a, 1, n, d) : -5; }
int Op_WriteMemZonedEx_64(U64 a, U32 n, const void* d, U32, const char* z) {
  return _DefaultZone(z) ? _Write(a, 1, n, d) : -5;
}
int Op_WriteRegs(const U32* idx, const U32* v, U8* s, U32 n) {
  HaltedScope h;
  if (h.result < 0) return -1;
  return GDB_WriteRegs32(idx, v, s, n) == 0 ? 0 : -1;
}
int Op_WriteRegs_64(const U32* idx, const U64* v, U8* s, U32 n) {
  HaltedScope h;
  if (h.result < 0) return -1;
  return GDB_WriteRegs64(idx, v, s, n) == 0 ? 0 : -1;
}
int Op_WriteSystemReg(U32, U64) { return -1; }
int Op_WriteU8(U32 a, U8 v) { return _WriteValue<U8>(a, v); }
int Op_WriteU8_64(U64 a, U8 v) { return _WriteValue<U8>(a, v); }
int Op_WriteU16(U32 a, U16 v) { return _WriteValue<U16>(a, v); }
int Op_WriteU16_64(U64 a, U16 v) { return _WriteValue<U16>(a, v); }
int Op_WriteU32(U32 a, U32 v) { return _WriteValue<U32>(a, v); }
int Op_WriteU32_64(U64 a, U32 v) { return _WriteValue<U32>(a, v); }
int Op_WriteU64(U32 a, U64 v) { return _WriteValue<U64>(a, v); }
int Op_WriteU64_64(U64 a, U64 v) { return _WriteValue<U64>(a, v); }
int Op_WriteVectorCatch(U32) { return -1; }
// For single zoned values an unknown zone gives -1, unlike the -5 of the block entries. Callers of
// these four therefore cannot tell a wrong zone from a failed write.
int Op_WriteZonedU16(U32 a, U16 v, const char* z) { return _DefaultZone(z) ? _WriteValue<U16>(a, v) : -1; }
int Op_WriteZonedU32(U32 a, U32 v, const char* z) { return _DefaultZone(z) ? _WriteValue<U32>(a, v) : -1; }
int Op_WriteZonedU16_64(U64 a, U16 v, const char* z) { return _DefaultZone(z) ? _WriteValue<U16>(a, v) : -1; }
int Op_WriteZonedU32_64(U64 a, U32 v, const char* z) { return _DefaultZone(z) ? _WriteValue<U32>(a, v) : -1; }

}  // namespace

// The macro turns each entry of probeops.h into the address of the Op_ function of that name, so
// the list alone fixes the order of the table. A name added there needs an Op_ function above, or
// this does not compile. The extern declaration in the header gives this const object external
// linkage; without it, the table would be local to this unit.
const PROBE_BACKEND GDB_BackendOps = {
#define PROBE_OP(kind, Name, Entry, Ret, Params, Args) &Op_##Name,
#include "device/probeops.h"
#undef PROBE_OP
};

// --- download bracket --------------------------------------------------------------------

namespace {
// This is kept apart from GDB_DownloadActive, which is raised only when writes are queued for
// flash. With direct writes the bracket is open as well, and their failures must still reach
// GDB_EndDownload.
bool _downloadOpen = false;  // between the download bracket's begin and end
}

void GDB_BeginDownload(void) {
  _downloadOpen = true;
  // The failure record is cleared so that a write that failed before this download is not blamed
  // on it.
  GDB_WriteFailure = GDB_WRITE_FAILURE{0, 0, 0};
  // A vFlash key that is absent counts as permission to try. Only a key that is present with a
  // value other than 1 leaves the download with direct writes. The test for presence has to come
  // first for the two cases to stay apart.
  if (GDB_Features.find("vFlash") == GDB_Features.end() || GDB_Feature("vFlash") == 1) {
    GDB_DownloadActive = 1;
    GDB_PendingFlashWrites.clear();
  }
}

int GDB_EndDownload(void) {
  int result = 0;
  if (GDB_DownloadActive) {
    // The feature is looked up again because its value may have changed since the download began.
    // If it now reads as not supported, the queued data cannot be programmed and the download
    // fails.
    const bool absent = GDB_Features.find("vFlash") == GDB_Features.end();
    if (absent || GDB_Feature("vFlash") == 1) {
      bool eraseFailed = false;
      for (const GDB_MEM_BLOCK& b : GDB_PendingFlashWrites) {
        // Copies are aligned, not the block itself: the erase has to cover whole flash blocks,
        // while the pending write must keep its own address and size.
        U64 start = b.addr, size = b.size;
        GDB_AlignToFlashBlocks(&start, &size);
        // All ranges are erased before anything is programmed. Two pending writes can share a
        // flash block, and erasing for the second after programming the first would wipe data just
        // written. A failed erase does not stop the remaining erases, but it does prevent the
        // programming.
        if (GDB_EraseFlash(start, size) != 0) eraseFailed = true;
      }
      if (eraseFailed) result = -1;
      else if (GDB_WritePendingFlash() != 0 || GDB_FinishFlash() != 0) result = -1;
      // The queue is emptied after success and failure alike, so a failed download leaves nothing
      // behind for the next one.
      GDB_PendingFlashWrites.clear();
    } else {
      result = -1;
    }
    // From here on _Write goes to the target directly again.
    GDB_DownloadActive = 0;
  }
  // A memory write of the download that the server did not take fails the
  // download, naming where the program is incomplete.
  if (_downloadOpen && GDB_WriteFailure.failed) {
    char text[160];
    snprintf(text, sizeof text, "Download failed: writing %u bytes at 0x%llX failed", GDB_WriteFailure.count,
             (unsigned long long)GDB_WriteFailure.addr);
    GDB_Log("%s", text);
    GDB_WarnOut(text);
    // A flash error keeps its -1. The code -3 is used when the flash steps reported no error but a
    // memory write was lost.
    if (result == 0) result = -3;
  }
  _downloadOpen = false;
  return result;
}

// --- probe and server information ------------------------------------------------------------

void GDB_GetFirmwareString(char* buffer, U32 size) {
  if (!buffer || size == 0) return;
  if (GDB_Feature("VexoGdbServer") == 1) {
    std::string text = GDB_ProbeInfo.prodName + " V" + GDB_ProbeInfo.hwVer;
    // The text is cut to leave room for the terminator. With "Probe" and "10.10" the full text is
    // "Probe V10.10"; a buffer of 8 bytes receives "Probe V" and the zero.
    size_t n = std::min<size_t>(text.size(), size - 1);
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
  } else if (size > 10) {
    // The 11 bytes are the ten characters and their terminator. A buffer of 10 bytes or fewer is
    // left untouched, so the caller should not expect a cut text in this case.
    memcpy(buffer, "GDB Server", 11);
  }
}

U32 GDB_GetHardwareVersion(void) {
  if (GDB_Feature("VexoGdbServer") != 1) return 0;
  const char* s = GDB_ProbeInfo.hwVer.c_str();
  char* end = nullptr;
  float x = strtof(s, &end);
  // The whole text must be a number: an empty text or trailing characters give 0. The finite check
  // is needed because strtof also accepts "nan" and "inf", and NaN would pass both comparisons.
  // The upper limit keeps the product in range: 4.0e7 times 100 is 4000000000, which still fits in
  // a U32.
  if (end == s || *end || !std::isfinite(x) || x < 0 || x > 4.0e7f) return 0;
  // The version is returned in hundredths, with "10.10" becoming 1010. The conversion to U32 cuts
  // any remaining fraction.
  return (U32)(float)((double)x * 100.0);
}

int GDB_GetSN(void) {
  if (GDB_Feature("VexoGdbServer") != 1) return -3;
  const char* s = GDB_ProbeInfo.sn.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  long v = strtol(s, &end, 10);
  // Where long has 64 bits, strtol accepts more than an int can hold, so the range is checked by
  // hand. The text "3000000000" gives -3 instead of a wrapped negative number.
  if (end == s || *end || errno || v < -0x7FFFFFFFL - 1 || v > 0x7FFFFFFFL) return -3;
  return (int)v;
}

int GDB_FeatureValue(const char* name) {
  // The lookup uses find and not the index operator, which would insert the missing key. The
  // download code treats an absent key differently from one with the value 0.
  auto it = GDB_Features.find(name ? name : "");
  return it == GDB_Features.end() ? -1 : it->second;
}

// --- log ------------------------------------------------------------------------------------------

void GDB_SetLogFile(const char* path) {
  std::string p = path ? path : "";
  // While connected, a path already in use cannot be replaced by another one. A first path, or the
  // same path again, is accepted.
  if (GDB_Socket != -1 && !_logPath.empty() && _logPath != p) return;
  _logPath = p;
  GDB_SetLogPath(p.c_str());
  // With a live connection the log is opened at once, and the note tells the reader why the start
  // of the exchange is missing.
  if (GDB_Socket != -1) {
    GDB_OpenLog();
    GDB_Log("Connection to GDB server already established - earlier communication not visible in this log");
  }
}

// --- QVT channel -------------------------------------------------------------------------------------

void GDB_ResetQvtSocket(void) { GDB_QvtSocket = -1; }

void GDB_SetQvtPortForTest(U16 port) { _qvtPort = port ? port : 19021; }

int GDB_QvtControl(U32 command, void*) {
  if (command == 0) {
    // Opening twice is harmless: the existing connection is kept and reported as success.
    if (GDB_QvtSocket >= 0) return 0;
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    int one = 1;
    // Small terminal writes should leave at once instead of waiting to be combined with later
    // ones.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The socket is made non-blocking before the connect, so that the wait for the server is
    // limited by the poll below and not by the system's connect timeout.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) | O_NONBLOCK);
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(_qvtPort);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int r = connect(s, (const sockaddr*)&a, sizeof a);
    bool ok = r == 0;
    if (!ok && errno == EINPROGRESS) {
      // A refused connect shows as writable too: only SO_ERROR 0 counts.
      pollfd p = {s, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      // The server gets 10 ms to accept. A timeout makes poll return 0 and counts as failure; the
      // socket is closed, and the caller may send command 0 again to retry.
      ok = poll(&p, 1, 10) == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    if (!ok) {
      close(s);
      GDB_QvtSocket = -1;
      return -1;
    }
    GDB_QvtSocket = s;
    return 0;
  }
  if (command == 1) {
    // Closing a channel that is not open gives 1, which separates it from the -1 of an unknown
    // command.
    if (GDB_QvtSocket < 0) return 1;
    _CloseQvt();
    return 0;
  }
  return -1;
}

int GDB_QvtRead(U32, char* buffer, U32 size) {
  if (GDB_QvtSocket < 0 || !buffer) return -1;
  // The channel number is ignored, since a single stream carries everything. The call does not
  // wait: the result is the number of bytes available now, up to size, and the text is not
  // zero-terminated.
  ssize_t r = recv(GDB_QvtSocket, buffer, size, MSG_DONTWAIT);
  if (r >= 0) return (int)r;
  // These errors mean that nothing can be read at the moment, so the connection stays open and the
  // result is 0. Any other error closes the channel, and later reads give -1 until it is opened
  // again.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  _CloseQvt();
  return -1;
}

int GDB_QvtWrite(U32, const char* data, U32 size) {
  if (GDB_QvtSocket < 0 || !data) return -1;
  // The socket may take only part of the data, so the caller must send the rest from the returned
  // count on. MSG_NOSIGNAL turns a write to a closed connection into an error code; without it,
  // SIGPIPE could end the process.
  ssize_t r = send(GDB_QvtSocket, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (r >= 0) return (int)r;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  _CloseQvt();
  return -1;
}
