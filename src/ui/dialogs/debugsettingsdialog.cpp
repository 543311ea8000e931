// debugsettingsdialog.cpp: the supported device list.
#include "ui/dialogs/debugsettingsdialog.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>
#include <vector>

#include "device/device.h"
#include "device/probeapi.h"
#include "ui/dialogs/deviceselectdialog.h"

namespace {

const U8 _dsdSupportedFamilies[] = {0x06, 0x01, 0x03, 0x0E, 0x07, 0x09, 0x0A, 0x0B, 0x0F, 0x08, 0x0C, 0x14, 0x13};

int _DsdGetInfo(int index, VEXOARM_DEVICE_INFO* info) {
  QMutexLocker<QMutex> locker(&ProbeApiMutex);
  return PROBEAPI_Backend()->VxDebug_DEVICE_GetInfo(index, info);
}

void _DsdCopyText(char* field, size_t size, const char* text) {
  if (!text) return;
  const size_t n = strnlen(text, size - 1);
  memcpy(field, text, n);
  field[n] = 0;
}

}  // namespace

U32 CDebugSettingsDialog::GetDeviceCount() {
  const int n = _DsdGetInfo(-1, nullptr);
  return n > 0 ? U32(n) : 0;
}

U32 CDebugSettingsDialog::GetSupportedDevices(DEVICE_ENTRY* entries, U32 capacity) {
  if (!entries || capacity == 0) return 0;
  const U32 n = GetDeviceCount();
  CDevice* device = GetDevice();
  std::vector<U32> cores = device->GetSupportedCores();
  if (cores.empty()) {
    device->UpdateSupportedCoresList();
    cores = device->GetSupportedCores();
  }
  U32 filled = 0;
  for (U32 i = 0; i < n && filled < capacity; ++i) {
    VEXOARM_DEVICE_INFO info;
    memset(&info, 0, sizeof info);
    info.SizeOfStruct = sizeof info;
    _DsdGetInfo(int(i), &info);
    const U8 family = U8(info.Core >> 24);
    if (std::find(std::begin(_dsdSupportedFamilies), std::end(_dsdSupportedFamilies), family) ==
        std::end(_dsdSupportedFamilies))
      continue;
    if (!cores.empty() && std::find(cores.begin(), cores.end(), info.Core) == cores.end()) continue;
    DEVICE_ENTRY& e = entries[filled++];
    _DsdCopyText(e.acDevice, sizeof e.acDevice, info.sName);
    _DsdCopyText(e.acManu, sizeof e.acManu, info.sManu);
    CDeviceSelectionDialog::FormatFlashSize(&info, e.acFlashSize, &e.FlashSize);
    e.Core = info.Core;
    e.FlashAddr = info.FlashAddr;
    e.RAMAddr = info.RAMAddr;
    e.RAMSize = info.RAMSize;
  }
  return filled;
}
