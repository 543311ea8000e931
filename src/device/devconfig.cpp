// devconfig.cpp: the probe connection settings: defaults, the numbered
// parameters, the settings text and applying a settings text.
#include <QMutexLocker>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device/devevt.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/files/xml.h"

namespace {

// Holds the probe connection settings in m_config and keeps a settings text in m_settingsXml in
// step with them, both under m_textMu. A setter stores its value under that lock, releases it,
// runs the follow-up work for the parameter, and ends in _SettingsChanged, which rebuilds the text
// and posts the change event. Configure goes the other way: it reads a settings text and feeds the
// values through the same setters, in an order that matters for the speed. The Schedule variants
// pack the same parameter into a job instead of applying it at once.
DEV_CONFIG _MakeDefaults() {
  DEV_CONFIG c{};
  c.DeviceIndex = -1;
  c.HostIF = HOST_IF_USB;
  c.TIFSpeed = 4000000;
  c.Param13 = 6;
  c.QVTControlBlockAddr = ~0ull;
  c.SemihostingTrapAddr = ~0ull;
  snprintf(c.HostName, sizeof c.HostName, "%s", "192.168.0.1");
  snprintf(c.GdbServerHostName, sizeof c.GdbServerHostName, "%s", "localhost:2331");
  return c;
}

void _CopyCut(char* dst, size_t size, const char* src) { snprintf(dst, size, "%s", src ? src : ""); }

// The value is sign-extended to 64 bits before printing, so 16 gives 0x10 and -1 gives
// 0xFFFFFFFFFFFFFFFF. That longest form needs 19 bytes with its terminator and fits the buffer.
std::string _Hex(I32 v) {
  char buf[24];
  snprintf(buf, sizeof buf, "0x%llX", (unsigned long long)(I64)v);
  return buf;
}

void _Escape(std::string* out, const char* text) {
  for (const char* p = text; *p; p++) {
    switch (*p) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      case '\'': *out += "&apos;"; break;
      default: *out += *p; break;  // double quotes stay plain
    }
  }
}

void _Leaf(std::string* out, const char* name, const std::string& text) {
  *out += "\t\t<";
  *out += name;
  // An empty value becomes a self-closing element, so the element is present in the text even when
  // the setting is blank.
  if (text.empty()) {
    *out += "/>\n";
    return;
  }
  *out += '>';
  _Escape(out, text.c_str());
  *out += "</";
  *out += name;
  *out += ">\n";
}

// The speed in kHz as a frequency text with plain numbers.
std::string _SpeedText(I32 hz) {
  // Integer division drops the remainder, so 4000000 gives "4000", while anything from -999 to 999
  // gives 0 and reads "Automatic".
  const I32 khz = hz / 1000;
  if (khz == 0) return "Automatic";
  if (khz == 65535) return "Adaptive";
  if (khz < 0) return "0";
  return std::to_string(khz);
}

}  // namespace

const DEV_CONFIG DEV_ConfigDefaults = _MakeDefaults();

