// devcaps.cpp: the hardware capability flags: all assumed present until the
// probe is asked after a connect; trace flags withdrawn when a start fails.
#include <QMutexLocker>
#include <cstring>

#include "device/devevt.h"
#include "device/device.h"
#include "device/probeapi.h"

namespace {

enum { RAWTRACE_CAPS = 4, RAWTRACE_CAP_STREAMING = 1u << 5, POWER_CAPS = 4, SWO_CAP_EX = 23 };

int _TraceSourceFlag(I64 source) {
  if (source == 1) return HW_CAP_TRACE_PINS;
  if (source == 2) return HW_CAP_TRACE_BUFFER;
  return HW_CAP_TRACE_SWO;
}

}  // namespace

void CDevice::ResetHWCapabilityFlags() {
  for (auto& f : m_hwCaps) f.store(1);
}

void CDevice::UpdateHWCapabilityFlags() {
  if (!IsConnected()) return;
  for (auto& f : m_hwCaps) f.store(0);
  m_hwCaps[HW_CAP_BMA].store((U8)ReadBMACapability());
  m_hwCaps[HW_CAP_SWO].store(ReadSWOTraceCapability() ? 1 : 0);
  m_hwCaps[HW_CAP_STREAMING_TRACE].store(ReadStreamingTraceCapability() ? 1 : 0);
  m_hwCaps[HW_CAP_POWER_TRACE].store(ReadPowerTraceCapability() ? 1 : 0);
  for (int i : {HW_CAP_TRACE_PINS, HW_CAP_TRACE_BUFFER, HW_CAP_TRACE_SWO}) m_hwCaps[i].store(1);
}

int CDevice::ReadBMACapability() {
  if (m_connected.load() != 1) return 0;
  int r;
  {
    QMutexLocker<QMutex> locker(&ProbeApiMutex);
    r = PROBEAPI_Backend()->VxDebug_GetBMACapability();
  }
  return r == 2 ? 0 : r;
}

bool CDevice::ReadSWOTraceCapability() {
  _SetErrorText(DEVICE_ERR_MSG_SWO, "");
  if (!IsConnected()) return true;
  const I32 family = GetCoreFamily();
  const char* text = nullptr;
  bool present = false;
  if (family != 1 && family != 3 && family != 6 && family != 14) {
    text = "SWO trace: not a Cortex-M target device";
  } else if (GetConfig().TargetIF == 1) {
    int r;
    {
      QMutexLocker<QMutex> locker(&ProbeApiMutex);
      r = PROBEAPI_Backend()->VxDebug_EMU_HasCapEx(SWO_CAP_EX);
    }
    present = r != 0;
    if (!present) text = "Vexo emulator does not support SWO.";
  } else {
    text = "SWO trace: target interface not set to SWD";
  }
  if (text) {
    _SetErrorText(DEVICE_ERR_MSG_SWO, text);
    LogDebugMsg(text);
  }
  return present;
}

bool CDevice::ReadStreamingTraceCapability() {
  _SetErrorText(DEVICE_ERR_MSG_STRACE, "");
  if (!IsConnected()) return true;
  U32 version;
  {
    QMutexLocker<QMutex> locker(&ProbeApiMutex);
    version = PROBEAPI_Backend()->VxDebug_GetDLLVersion();
  }
  if (version < 61000) return false;
  U32 caps = 0;
  {
    QMutexLocker<QMutex> locker(&ProbeApiMutex);
    PROBEAPI_Backend()->VxDebug_RAWTRACE_Control(RAWTRACE_CAPS, &caps);
  }
  return (caps & RAWTRACE_CAP_STREAMING) != 0;
}

bool CDevice::ReadPowerTraceCapability() {
  if (!IsConnected()) return true;
  U32 record[3] = {12, 0, 0};
  int r;
  {
    QMutexLocker<QMutex> locker(&ProbeApiMutex);
    r = PROBEAPI_Backend()->VxDebug_POWERTRACE_Control(POWER_CAPS, nullptr, record);
  }
  return r == 0;
}

void CDevice::OnStartSimpleInstTraceFailed() {
  const int flag = _TraceSourceFlag(DEVICE_GetSysVar(DSV_TRACE_SOURCE));
  if (!m_hwCaps[flag].load()) return;
  m_hwCaps[flag].store(0);
  m_hwCaps[HW_CAP_TRACE_SWO].store(0);
  DEVEVT_PostHWCapabilityChanged(flag, 0);
  DEVEVT_PostHWCapabilityChanged(HW_CAP_TRACE_SWO, 0);
  static const char* const TEXTS[] = {"", "hardware does not support tracing via trace pins",
                                      "hardware does not support tracing via trace buffer",
                                      "hardware does not support tracing via SWO"};
  const I64 source = DEVICE_GetSysVar(DSV_TRACE_SOURCE);
  const char* text = (source >= 1 && source <= 3) ? TEXTS[source] : "";
  _SetErrorText(DEVICE_ERR_MSG_TRACE, text);
  if (text[0]) LogDebugMsg(text);
}
