// devcapture.cpp: instruction trace (configuration, start, stop, flush,
// reads, execution statistics) and SWO capture (start, stop, reads,
// compatible speeds, core clock).
// Thread rule: device thread only; BuildTraceSampleAdjustCmd any thread.
#include <QMutexLocker>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/text/numformat.h"

namespace {

#define PROBE_CALL(expr)                             \
  [&] {                                              \
    QMutexLocker<QMutex> _probeLock(&ProbeApiMutex); \
    return PROBEAPI_Backend()->expr;                 \
  }()

enum { SWO_CMD_DROP = 2, SWO_READ_MAX = 4000, TIF_SWD = 1, STATS_ITEM_LIMIT_BYTES = 1000000000 };

// The last applied configuration had every used sample delay at 2000.
bool _traceDelaysAtDefault = true;

int _TraceCapFlag(I64 source) {
  if (source == 1) return HW_CAP_TRACE_PINS;
  if (source == 2) return HW_CAP_TRACE_BUFFER;
  return HW_CAP_TRACE_SWO;
}

const char* _SourceText(I64 source) {
  switch (source) {
    case 0: return "";
    case 1: return "hardware does not support tracing via trace pins";
    case 2: return "hardware does not support tracing via trace buffer";
    default: return "hardware does not support tracing via SWO";
  }
}

U32 _UsedLines() {
  const I64 w = DEVICE_GetSysVar(DSV_TRACE_PORT_WIDTH);
  return w == 1 ? 1 : w == 2 ? 2 : 4;
}

}  // namespace

bool CDevice::_TraceSourceOK() {
  const I64 source = DEVICE_GetSysVar(DSV_TRACE_SOURCE);
  if (GetHWCapability(_TraceCapFlag(source)) != 0) return true;
  SetErrorMsg(DEVICE_ERR_MSG_TRACE, _SourceText(source));
  return false;
}

std::string CDevice::BuildTraceSampleAdjustCmd(const U32 delays[4]) {
  const U32 n = _UsedLines();
  std::string s = "TraceSampleAdjust ";
  bool equal = true;
  for (U32 i = 1; i < n; i++) equal = equal && delays[i] == delays[0];
  char buf[64];
  if (equal) {
    snprintf(buf, sizeof buf, "TD = %d", (int)delays[0]);
    s += buf;
  } else {
    for (U32 i = 0; i < n; i++) {
      snprintf(buf, sizeof buf, "TD%u = %d%s", i, (int)delays[i], i < 3 ? " " : "");
      s += buf;
    }
  }
  if (s.size() > 255) s.resize(255);
  return s;
}

int CDevice::ApplySimpleInstTraceConfig() {
  char cmd[128];
  snprintf(cmd, sizeof cmd, "%s=%d", "PortWidth", (int)DEVICE_GetSysVar(DSV_TRACE_PORT_WIDTH));
  PROBE_CALL(VxDebug_STRACE_Config(cmd));
  U32 delays[4];
  for (int i = 0; i < 4; i++) delays[i] = (U32)DEVICE_GetSysVar((DEVICE_SYSVARS)(DSV_TRACE_PORT_DELAY_0 + i));
  bool allDefault = true;
  for (U32 i = 0; i < _UsedLines(); i++) allDefault = allDefault && delays[i] == 2000;
  if (!(_traceDelaysAtDefault && allDefault)) {
    const std::string c = BuildTraceSampleAdjustCmd(delays).substr(0, 127);
    _ExecCmdLogged(c.c_str());
    _traceDelaysAtDefault = allDefault;
  }
  const I64 source = DEVICE_GetSysVar(DSV_TRACE_SOURCE);
  snprintf(cmd, sizeof cmd, "%s=%d", "SelectTraceSource", source == 1 ? 1 : 0);
  _ExecCmdLogged(cmd);
  snprintf(cmd, sizeof cmd, "%s=%d", "TRACE_SetEnableTimestamps",
           (DEVICE_GetSysVar(DSV_TRACE_TIMESTAMPS) && source == 1) ? 1 : 0);
  char answer[128] = {};
  PROBE_CALL(VxDebug_ExecCommand(cmd, answer, sizeof answer));
  answer[sizeof answer - 1] = 0;
  if (answer[0]) _Err("Error executing Vexo command \"%s\": %s", cmd, answer);
  return 0;
}