// Takes no lock itself: callers that pass m_config and m_settingsXml must already hold m_textMu.
// The text is built in a local string and assigned at the end; with a null argument the output is
// left as it was.
void CDevice::UpdateSettingsXml(const DEV_CONFIG* c, std::string* out) {
  if (!out || !c) return;
  char name[DEV_CONFIG_NAME_SIZE];
  _CopyCut(name, sizeof name, c->DeviceName);
  size_t n = strlen(name);
  bool quoted = n >= 2 && name[0] == '"' && name[n - 1] == '"';
  std::string deviceName = name;
  // A name with a space is put in quotes unless it has them already or the two extra characters
  // would no longer fit a name field with its terminator. Configure strips the quotes again when
  // it reads the text.
  if (n > 0 && strchr(name, ' ') && !quoted && n + 2 <= DEV_CONFIG_NAME_SIZE - 1) deviceName = "\"" + deviceName + "\"";
  std::string s;
  s.reserve(1024);
  s += "<VexoSettings>\n\t<HostInterface>\n";
  _Leaf(&s, "ConnectMode", _Hex(c->HostIF));
  // A serial number with the top bit set is written sign-extended: 0x80000001 becomes
  // 0xFFFFFFFF80000001. Cutting that to 32 bits, as SetConfigParam does, gives the same serial
  // number back.
  _Leaf(&s, "USBSerialNo", _Hex((I32)c->USBSerialNo));
  _Leaf(&s, "HostName", c->HostName);
  _Leaf(&s, "GdbServerHostName", c->GdbServerHostName);
  _Leaf(&s, "UseSerialNo", _Hex(c->UseSerialNo));
  s += "\t</HostInterface>\n\t<TargetDevice>\n";
  _Leaf(&s, "CoreIndex", _Hex(c->CoreIndex));
  _Leaf(&s, "Endian", _Hex(c->Endian));
  _Leaf(&s, "DeviceName", deviceName);
  s += "\t</TargetDevice>\n\t<TargetInterface>\n";
  _Leaf(&s, "TargetIF", _Hex(c->TargetIF));
  _Leaf(&s, "DRPre", _Hex(c->DRPre));
  _Leaf(&s, "IRPre", _Hex(c->IRPre));
  _Leaf(&s, "MultipleTargets", _Hex(c->MultipleTargets));
  _Leaf(&s, "Speed", _SpeedText(c->TIFSpeed));
  _Leaf(&s, "UseAdaptive", _Hex(c->UseAdaptive));
  _Leaf(&s, "UseMaxSpeed", _Hex(c->UseMaxSpeed));
  s += "\t</TargetInterface>\n</VexoSettings>\n";
  *out = s;
}

// Returns a copy made under the lock, so callers can work on a consistent snapshot without holding
// m_textMu.
DEV_CONFIG CDevice::GetConfig() const {
  std::lock_guard<std::mutex> g(m_textMu);
  return m_config;
}

std::string CDevice::GetSettingsXml() const {
  std::lock_guard<std::mutex> g(m_textMu);
  return m_settingsXml;
}

void CDevice::ResetConfig() {
  std::lock_guard<std::mutex> g(m_textMu);
  m_config = DEV_ConfigDefaults;
  UpdateSettingsXml(&m_config, &m_settingsXml);
}

// Call it without m_textMu held, since the mutex is not recursive and is taken here. The text is
// rebuilt before the event is posted, so a listener that reacts to the event reads settings text
// that includes the change.
void CDevice::_SettingsChanged(int id, I64 value) {
  {
    std::lock_guard<std::mutex> g(m_textMu);
    UpdateSettingsXml(&m_config, &m_settingsXml);
  }
  DEVEVT_PostConfigParamChanged(id, (int)value);
}

int CDevice::AddQVTSearchRange(U64 start, U64 size) {
  char buf[128];
  if (size == 0) {
    snprintf(buf, sizeof buf, "QVT search range at 0x%llX not added: its size is 0", (unsigned long long)start);
    LogWarnMsg(buf);
    return -1;
  }
  I32 count;
  {
    std::lock_guard<std::mutex> g(m_textMu);
    // A negative count, which SetConfigParam can store, is treated as an empty list so that it
    // never becomes an array index.
    count = std::max<I32>(m_config.QVTSearchRangeCnt, 0);
    if (count < DEV_CONFIG_QVT_RANGES) {
      m_config.QVTSearchRanges[count] = {start, size};
      // The local count now holds the new total, which is also the value reported in the event:
      // the first range is stored at index 0 and reported as 1.
      m_config.QVTSearchRangeCnt = ++count;
    } else {
      // Marks the full list, so that the warning is logged after the lock is released.
      count = -1;
    }
  }
  if (count < 0) {
    snprintf(buf, sizeof buf, "QVT search range 0x%llX 0x%llX not added: all %d places are taken",
             (unsigned long long)start, (unsigned long long)size, (int)DEV_CONFIG_QVT_RANGES);
    LogWarnMsg(buf);
    return -1;
  }
  _SettingsChanged(DCP_QVT_SEARCH_RANGE_CNT, count);
  return 0;
}

