// cmd_util.h: the waits of the utility and external-program commands on
// the GUI thread: they sleep until the next event or a short tick, so
// device events, timers and other commands run meanwhile without a busy
// core.
// Thread rule: GUI thread only.
#pragma once

#include <QString>
#include <QUrl>
#include <QTimer>

#include "foundation/types.h"

// Milliseconds since 1970 UTC as the waits see them; replaceable so a test
// can run a long wait on its own clock.
extern I64 (*CMDUTIL_NowMs)();

// The tick of the waits: the longest a wait sleeps without an event.
enum { CMDUTIL_TICK_MS = 4 };

// True while a Util.Sleep waits; the console ends that wait when another
// command is triggered other than from the project script.
bool CMDUTIL_SleepRunning();

// A command whose work needs a window or dialog this build does not have
// fails: its result is -1 with an error text, the log says so, and a user
// who picked it from a menu is told in a message box.
void CMDUTIL_PeerMissing(I32 id, const QString& what);

// Opens a local file or folder, or a web address, with the desktop's
// program for it. Where the desktop has none (no desktop services, no
// xdg-open) it says so: as the command's error (id >= 0) or as a warning
// in the log (id < 0, an entry that is no command). False when nothing
// opened.
bool CMDUTIL_OpenWithDesktop(I32 id, const QUrl& url, const QString& what);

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
