// devpower.cpp: the streams the probe gathers while the target runs: power
// sampling, high-speed sampling of memory blocks (HSS) and the QVT terminal
// and data channels; and the probe's supply to the target.
// Thread rule: device thread only (jobs); each probe call alone under ProbeApiMutex.
#include <QMutexLocker>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/numformat.h"

namespace {

// The mutex is held for one call and no longer, so a start that takes several calls does not block
// other threads for its whole length.
#define PROBE_CALL(expr)                             \
  [&] {                                              \
    QMutexLocker<QMutex> _probeLock(&ProbeApiMutex); \
    return PROBEAPI_Backend()->expr;                 \
  }()

// Command numbers, handed over as the first argument of VxDebug_POWERTRACE_Control.
enum { POWER_SETUP = 0, POWER_START = 1, POWER_STOP = 2, POWER_FLUSH = 3, POWER_CAPS = 4, POWER_LOST = 5 };
// VEXO_CMD_MAX counts the characters of a command without the closing zero.
enum { QVT_START = 0, QVT_STOP = 1, QVT_ANSWER_SIZE = 513, VEXO_CMD_MAX = 1023 };

// "%u %s" in the largest unit the frequency is a whole multiple of.
std::string _FreqText(I64 hz) {
  // Negative input gives a bare "0". Otherwise 2000000 gives "2 MHz", 10000 gives "10 kHz" and
  // 1500, no whole number of kHz, gives "1500 Hz".
  if (hz < 0) return "0";
  char buf[32];
  const U64 f = (U64)hz;
  if (f >= 1000000 && f % 1000000 == 0)
    snprintf(buf, sizeof buf, "%u %s", (unsigned)(f / 1000000), "MHz");
  else if (f >= 1000 && f < 1000000 && f % 1000 == 0)
    snprintf(buf, sizeof buf, "%u %s", (unsigned)(f / 1000), "kHz");
  else
    snprintf(buf, sizeof buf, "%u %s", (unsigned)f, "Hz");
  return buf;
}

const char* _HssErrorText(int r) {
  switch (r) {
    case -2: return "Failed to allocate memory for one or more buffers on the debug probe side";
    case -3: return "Too many memory blocks specified";
    case -4: return "Target hardware does not support high speed sampling";
    default: return "Unspecified error";
  }
}

}  // namespace

// ---- Power sampling ---------------------------------------------------------------------

bool CDevice::_QueryPowerCaps(VEXO_POWERTRACE_CAPS* caps) {
  *caps = VEXO_POWERTRACE_CAPS{};
  // The size is filled in before the call, as the structure is handed to the library with it.
  caps->SizeOfStruct = sizeof *caps;
  const int r = PROBE_CALL(VxDebug_POWERTRACE_Control(POWER_CAPS, nullptr, caps));
  if (r != 0) return false;
  // Stored on success alone, so after a failed query m_powerCaps still holds the last good answer.
  m_powerCaps = *caps;
  return true;
}