// A null or empty name gives -1 without asking the probe library; other lookups are serialised by
// ProbeApiMutex.
I32 CDevice::GetDeviceIndex(const char* deviceName) {
  if (!deviceName || !deviceName[0]) return -1;
  QMutexLocker<QMutex> locker(&ProbeApiMutex);
  return PROBEAPI_Backend()->VxDebug_DEVICE_GetIndex(deviceName);
}

int CDevice::SetConfigParam(DEV_CONFIG_PARAMS id, I64 value) {
  bool speedChanged = false;
  {
    // A unique_lock rather than a lock_guard, because the default case lets go of the mutex before
    // it logs.
    std::unique_lock<std::mutex> g(m_textMu);
    DEV_CONFIG& c = m_config;
    switch (id) {
      case DCP_DEVICE_INDEX: c.DeviceIndex = (I32)value; break;
      case DCP_CORE_INDEX: c.CoreIndex = (I32)value; break;
      case DCP_USB_SERIAL_NO: c.USBSerialNo = (U32)value; break;
      case DCP_USE_SERIAL_NO: c.UseSerialNo = (I32)value; break;
      case DCP_HOST_IF: c.HostIF = (I32)value; break;
      case DCP_TARGET_IF: c.TargetIF = (I32)value; break;
      case DCP_TIF_SPEED:
        c.TIFSpeed = (I32)value;
        // Setting a speed overwrites both flags: 0 sets UseMaxSpeed and clears UseAdaptive, 0xFFFF
        // does the reverse, and 4000000 clears both.
        c.UseMaxSpeed = c.TIFSpeed == 0;
        c.UseAdaptive = c.TIFSpeed == 0xFFFF;
        speedChanged = true;
        break;
      case DCP_USE_MAX_SPEED:
        c.UseMaxSpeed = (I32)value;
        // Only switching the flag on touches the speed. Switching it off leaves TIFSpeed as it is,
        // so an earlier 0 stays until a new speed is set.
        if (c.UseMaxSpeed > 0) c.TIFSpeed = 0;
        speedChanged = true;
        break;
      case DCP_USE_ADAPTIVE:
        c.UseAdaptive = (I32)value;
        if (c.UseAdaptive > 0) c.TIFSpeed = 0xFFFF;
        speedChanged = true;
        break;
      case DCP_ENDIAN: c.Endian = (I32)value; break;
      case DCP_DR_PRE: c.DRPre = (I32)value; break;
      case DCP_IR_PRE: c.IRPre = (I32)value; break;
      case DCP_MULTIPLE_TARGETS: c.MultipleTargets = (I32)value; break;
      case DCP_PARAM_13: c.Param13 = (I32)value; break;
      case DCP_QVT_CB_ADDR: c.QVTControlBlockAddr = (U64)value; break;
      case DCP_QVT_SEARCH_RANGE_CNT: c.QVTSearchRangeCnt = (I32)value; break;
      case DCP_SUPPRESS_LOG: c.SuppressLog = (I32)value; break;
      case DCP_SEMIHOSTING_TRAP_ADDR: c.SemihostingTrapAddr = (U64)value; break;
      default: {
        g.unlock();
        char buf[80];
        snprintf(buf, sizeof buf, "Unknown configuration parameter with ID %d", (int)id);
        LogWarnMsg(buf);
        return -1;
      }
    }
  }
  // The follow-up work starts after the lock is released; GetConfig below takes the same mutex and
  // would otherwise deadlock.
  if (id == DCP_DEVICE_INDEX) {
    UpdateDeviceInfo();
    UpdateMemZones();
    ResetHWCapabilityFlags();
  } else if (id == DCP_ENDIAN) {
    ApplyDataEndianess((ENDIAN)(I32)value);
  } else if (speedChanged && IsConnected()) {
    I32 speed = GetConfig().TIFSpeed;
    // 0 and 0xFFFF are passed on unchanged as special values; other speeds are converted from Hz
    // to kHz, so 4000000 is sent as 4000.
    U32 khz = speed == 0 ? 0 : speed == 0xFFFF ? 0xFFFF : (U32)(speed / 1000);
    PROBEAPI_SetSpeed(khz);
    // Reading back the speed the probe chose belongs to connecting.
  }
  // Setting the semihosting trap breakpoint belongs to the breakpoint code.
  _SettingsChanged(id, value);
  return 0;
}

