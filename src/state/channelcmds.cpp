// channelcmds.cpp: the commands that configure what the target sends back
// through the probe (semihosting, the QVT channels and their search ranges,
// SWO and its speeds) and how instruction trace is taken (source, data-line
// delays, trace file); three of them hand their value to Edit.SysVar.
#include "state/channelcmds.h"

#include "commands/cmdrun.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numparse.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "script/vxconst.h"
#include "state/bpstore.h"
#include "state/cmdframe.h"
#include "state/statecmds.h"
#include "state/sysvarcmds.h"

namespace {

const I64 _TRACE_SOURCE_NONE = 0, _TRACE_SOURCE_SWO = 3;
enum { _TRACE_PATH_BYTES = 99 };
// The trace data lines' delays are whole steps of this many picoseconds.
enum { _DELAY_STEP_PS = 50 };

// An unsigned 64-bit number with base prefix.
bool _ParseUnsigned(const QString& text, U64* value) {
  const QString t = text.trimmed();
  if (t.isEmpty() || !t.at(0).isDigit()) return false;
  bool ok = false;
  *value = t.toULongLong(&ok, 0);
  return ok;
}

// A decimal number only (no prefix, no unit); a sign where signed.
bool _ParseDecimal(const QString& text, I64* value, bool isSigned) {
  const QString t = text.trimmed();
  if (t.isEmpty() || !(t.at(0).isDigit() || (isSigned && t.at(0) == QLatin1Char('-')))) return false;
  bool ok = false;
  if (isSigned) {
    *value = t.toLongLong(&ok, 10);
  } else {
    const U64 v = t.toULongLong(&ok, 10);
    *value = (I64)v;
  }
  return ok;
}

// Stores a value in a system variable without range check or notice.
void _StoreSysVar(int id, I64 value) { APPVAR_Set(id, value); }

// The two speed texts of the SWO commands: each readable one replaces its
// variable; an unreadable one keeps the old value without complaint.
void _StoreSwoSpeeds(const QString& swo, const QString& cpu) {
  const I32 swoHz = VXAPI::ParseFrequencyText(swo.toUtf8().constData());
  const I32 cpuHz = VXAPI::ParseFrequencyText(cpu.toUtf8().constData());
  if (swoHz >= 0) _StoreSysVar(VAR_SWO_SPEED, swoHz);
  if (cpuHz >= 0) _StoreSysVar(VAR_SWO_CPU_SPEED, cpuHz);
}

void _RestartSWO() {
  if (const auto restart = STATECMD_GetServices()->restartSWO) restart();
}

// Runs Edit.SysVar inside the relaying command with the variable and the
// text; a refusal stays recorded against Edit.SysVar and is recorded against
// the relaying command too, so a caller sees the failure.
void _RelayToSysVar(I32 cmd, const char* variable, const QString& text) {
  CMD_ClearInvocation(CMD_EDIT_SYSVAR);
  CMD_SetArgsFromVariants(CMD_EDIT_SYSVAR, {QString::fromLatin1(variable), text});
  CMD_SetResult(CMD_EDIT_SYSVAR, 0);
  STATE_EditSysVar();
  if (CMD_GetResult(CMD_EDIT_SYSVAR) < 0) CMD_SetError(cmd, CMD_GetError(CMD_EDIT_SYSVAR));
}

void _RelayCommand(I32 cmd, const char* variable) {
  QString text;
  if (!CMD_CheckNumArgs(cmd) || !CMDFRAME_SingleArg(cmd, &text)) return;
  _RelayToSysVar(cmd, variable, text);
}

// The display text of a trace source ("SWO", "Trace Pins" ...).
QString _TraceSourceText(I64 source) {
  static const char* const names[] = {"TRACE_SOURCE_NONE", "TRACE_SOURCE_ETM", "TRACE_SOURCE_ETB", "TRACE_SOURCE_SWO"};
  if (source < 0 || source > 3) return QString::number(source);
  return QString::fromUtf8(VXAPI::GetConstText(names[source]));
}

// The UTF-8 text cut to a byte count at a character boundary.
QString _CutUtf8(const QString& text, int bytes) {
  QByteArray utf8 = text.toUtf8();
  if (utf8.size() <= bytes) return text;
  int end = bytes;
  while (end > 0 && (U8(utf8[end]) & 0xC0) == 0x80) end--;
  return QString::fromUtf8(utf8.left(end));
}

}  // namespace