// Returns the sampling frequency in effect, which may differ from the one asked for, or a negative
// value on failure. The order is capabilities, setup, scale, start.
int CDevice::StartPowerTrace(U32 channelMask, U32 freq, U32 refSelect, U32 enableCond) {
  if (!IsConnected()) {
    LogDebugMsg("StartPowerTrace: not connected");
    return -1;
  }
  VEXO_POWERTRACE_CAPS caps;
  // One unsupported channel refuses the whole start: mask 0x5 against supported 0x1 leaves 0x4. A
  // failed capability query ends the same way.
  if (!_QueryPowerCaps(&caps) || (channelMask & ~caps.ChannelMask) != 0) {
    LogErrorMsg("StartPowerTrace: not all of the selected channels are supported.");
    return -1;
  }
  // Starting from zero lets the memcmp below compare fields that are not set here as equal.
  VEXO_POWERTRACE_SETUP setup{};
  setup.SizeOfStruct = sizeof setup;
  setup.ChannelMask = channelMask;
  setup.SampleFreq = freq;
  setup.RefSelect = refSelect;
  setup.EnableCond = enableCond;
  // Flag 2 is requested only if the capabilities just read offer it.
  setup.Flags = (m_powerCaps.Flags & 2) ? 2 : 0;
  // A setup equal to the last one is not sent again, and the requested frequency then stands as
  // the selected one.
  I64 selected = freq;
  if (memcmp(&setup, &m_powerSetup, sizeof setup) != 0) {
    selected = PROBE_CALL(VxDebug_POWERTRACE_Control(POWER_SETUP, &setup, nullptr));
    m_powerSetup = setup;
  }
  if (selected < 0) {
    // The probe did not take this setup: the next start must send it again.
    m_powerSetup = VEXO_POWERTRACE_SETUP{};
    _Err("StartPowerTrace: configuration returned error code %d", (int)selected);
    return -1;
  }
  // Another frequency than the requested one is reported to the user, but sampling still starts
  // with it.
  if ((U64)selected != freq) {
    char msg[MSG_TEXT_SIZE];
    LogErrorMsg(MSG_Format(134, msg, sizeof msg, _FreqText(freq).c_str(), _FreqText(selected).c_str()));
  }
  // The capabilities are read again after the setup has been applied. The factor is 1000000 if
  // they show flag 2, and 1000 if they don't or the query fails.
  m_powerValueScale.store(_QueryPowerCaps(&caps) && (caps.Flags & 2) ? 1000000u : 1000u);
  LogDebugMsg("Starting Power Trace");
  const int r = PROBE_CALL(VxDebug_POWERTRACE_Control(POWER_START, nullptr, nullptr));
  if (r < 0) {
    char msg[MSG_TEXT_SIZE];
    _Err("StartPowerTrace: %s", MSG_Format(135, msg, sizeof msg, r));
    return r;
  }
  // Set after a successful start only; StopPowerTrace and ordinary reads refuse to work without
  // it.
  m_powerTraceStarted = true;
  return (int)selected;
}

int CDevice::StopPowerTrace() {
  if (!IsConnected()) {
    LogDebugMsg("StopPowerTrace: Not connected");
    return -1;
  }
  if (!m_powerTraceStarted) {
    LogDebugMsg("StopPowerTrace: power trace not started");
    return -1;
  }
  LogDebugMsg("Stopping Power Trace");
  const int r = PROBE_CALL(VxDebug_POWERTRACE_Control(POWER_STOP, nullptr, nullptr));
  // Cleared before the result is looked at, so a failed stop is not tried again.
  m_powerTraceStarted = false;
  if (r < 0) {
    LogWarnMsg("StopPowerTrace: VEXO API call failed");
    return -1;
  }
  // A positive answer is the number of samples still to be fetched, 8 bytes each: 100 samples need
  // 800 bytes. Param1 is 1 because m_powerTraceStarted is already false and ReadPowerTrace would
  // turn down an ordinary read.
  if (r > 0) {
    // The tail of the recording still reaches the reading window.
    DEVICE_JOB job{};
    job.JobType = JT_READ_POWER_TRACE;
    job.Param0 = (U64)r;
    job.Param1 = 1;
    if (AllocJobParam(&job, 0, (U32)r * 8) < 0 || ScheduleJob(&job, GetDefaultJobPrio(JT_READ_POWER_TRACE)) < 0)
      JOB_FreeDynParams(&job);
  }
  return 0;
}

int CDevice::FlushPowerTrace() {
  if (!IsConnected()) {
    LogDebugMsg("FlushPowerTrace: Not connected");
    return -1;
  }
  LogDebugMsg("Flushing Vexo's power trace buffer");
  if (PROBE_CALL(VxDebug_POWERTRACE_Control(POWER_FLUSH, nullptr, nullptr)) < 0) {
    LogWarnMsg("FlushPowerTrace: VEXO API call failed");
    return -1;
  }
  return 0;
}

