// devinfo.cpp: what the device learns from the probe library: the target
// device's core, areas and zones, the supported cores, the probe's firmware,
// the library's web server, path and byte orders, and the probe list.
// Library answers are not trusted: counts are capped and texts terminated.
#include <QMutexLocker>
#include <cstdio>
#include <cstring>

#include "device/devevt.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "device/probelib.h"
#include "foundation/app/log.h"

namespace {

enum { MAX_AREAS = 32, MAX_ZONES = 16, MAX_CORES = 1024, MAX_PROBES = 100, WEB_PORT_DEFAULT = 19080 };

const char* const VEXO_CMD_NAMES[] = {"SetQVTAddr",   "SetQVTSearchRanges", "ReadIntoTraceCache",
                                      "TraceSampleAdjust", "PortWidth", "TRACE_SetEnableTimestamps",
                                      "SelectTraceSource", "ScriptFile", "device", "HideDeviceSelection",
                                      "SupplyPower", "SetSkipInitECCRAMOnConnect", "ForceAttachTarget"};

int _GetInfo(int index, VEXOARM_DEVICE_INFO* info) {
  memset(info, 0, sizeof *info);
  info->SizeOfStruct = sizeof *info;
  QMutexLocker<QMutex> locker(&ProbeApiMutex);
  return PROBEAPI_Backend()->VxDebug_DEVICE_GetInfo(index, info);
}

// Cuts a text at the first occurrence of a word.
void _CutAt(char* text, size_t size, const char* word) {
  text[size - 1] = 0;
  if (char* p = strstr(text, word)) *p = 0;
}

}  // namespace

const char* CDevice::GetVexoCmdName(int index) {
  if (index < 0 || index >= (int)(sizeof VEXO_CMD_NAMES / sizeof VEXO_CMD_NAMES[0])) return "";
  return VEXO_CMD_NAMES[index];
}

std::string CDevice::GetCoreName() const {
  std::lock_guard<std::mutex> g(m_textMu);
  return m_coreName;
}
std::vector<DEV_ADDR_RANGE> CDevice::GetRamAreas() const {
  std::lock_guard<std::mutex> g(m_textMu);
  return m_ramAreas;
}
std::vector<DEV_ADDR_RANGE> CDevice::GetFlashAreas() const {
  std::lock_guard<std::mutex> g(m_textMu);
  return m_flashAreas;
}
std::vector<std::string> CDevice::GetMemZoneNames() const {
  std::lock_guard<std::mutex> g(m_textMu);
  return m_memZoneNames;
}
std::vector<U32> CDevice::GetSupportedCores() const {
  std::lock_guard<std::mutex> g(m_textMu);
  return m_supportedCores;
}
std::string CDevice::GetVexoFirmwareStr() const {
  std::lock_guard<std::mutex> g(m_textMu);
  return m_firmwareStr;
}
std::string CDevice::GetVexoWebserverURL() const {
  std::lock_guard<std::mutex> g(m_textMu);
  return m_webServerURL;
}
std::string CDevice::GetVexoLibPath() const {
  std::lock_guard<std::mutex> g(m_textMu);
  return m_libPath;
}

int CDevice::UpdateDeviceInfo() {
  {
    std::lock_guard<std::mutex> g(m_textMu);
    m_coreName[0] = 0;
  }
  m_coreFamily.store(0);
  m_coreId.store(0);
  DEV_CONFIG c = GetConfig();
  I32 index = c.DeviceIndex;
  if (index < 0) {
    index = GetDeviceIndex(c.DeviceName);
    std::lock_guard<std::mutex> g(m_textMu);
    m_config.DeviceIndex = index;
  }
  if (index < 0) return -1;
  VEXOARM_DEVICE_INFO info;
  _GetInfo(index, &info);
  {
    std::lock_guard<std::mutex> g(m_textMu);
    // The record's name pointer belongs to the library; it is read up to
    // 255 characters only.
    if (info.sName && info.sName[0])
      snprintf(m_config.DeviceName, sizeof m_config.DeviceName, "%.255s", info.sName);
    else
      snprintf(m_config.DeviceName, sizeof m_config.DeviceName, "%s", "Unspecified");
  }
  m_coreId.store(info.Core);
  m_ramAddr.store(info.RAMAddr);
  m_coreFamily.store((I32)(I8)(info.Core >> 24));
  char name[32] = {};
  {
    QMutexLocker<QMutex> locker(&ProbeApiMutex);
    PROBEAPI_Backend()->VxDebug_Core2CoreName(info.Core, name, sizeof name);
  }
  name[sizeof name - 1] = 0;
  {
    std::lock_guard<std::mutex> g(m_textMu);
    memcpy(m_coreName, name, sizeof name);
  }
  UpdateRamAreaInfo(&info);
  UpdateFlashAreaInfo(&info);
  return 0;
}