int CDevice::StartSimpleInstTrace() {
  if (!IsConnected()) {
    SetErrorMsg(DEVICE_ERR_MSG_TRACE, "not connected");
    return -1;
  }
  if (!_TraceSourceOK()) return -1;
  if (m_traceStarted) {
    LogDebugMsg("StartSimpleInstTrace: trace already started");
    return 0;
  }
  ApplySimpleInstTraceConfig();
  const int r = PROBE_CALL(VxDebug_STRACE_Start());
  if (r < 0) {
    PROBE_CALL(VxDebug_STRACE_Stop());
    OnStartSimpleInstTraceFailed();
    return r;
  }
  m_traceStarted = m_traceUsed = true;
  return 0;
}

int CDevice::StopSimpleInstTrace() {
  if (!IsConnected()) {
    LogDebugMsg("StopSimpleInstTrace: not connected");
    return -1;
  }
  if (!_TraceSourceOK()) return -1;
  if (!m_traceStarted) {
    LogDebugMsg("StopSimpleInstTrace: instruction trace not started");
    return -1;
  }
  if (m_connectionLost.load()) return -1;
  const int r = PROBE_CALL(VxDebug_STRACE_Stop());
  m_traceStarted = false;
  std::vector<U64>().swap(m_statsBuf);
  return r < 0 ? r : 0;
}

int CDevice::FlushSimpleInstTraceBuffer() {
  if (!IsConnected()) return -1;
  if (!_TraceSourceOK()) return -1;
  if (DEVICE_GetSysVar(DSV_TRACE_SOURCE) == 3) {
    SetErrorMsg(DEVICE_ERR_MSG_TRACE, "Instruction trace cannot be used while SWO trace is active");
    return -1;
  }
  if (!m_traceUsed) return -1;
  PROBE_CALL(VxDebug_STRACE_Stop());
  int r = PROBE_CALL(VxDebug_STRACE_Start());
  if (!m_traceStarted) r = PROBE_CALL(VxDebug_STRACE_Stop());
  return r < 0 ? -1 : 0;
}

int CDevice::ReadSimpleInstTrace(U32 count, U64* pcs, VEXO_STRACE_TIMESTAMP_INFO* stamps, I32* stampCount) {
  if (!pcs) return -1;
  if (!count || count > (U32)PROBE_CALL(VxDebug_GetMaxTraceReadCnt())) {
    SetErrorMsg(DEVICE_ERR_MSG_TRACE, "Invalid read size");
    return -1;
  }
  if (!IsConnected()) return -1;
  if (!m_traceStarted) {
    LogDebugMsg("ReadSimpleInstTrace: instruction trace not started");
    return -1;
  }
  if (!_TraceSourceOK()) return -1;
  if (!IsTargetHalted()) {
    LogDebugMsg("ReadSimpleInstTrace :target not halted");
    return -1;
  }
  if (stampCount) *stampCount = 0;
  std::vector<U32> raw(count);
  int stamped = 0;
  int r = stamps ? PROBE_CALL(VxDebug_STRACE_ReadEx(raw.data(), count, stamps, &stamped, 0))
                 : PROBE_CALL(VxDebug_STRACE_Read(raw.data(), count));
  if (r < 0) {
    SetErrorMsg(DEVICE_ERR_MSG_TRACE, "Vexo API call failed");
    return -1;
  }
  if ((U32)r > count) {
    _Warn("ReadSimpleInstTrace: invalid PC sample count. #samples requested: %u, #samples returned: %u", count, (U32)r);
    r = (int)count;
  }
  if (stamps && stamped > r) {
    _Warn("ReadSimpleInstTrace: invalid timestamp sample count. #PC samples returned: %u, #timestamp samples "
          "returned: %u",
          (U32)r, (U32)stamped);
    stamped = r;
  }
  if (stampCount) *stampCount = stamped;
  for (int i = 0; i < r; i++) pcs[i] = raw[(size_t)i];
  if (r == 0) LogDebugMsg("ReadSimpleInstTrace: 0 instructions read");
  return r;
}

