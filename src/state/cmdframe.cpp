// cmdframe.cpp: the shared frame of the commands.
#include "state/cmdframe.h"

#include "commands/cmdrun.h"
#include "device/device.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/numparse.h"
#include "foundation/text/str.h"
#include "foundation/uitypes.h"
#include "script/vxconst.h"

namespace {

const CMDFRAME_SERVICES _noFrameServices = {};
const CMDFRAME_SERVICES* _frameServices = &_noFrameServices;

}  // namespace

void CMDFRAME_SetServices(const CMDFRAME_SERVICES* services) {
  _frameServices = services ? services : &_noFrameServices;
}
const CMDFRAME_SERVICES* CMDFRAME_GetServices() { return _frameServices; }

QString CMDFRAME_Message(int msgId) {
  char text[512];
  return QString::fromUtf8(MSG_Format(msgId, text, int(sizeof text)));
}

void CMDFRAME_Error(I32 cmd, int msgId, const QString& detail) { CMD_SetError(cmd, CMDFRAME_Message(msgId), detail); }

bool CMDFRAME_CheckArgs(I32 cmd, int minimum) { return CMD_CheckNumArgs(cmd, minimum); }

bool CMDFRAME_Args(I32 cmd, QStringList* args, int minimum) {
  if (!CMD_CheckNumArgs(cmd, minimum)) return false;
  *args = CMD_GetArgs(cmd);
  return true;
}

bool CMDFRAME_SingleArg(I32 cmd, QString* arg) {
  // A fired action without arguments gives an empty text; a list of other
  // than one argument records the count error inside the fetch.
  const int stored = CMD_HasArgs(cmd) ? int(CMD_GetStoredArgs(cmd).size()) : 1;
  *arg = CMD_GetSingleArg(cmd);
  return stored == 1;
}

bool CMDFRAME_Value(I32 cmd, const QString& text, I64* value) {
  const I64 v = VXAPI::ParseValue(text);
  if (v == -1) {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, text);
    return false;
  }
  *value = v;
  return true;
}

bool CMDFRAME_U64(const QString& text, U64* value) {
  bool ok = false;
  const U64 v = text.trimmed().toULongLong(&ok, 0);
  if (ok) *value = v;
  return ok;
}

bool CMDFRAME_U32(const QString& text, U32* value) {
  U64 v = 0;
  if (!CMDFRAME_U64(text, &v) || v > 0xFFFFFFFFull) return false;
  *value = (U32)v;
  return true;
}

bool CMDFRAME_NumberArg(I32 cmd, U64 max, U64* value) {
  const QString arg = CMD_GetSingleArg(cmd);
  U64 v = 0;
  if (!CMDFRAME_U64(arg, &v) || v > max) {
    CMD_SetError(cmd, CMDFRAME_Message(MSG_NOT_A_NUMBER), STR_QuoteIfSpaces(arg));
    return false;
  }
  *value = v;
  return true;
}

bool CMDFRAME_Bool(I32 cmd, const QString& text, bool* value) {
  bool recognised = false;
  const bool v = STR_ParseBool(text, &recognised);
  if (!recognised) {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, text);
    return false;
  }
  *value = v;
  return true;
}

bool CMDFRAME_Guard(I32 cmd, U32 guards) {
  CDevice* device = GetDevice();
  if ((guards & CMDFRAME_NEEDS_CONNECTION) && !device->IsConnected()) {
    CMDFRAME_Error(cmd, MSG_NOT_CONNECTED);
    return false;
  }
  if ((guards & CMDFRAME_NEEDS_NO_CONNECTION) && device->IsConnected()) {
    CMDFRAME_Error(cmd, MSG_ALREADY_CONNECTED);
    return false;
  }
  // A lost connection knows no state of the target: neither halted nor running.
  if ((guards & CMDFRAME_NEEDS_HALT) && device->IsConnectionLost()) {
    CMDFRAME_Error(cmd, MSG_CONNECTION_LOST);
    return false;
  }
  if ((guards & CMDFRAME_NEEDS_HALT) && !device->IsHalted()) {
    CMDFRAME_Error(cmd, MSG_PROGRAM_RUNNING);
    return false;
  }
  if ((guards & CMDFRAME_NEEDS_NO_STEP) && device->IsSrcStepInProgress()) {
    CMDFRAME_Error(cmd, MSG_STEP_IN_PROGRESS);
    return false;
  }
  return true;
}

bool CMDFRAME_GuardStep(I32 cmd) {
  CDevice* device = GetDevice();
  int refusal = 0;
  if (!device->IsConnected())
    refusal = MSG_NOT_CONNECTED;
  else if (!device->IsHalted())
    refusal = MSG_PROGRAM_RUNNING;
  else if (device->IsSrcStepInProgress())
    refusal = MSG_STEP_IN_PROGRESS;
  if (!refusal) return true;
  CMD_Abort(cmd);
  CMDFRAME_Error(cmd, refusal);
  return false;
}

bool CMDFRAME_PostJob(I32 cmd, DEVICE_JOB* job) {
  if (GetDevice()->ScheduleJob(job, 3) < 0) {
    CMDFRAME_Error(cmd, MSG_SCHEDULING_FAILED);
    return false;
  }
  return true;
}

bool CMDFRAME_Post(I32 cmd, int type, U64 param0, U64 param1, U64 param2) {
  DEVICE_JOB job{};
  job.JobType = type;
  job.Param0 = param0;
  job.Param1 = param1;
  job.Param2 = param2;
  return CMDFRAME_PostJob(cmd, &job);
}

void CMDFRAME_EchoArgs(I32 cmd, const QVariantList& values) { CMD_SetArgsFromVariants(cmd, values); }

void CMDFRAME_Result(I32 cmd, I64 value) { CMD_SetResult(cmd, value); }

QString CMDFRAME_MessageWith(int msgId, const QString& arg) {
  char text[2048];
  const QByteArray utf8 = arg.toUtf8();
  return QString::fromUtf8(MSG_Format(msgId, text, int(sizeof text), utf8.constData()));
}

void CMDFRAME_FailJoined(I32 cmd, int msgId, const QString& text) {
  QString m = CMDFRAME_Message(msgId);
  if (m.endsWith('.')) m.chop(1);
  CMD_SetError(cmd, m + QStringLiteral(": ") + text);
}

void CMDFRAME_SetStatusText(int msgId) { CMDFRAME_SetStatus(CMDFRAME_Message(msgId)); }

void CMDFRAME_SetStatus(const QString& text) {
  if (_frameServices->setStatusText) _frameServices->setStatusText(text);
}

bool CMDFRAME_IsDisplayFormat(I64 value) {
  return value == DISPLAY_FORMAT_DEFAULT || value == DISPLAY_FORMAT_BINARY || value == DISPLAY_FORMAT_CHAR ||
         value == DISPLAY_FORMAT_DEC || value == DISPLAY_FORMAT_HEX;
}