void CDevice::_UpdateAreas(VEXOARM_DEVICE_INFO* info, bool ram) {
  std::vector<DEV_ADDR_RANGE> areas;
  if (info) {
    const VEXO_MEM_AREA* a = ram ? info->aRAMArea : info->aFlashArea;
    for (int i = 0; i < MAX_AREAS && a[i].Size != 0; i++) areas.push_back({a[i].Addr, a[i].Size});
  }
  std::lock_guard<std::mutex> g(m_textMu);
  (ram ? m_ramAreas : m_flashAreas) = areas;
}

void CDevice::UpdateRamAreaInfo(VEXOARM_DEVICE_INFO* info) { _UpdateAreas(info, true); }
void CDevice::UpdateFlashAreaInfo(VEXOARM_DEVICE_INFO* info) { _UpdateAreas(info, false); }

void CDevice::UpdateMemZones() {
  if (!IsConnected()) return;
  VEXO_MEM_ZONE_INFO zones[MAX_ZONES];
  memset(zones, 0, sizeof zones);
  int n;
  {
    QMutexLocker<QMutex> locker(&ProbeApiMutex);
    n = PROBEAPI_Backend()->VxDebug_GetMemZones(zones, MAX_ZONES);
  }
  if (n < 0) n = 0;
  if (n > MAX_ZONES) n = MAX_ZONES;
  std::vector<std::string> names;
  for (int i = 0; i < n; i++) {
    char name[128] = {};
    if (zones[i].sName) snprintf(name, sizeof name, "%.127s", zones[i].sName);
    names.push_back(name);
  }
  std::lock_guard<std::mutex> g(m_textMu);
  m_memZoneNames = names;
}

void CDevice::UpdateSupportedCoresList() {
  std::vector<U32> cores;
  int count;
  {
    QMutexLocker<QMutex> locker(&ProbeApiMutex);
    count = PROBEAPI_Backend()->VxDebug_DEVICE_GetInfo(-1, nullptr);
  }
  for (int i = 0; i < count; i++) {
    if (cores.size() >= MAX_CORES) {
      DEVEVT_PostLogMsg("Internal error. supported cores list has insufficent size.", MSG_TO_ALL | MSG_ERROR);
      break;
    }
    VEXOARM_DEVICE_INFO info;
    _GetInfo(i, &info);
    const I32 family = (I8)(info.Core >> 24);
    if (family < 1 || family > 20) continue;
    if (family == 2 || family == 4 || family == 5 || family == 13 || family == 16 || family == 17 || family == 18)
      continue;
    bool known = false;
    for (U32 c : cores) known = known || c == info.Core;
    if (!known) cores.push_back(info.Core);
  }
  std::lock_guard<std::mutex> g(m_textMu);
  m_supportedCores = cores;
}

void CDevice::UpdateVexoFirmwareStr() {
  char text[256] = {};
  {
    QMutexLocker<QMutex> locker(&ProbeApiMutex);
    PROBEAPI_Backend()->VxDebug_GetFirmwareString(text, sizeof text);
  }
  _CutAt(text, sizeof text, "compiled");
  std::lock_guard<std::mutex> g(m_textMu);
  m_firmwareStr = text;
}

void CDevice::UpdateVexoWebserverURL() {
  U8 record[64] = {};
  int r;
  {
    QMutexLocker<QMutex> locker(&ProbeApiMutex);
    r = PROBEAPI_Backend()->VxDebug_GetWebServerInfo(record);
  }
  U16 port = WEB_PORT_DEFAULT;
  if (r >= 0) {
    memcpy(&port, record + 4, sizeof port);
    if (port == 0) {
      U32 version;
      {
        QMutexLocker<QMutex> locker(&ProbeApiMutex);
        version = PROBEAPI_Backend()->VxDebug_GetDLLVersion();
      }
      if (version < 62006 || version == 62100 || version == 62101)
        port = WEB_PORT_DEFAULT;
      else
        return;
    }
  }
  char url[64];
  snprintf(url, sizeof url, "http://127.0.0.1:%u", (unsigned)port);
  std::lock_guard<std::mutex> g(m_textMu);
  m_webServerURL = url;
}