// Returns the samples read. Refusals and failures give 0 too, so a caller can't tell them from an
// empty buffer by the result. A nonzero readWhenStopped admits the read after the stop.
int CDevice::ReadPowerTrace(U32 count, U64* samples, U8 readWhenStopped) {
  if (!samples) {
    LogWarnMsg("ReadPowerTrace: invalid data buffer");
    return 0;
  }
  if (count == 0) {
    _Warn("ReadPowerTrace: invalid transfer size: %u samples", count);
    return 0;
  }
  if (!m_powerTraceStarted && !readWhenStopped) {
    LogDebugMsg("ReadPowerTrace: not started");
    return 0;
  }
  if (!IsConnected()) {
    LogDebugMsg("ReadPowerTrace: not connected");
    return 0;
  }
  LogDebugMsg("Reading Power Trace");
  const int r = PROBE_CALL(VxDebug_POWERTRACE_Read(samples, count));
  if (r < 0) {
    LogWarnMsg("ReadPowerTrace: VEXO API call failed");
    return 0;
  }
  return std::min<int>(r, (int)count);
}

// The format holds one %s for the command name, so "%s=1" becomes "SupplyPower=1". A true result
// means failure: it takes an answer text together with a nonzero return code.
bool CDevice::_ExecSupplyCmd(const char* format) {
  char cmd[64];
  snprintf(cmd, sizeof cmd, format, "SupplyPower");
  char answer[256] = {};
  const int r = PROBE_CALL(VxDebug_ExecCommand(cmd, answer, sizeof answer));
  // Ends the text even if the library filled the buffer to its last byte.
  answer[sizeof answer - 1] = 0;
  if (answer[0]) {
    _Err("Error executing Vexo command \"%s\": %s", cmd, answer);
    return r != 0;
  }
  _Info("Executed Vexo command \"%s\"", cmd);
  return false;
}

bool CDevice::TurnOnTargetPower() { return _ExecSupplyCmd("%s=1"); }

void CDevice::TurnOffTargetPower() { _ExecSupplyCmd("%s=0"); }

// ---- High-speed sampling -----------------------------------------------------------------

int CDevice::StartHSS(U32 count, const U64* ranges, int intervalUs, int flags) {
  // Ranges are pairs of start and exclusive end, from 1 to 511 of them.
  if (!ranges || count < 1 || count > 511) {
    LogWarnMsg("StartHSS: invalid address range input");
    return -1;
  }
  if (!IsConnected()) {
    LogDebugMsg("StartHSS: not connected");
    return -1;
  }
  // A negative interval would turn into a huge number in the cast to U32 below.
  if (intervalUs < 0) intervalUs = 0;
  std::vector<VEXO_HSS_MEM_BLOCK_DESC> blocks(count);
  for (U32 i = 0; i < count; i++) {
    // The block keeps the low 32 bits of the start. A range from 0x20000000 to 0x20000010 becomes
    // 16 bytes.
    blocks[i].Addr = (U32)ranges[2 * i];
    blocks[i].NumBytes = (U32)(ranges[2 * i + 1] - ranges[2 * i]);
    blocks[i].Reserved = 0;
  }
  LogDebugMsg("Starting HSS");
  for (U32 i = 0; i < count; i++) {
    const QString line = STR_FormatInt32((I32)i, false, false) + ": Addr=" +
                         STR_FormatHexGrouped(blocks[i].Addr, 0, true, false, false) +
                         ", NumBytes=" + STR_FormatUInt32(blocks[i].NumBytes, false);
    LogDebugMsg(line.toUtf8().constData());
  }
  const int r = PROBE_CALL(VxDebug_HSS_Start(blocks.data(), count, (U32)intervalUs, (U32)flags));
  // Just 0 counts as started; other answers are put into words by _HssErrorText, and the caller
  // gets -1.
  if (r == 0) {
    m_hssStarted = true;
    return 0;
  }
  _Warn("StartHSS: %s", _HssErrorText(r));
  return -1;
}

int CDevice::StopHSS() {
  if (!IsConnected()) {
    LogDebugMsg("StopHSS: Not connected");
    return -1;
  }
  if (!m_hssStarted) {
    LogDebugMsg("StopHSS: hss data capture not active");
    return -1;
  }
  LogDebugMsg("Stopping HSS");
  const int r = PROBE_CALL(VxDebug_HSS_Stop());
  // As with the power trace, the flag falls even if the probe reports an error.
  m_hssStarted = false;
  if (r < 0) {
    LogWarnMsg("StopHSS: VEXO API call failed");
    return -1;
  }
  return 0;
}

