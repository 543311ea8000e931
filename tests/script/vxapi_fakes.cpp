// vxapi_fakes.cpp: the fakes of vxapi_fakes.h.
#include "vxapi_fakes.h"

#include "script/scrhost.h"
#include "script/vxapi.h"

namespace vxfake {

State* state = nullptr;

namespace {

bool _Closing() { return state->closing; }
U64 _Now() { return state->now += state->tick; }
void _Events(int) {}
U32 _AddrSize() { return state->addrSize; }
const char* _Color(int id) {
  static const char* const names[] = {"COLOR_BACKGROUND", "COLOR_TEXT", "COLOR_PC_LINE"};
  return id >= 0 && id < 3 ? names[id] : (id < 43 ? "COLOR_OTHER" : nullptr);
}
bool _BpPending() {
  state->waits << "bp";
  return state->bpPending;
}

bool _Running() { return state->threadRunning; }
bool _Connected() { return state->connected; }
bool _Halted() {
  state->waits << "halted";
  return state->halted;
}
bool _Background() { return state->background; }
bool _ConnectQueued() {
  state->waits << "startup";
  return state->connectQueued;
}
I64 _WaitForJob(JOB_TYPES type, bool pump, int timeout) {
  state->waits << QStringLiteral("wait %1%2%3").arg(type).arg(pump ? " pump" : "").arg(timeout == -1 ? "" : " to?");
  return state->nextJobId;
}
bool _Deliver(I32* code, I64* jobId) {
  if (state->events.isEmpty()) return false;
  const auto e = state->events.takeFirst();
  *code = e.first;
  *jobId = e.second;
  state->delivered++;
  return true;
}

const char* _VarName(int id) {
  static const char* const names[] = {"VAR_ACCESS_WIDTH", "VAR_ALLOW_BMA_EMULATION", "VAR_BREAK_AT_THIS_SYMBOL"};
  if (id >= 0 && id < 3) return names[id];
  if (id == 7) return "VAR_INITIAL_PROGRAM_OP_COMPLETE";
  if (id == 25) return "VAR_TRACE_SOURCE";
  return "";
}
SCR_SYSVAR_KIND _VarKind(int id) { return (SCR_SYSVAR_KIND)state->kinds.value(id, SCR_SYSVAR_NUMBER32); }
bool _SetText(int id, const QString& text, bool persist) {
  state->sysvarLog << QStringLiteral("text %1 %2 %3").arg(id).arg(text).arg(persist);
  state->texts[id] = text;
  return true;
}
void _SetValue(int id, I64 v) {
  state->sysvarLog << QStringLiteral("value %1 %2").arg(id).arg(v);
  state->values[id] = v;
}
void _WriteRaw(int id, I64 v, int bytes) {
  state->sysvarLog << QStringLiteral("raw %1 %2 %3").arg(id).arg(v).arg(bytes);
  state->values[id] = bytes == 8 ? v : (I64)(U32)v;
}
void _Mark(int id, bool set) { state->sysvarLog << QStringLiteral("mark %1 %2").arg(id).arg(set); }
QString _CurrentText(int id) {
  if (state->texts.contains(id)) return state->texts[id];
  return QString::number(state->values.value(id, 0));
}
I64 _CurrentValue(int id) { return state->values.value(id, 0); }
bool _EditPref(int id, I64 value, bool persist, bool echo) {
  state->sysvarLog << QStringLiteral("pref %1 %2 %3 %4").arg(id).arg(value).arg(persist).arg(echo);
  if ((U32)id > 124) return false;
  CMD_Execute(21, {QString::fromLatin1(_VarName(id)), QString::number(value), persist ? "true" : "false",
                   echo ? "true" : "false"});
  return state->prefResult;
}

}  // namespace

Env::Env() {
  state = &s;
  m_scr.reset(new TEST_ServicesGuard<SCR_SERVICES>(
      SCR_SetServices, SCR_SERVICES{_Closing, _Now, _Events, nullptr, _AddrSize, nullptr, _Color, _BpPending, nullptr}));
  m_dev.reset(new TEST_ServicesGuard<SCR_DEVICE_SERVICES>(
      SCR_SetDeviceServices,
      SCR_DEVICE_SERVICES{_Running, _Connected, _Halted, _Background, _ConnectQueued, _WaitForJob, _Deliver}));
  m_var.reset(new TEST_ServicesGuard<SCR_SYSVAR_SERVICES>(
      SCR_SetSysVarServices, SCR_SYSVAR_SERVICES{_VarName, _VarKind, _SetText, _SetValue, _WriteRaw, _Mark,
                                                 _CurrentText, _CurrentValue, _EditPref}));
  m_cmd.reset(new TEST_ServicesGuard<CMD_SERVICES>(CMD_SetServices, CMD_SERVICES{&VXAPI_GetApiFunc, nullptr}));
  CMD_ResetBindings();
  for (I32 id = 0; id <= CMD_LAST_ID; id++) {
    const CMD_INFO& info = CMD_FindInfo(id);
    if (!info.HasScriptApi || info.ActionName.isEmpty()) continue;
    QAction* a = new QAction(&m_form);
    a->setObjectName(info.ActionName);
  }
  CMD_BindActions(&m_form);
  for (I32 id = 0; id <= CMD_LAST_ID; id++) {
    if (!CMD_FindInfo(id).HasScriptApi) continue;
    CMD_ConnectSlot(
        id, &m_form,
        [id] {
          state->runs << CMD_GetName(id) + ": " + CMD_GetStoredArgs(id).join(" | ");
          const I64 r = state->results.value(id, state->defaultResult);
          CMD_SetResult(id, r);
          CMD_SetResultData(id, state->data.value(id));
        },
        false);
  }
}

Env::~Env() {
  SCR_Release();
  CMD_ResetBindings();
  state = nullptr;
}

}  // namespace vxfake
