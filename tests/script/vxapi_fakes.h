// vxapi_fakes.h: a fake device (scriptable job and event rings, every wait
// recorded in order), a fake clock, a fake system-variable store of a few
// rows and fake command slots that record their argument texts.
#pragma once

#include <QAction>
#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/services_guard.h"
#include "script/scrservices.h"

namespace vxfake {

struct State {
  // device
  bool threadRunning = true;
  bool connected = true;
  bool halted = true;
  bool background = false;
  bool connectQueued = false;
  I64 nextJobId = 100;
  QList<QPair<I32, I64>> events;  // (code, job id), oldest first
  int delivered = 0;
  // application
  U32 addrSize = 4;
  U64 now = 0;
  U64 tick = 7;  // ms the clock moves per reading
  bool closing = false;
  bool bpPending = false;
  // system variables: id -> value / text; kinds by id
  QMap<int, I64> values;
  QMap<int, QString> texts;
  QMap<int, int> kinds;
  QStringList sysvarLog;
  bool prefResult = true;
  // what happened, in order: "wait <job> <pump>", "halted", "bp", "startup"
  QStringList waits;
  // command slots: id -> result, data; what each run received
  QMap<I32, I64> results;
  QMap<I32, QByteArray> data;
  I64 defaultResult = 0x123456789LL;
  QStringList runs;  // "Name: arg | arg"
};
extern State* state;

// Installs all fakes for the life of the object and binds an action with a
// recording slot to every command that has a script implementation.
class Env {
 public:
  Env();
  ~Env();
  State s;

 private:
  QWidget m_form;
  std::unique_ptr<TEST_ServicesGuard<SCR_SERVICES>> m_scr;
  std::unique_ptr<TEST_ServicesGuard<SCR_DEVICE_SERVICES>> m_dev;
  std::unique_ptr<TEST_ServicesGuard<SCR_SYSVAR_SERVICES>> m_var;
  std::unique_ptr<TEST_ServicesGuard<CMD_SERVICES>> m_cmd;
};

}  // namespace vxfake