int CDevice::ReadSimpleTraceInstStats(U32 rangeCount, const U64* ranges, U32 capacity, VEXO_STRACE_INST_STAT* fetch,
                                      VEXO_STRACE_INST_STAT* skip, U64* fetchTotal, U64* skipTotal) {
  if (fetchTotal) *fetchTotal = 0;
  if (skipTotal) *skipTotal = 0;
  if (!ranges || !fetch || !skip) return -1;
  if (!rangeCount) {
    LogWarnMsg("ReadSimpleInstTraceInstStats: invalid request size");
    return -1;
  }
  if (!IsConnected()) {
    LogDebugMsg("ReadSimpleInstTraceInstStats: not connected");
    return -1;
  }
  if (!m_traceStarted) {
    LogDebugMsg("ReadSimpleInstTraceInstStats: instruction trace not started");
    return -1;
  }
  if (GetHWCapability(HW_CAP_STREAMING_TRACE) == 0) {
    SetErrorMsg(DEVICE_ERR_MSG_STRACE, "hardware does not support streaming trace");
    return -1;
  }
  // Every range gives exactly one entry per halfword position, zeros where
  // the probe answered nothing, so the caller finds the counts of range i
  // after the positions of the ranges before it.
  U32 written = 0;
  for (U32 i = 0; i < rangeCount; i++) {
    const U64 start = ranges[2 * i], end = ranges[2 * i + 1];
    if (start == ~0ull || end < start) continue;
    const U64 h = (end - start) / 2;
    if (!h) continue;
    if (h > (U64)capacity - written) {
      SetErrorMsg(DEVICE_ERR_MSG_STRACE, "request exceeds output buffer size");
      break;
    }
    for (U64 j = 0; j < h; j++) fetch[written + j].ExecCnt = skip[written + j].ExecCnt = 0;
    const U64 k = 2 * (h + 1);
    U64 m = 0;
    if (k * 8 >= STATS_ITEM_LIMIT_BYTES) {
      const U32 w = DEVCORE_Get().addrSize ? DEVCORE_Get().addrSize() : 0;
      _Warn("LTRACE read request exceeds buffer size limit @ 0x%0*llX", (int)(w * 2), (unsigned long long)start);
    } else {
      if (k >= m_statsBuf.size()) m_statsBuf.assign(k, 0);
      const int d = PROBE_CALL(VxDebug_STRACE_GetInstStats(m_statsBuf.data(), (U32)start, (U32)k, 8, 9));
      const U64 got = d > 0 ? std::min<U64>((U64)d, k) : 0;
      if (got >= 2) {
        m = std::min<U64>(got / 2 - 1, h);
        for (U64 j = 0; j < m; j++) {
          fetch[written + j].ExecCnt = m_statsBuf[j];
          skip[written + j].ExecCnt = m_statsBuf[m + 1 + j];
        }
        if (fetchTotal) *fetchTotal = m_statsBuf[m];
        if (skipTotal) *skipTotal = 2 * m + 1 < got ? m_statsBuf[2 * m + 1] : 0;
      }
    }
    written += (U32)h;
  }
  return (int)written;
}

// ---- SWO ---------------------------------------------------------------------------------

int CDevice::_SwoError(const char* text) {
  SetErrorMsg(DEVICE_ERR_MSG_SWO, text);
  if (text && text[0]) LogDebugMsg(text);
  return -1;
}

int CDevice::StartSWOTrace(U32 coreClock, U32 swoSpeed, U32 portMask) {
  if (!IsConnected()) return _SwoError("not connected");
  if (GetConfig().TargetIF != TIF_SWD) return _SwoError("target interface not set to SWD");
  if (GetHWCapability(HW_CAP_SWO) == 0) return _SwoError("SWO trace not supported");
  if (m_traceStarted) return _SwoError("SWO trace cannot be used in conjunction with instruction trace");
  if (PROBE_CALL(VxDebug_SWO_DisableTarget(~0u)) < 0) {
    LogWarnMsg("VxDebug_SWO_DisableTarget: Vexo API call failed");
    return -1;
  }
  U32 drop = 0;
  if (PROBE_CALL(VxDebug_SWO_Control(SWO_CMD_DROP, &drop)) < 0) return -1;
  const U32 clock = coreClock ? coreClock : m_coreSpeedHz;
  if (!clock) return _SwoError("SWO trace cannot be started: invalid core frequency");
  U32 speed = swoSpeed;
  if (!speed) {
    U32 speeds[10] = {};
    speed = GetCompatibleSWOSpeeds(clock, 10, speeds) > 0 ? speeds[0] : 0;
  }
  if (PROBE_CALL(VxDebug_SWO_EnableTarget(clock, speed, 0, portMask)) < 0) return _SwoError("Vexo API call failed");
  m_swoStarted = true;
  return 0;
}

int CDevice::StopSWOTrace(U32 portMask) {
  if (!IsConnected()) return _SwoError("not connected");
  if (m_connectionLost.load()) return _SwoError("connection lost");
  if (GetHWCapability(HW_CAP_SWO) == 0) return _SwoError("SWO trace not supported");
  if (!m_swoStarted) {
    LogDebugMsg("StopSWOTrace: SWO trace not started");
    return 0;
  }
  if (m_traceStarted) return _SwoError("SWO trace cannot be used in conjunction with instruction trace");
  if (PROBE_CALL(VxDebug_SWO_DisableTarget(portMask)) < 0) {
    LogWarnMsg("VxDebug_SWO_DisableTarget: Vexo API call failed.");
    return -1;
  }
  m_swoStarted = false;
  return 0;
}

