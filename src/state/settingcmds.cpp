// settingcmds.cpp: the commands that set how the target is reached: the
// device, flash loaders, probe script and log file, host and target
// interface, interface speed and the JTAG scan-chain position. Each value
// goes to the device thread as a configuration job; nothing waits for it.
#include "state/settingcmds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include "commands/cmdrun.h"
#include "device/device.h"
#include "device/gdb/gdbbackend.h"
#include "device/gdb/gdbsession.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgids.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numparse.h"
#include "foundation/text/str.h"
#include "project/sysvar.h"
#include "script/vxconst.h"
#include "state/cmdframe.h"
#include "state/statecmds.h"

namespace {

enum { _IF_USB = 1, _IF_IP = 2, _IF_GDB = 4 };
// The interface speed that adapts to the target.
enum { _ADAPTIVE = 0xFFFF };

void _PostText(DEV_CONFIG_PARAMS id, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  if (!bytes.isEmpty()) GetDevice()->ScheduleSetConfigParam(id, bytes.constData());
}

void _PostValue(DEV_CONFIG_PARAMS id, I64 value) { GetDevice()->ScheduleSetConfigParam(id, value); }

// 0 valid, -1 a part without exactly one "=", -2 an address that is no
// integer, -3 an empty text. Every part is checked; the last bad one decides.
int _CheckLoaderConfig(const QString& text) {
  if (text.isEmpty()) return -3;
  int outcome = 0;
  for (const QString& part : text.split(QLatin1Char(';'))) {
    const QStringList pieces = part.split(QLatin1Char('='));
    if (pieces.size() != 2)
      outcome = -1;
    else if (!STR_IsInteger(pieces[0].trimmed(), true))
      outcome = -2;
  }
  return outcome;
}

void _SelectBackend(const PROBE_BACKEND* backend) {
  QMutexLocker lock(&ProbeApiMutex);
  ActiveProbeBackend.store(backend);
}

}  // namespace

void STATE_SetDevice() {
  const I32 cmd = CMD_PROJECT_SET_DEVICE;
  if (!CMD_CheckNumArgs(cmd, 0)) return;
  QString name = CMD_GetArgs(cmd).value(0);
  if (name.isEmpty()) {
    const auto select = STATECMD_GetServices()->selectDevice;
    name = select ? select() : QString();
    if (name.isEmpty()) {
      CMD_Abort(cmd);
      return;
    }
  }
  _PostText(DCP_DEVICE_NAME, name);
}

void STATE_SetFlashLoader() {
  const I32 cmd = CMD_PROJECT_SET_FLASH_LOADER;
  QString text;
  if (!CMD_CheckNumArgs(cmd, 1) || !CMDFRAME_SingleArg(cmd, &text)) return;
  switch (_CheckLoaderConfig(text)) {
    case -1: CMDFRAME_Error(cmd, MSG_LOADER_EQUALS); return;
    case -2: CMDFRAME_Error(cmd, MSG_LOADER_ADDRESS); return;
    case -3: CMDFRAME_Error(cmd, MSG_LOADER_EMPTY); return;
    default: break;
  }
  _PostText(DCP_FLASH_LOADER, text);
}

void STATE_SetVexoScript() {
  const I32 cmd = CMD_PROJECT_SET_VEXO_SCRIPT;
  if (!CMD_CheckNumArgs(cmd, 0)) return;
  const QString arg = CMD_GetArgs(cmd).value(0);
  const QString path = arg.isEmpty() ? QString() : CFileFinder::Instance()->ResolvePath(arg, false);
  if (path.isEmpty() || (!VxFile::IsVirtualFile(path) && !QFileInfo(path).isFile())) {
    CMD_SetError(cmd, CMDFRAME_Message(MSG_FILE_NOT_FOUND) + QLatin1Char(' ') + path);
    return;
  }
  _PostText(DCP_VEXO_SCRIPT_FILE, path);
}

void STATE_SetVexoLogFile() {
  const I32 cmd = CMD_PROJECT_SET_VEXO_LOG_FILE;
  if (!CMD_CheckNumArgs(cmd, 0)) return;
  const QString path = CFileFinder::ExpandMacros(CMD_GetArgs(cmd).value(0));
  if (!VxFile::IsValidFilePath(path)) {
    CMD_SetError(cmd, CMDFRAME_Message(MSG_INVALID_FILENAME) + QLatin1Char(' ') + path);
    return;
  }
  if (!QFileInfo(path).absoluteDir().exists()) {
    // Opening the file once makes its folder.
    QFile file;
    VxFile::SetFileName(path, file);
    VxFile::OpenFile(QIODevice::WriteOnly, file);
    file.close();
  }
  _PostText(DCP_VEXO_LOG_FILE, path);
}

