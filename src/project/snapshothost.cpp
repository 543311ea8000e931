// snapshothost.cpp: the session files' host side, filled with the device's
// snapshot host: items read and written through the target, the log texts
// kept with the session, and the names that describe it.
#include "project/snapshothost.h"

#include <cstddef>

#include "device/devsnap.h"

namespace {

// The session file layer's host table holds the snapshot host's functions;
// both sides exchange the same 24-byte item.
static_assert(sizeof(SNAPSHOT_ITEM) == sizeof(DEVSNAP_ITEM), "snapshot items differ");
static_assert(offsetof(SNAPSHOT_ITEM, flags) == offsetof(DEVSNAP_ITEM, Kind) &&
                  offsetof(SNAPSHOT_ITEM, address) == offsetof(DEVSNAP_ITEM, Addr) &&
                  offsetof(SNAPSHOT_ITEM, size) == offsetof(DEVSNAP_ITEM, Size),
              "snapshot item fields differ");
static_assert((U64)SNAPSHOT_ITEM_MEM == DEVSNAP_MEMORY && (U64)SNAPSHOT_ITEM_PERIPH_REG == DEVSNAP_PERIPH_REG &&
                  (U64)SNAPSHOT_ITEM_CORE_REG == DEVSNAP_CORE_REG && (U64)SNAPSHOT_ITEM_SCRIPT == DEVSNAP_STORED,
              "snapshot item kinds differ");

const DEVSNAP_ITEM* _SnapItem(const SNAPSHOT_ITEM* item) { return reinterpret_cast<const DEVSNAP_ITEM*>(item); }

// The file layer's progress counter for the item in hand (GUI thread only).
SESSION_PROGRESS_FN _sessionProgress = nullptr;
void _SnapAdvance(U64 bytes) {
  if (_sessionProgress) _sessionProgress(bytes);
}
I32 _HostReadItem(const SNAPSHOT_ITEM* item, U8* data, U8* status, SESSION_PROGRESS_FN progress) {
  _sessionProgress = progress;
  const I32 r = DEVSNAP_ReadItem(_SnapItem(item), data, status, progress ? _SnapAdvance : nullptr);
  _sessionProgress = nullptr;
  return r;
}
I32 _HostWriteItem(const SNAPSHOT_ITEM* item, const U8* data, SESSION_PROGRESS_FN progress) {
  _sessionProgress = progress;
  const I32 r = DEVSNAP_WriteItem(_SnapItem(item), data, progress ? _SnapAdvance : nullptr);
  _sessionProgress = nullptr;
  return r;
}
U32 _HostGetItems(U32 n, SNAPSHOT_ITEM* items) {
  return DEVSNAP_GetItems(n, reinterpret_cast<DEVSNAP_ITEM*>(items));
}
void _HostProgress(U32 percent) { DEVSNAP_Progress(percent); }
void _HostLoadEnd(I32 status) { DEVSNAP_LoadDone(status); }
void _HostLoadBegin(U32) { DEVSNAP_LoadBegin(); }
void _HostSaveEnd(I32) { DEVSNAP_SaveDone(); }
void _HostSaveBegin(U32 flags) { DEVSNAP_SaveBegin(flags); }
void _HostSetConsole(U32 n, const char* text) { DEVSNAP_SetConsoleText(n, text); }
void _HostSetTerminal(U32 n, const char* text) { DEVSNAP_SetTerminalText(n, text); }
void _HostSetSampling(U32 n, const char* text) { DEVSNAP_SetSamplingSetup(n, text); }
U32 _HostDevice(U32 size, char* buffer) { return (U32)DEVSNAP_GetDeviceName(size, buffer); }
U32 _HostCore(U32 size, char* buffer) { return (U32)DEVSNAP_GetCoreName(size, buffer); }
U32 _HostProbe(U32 size, char* buffer) { return (U32)DEVSNAP_GetProbeFirmware(size, buffer); }
U32 _HostProgram(U32 size, char* buffer) { return (U32)DEVSNAP_GetProgramFileName(size, buffer); }
U32 _HostProject(U32 size, char* buffer) { return (U32)DEVSNAP_GetProjectFileName(size, buffer); }
U32 _HostByteOrder(U32 size, char* buffer) { return (U32)DEVSNAP_GetEndianness(size, buffer); }

const SESSION_HOST_CALLBACKS _deviceHost = {
    _HostReadItem,                // ReadItem
    _HostWriteItem,               // WriteItem
    _HostGetItems,                // GetItems
    _HostProgress,                // ReportProgress
    _HostLoadEnd,                 // OnLoadEnd
    _HostLoadBegin,               // OnLoadBegin
    _HostSaveEnd,                 // OnSaveEnd
    _HostSaveBegin,               // OnSaveBegin
    _HostSetConsole,              // SetConsoleLog
    DEVSNAP_GetConsoleText,       // GetConsoleLog
    _HostSetTerminal,             // SetTerminalLog
    DEVSNAP_GetTerminalText,      // GetTerminalLog
    _HostSetSampling,             // SetDataSamplingSetup
    DEVSNAP_GetSamplingSetup,     // GetDataSamplingSetup
    _HostDevice,                  // GetTargetDevice
    _HostCore,                    // GetCPUModel
    _HostProbe,                   // GetEmulatorModel
    _HostProgram,                 // GetProgramFile
    _HostProject,                 // GetProjectFile
    _HostByteOrder,               // GetByteOrder
};

}  // namespace

const SESSION_HOST_CALLBACKS* SESSION_DeviceSnapshotHost() { return &_deviceHost; }