// Returns bytes, not samples, and 0 for a refusal, a failure or nothing gathered yet. The clamp
// keeps the result within the caller's buffer.
int CDevice::ReadHSS(U32 count, U8* buffer) {
  if (!buffer) {
    LogWarnMsg("ReadHSS: invalid data buffer");
    return 0;
  }
  if (count == 0) {
    _Warn("ReadHSS: invalid transfer size: %d bytes", (int)count);
    return 0;
  }
  if (!m_hssStarted) {
    LogDebugMsg("ReadHSS: not started");
    return 0;
  }
  if (!IsConnected()) {
    LogDebugMsg("ReadHSS: not connected");
    return 0;
  }
  const int r = PROBE_CALL(VxDebug_HSS_Read(buffer, count));
  if (r < 0) {
    LogWarnMsg("ReadHSS: VEXO API call failed");
    return 0;
  }
  return std::min<int>(r, (int)count);
}

// ---- QVT channels ------------------------------------------------------------------------

int CDevice::_ExecQVTCmd(const char* command) {
  // An answer text is logged as an error in either case, but the command counts as failed only if
  // the return code is nonzero as well. Without a text the result is 0.
  char answer[QVT_ANSWER_SIZE] = {};
  const int r = PROBE_CALL(VxDebug_ExecCommand(command, answer, sizeof answer));
  answer[sizeof answer - 1] = 0;
  if (answer[0]) {
    _Err("Error executing Vexo command \"%s\": %s", command, answer);
    if (r != 0) {
      _Warn("Vexo API call failed: %s", answer);
      return -1;
    }
    return 0;
  }
  _Info("Executed Vexo command \"%s\"", command);
  return 0;
}

int CDevice::InitQVTCtrlBlockAddr() {
  const U64 addr = GetConfig().QVTControlBlockAddr;
  // The all-ones address means that none is configured: nothing is sent, and that is no error.
  if (addr == ~0ull) return 0;
  char cmd[64];
  snprintf(cmd, sizeof cmd, "%s 0x%llx", "SetQVTAddr", (unsigned long long)addr);
  return _ExecQVTCmd(cmd);
}

// Needs no device state, so the command can be built from a configuration alone. Two ranges give,
// for example, "SetQVTSearchRanges 0x20000000 0x1000, 0x24000000 0x800": start and size in hex,
// pairs parted by commas. The number of ranges that found no room goes to left, which may be null.
std::string CDevice::BuildQVTSearchRangesCmd(const DEV_CONFIG& config, U32* left) {
  // Bounds the configured count to the array, so a negative or oversized one can't lead the loop
  // outside it.
  const U32 n = (U32)std::clamp<I32>(config.QVTSearchRangeCnt, 0, DEV_CONFIG_QVT_RANGES);
  std::string cmd = "SetQVTSearchRanges";
  U32 dropped = 0;
  for (U32 i = 0; i < n; i++) {
    char part[64];
    snprintf(part, sizeof part, i == 0 ? " 0x%llX 0x%llX" : ", 0x%llX 0x%llX",
             (unsigned long long)config.QVTSearchRanges[i].Start, (unsigned long long)config.QVTSearchRanges[i].Size);
    // A range cut short would name other memory: only whole ranges go in.
    if (cmd.size() + strlen(part) > VEXO_CMD_MAX || dropped) {
      // Once one range is dropped the rest follow, even a shorter one that would fit; the command
      // holds the first ranges in their configured order.
      dropped++;
      continue;
    }
    cmd += part;
  }
  if (left) *left = dropped;
  return cmd;
}