void CDevice::UpdateVexoLibPath() {
  PROBELIB_LoadOptional();
  char path[2048] = {};
  GetModulePath(VEXO_LIB_FILE_NAME, path);
  std::lock_guard<std::mutex> g(m_textMu);
  m_libPath = path;
}

int CDevice::GetModulePath(const char* fileName, char* out) { return PROBELIB_GetModulePath(fileName, out, out ? 2048 : 0); }

void CDevice::UpdateEndianess() {
  I32 data = GetConfig().Endian;
  I32 inst = data;
  if (IsConnected()) {
    int r;
    {
      QMutexLocker<QMutex> locker(&ProbeApiMutex);
      r = PROBEAPI_Backend()->VxDebug_GetEndian();
    }
    if (r >= 0) {
      data = r & 1;
      inst = (r >> 1) & 1;
    }
  }
  const I32 oldData = m_dataEndian.load();
  const I32 oldInst = m_instEndian.load();
  if (data != oldData || inst != oldInst) DEVEVT_PostEndianessChanged(oldData, oldInst);
  m_dataEndian.store(data);
  m_instEndian.store(inst);
}

void CDevice::ApplyDataEndianess(ENDIAN endian) {
  if (IsConnected()) {
    QMutexLocker<QMutex> locker(&ProbeApiMutex);
    PROBEAPI_Backend()->VxDebug_SetEndian((U32)endian);
  }
  UpdateEndianess();
}

int CDevice::GetDeviceInfo(const char* deviceName, U64* core) {
  if (!deviceName) {
    if (CDevice* d = Instance()) d->LogWarnMsg("Invalid device name supplied to function GetDeviceInfo.");
    return -1;
  }
  VEXOARM_DEVICE_INFO info;
  _GetInfo(GetDeviceIndex(deviceName), &info);
  if (core) *core = info.Core;
  return 0;
}

int CDevice::GetDeviceInfoByIndex(int index, VEXOARM_DEVICE_INFO* out) {
  if (!out) return -1;
  _GetInfo(index, out);
  return 0;
}

int CDevice::GetEmuList(int hostIfMask, VEXOARM_EMU_CONNECT_INFO* records) {
  if (!records) return 0;
  memset(records, 0, sizeof(VEXOARM_EMU_CONNECT_INFO) * MAX_PROBES);
  // The whole enumeration holds ProbeApiMutex: it opens and closes probes,
  // which must not interleave with a connect on the device thread.
  QMutexLocker<QMutex> locker(&ProbeApiMutex);
  int n = VexoLib::VEXOARM_EMU_GetList(hostIfMask, records, MAX_PROBES);
  if (n <= 0) return n;
  if (n > MAX_PROBES) n = MAX_PROBES;
  const PROBE_BACKEND* backend = PROBEAPI_Backend();
  if (backend->VxDebug_IsOpen() > 0) return 0;
  for (const char* option : {"DisableAutoUpdateFW", "SuppressControlPanel", "SuppressBGThread", "SuppressEmuUSBDialog"}) {
    char answer[128] = {};
    VexoLib::VEXOARM_ExecCommand(option, answer, sizeof answer);
  }
  for (int i = 0; i < n; i++) {
    VEXOARM_EMU_CONNECT_INFO& r = records[i];
    r.acProduct[sizeof r.acProduct - 1] = 0;
    r.acFWString[sizeof r.acFWString - 1] = 0;
    r.acNickName[sizeof r.acNickName - 1] = 0;
    if (r.Connection == VEXO_HOSTIF_USB) {
      if (r.USBAddr == 0 && r.SerialNumber != 123456) {
        VexoLib::VEXOARM_EMU_SelectByUSBSN(r.SerialNumber);
      } else if (VexoLib::VEXOARM_SelectUSB((int)r.USBAddr) & 0x80) {
        continue;
      }
      if (VexoLib::VEXOARM_Open() != nullptr) continue;
      memset(r.acFWString, 0, sizeof r.acFWString);
      backend->VxDebug_GetFirmwareString(r.acFWString, sizeof r.acFWString);
      r.acFWString[sizeof r.acFWString - 1] = 0;
      r.HWVersion = backend->VxDebug_GetHardwareVersion();
      VexoLib::VEXOARM_Close();
    }
    _CutAt(r.acFWString, sizeof r.acFWString, " compiled");
    _CutAt(r.acProduct, sizeof r.acProduct, " compiled");
  }
  return n;
}
