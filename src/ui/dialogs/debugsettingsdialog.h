// debugsettingsdialog.h: CDebugSettingsDialog, the connection settings of
// the probe: the device list that its device row and the other device
// pickers show. GUI thread only; each probe library call takes
// ProbeApiMutex on its own.
#pragma once

#include "foundation/types.h"
#include "ui/dialogs/devicelist.h"

class CDebugSettingsDialog {
 public:
  // The number of devices in the probe library's table (0 for none).
  static U32 GetDeviceCount();
  // Fills entries with the devices whose core the debugger supports, in the
  // library's order, at most capacity of them; returns how many it filled.
  static U32 GetSupportedDevices(DEVICE_ENTRY* entries, U32 capacity);
};