void STATE_SetSemihosting() {
  const I32 cmd = CMD_PROJECT_SET_SEMIHOSTING;
  QString word;
  if (!CMD_CheckNumArgs(cmd) || !CMDFRAME_SingleArg(cmd, &word)) return;
  bool on = false;
  // An unknown word is reported and then taken as off.
  if (!CMDFRAME_Bool(cmd, word, &on)) on = false;
  if (const auto enable = STATECMD_GetServices()->semihostEnable) enable(on);
}

void STATE_ConfigSemihosting() {
  const I32 cmd = CMD_PROJECT_CONFIG_SEMIHOSTING;
  QString settings;
  if (!CMD_CheckNumArgs(cmd) || !CMDFRAME_SingleArg(cmd, &settings)) return;
  const STATECMD_SERVICES* s = STATECMD_GetServices();
  if (s->semihostSetSettings) s->semihostSetSettings(settings);
  if (s->restartSemihosting) s->restartSemihosting();
  CBreakpointState::Instance()->Update();
}

void STATE_SetQVT() {
  const I32 cmd = CMD_PROJECT_SET_QVT;
  QString word;
  if (!CMD_CheckNumArgs(cmd) || !CMDFRAME_SingleArg(cmd, &word)) return;
  bool on = false;
  if (!CMDFRAME_Bool(cmd, word, &on)) return;
  if (const auto capture = STATECMD_GetServices()->setCaptureQVT) capture(on);
  CProject::Instance()->SaveSysVar(VAR_QVT_ENABLED, on ? 1 : 0);
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(VAR_QVT_ENABLED);
  if (row && !SYSVAR_IsStringType(row)) SYSVAR_SetValueRaw(row, on ? 1 : 0, false);  // also marked explicitly set
}

void STATE_AddQVTSearchRange() {
  const I32 cmd = CMD_PROJECT_ADD_QVTSEARCH_RANGE;
  QStringList args;
  if (!CMDFRAME_Args(cmd, &args)) return;
  U64 address = 0, size = 0;
  if (!_ParseUnsigned(args[0], &address)) {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, args[0]);
    return;
  }
  // The size is a 32-bit quantity: a larger one is refused rather than cut
  // to a smaller range.
  if (!_ParseUnsigned(args[1], &size) || size > 0xFFFFFFFFull) {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, args[1]);
    return;
  }
  CDevice* device = GetDevice();
  if (device->GetConfig().QVTSearchRangeCnt >= DEV_CONFIG_QVT_RANGES) {
    LOG_GuiError(QStringLiteral("Could not add QVT search range. Buffer full."));
    return;
  }
  // The device appends under the lock its thread reads the list with.
  device->AddQVTSearchRange(address, size);
}

void STATE_ProjectConfigSWO() {
  const I32 cmd = CMD_PROJECT_CONFIG_SWO;
  QStringList args;
  if (!CMDFRAME_Args(cmd, &args)) return;
  _StoreSwoSpeeds(args[0], args[1]);
  _RestartSWO();
}