int CDevice::ReadSWOTrace(U32 port, U32 count, U8* buffer) {
  if (!buffer) {
    LogWarnMsg("ReadSWOTrace: invalid data buffer");
    return -1;
  }
  if (!count || count > SWO_READ_MAX) {
    LogWarnMsg("ReadSWOTrace: invalid read request size");
    return -1;
  }
  if (!IsConnected()) {
    LogDebugMsg("ReadSWOTrace: not connected.");
    return -1;
  }
  if (GetHWCapability(HW_CAP_SWO) == 0) return _SwoError("SWO trace not supported");
  if (!m_swoStarted) {
    LogDebugMsg("ReadSWOTrace: SWO trace not started");
    return -1;
  }
  if (m_traceStarted) return _SwoError("SWO trace cannot be used in conjunction with instruction trace");
  int n = PROBE_CALL(VxDebug_SWO_ReadStimulus(port, buffer, count));
  if (n < 0) n = 0;
  // An answer larger than asked is cut to the caller's buffer.
  if ((U32)n > count) n = (int)count;
  // An empty poll is the usual answer between messages: not worth a line.
  if (n > 0) {
    U32 drop = (U32)n;
    PROBE_CALL(VxDebug_SWO_Control(SWO_CMD_DROP, &drop));
  }
  return n;
}

int CDevice::GetCompatibleSWOSpeeds(U32 coreClock, U32 most, U32* speeds) {
  if (!speeds || !most) {
    LogWarnMsg("GetCompatibleSWOFreqs: invalid input buffer");
    return -1;
  }
  if (!IsConnected()) {
    LogDebugMsg("GetCompatibleSWOFreqs: not connected");
    return -1;
  }
  if (GetHWCapability(HW_CAP_SWO) == 0) {
    LogDebugMsg("GetCompatibleSWOFreqs: SWO not supported");
    return -1;
  }
  const U32 clock = coreClock ? coreClock : m_coreSpeedHz;
  if (clock) {
    // The library may find more than asked: it gets a buffer of its own.
    std::vector<U32> all(std::max<U32>(most, 64));
    const int n = PROBE_CALL(VxDebug_SWO_GetCompatibleSpeeds(clock, 0, all.data(), (U32)all.size()));
    if (n > 0) {
      const U32 k = std::min<U32>((U32)n, std::min<U32>(most, (U32)all.size()));
      memcpy(speeds, all.data(), k * sizeof(U32));
      return (int)k;
    }
  }
  LogWarnMsg("Could not find compatible SWO frequencies for CPU clock given.");
  return -1;
}

int CDevice::MeasureCoreSpeed() {
  const U64 ram = GetRAMAddr();
  if (ram == ~0ull) {
    SetErrorMsg(DEVICE_ERR_MSG_SWO, "MeasureCoreSpeed: invalid RAM address");
    return -1;
  }
  if (!IsConnected()) {
    LogDebugMsg("MeasureCoreSpeed: not connected");
    return -1;
  }
  if (!m_halted.load() && PollTargetHaltStatus(50) != 1) {
    LogDebugMsg("MeasureCoreSpeed: not halted");
    return -1;
  }
  if (ram != 0) {
    const int hz = PROBE_CALL(VxDebug_MeasureCPUSpeedEx((U32)ram, 1, 1));
    if (hz > 0) {
      _Dbg("Core speed measured at %d Hz", hz);
      m_coreSpeedHz = (U32)hz;
      return hz;
    }
  }
  SetErrorMsg(DEVICE_ERR_MSG_SWO, "could not determine core frequency");
  return -1;
}

int CDevice::ScheduleReadInstStats(U32 rangeCount, const U64* ranges) {
  DEVICE_JOB job{};
  job.JobType = JT_READ_INST_STATS;
  job.Param0 = rangeCount;
  U64 capacity = 0;
  for (U32 i = 0; ranges && i < rangeCount; i++) {
    const U64 start = ranges[2 * i], end = ranges[2 * i + 1];
    capacity += (end > start ? (end - start) / 2 : 0) + 1;
  }
  job.Param1 = capacity;
  // A failed allocation is logged and the job goes out all the same: the
  // operation then refuses it and the reader sees the failure.
  if (ranges && rangeCount && AllocJobParam(&job, 0, rangeCount * 16) == 0)
    memcpy(job.DynParam0, ranges, (size_t)rangeCount * 16);
  const U32 bytes = capacity * 8 > 0xFFFFFFFFull ? 0xFFFFFFFFu : (U32)(capacity * 8);
  AllocJobParam(&job, 1, bytes);
  AllocJobParam(&job, 2, bytes);
  const int r = ScheduleJob(&job, GetDefaultJobPrio(JT_READ_INST_STATS));
  if (r < 0) JOB_FreeDynParams(&job);
  return r;
}