void STATE_SetHostIF() {
  const I32 cmd = CMD_PROJECT_SET_HOST_IF;
  if (!CMD_CheckNumArgs(cmd, 1)) return;
  const QStringList args = CMD_GetArgs(cmd);
  const QString hostIF = args.value(0);
  const QString ident = args.value(1);
  const I64 value = VXAPI::ParseValue(hostIF);
  // A number that names no interface is as unknown as an unreadable text:
  // taking it silently would report success for a mistyped interface.
  if (value != _IF_USB && value != _IF_IP && value != _IF_GDB) {
    CMDFRAME_Error(cmd, MSG_UNKNOWN_HOST_IF, hostIF);
    return;
  }
  if (value == _IF_GDB) {
    _SelectBackend(&GDB_BackendOps);
    _PostValue(DCP_HOST_IF, _IF_GDB);
    _PostText(DCP_GDB_SERVER_HOST_NAME, ident);
    GDB_SetServerAddress(ident.toUtf8().constData());
    GDB_ServerType = (I32)APPVAR_Get(VAR_GDB_SERVER_TYPE);
  } else {
    _SelectBackend(&VexoProbeBackend);
    _PostValue(DCP_HOST_IF, value);
    if (value == _IF_IP) {
      _PostText(DCP_HOST_NAME, ident);
    } else if (ident.isEmpty()) {
      _PostValue(DCP_USB_SERIAL_NO, 0);
      _PostValue(DCP_USE_SERIAL_NO, 0);
    } else {
      bool ok = false;
      const U32 serial = ident.trimmed().toUInt(&ok, 0);
      _PostValue(DCP_USB_SERIAL_NO, ok ? serial : 0);
      _PostValue(DCP_USE_SERIAL_NO, ok ? 1 : 0);
      if (!ok) CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, STR_QuoteIfSpaces(ident));
    }
  }
  CMD_SetArgsFromVariants(cmd, args.size() > 1 ? QVariantList{hostIF, ident} : QVariantList{hostIF});
}

void STATE_SetTargetIF() {
  const I32 cmd = CMD_PROJECT_SET_TARGET_IF;
  QString text;
  if (!CMD_CheckNumArgs(cmd) || !CMDFRAME_SingleArg(cmd, &text)) return;
  const I64 value = VXAPI::ParseValue(text);
  if (value == -1) {
    CMDFRAME_Error(cmd, MSG_UNKNOWN_TARGET_IF, text);
    return;
  }
  _PostValue(DCP_TARGET_IF, value);
}

void STATE_SetTIFSpeed() {
  const I32 cmd = CMD_PROJECT_SET_TIFSPEED;
  QString text;
  if (!CMD_CheckNumArgs(cmd) || !CMDFRAME_SingleArg(cmd, &text)) return;
  bool isNumber = false;
  const U64 khz = text.trimmed().toULongLong(&isNumber, 0);
  I64 hz = -1;
  // kHz beyond what a 32-bit Hz value holds would wrap into a wrong speed.
  if (isNumber)
    hz = khz <= 0xFFFFFFFFull / 1000 ? I64(khz * 1000) : -1;
  else
    hz = VXAPI::ParseFrequencyText(text.toUtf8().constData());
  if (hz < 0) {
    CMDFRAME_Error(cmd, MSG_INVALID_NUMBER, text);
    return;
  }
  if (hz != 0 && hz != _ADAPTIVE) {
    if (hz < 1000)
      hz = 1000;
    else
      hz = (hz + 499) / 1000 * 1000;
  }
  _PostValue(DCP_TIF_SPEED, hz);
}

void STATE_SetJTAGConfig() {
  const I32 cmd = CMD_PROJECT_SET_JTAGCONFIG;
  QStringList args;
  if (!CMDFRAME_Args(cmd, &args)) return;
  const SYSVAR_INFO* posRow = SYSVAR_GetByIndex(VAR_TIF_SCAN_CHAIN_POS);
  const SYSVAR_INFO* lenRow = SYSVAR_GetByIndex(VAR_TIF_SCAN_CHAIN_LEN);
  // The text setter refuses a sign, so "-1" never wraps into a huge count.
  auto set = [](const SYSVAR_INFO* row, const QString& text) {
    SYSVAR_MarkExplicitlySet(SYSVAR_IndexOf(row), 1);
    if (text.trimmed().startsWith(QLatin1Char('-'))) return false;
    return SYSVAR_SetValueText(row, text.toUtf8().constData(), false) == 0;
  };
  I64 dr = 0, ir = 0;
  const bool drOk = set(posRow, args[0]);
  if (drOk) {
    dr = SYSVAR_GetValueByIndex(VAR_TIF_SCAN_CHAIN_POS);
    _PostValue(DCP_DR_PRE, dr);
  } else {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, args[0]);
  }
  const bool irOk = set(lenRow, args[1]);
  if (irOk) {
    ir = SYSVAR_GetValueByIndex(VAR_TIF_SCAN_CHAIN_LEN);
    _PostValue(DCP_IR_PRE, ir);
  } else {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, args[1]);
  }
  // With both values refused nothing changed: the multiple-targets flag
  // must keep agreeing with the values the settings still hold.
  if (drOk || irOk) _PostValue(DCP_MULTIPLE_TARGETS, irOk ? (ir != 0) : (dr != 0));
}