void STATE_ProjectSetSWO() {
  const I32 cmd = CMD_PROJECT_SET_SWO;
  QStringList args;
  if (!CMDFRAME_Args(cmd, &args)) return;
  // Any word not read as true means off, without an error.
  const bool on = STR_ParseBool(args[0]);
  _StoreSwoSpeeds(args[1], args[2]);
  const I64 current = APPVAR_Get(VAR_TRACE_SOURCE);
  const I64 wanted = on ? _TRACE_SOURCE_SWO : (current == _TRACE_SOURCE_SWO ? _TRACE_SOURCE_NONE : current);
  if (wanted != current) {
    // The changed trace source switches SWO capture through the reaction
    // to the edited system variable.
    CMD_ClearInvocation(CMD_PROJECT_SET_TRACE_SOURCE);
    CMD_SetArgsFromVariants(CMD_PROJECT_SET_TRACE_SOURCE, {_TraceSourceText(wanted)});
    CMD_SetResult(CMD_PROJECT_SET_TRACE_SOURCE, 0);
    STATE_ProjectSetTraceSource();
    if (CMD_GetResult(CMD_PROJECT_SET_TRACE_SOURCE) < 0) CMD_SetError(cmd, CMD_GetError(CMD_PROJECT_SET_TRACE_SOURCE));
  } else if (current == _TRACE_SOURCE_SWO) {
    _RestartSWO();
  }
}

void STATE_ProjectSetTraceSource() { _RelayCommand(CMD_PROJECT_SET_TRACE_SOURCE, "VAR_TRACE_SOURCE"); }

void STATE_ProjectSetMemZoneRunning() { _RelayCommand(CMD_PROJECT_SET_MEM_ZONE_RUNNING, "VAR_MEM_ZONE_RUNNING"); }

void STATE_ProjectConfigDasm() { _RelayCommand(CMD_PROJECT_CONFIG_DISASSEMBLY, "VAR_DASM_FLAGS"); }

void STATE_ProjectSetTraceTiming() {
  const I32 cmd = CMD_PROJECT_SET_TRACE_TIMING;
  QStringList args;
  if (!CMDFRAME_Args(cmd, &args)) return;
  U32 delays[4] = {};
  for (int i = 0; i < 4; i++) {
    I64 ps = 0;
    if (!_ParseDecimal(args[i], &ps, true) || ps < INT32_MIN || ps > INT32_MAX) {
      CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER);
      return;
    }
    // Whole steps of 50 ps, cut towards zero.
    delays[i] = (U32)(I32)(ps / _DELAY_STEP_PS * _DELAY_STEP_PS);
  }
  for (int i = 0; i < 4; i++) _StoreSysVar(VAR_TRACE_PORT_DELAY_0 + i, (I32)delays[i]);
  CDevice* device = GetDevice();
  if (device->IsConnected()) {
    const std::string command = CDevice::BuildTraceSampleAdjustCmd(delays);
    if (device->ScheduleExecVexoCmd(command.c_str(), 1) < 0) CMDFRAME_Error(cmd, MSG_SCHEDULING_FAILED);
  }
}

void STATE_ProjectSetTraceFile() {
  const I32 cmd = CMD_PROJECT_SET_TRACE_FILE;
  QStringList args;
  if (!CMDFRAME_Args(cmd, &args)) return;
  const QString path = CFileFinder::ExpandMacros(args[0]);
  if (!path.isEmpty() && !VxFile::IsValidFilePath(path)) {
    CMDFRAME_Error(cmd, MSG_INVALID_FILENAME, path);
    return;
  }
  APPVAR_SetText(VAR_TRACE_FILE_PATH, _CutUtf8(path, _TRACE_PATH_BYTES));
  I64 maxSize = 0;
  if (!_ParseDecimal(args[1], &maxSize, false)) {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, args[1]);
    return;
  }
  _StoreSysVar(VAR_TRACE_FILE_MAX_SIZE, maxSize);
  bool keepStart = false;
  if (!CMDFRAME_Bool(cmd, args[2], &keepStart)) return;
  _StoreSysVar(VAR_TRACE_FILE_KEEP_START, keepStart ? 1 : 0);
  if (GetDevice()->IsConnected()) LOG_GuiError(QStringLiteral("Trace file not yet supported. Support will be added soon."));
}