std::string CDevice::BuildReadIntoTraceCacheCmd(U64 start, U64 size) {
  // A core that gives no address width (0) gets as many digits as needed.
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  const U32 width = core.addrSize ? core.addrSize() : 4;
  std::string cmd = "ReadIntoTraceCache ";
  cmd += STR_HexDigitsC(start, width ? (int)(2 * width) : 0, true);
  cmd += " ";
  cmd += STR_HexDigitsC((U32)size, 0, true);
  return cmd;
}

int CDevice::ReadIntoTraceCache(U64 start, U64 size) {
  if (GetHWCapability(_TraceCapFlag(DEVICE_GetSysVar(DSV_TRACE_SOURCE))) == 0) return 0;
  return ScheduleExecVexoCmd(BuildReadIntoTraceCacheCmd(start, size).c_str(), 1);
}

int CDevice::_DispatchCaptureJob(DEVICE_JOB* job) {
  switch (job->JobType) {
    case JT_START_SIMPLE_TRACE:
      job->Result = StartSimpleInstTrace();
      return job->Result < 0 ? -1 : 0;
    case JT_STOP_SIMPLE_TRACE:
      job->Result = StopSimpleInstTrace();
      return job->Result < 0 ? -1 : 0;
    case JT_READ_SIMPLE_TRACE: {
      const U32 n = std::min<U32>((U32)job->Param0, job->DynParamSize0 / 8);
      I32 stamps = 0;
      const U32 stampRoom = job->DynParam1 ? job->DynParamSize1 / (U32)sizeof(VEXO_STRACE_TIMESTAMP_INFO) : 0;
      const int r = ReadSimpleInstTrace(n, reinterpret_cast<U64*>(job->DynParam0),
                                        stampRoom >= n ? reinterpret_cast<VEXO_STRACE_TIMESTAMP_INFO*>(job->DynParam1)
                                                       : nullptr,
                                        &stamps);
      job->Result = (I64)(U32)r;
      job->Result1 = (U64)(I64)m_lastExecKind.load();
      job->Result2 = m_stepped.exchange(0);
      job->Result3 = (U64)stamps;
      return r < 0 ? -1 : 0;
    }
    case JT_READ_INST_STATS: {
      const U32 ranges = std::min<U32>((U32)job->Param0, job->DynParamSize0 / 16);
      const U32 cap = std::min<U32>((U32)job->Param1, std::min(job->DynParamSize1, job->DynParamSize2) / 8);
      const int r = ReadSimpleTraceInstStats(ranges, reinterpret_cast<const U64*>(job->DynParam0), cap,
                                             reinterpret_cast<VEXO_STRACE_INST_STAT*>(job->DynParam1),
                                             reinterpret_cast<VEXO_STRACE_INST_STAT*>(job->DynParam2), &job->Result1,
                                             &job->Result2);
      job->Result = r;
      return r < 0 ? -1 : 0;
    }
    case JT_FLUSH_STRACE_BUFFER:
      return FlushSimpleInstTraceBuffer();
    case JT_START_SWO_TRACE:
      return StartSWOTrace((U32)job->Param0, (U32)job->Param1, (U32)job->Param2);
    case JT_STOP_SWO_TRACE:
      return StopSWOTrace((U32)job->Param0);
    case JT_READ_SWO_TRACE: {
      const U32 n = std::min<U32>((U32)job->Param1, job->DynParamSize0);
      const int r = ReadSWOTrace((U32)job->Param0, n, job->DynParam0);
      job->Result = r;
      return r < 0 ? -1 : 0;
    }
    case JT_SWO_GET_COMPAT_SPEEDS: {
      const U32 n = std::min<U32>((U32)job->Param1, job->DynParamSize0 / 4);
      const int r = GetCompatibleSWOSpeeds((U32)job->Param0, n, reinterpret_cast<U32*>(job->DynParam0));
      job->Result = r;
      return r < 0 ? -1 : 0;
    }
    case JT_MEASURE_CORE_SPEED: {
      const int r = MeasureCoreSpeed();
      job->Result = r;
      return r < 0 ? -1 : 0;
    }
    default:
      return _DispatchStreamJob(job);
  }
}
