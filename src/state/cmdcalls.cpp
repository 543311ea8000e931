// cmdcalls.cpp: the frame of the state library's command functions.
#include "state/cmdcalls.h"

#include "commands/cmdrun.h"
#include "device/device.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/numparse.h"

namespace {

const STATE_CMD_SERVICES _noServices = {};
const STATE_CMD_SERVICES* _services = &_noServices;

}  // namespace

void STATE_SetServices(const STATE_CMD_SERVICES* services) { _services = services ? services : &_noServices; }
const STATE_CMD_SERVICES* STATE_GetServices() { return _services; }

QString STATE_Message(int msgId) {
  char text[512];
  return QString::fromUtf8(MSG_Format(msgId, text, int(sizeof text)));
}

void STATE_Error(I32 cmd, int msgId, const QString& detail) { CMD_SetError(cmd, STATE_Message(msgId), detail); }

void STATE_FailJoined(I32 cmd, int msgId, const QString& text) {
  QString m = STATE_Message(msgId);
  if (m.endsWith('.')) m.chop(1);
  CMD_SetError(cmd, m + QStringLiteral(": ") + text);
}

bool STATE_Args(I32 cmd, QStringList* args, int minimum) {
  if (!CMD_CheckNumArgs(cmd, minimum)) return false;
  *args = CMD_GetArgs(cmd);
  return true;
}

bool STATE_SingleArg(I32 cmd, QString* arg) {
  // A fired action without arguments gives an empty text; a list of other
  // than one argument records the count error inside the fetch.
  const int stored = CMD_HasArgs(cmd) ? int(CMD_GetStoredArgs(cmd).size()) : 1;
  *arg = CMD_GetSingleArg(cmd);
  return stored == 1;
}

bool STATE_Bool(I32 cmd, const QString& text, bool* value) {
  bool recognised = false;
  const bool v = STR_ParseBool(text, &recognised);
  if (!recognised) {
    STATE_Error(cmd, STATE_MSG_INVALID_PARAMETER, text);
    return false;
  }
  *value = v;
  return true;
}

bool STATE_Guard(I32 cmd, U32 guards) {
  CDevice* device = GetDevice();
  if ((guards & STATE_NEEDS_CONNECTION) && !device->IsConnected()) {
    STATE_Error(cmd, STATE_MSG_NOT_CONNECTED);
    return false;
  }
  if ((guards & STATE_NEEDS_NO_CONNECTION) && device->IsConnected()) {
    STATE_Error(cmd, STATE_MSG_ALREADY_CONNECTED);
    return false;
  }
  return true;
}

bool STATE_PostJob(I32 cmd, DEVICE_JOB* job) {
  if (GetDevice()->ScheduleJob(job, 3) < 0) {
    STATE_Error(cmd, STATE_MSG_SCHEDULING_FAILED);
    return false;
  }
  return true;
}