// Text longer than its field is cut to fit. An empty text is accepted and clears the field, while
// null is refused and keeps the old value.
int CDevice::SetConfigParam(DEV_CONFIG_PARAMS id, const char* text) {
  char buf[80];
  if (!text) {
    LogWarnMsg("Invalid configuration parameter string value");
    return -1;
  }
  bool deviceName = false;
  bool logFile = false;
  {
    std::unique_lock<std::mutex> g(m_textMu);
    DEV_CONFIG& c = m_config;
    switch (id) {
      case DCP_HOST_NAME: _CopyCut(c.HostName, sizeof c.HostName, text); break;
      case DCP_GDB_SERVER_HOST_NAME: _CopyCut(c.GdbServerHostName, sizeof c.GdbServerHostName, text); break;
      case DCP_DEVICE_NAME:
        _CopyCut(c.DeviceName, sizeof c.DeviceName, text);
        deviceName = true;
        break;
      case DCP_VEXO_SCRIPT_FILE: _CopyCut(c.VexoScriptFile, sizeof c.VexoScriptFile, text); break;
      case DCP_VEXO_LOG_FILE:
        _CopyCut(c.VexoLogFile, sizeof c.VexoLogFile, text);
        logFile = true;
        break;
      case DCP_FLASH_LOADER: _CopyCut(c.FlashLoader, sizeof c.FlashLoader, text); break;
      default:
        g.unlock();
        snprintf(buf, sizeof buf, "Unknown configuration parameter with ID %d", (int)id);
        LogWarnMsg(buf);
        return -1;
    }
  }
  if (deviceName) {
    std::string name = GetConfig().DeviceName;
    // The index is looked up from the name as stored, after any cut. This nested call posts its
    // own DCP_DEVICE_INDEX event, ahead of the one for the name.
    SetConfigParam(DCP_DEVICE_INDEX, (I64)GetDeviceIndex(name.c_str()));
  }
  if (logFile) {
    std::string path = GetConfig().VexoLogFile;
    QMutexLocker<QMutex> locker(&ProbeApiMutex);
    PROBEAPI_Backend()->VxDebug_SetLogFile(path.c_str());
  }
  // The event carries only integers, so 0 is sent and a listener has to fetch the new text itself.
  _SettingsChanged(id, 0);
  return 0;
}

void CDevice::ScheduleSetConfigParam(DEV_CONFIG_PARAMS id, I64 value) {
  DEVICE_JOB job{};
  job.JobType = JT_SET_CONFIG_PARAM;
  job.Param0 = (U64)(I64)id;
  job.Param1 = (U64)value;
  ScheduleJob(&job, 3);
}

void CDevice::ScheduleSetConfigParam(DEV_CONFIG_PARAMS id, const char* text) {
  // Stricter than the direct setter: an empty text is refused here too, so a scheduled call cannot
  // clear a field.
  if (!text || !text[0]) {
    LogWarnMsg("Invalid configuration parameter string value");
    return;
  }
  DEVICE_JOB job{};
  job.JobType = JT_SET_CONFIG_PARAM;
  job.Param0 = (U64)(I64)id;
  size_t n = strlen(text);
  // If the job gets no room for the text, the request is dropped without a message. Otherwise the
  // text is copied into the job, and the caller's buffer need not outlive this call.
  if (AllocJobParam(&job, 0, (U32)n) != 0) return;
  memcpy(job.DynParam0, text, n);
  ScheduleJob(&job, 3);
}