int CDevice::InitQVTSearchRanges() {
  // One copy of the settings serves the command and the warning, so their counts agree.
  const DEV_CONFIG config = GetConfig();
  if (config.QVTSearchRangeCnt <= 0) return 0;
  U32 left = 0;
  const std::string cmd = BuildQVTSearchRangesCmd(config, &left);
  if (left) _Warn("QVT search ranges: %u of %d ranges left out, the command would be too long", left,
                  config.QVTSearchRangeCnt);
  return _ExecQVTCmd(cmd.c_str());
}

int CDevice::StartQVT() {
  if (!IsConnected()) {
    LogDebugMsg("StartQVT: Not connected");
    return -1;
  }
  // Only a capability of 0 prevents the start, whereas ReadQVT and WriteQVT ask for exactly 1.
  if (GetHWCapability(HW_CAP_BMA) == 0) {
    LogDebugMsg("StartQVT: not supported");
    return -1;
  }
  // Both settings go to the probe before the start command. Their results are not looked at: the
  // start is tried even if one was turned down.
  InitQVTSearchRanges();
  InitQVTCtrlBlockAddr();
  LogDebugMsg("Starting QVT");
  if (PROBE_CALL(VxDebug_QVTERMINAL_Control(QVT_START, nullptr)) == 0) {
    m_qvtStarted = true;
    return 0;
  }
  _Warn("StartQVT: VEXO API call failed: %s", "");
  return -1;
}

// Stopping what was never started counts as success, and a failing probe call is just logged. Only
// a missing connection gives -1.
int CDevice::StopQVT() {
  if (!IsConnected()) {
    LogDebugMsg("StopQVT: Not connected");
    return -1;
  }
  if (!m_qvtStarted) {
    LogDebugMsg("StopQVT: QVT not started");
    return 0;
  }
  LogDebugMsg("Stopping QVT");
  const int r = PROBE_CALL(VxDebug_QVTERMINAL_Control(QVT_STOP, nullptr));
  m_qvtStarted = false;
  if (r != 0) LogWarnMsg("StopQVT: VEXO API call failed");
  return 0;
}

// Here -1 means refused or failed and 0 means that the channel had nothing, unlike ReadHSS and
// ReadPowerTrace, where both are 0.
int CDevice::ReadQVT(U32 channel, U32 count, U8* buffer) {
  if (!buffer) {
    LogWarnMsg("ReadQVT: invalid data buffer");
    return -1;
  }
  if (count == 0) {
    _Warn("ReadQVT: invalid transfer size: %d bytes", (int)count);
    return -1;
  }
  if (DEVICE_GetSysVar(DSV_QVT_ENABLED) == 0) {
    LogDebugMsg("ReadQVT: not enabled");
    return -1;
  }
  if (!m_qvtStarted) {
    LogDebugMsg("ReadQVT: not started");
    return -1;
  }
  if (!IsConnected()) {
    LogDebugMsg("ReadQVT: not connected");
    return -1;
  }
  if (GetHWCapability(HW_CAP_BMA) != 1) {
    LogDebugMsg("ReadQVT: target does not support background memory access");
    return -1;
  }
  const int r = PROBE_CALL(VxDebug_QVTERMINAL_Read(channel, reinterpret_cast<char*>(buffer), count));
  if (r < 0) {
    LogWarnMsg("ReadQVT: VEXO API call failed");
    return -1;
  }
  return std::min<int>(r, (int)count);
}

// Returns the bytes the probe took, which may be fewer than count. Refusals give 0, except for
// missing background memory access, which gives -1.
int CDevice::WriteQVT(U32 channel, U32 count, const U8* data) {
  if (!data) {
    LogWarnMsg("WriteQVT: invalid data buffer");
    return 0;
  }
  if (count == 0) {
    LogWarnMsg("WriteQVT: invalid transfer size");
    return 0;
  }
  if (!IsConnected()) {
    LogDebugMsg("WriteQVT: Not connected");
    return 0;
  }
  if (DEVICE_GetSysVar(DSV_QVT_ENABLED) == 0) {
    LogDebugMsg("WriteQVT: not enabled");
    return 0;
  }
  if (!m_qvtStarted) {
    LogDebugMsg("WriteQVT: not started");
    return 0;
  }
  if (GetHWCapability(HW_CAP_BMA) != 1) {
    LogDebugMsg("WriteQVT: target does not support background memory access");
    return -1;
  }
  const int r = PROBE_CALL(VxDebug_QVTERMINAL_Write(channel, reinterpret_cast<const char*>(data), count));
  if (r < 0) {
    LogWarnMsg("WriteQVT: VEXO API call failed");
    return 0;
  }
  return std::min<int>(r, (int)count);
}

