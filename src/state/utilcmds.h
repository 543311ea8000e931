// utilcmds.h: the utility and script commands (Util.Sleep, Util.Log,
// Util.LogHex, Util.Error, Script.DefineConst, Script.Exec), each over the
// command's current invocation, and the wait they share with the other
// commands that wait on the GUI thread: it sleeps until the next event or
// a short tick, so device events, timers and other commands run meanwhile
// without a busy core.
// GUI thread only.
#pragma once

#include <QTimer>

#include "foundation/types.h"

// Milliseconds since 1970 UTC as the waits see them; replaceable so a test
// can run a long wait on its own clock.
extern I64 (*STATE_NowMs)();

// The tick of the waits: the longest a wait sleeps without an event.
enum { STATE_WAIT_TICK_MS = 4 };

// True while a Util.Sleep waits; the console ends that wait when another
// command is triggered other than from the project script.
bool STATE_SleepRunning();

// The tick of one wait, running while the object lives.
class CWaitTicker {
 public:
  CWaitTicker();
  // One round: runs the pending events, or sleeps until the next event
  // arrives or the tick passes.
  void Round();

 private:
  QTimer m_tick;
};

void STATE_UtilSleep();
void STATE_UtilLog();
void STATE_UtilLogHex();
// The error box (STATECMD_SERVICES.showUtilError) may stop the session.
void STATE_UtilError();
void STATE_ScriptDefineConst();
void STATE_ScriptExec();