// Missing elements fall back to the defaults given at each call, so a null or empty text still
// resets most connection settings. Results of the single setters are ignored and the return value
// is always 0.
int CDevice::Configure(const char* settings) {
  XML_DOCUMENT doc;
  int length = settings ? (int)strnlen(settings, 1 << 24) : 0;
  if (length > 0) XML_LoadBuffer(&doc, settings, length);
  XML_ELEMENT start = length > 0 ? XML_GetRoot(&doc) : XML_ELEMENT();
  auto find = [&](const char* name) { return start.IsNull() ? XML_ELEMENT() : XML_FindElement(start, name); };
  auto number = [&](const char* name, U64 dflt) { return XML_GetNodeValueU64(find(name), dflt); };
  auto text = [&](const char* name, std::string* out) {
    XML_ELEMENT e = find(name);
    if (e.IsNull()) return false;
    *out = std::string(e.node->value(), e.node->value_size());
    return true;
  };

  char deviceName[DEV_CONFIG_NAME_SIZE] = {};
  std::string raw;
  if (text("DeviceName", &raw)) {
    size_t o = 0;
    // Copies the name without its double quotes and stops one byte short of the buffer, whose zero
    // fill then ends the string. "AB C" in quotes comes out as AB C.
    for (size_t i = 0; i < raw.size() && o < sizeof deviceName - 1; i++) {
      if (raw[i] == '\0') break;
      if (raw[i] != '"') deviceName[o++] = raw[i];
    }
  }
  const I64 hostIf = (I64)number("ConnectMode", 1);
  {
    std::lock_guard<std::mutex> g(m_textMu);
    m_config.HostIF = (I32)hostIf;
  }
  _SettingsChanged(DCP_HOST_IF, hostIf);
  SetConfigParam(DCP_TARGET_IF, (I64)number("TargetIF", 1));
  SetConfigParam(DCP_USB_SERIAL_NO, (I64)number("USBSerialNo", 0));
  SetConfigParam(DCP_USE_SERIAL_NO, (I64)number("UseSerialNo", 0));
  SetConfigParam(DCP_DEVICE_INDEX, deviceName[0] ? (I64)GetDeviceIndex(deviceName) : -1);
  SetConfigParam(DCP_CORE_INDEX, (I64)number("CoreIndex", 0));
  SetConfigParam(DCP_ENDIAN, (I64)number("Endian", 0));
  for (DEV_CONFIG_PARAMS id : {DCP_DR_PRE, DCP_IR_PRE}) {
    const I64 v = (I64)number(id == DCP_DR_PRE ? "DRPre" : "IRPre", 0);
    {
      std::lock_guard<std::mutex> g(m_textMu);
      (id == DCP_DR_PRE ? m_config.DRPre : m_config.IRPre) = (I32)v;
    }
    _SettingsChanged(id, v);
  }
  SetConfigParam(DCP_MULTIPLE_TARGETS, (I64)number("MultipleTargets", 0));
  // The text holds kHz and the setting Hz, so 4000 becomes 4000000. The speed must come before the
  // two flags, because setting it overwrites both. A flag above 0 then replaces the speed, and
  // with both set UseMaxSpeed wins as the later one, leaving TIFSpeed at 0.
  SetConfigParam(DCP_TIF_SPEED, (I64)(number("Speed", 0) * 1000));
  SetConfigParam(DCP_USE_ADAPTIVE, (I64)number("UseAdaptive", 0));
  SetConfigParam(DCP_USE_MAX_SPEED, (I64)number("UseMaxSpeed", 0));
  for (DEV_CONFIG_PARAMS id : {DCP_HOST_NAME, DCP_GDB_SERVER_HOST_NAME}) {
    std::string value;
    bool present = text(id == DCP_HOST_NAME ? "HostName" : "GdbServerHostName", &value);
    // An absent element passes null, which logs a warning and keeps the current host name, unlike
    // the numbers above, which fall back to a default.
    SetConfigParam(id, present ? value.c_str() : nullptr);
  }
  // Stores the name and looks up the device index a second time; with no name in the text the name
  // is cleared and the index is -1 again.
  SetConfigParam(DCP_DEVICE_NAME, deviceName);
  std::lock_guard<std::mutex> g(m_textMu);
  UpdateSettingsXml(&m_config, &m_settingsXml);
  return 0;
}