// ---- Jobs ------------------------------------------------------------------------------------

int CDevice::_DispatchStreamJob(DEVICE_JOB* job) {
  // Unpacks the job's parameters, calls the matching method and puts its result into the job.
  // Counts are cut to the size of the job's own buffer before they are used.
  switch (job->JobType) {
    case JT_START_POWER_TRACE: {
      const int r = StartPowerTrace((U32)job->Param0, (U32)job->Param1, (U32)job->Param2, (U32)job->Param3);
      job->Result = r;
      // The unsigned field gets 0 in place of a negative error code, which would otherwise look
      // like a huge frequency.
      job->Result1 = r < 0 ? 0 : (U64)r;
      return r < 0 ? -1 : 0;
    }
    case JT_STOP_POWER_TRACE:
      return StopPowerTrace();
    case JT_FLUSH_POWER_TRACE:
      return FlushPowerTrace();
    case JT_READ_POWER_TRACE: {
      // A sample takes 8 bytes, so Param0 200 with an 800-byte buffer reads 100. If nothing is
      // left, a null pointer goes in and ReadPowerTrace returns 0.
      const U32 n = std::min<U32>((U32)job->Param0, job->DynParamSize0 / 8);
      job->Result = ReadPowerTrace(n, n ? reinterpret_cast<U64*>(job->DynParam0) : nullptr, (U8)job->Param1);
      // Samples the probe dropped for want of room since the last read go
      // with the read; a library that does not count them answers with an
      // error.
      U64 lost = 0;
      // Asked even when the read itself brought nothing; on any other answer than 0, Result1 keeps
      // its value.
      if (IsConnected() && PROBE_CALL(VxDebug_POWERTRACE_Control(POWER_LOST, nullptr, &lost)) == 0) job->Result1 = lost;
      return 0;
    }
    case JT_START_HSS: {
      // A range is 16 bytes. A buffer too small for one gives n = 0, which StartHSS refuses.
      const U32 n = std::min<U32>((U32)job->Param0, job->DynParamSize0 / 16);
      return StartHSS(n, reinterpret_cast<const U64*>(job->DynParam0), (int)job->Param1, (int)job->Param2);
    }
    case JT_STOP_HSS:
      return StopHSS();
    case JT_READ_HSS: {
      const U32 n = std::min<U32>((U32)job->Param0, job->DynParamSize0);
      // The job itself counts as done even when nothing was read; the number of bytes is in
      // Result.
      job->Result = ReadHSS(n, job->DynParam0);
      return 0;
    }
    case JT_START_QVT:
      return StartQVT();
    case JT_STOP_QVT:
      return StopQVT();
    case JT_READ_QVT: {
      const U32 n = std::min<U32>((U32)job->Param1, job->DynParamSize0);
      const int r = ReadQVT((U32)job->Param0, n, job->DynParam0);
      job->Result = r;
      // A channel with nothing to read (0) is a success; only a negative result fails the job.
      return r < 0 ? -1 : 0;
    }
    case JT_WRITE_QVT: {
      const U32 n = std::min<U32>((U32)job->Param1, job->DynParamSize0);
      const int r = WriteQVT((U32)job->Param0, n, job->DynParam0);
      job->Result = r;
      job->Result1 = r < 0 ? 0 : (U64)r;
      // Succeeds only if all the requested bytes went out. With Param1 10 and a buffer of 8, n is
      // 8 and the job fails even if those 8 were written; Result still tells how many.
      return (r >= 0 && (U32)r == (U32)job->Param1 && n == (U32)job->Param1) ? 0 : -1;
    }
    default:
      return -1;
  }
}
