// cmd_util.h: what the main window's command files share: the waits of
// the utility and external-program commands on the GUI thread (the state
// library's wait, under the names these files use), a command step whose
// window this build lacks, and the desktop's opener.
// Thread rule: GUI thread only.
#pragma once

#include <QString>
#include <QUrl>

#include "foundation/types.h"
#include "state/utilcmds.h"

// The waits' clock (STATE_NowMs itself), replaceable by a test.
extern I64 (*&CMDUTIL_NowMs)();

// The tick of the waits: the longest a wait sleeps without an event.
enum { CMDUTIL_TICK_MS = STATE_WAIT_TICK_MS };

// True while a Util.Sleep waits.
inline bool CMDUTIL_SleepRunning() { return STATE_SleepRunning(); }

// Opens a local file or folder, or a web address, with the desktop's
// program for it. Where the desktop has none (no desktop services, no
// xdg-open) it says so: as the command's error (id >= 0) or as a warning
// in the log (id < 0, an entry that is no command). False when nothing
// opened.
bool CMDUTIL_OpenWithDesktop(I32 id, const QUrl& url, const QString& what);
